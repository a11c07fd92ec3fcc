// A 32-byte FAT directory slot: a short entry, or a piece of a long name.
#pragma once

#include <cstdint>
#include <string>

#include "base/ByteView.h"

namespace quillon {

struct FatDirEntry {
    static constexpr std::size_t kSize = 32;
    static constexpr std::uint8_t kLongName = 0x0F;
    static constexpr std::uint8_t kDirectory = 0x10;
    static constexpr std::uint8_t kVolumeLabel = 0x08;
    static constexpr std::uint8_t kDeletedMark = 0xE5;

    ByteView raw;
    std::uint8_t first = 0;            // 0: 0x00 end, 0xE5 deleted, '.' dot entry
    std::uint8_t attribute = 0;        // 11
    std::uint8_t caseFlags = 0;        // 12: 0x08 lower-case name, 0x10 lower-case extension
    std::uint8_t creationTenths = 0;   // 13
    std::uint16_t creationTime = 0;    // 14
    std::uint16_t creationDate = 0;    // 16
    std::uint16_t accessDate = 0;      // 18
    std::uint16_t firstClusterHigh = 0;  // 20
    std::uint16_t writeTime = 0;       // 22
    std::uint16_t writeDate = 0;       // 24
    std::uint16_t firstClusterLow = 0; // 26
    std::uint32_t size = 0;            // 28

    static FatDirEntry parse(ByteView slot) {
        FatDirEntry entry;
        entry.raw = slot;
        entry.first = slot.u8(0);
        entry.attribute = slot.u8(11);
        entry.caseFlags = slot.u8(12);
        entry.creationTenths = slot.u8(13);
        entry.creationTime = slot.le16(14);
        entry.creationDate = slot.le16(16);
        entry.accessDate = slot.le16(18);
        entry.firstClusterHigh = slot.le16(20);
        entry.writeTime = slot.le16(22);
        entry.writeDate = slot.le16(24);
        entry.firstClusterLow = slot.le16(26);
        entry.size = slot.le32(28);
        return entry;
    }

    bool isEnd() const { return first == 0x00; }
    bool isDeleted() const { return first == kDeletedMark; }
    bool isDot() const { return first == '.'; }
    bool isLongName() const { return attribute == kLongName; }
    // One test for every FAT engine: the directory bit of a slot that is no long-name piece.
    bool isFolder() const { return !isLongName() && (attribute & kDirectory); }
    std::uint32_t firstCluster() const { return (std::uint32_t{firstClusterHigh} << 16) | firstClusterLow; }

    // The 8.3 name as shown: name and extension trimmed and joined, the case bits
    // applied, a deleted entry's first character U+FFE5.
    std::u16string shortName() const;
    // The 13 characters of a long-name piece, up to its first zero.
    std::u16string longNamePiece() const;
};

}  // namespace quillon
