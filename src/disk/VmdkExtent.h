// One extent of a VMDK disk: a stretch of virtual sectors kept in one file, or in none.
#pragma once

#include <cstdint>

#include "disk/ImageFile.h"
#include "disk/SectorMappedReader.h"

namespace quillon {

class VmdkExtent {
public:
    virtual ~VmdkExtent() = default;
    // Maps a sector counted from the extent's start. The run may reach past the
    // extent's end; the reader cuts it there.
    virtual SectorMapping map(std::int64_t sector) const = 0;
    // Whether sectors it maps as unallocated are a snapshot's parent's, not zeros.
    virtual bool showsParent() const { return false; }
};

// The sectors as they are, from `offset` sectors into the file on.
class VmdkFlatExtent : public VmdkExtent {
public:
    VmdkFlatExtent(const ImageFile& file, std::int64_t offset) : file(file), offset(offset) {}

    SectorMapping map(std::int64_t sector) const override {
        std::int64_t first = 0;
        if (__builtin_add_overflow(offset, sector, &first) || first >= kMaxSectors) return SectorMapping::lost(1);
        return SectorMapping::allocated(first * kSectorSize, kMaxSectors - first, &file);
    }

private:
    const ImageFile& file;
    std::int64_t offset;
};

// No file: every sector reads as zeros.
class VmdkZeroExtent : public VmdkExtent {
public:
    SectorMapping map(std::int64_t sector) const override { return SectorMapping::unallocated(kMaxSectors - sector); }
};

}  // namespace quillon
