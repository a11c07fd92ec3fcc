// The structure tests that say what a volume holds: a boot sector at its start, or a
// volume header or superblock 1024 bytes in. The partition tables and the deep scan
// all ask these same tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ByteView.h"

namespace quillon {

enum class VolumeKind { None, NTFS, FAT12, FAT16, FAT32, exFAT, HFSPlus, Ext };

struct ProbedVolume {
    VolumeKind kind = VolumeKind::None;
    // The volume's size in 512-byte sectors, as its own structure states it.
    std::uint64_t sectors = 0;

    bool found() const { return kind != VolumeKind::None; }
};

// HFS+ keeps its volume header, ext its superblock, this far into the volume.
constexpr std::size_t kHeaderOffset = 1024;
// What probeVolume looks at: from the boot sector to the end of the header sector.
constexpr std::size_t kProbeBytes = kHeaderOffset + 512;

// A volume's first sector: an NTFS, exFAT or FAT12/16/32 boot sector.
ProbedVolume probeBootSector(ByteView sector);
// The sector kHeaderOffset bytes into a volume: an HFS+/HFSX volume header or an
// ext2/3/4 primary superblock.
ProbedVolume probeHeaderSector(ByteView sector);
// A volume's first kProbeBytes: the boot sector's tests first, then the header's.
ProbedVolume probeVolume(ByteView start);

// The FILE_SYSTEM text of a kind: "FAT64" for exFAT, "extX" for ext2/3/4, "Unknown"
// for none.
std::string fileSystemText(VolumeKind kind);

// Tests of a sector's first bytes that every sector the probes accept passes, so a
// scan can pass over nearly every other sector at once.
inline bool mayBeBootSector(ByteView sector) {
    const std::uint8_t jump = sector.u8(0);
    return jump == 0xEB || jump == 0xE9;
}
inline bool mayBeHeaderSector(ByteView sector) {
    return sector.u8(0) == 'H' || (sector.u8(56) == 0x53 && sector.u8(57) == 0xEF);
}

}  // namespace quillon
