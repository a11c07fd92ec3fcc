// PNG: the eight-byte signature, then chunks (length, type, data, CRC of type and
// data) from IHDR to IEND.
#include <zlib.h>

#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

constexpr std::string_view kSignature{"\x89PNG\r\n\x1A\n", 8};

bool isChunkType(std::string_view type) {
    for (const char c : type)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// The CRC-32 of `length` bytes at `at`, read a window at a time.
std::uint32_t crcOf(CandidateBytes& bytes, std::int64_t at, std::int64_t length) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (length > 0) {
        ByteView view = bytes.ahead(at);
        view = view.sub(0, static_cast<std::size_t>(std::min<std::int64_t>(length, static_cast<std::int64_t>(view.size()))));
        if (view.size() == 0) break;
        crc = crc32(crc, view.data(), static_cast<uInt>(view.size()));
        at += static_cast<std::int64_t>(view.size());
        length -= static_cast<std::int64_t>(view.size());
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

CheckResult checkPng(CandidateBytes& bytes) {
    if (!bytes.at(0, 16).matches(0, kSignature) || !bytes.at(8, 8).matches(4, "IHDR")) return notThisType();
    std::int64_t at = 8;
    while (true) {
        const ByteView header = bytes.at(at, 8);
        const std::int64_t length = header.be32(0);
        const std::string_view type = header.bytes(4, 4);
        // A chunk's length is below 2^31; its CRC follows the data.
        if (!header.ok() || length > 0x7FFFFFFF || !isChunkType(type) || at + 12 + length > bytes.limit())
            return damaged(at);
        const std::uint32_t stored = bytes.at(at + 8 + length, 4).be32(0);
        if (crcOf(bytes, at + 4, length + 4) != stored) return damaged(at);
        at += 12 + length;
        if (type == "IEND") return whole(at);
    }
}

}  // namespace quillon
