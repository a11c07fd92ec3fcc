// FAT look-ups: masks, end values, the cache, and entries that cannot be.
#include "fs/fat/FatTable.h"

#include <gtest/gtest.h>

#include "disk/FileReadSeekRaw.h"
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
    EXPECT_EQ(table.next(2), 3u);
    EXPECT_EQ(table.next(3), FatTable::kEnd);
    EXPECT_EQ(table.next(4), FatTable::kEnd);
    EXPECT_EQ(table.next(5), FatTable::kEnd) << "1 ends a chain";
    EXPECT_EQ(table.next(6), 0u) << "free";
    EXPECT_EQ(table.next(70000), 70001u);
    EXPECT_EQ(table.next(0), FatTable::kEnd);
    EXPECT_EQ(table.next(1), FatTable::kEnd);
    EXPECT_EQ(table.next(100000), FatTable::kEnd) << "beyond the table";
}

TEST(FatTable, Fat16EntriesAndAnEmptyTable) {
    test::TempDisk disk = test::TempDisk::sparse(1 << 16);
    disk.writeLe16(512 + 2 * 2, 3);
    disk.writeLe16(512 + 2 * 3, 0xFFFF);
    disk.writeLe16(512 + 2 * 4, 0xFFF8);
    FileReadSeekRaw reader;
    ASSERT_TRUE(reader.open(disk.path()));
    FatTable table(reader, 512, 512, FatTable::Kind::Fat16);
    EXPECT_EQ(table.entryCount(), 256u);
    EXPECT_EQ(table.next(2), 3u);
    EXPECT_EQ(table.next(3), FatTable::kEnd);
    EXPECT_EQ(table.next(4), FatTable::kEnd);
    EXPECT_EQ(FatTable().next(2), FatTable::kEnd);
}

TEST(FatTable, ExFatEntriesUseAllThirtyTwoBits) {
    test::TempDisk disk = test::TempDisk::sparse(1 << 16);
    disk.writeLe32(512 + 4 * 2, 0x10000003);
    disk.writeLe32(512 + 4 * 3, 0xFFFFFFFF);
    disk.writeLe32(512 + 4 * 4, 0xFFFFFFF7);
    FileReadSeekRaw reader;
    ASSERT_TRUE(reader.open(disk.path()));
    FatTable table(reader, 512, 4096, FatTable::Kind::ExFat);
    EXPECT_EQ(table.next(2), 0x10000003u);
    EXPECT_EQ(table.next(3), FatTable::kEnd);
    EXPECT_EQ(table.next(4), FatTable::kEnd) << "a bad cluster";
}

}  // namespace
}  // namespace quillon
