// What FAT16 and FAT32 share: the walk from the root through every folder's cluster
// chain into one flat array of records, the links between them, the top level of the
// tree, and writing files back out along their chains.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "fs/fat/FatFamily.h"
#include "fs/fat/FatBootSector.h"
#include "fs/fat/FatSearch.h"
#include "fs/fat/FoundEntryBuild.h"
#include "fs/fat/FatDirEntry.h"
#include "fs/fat/FatChain.h"
#include "fs/fat/FatEntryRecord.h"
#include "fs/fat/FatTable.h"

namespace quillon {

class FatEngine : public FatFamilyEngine<FatEntryRecord> {
public:
    using FatFamilyEngine::FatFamilyEngine;

    bool parse(RecoveryMode mode) override;

    std::uint64_t sizeForSaving(RecordRef record) const override;
    EntryFacts facts(RecordRef record) override;
    bool writeContent(RecordRef record, ByteSink& sink) override;
    // A folder under a deleted folder is drawn deleted too.
    bool drawnDeleted(RecordRef child, RecordRef folder) const override;

    // The stages, in the order parse runs them.
    bool parseBootSector() override;
    void walkRootDirectory();

    // Advanced mode: the FAT copies the advanced-input screen offers, then the
    // whole-volume scan for directory slots and the tree built from what it found.
    AdvancedOffer findStructures(std::int64_t limit) override;
    void adoptOffer(const AdvancedOffer& offer) override { fatTablePositions = offer.entryPositions; }
    void prepareAdvanced(std::int64_t fatTablePosition);
    void scanForEntries();
    void buildFromFoundEntries();
    // Where cluster 2 begins, as the Advanced parse settled it.
    std::int64_t clusterOrigin() const { return geometry().firstClusterPosition; }

    FatBootSector boot;
    std::int64_t fatOffset = 0;
    std::uint64_t clusterCount = 0;  // clusters 2 .. clusterCount + 1 exist

protected:
    HostTimes hostTimes(RecordRef record) const override;
    FatTableSearch fatTableSearch() const override { return advancedKind().tableSearch; }
    // The root keeps the later entry's deleted mark too.
    void mergeSameFolder(FatEntryRecord& earlier, const FatEntryRecord& later, bool isRoot) override;

    // What FAT16 and FAT32 do differently.
    virtual bool acceptsBootSector(const FatBootSector& sector) const = 0;
    virtual std::string bootSectorRefusal() const = 0;
    virtual std::string walkStatus() const = 0;
    virtual FatTable::Kind fatKind() const = 0;
    // The root directory's bytes (FAT16: its fixed region; FAT32: its cluster chain).
    virtual std::vector<std::uint8_t> readRootDirectory() = 0;
    // Where cluster 2 starts.
    virtual std::int64_t dataStart() const = 0;
    // FAT32 ends a subfolder at its first 0x00 slot; FAT16 reads on to the end.
    virtual bool zeroSlotEndsFolder() const = 0;
    // FAT32 refuses clusters looked up before, until the first file is extracted.
    virtual bool refusesClustersSeenBefore() const { return false; }

    // Advanced mode, where FAT16 and FAT32 differ.
    using Stretch = std::pair<std::int64_t, std::int64_t>;  // [begin, end) on the volume
    struct AdvancedKind {
        FatTableSearch tableSearch;
        const char* searchStatus = nullptr;  // shown before the FAT search
        const char* linkStatus = "";         // shown before the records are linked
        bool sectorStatus = false;           // the scan tells the sector it is at (FAT16)
        bool rootMarker = false;             // the scan looks for the root's marker (FAT32)
    };
    virtual AdvancedKind advancedKind() const = 0;
    virtual bool scanAccepts(ByteView slot, std::uint64_t clusterLimit) const = 0;
    virtual AdvancedOffer makeOffer() const = 0;
    // Where cluster 2 begins when neither the folders found nor the boot sector say.
    virtual std::int64_t fallbackClusterOrigin() const = 0;
    // The stretches of the volume the root directory takes, once cluster 2 is placed.
    virtual std::vector<Stretch> rootStretches() = 0;
    // "Sector Per Cluster :": the boot sector's own value first when it is usable.
    std::vector<std::string> clusterChoices(std::vector<std::string> usual) const;

    bool advanced = false;
    std::int64_t advancedOrigin = 0;
    std::int64_t rootMarker = -1;

    std::uint32_t nextCluster(std::uint32_t cluster) override;
    std::int64_t clusterPosition(std::uint32_t cluster) const;
    ClusterGeometry geometry() const;
    bool isDataCluster(std::uint32_t cluster) const { return cluster >= 2 && cluster - 2 < clusterCount; }
    // Reads a whole cluster chain, bounded by the volume's cluster count and stopped
    // at a cluster met twice.
    std::vector<std::uint8_t> readChain(std::uint32_t first);

private:
    friend class FatFoundSlots;

    static constexpr std::size_t kLongNameSlots = 20;  // 255 characters

    bool parseAdvanced();
    std::int64_t settleClusterOrigin() const;
    std::optional<FoundEntry<FatEntryRecord>> decodeFoundSlot(std::int64_t position,
                                                              const std::unordered_set<std::int64_t>& found);
    std::vector<FoundEntry<FatEntryRecord>> foundFolderEntries(const FatEntryRecord& folder);
    std::vector<FoundEntry<FatEntryRecord>> foundRootEntries(const std::vector<Stretch>& root);
    std::vector<FoundEntry<FatEntryRecord>> foundSlotsIn(const std::vector<std::uint8_t>& bytes, bool isRoot,
                                                         const std::function<std::int64_t(std::size_t)>& positionOf);

    // Folders found by the scan: the position of cluster 2 their "." slots give, and
    // how many say so.
    std::map<std::int64_t, std::int64_t> originVotes;

    // Long-name pieces waiting for the short entry they name.
    struct LongName {
        std::vector<std::u16string> pieces;  // in order of appearance
        bool deleted = false;                // the run's first slot began with 0xE5
        bool collecting = false;
    };

    // True when a 0x00 slot ended the folder.
    bool walkSlots(const std::vector<std::uint8_t>& bytes, std::int32_t parent, bool isRoot, int depth,
                   FolderClusters& folders, LongName& pending);
    void walkFolder(std::int32_t folder, int depth);
    FatEntryRecord makeRecord(const FatDirEntry& slot, std::int32_t parent, LongName& pending);
    void collectLongName(const FatDirEntry& slot, LongName& pending);

    std::unordered_set<std::uint32_t> chainVisited;
    std::uint16_t extractionCount = 0;
};

}  // namespace quillon
