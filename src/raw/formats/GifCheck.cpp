// GIF: the header and logical screen (with its colour table), then extension and
// image blocks, each made of sub-blocks, up to the trailer byte 3B.
#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

std::int64_t colourTableBytes(std::uint8_t packed) {
    return (packed & 0x80) ? 3 * (std::int64_t{2} << (packed & 0x07)) : 0;
}

// Past a run of sub-blocks (a size byte, that many bytes) ended by a zero size;
// nullopt when the run leaves the candidate.
std::optional<std::int64_t> pastSubBlocks(CandidateBytes& bytes, std::int64_t at) {
    while (true) {
        const ByteView size = bytes.at(at, 1);
        if (size.size() == 0) return std::nullopt;
        at += 1 + size.u8(0);
        if (size.u8(0) == 0) return at;
    }
}

}  // namespace

CheckResult checkGif(CandidateBytes& bytes) {
    const ByteView head = bytes.at(0, 13);
    if (!(head.matches(0, "GIF87a") || head.matches(0, "GIF89a")) || !head.ok()) return notThisType();
    std::int64_t at = 13 + colourTableBytes(head.u8(10));
    bool image = false;
    while (true) {
        const ByteView block = bytes.at(at, 10);
        const std::uint8_t kind = block.u8(0);
        if (!block.ok() && block.size() == 0) return damaged(at);
        if (kind == 0x3B) return image ? whole(at + 1) : damaged(at + 1);
        std::optional<std::int64_t> next;
        if (kind == 0x21) {
            next = pastSubBlocks(bytes, at + 2);
        } else if (kind == 0x2C) {
            // Descriptor, local colour table, the LZW code size (2..8), then the data.
            const std::int64_t data = at + 10 + colourTableBytes(block.u8(9));
            const std::uint8_t codeSize = bytes.at(data, 1).u8(0);
            if (codeSize < 2 || codeSize > 8) return damaged(at);
            next = pastSubBlocks(bytes, data + 1);
            image = true;
        }
        if (!next) return damaged(at);
        at = *next;
    }
}

}  // namespace quillon
