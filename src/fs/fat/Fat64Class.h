// The exFAT engine: entry sets instead of slots, directories along their chains or
// contiguous, 32-bit FAT entries, timestamps with 10 ms and a UTC offset.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fs/fat/FatFamily.h"
#include "fs/fat/ExFatBootSector.h"
#include "fs/fat/ExFatEntryRecord.h"
#include "fs/fat/FatChain.h"
#include "fs/fat/FatTable.h"

namespace quillon {

class Fat64Class : public FatFamilyEngine<ExFatEntryRecord> {
public:
    using FatFamilyEngine::FatFamilyEngine;

    FsKind kind() const override { return FsKind::exFAT; }
    bool parse(RecoveryMode mode) override;

    std::uint64_t sizeForSaving(RecordRef record) const override;
    EntryFacts facts(RecordRef record) override;
    bool writeContent(RecordRef record, ByteSink& sink) override;
    bool keepsRecycleBin() const override { return true; }

    bool parseBootSector() override;
    void walkRootDirectory();

    // Advanced mode: the FAT copies and cluster-heap starts offered for a damaged
    // volume, then the scan of the whole volume for entry sets and the tree built from
    // them with the FAT, heap and cluster size the user chose.
    AdvancedOffer findStructures(std::int64_t limit) override;
    void adoptOffer(const AdvancedOffer& offer) override {
        fatTablePositions = offer.entryPositions;
        heapPositions = offer.heapPositions;
    }
    std::vector<std::int64_t> findHeapOffsets(std::int64_t limit);
    void scanForEntries();
    void buildFromFoundEntries(std::int64_t heapPosition, std::int64_t fatTablePosition);

    ExFatBootSector boot;
    std::vector<std::int64_t> heapPositions;
    std::int64_t rootPosition = -1;  // the volume label the scan met first

protected:
    HostTimes hostTimes(RecordRef record) const override;
    FatTableSearch fatTableSearch() const override { return {FatTableSignature::ExFat, false, false}; }

private:
    friend class ExFatFoundSets;

    bool parseAdvanced();
    std::vector<std::uint32_t> rootClusters(std::int64_t root);

    // A directory's bytes: its chain, or its data length of clusters that follow one
    // another; clusters walked before are left out.
    std::vector<std::uint32_t> directoryClusters(std::uint32_t first, bool contiguous, std::uint64_t dataLength);
    std::vector<std::uint8_t> readDirectory(std::uint32_t first, bool contiguous, std::uint64_t dataLength);
    void walkSets(const std::vector<std::uint8_t>& bytes, std::int32_t parent, int depth);
    std::uint64_t lengthOnDisk(const ExFatEntryRecord& record) const;

    ClusterGeometry geometry;
};

}  // namespace quillon
