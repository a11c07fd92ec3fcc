// The GPT header's entry-array location and the 128-byte partition entries.
#pragma once

#include <cstdint>
#include <string>

#include "base/ByteView.h"
#include "base/NameCodec.h"

namespace quillon {

struct GptHeader {
    // +72: first sector of the partition entry array. The "EFI PART" signature is
    // not required, so a header with a damaged signature still leads to its entries.
    std::uint64_t entryArraySector = 0;

    static GptHeader parse(ByteView sector) { return GptHeader{sector.le64(72)}; }
};

struct GptEntry {
    static constexpr std::size_t kSize = 128;
    static constexpr std::size_t kNameUnits = 36;

    ByteView typeId;                  // +0, 16 bytes
    std::int64_t firstSector = 0;     // +32
    std::int64_t lastSector = 0;      // +40, inclusive
    std::u16string name;              // +56, 72 bytes of UTF-16, up to the first NUL

    static GptEntry parse(ByteView entry) {
        GptEntry parsed;
        parsed.typeId = entry.sub(0, 16);
        parsed.firstSector = static_cast<std::int64_t>(entry.le64(32));
        parsed.lastSector = static_cast<std::int64_t>(entry.le64(40));
        parsed.name = std::u16string(untilNul(entry.utf16le(56, kNameUnits)));
        return parsed;
    }
};

}  // namespace quillon
