// HFS+ on-disk structures (big-endian): the volume header, fork data, B-tree nodes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/ByteView.h"

namespace quillon {

struct HfsExtent {
    std::uint32_t startBlock = 0;
    std::uint32_t blockCount = 0;
};

// Eight extent descriptors, as fork data and extents-overflow records hold them.
inline std::vector<HfsExtent> parseHfsExtents(ByteView bytes, std::size_t offset) {
    std::vector<HfsExtent> extents;
    for (std::size_t i = 0; i < 8; ++i) {
        const HfsExtent extent{bytes.be32(offset + i * 8), bytes.be32(offset + i * 8 + 4)};
        if (extent.blockCount == 0) break;
        extents.push_back(extent);
    }
    return extents;
}

struct HfsFork {
    std::uint64_t logicalSize = 0;  // 0
    std::uint32_t totalBlocks = 0;  // 12
    std::vector<HfsExtent> extents;  // 16, eight of them

    static HfsFork parse(ByteView bytes, std::size_t offset) {
        HfsFork fork;
        fork.logicalSize = bytes.be64(offset);
        fork.totalBlocks = bytes.be32(offset + 12);
        fork.extents = parseHfsExtents(bytes, offset + 16);
        return fork;
    }
    std::uint64_t blocksInExtents() const {
        std::uint64_t blocks = 0;
        for (const HfsExtent& extent : extents) blocks += extent.blockCount;
        return blocks;
    }
};

struct HfsVolumeHeader {
    std::uint16_t signature = 0;   // 0: "H+" or "HX"
    std::uint32_t blockSize = 0;   // 0x28
    std::uint32_t totalBlocks = 0; // 0x2C
    HfsFork extentsFile;           // 0xC0
    HfsFork catalogFile;           // 0x110
    HfsFork attributesFile;        // 0x160

    static HfsVolumeHeader parse(ByteView header) {
        HfsVolumeHeader out;
        out.signature = header.be16(0);
        out.blockSize = header.be32(0x28);
        out.totalBlocks = header.be32(0x2C);
        out.extentsFile = HfsFork::parse(header, 0xC0);
        out.catalogFile = HfsFork::parse(header, 0x110);
        out.attributesFile = HfsFork::parse(header, 0x160);
        return out;
    }
    // Any power of two from 512 bytes to 64 KiB.
    bool usableBlockSize() const { return blockSize >= 512 && blockSize <= 65536 && (blockSize & (blockSize - 1)) == 0; }
};

// A B-tree node's descriptor and its record offsets (record 0 first), all within the node.
struct HfsNode {
    static constexpr std::int8_t kLeaf = -1;
    static constexpr std::int8_t kIndex = 0;
    static constexpr std::int8_t kHeader = 1;
    static constexpr std::int8_t kMap = 2;

    std::uint32_t forwardLink = 0;
    std::int8_t kind = 0;
    std::uint8_t height = 0;
    std::uint16_t recordCount = 0;
    std::vector<std::uint16_t> recordOffsets;

    // Offsets that point before the table's end or past the node are left out.
    static HfsNode parse(ByteView node) {
        HfsNode out;
        out.forwardLink = node.be32(0);
        out.kind = static_cast<std::int8_t>(node.u8(8));
        out.height = node.u8(9);
        out.recordCount = node.be16(10);
        const std::size_t size = node.size();
        if (size < 16 || std::size_t{out.recordCount} * 2 + 14 > size) return out;
        const std::size_t tableStart = size - std::size_t{out.recordCount} * 2;
        for (std::uint16_t i = 0; i < out.recordCount; ++i) {
            const std::uint16_t offset = node.be16(size - 2 * (std::size_t{i} + 1));
            if (offset >= 14 && offset < tableStart) out.recordOffsets.push_back(offset);
        }
        return out;
    }
    bool knownKind() const { return kind >= kLeaf && kind <= kMap; }
    bool usable() const { return knownKind() && recordCount > 0; }
};

// The header node's header record: node size and total nodes.
struct HfsTreeHeader {
    std::uint16_t nodeSize = 0;     // record + 18
    std::uint32_t totalNodes = 0;   // record + 22

    // Nullopt unless the node size is one B-tree nodes have.
    static std::optional<HfsTreeHeader> parse(ByteView node) {
        const HfsTreeHeader header{node.be16(14 + 18), node.be32(14 + 22)};
        if (!header.usableNodeSize()) return std::nullopt;
        return header;
    }
    // A power of two from 512 to 32 KiB, as B-tree nodes are.
    bool usableNodeSize() const { return nodeSize >= 512 && nodeSize <= 32768 && (nodeSize & (nodeSize - 1)) == 0; }
};

}  // namespace quillon
