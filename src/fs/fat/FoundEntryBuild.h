// The tree of a damaged FAT-family volume, built from directory entries found anywhere
// on it: the root read first, along its own clusters; then each found entry once; a
// folder's clusters walked as soon as the folder is met, so its entries come under it;
// entries of the root at the top; every other entry under the orphan folder, until a
// folder walked later turns out to hold it.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillon {

template <typename Record>
struct FoundEntry {
    Record record;
    std::int64_t position = 0;           // the slot or entry that names it
    std::vector<std::int64_t> covered;   // every slot or entry it takes (long-name pieces, stream, names)
};

// What an engine supplies: its decoding of one found entry, and of a folder's entries.
template <typename Record>
class FoundEntrySource {
public:
    virtual ~FoundEntrySource() = default;
    virtual std::optional<FoundEntry<Record>> decodeAt(std::int64_t position) = 0;
    // The entries of a folder's clusters, in order; none when its first cluster is no
    // folder's, or every cluster of it was walked before.
    virtual std::vector<FoundEntry<Record>> folderEntries(const Record& folder) = 0;
    // The root directory's entries, read along the root itself, so that an entry
    // whose pieces lie on both sides of a cluster's end is whole.
    virtual std::vector<FoundEntry<Record>> rootEntries() = 0;
    virtual bool isFolder(const Record& record) const = 0;
    virtual bool inRoot(std::int64_t position) const = 0;
    virtual bool stopRequested() = 0;
};

// Appends to `records`, which holds the root's record (0) and the orphan folder (1).
template <typename Record>
class FoundEntryBuild {
public:
    static constexpr std::int32_t kRoot = 0;
    static constexpr std::int32_t kOrphans = 1;

    FoundEntryBuild(FoundEntrySource<Record>& source, std::vector<Record>& records) : source(source), records(records) {}

    void run(const std::vector<std::int64_t>& positions) {
        walkEntries(source.rootEntries(), kRoot, 0);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            if (i % 256 == 0 && source.stopRequested()) return;
            const std::int64_t position = positions[i];
            if (processed.count(position)) continue;
            auto entry = source.decodeAt(position);
            if (!entry || processed.count(entry->position)) {
                processed.insert(position);
                continue;
            }
            const std::int32_t parent = source.inRoot(entry->position) ? kRoot : kOrphans;
            const std::int64_t at = entry->position;
            const std::int32_t index = append(std::move(*entry), parent);
            if (parent == kOrphans) orphanAt.emplace(at, index);
            if (source.isFolder(records[static_cast<std::size_t>(index)])) walk(index, 1);
        }
    }

private:
    static constexpr int kMaxDepth = 128;

    std::int32_t append(FoundEntry<Record> entry, std::int32_t parent) {
        const auto index = static_cast<std::int32_t>(records.size());
        entry.record.parentIndex = parent;
        entry.record.ownIndex = index;
        processed.insert(entry.position);
        processed.insert(entry.covered.begin(), entry.covered.end());
        records.push_back(std::move(entry.record));
        return index;
    }

    void walk(std::int32_t folder, int depth) {
        if (depth > kMaxDepth) return;
        const Record folderRecord = records[static_cast<std::size_t>(folder)];
        walkEntries(source.folderEntries(folderRecord), folder, depth);
    }

    void walkEntries(std::vector<FoundEntry<Record>> entries, std::int32_t folder, int depth) {
        for (FoundEntry<Record>& entry : entries) {
            if (processed.count(entry.position)) {
                adopt(entry.position, folder);
                continue;
            }
            const std::int32_t index = append(std::move(entry), folder);
            if (source.isFolder(records[static_cast<std::size_t>(index)])) walk(index, depth + 1);
        }
    }

    // An entry first met on its own, under the orphan folder, that this folder holds
    // moves under it, unless that would make a folder its own ancestor.
    void adopt(std::int64_t position, std::int32_t folder) {
        const auto found = orphanAt.find(position);
        if (found == orphanAt.end()) return;
        const std::int32_t orphan = found->second;
        if (records[static_cast<std::size_t>(orphan)].parentIndex != kOrphans || isAncestor(orphan, folder)) return;
        records[static_cast<std::size_t>(orphan)].parentIndex = folder;
        orphanAt.erase(found);
    }

    bool isAncestor(std::int32_t candidate, std::int32_t folder) const {
        std::int32_t current = folder;
        for (std::size_t steps = 0; steps <= records.size(); ++steps) {
            if (current == candidate) return true;
            if (current <= kOrphans) return false;
            current = records[static_cast<std::size_t>(current)].parentIndex;
        }
        return true;
    }

    FoundEntrySource<Record>& source;
    std::vector<Record>& records;
    std::unordered_set<std::int64_t> processed;
    std::unordered_map<std::int64_t, std::int32_t> orphanAt;
};

}  // namespace quillon
