// The settings form's checks before one record is appended to a catalogue.
#include "raw/CatalogueForm.h"

#include <algorithm>
#include <charconv>

namespace quillon {

namespace {

// Record indexes are stored in one byte, so buildRecord accepts only indexes 0 to 255.
constexpr std::size_t kMaxRecords = 256;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view stripped(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The value of one hexadecimal digit in either case, or -1 for any character that ends a piece's
// digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Example: "0x89, 0x50,,4E" gives the bytes 0x89, 0x50 and 0x4E, with clean still true. The empty
// middle piece adds nothing.
SignatureBytes parseSignature(std::string_view text) {
    SignatureBytes result;
    while (true) {
        const std::size_t comma = text.find(',');
        std::string_view piece = stripped(text.substr(0, comma));
        if (!piece.empty()) {
            // The prefix is dropped only when something follows it. A lone "0x" therefore stays,
            // and reads as the digit 0 followed by a stray character.
            if (piece.size() > 2 && piece[0] == '0' && (piece[1] == 'x' || piece[1] == 'X')) piece.remove_prefix(2);
            unsigned value = 0;
            std::size_t digits = 0;
            while (digits < piece.size() && hexDigit(piece[digits]) >= 0)
                value = (value << 4) | static_cast<unsigned>(hexDigit(piece[digits++]));
            if (digits == 0 || digits != piece.size()) result.clean = false;
            // A partly read piece still adds its byte: "0x1G" pushes 0x01 and clears clean. "1FF"
            // keeps only its low byte, 0xFF.
            result.bytes.push_back(static_cast<std::uint8_t>(value));
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return result;
}

std::int32_t formNumber(std::string_view text) {
    text = stripped(text);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text gives 0, and so does text with trailing characters, such as "12a", or a number
    // outside the 32-bit range.
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::variant<CatalogueRecord, std::string> buildRecord(const CatalogueForm& form, std::size_t index) {
    if (index >= kMaxRecords) return std::string("a catalogue holds at most 256 records");
    CatalogueRecord record;
    record.index = static_cast<std::uint8_t>(index);

    // The checks run in this order, so a form with several problems reports only the first one
    // met.
    if (form.extension.empty()) return std::string("extention length is zero..");
    record.extension = form.extension.substr(0, CatalogueRecord::kMaxExtension);
    // The stored extension is cut to 4 characters, while its length byte keeps the entered length,
    // capped at 255.
    record.extensionLength = static_cast<std::uint8_t>(std::min<std::size_t>(form.extension.size(), 255));

    const SignatureBytes start = parseSignature(form.startSignature);
    if (start.bytes.empty()) return std::string("signature length is zero..");
    const SignatureBytes end = parseSignature(form.endSignature);
    // Both sizes are checked before copying, so the copies never run past the 10-byte arrays. The
    // ending signature may be empty.
    if (start.bytes.size() > CatalogueRecord::kMaxSignature || end.bytes.size() > CatalogueRecord::kMaxSignature)
        return std::string("a signature holds at most 10 bytes");
    std::copy(start.bytes.begin(), start.bytes.end(), record.startSignature.begin());
    std::copy(end.bytes.begin(), end.bytes.end(), record.endSignature.begin());
    record.startLength = static_cast<std::uint8_t>(start.bytes.size());
    record.endLength = static_cast<std::uint8_t>(end.bytes.size());

    // A zero offset means there is no size field, and the record keeps its default of -1.
    if (form.sizeFieldOffset != 0) record.sizeFieldOffset = form.sizeFieldOffset;
    record.startOffset = static_cast<std::int16_t>(form.startOffset);
    record.sizeFieldWidth = form.sizeFieldWidth;
    record.headerSize = form.headerSize;
    record.sizeIncludesHeader = form.sizeIncludesHeader ? 1 : 0;
    record.skipSize = form.skipSize;
    record.approxSize = form.approxSize;
    record.category = form.category.substr(0, CatalogueRecord::kMaxCategory);
    return record;
}

}  // namespace quillon
