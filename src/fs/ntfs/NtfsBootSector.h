// The NTFS boot sector fields the engine uses (little-endian).
#pragma once

#include <cstdint>

#include "base/ByteView.h"

namespace quillon {

struct NtfsBootSector {
    static constexpr std::int64_t kDefaultRecordSize = 1024;

    bool hasNtfsName = false;            // 3: "NTFS"
    std::uint16_t bytesPerSector = 0;    // 0x0B
    std::uint32_t sectorsPerCluster = 0; // 0x0D, 0x80 and up meaning 2^(256 - value)
    std::uint64_t totalSectors = 0;      // 0x28
    std::uint64_t mftCluster = 0;        // 0x30
    std::int8_t clustersPerRecord = 0;   // 0x40, negative meaning 2^-value bytes

    static NtfsBootSector parse(ByteView sector) {
        NtfsBootSector boot;
        boot.hasNtfsName = sector.matches(3, "NTFS");
        boot.bytesPerSector = sector.le16(0x0B);
        const std::uint8_t spc = sector.u8(0x0D);
        // Large clusters store the power of two: 0xF4 is 2^12 sectors.
        boot.sectorsPerCluster = spc < 0x80 ? spc : (256 - spc < 32 ? 1u << (256 - spc) : 0);
        boot.totalSectors = sector.le64(0x28);
        boot.mftCluster = sector.le64(0x30);
        boot.clustersPerRecord = static_cast<std::int8_t>(sector.u8(0x40));
        return boot;
    }

    std::int64_t clusterSize() const { return std::int64_t{bytesPerSector} * sectorsPerCluster; }

    // The MFT record size the boot sector states, when it is a plausible power of two.
    std::int64_t recordSize() const {
        std::int64_t size = 0;
        if (clustersPerRecord > 0)
            size = clustersPerRecord * clusterSize();
        else if (clustersPerRecord < 0 && clustersPerRecord > -31)
            size = std::int64_t{1} << -clustersPerRecord;
        const bool powerOfTwo = size > 0 && (size & (size - 1)) == 0;
        return powerOfTwo && size >= 512 && size <= 65536 ? size : kDefaultRecordSize;
    }
};

}  // namespace quillon
