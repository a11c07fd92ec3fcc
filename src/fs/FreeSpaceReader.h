// The free space of a volume read as one run of bytes: its free ranges one after
// another, so a deleted file whose pieces lie around a live one reads whole.
#pragma once

#include <vector>

#include "disk/readWriteInterface.h"
#include "fs/AllocationMap.h"

namespace quillon {

class FreeSpaceReader : public readWriteInterface {
public:
    // `volume` is positioned on the volume (its volumeBase set); the ranges are its
    // byte ranges, in order, whole sectors each.
    FreeSpaceReader(readWriteInterface& volume, std::vector<ByteRange> ranges);

    bool open(const std::filesystem::path&) override { return true; }
    bool seek(std::int64_t offset, std::int32_t origin) override;
    bool read(void* buffer, std::uint32_t length) override;
    std::string formatName() const override { return volume.formatName() + ", free space"; }

    std::int64_t freeBytes() const { return total; }
    // The volume byte offset of a byte of the free space.
    std::int64_t volumeOffset(std::int64_t offset) const;

private:
    std::size_t rangeOf(std::int64_t offset) const;

    readWriteInterface& volume;
    std::vector<ByteRange> ranges;
    std::vector<std::int64_t> startsInFreeSpace;  // each range's first byte in the free space
    std::int64_t total = 0;
    std::int64_t position = 0;
};

}  // namespace quillon
