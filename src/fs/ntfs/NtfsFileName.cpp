// The value of a $FILE_NAME attribute.
#include "fs/ntfs/NtfsFileName.h"

namespace quillon {

std::optional<NtfsFileName> NtfsFileName::parse(ByteView value) {
    if (!value.has(0, 0x42)) return std::nullopt;
    NtfsFileName out;
    const std::uint64_t low = value.le64(0x00) & 0xFFFFFFFFFFFFull;
    // Sign-extends bit 47: a low part of 0xFFFFFFFFFFFF gives -1; the sequence number in the top
    // 16 bits is dropped.
    out.parentRecord = static_cast<std::int64_t>((low ^ 0x800000000000ull) - 0x800000000000ull);
    out.allocatedSize = value.le64(0x28);
    out.flags = value.le32(0x38);
    out.nameSpace = value.u8(0x41);
    const std::uint8_t length = value.u8(0x40);
    // A cut-off name leaves `name` empty while the other fields stay set.
    if (value.has(0x42, 2u * length)) out.name = value.utf16le(0x42, length);
    return out;
}

}  // namespace quillon
