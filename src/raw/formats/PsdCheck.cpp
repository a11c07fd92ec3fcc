// Photoshop documents (PSD, and PSB with 8-byte lengths): the 26-byte header, three
// sections each led by its length, then the merged image: raw (its size from the
// header), or run-length coded with a table of each row's byte count.
#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

CheckResult checkPsd(CandidateBytes& bytes) {
    const ByteView head = bytes.at(0, 26);
    const std::uint16_t version = head.be16(4);
    const std::int64_t channels = head.be16(12);
    const std::int64_t height = head.be32(14);
    const std::int64_t width = head.be32(18);
    const std::int64_t depth = head.be16(22);
    const std::int64_t most = version == 2 ? 300000 : 30000;
    if (!head.ok() || !head.matches(0, "8BPS") || (version != 1 && version != 2) || channels < 1 || channels > 56 ||
        height < 1 || height > most || width < 1 || width > most ||
        (depth != 1 && depth != 8 && depth != 16 && depth != 32))
        return notThisType();
    // Colour mode data (4-byte length), image resources (4), layers and masks (4, or 8 in PSB).
    std::int64_t at = 26;
    for (const int width64 : {0, 0, 1}) {
        const ByteView length = bytes.at(at, 8);
        const bool wide = width64 && version == 2;
        const std::int64_t size = wide ? static_cast<std::int64_t>(length.be64(0)) : length.be32(0);
        if (!length.ok() || size < 0 || size > bytes.limit()) return damaged(at);
        at += (wide ? 8 : 4) + size;
    }
    const std::uint16_t compression = bytes.at(at, 2).be16(0);
    at += 2;
    const std::int64_t rows = channels * height;
    if (compression == 0) {
        at += rows * ((width * depth + 7) / 8);
    } else if (compression == 1) {
        const std::int64_t countBytes = version == 2 ? 4 : 2;
        std::int64_t data = 0;
        for (std::int64_t row = 0; row < rows; ++row) {
            const ByteView count = bytes.at(at + row * countBytes, static_cast<std::size_t>(countBytes));
            if (!count.ok()) return damaged(at);
            data += countBytes == 4 ? count.be32(0) : count.be16(0);
        }
        at += rows * countBytes + data;
    } else {
        return damaged(at);  // deflated image data gives no length
    }
    return at <= bytes.limit() ? claimed(at) : damaged(0);
}

}  // namespace quillon
