// The deep scan over disks whose tables are lost: what it finds, where it starts and
// stops, and what it does on a short or damaged disk.
#include "volumes/Partition.h"

#include <gtest/gtest.h>

#include <algorithm>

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

struct DeepSettings {
    bool skip = true;
    std::int64_t start = 0;
    std::int64_t end = 0;
};

struct DeepResult {
    int result = -1;
    std::vector<VolumeInfo> rows;
    std::vector<VolumeInfo> shownAsFound;
    std::vector<std::string> statuses;
    std::vector<std::int64_t> positions;
};

DeepResult deepScan(const std::filesystem::path& image, DeepSettings settings = {}) {
    RecordingHost host;
    auto reader = openImage(image, host);
    EXPECT_TRUE(reader) << image;
    DeepResult out;
    if (!reader) return out;
    Partition partition(*reader, host);
    partition.skipVolumeSize = settings.skip;
    partition.scanStartSector = settings.start;
    partition.scanEndSector = settings.end;
    partition.rowFound = [&out](const VolumeInfo& row) { out.shownAsFound.push_back(row); };
    out.result = partition.deepScan(out.rows);
    out.statuses = host.statuses;
    out.positions = host.positions;
    return out;
}

std::vector<std::int64_t> starts(const std::vector<VolumeInfo>& rows) {
    std::vector<std::int64_t> out;
    for (const VolumeInfo& row : rows) out.push_back(row.startSector);
    return out;
}

std::uint64_t le64At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint64_t value = 0;
    for (std::size_t i = 8; i-- > 0;) value = (value << 8) | bytes[offset + i];
    return value;
}

class DeepScanWithoutSectorZero : public ::testing::Test {
protected:
    std::vector<test::ExpectedPartition> table = expectedPartitions("mbr-basic");
    std::filesystem::path image = fixture("mbr-basic-nosector0.vhd");
};

TEST_F(DeepScanWithoutSectorZero, FindsTheVolumesAndSkipsTheirInsides) {
    const DeepResult found = deepScan(image);
    EXPECT_EQ(found.result, 1);
    ASSERT_EQ(found.rows.size(), 3u);
    EXPECT_EQ(found.rows[0], (VolumeInfo{"NTFS", "0", std::to_string((table[0].size - 1) / 2048) + "   MB", table[0].start}));
    EXPECT_EQ(found.rows[1], (VolumeInfo{"FAT32", "1", std::to_string(table[1].size / 2048) + "  MB", table[1].start}));
    // ext4 by its superblock, 1024 bytes into the volume that starts right after the FAT32 one.
    EXPECT_EQ(found.rows[2], (VolumeInfo{"extX", "2", std::to_string(table[2].size / 2048) + "  MB", table[2].start}));
    EXPECT_EQ(found.shownAsFound, found.rows);
    EXPECT_EQ(found.statuses.front(), "Scanning partition.....");
    for (const char* status : {"found NTFS 1...", "found FAT 32...", "found ext2..."})
        EXPECT_NE(std::find(found.statuses.begin(), found.statuses.end(), status), found.statuses.end()) << status;
    EXPECT_EQ(found.positions.back(), 1000);
    EXPECT_TRUE(std::is_sorted(found.positions.begin(), found.positions.end()));
}

TEST_F(DeepScanWithoutSectorZero, WithoutSkippingItAlsoListsTheBackupBootSectors) {
    const DeepResult found = deepScan(image, {.skip = false});
    const auto ntfsBoot = test::fileSectors(test::qemuRawDisk("mbr-basic-nosector0.vhd"), table[0].start, 1);
    ASSERT_EQ(ntfsBoot.size(), 512u);
    const auto ntfsSectors = static_cast<std::int64_t>(le64At(ntfsBoot, 40));
    // No de-duplication: the backup copies of both boot sectors are volumes too.
    EXPECT_EQ(starts(found.rows), (std::vector<std::int64_t>{table[0].start, table[0].start + ntfsSectors,
                                                             table[1].start, table[1].start + 6, table[2].start}));
    for (std::size_t i = 0; i < found.rows.size(); ++i) EXPECT_EQ(found.rows[i].volumeNumber, std::to_string(i));
}

TEST_F(DeepScanWithoutSectorZero, StartAndEndSectors) {
    EXPECT_TRUE(deepScan(image, {.start = 1 << 30}).rows.empty()) << "a start beyond the disk finishes at once";
    // The end is compared with each chunk's start: sector 1000 ends the scan after
    // the first chunk, before the volume at 2048; an end at 2048 lets the second in.
    EXPECT_TRUE(deepScan(image, {.end = 1000}).rows.empty());
    EXPECT_EQ(starts(deepScan(image, {.end = 2048}).rows), (std::vector<std::int64_t>{table[0].start}));
    // Started past the NTFS boot sector, the scan meets its backup copy in the
    // volume's last sector first, and skipping that "volume" jumps over the FAT32 one.
    const std::int64_t ntfsBackup = table[0].start + table[0].size - 1;
    EXPECT_EQ(starts(deepScan(image, {.start = table[0].start + 1}).rows),
              (std::vector<std::int64_t>{ntfsBackup, table[2].start}));
    EXPECT_EQ(starts(deepScan(image, {.start = ntfsBackup + 1}).rows),
              (std::vector<std::int64_t>{table[1].start, table[2].start}));
}

TEST_F(DeepScanWithoutSectorZero, StopEndsTheScanAtOnce) {
    RecordingHost host;
    auto reader = openImage(image, host);
    ASSERT_TRUE(reader);
    Partition partition(*reader, host);
    std::vector<VolumeInfo> rows;
    partition.rowFound = [&partition](const VolumeInfo&) { partition.control.requestStop(); };
    EXPECT_EQ(partition.deepScan(rows), 1);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(host.statuses.back(), "Scanned Partitions");
}

TEST(PartitionDeep, FindsHfsPlusByItsHeaderAndExfatInALogicalChain) {
    const auto gpt = expectedPartitions("gpt");
    const DeepResult onGpt = deepScan(fixture("gpt.vhd"));
    const auto hfs = std::find_if(onGpt.rows.begin(), onGpt.rows.end(), [](const VolumeInfo& row) { return row.fileSystem == "HFS+"; });
    ASSERT_NE(hfs, onGpt.rows.end());
    EXPECT_EQ(hfs->startSector, gpt[3].start) << "the volume starts 1024 bytes before its header";

    // Every logical volume of the chain, the FAT16 one whatever its FAT size.
    const auto logical = expectedPartitions("mbr-logical");
    const DeepResult onChain = deepScan(fixture("mbr-logical.vhd"));
    EXPECT_EQ(onChain.rows, (std::vector<VolumeInfo>{
                                {"FAT16", "0", std::to_string(logical[1].size / 2048) + "  MB", logical[1].start},
                                {"FAT64", "1", std::to_string(logical[2].size / 2048) + "  MB", logical[2].start},
                                {"extX", "2", std::to_string(logical[3].size / 2048) + "  MB", logical[3].start}}));
}

// The FAT16 volumes mkfs.fat made, one right after the other: the sector after each
// volume skipped is tested, so the next is found too.
TEST(PartitionDeep, FindsFatVolumesOfAnyFatSizeBackToBack) {
    const auto sizes = expectedPartitions("fat-sizes");
    const DeepResult found = deepScan(fixture("fat-sizes.img"));
    ASSERT_EQ(found.rows.size(), 4u);
    for (std::size_t i = 0; i < found.rows.size(); ++i) {
        EXPECT_EQ(found.rows[i].fileSystem, i < 3 ? "FAT16" : "FAT32");
        EXPECT_EQ(found.rows[i].startSector, sizes[i].start);
        EXPECT_EQ(found.rows[i].sizeText, std::to_string(sizes[i].size / 2048) + "  MB");
    }
}

TEST(PartitionDeep, FindsBareVolumesOfEveryKind) {
    const std::pair<const char*, const char*> cases[] = {
        {"bare-ntfs.img", "NTFS"},   {"bare-fat12.img", "FAT12"}, {"bare-fat16.img", "FAT16"},
        {"bare-fat32.img", "FAT32"}, {"bare-exfat.img", "FAT64"}, {"bare-ext2.img", "extX"},
        {"bare-ext3.img", "extX"},   {"bare-ext4.img", "extX"},   {"bare-hfsplus.img", "HFS+"},
    };
    for (const auto& [image, fileSystem] : cases) {
        SCOPED_TRACE(image);
        const DeepResult found = deepScan(fixture(image));
        ASSERT_EQ(found.rows.size(), 1u);
        EXPECT_EQ(found.rows[0].fileSystem, fileSystem);
        EXPECT_EQ(found.rows[0].startSector, 0);
    }
}

TEST(PartitionDeep, BootSectorsTakenAtFaceValue) {
    const auto logical = expectedPartitions("mbr-logical");
    const auto gpt = expectedPartitions("gpt");
    {
        // FATs larger than the FAT16 volume needs still make a FAT16 volume.
        auto raw = test::qemuRawDisk("mbr-logical.vhd");
        TempDisk disk = TempDisk::copyOf(raw, ".img");
        disk.writeLe16(logical[1].start * 512 + 22, 128);
        const DeepResult found = deepScan(disk.path());
        ASSERT_EQ(found.rows.size(), 3u);
        EXPECT_EQ(found.rows[0], (VolumeInfo{"FAT16", "0", std::to_string(logical[1].size / 2048) + "  MB", logical[1].start}));
    }
    {
        // An HFS+ header of zero blocks is no volume (its alternate copy near the
        // volume's end still is, at a start inside the volume).
        TempDisk disk = TempDisk::copyOf(test::qemuRawDisk("gpt.vhd"), ".img");
        disk.writeBe32((gpt[3].start + 2) * 512 + 44, 0);
        const DeepResult found = deepScan(disk.path());
        EXPECT_TRUE(std::none_of(found.rows.begin(), found.rows.end(), [&](const VolumeInfo& row) {
            return row.fileSystem == "HFS+" && row.startSector == gpt[3].start;
        }));
    }
    {
        // A huge NTFS size skips to the end of the disk without overflowing.
        TempDisk disk = TempDisk::copyOf(test::qemuRawDisk("mbr-basic-nosector0.vhd"), ".img");
        disk.writeLe64(expectedPartitions("mbr-basic")[0].start * 512 + 40, 0x7FFFFFFFFFFFFFF0ull);
        const DeepResult found = deepScan(disk.path());
        EXPECT_EQ(found.result, 1);
        EXPECT_EQ(found.rows.size(), 1u);
    }
    {
        // An ext superblock copy names its block group: backups are no volumes.
        const auto basic = expectedPartitions("mbr-basic");
        TempDisk disk = TempDisk::copyOf(test::qemuRawDisk("mbr-basic-nosector0.vhd"), ".img");
        disk.writeLe16((basic[2].start + 2) * 512 + 90, 1);
        EXPECT_EQ(deepScan(disk.path()).rows.size(), 2u);
    }
}

// A disk that ends inside a MiB still has its last sectors examined.
TEST(PartitionDeep, ExaminesTheShortLastChunk) {
    const auto logical = expectedPartitions("mbr-logical");
    const auto exfatBoot = test::fileSectors(test::qemuRawDisk("mbr-logical.vhd"), logical[2].start, 1);
    TempDisk disk = TempDisk::sparse((3 << 20) + 5 * 512);
    disk.write((3 << 20) + 2 * 512, exfatBoot);
    const DeepResult found = deepScan(disk.path());
    EXPECT_EQ(found.result, 1);
    EXPECT_EQ(starts(found.rows), (std::vector<std::int64_t>{(3 << 20) / 512 + 2}));
}

TEST(PartitionDeep, UnreadableChunkEndsTheScanKeepingWhatWasFound) {
    TempDisk disk = TempDisk::copyOf(fixture("mbr-basic-nosector0.vhd"), ".vhd");
    // Block 28 (56 MiB on, where the chunk holding the ext4 volume's start begins) now
    // lies far beyond the end of the file.
    disk.writeBe32(1536 + 4 * 28, 0x7FFFFFF0);
    const DeepResult found = deepScan(disk.path());
    EXPECT_EQ(found.result, Partition::kReadFailed);
    EXPECT_FALSE(found.rows.empty());
}

}  // namespace
}  // namespace quillon
