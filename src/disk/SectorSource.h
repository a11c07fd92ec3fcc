// Where the bytes of stored sectors come from when they do not lie in the reader's
// own image file: an extent file, a compressed grain, a parent image.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon {

class SectorSource {
public:
    virtual ~SectorSource() = default;

    // Fills `count` bytes from `position` (in the source's own addressing), with zeros
    // where nothing can be read; false when any byte was missing.
    virtual bool fill(std::int64_t position, void* out, std::size_t count) const = 0;
};

// Sectors the image ought to hold but cannot deliver (a table lying beyond the end
// of the file): they read as zeros and make the read fail.
const SectorSource& lostSectors();

// Sectors the image stores as zeros without their bytes (a VMDK grain table entry of 1):
// they read as zeros, and a snapshot's parent does not show through them.
const SectorSource& zeroSectors();

}  // namespace quillon
