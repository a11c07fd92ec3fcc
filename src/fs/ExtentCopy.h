// Content laid out on the volume in extents, copied out in large pieces: holes, and
// what cannot be read, come out as zeros in their place.
#pragma once

#include <cstdint>
#include <vector>

namespace quillon {

class ByteSink;
class readWriteInterface;

struct ByteExtent {
    static constexpr std::int64_t kHole = -1;

    std::int64_t position = kHole;  // volume byte offset of its first byte; kHole reads as zeros
    std::uint64_t length = 0;       // bytes
};

struct ExtentCopy {
    bool accepted = true;      // false: the sink refused a write
    std::uint64_t copied = 0;  // bytes written; fewer than asked when the extents end first
};

// Writes `bytes` bytes of what the extents hold in order, from byte `first` of it on,
// reading a megabyte at a time.
ExtentCopy copyExtents(readWriteInterface& reader, const std::vector<ByteExtent>& extents, std::uint64_t first,
                       std::uint64_t bytes, ByteSink& sink);
inline ExtentCopy copyExtents(readWriteInterface& reader, const std::vector<ByteExtent>& extents,
                              std::uint64_t bytes, ByteSink& sink) {
    return copyExtents(reader, extents, 0, bytes, sink);
}

// Appends an extent, joined to the last one when it continues it on the volume (or
// both are holes), so that neighbours are read together.
void appendExtent(std::vector<ByteExtent>& extents, std::int64_t position, std::uint64_t length);

}  // namespace quillon
