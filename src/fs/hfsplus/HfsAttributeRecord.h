// A leaf record of the HFS+ attributes B-tree (big-endian): the file it belongs to,
// the attribute's name, and for inline attributes their data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/ByteView.h"

namespace quillon {

struct HfsAttributeRecord {
    static constexpr std::uint32_t kInlineData = 0x10;

    std::uint32_t fileId = 0;     // key + 4
    std::u16string name;          // key + 14, length in units at key + 12
    std::uint32_t recordType = 0; // after the key: 0x10 inline, 0x20 fork, 0x30 extents
    ByteView data;                // inline: the attribute's bytes (size at +12, data at +16)

    // The record at `offset` of a leaf node; nullopt when its key does not fit the
    // node or is no attribute key (length 12 + the name).
    static std::optional<HfsAttributeRecord> parse(ByteView node, std::size_t offset) {
        const std::size_t keyLength = node.be16(offset);
        const std::uint16_t nameLength = node.be16(offset + 12);
        if (!node.ok() || keyLength != 12 + 2u * nameLength || !node.has(offset, 2 + keyLength + 4)) return std::nullopt;
        HfsAttributeRecord record;
        record.fileId = node.be32(offset + 4);
        record.name = node.utf16be(offset + 14, nameLength);
        const std::size_t body = offset + 2 + keyLength;
        record.recordType = node.be32(body);
        if (record.recordType == kInlineData) {
            const std::uint32_t size = node.be32(body + 12);
            if (node.has(body + 16, size)) record.data = node.sub(body + 16, size);
        }
        return record;
    }
};

}  // namespace quillon
