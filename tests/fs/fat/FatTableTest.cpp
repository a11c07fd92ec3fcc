// FAT look-ups: masks, end values, the cache, and entries that cannot be.
#include "fs/fat/FatTable.h"

#include <gtest/gtest.h>

#include "disk/FileReadSeekRaw.h"
#include "support/MemoryReader.h"
#include "support/TempDisk.h"

namespace quillon {
namespace {

TEST(FatTable, Fat32EntriesAreMaskedAndEndAtAnyEndValue) {
    test::TempDisk disk = test::TempDisk::sparse(1 << 20);
    const std::int64_t fat = 4096;
    disk.writeLe32(fat + 4 * 2, 0xF0000003);  // top four bits are not part of the entry
    disk.writeLe32(fat + 4 * 3, 0x0FFFFFF8);
    disk.writeLe32(fat + 4 * 4, 0x0FFFFFF7);  // bad cluster
    disk.writeLe32(fat + 4 * 5, 1);
    disk.writeLe32(fat + 4 * 70000, 70001);   // in another cached piece
    FileReadSeekRaw reader;
    ASSERT_TRUE(reader.open(disk.path()));
    FatTable table(reader, fat, 4 * 100000, FatTable::Kind::Fat32);
    // Only the low 28 bits of a FAT32 entry count, so the 0xF0000003 written for entry 2 yields 3.
    EXPECT_EQ(table.next(2), 3u);
    // Both 0x0FFFFFF8 and the bad-cluster value 0x0FFFFFF7 map to kEnd, so a chain walk stops at
    // either.
    EXPECT_EQ(table.next(3), FatTable::kEnd);
    EXPECT_EQ(table.next(4), FatTable::kEnd);
    EXPECT_EQ(table.next(5), FatTable::kEnd) << "1 ends a chain";
    EXPECT_EQ(table.next(6), 0u) << "free";
    EXPECT_EQ(table.next(70000), 70001u);
    // Entries 0 and 1 hold zero on the sparse disk, yet they give kEnd rather than the free value
    // 0, so no chain runs through them.
    EXPECT_EQ(table.next(0), FatTable::kEnd);
    EXPECT_EQ(table.next(1), FatTable::kEnd);
    // The table's 400000 bytes cover clusters 0 to 99999, so 100000 is the first cluster past it.
    EXPECT_EQ(table.next(100000), FatTable::kEnd) << "beyond the table";
}

TEST(FatTable, Fat16EntriesAndAnEmptyTable) {
    test::TempDisk disk = test::TempDisk::sparse(1 << 16);
    disk.writeLe16(512 + 2 * 2, 3);
    disk.writeLe16(512 + 2 * 3, 0xFFFF);
    disk.writeLe16(512 + 2 * 4, 0xFFF8);
    FileReadSeekRaw reader;
    ASSERT_TRUE(reader.open(disk.path()));
    // A 512-byte FAT16 table at offset 512 holds 512 / 2 = 256 entries.
    FatTable table(reader, 512, 512, FatTable::Kind::Fat16);
    EXPECT_EQ(table.entryCount(), 256u);
    EXPECT_EQ(table.next(2), 3u);
    EXPECT_EQ(table.next(3), FatTable::kEnd);
    EXPECT_EQ(table.next(4), FatTable::kEnd);
    // A default-constructed table has no entries and answers kEnd for any cluster.
    EXPECT_EQ(FatTable().next(2), FatTable::kEnd);
}

// Two FAT12 entries share three bytes: the even one the low 12 bits, the odd one the
// high 12. Entry 43690 straddles the cache's 64 KiB pieces.
TEST(FatTable, Fat12EntriesArePackedInPairs) {
    constexpr std::int64_t kFat = 512;
    // The reader holds 70000 bytes past the table's start, which is enough for the 65538-byte
    // table.
    test::MemoryReader reader(kFat + 70000);
    const auto put12 = [&](std::uint32_t cluster, std::uint16_t value) {
        // Entry n starts at byte n * 3 / 2, so entry 2 starts at 3 and entry 3 at 4, and the two
        // neighbours share byte 4.
        const auto at = static_cast<std::size_t>(kFat + cluster * 3 / 2);
        const std::uint16_t pair = reader.disk[at] | (reader.disk[at + 1] << 8);
        // An even entry keeps the pair's top nibble and an odd one keeps its bottom nibble, so
        // writing one neighbour never clobbers the other.
        const std::uint16_t merged = cluster % 2 == 0 ? (pair & 0xF000) | value : (pair & 0x000F) | (value << 4);
        reader.disk[at] = merged & 0xFF;
        reader.disk[at + 1] = merged >> 8;
    };
    put12(2, 3);
    put12(3, 0xFFF);
    put12(4, 0xFF7);  // bad cluster
    put12(5, 0xABC);
    put12(6, 1);
    put12(43690, 0x123);
    put12(43691, 0x456);
    // 65538 bytes hold 65538 * 2 / 3 = 43692 entries, and entry 43690 starts at byte 65535 and
    // ends at 65536.
    FatTable table(reader, kFat, 65538, FatTable::Kind::Fat12);
    EXPECT_EQ(table.entryCount(), 43692u);
    EXPECT_EQ(table.next(2), 3u);
    EXPECT_EQ(table.next(3), FatTable::kEnd);
    EXPECT_EQ(table.next(4), FatTable::kEnd);
    EXPECT_EQ(table.next(5), 0xABCu);
    EXPECT_EQ(table.next(6), FatTable::kEnd) << "1 ends a chain";
    EXPECT_EQ(table.next(7), 0u) << "free";
    EXPECT_EQ(table.next(43690), 0x123u);
    EXPECT_EQ(table.next(43691), 0x456u);
    EXPECT_EQ(table.next(43692), FatTable::kEnd) << "beyond the table";
    // 4085 entries need 4085 * 1.5 = 6127.5 bytes, rounded up to 6128.
    EXPECT_EQ(FatTable::bytesFor(4085, FatTable::Kind::Fat12), 6128);
}

TEST(FatTable, ExFatEntriesUseAllThirtyTwoBits) {
    test::TempDisk disk = test::TempDisk::sparse(1 << 16);
    disk.writeLe32(512 + 4 * 2, 0x10000003);
    disk.writeLe32(512 + 4 * 3, 0xFFFFFFFF);
    disk.writeLe32(512 + 4 * 4, 0xFFFFFFF7);
    FileReadSeekRaw reader;
    ASSERT_TRUE(reader.open(disk.path()));
    FatTable table(reader, 512, 4096, FatTable::Kind::ExFat);
    // exFAT keeps all 32 bits, so the 0x10000003 that a FAT32 table would mask comes back whole.
    EXPECT_EQ(table.next(2), 0x10000003u);
    EXPECT_EQ(table.next(3), FatTable::kEnd);
    EXPECT_EQ(table.next(4), FatTable::kEnd) << "a bad cluster";
}

}  // namespace
}  // namespace quillon
