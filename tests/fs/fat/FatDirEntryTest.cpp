// Directory slots: short names as shown, case bits, deleted marks, long-name pieces,
// and the folder test; the boot sector's plausibility.
#include "fs/fat/FatDirEntry.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "fs/fat/FatBootSector.h"

namespace quillon {
namespace {

// name11 must be 11 characters, the 8-character base followed by the 3-character extension, padded
// with blanks. Byte 11 is the attribute and byte 12 the case flags, where 0x08 lowers the base and
// 0x10 lowers the extension.
std::array<std::uint8_t, 32> shortSlot(const std::string& name11, std::uint8_t attribute, std::uint8_t caseFlags = 0) {
    std::array<std::uint8_t, 32> slot{};
    for (std::size_t i = 0; i < 11; ++i) slot[i] = static_cast<std::uint8_t>(name11[i]);
    slot[11] = attribute;
    slot[12] = caseFlags;
    return slot;
}

std::u16string shortNameOf(const std::array<std::uint8_t, 32>& slot) {
    return FatDirEntry::parse(ByteView(slot.data(), slot.size())).shortName();
}

TEST(FatDirEntry, ShortNamesAreTrimmedAndJoined) {
    EXPECT_EQ(shortNameOf(shortSlot("A       TXT", 0x20)), u"A.TXT");
    EXPECT_EQ(shortNameOf(shortSlot("README     ", 0x20)), u"README") << "no trailing blanks, no lone dot";
    EXPECT_EQ(shortNameOf(shortSlot("DOCS       ", 0x10)), u"DOCS") << "folders are tidied alike";
    // Blanks inside the base are kept; only trailing blanks of each part are removed.
    EXPECT_EQ(shortNameOf(shortSlot("MY FILE TX ", 0x20)), u"MY FILE.TX");
    EXPECT_EQ(shortNameOf(shortSlot("README  TXT", 0x20, 0x08)), u"readme.TXT") << "lower-case name bit";
    EXPECT_EQ(shortNameOf(shortSlot("README  TXT", 0x20, 0x18)), u"readme.txt");
}

TEST(FatDirEntry, DeletedAndSpecialFirstBytes) {
    // The x is a placeholder that the next line overwrites.
    auto deleted = shortSlot("xONE    TXT", 0x20);
    deleted[0] = 0xE5;
    // The deleted mark 0xE5 is shown as U+FFE5 in place of the lost first character.
    EXPECT_EQ(shortNameOf(deleted), u"\uFFE5ONE.TXT");
    EXPECT_TRUE(FatDirEntry::parse(ByteView(deleted.data(), 32)).isDeleted());
    auto kanji = deleted;
    kanji[0] = 0x05;  // a name that really begins with 0xE5
    // 0x05 stands for a first byte of 0xE5, which is σ in code page 437.
    EXPECT_EQ(shortNameOf(kanji), u"\u03C3ONE.TXT");
    auto accent = shortSlot("xT      TXT", 0x20);
    accent[0] = 0x82;
    EXPECT_EQ(shortNameOf(accent), u"\u00E9T.TXT") << "code page 437";
}

TEST(FatDirEntry, LongNamePiecesAndTheFolderTest) {
    std::array<std::uint8_t, 32> piece{};
    // 0x41 is sequence number 1 with the last-piece bit 0x40 set.
    piece[0] = 0x41;
    // Attribute 0x0F marks a long-name slot.
    piece[11] = 0x0F;
    const std::u16string text = u"Hello, world!";
    // A piece holds 13 UTF-16 units: 5 at byte 1, 6 at byte 14 and 2 at byte 28. "Hello, world!"
    // fills it exactly.
    const std::size_t offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (std::size_t i = 0; i < 13; ++i) {
        piece[offsets[i]] = static_cast<std::uint8_t>(text[i]);
        piece[offsets[i] + 1] = 0;
    }
    const FatDirEntry entry = FatDirEntry::parse(ByteView(piece.data(), piece.size()));
    EXPECT_TRUE(entry.isLongName());
    EXPECT_FALSE(entry.isFolder()) << "0x0F carries the directory bit's neighbours, not a folder";
    EXPECT_EQ(entry.longNamePiece(), text);
    // Zeroing the sixth unit, the comma, cuts the piece to its first five units.
    piece[offsets[5]] = 0;  // a piece ends at its first zero
    EXPECT_EQ(FatDirEntry::parse(ByteView(piece.data(), piece.size())).longNamePiece(), u"Hello");

    // 0x12 is hidden plus directory and 0x30 is archive plus directory. Both count as folders,
    // while the volume label 0x08 does not.
    EXPECT_TRUE(FatDirEntry::parse(ByteView(shortSlot("HIDDEN     ", 0x12).data(), 32)).isFolder());
    EXPECT_TRUE(FatDirEntry::parse(ByteView(shortSlot("ARCHIVED   ", 0x30).data(), 32)).isFolder());
    EXPECT_FALSE(FatDirEntry::parse(ByteView(shortSlot("LABEL      ", 0x08).data(), 32)).isFolder());
}

TEST(FatBootSector, AnyFormattersParameterBlockIsTaken) {
    // Fields set below: bytes per sector at 11, sectors per cluster at 13, reserved sectors at 14,
    // FAT count at 16, 16-bit sectors per FAT at 22, and 32-bit sectors per FAT at 36.
    std::array<std::uint8_t, 512> sector{};
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        sector[at] = static_cast<std::uint8_t>(v);
        sector[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    // The formatter's name at byte 3 takes no part in the checks.
    std::copy_n("mkfs.fat", 8, sector.begin() + 3);
    put16(11, 512);
    sector[13] = 8;
    put16(14, 32);
    sector[16] = 2;
    sector[36] = 100;  // 32-bit sectors per FAT
    FatBootSector boot = FatBootSector::parse(ByteView(sector.data(), sector.size()));
    EXPECT_TRUE(boot.plausibleFat32());
    EXPECT_FALSE(boot.plausibleFat16());
    // A nonzero 16-bit sectors-per-FAT makes the block read as FAT16, and it no longer reads as
    // FAT32.
    put16(22, 50);
    EXPECT_TRUE(FatBootSector::parse(ByteView(sector.data(), sector.size())).plausibleFat16());
    EXPECT_FALSE(FatBootSector::parse(ByteView(sector.data(), sector.size())).plausibleFat32());
    // Each case breaks one field of the valid FAT16 block: bytes per sector of 500 or 8192, 3
    // sectors per cluster, no reserved sectors, or no FATs.
    for (const auto& [offset, value] : {std::pair<std::size_t, std::uint16_t>{11, 500}, {11, 8192}, {13, 3}, {14, 0}, {16, 0}}) {
        auto broken = sector;
        broken[offset] = static_cast<std::uint8_t>(value);
        // Bytes per sector is 16 bits wide, so both of its bytes are rewritten. The previous line
        // set only the low byte.
        if (offset == 11) {
            broken[11] = static_cast<std::uint8_t>(value);
            broken[12] = static_cast<std::uint8_t>(value >> 8);
        }
        EXPECT_FALSE(FatBootSector::parse(ByteView(broken.data(), broken.size())).plausible()) << offset << "=" << value;
    }
}

}  // namespace
}  // namespace quillon
