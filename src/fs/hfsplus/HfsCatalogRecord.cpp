// One record of a catalog leaf node.
#include "fs/hfsplus/HfsCatalogRecord.h"

#include <cstdint>

namespace quillon {

std::optional<CatalogEntry> HfsCatalogRecord::parse(ByteView node, std::size_t offset) {
    // Key: +0 length, +2 parent CNID, +6 name length, +8 the name in UTF-16.
    const std::size_t keyLength = node.be16(offset);
    const std::uint16_t nameLength = node.be16(offset + 6);
    // The name must be 1 to 255 UTF-16 units, and the key length must be exactly 6 plus the name's
    // bytes; a 3-unit name, for example, needs key length 12.
    if (nameLength < 1 || nameLength > 255 || keyLength != 6 + 2u * nameLength) return std::nullopt;
    // The record's data follows the 2-byte length field and the key, so for that 3-unit name it
    // starts at offset + 14.
    const std::size_t data = offset + 2 + keyLength;
    const std::uint16_t type = node.be16(data);
    // The length checks keep every field read below inside the node: 0x58 bytes for a folder, and
    // 0xA8 for a file, whose data fork ends there.
    const bool folder = type == CatalogEntry::kFolder && node.has(data, 0x58);
    const bool file = type == CatalogEntry::kFile && node.has(data, 0xA8);
    if (!folder && !file) return std::nullopt;
    CatalogEntry entry;
    entry.type = type;
    entry.parentId = node.be32(offset + 2);
    entry.id = node.be32(data + 0x08);
    // The CNID must fit 31 bits because firstChild and nextSibling hold CNIDs as int32.
    if (entry.id == 0 || entry.id > INT32_MAX) return std::nullopt;
    entry.name.resize(nameLength);
    for (std::uint16_t i = 0; i < nameLength; ++i) entry.name[i] = static_cast<char16_t>(node.be16(offset + 8 + 2u * i));
    entry.createDate = node.be32(data + 0x0C);      // seconds since 1904
    entry.contentModDate = node.be32(data + 0x10);
    entry.accessDate = node.be32(data + 0x18);
    entry.ownerFlags = node.u8(data + 0x29);        // BSD info's owner flags
    entry.fileMode = node.be16(data + 0x2A);        // and file mode
    if (file) {
        const HfsFork fork = HfsFork::parse(node, data + 0x58);  // the data fork
        entry.logicalSize = fork.logicalSize;
        entry.totalBlocks = fork.totalBlocks;
        // Extents with start block 0 are not kept, though totalBlocks still counts their blocks.
        for (const HfsExtent& extent : fork.extents)
            if (extent.startBlock != 0) entry.extents.push_back(extent);
        // The resource fork is parsed only when its 80 bytes (to 0xF8) lie in the node; otherwise
        // it stays empty.
        if (node.has(data, 0xF8)) entry.resourceFork = HfsFork::parse(node, data + 0xA8);
    }
    return entry;
}

}  // namespace quillon
