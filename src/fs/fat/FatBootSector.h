// The BIOS parameter block of a FAT12, FAT16 or FAT32 boot sector (little-endian).
#pragma once

#include <cstdint>

#include "base/ByteView.h"

namespace quillon {

struct FatBootSector {
    std::uint16_t bytesPerSector = 0;     // 11
    std::uint8_t sectorsPerCluster = 0;   // 13
    std::uint16_t reservedSectors = 0;    // 14
    std::uint8_t fatCount = 0;            // 16
    std::uint16_t rootEntryCount = 0;     // 17 (FAT12/16: the fixed root's slots)
    std::uint16_t totalSectors16 = 0;     // 19
    std::uint16_t sectorsPerFat16 = 0;    // 22 (0 on FAT32)
    std::uint32_t totalSectors32 = 0;     // 32
    std::uint32_t sectorsPerFat32 = 0;    // 36 (FAT32)
    std::uint32_t rootCluster = 0;        // 44 (FAT32)

    static FatBootSector parse(ByteView sector) {
        FatBootSector boot;
        boot.bytesPerSector = sector.le16(11);
        boot.sectorsPerCluster = sector.u8(13);
        boot.reservedSectors = sector.le16(14);
        boot.fatCount = sector.u8(16);
        boot.rootEntryCount = sector.le16(17);
        boot.totalSectors16 = sector.le16(19);
        boot.sectorsPerFat16 = sector.le16(22);
        boot.totalSectors32 = sector.le32(32);
        boot.sectorsPerFat32 = sector.le32(36);
        boot.rootCluster = sector.le32(44);
        return boot;
    }

    // A parameter block any formatter writes, whatever its OEM name.
    bool plausible() const {
        const auto powerOfTwo = [](unsigned value) { return value != 0 && (value & (value - 1)) == 0; };
        return bytesPerSector >= 512 && bytesPerSector <= 4096 && powerOfTwo(bytesPerSector) &&
               powerOfTwo(sectorsPerCluster) && reservedSectors > 0 && fatCount > 0;
    }
    bool plausibleFat32() const { return plausible() && sectorsPerFat16 == 0 && sectorsPerFat32 > 0; }
    bool plausibleFat16() const { return plausible() && sectorsPerFat16 > 0; }
    // The format names FAT12 by its cluster count alone: below 4085.
    static constexpr std::uint64_t kFat12ClusterLimit = 4085;
    bool plausibleFat12() const { return plausibleFat16() && dataClusters() < kFat12ClusterLimit; }

    std::uint64_t totalSectors() const { return totalSectors16 != 0 ? totalSectors16 : totalSectors32; }
    std::uint64_t sectorsPerFat() const { return sectorsPerFat16 != 0 ? sectorsPerFat16 : sectorsPerFat32; }
    std::int64_t bytesPerCluster() const { return std::int64_t{bytesPerSector} * sectorsPerCluster; }
    // Clusters of the data area: what is left after the reserved sectors, the FATs and
    // the fixed root, in whole clusters (0 when the block is not plausible).
    std::uint64_t dataClusters() const {
        if (!plausible()) return 0;
        const std::uint64_t rootSectors = (std::uint64_t{rootEntryCount} * 32 + bytesPerSector - 1) / bytesPerSector;
        const std::uint64_t overhead = reservedSectors + std::uint64_t{fatCount} * sectorsPerFat() + rootSectors;
        return totalSectors() > overhead ? (totalSectors() - overhead) / sectorsPerCluster : 0;
    }
};

}  // namespace quillon
