// An MFT record: its header, the update-sequence fix-ups, and its attributes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/ByteView.h"

namespace quillon {

namespace ntfsType {
constexpr std::uint32_t kStandardInformation = 0x10;
constexpr std::uint32_t kAttributeList = 0x20;
constexpr std::uint32_t kFileName = 0x30;
constexpr std::uint32_t kData = 0x80;
constexpr std::uint32_t kIndexRoot = 0x90;
constexpr std::uint32_t kIndexAllocation = 0xA0;
constexpr std::uint32_t kEnd = 0xFFFFFFFF;
}  // namespace ntfsType

struct NtfsAttribute {
    std::uint32_t type = 0;          // +0
    std::size_t offset = 0;          // where it starts in the record
    std::uint32_t length = 0;        // +4
    bool nonResident = false;        // +8
    std::uint8_t nameLength = 0;     // +9, in UTF-16 units
    std::uint16_t flags = 0;         // +0x0C: 0x0001 compressed, 0x4000 encrypted, 0x8000 sparse
    // Resident: the value (+0x10 length, +0x14 offset), cut at the record's end.
    ByteView value;
    // Non-resident.
    std::uint64_t firstVcn = 0;      // +0x10
    std::uint64_t lastVcn = 0;       // +0x18
    std::uint16_t unitExponent = 0;  // +0x22
    std::uint64_t allocatedSize = 0; // +0x28
    std::uint64_t realSize = 0;      // +0x30
    std::uint64_t initializedSize = 0;  // +0x38: the valid data length
    ByteView runList;                // from +0x20 to the attribute's end

    bool named() const { return nameLength != 0; }
    bool compressed() const { return flags & 0x0001; }
    std::uint64_t spanClusters() const { return lastVcn - firstVcn + 1; }
};

struct NtfsMftRecord {
    static constexpr std::uint32_t kFileSignature = 0x454C4946;  // "FILE"

    std::uint32_t signature = 0;        // 0
    std::uint16_t updateOffset = 0;     // 4
    std::uint16_t updateCount = 0;      // 6
    std::uint16_t firstAttribute = 0;   // 0x14
    std::uint16_t flags = 0;            // 0x16: 0x0001 in use, 0x0002 directory
    std::vector<NtfsAttribute> attributes;

    bool isFile() const { return signature == kFileSignature; }

    // A sector that begins a record as the scans take it: "FILE", with its
    // update-sequence offset (4) and count (6) and first-attribute offset (0x14) each
    // below 512.
    static bool looksLikeHeader(ByteView sector) {
        return sector.matches(0, "FILE") && sector.le16(4) < 512 && sector.le16(6) < 512 && sector.le16(0x14) < 512;
    }
    bool inUse() const { return flags & 0x0001; }

    // Walks the attributes of a record whose fix-ups are already applied.
    static NtfsMftRecord parse(ByteView record);

    // The name of its last resident $FILE_NAME that holds one (the engine shows the
    // last); empty when none does.
    std::u16string fileName() const;
};

// Puts the update-sequence words back at the end of each 512-byte sector of the
// record. Offsets and counts are bounded to the record; a mismatching sequence
// number is not treated as damage.
void applyFixups(std::span<std::uint8_t> record);

}  // namespace quillon
