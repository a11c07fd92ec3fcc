// 7z: the signature header gives the next header's offset and size after its own
// 32 bytes, with CRCs over both; the archive ends with that header.
#include <zlib.h>

#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

CheckResult checkSevenZip(CandidateBytes& bytes) {
    const ByteView head = bytes.at(0, 32);
    if (!head.ok() || !head.matches(0, std::string_view("7z\xBC\xAF\x27\x1C", 6))) return notThisType();
    if (crc32(0L, head.data() + 12, 20) != head.le32(8)) return notThisType();
    const std::uint64_t offset = head.le64(12);
    const std::uint64_t size = head.le64(20);
    const std::uint32_t crc = head.le32(28);
    const auto limit = static_cast<std::uint64_t>(bytes.limit());
    if (offset > limit || size > limit || 32 + offset + size > limit) return damaged(0);
    const auto end = static_cast<std::int64_t>(32 + offset + size);
    if (size > CandidateBytes::kWindow) return whole(end);  // too big to check here
    const ByteView header = bytes.at(static_cast<std::int64_t>(32 + offset), static_cast<std::size_t>(size));
    if (header.size() != size || crc32(0L, header.data(), static_cast<uInt>(size)) != crc) return damaged(0);
    return whole(end);
}

}  // namespace quillon
