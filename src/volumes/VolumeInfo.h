// One volume row of the volume list.
#pragma once

#include <cstdint>
#include <string>

namespace quillon {

struct VolumeInfo {
    std::string fileSystem;    // FILE_SYSTEM: decides the engine (see FsKind)
    std::string volumeNumber;  // VOLUME: the row's running number
    std::string sizeText;      // VOLUME_SIZE: its form depends on how the row was found
    std::int64_t startSector = 0;  // START_SECTOR: absolute first sector of the volume

    // Where the volume starts on the disk: the reader's volumeBase while it is read.
    std::int64_t startByte() const { return startSector * 512; }
    bool operator==(const VolumeInfo&) const = default;
};

// The number at the start of a size text ("1024   MB" -> 1024); 0 when there is none.
std::int64_t leadingMegabytes(const std::string& sizeText);

// The volume's size by its size text: its leading megabytes in bytes, capped so that
// it fits a signed 64-bit number.
std::int64_t listedBytes(const VolumeInfo& volume);

}  // namespace quillon
