// FLAC: "fLaC", metadata blocks up to the one flagged last (STREAMINFO first, with
// the stream's sample count and largest frame), then audio frames. A frame's header
// has its own CRC-8 and its number; nothing gives a frame's length, so a frame ends
// where the CRC-16 of its bytes stands in the two bytes after them, followed by the
// next frame's header. The last frame has no header after it, and a chance match of
// its CRC-16 (one in 65536 bytes) is likely enough within a frame: of the places its
// CRC-16 matches, it ends at the one nearest the length its samples should take at
// the bytes per sample of the frames before.
#include <array>
#include <cstdlib>

#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

constexpr std::int64_t kLongestFrame = 1 << 24;

template <std::uint16_t Polynomial, int Width>
struct CrcTable {
    std::array<std::uint16_t, 256> entries{};
    constexpr CrcTable() {
        constexpr std::uint32_t top = 1u << (Width - 1);
        constexpr std::uint32_t mask = (1u << Width) - 1;
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << (Width - 8);
            for (int bit = 0; bit < 8; ++bit) r = ((r & top) ? (r << 1) ^ Polynomial : r << 1) & mask;
            entries[i] = static_cast<std::uint16_t>(r);
        }
    }
};
constexpr CrcTable<0x07, 8> kCrc8;
constexpr CrcTable<0x8005, 16> kCrc16;

struct FrameHeader {
    std::int64_t length = 0;  // bytes of the header, its CRC-8 included
    std::uint64_t number = 0; // frame number, or first sample when the block size varies
    std::int64_t blockSize = 0;
    bool variable = false;
};

// A frame header at the start of `view` (which holds 16 bytes when there are).
std::optional<FrameHeader> frameHeaderIn(const ByteView& view) {
    if (view.u8(0) != 0xFF || (view.u8(1) & 0xFE) != 0xF8) return std::nullopt;
    const int sizeCode = view.u8(2) >> 4, rateCode = view.u8(2) & 15;
    const int channels = view.u8(3) >> 4, depth = (view.u8(3) >> 1) & 7;
    if (sizeCode == 0 || rateCode == 15 || channels > 10 || depth == 3 || (view.u8(3) & 1)) return std::nullopt;
    FrameHeader header;
    header.variable = view.u8(1) & 1;
    // The number, coded like UTF-8 in 1 to 7 bytes.
    std::size_t i = 4;
    const std::uint8_t lead = view.u8(i++);
    int more = 0;
    if (lead < 0x80) header.number = lead;
    else if ((lead & 0xE0) == 0xC0) { header.number = lead & 0x1F; more = 1; }
    else if ((lead & 0xF0) == 0xE0) { header.number = lead & 0x0F; more = 2; }
    else if ((lead & 0xF8) == 0xF0) { header.number = lead & 0x07; more = 3; }
    else if ((lead & 0xFC) == 0xF8) { header.number = lead & 0x03; more = 4; }
    else if ((lead & 0xFE) == 0xFC) { header.number = lead & 0x01; more = 5; }
    else if (lead == 0xFE) { more = 6; }
    else return std::nullopt;
    for (int k = 0; k < more; ++k) {
        const std::uint8_t next = view.u8(i++);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        header.number = (header.number << 6) | (next & 0x3F);
    }
    if (sizeCode == 1) header.blockSize = 192;
    else if (sizeCode <= 5) header.blockSize = 576 << (sizeCode - 2);
    else if (sizeCode == 6) header.blockSize = view.u8(i++) + 1;
    else if (sizeCode == 7) { header.blockSize = view.be16(i) + 1; i += 2; }
    else header.blockSize = 256 << (sizeCode - 8);
    if (rateCode == 12) i += 1;
    else if (rateCode == 13 || rateCode == 14) i += 2;
    std::uint8_t crc = 0;
    for (std::size_t k = 0; k < i; ++k) crc = static_cast<std::uint8_t>(kCrc8.entries[crc ^ view.u8(k)]);
    if (!view.ok() || view.u8(i) != crc) return std::nullopt;
    header.length = static_cast<std::int64_t>(i) + 1;
    return header;
}

}  // namespace

CheckResult checkFlac(CandidateBytes& bytes) {
    const ByteView head = bytes.at(0, 42);
    // STREAMINFO comes first and holds 34 bytes.
    if (!head.ok() || !head.matches(0, "fLaC") || (head.u8(4) & 0x7F) != 0 || (head.be32(4) & 0xFFFFFF) != 34)
        return notThisType();
    const std::uint64_t totalSamples = (std::uint64_t{head.u8(21) & 0x0Fu} << 32) | head.be32(22);
    const std::int64_t largestFrame = head.be32(15) >> 8;  // 0: not known
    std::int64_t at = 4;
    for (bool last = false; !last;) {
        const ByteView block = bytes.at(at, 4);
        if (!block.ok() || (block.u8(0) & 0x7F) == 127) return damaged(at);
        last = block.u8(0) & 0x80;
        at += 4 + (block.be32(0) & 0xFFFFFF);
    }
    std::uint64_t samples = 0;
    std::uint64_t frame = 0;
    const std::int64_t firstFrame = at;
    auto header = frameHeaderIn(bytes.at(at, 16));
    if (!header) return damaged(at);
    while (true) {
        const std::uint64_t expected = header->variable ? samples : frame;
        if (header->number != expected) return damaged(at);
        samples += static_cast<std::uint64_t>(header->blockSize);
        ++frame;
        const bool lastFrame = totalSamples != 0 && samples >= totalSamples;
        // The running CRC-16 of the frame, compared with each pair of bytes after it.
        std::uint16_t crc = 0;
        std::int64_t scan = at;
        std::optional<std::int64_t> next;
        std::optional<FrameHeader> nextHeader;
        std::optional<std::int64_t> lastEnd;
        const std::int64_t reach = at + (largestFrame > 0 ? largestFrame : kLongestFrame);
        const std::uint64_t before = samples - static_cast<std::uint64_t>(header->blockSize);
        const std::int64_t estimate =
            before > 0 ? (at - firstFrame) * header->blockSize / static_cast<std::int64_t>(before) : 0;
        while (!next && scan < reach) {
            ByteView view = bytes.ahead(scan);
            if (view.size() < 3) view = bytes.at(scan, 4096);
            if (view.size() < 3) return damaged(at);
            const std::uint8_t* data = view.data();
            std::size_t i = 0;
            bool lookedElsewhere = false;
            for (; i + 2 < view.size() && !next && !lookedElsewhere; ++i) {
                crc = static_cast<std::uint16_t>((crc << 8) ^ kCrc16.entries[((crc >> 8) ^ data[i]) & 0xFF]);
                const std::int64_t end = scan + static_cast<std::int64_t>(i) + 3;
                const std::uint16_t stored = static_cast<std::uint16_t>(data[i + 1] << 8 | data[i + 2]);
                if (end - at <= header->length + 2 || stored != crc) continue;
                if (lastFrame) {
                    if (end > reach) {
                        lookedElsewhere = true;  // nothing further counts
                        scan = reach;
                        break;
                    }
                    if (!lastEnd || std::llabs(end - at - estimate) < std::llabs(*lastEnd - at - estimate)) lastEnd = end;
                } else if (view.has(i + 3, 16)) {
                    if ((nextHeader = frameHeaderIn(view.sub(i + 3, 16)))) next = end;
                } else {
                    // The next header leaves this view: reading it may move the window.
                    if ((nextHeader = frameHeaderIn(bytes.at(end, 16)))) next = end;
                    lookedElsewhere = true;
                }
            }
            if (scan < reach) scan += static_cast<std::int64_t>(i);
        }
        if (lastFrame) return lastEnd ? whole(*lastEnd) : damaged(at);
        if (!next) return damaged(at);
        at = *next;
        header = nextHeader;
    }
}

}  // namespace quillon
