// BMP: "BM", the file's size at 2, the pixels' offset at 10 and a known header size
// at 14; the size field gives the length.
#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

CheckResult checkBmp(CandidateBytes& bytes) {
    const ByteView head = bytes.at(0, 30);
    const std::int64_t size = head.le32(2);
    const std::int64_t pixels = head.le32(10);
    const std::uint32_t header = head.le32(14);
    const bool knownHeader = header == 12 || header == 40 || header == 52 || header == 56 || header == 64 ||
                             header == 108 || header == 124;
    if (!head.ok() || !head.matches(0, "BM") || !knownHeader || pixels < 14 + header || pixels > size)
        return notThisType();
    if (size > bytes.limit()) return damaged(0);
    return claimed(size);
}

}  // namespace quillon
