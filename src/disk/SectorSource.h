// Where the bytes of stored sectors come from when they do not lie in the reader's
// own image file: an extent file, a compressed grain, a parent image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// A source whose bytes come in units decoded only whole (compressed clusters or
// grains): the last unit decoded is kept, so a unit read in pieces is decoded once,
// and a whole unit goes straight into the caller's buffer.
class WholeUnitSource : public SectorSource {
public:
    explicit WholeUnitSource(std::size_t unitBytes) : unitBytes(unitBytes) {}
    bool fill(std::int64_t position, void* out, std::size_t count) const override;

protected:
    // Decodes unit `unit` into `out` (one unit long); false, and zeros, when it cannot.
    virtual bool decode(std::int64_t unit, std::uint8_t* out) const = 0;

private:
    std::size_t unitBytes;
    mutable std::int64_t cached = -1;
    mutable bool cachedWhole = false;
    mutable std::vector<std::uint8_t> cachedBytes;
};

}  // namespace quillon
