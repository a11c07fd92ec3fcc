// Ogg: pages ("OggS", version 0, a header type, positions, serial number, sequence,
// CRC, and a segment table giving the body's length), each with its CRC; the file
// ends with the page that ends the last of its logical streams.
#include <array>
#include <set>

#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

constexpr std::uint8_t kBeginsStream = 0x02, kEndsStream = 0x04;

// Ogg's CRC-32: polynomial 04C11DB7, not reflected, starting at 0.
std::uint32_t oggCrc(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

// The length of the page at `at` when its header and CRC hold; its type and serial.
std::optional<std::int64_t> pageAt(CandidateBytes& bytes, std::int64_t at, std::uint8_t& type, std::uint32_t& serial) {
    const ByteView head = bytes.at(at, 27 + 255);
    if (!head.matches(0, "OggS") || head.u8(4) != 0 || !head.has(0, 27)) return std::nullopt;
    type = head.u8(5);
    serial = head.le32(14);
    const std::uint8_t segments = head.u8(26);
    if (!head.has(27, segments)) return std::nullopt;
    std::int64_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += head.u8(27 + i);
    const std::int64_t length = 27 + segments + body;
    const std::uint32_t stored = head.le32(22);
    const ByteView page = bytes.at(at, static_cast<std::size_t>(length));
    if (static_cast<std::int64_t>(page.size()) != length) return std::nullopt;
    const std::array<std::uint8_t, 4> zeros{};
    std::uint32_t crc = oggCrc(page.data(), 22, 0);
    crc = oggCrc(zeros.data(), 4, crc);
    crc = oggCrc(page.data() + 26, page.size() - 26, crc);
    if (crc != stored) return std::nullopt;
    return length;
}

}  // namespace

CheckResult checkOgg(CandidateBytes& bytes) {
    std::uint8_t type = 0;
    std::uint32_t serial = 0;
    const auto first = pageAt(bytes, 0, type, serial);
    if (!first || !(type & kBeginsStream)) return notThisType();
    std::set<std::uint32_t> open;
    std::int64_t at = 0;
    std::int64_t length = *first;
    while (true) {
        if (type & kBeginsStream) open.insert(serial);
        if (type & kEndsStream) open.erase(serial);
        at += length;
        if (open.empty()) return whole(at);
        const auto next = pageAt(bytes, at, type, serial);
        if (!next) return damaged(at);
        length = *next;
    }
}

}  // namespace quillon
