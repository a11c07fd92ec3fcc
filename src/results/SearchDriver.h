// Searching file names over the whole volume: a glob against the whole name, or one
// regular expression (RE2 syntax, ignoring case) anywhere in it. Written once for
// every kind.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/ResultTree.h"
#include "fs/RecoveryEngine.h"
#include "results/FolderVisits.h"
#include "results/SearchPattern.h"

namespace quillon {

class WorkerControl;
class WorkerHost;

struct SearchHit {
    std::u16string path;  // the volume item's label, then "\" and each folder, then the name
    RecordRef record = kNoRecord;
};

class SearchDriver {
public:
    SearchDriver(RecoveryEngine& engine, WorkerControl& control, WorkerHost& host)
        : engine(engine), control(control), host(host) {}

    // The search worker. False when the pattern is neither a glob nor a valid
    // expression (the user is told which character is at fault); an empty pattern
    // finds nothing.
    bool run(const ResultTree& tree, const std::u16string& pattern, const std::function<void(const SearchHit&)>& onHit);

    // Told true before a top-level folder is walked and false after it (a screen dims
    // its tree meanwhile).
    std::function<void(bool walking)> folderWalk;

private:
    void searchFolder(RecordRef folder, std::u16string& path, FolderVisits& visits, int depth);
    bool matches(const std::u16string& name) const;
    void hit(const std::u16string& path, RecordRef record);

    RecoveryEngine& engine;
    WorkerControl& control;
    WorkerHost& host;
    std::optional<NameMatcher> matcher;
    const std::function<void(const SearchHit&)>* report = nullptr;
    std::uint64_t hits = 0;
};

}  // namespace quillon
