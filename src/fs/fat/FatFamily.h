// What the FAT family shares, FAT12 to FAT32 and exFAT alike: one flat array of
// records in walk order with record 0 for the root, linked by parent; how the walk
// keeps folders; the FAT search; the Advanced parse's frame, its volume scan and the
// tree built from what the scan found. The kinds keep their entries, chains and
// times.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "disk/VolumeScan.h"
#include "fs/RecoveryEngine.h"
#include "fs/fat/FatSearch.h"
#include "fs/fat/FatTable.h"
#include "fs/fat/FoundEntryBuild.h"

namespace quillon {

template <typename Record>
class FatFamilyEngine : public RecoveryEngine {
public:
    static constexpr char16_t kRootName[] = u"DUMMY ENTRY";
    static constexpr char16_t kOrphanName[] = u"ORPHAN ENTRY";

    using RecoveryEngine::RecoveryEngine;

    // The root's folders and files (a volume label is no file).
    std::optional<std::vector<RecordRef>> topLevel() const override;
    std::string fillStatus(RecordRef record) const override;
    bool expandsTopFolders() const override { return true; }

    bool isValidRecord(RecordRef record) const override;
    bool isFolder(RecordRef record) const override;
    bool hasChildren(RecordRef record) const override;
    std::vector<RecordRef> children(RecordRef record) const override;
    bool isDeleted(RecordRef record) const override;
    std::u16string name(RecordRef record) const override;
    void renameRecord(RecordRef record, const std::u16string& newName) override;

    virtual bool parseBootSector() = 0;
    void linkRecords();

    bool hasAdvancedMode() const override { return true; }
    // Volume byte positions of sectors that begin a FAT, at most `limit` of them.
    std::vector<std::int64_t> findFatTables(std::int64_t limit);

    std::vector<Record> records;
    std::vector<std::int64_t> fatTablePositions;
    std::vector<std::int64_t> foundEntryPositions;
    std::int64_t volumeBytes = 0;
    std::int64_t bytesPerCluster = 0;

protected:
    static constexpr int kMaxDepth = 128;  // paths cannot be that deep; a looping tree stops here

    Record& recordAt(RecordRef record) { return records[static_cast<std::size_t>(record)]; }
    const Record& recordAt(RecordRef record) const { return records[static_cast<std::size_t>(record)]; }

    virtual FatTableSearch fatTableSearch() const = 0;
    // The next cluster of a chain as walks and extraction see it: none on a drive
    // that was formatted, where chains are not trusted.
    virtual std::uint32_t nextCluster(std::uint32_t cluster);

    // The walk meets `record` in folder `parent`'s entries. A file is appended. A
    // folder is appended and returned, to be walked at once, unless a folder met
    // before in the same directory starts at the same cluster: that one then takes
    // the later entry's name (and what the kind adds), and nothing is walked.
    using FolderClusters = std::unordered_map<std::uint32_t, std::int32_t>;
    RecordRef addWalked(Record record, std::int32_t parent, FolderClusters& folders, bool isRoot);
    virtual void mergeSameFolder(Record& earlier, const Record& later, bool /*isRoot*/) { earlier.name = later.name; }
    // The clusters up to the first one walked before; from now on they count as walked.
    std::vector<std::uint32_t> claimClusters(std::vector<std::uint32_t> clusters);

    // Advanced mode. The search reads the boot sector for what it still says.
    void prepareSearch();
    // Each parse starts afresh (the engine can be parsed again with
    // another choice): the reader at the volume, an empty tree and record array.
    void restartAdvanced();
    // The volume byte position the user's choice among `positions` names; 0 for none.
    static std::int64_t chosenPosition(std::int64_t choice, const std::vector<std::int64_t>& positions);
    // The whole volume read for entries, each chunk with `lookAhead` bytes more,
    // progress from 0 to `progressEnd`; a stop ends the scan, not the parse.
    void scanVolume(std::size_t lookAhead, std::int64_t progressEnd,
                    const std::function<void(const ScanChunk&)>& examine);
    // The tree of the entries the scan found: record 0 the root, record 1 the orphan
    // folder, then every found entry where the build puts it.
    void buildFound(FoundEntrySource<Record>& source, Record root, Record orphans);

    FatTable fat;
    std::unordered_set<std::uint32_t> walkedClusters;
    bool bootAccepted = false;
};

}  // namespace quillon
