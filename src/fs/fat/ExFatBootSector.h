// The exFAT boot sector fields the engine uses (little-endian).
#pragma once

#include <cstdint>
#include <optional>

#include "base/ByteView.h"

namespace quillon {

struct ExFatBootSector {
    bool hasExfatName = false;          // 3: "EXFAT"
    std::uint32_t fatOffset = 0;        // 80, sectors
    std::uint32_t fatLength = 0;        // 84, sectors
    std::uint32_t heapOffset = 0;       // 88, sectors
    std::uint32_t clusterCount = 0;     // 92
    std::uint32_t rootCluster = 0;      // 96
    std::uint8_t bytesPerSectorShift = 0;     // 108
    std::uint8_t sectorsPerClusterShift = 0;  // 109

    // Nullopt without the "EXFAT" name or with a geometry the format does not allow.
    static std::optional<ExFatBootSector> parse(ByteView sector) {
        ExFatBootSector boot;
        boot.hasExfatName = sector.matches(3, "EXFAT");
        boot.fatOffset = sector.le32(80);
        boot.fatLength = sector.le32(84);
        boot.heapOffset = sector.le32(88);
        boot.clusterCount = sector.le32(92);
        boot.rootCluster = sector.le32(96);
        boot.bytesPerSectorShift = sector.u8(108);
        boot.sectorsPerClusterShift = sector.u8(109);
        if (!boot.hasExfatName || !boot.plausibleGeometry()) return std::nullopt;
        return boot;
    }

    // Sectors of 512 to 4096 bytes and clusters of at most 32 MiB, as the format allows.
    bool plausibleGeometry() const {
        return bytesPerSectorShift >= 9 && bytesPerSectorShift <= 12 && bytesPerSectorShift + sectorsPerClusterShift <= 25;
    }
    std::int64_t bytesPerSector() const { return std::int64_t{1} << bytesPerSectorShift; }
    std::int64_t bytesPerCluster() const { return bytesPerSector() << sectorsPerClusterShift; }
};

}  // namespace quillon
