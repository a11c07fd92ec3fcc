// One entry of a volume printed as a text line or as a JSON object.
#pragma once

#include <cstdio>
#include <string>

#include "fs/RecoveryEngine.h"

namespace quillon::cli {

class EntryListing {
public:
    EntryListing(RecoveryEngine& engine, bool json) : engine(engine), json(json) {}

    void begin();
    // `path` is below the volume item, "\" separated.
    void entry(const std::u16string& path, RecordRef record);
    void end();

private:
    RecoveryEngine& engine;
    bool json;
    bool first = true;
};

}  // namespace quillon::cli
