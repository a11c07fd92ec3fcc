// RIFF (WAV, AVI, WebP): the size at 4 counts what follows the eight-byte header;
// the chunks inside must add up to it.
#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

bool isFourCc(std::string_view code) {
    for (const char c : code)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

}  // namespace

CheckResult checkRiff(CandidateBytes& bytes) {
    const ByteView head = bytes.at(0, 12);
    const std::int64_t size = head.le32(4);
    if (!head.ok() || !head.matches(0, "RIFF") || !isFourCc(head.bytes(8, 4)) || size < 4) return notThisType();
    const std::int64_t end = 8 + size;
    if (end > bytes.limit()) return damaged(0);
    std::int64_t at = 12;
    while (at + 8 <= end) {
        const ByteView chunk = bytes.at(at, 8);
        if (!isFourCc(chunk.bytes(0, 4))) return damaged(at);
        // Chunks are padded to an even length.
        at += 8 + ((std::int64_t{chunk.le32(4)} + 1) & ~std::int64_t{1});
    }
    // The last chunk's pad byte may be left out of the size.
    if (at != end && at != end + 1) return damaged(end);
    return claimed(end);
}

}  // namespace quillon
