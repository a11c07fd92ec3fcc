// One 173-byte record of a signature catalogue: a file type's extension, its starting
// and ending signatures, how its size can be learnt, and its category.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/ByteView.h"

namespace quillon {

struct CatalogueRecord {
    static constexpr std::size_t kSize = 173;
    static constexpr std::size_t kMaxSignature = 10;
    static constexpr std::size_t kMaxExtension = 4;
    static constexpr std::size_t kMaxCategory = 50;
    static constexpr std::uint8_t kNoIndex = 0xFF;

    std::u16string extension;            // 0: up to 4 UTF-16 characters, zero after them
    std::int16_t startOffset = 0;        // 10: the starting signature's offset in its sector
    std::uint8_t extensionLength = 0;    // 12: the entered text's full length
    std::array<std::uint8_t, kMaxSignature> startSignature{};  // 13
    std::array<std::uint8_t, kMaxSignature> endSignature{};    // 23
    std::uint8_t startLength = 0;        // 33
    std::uint8_t endLength = 0;          // 34
    std::uint8_t index = kNoIndex;       // 35: records before this one in its file
    std::int32_t sizeFieldOffset = -1;   // 36: -1 = the file carries no size
    std::int32_t sizeFieldWidth = 0;     // 40
    std::int32_t headerSize = 0;         // 44
    std::uint8_t sizeIncludesHeader = 0; // 48
    std::int64_t approxSize = 0;         // 53
    std::int64_t skipSize = 0;           // 61
    std::u16string category;             // 69: up to 50 UTF-16 characters, zero-terminated when shorter

    // Decodes the first 173 bytes of the view; nullopt when it is shorter.
    static std::optional<CatalogueRecord> parse(const ByteView& bytes);
    std::array<std::uint8_t, kSize> encode() const;

    bool operator==(const CatalogueRecord&) const = default;
};

}  // namespace quillon
