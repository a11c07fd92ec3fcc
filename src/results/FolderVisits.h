// What keeps a walk over an engine's folders finite however a damaged volume links
// them: each folder is entered once per walk, and no deeper than a host path can go.
#pragma once

#include <unordered_set>

#include "fs/RecoveryEngine.h"

namespace quillon {

class FolderVisits {
public:
    // Deeper than any path a host can write: PATH_MAX allows 2,048 one-letter folders.
    static constexpr int kMaxDepth = 4096;

    // True the first time the walk meets `folder`, at a depth it may still enter.
    bool enter(RecordRef folder, int depth) { return depth < kMaxDepth && entered.insert(folder).second; }

private:
    std::unordered_set<RecordRef> entered;
};

}  // namespace quillon
