// The boot-sector and volume-header tests that name a volume's file system.
#pragma once

#include <cstdint>

#include "base/ByteView.h"

namespace quillon {

// The fields of a volume's first sector that the tests look at.
struct BootSectorFields {
    std::uint8_t jump0 = 0;               // 0
    std::uint8_t jump1 = 0;               // 1
    ByteView oem;                         // 3..6, the first four characters of the OEM name
    std::uint16_t bytesPerSector = 0;     // 11
    std::uint16_t totalSectors16 = 0;     // 19
    std::uint16_t sectorsPerFat16 = 0;    // 22
    std::uint32_t totalSectors32 = 0;     // 32
    std::uint64_t ntfsTotalSectors = 0;   // 40
    std::uint64_t exfatVolumeLength = 0;  // 72, in sectors

    static BootSectorFields parse(ByteView sector);
};

enum class BootKind { None, NTFS, FAT32, FAT16, FatUnknown, exFAT };

struct BootClassification {
    BootKind kind = BootKind::None;
    // The volume's size in 512-byte sectors as its boot sector states it.
    std::uint64_t sectors = 0;
};

// The two scans differ in two details, kept as rules rather than two copies.
struct BootProbeRules {
    bool ntfsNeedsOemName = false;      // the deep scan also wants "NTFS" at 3
    bool fat16AcceptsFatSize128 = false;  // the deep scan also takes 128 sectors per FAT
};

BootClassification classifyBootSector(ByteView sector, const BootProbeRules& rules);

// A FAT-style jump: 0xEB followed by 0x3C, 0x58 or 0x76.
bool hasFatJump(const BootSectorFields& fields);
// The exFAT test on a volume's first sector.
bool looksLikeExfatBoot(ByteView sector);

// The HFS+ volume header, 1024 bytes into its volume (big-endian).
struct HfsHeaderFields {
    std::uint32_t blockSize = 0;    // 40
    std::uint32_t totalBlocks = 0;  // 44
};
constexpr std::int64_t kHfsHeaderOffset = 1024;
bool looksLikeHfsPlusHeader(ByteView sector);
HfsHeaderFields parseHfsHeader(ByteView sector);

}  // namespace quillon
