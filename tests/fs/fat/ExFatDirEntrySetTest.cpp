// exFAT entry sets: names joined from their pieces, deleted types, and sets cut off
// at the end of the bytes.
#include "fs/fat/ExFatDirEntrySet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

// A set as a directory holds it: File, Stream Extension, then names 15 characters each.
std::vector<std::uint8_t> entrySet(const std::u16string& name, bool deleted = false, std::uint16_t attributes = 0x20) {
    // The first 32 bytes are the File entry and the next 32 the Stream Extension. Name entries are
    // appended after them.
    std::vector<std::uint8_t> bytes(64, 0);
    // 0x85 is a File entry in use. A deleted set clears the in-use bit 0x80, giving 0x05.
    bytes[0] = deleted ? 0x05 : 0x85;
    // Attributes sit in the low byte at offset 4: 0x20 is archive and 0x10 is directory.
    bytes[4] = static_cast<std::uint8_t>(attributes);
    bytes[32] = deleted ? 0x40 : 0xC0;
    // General flags set to 1 leave the no-FAT-chain bit (0x02) clear, so contiguous() is false.
    bytes[32 + 1] = 1;
    // The name length counts UTF-16 units in a single byte. 255 is the longest a name can be.
    bytes[32 + 3] = static_cast<std::uint8_t>(name.size());
    bytes[32 + 8] = 100;  // valid data length
    bytes[32 + 20] = 5;   // first cluster
    bytes[32 + 24] = 200; // data length
    // Each name entry holds 15 UTF-16 units from byte 2. Twenty units take 2 entries, 255 take 17,
    // and an empty name still gets one.
    for (std::size_t start = 0; start < name.size() || start == 0; start += 15) {
        std::vector<std::uint8_t> piece(32, 0);
        piece[0] = deleted ? 0x41 : 0xC1;
        for (std::size_t i = 0; i < 15 && start + i < name.size(); ++i) {
            piece[2 + 2 * i] = static_cast<std::uint8_t>(name[start + i]);
            piece[3 + 2 * i] = static_cast<std::uint8_t>(name[start + i] >> 8);
        }
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        if (name.empty()) break;
    }
    return bytes;
}

TEST(ExFatDirEntrySet, NamesAreJoinedFromTheirPieces) {
    const std::u16string twenty = u"twenty-characters.tx";
    const auto bytes = entrySet(twenty);
    const auto set = decodeExFatSet(ByteView(bytes.data(), bytes.size()), 0);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->record.name, twenty);
    EXPECT_EQ(set->entries, 4u) << "File, Stream and two name entries";
    EXPECT_EQ(set->record.validDataLength, 100u);
    EXPECT_EQ(set->record.dataLength, 200u);
    EXPECT_EQ(set->record.firstCluster, 5u);
    EXPECT_FALSE(set->record.isDeleted());
    EXPECT_FALSE(set->record.contiguous());

    const std::u16string longest(255, u'\u00E9');
    const auto big = entrySet(longest);
    EXPECT_EQ(decodeExFatSet(ByteView(big.data(), big.size()), 0)->record.name, longest) << "17 name entries";
}

TEST(ExFatDirEntrySet, DeletedSetsKeepTheirNames) {
    const auto bytes = entrySet(u"\u65E5\u672C.txt", true, 0x10);
    const auto set = decodeExFatSet(ByteView(bytes.data(), bytes.size()), 0);
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->record.isDeleted());
    EXPECT_TRUE(set->record.isFolder());
    EXPECT_EQ(set->record.name, u"\u65E5\u672C.txt");
}

TEST(ExFatDirEntrySet, SetsCutOffAtTheEndReadNothingBeyond) {
    const auto bytes = entrySet(u"a-name-of-thirty-characters!!!");
    // The 30-unit name gives 4 entries in 128 bytes. Cuts at 32, 64 and 96 must decode 1, 2 and 3
    // entries.
    for (std::size_t cut = 32; cut < bytes.size(); cut += 32) {
        const auto set = decodeExFatSet(ByteView(bytes.data(), cut), 0);
        ASSERT_TRUE(set) << cut;
        EXPECT_EQ(set->entries, cut / 32);
    }
    // 31 bytes cannot hold even the File entry.
    EXPECT_FALSE(decodeExFatSet(ByteView(bytes.data(), 31), 0));
    std::vector<std::uint8_t> stream(bytes.begin() + 32, bytes.end());
    EXPECT_FALSE(decodeExFatSet(ByteView(stream.data(), stream.size()), 0)) << "a set starts at its File entry";
}

}  // namespace
}  // namespace quillon
