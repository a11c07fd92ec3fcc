// Entries of a volume printed as text lines or as a JSON array, through one buffer.
#pragma once

#include <string>

#include "fs/RecoveryEngine.h"

namespace quillon::cli {

class EntryListing {
public:
    EntryListing(RecoveryEngine& engine, bool json) : engine(engine), json(json) {}
    ~EntryListing();

    void begin();
    // `path` is below the volume item, "\" separated, in UTF-8.
    void entry(const std::string& path, RecordRef record);
    void end();

private:
    void flushIfFull();

    RecoveryEngine& engine;
    bool json;
    bool first = true;
    std::string buffer;
};

}  // namespace quillon::cli
