// The fields of an ext inode the engine uses (little-endian).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "base/ByteView.h"

namespace quillon {

struct ExtInode {
    static constexpr std::uint32_t kIndexFlag = 0x1000;  // a folder with a hash index
    static constexpr std::uint32_t kExtentsFlag = 0x80000;
    static constexpr std::uint32_t kInlineDataFlag = 0x10000000;

    // Not in offset order, so that no padding comes between them.
    std::uint64_t size = 0;        // 4, high half at 108
    std::uint32_t accessTime = 0;  // 8
    std::uint32_t changeTime = 0;  // 12
    std::uint32_t modifyTime = 0;  // 16
    std::uint32_t deletionTime = 0;  // 20
    std::uint32_t flags = 0;       // 32
    std::uint32_t sectorCount = 0; // 28: 512-byte units in use, an attribute block's too
    std::uint32_t attributeBlock = 0;  // 104: the extended-attribute block, low half
    std::uint16_t mode = 0;        // 0
    std::uint16_t linkCount = 0;   // 26
    std::array<std::uint8_t, 60> blocks{};  // 40: block map, extent tree or inline data

    static ExtInode parse(ByteView inode) {
        ExtInode parsed;
        parsed.mode = inode.le16(0);
        parsed.size = inode.le32(4) | (std::uint64_t{inode.le32(108)} << 32);
        parsed.accessTime = inode.le32(8);
        parsed.changeTime = inode.le32(12);
        parsed.modifyTime = inode.le32(16);
        parsed.deletionTime = inode.le32(20);
        parsed.linkCount = inode.le16(26);
        parsed.flags = inode.le32(32);
        parsed.sectorCount = inode.le32(28);
        parsed.attributeBlock = inode.le32(104);
        // Zeros when the inode is cut short.
        const std::string_view area = inode.bytes(40, parsed.blocks.size());
        std::copy(area.begin(), area.end(), parsed.blocks.begin());
        return parsed;
    }

    bool isFolder() const { return (mode & 0xF000) == 0x4000; }
    bool isFile() const { return (mode & 0xF000) == 0x8000; }
    bool isLink() const { return (mode & 0xF000) == 0xA000; }
    // A link whose target is kept in the block area itself (a "fast" link, or inline
    // data): shorter than the area, and no block in use but an attribute block.
    bool targetInInode(std::uint32_t blockSize) const {
        if (hasInlineData()) return true;
        const std::uint32_t attributeSectors = attributeBlock != 0 ? blockSize / 512 : 0;
        return size < blocks.size() && sectorCount <= attributeSectors;
    }
    bool hashIndexed() const { return flags & kIndexFlag; }
    bool usesExtents() const { return flags & kExtentsFlag; }
    bool hasInlineData() const { return flags & kInlineDataFlag; }
    // Removed: no links left, or a deletion time.
    bool removed() const { return linkCount == 0 || deletionTime != 0; }
    std::uint32_t firstMapWord() const { return ByteView(blocks.data(), blocks.size()).le32(0); }
    // Whether the inode still says where its content is: inline data, an extent tree
    // with entries, or a block map with a block in it (removal clears these).
    bool listsContent() const {
        const ByteView area(blocks.data(), blocks.size());
        if (hasInlineData()) return true;
        if (usesExtents()) return area.le16(0) == 0xF30A && area.le16(2) > 0;
        for (std::size_t word = 0; word < 15; ++word)
            if (area.le32(word * 4) != 0) return true;
        return false;
    }
};

}  // namespace quillon
