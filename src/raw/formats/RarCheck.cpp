// RAR: blocks from the signature to the end-of-archive block. Version 4 blocks give
// their header size and, when flagged, a data size; version 5 headers a CRC, a
// variable-length size, type and flags, and the sizes of their extra area and data.
#include <zlib.h>

#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

constexpr std::string_view kRar4{"Rar!\x1A\x07\x00", 7};
constexpr std::string_view kRar5{"Rar!\x1A\x07\x01\x00", 8};

// A version 5 variable-length number at `at` of the view: 7 bits a byte, low first.
std::optional<std::uint64_t> vint(const ByteView& view, std::size_t& at) {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (!view.has(at, 1)) return std::nullopt;
        const std::uint8_t byte = view.u8(at++);
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80)) return value;
    }
    return std::nullopt;
}

CheckResult walkRar4(CandidateBytes& bytes) {
    std::int64_t at = 7;
    bool first = true;
    while (true) {
        const ByteView block = bytes.at(at, 11);
        const std::uint8_t type = block.u8(2);
        const std::uint16_t flags = block.le16(3);
        std::int64_t size = block.le16(5);
        if (flags & 0x8000) size += block.le32(7);
        if (!block.ok() || type < 0x72 || type > 0x7B || size < 7 || at + size > bytes.limit())
            return first ? notThisType() : damaged(at);
        if (first && type != 0x73) return notThisType();  // the archive header comes first
        first = false;
        at += size;
        if (type == 0x7B) return whole(at);
    }
}

CheckResult walkRar5(CandidateBytes& bytes) {
    std::int64_t at = 8;
    bool first = true;
    while (true) {
        const ByteView head = bytes.at(at, 64);
        std::size_t i = 4;
        const auto headerSize = vint(head, i);
        if (!headerSize || *headerSize == 0 || *headerSize > 0x200000) return first ? notThisType() : damaged(at);
        const std::size_t fieldsAt = i;
        const ByteView header = bytes.at(at + 4, static_cast<std::size_t>(fieldsAt - 4 + *headerSize));
        if (header.size() != fieldsAt - 4 + *headerSize ||
            crc32(0L, header.data(), static_cast<uInt>(header.size())) != bytes.at(at, 4).le32(0))
            return first ? notThisType() : damaged(at);
        const ByteView fields = bytes.at(at, static_cast<std::size_t>(fieldsAt + *headerSize));
        std::size_t f = fieldsAt;
        const auto type = vint(fields, f);
        const auto flags = vint(fields, f);
        std::uint64_t dataSize = 0;
        if (flags && (*flags & 0x01)) vint(fields, f);  // the extra area lies inside the header
        if (flags && (*flags & 0x02)) dataSize = vint(fields, f).value_or(UINT64_MAX);
        if (!type || !flags || *type < 1 || *type > 5 || dataSize > static_cast<std::uint64_t>(bytes.limit()))
            return first ? notThisType() : damaged(at);
        if (first && *type != 1) return notThisType();  // the main archive header comes first
        first = false;
        at += static_cast<std::int64_t>(fieldsAt + *headerSize + dataSize);
        if (at > bytes.limit()) return damaged(0);
        if (*type == 5) return whole(at);
    }
}

}  // namespace

CheckResult checkRar(CandidateBytes& bytes) {
    const ByteView head = bytes.at(0, 8);
    if (head.matches(0, kRar5)) return walkRar5(bytes);
    if (head.matches(0, kRar4)) return walkRar4(bytes);
    return notThisType();
}

}  // namespace quillon
