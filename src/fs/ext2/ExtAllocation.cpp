// ext2, ext3 and ext4: each block group's block bitmap, one bit a block, the group
// descriptors in the blocks after the superblock. A group whose bitmap was never
// written (BLOCK_UNINIT) holds no file data: its blocks count as free.
#include <algorithm>

#include "fs/AllocationMap.h"
#include "disk/VolumeScan.h"
#include "fs/ext2/ExtSuperblock.h"

namespace quillon {

namespace {

// The bit in a group descriptor's 16-bit field at 0x12 that marks the group's bitmap as never
// written.
constexpr std::uint16_t kBlockUninit = 0x0002;
// The most groups accepted. A larger count rejects the volume, which also bounds the size of the
// descriptor table read below.
constexpr std::uint64_t kMostGroups = 1 << 22;

}  // namespace

// Reads only the primary superblock at byte 1024. Returns nullopt when it fails to parse, when the
// group count is zero or too large, or when any group not flagged uninitialized names bitmap block
// 0 or a block past the volume.
std::optional<AllocationMap> readExtAllocation(readWriteInterface& reader) {
    const std::vector<std::uint8_t> superBytes = readBytesAt(reader, 1024, 1024);
    const auto parsed = ExtSuperblock::parse(ByteView(superBytes.data(), superBytes.size()));
    if (!parsed) return std::nullopt;
    const ExtSuperblock& super = *parsed;
    const std::uint64_t groups = super.groupCount();
    if (groups == 0 || groups > kMostGroups) return std::nullopt;
    const std::int64_t blockBytes = super.blockSize();
    const auto blocks = static_cast<std::int64_t>(super.blockCount);
    const std::int64_t perGroup = super.blocksPerGroup;
    // The descriptor table starts in the block after firstDataBlock. With 1024-byte blocks and
    // firstDataBlock 1 it is at byte 2048; with 4096-byte blocks and firstDataBlock 0 it is at
    // byte 4096.
    const std::vector<std::uint8_t> table =
        readBytesAt(reader, (std::int64_t{super.firstDataBlock} + 1) * blockBytes,
                    static_cast<std::size_t>(groups * super.descriptorSize));
    const ByteView descriptors(table.data(), table.size());
    // The loop starts at firstDataBlock, so blocks before it are never marked free.
    AllocationMap map(blockBytes, 0, blocks);
    for (std::uint64_t group = 0; group < groups; ++group) {
        const ByteView descriptor = descriptors.sub(static_cast<std::size_t>(group * super.descriptorSize), super.descriptorSize);
        const std::int64_t first = super.firstDataBlock + static_cast<std::int64_t>(group) * perGroup;
        // The last group may be partial. With 10000 blocks, 8192 per group and firstDataBlock 1,
        // group 1 starts at 8193 and count is min(8192, 1807) = 1807.
        const std::int64_t count = std::min(perGroup, blocks - first);
        if (descriptor.le16(0x12) & kBlockUninit) {
            for (std::int64_t block = first; block < first + count; ++block) map.markFree(block);
            continue;
        }
        std::uint64_t bitmapBlock = descriptor.le32(0);
        // Descriptors of 64 bytes or more keep the high 32 bits of the bitmap block at 0x20.
        if (super.descriptorSize >= 64) bitmapBlock |= std::uint64_t{descriptor.le32(0x20)} << 32;
        if (bitmapBlock == 0 || bitmapBlock >= super.blockCount) return std::nullopt;
        const std::vector<std::uint8_t> bitmap =
            readBytesAt(reader, static_cast<std::int64_t>(bitmapBlock) * blockBytes, static_cast<std::size_t>((count + 7) / 8));
        // Bit i, lowest bit of each byte first, stands for block first + i; each clear bit marks
        // that block free.
        markClearBitsFree(map, bitmap, first, count, BitOrder::LowFirst);
    }
    return map;
}

}  // namespace quillon
