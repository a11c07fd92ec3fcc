// Outlook personal folders (PST, OST): "!BDN", the format version at 10 (14 and 15
// ANSI, 23 and up Unicode) and the file's size in the header's root structure (4
// bytes at A8 in ANSI files, 8 bytes at B8 in Unicode ones).
#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

CheckResult checkPst(CandidateBytes& bytes) {
    const ByteView head = bytes.at(0, 512);
    const std::uint16_t version = head.le16(10);
    // "SM" for a PST, "SO" for an OST, and the client version 19.
    if (!head.ok() || !head.matches(0, "!BDN") || !(head.matches(8, "SM") || head.matches(8, "SO")) ||
        head.le16(12) != 19)
        return notThisType();
    std::int64_t size = 0;
    if (version == 14 || version == 15) size = head.le32(0xA8);
    else if (version >= 23 && version <= 36) size = static_cast<std::int64_t>(head.le64(0xB8));
    else return notThisType();
    if (size < 512) return notThisType();
    return size <= bytes.limit() ? claimed(size) : damaged(0);
}

}  // namespace quillon
