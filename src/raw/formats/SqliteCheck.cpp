// SQLite: the database's length is its page size (big-endian at 16, 1 meaning
// 65536) times its page count (big-endian at 28), which counts when the number at
// 92 says it was written with the change counter at 24.
#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

CheckResult checkSqlite(CandidateBytes& bytes) {
    const ByteView head = bytes.at(0, 100);
    if (!head.ok() || !head.matches(0, std::string_view("SQLite format 3\0", 16))) return notThisType();
    std::int64_t pageSize = head.be16(16);
    if (pageSize == 1) pageSize = 65536;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return notThisType();
    // The payload fractions are fixed at 64, 32 and 32.
    if (head.u8(21) != 64 || head.u8(22) != 32 || head.u8(23) != 32) return notThisType();
    const std::int64_t pages = head.be32(28);
    if (pages == 0 || head.be32(24) != head.be32(92)) return damaged(0);
    const std::int64_t length = pageSize * pages;
    return length <= bytes.limit() ? claimed(length) : damaged(0);
}

}  // namespace quillon
