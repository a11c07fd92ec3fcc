// The ext2/3/4 superblock and group descriptors (little-endian).
#pragma once

#include <cstdint>
#include <optional>

#include "base/ByteView.h"

namespace quillon {

struct ExtSuperblock {
    static constexpr std::uint16_t kMagic = 0xEF53;
    static constexpr std::uint32_t kFileTypeFeature = 0x0002;  // incompatible: names carry a file type
    static constexpr std::uint32_t kExtentsFeature = 0x0040;
    static constexpr std::uint32_t k64BitFeature = 0x0080;

    std::uint32_t inodeCount = 0;       // 0
    std::uint64_t blockCount = 0;       // 4, and 0x150 for the high half (64-bit)
    std::uint32_t freeInodeCount = 0;   // 16
    std::uint32_t firstDataBlock = 0;   // 20
    std::uint32_t logBlockSize = 0;     // 24: block size = 1024 << this
    std::uint32_t blocksPerGroup = 0;   // 32
    std::uint32_t inodesPerGroup = 0;   // 40
    std::uint16_t magic = 0;            // 56
    std::uint32_t revision = 0;         // 76
    std::uint16_t inodeSize = 128;      // 88 (revision 1 on)
    std::uint32_t incompatible = 0;     // 96
    std::uint16_t descriptorSize = 32;  // 254 (64-bit)

    // Nullopt unless the fields describe a usable ext2/3/4 volume.
    static std::optional<ExtSuperblock> parse(ByteView block) {
        ExtSuperblock sb;
        sb.inodeCount = block.le32(0);
        sb.blockCount = block.le32(4);
        sb.freeInodeCount = block.le32(16);
        sb.firstDataBlock = block.le32(20);
        sb.logBlockSize = block.le32(24);
        sb.blocksPerGroup = block.le32(32);
        sb.inodesPerGroup = block.le32(40);
        sb.magic = block.le16(56);
        sb.revision = block.le32(76);
        sb.inodeSize = sb.revision >= 1 ? block.le16(88) : 128;
        sb.incompatible = block.le32(96);
        if (sb.incompatible & k64BitFeature) {
            sb.descriptorSize = block.le16(254);
            sb.blockCount |= std::uint64_t{block.le32(0x150)} << 32;
        }
        if (sb.descriptorSize < 32) sb.descriptorSize = 32;
        if (!sb.plausible()) return std::nullopt;
        return sb;
    }

    bool plausible() const {
        return magic == kMagic && logBlockSize <= 6 && blocksPerGroup > 0 && inodesPerGroup > 0 && inodeSize >= 128 &&
               (inodeSize & (inodeSize - 1)) == 0 && inodeSize <= blockSize() && descriptorSize <= 1024;
    }
    std::int64_t blockSize() const { return std::int64_t{1024} << logBlockSize; }
    bool hasFileTypes() const { return incompatible & kFileTypeFeature; }
    // Groups rounded up: the last one may be partial.
    std::uint64_t groupCount() const {
        if (blocksPerGroup == 0 || blockCount <= firstDataBlock) return 0;
        return (blockCount - firstDataBlock + blocksPerGroup - 1) / blocksPerGroup;
    }
};

// Where a group's inode table starts (a block number).
inline std::uint64_t extInodeTableBlock(ByteView descriptor, std::uint16_t descriptorSize) {
    std::uint64_t block = descriptor.le32(8);
    if (descriptorSize >= 64) block |= std::uint64_t{descriptor.le32(0x28)} << 32;
    return block;
}

}  // namespace quillon
