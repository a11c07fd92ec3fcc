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
    int entriesBeyondDisk = 0;
};

// Which table the scan is told to read; by default it decides itself.
enum class Table { Detect, Gpt, Mbr };

ScanResult scan(const std::filesystem::path& image, Table table = Table::Detect) {
    RecordingHost host;
    auto reader = openImage(image, host);
    EXPECT_TRUE(reader) << image;
    ScanResult out;
    if (!reader) return out;
    Partition partition(*reader, host);
    partition.gptFormat = table == Table::Gpt;
    partition.mbrFormat = table == Table::Mbr;
    out.result = partition.standardScan(out.rows);
    out.statuses = host.statuses;
    out.positions = host.positions;
    out.entriesBeyondDisk = partition.entriesBeyondDisk;
    return out;
}

// A writable raw copy of a fixture's virtual disk, for patching.
TempDisk rawCopy(const std::string& name) {
    const auto raw = test::qemuRawDisk(name);
    EXPECT_FALSE(raw.empty()) << "qemu-img is needed";
    return TempDisk::copyOf(raw, ".img");
}

std::string mbText(std::int64_t sectors) { return std::to_string(sectors / 2048) + "   MB"; }
std::string fatMbText(std::int64_t sectors) { return std::to_string(sectors / 2048) + "  MB"; }
// A GPT entry no boot sector names is sized by the entry: its last sector is inclusive.
std::string spanText(std::int64_t sectors) { return std::to_string((sectors - 1) / 2048); }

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

TEST(PartitionStandard, GptVolumesByTheirStructure) {
    const auto expected = expectedPartitions("gpt");
    ASSERT_EQ(expected.size(), 5u);
    ASSERT_EQ(expected[0].name, "Microsoft reserved partition");
    const ScanResult found = scan(fixture("gpt.vhd"), Table::Gpt);
    EXPECT_EQ(found.result, 0);
    // mkntfs keeps the last sector for the backup boot sector.
    const std::vector<VolumeInfo> rows{
        {"NTFS", "", std::to_string((expected[1].size - 1) / 2048) + "   MB", expected[1].start},
        {"FAT32", "", fatMbText(expected[2].size), expected[2].start},
        {"HFS+", "", spanText(expected[3].size), expected[3].start},
        {"extX", "", spanText(expected[4].size), expected[4].start},
    };
    EXPECT_EQ(found.rows, rows) << "the reserved partition gets no row";
    EXPECT_EQ(found.statuses, (std::vector<std::string>{"found NTFS 1...", "found FAT 32...", "found ext2..."}));
    EXPECT_EQ(found.positions, (std::vector<std::int64_t>{1000}));
}

// A protective MBR entry and a GPT header make a GPT disk without being told; told to
// read the MBR, the scan finds no volume in the protective entry.
TEST(PartitionStandard, GptIsReadByItself) {
    for (const char* image : {"gpt.vhd", "gpt-desktop.vhd", "fat-sizes.img"}) {
        SCOPED_TRACE(image);
        const ScanResult told = scan(fixture(image), Table::Gpt);
        const ScanResult detected = scan(fixture(image));
        EXPECT_EQ(detected.rows, told.rows);
        EXPECT_EQ(detected.statuses, told.statuses);
        const ScanResult asMbr = scan(fixture(image), Table::Mbr);
        EXPECT_EQ(asMbr.result, 0);
        EXPECT_TRUE(asMbr.rows.empty());
        EXPECT_TRUE(asMbr.statuses.empty());
    }
}

// Disks made by Linux tools: an ESP by mkfs.fat, an ext4 root, FAT16 volumes with FATs
// of several sizes, a table cut short with the disk.
TEST(PartitionStandard, DisksLinuxToolsMade) {
    const auto desktop = expectedPartitions("gpt-desktop");
    ASSERT_EQ(desktop.size(), 3u);
    EXPECT_EQ(scan(fixture("gpt-desktop.vhd")).rows,
              (std::vector<VolumeInfo>{{"FAT32", "", fatMbText(desktop[0].size), desktop[0].start},
                                       {"extX", "", spanText(desktop[1].size), desktop[1].start},
                                       {"Linux swap", "", spanText(desktop[2].size), desktop[2].start}}));

    const auto sizes = expectedPartitions("fat-sizes");
    ASSERT_EQ(sizes.size(), 4u);
    const ScanResult fats = scan(fixture("fat-sizes.img"));
    std::vector<VolumeInfo> fatRows;
    for (const auto& entry : sizes)
        fatRows.push_back({&entry == &sizes.back() ? "FAT32" : "FAT16", "", fatMbText(entry.size), entry.start});
    EXPECT_EQ(fats.rows, fatRows);
    EXPECT_EQ(fats.statuses, (std::vector<std::string>{"found FAT 16...", "found FAT 16...", "found FAT 16...",
                                                        "found FAT 32..."}));

    // The image ends at 30 MiB: the third entry runs 11 MiB past it, the fourth starts beyond it.
    const auto beyond = expectedPartitions("mbr-beyond");
    ASSERT_EQ(beyond.size(), 4u);
    const ScanResult cut = scan(fixture("mbr-beyond.img"));
    EXPECT_EQ(cut.result, 0);
    EXPECT_EQ(cut.rows, (std::vector<VolumeInfo>{{"FAT16", "", mbText(beyond[0].size), beyond[0].start},
                                                 {"extX", "", mbText(beyond[1].size), beyond[1].start}}));
    EXPECT_EQ(cut.entriesBeyondDisk, 2);
    EXPECT_EQ(cut.statuses.back(), "dropped 2 table entries reaching beyond the end of the disk...");
}

// Sector 0 holds the volume itself: one row at sector 0 covering the disk, instead of
// the boot code read as a table.
TEST(PartitionStandard, BareVolumesFillTheirDisk) {
    struct Case {
        const char* image;
        const char* fileSystem;
        const char* status;
    };
    const Case cases[] = {
        {"bare-ntfs.img", "NTFS", "found NTFS 1..."},  {"bare-fat12.img", "FAT12", "found FAT 12..."},
        {"bare-fat16.img", "FAT16", "found FAT 16..."}, {"bare-fat32.img", "FAT32", "found FAT 32..."},
        {"bare-exfat.img", "FAT64", "found FAT 64..."}, {"bare-ext2.img", "extX", "found ext2..."},
        {"bare-ext3.img", "extX", "found ext2..."},     {"bare-ext4.img", "extX", "found ext2..."},
        {"bare-hfsplus.img", "HFS+", "found HFS+..."},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.image);
        const auto diskSectors = static_cast<std::int64_t>(std::filesystem::file_size(fixture(one.image)) / 512);
        const ScanResult found = scan(fixture(one.image));
        EXPECT_EQ(found.result, 0);
        EXPECT_EQ(found.rows, (std::vector<VolumeInfo>{{one.fileSystem, "", mbText(diskSectors), 0}}));
        EXPECT_EQ(found.statuses, std::vector<std::string>{one.status});
        EXPECT_EQ(found.entriesBeyondDisk, 0);
    }
}

// The type byte names the kind unless the volume's own structure names another one.
TEST(PartitionStandard, TheVolumeOverridesItsTypeByte) {
    const auto expected = expectedPartitions("mbr-basic");
    TempDisk disk = rawCopy("mbr-basic.vhd");
    disk.write(446 + 16 + 4, std::vector<std::uint8_t>{0x83});  // FAT32 in a Linux partition
    disk.write(446 + 32 + 4, std::vector<std::uint8_t>{0x07});  // ext4 in an NTFS one
    const ScanResult found = scan(disk.path());
    EXPECT_EQ(found.rows, (std::vector<VolumeInfo>{{"NTFS", "", mbText(expected[0].size), expected[0].start},
                                                   {"FAT32", "", mbText(expected[1].size), expected[1].start},
                                                   {"extX", "", mbText(expected[2].size), expected[2].start}}));
    EXPECT_EQ(found.statuses, (std::vector<std::string>{"found NTFS 1...", "found FAT 32...", "found ext2..."}));

    // A protective entry without a GPT behind it is no volume either.
    TempDisk gap = rawCopy("mbr-gap.img");
    gap.write(446 + 4, std::vector<std::uint8_t>{0xEE});
    EXPECT_TRUE(scan(gap.path()).rows.empty());
}

TEST(PartitionStandard, EntriesWithinARoundingOfTheEndAreKept) {
    const auto beyond = expectedPartitions("mbr-beyond");
    TempDisk disk = rawCopy("mbr-beyond.img");
    const std::int64_t diskSectors = 30 * 2048;
    disk.writeLe32(446 + 32 + 12, static_cast<std::uint32_t>(diskSectors + Partition::kEndRounding - beyond[2].start));
    const ScanResult found = scan(disk.path());
    ASSERT_EQ(found.rows.size(), 3u);
    EXPECT_EQ(found.rows[2].fileSystem, "FAT32") << "by its type byte: the volume holds nothing";
    EXPECT_EQ(found.entriesBeyondDisk, 1);
    EXPECT_EQ(found.statuses.back(), "dropped 1 table entry reaching beyond the end of the disk...");
}

TEST(PartitionStandard, GptBootSectorsThatNameNoKnownVolume) {
    const auto expected = expectedPartitions("gpt");
    TempDisk disk = rawCopy("gpt.vhd");
    disk.writeLe16(expected[1].start * 512 + 11, 4096);  // NTFS with 4 KiB sectors
    disk.writeLe16(expected[2].start * 512 + 22, 240);   // FATs too small for FAT16's clusters
    disk.writeText((expected[3].start + 2) * 512, "X+");  // a broken HFS+ signature
    const ScanResult found = scan(disk.path());
    ASSERT_EQ(found.rows.size(), 4u);
    EXPECT_EQ(found.rows[0], (VolumeInfo{"Basic data partition", "", spanText(expected[1].size), expected[1].start}));
    EXPECT_EQ(found.rows[1], (VolumeInfo{"fat32 data", "", spanText(expected[2].size), expected[2].start}));
    EXPECT_EQ(found.rows[2].fileSystem, "Apple HFS");
    EXPECT_EQ(found.rows[3].fileSystem, "extX");
    EXPECT_EQ(found.statuses, (std::vector<std::string>{"found ext2..."}));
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
        // An extended partition beyond the disk is dropped, its chain never read.
        TempDisk disk = rawCopy("mbr-logical.vhd");
        disk.writeLe32(446 + 8, 0xFFFFFF00);
        const ScanResult found = scan(disk.path());
        EXPECT_EQ(found.result, 0);
        EXPECT_TRUE(found.rows.empty());
        EXPECT_EQ(found.entriesBeyondDisk, 1);
    }
    {
        // An EBR that cannot be read ends the scan with an error.
        TempDisk disk = TempDisk::copyOf(fixture("mbr-logical.vhd"), ".vhd");
        disk.writeBe32(1536 + 4 * 9, 0x7FFFFFF0);  // the block of the second EBR (18 MiB on)
        const ScanResult found = scan(disk.path());
        EXPECT_EQ(found.result, Partition::kReadFailed);
        EXPECT_EQ(found.rows.size(), 1u) << "rows found before stay";
    }
    {
        // A GPT whose entry array lies beyond the disk lists nothing.
        TempDisk disk = rawCopy("gpt.vhd");
        disk.writeLe64(512 + 72, 0x7FFFFFFFFFFFFFFFull);
        const ScanResult found = scan(disk.path(), Table::Gpt);
        EXPECT_EQ(found.result, 0);
        EXPECT_TRUE(found.rows.empty());
    }
    {
        // A GPT entry whose volume lies beyond the disk is dropped; the others stay.
        TempDisk disk = rawCopy("gpt.vhd");
        const std::int64_t array = 2;
        disk.writeLe64(array * 512 + 2 * 128 + 32, 0x100000000ll);
        const ScanResult found = scan(disk.path());
        EXPECT_EQ(found.result, 0);
        EXPECT_EQ(found.rows.size(), 3u);
        EXPECT_EQ(found.entriesBeyondDisk, 1);
    }
    {
        // A GPT volume whose first sector cannot be read ends the scan with an error.
        TempDisk disk = TempDisk::copyOf(fixture("gpt.vhd"), ".vhd");
        disk.writeBe32(1536 + 4 * 9, 0x7FFFFFF0);  // the block of the FAT32 volume (18 MiB on)
        const ScanResult found = scan(disk.path());
        EXPECT_EQ(found.result, Partition::kReadFailed);
        EXPECT_EQ(found.rows.size(), 1u) << "rows found before stay";
    }
}

TEST(PartitionStandard, SizeTextOfALargePrimary) {
    TempDisk disk = TempDisk::sparse((2048 + 2097152) * 512ll);
    disk.write(0, test::fileSectors(fixture("mbr-gap.img"), 0, 1));
    disk.writeLe32(446 + 12, 2097152);
    const ScanResult found = scan(disk.path());
    ASSERT_EQ(found.rows.size(), 1u);
    EXPECT_EQ(found.rows[0].sizeText, "1024   MB");
}

}  // namespace
}  // namespace quillon
