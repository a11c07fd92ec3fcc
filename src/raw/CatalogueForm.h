// The settings form's fields as the user entered them, and their checks before one
// record is appended to a catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "raw/CatalogueRecord.h"

namespace quillon {

struct CatalogueForm {
    std::u16string extension;       // "File Extention :"
    std::string startSignature;     // "Starting Signature :", e.g. "0x89,0x50,0x4E,0x47"
    std::int32_t startOffset = 0;   // "Starting Signature Offset:"
    std::string endSignature;       // "Ending Signature :"
    std::int32_t sizeFieldOffset = 0;  // "Offset to Size Byte :" (0 = none)
    std::int32_t sizeFieldWidth = 0;   // "Number Of Bytes In Size :"
    std::int32_t headerSize = 0;       // "Header size :"
    bool sizeIncludesHeader = false;   // "Size includes header size"
    std::int32_t skipSize = 0;         // "Size_to_skip_WhileParsing :"
    std::int32_t approxSize = 0;       // "Approx file size :"
    std::u16string category;           // "Put Under Category :"
};

struct SignatureBytes {
    std::vector<std::uint8_t> bytes;
    // Every piece was hexadecimal digits alone (after an optional "0x").
    bool clean = true;
};

// Comma-separated hexadecimal pieces, "0x" optional, the low byte of each kept; blank
// pieces are passed over. A piece reads its hexadecimal digits as far as they go.
SignatureBytes parseSignature(std::string_view text);

// A number field: decimal text as a 32-bit number, 0 when it is not a number.
std::int32_t formNumber(std::string_view text);

// The record the form describes as record `index` of its file, or the message that
// refuses the form.
std::variant<CatalogueRecord, std::string> buildRecord(const CatalogueForm& form, std::size_t index);

}  // namespace quillon
