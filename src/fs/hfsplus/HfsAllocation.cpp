// HFS+: the allocation file, one bit an allocation block from block 0 at the
// volume's start, the highest bit of each byte first. Its extents past the eight
// in the volume header (in the extents overflow file) are not followed: the blocks
// they would map count as in use.
#include "fs/AllocationMap.h"
#include "disk/VolumeScan.h"
#include "fs/hfsplus/HfsStructures.h"

namespace quillon {

std::optional<AllocationMap> readHfsAllocation(readWriteInterface& reader) {
    const std::vector<std::uint8_t> headerBytes = readBytesAt(reader, 1024, 512);
    const ByteView header(headerBytes.data(), headerBytes.size());
    const std::int64_t blockBytes = header.be32(40);
    const std::int64_t blocks = header.be32(44);
    if (!(header.matches(0, "H+") || header.matches(0, "HX")) || blockBytes < 512 || (blockBytes & (blockBytes - 1)) != 0)
        return std::nullopt;
    const HfsFork allocation = HfsFork::parse(header, 0x70);
    std::vector<std::uint8_t> bitmap;
    for (const HfsExtent& extent : allocation.extents) {
        const std::vector<std::uint8_t> piece = readBytesAt(reader, std::int64_t{extent.startBlock} * blockBytes,
                                                            static_cast<std::size_t>(std::int64_t{extent.blockCount} * blockBytes));
        bitmap.insert(bitmap.end(), piece.begin(), piece.end());
    }
    AllocationMap map(blockBytes, 0, blocks);
    markClearBitsFree(map, bitmap, 0, blocks, BitOrder::HighFirst);
    return map;
}

}  // namespace quillon
