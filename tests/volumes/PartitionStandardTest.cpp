// The standard scan against the tables sfdisk wrote, and on damaged copies of them.
#include "volumes/Partition.h"

#include <gtest/gtest.h>

#include "disk/openImage.h"
#include "support/FixtureImage.h"
#include "support/RecordingHost.h"
#include "support/TempDisk.h"

namespace quillon {
namespace {

using test::expectedPartitions;
using test::fixture;
using test::RecordingHost;
using test::TempDisk;

struct ScanResult {
    int result = -1;
    std::vector<VolumeInfo> rows;
    std::vector<std::string> statuses;
    std::vector<std::int64_t> positions;
};

ScanResult scan(const std::filesystem::path& image, bool gpt = false) {
    RecordingHost host;
    auto reader = openImage(image, host);
    EXPECT_TRUE(reader) << image;
    ScanResult out;
    if (!reader) return out;
    Partition partition(*reader, host);
    partition.gptFormat = gpt;
    out.result = partition.standardScan(out.rows);
    out.statuses = host.statuses;
    out.positions = host.positions;
    return out;
}

// A writable raw copy of a fixture's virtual disk, for patching.
TempDisk rawCopy(const std::string& name) {
    const auto raw = test::qemuRawDisk(name);
    EXPECT_FALSE(raw.empty()) << "qemu-img is needed";
    return TempDisk::copyOf(raw, ".img");
}

std::string mbText(std::int64_t sectors) { return std::to_string(sectors / 2048) + "   MB"; }

TEST(PartitionStandard, PrimaryPartitionsInTableOrder) {
    const auto expected = expectedPartitions("mbr-basic");
    ASSERT_EQ(expected.size(), 3u);
    const ScanResult found = scan(fixture("mbr-basic.vhd"));
    EXPECT_EQ(found.result, 0);
    const std::vector<VolumeInfo> rows{
        {"NTFS", "", mbText(expected[0].size), expected[0].start},
        {"FAT32", "", mbText(expected[1].size), expected[1].start},
        {"extX", "", mbText(expected[2].size), expected[2].start},
    };
    EXPECT_EQ(found.rows, rows);
    EXPECT_EQ(found.statuses, (std::vector<std::string>{"found NTFS 1...", "found FAT 32...", "found ext2..."}));
    EXPECT_TRUE(found.positions.empty()) << "the table path leaves the progress bar to its screen";
}

TEST(PartitionStandard, LogicalVolumesOfTheExtendedChain) {
    const auto expected = expectedPartitions("mbr-logical");
    ASSERT_EQ(expected.size(), 4u);  // the extended partition and three logical ones
    const ScanResult found = scan(fixture("mbr-logical.vhd"));
    EXPECT_EQ(found.result, 0);
    const std::vector<VolumeInfo> rows{
        {"FAT16", "", mbText(expected[1].size), expected[1].start},
        {"FAT64", "", mbText(expected[2].size), expected[2].start},  // type 0x07 holding exFAT
        {"extX", "", mbText(expected[3].size), expected[3].start},
    };
    EXPECT_EQ(found.rows, rows);
    EXPECT_EQ(found.statuses, (std::vector<std::string>{"found FAT 16...", "found FAT64...", "found extx..."}));
}

TEST(PartitionStandard, TableQuirks) {
    // [0x07, empty, 0x0C]: the empty entry ends the table.
    const auto gap = expectedPartitions("mbr-gap");
    EXPECT_EQ(scan(fixture("mbr-gap.img")).rows, (std::vector<VolumeInfo>{{"NTFS", "", "4   MB", gap[0].start}}));

    // [0x07 of 2047 sectors, extended, 0x0C]: the small one is listed as 0 MB, the
    // logical ones follow, and the primary after the extended entry is never seen.
    const auto mixed = expectedPartitions("mbr-mixed");
    ASSERT_EQ(mixed.size(), 5u);
    const ScanResult found = scan(fixture("mbr-mixed.img"));
    const std::vector<VolumeInfo> rows{
        {"NTFS", "", "0   MB", mixed[0].start},
        {"FAT16", "", "4   MB", mixed[3].start},
        {"extX", "", "4   MB", mixed[4].start},
    };
    EXPECT_EQ(found.rows, rows);
}

TEST(PartitionStandard, LongChainStopsAtFiftyLinks) {
    const auto expected = expectedPartitions("mbr-chain60");
    ASSERT_EQ(expected.size(), 57u);  // sfdisk stops at partition 60: 56 logical volumes
    const ScanResult found = scan(fixture("mbr-chain60.img"));
    ASSERT_EQ(found.rows.size(), 50u);
    for (std::size_t i = 0; i < found.rows.size(); ++i) {
        EXPECT_EQ(found.rows[i].fileSystem, "extX");
        EXPECT_EQ(found.rows[i].startSector, expected[i + 1].start) << i;
    }
}

TEST(PartitionStandard, GptVolumesByTheirBootSectors) {
    const auto expected = expectedPartitions("gpt");
    ASSERT_EQ(expected.size(), 5u);
    ASSERT_EQ(expected[0].name, "Microsoft reserved partition");
    const ScanResult found = scan(fixture("gpt.vhd"), true);
    EXPECT_EQ(found.result, 0);
    ASSERT_EQ(found.rows.size(), 4u) << "the reserved partition gets no row";
    EXPECT_EQ(found.rows[0].fileSystem, "NTFS");
    EXPECT_EQ(found.rows[0].startSector, expected[1].start);
    // mkntfs keeps the last sector for the backup boot sector.
    EXPECT_EQ(found.rows[0].sizeText, std::to_string((expected[1].size - 1) / 2048) + "   MB");
    EXPECT_EQ(found.rows[1], (VolumeInfo{"FAT32", "", std::to_string(expected[2].size / 2048) + "  MB", expected[2].start}));
    EXPECT_EQ(found.rows[2], (VolumeInfo{"HFS+", "", std::to_string((expected[3].size - 1) / 2048), expected[3].start}));
    EXPECT_EQ(found.rows[3], (VolumeInfo{"linux data", "", std::to_string((expected[4].size - 1) / 2048), expected[4].start}));
    EXPECT_EQ(found.statuses, (std::vector<std::string>{"found NTFS 1...", "found FAT 32..."}));
    EXPECT_EQ(found.positions, (std::vector<std::int64_t>{1000}));
}

TEST(PartitionStandard, GptDiskReadAsMbrShowsItsProtectiveEntry) {
    const ScanResult found = scan(fixture("gpt.vhd"), false);
    ASSERT_EQ(found.rows.size(), 1u);
    EXPECT_EQ(found.rows[0].fileSystem, "Unknown");
    EXPECT_EQ(found.rows[0].startSector, 1);
    EXPECT_EQ(found.statuses, (std::vector<std::string>{"found UNKNOWN..."}));
}

TEST(PartitionStandard, GptBootSectorsThatNameNoKnownVolume) {
    const auto expected = expectedPartitions("gpt");
    TempDisk disk = rawCopy("gpt.vhd");
    disk.writeLe16(expected[1].start * 512 + 11, 4096);  // NTFS with 4 KiB sectors
    disk.writeLe16(expected[2].start * 512 + 22, 240);   // a FAT size no FAT16 volume has
    disk.writeText((expected[3].start + 2) * 512, "X+");  // a broken HFS+ signature
    const ScanResult found = scan(disk.path(), true);
    ASSERT_EQ(found.rows.size(), 3u);
    EXPECT_EQ(found.rows[0], (VolumeInfo{"Basic data partition", "", std::to_string((expected[1].size - 1) / 2048), expected[1].start}));
    EXPECT_EQ(found.rows[1].fileSystem, "Apple HFS");
    EXPECT_EQ(found.rows[2].fileSystem, "linux data");
    EXPECT_EQ(found.statuses, (std::vector<std::string>{"found unknown..."}));
}

TEST(PartitionStandard, GptFatSizesThatMeanFat16) {
    const auto expected = expectedPartitions("gpt");
    TempDisk disk = rawCopy("gpt.vhd");
    disk.writeLe16(expected[2].start * 512 + 22, 256);
    disk.writeLe16(expected[2].start * 512 + 19, 0);  // 16-bit count 0: the 32-bit one holds
    const ScanResult found = scan(disk.path(), true);
    ASSERT_GE(found.rows.size(), 2u);
    EXPECT_EQ(found.rows[1], (VolumeInfo{"FAT16", "", std::to_string(expected[2].size / 2048) + "  MB", expected[2].start}));
}

TEST(PartitionStandard, DamagedTablesEndTheScanWithoutHarm) {
    const auto expected = expectedPartitions("mbr-logical");
    {
        // An EBR that links to itself is followed fifty times and no more.
        TempDisk disk = rawCopy("mbr-logical.vhd");
        const std::int64_t firstEbr = expected[0].start;
        disk.write(firstEbr * 512 + 446 + 16, std::vector<std::uint8_t>(16, 0));
        disk.write(firstEbr * 512 + 446 + 16 + 4, std::vector<std::uint8_t>{0x05});  // link at offset 0
        const ScanResult found = scan(disk.path());
        EXPECT_EQ(found.result, 0);
        EXPECT_EQ(found.rows.size(), 50u);
    }
    {
        // An extended partition beyond the disk: its EBR cannot be read.
        TempDisk disk = rawCopy("mbr-logical.vhd");
        disk.writeLe32(446 + 8, 0xFFFFFF00);
        const ScanResult found = scan(disk.path());
        EXPECT_EQ(found.result, Partition::kReadFailed);
        EXPECT_TRUE(found.rows.empty());
    }
    {
        // A GPT whose entry array lies beyond the disk lists nothing.
        TempDisk disk = rawCopy("gpt.vhd");
        disk.writeLe64(512 + 72, 0x7FFFFFFFFFFFFFFFull);
        const ScanResult found = scan(disk.path(), true);
        EXPECT_EQ(found.result, 0);
        EXPECT_TRUE(found.rows.empty());
    }
    {
        // A GPT entry whose volume lies beyond the disk ends the scan with an error.
        TempDisk disk = rawCopy("gpt.vhd");
        const std::int64_t array = 2;
        disk.writeLe64(array * 512 + 2 * 128 + 32, 0x100000000ll);
        const ScanResult found = scan(disk.path(), true);
        EXPECT_EQ(found.result, Partition::kReadFailed);
        EXPECT_EQ(found.rows.size(), 1u) << "rows found before stay";
    }
}

TEST(PartitionStandard, SizeTextOfALargePrimary) {
    TempDisk disk = rawCopy("mbr-gap.img");
    disk.writeLe32(446 + 12, 2097152);
    const ScanResult found = scan(disk.path());
    ASSERT_EQ(found.rows.size(), 1u);
    EXPECT_EQ(found.rows[0].sizeText, "1024   MB");
}

}  // namespace
}  // namespace quillon
