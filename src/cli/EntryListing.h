// Entries of a volume printed as text lines, a JSON array or a body file, through one buffer.
#pragma once

#include <string>
#include <utility>

#include "cli/BodyFile.h"
#include "fs/RecoveryEngine.h"

namespace quillon::cli {

class EntryListing {
public:
    EntryListing(RecoveryEngine& engine, bool json) : engine(engine), format(json ? Format::Json : Format::Text) {}
    EntryListing(RecoveryEngine& engine, BodyFileStyle body)
        : engine(engine), format(Format::Body), body(std::move(body)) {}
    ~EntryListing();

    void begin();
    // `path` is below the volume item, in UTF-8: "\" separated, "/" for a body file.
    void entry(const std::string& path, RecordRef record);
    void end();

private:
    void flushIfFull();

    enum class Format { Text, Json, Body };

    RecoveryEngine& engine;
    Format format;
    BodyFileStyle body;
    bool first = true;
    std::string buffer;
};

}  // namespace quillon::cli
