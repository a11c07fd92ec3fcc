// One 173-byte record of a signature catalogue.
#include "raw/CatalogueRecord.h"

#include <algorithm>

namespace quillon {

namespace {

// The extension field spans bytes 0 to 9, which is five UTF-16 characters, ahead of startOffset at
// byte 10.
constexpr std::size_t kExtensionBytes = 10;
// Fifty UTF-16 characters starting at byte 69, so the category ends at byte 168.
constexpr std::size_t kCategoryBytes = 100;

// A zero-terminated UTF-16 text kept in `bytes` bytes of the record.
std::u16string textAt(const ByteView& record, std::size_t offset, std::size_t bytes) {
    std::u16string text = record.utf16le(offset, bytes / 2);
    // find gives npos when no zero is present, and min then keeps the whole read. This happens
    // with a 50-character category that fills its field.
    text.resize(std::min(text.find(u'\0'), text.size()));
    return text;
}

void putText(std::uint8_t* out, std::size_t bytes, const std::u16string& text) {
    // Writes at most bytes/2 characters, low byte first. Bytes past the text keep the zeros they
    // already hold, which terminates shorter texts.
    const std::size_t count = std::min(text.size(), bytes / 2);
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = static_cast<std::uint8_t>(text[i]);
        out[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
}

template <typename T>
void putLe(std::uint8_t* out, T value) {
    // Shifting the unsigned form keeps negative values well defined: a sizeFieldOffset of -1 is
    // written as FF FF FF FF.
    const auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace

std::optional<CatalogueRecord> CatalogueRecord::parse(const ByteView& bytes) {
    // A view shorter than 173 bytes yields no record at all rather than a partial one.
    if (!bytes.has(0, kSize)) return std::nullopt;
    const ByteView record = bytes.sub(0, kSize);
    CatalogueRecord r;
    r.extension = textAt(record, 0, kExtensionBytes);
    r.startOffset = static_cast<std::int16_t>(record.le16(10));
    r.extensionLength = record.u8(12);
    for (std::size_t i = 0; i < kMaxSignature; ++i) {
        r.startSignature[i] = record.u8(13 + i);
        r.endSignature[i] = record.u8(23 + i);
    }
    r.startLength = record.u8(33);
    r.endLength = record.u8(34);
    r.index = record.u8(35);
    r.sizeFieldOffset = static_cast<std::int32_t>(record.le32(36));
    r.sizeFieldWidth = static_cast<std::int32_t>(record.le32(40));
    r.headerSize = static_cast<std::int32_t>(record.le32(44));
    r.sizeIncludesHeader = record.u8(48);
    // Bytes 49 to 52 are passed over, and the two 64-bit fields follow at bytes 53 and 61.
    r.approxSize = static_cast<std::int64_t>(record.le64(53));
    r.skipSize = static_cast<std::int64_t>(record.le64(61));
    r.category = textAt(record, 69, kCategoryBytes);
    return r;
}

std::array<std::uint8_t, CatalogueRecord::kSize> CatalogueRecord::encode() const {
    // Zero-initialised, so every gap and the tail of each text field read as zero.
    std::array<std::uint8_t, kSize> out{};
    // The extension keeps a zero character after at most 4; the category is cut at 50.
    putText(out.data(), 2 * kMaxExtension, extension);
    putLe(out.data() + 10, startOffset);
    out[12] = extensionLength;
    std::copy(startSignature.begin(), startSignature.end(), out.begin() + 13);
    std::copy(endSignature.begin(), endSignature.end(), out.begin() + 23);
    out[33] = startLength;
    out[34] = endLength;
    out[35] = index;
    putLe(out.data() + 36, sizeFieldOffset);
    putLe(out.data() + 40, sizeFieldWidth);
    putLe(out.data() + 44, headerSize);
    out[48] = sizeIncludesHeader;
    // 49..52 and 169..172 stay zero.
    putLe(out.data() + 53, approxSize);
    putLe(out.data() + 61, skipSize);
    putText(out.data() + 69, kCategoryBytes, category);
    return out;
}

}  // namespace quillon
