// The GPT header's entry-array location and the 128-byte partition entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/ByteView.h"
#include "base/NameCodec.h"

namespace quillon {

struct GptHeader {
    bool hasSignature = false;       // +0: "EFI PART"
    std::uint64_t currentLba = 0;    // +24: the header's own sector
    // +72: first sector of the partition entry array. The signature is not required
    // to read it, so a header with a damaged signature still leads to its entries.
    std::uint64_t entryArraySector = 0;

    static GptHeader parse(ByteView sector) {
        GptHeader header;
        header.hasSignature = sector.matches(0, "EFI PART");
        header.currentLba = sector.le64(24);
        header.entryArraySector = sector.le64(72);
        return header;
    }

    // What makes a disk GPT by itself, with a protective MBR entry: a signed header
    // in sector 1 whose entry array lies after it. Its checksum is not required, so a
    // damaged header still shows the volumes.
    bool describesThisDisk() const { return hasSignature && currentLba == 1 && entryArraySector >= 2; }
};

struct GptEntry {
    static constexpr std::size_t kSize = 128;
    static constexpr std::size_t kNameUnits = 36;

    // The Linux LVM type E6D6D379-F507-44C2-A23C-238F2A3DF928, as it is stored.
    static constexpr std::string_view kLvmType{"\x79\xD3\xD6\xE6\x07\xF5\xC2\x44\xA2\x3C\x23\x8F\x2A\x3D\xF9\x28", 16};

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

    bool isLvm() const { return typeId.matches(0, kLvmType); }
};

}  // namespace quillon
