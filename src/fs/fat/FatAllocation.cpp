// FAT16 and FAT32: the first FAT, whose entry for a cluster is 0 when it is free;
// cluster 2 starts the data area after the reserved sectors, the FATs and (FAT16)
// the fixed root folder.
#include "fs/AllocationMap.h"
#include "disk/VolumeScan.h"
#include "fs/fat/FatBootSector.h"

namespace quillon {

namespace {

// Fewer clusters than this make a FAT12 volume, whose entries are not read here.
constexpr std::int64_t kLeastFat16Clusters = 4085;

}  // namespace

std::optional<AllocationMap> readFatAllocation(readWriteInterface& reader) {
    const std::vector<std::uint8_t> bootBytes = readBytesAt(reader, 0, 512);
    const FatBootSector boot = FatBootSector::parse(ByteView(bootBytes.data(), bootBytes.size()));
    if (!boot.plausibleFat16() && !boot.plausibleFat32()) return std::nullopt;
    const bool fat32 = boot.sectorsPerFat16 == 0;
    const std::int64_t sector = boot.bytesPerSector;
    const std::int64_t rootSectors = (std::int64_t{boot.rootEntryCount} * 32 + sector - 1) / sector;
    const std::int64_t dataStart =
        (boot.reservedSectors + std::int64_t{boot.fatCount} * static_cast<std::int64_t>(boot.sectorsPerFat()) + rootSectors) *
        sector;
    const std::int64_t clusterBytes = boot.bytesPerCluster();
    const std::int64_t clusters = (static_cast<std::int64_t>(boot.totalSectors()) * sector - dataStart) / clusterBytes;
    if (clusters < kLeastFat16Clusters) return std::nullopt;
    const std::int64_t entryBytes = fat32 ? 4 : 2;
    const std::vector<std::uint8_t> fat =
        readBytesAt(reader, boot.reservedSectors * sector, static_cast<std::size_t>((clusters + 2) * entryBytes));
    const ByteView table(fat.data(), fat.size());
    AllocationMap map(clusterBytes, dataStart, clusters);
    map.markTailFree(static_cast<std::int64_t>(boot.totalSectors()) * sector);
    for (std::int64_t cluster = 0; cluster < clusters; ++cluster) {
        const auto at = static_cast<std::size_t>((cluster + 2) * entryBytes);
        const std::uint32_t entry = fat32 ? table.le32(at) & 0x0FFFFFFF : table.le16(at);
        if (entry == 0) map.markFree(cluster);
    }
    return map;
}

}  // namespace quillon
