// One volume row of the volume list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/SegmentMappedReader.h"

namespace quillon {

class readWriteInterface;

struct VolumeInfo {
    std::string fileSystem;    // FILE_SYSTEM: decides the engine (see FsKind)
    std::string volumeNumber;  // VOLUME: the row's running number
    std::string sizeText;      // VOLUME_SIZE: its form depends on how the row was found
    std::int64_t startSector = 0;  // START_SECTOR: absolute first sector of the volume
    // A logical volume's "VG/LV"; empty for the rows of tables and scans.
    std::string name{};
    // Where a logical volume's sectors lie on the disk; empty for a volume that runs
    // on from startSector.
    std::vector<VolumeSegment> segments{};

    // Where the volume starts on the disk: the reader's volumeBase while it is read.
    std::int64_t startByte() const { return startSector * 512; }
    bool operator==(const VolumeInfo&) const = default;
};

// The number at the start of a size text ("1024   MB" -> 1024); 0 when there is none.
std::int64_t leadingMegabytes(const std::string& sizeText);

// The volume's size by its size text: its leading megabytes in bytes, capped so that
// it fits a signed 64-bit number.
std::int64_t listedBytes(const VolumeInfo& volume);

// The VOLUME text of the row listed at `position`: the number, and a logical
// volume's name after it ("3 vg0/root").
std::string volumeNumberText(std::size_t position, const VolumeInfo& row);

// The reader a row's volume is read through: null for a volume that runs on from its
// start sector on `disk` itself, else a reader that maps its segments (and needs
// `disk` as long as it lives).
std::unique_ptr<readWriteInterface> volumeReaderFor(readWriteInterface& disk, const VolumeInfo& row);

}  // namespace quillon
