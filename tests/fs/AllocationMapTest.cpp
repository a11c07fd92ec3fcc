// The allocation maps of every file-system volume of the fixture disks give the same
// free space as The Sleuth Kit's blkls (expect/free-space.ranges).
#include "fs/AllocationMap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "disk/openImage.h"
#include "support/FixtureImage.h"
#include "support/RecordingHost.h"
#include "volumes/Partition.h"

namespace quillon {
namespace {

using Ranges = std::vector<ByteRange>;

// Reads records of four whitespace-separated fields (disk name, volume start sector, range start,
// range length) and groups the ranges by disk and start sector, in file order. A missing file or
// the first malformed record ends the loop, leaving what was read so far.
std::map<std::pair<std::string, std::int64_t>, Ranges> expectedFreeSpace() {
    std::ifstream in(std::filesystem::path(QUILLON_EXPECT_DIR) / "free-space.ranges");
    std::map<std::pair<std::string, std::int64_t>, Ranges> expected;
    std::string disk;
    std::int64_t start = 0;
    ByteRange range;
    while (in >> disk >> start >> range.start >> range.length) expected[{disk, start}].push_back(range);
    return expected;
}

TEST(AllocationMapTest, EveryKindGivesTheFreeSpaceTheSleuthKitSees) {
    const auto expected = expectedFreeSpace();
    int volumes = 0;
    for (const std::string disk : {"ntfs-files", "fat-files", "exfat-files", "ext-files", "hfs-files"}) {
        test::RecordingHost host;
        const auto reader = openImage(test::fixture(disk + ".vhd"), host);
        ASSERT_TRUE(reader) << disk;
        std::vector<VolumeInfo> rows;
        Partition partition(*reader, host);
        // Only the HFS disk is scanned as GPT; the others keep the partition table the scan uses
        // by default.
        partition.gptFormat = disk == "hfs-files";
        partition.standardScan(rows);
        for (const VolumeInfo& row : rows) {
            const FsKind kind = fsKindOf(row.fileSystem);
            if (kind == FsKind::Unknown || kind == FsKind::Unparsable) continue;
            // Reads from now on are relative to this volume, so the base is the row's start sector
            // turned into bytes.
            reader->volumeBase = row.startSector * kSectorSize;
            const auto map = readAllocationMap(*reader, kind, 0);
            ASSERT_TRUE(map) << disk << " at " << row.startSector;
            // Twice the map's own span, so the limit never trims the last free range and the units
            // alone decide where it ends.
            const std::int64_t bytes = map->unitCount() * map->unitSize() * 2;  // no cut: the units decide
            const auto found = expected.find({disk, row.startSector});
            // A volume with no line in the expect file must report no free space at all.
            EXPECT_EQ(map->freeRanges(bytes), found == expected.end() ? Ranges{} : found->second)
                << disk << " " << row.fileSystem << " at sector " << row.startSector;
            ++volumes;
        }
    }
    // Counts only the volumes of a known, parsable kind across the five disks, so a volume the
    // scan lost or gained fails here.
    EXPECT_EQ(volumes, 9);
}

TEST(AllocationMapTest, AVolumeOfNoKnownKindHasNoMap) {
    test::RecordingHost host;
    const auto reader = openImage(test::fixture("ntfs-files.vhd"), host);
    ASSERT_TRUE(reader);
    // Points the reader at the disk's NTFS volume at sector 2048, whose boot sector is then
    // offered to the wrong readers.
    reader->volumeBase = 2048 * kSectorSize;
    EXPECT_FALSE(readAllocationMap(*reader, FsKind::Unknown, 0));
    EXPECT_FALSE(readAllocationMap(*reader, FsKind::exFAT, 0)) << "an NTFS boot sector is no exFAT one";
}

}  // namespace
}  // namespace quillon
