// An MFT record: its header, the update-sequence fix-ups, and its attributes.
#include "fs/ntfs/NtfsMftRecord.h"

#include "fs/ntfs/NtfsFileName.h"

#include <algorithm>

namespace quillon {

// Entry 0 of the update sequence array (offset at 4, count at 6) is skipped and not compared;
// entry k restores the last two bytes of sector k, so k = 1 copies the word at offset+2 into bytes
// 510 and 511. The loop stops at the first sector or entry past the record.
void applyFixups(std::span<std::uint8_t> record) {
    const ByteView view(record.data(), record.size());
    const std::size_t offset = view.le16(4);
    const std::size_t count = view.le16(6);
    for (std::size_t k = 1; k < count; ++k) {
        const std::size_t sectorEnd = 512 * k - 2;
        const std::size_t word = offset + 2 * k;
        if (sectorEnd + 2 > record.size() || word + 2 > record.size()) break;
        record[sectorEnd] = record[word];
        record[sectorEnd + 1] = record[word + 1];
    }
}

namespace {

NtfsAttribute parseAttribute(ByteView record, std::size_t offset) {
    // The header view runs to the record's end; body below is cut further to the attribute's
    // stated length.
    const ByteView header = record.sub(offset, std::min<std::size_t>(record.size() - offset, 0xFFFFFFFF));
    NtfsAttribute attribute;
    attribute.type = header.le32(0);
    attribute.offset = offset;
    attribute.length = header.le32(4);
    attribute.nonResident = header.u8(8) != 0;
    attribute.nameLength = header.u8(9);
    attribute.flags = header.le16(0x0C);
    const std::size_t inRecord = std::min<std::size_t>(attribute.length, header.size());
    const ByteView body = header.sub(0, inRecord);
    if (!attribute.nonResident) {
        const std::size_t valueLength = body.le32(0x10);
        const std::size_t valueOffset = body.le16(0x14);
        // Cut at the record's end: a value cannot reach beyond its record.
        if (valueOffset <= header.size())
            attribute.value = header.sub(valueOffset, std::min(valueLength, header.size() - valueOffset));
    } else {
        attribute.firstVcn = body.le64(0x10);
        attribute.lastVcn = body.le64(0x18);
        attribute.unitExponent = body.le16(0x22);
        attribute.allocatedSize = body.le64(0x28);
        attribute.realSize = body.le64(0x30);
        attribute.initializedSize = body.le64(0x38);
        const std::size_t runListOffset = body.le16(0x20);
        // The run list runs to the body's end, so bytes after its terminator come along; an offset
        // past the body leaves it empty.
        if (runListOffset <= body.size()) attribute.runList = body.sub(runListOffset, body.size() - runListOffset);
    }
    return attribute;
}

}  // namespace

NtfsMftRecord NtfsMftRecord::parse(ByteView record) {
    NtfsMftRecord parsed;
    parsed.signature = record.le32(0);
    parsed.updateOffset = record.le16(4);
    parsed.updateCount = record.le16(6);
    parsed.firstAttribute = record.le16(0x14);
    parsed.flags = record.le16(0x16);
    std::size_t offset = parsed.firstAttribute;
    // Each attribute is at least 16 bytes, so the walk ends within the record.
    while (record.has(offset, 8)) {
        const std::uint32_t type = record.le32(offset);
        // Only the low 16 bits of the length step the walk, so one step is at most 65,535 bytes.
        const std::uint32_t length = record.le32(offset + 4) & 0xFFFF;
        // A zero length would never advance the walk.
        if (type == ntfsType::kEnd || length == 0) break;
        parsed.attributes.push_back(parseAttribute(record, offset));
        offset += length;
    }
    return parsed;
}

// The last $FILE_NAME that carries a name.
std::u16string NtfsMftRecord::fileName() const {
    // Later names replace earlier ones; non-resident values, values too short to parse and names
    // cut off are passed over, and a record without any gives an empty string.
    std::u16string name;
    for (const NtfsAttribute& attribute : attributes) {
        if (attribute.type != ntfsType::kFileName || attribute.nonResident) continue;
        const auto value = NtfsFileName::parse(attribute.value);
        if (value && value->name) name = *value->name;
    }
    return name;
}

}  // namespace quillon
