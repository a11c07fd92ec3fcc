// The dynamic VHD reader against qemu-img's view of the same images, and on damaged
// copies of them: unallocated and missing blocks, tables that end early or lie.
#include "disk/FileReadSeekVHD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "disk/FileReadSeekFixedVhd.h"
#include "support/DiskCompare.h"
#include "support/FixtureImage.h"
#include "support/OpenFiles.h"
#include "support/RecordingHost.h"
#include "support/TempDisk.h"

namespace quillon {
namespace {

using test::expectSameDiskAsQemu;
using test::fileSectors;
using test::fixture;
using test::readAt;
using test::RecordingHost;
using test::TempDisk;

// Each dynamic block holds 2 MiB, that is 4096 sectors of 512 bytes, so block n starts at disk
// sector 4096 * n.
constexpr std::int64_t kBlockBytes = 2 << 20;
// Byte offset of the block table in the fixture copy; entry i sits at 1536 + 4 * i.
constexpr std::int64_t kTable = 1536;

std::uint32_t tableEntry(const TempDisk& disk, int index) {
    const auto bytes = disk.read(kTable + 4 * index, 4);
    // Entries are big-endian, and 0xFFFFFFFF marks a block with no data in the file.
    return (std::uint32_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
}

// Where sector `within` of block `index` lies in the image file.
std::int64_t blockSectorPosition(const TempDisk& disk, int index, std::int64_t within) {
    // The entry counts sectors, and the extra 512 skips the one-sector bitmap ahead of each
    // block's data; for example, sector 2 of a block whose entry is 3 lies at 1536 + 512 + 1024 =
    // 3072.
    return std::int64_t{tableEntry(disk, index)} * 512 + 512 + within * 512;
}

std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    // Bytes step by 7 and wrap at 256, so neighbouring sectors written from one pattern differ and
    // a shifted read shows.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

class VhdCopy : public ::testing::Test {
protected:
    TempDisk disk = TempDisk::copyOf(fixture("mbr-basic.vhd"));
    RecordingHost host;

    // Uses EXPECT rather than ASSERT, so the reader is returned even when open fails; tests call
    // this only after editing the copy.
    std::unique_ptr<FileReadSeekVHD> openCopy() {
        auto reader = std::make_unique<FileReadSeekVHD>(&host);
        EXPECT_TRUE(reader->open(disk.path()));
        return reader;
    }
};

TEST(FileReadSeekVHD, EverySectorMatchesQemu) {
    for (const std::string name : {"mbr-basic.vhd", "mbr-logical.vhd", "gpt.vhd", "mbr-basic-nosector0.vhd"}) {
        FileReadSeekVHD reader;
        expectSameDiskAsQemu(reader, name);
    }
}

TEST(FileReadSeekVHD, ExtensionTestAndMissingFile) {
    RecordingHost host;
    FileReadSeekVHD reader(&host);
    TempDisk upper = TempDisk::copyOf(fixture("mbr-basic.vhd"), ".VHD");
    EXPECT_TRUE(reader.open(upper.path()));

    FileReadSeekVHD wrongName(&host);
    TempDisk vhdx = TempDisk::copyOf(fixture("mbr-basic.vhd"), ".vhdx");
    EXPECT_FALSE(wrongName.open(vhdx.path()));
    EXPECT_FALSE(wrongName.open("/nonexistent/disk.vhd"));
    // The messages come in order: the .vhdx name is refused first, then the missing path fails to
    // open.
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Not a valid vhd file", "Invalid handle."}));

    // Names of three characters or fewer are not tested.
    TempDisk shortName = TempDisk::copyOf(fixture("mbr-basic.vhd"), ".bin");
    const auto previous = std::filesystem::current_path();
    // The working folder changes so that the two-character relative name q1 resolves; afterwards
    // the name and the folder are both restored, so the temporary copy is found again.
    std::filesystem::current_path(shortName.path().parent_path());
    std::filesystem::rename(shortName.path(), "q1");
    FileReadSeekVHD shortReader(&host);
    EXPECT_TRUE(shortReader.open("q1"));
    std::filesystem::rename("q1", shortName.path());
    std::filesystem::current_path(previous);
}

// The image is opened for reading only, so even a read-only image opens and nothing
// can ever be written through the handle.
TEST(FileReadSeekVHD, OpensTheImageReadOnly) {
    FileReadSeekVHD reader;
    ASSERT_TRUE(reader.open(fixture("mbr-basic.vhd")));
    int handles = 0;
    for (const test::OpenFile& file : test::filesOpenIn(fixture("mbr-basic.vhd").parent_path())) {
        if (file.path != std::filesystem::canonical(fixture("mbr-basic.vhd"))) continue;
        ++handles;
        EXPECT_TRUE(file.readOnly);
    }
    EXPECT_EQ(handles, 1);
}

TEST_F(VhdCopy, UnallocatedBlockReadsZerosNextToItsAllocatedNeighbour) {
    ASSERT_NE(tableEntry(disk, 0), 0xFFFFFFFFu);
    const auto data = pattern(512, 1);
    disk.write(blockSectorPosition(disk, 0, 4095), data);
    // Blocks 3 and 1 are marked unallocated, while block 0 stays allocated and its last sector,
    // 4095, now holds the pattern.
    disk.writeBe32(kTable + 4 * 3, 0xFFFFFFFF);
    disk.writeBe32(kTable + 4 * 1, 0xFFFFFFFF);

    auto reader = openCopy();
    bool ok = false;
    // The 1024 bytes from sector 4095 take the pattern from block 0 and read sector 4096, the
    // first of block 1, as zeros, and the read still succeeds.
    const auto both = readAt(*reader, 4095 * 512, 1024, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), both.begin()));
    EXPECT_TRUE(std::all_of(both.begin() + 512, both.end(), [](auto b) { return b == 0; }));

    // Block 3 is sectors 12288 to 16383; a seek into it succeeds and reads zeros.
    const auto block3 = readAt(*reader, 12288 * 512, kBlockBytes, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::all_of(block3.begin(), block3.end(), [](auto b) { return b == 0; }));

    // Only never-allocated sectors are reported unstored, up to their block's end.
    EXPECT_EQ(reader->unstoredSectorsAt(4095), 0);
    EXPECT_EQ(reader->unstoredSectorsAt(4096), 4096);
    // Sector 12388 is 100 sectors into block 3, which leaves 4096 - 100 = 3996 unstored sectors up
    // to its end.
    EXPECT_EQ(reader->unstoredSectorsAt(12288 + 100), 4096 - 100);
}

TEST_F(VhdCopy, TableEndLimitsSeeksButTheFinalSectorStillReads) {
    disk.writeBe32(512 + 28, 10);  // ten table entries: 20 MiB are addressable
    auto reader = openCopy();
    // Ten 2 MiB entries end at byte 20971520, so a seek exactly there fails while a seek to the
    // last sector before it succeeds.
    EXPECT_FALSE(reader->seek(10 * kBlockBytes, 0));
    EXPECT_TRUE(reader->seek(10 * kBlockBytes - 512, 0));

    bool ok = false;
    readAt(*reader, 10 * kBlockBytes - 512, 512, &ok);
    EXPECT_TRUE(ok) << "reading the last addressable sector succeeds";

    const auto expected = fileSectors(disk.path(), blockSectorPosition(disk, 9, 4094) / 512, 1);
    // The 1536 bytes starting 1024 before the table's end cover sectors 4094 and 4095 of block 9
    // and one sector past the table.
    const auto straddling = readAt(*reader, 10 * kBlockBytes - 1024, 1536, &ok);
    EXPECT_FALSE(ok) << "the third sector lies beyond the table";
    // An unallocated block 9 reads as zeros, so its bytes are compared with the file only when it
    // has an entry.
    if (tableEntry(disk, 9) != 0xFFFFFFFF) {
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), straddling.begin()));
    }
    EXPECT_TRUE(std::all_of(straddling.begin() + 1024, straddling.end(), [](auto b) { return b == 0; }))
        << "a sector beyond the table reads as zeros, not as whatever follows in the file";

    // A read after a failed seek fails too, and yields zeros.
    const auto afterFailedSeek = readAt(*reader, 20 * kBlockBytes, 512, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(std::all_of(afterFailedSeek.begin(), afterFailedSeek.end(), [](auto b) { return b == 0; }));
}

TEST_F(VhdCopy, BlockEntriesBeyondTheFileReadAsZerosAndFail) {
    // An entry of 0x7FFFFFF0 sectors puts the block near 1 TiB, far beyond the end of the copy.
    disk.writeBe32(kTable + 4 * 2, 0x7FFFFFF0);
    auto reader = openCopy();
    bool ok = true;
    const auto bytes = readAt(*reader, 2 * kBlockBytes, 4096, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](auto b) { return b == 0; }));
    // The walk goes on: the next block is mapped on its own.
    readAt(*reader, 3 * kBlockBytes, 512, &ok);
    EXPECT_TRUE(ok);
}

TEST_F(VhdCopy, TableLargerThanTheFileIsRefused) {
    // A table of 0xFFFFFFF0 four-byte entries cannot fit in the file, so open refuses with one
    // message and leaves diskSectorCount at 0.
    disk.writeBe32(512 + 28, 0xFFFFFFF0);
    FileReadSeekVHD reader(&host);
    EXPECT_FALSE(reader.open(disk.path()));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("block table"), std::string::npos);
    EXPECT_EQ(reader.diskSectorCount, 0);
}

TEST_F(VhdCopy, BlockAtFourGibibytesIsReached) {
    const std::int64_t fourGiB = std::int64_t{1} << 32;
    const auto marker = pattern(512, 9);
    // Entry 8388607 places the data at 8388607 * 512 + 512 = 2^32, which a 32-bit byte offset
    // would wrap to 0.
    disk.writeBe32(kTable, static_cast<std::uint32_t>(fourGiB / 512 - 1));  // data starts at entry * 512 + 512
    disk.write(fourGiB, marker);
    auto reader = openCopy();
    bool ok = false;
    EXPECT_EQ(readAt(*reader, 0, 512, &ok), marker);
    EXPECT_TRUE(ok);
}

TEST_F(VhdCopy, FooterSizeGivesTheSectorCount) {
    // Writing 10737418240 bytes into the footer's size field gives 10737418240 / 512 = 20971520
    // sectors.
    disk.writeBe64(48, 10737418240ull);
    EXPECT_EQ(openCopy()->diskSectorCount, 20971520);
}

TEST_F(VhdCopy, SeekDropsTheByteRemainderAndVolumeBaseShiftsEveryOffset) {
    const auto marker = pattern(1024, 3);
    disk.write(blockSectorPosition(disk, 0, 1), marker.data(), 512);
    disk.write(blockSectorPosition(disk, 1, 0), marker.data() + 512, 512);
    auto reader = openCopy();
    // Seeking to byte 1000 drops 488 bytes and lands on sector 1, which holds the marker's first
    // half, yet currentOffset advances from 1000.
    const auto dropped = readAt(*reader, 1000, 512);
    EXPECT_TRUE(std::equal(dropped.begin(), dropped.end(), marker.begin()));
    EXPECT_EQ(reader->currentOffset, 1000 + 512);

    // A base of 4096 sectors starts the volume at block 1, whose sector 0 holds the marker's
    // second half.
    reader->volumeBase = 4096 * 512;
    const auto based = readAt(*reader, 0, 512);
    EXPECT_TRUE(std::equal(based.begin(), based.end(), marker.begin() + 512));
    EXPECT_EQ(reader->currentOffset, 512) << "currentOffset stays relative to the volume";
}

TEST_F(VhdCopy, TailBytesComeFromTheSectorThatFollows) {
    const auto marker = pattern(1024, 5);
    disk.write(blockSectorPosition(disk, 0, 8), marker);
    auto reader = openCopy();
    // Reads 612 bytes from sector 8; the last 100 come from the start of sector 9, which holds
    // marker bytes 512 to 611.
    const auto bytes = readAt(*reader, 8 * 512, 512 + 100);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), marker.begin()));
}

TEST_F(VhdCopy, OpeningTwiceDoesNotGrowTheTable) {
    auto reader = openCopy();
    const auto entries = reader->blockTable.size();
    // Reopening the same reader must rebuild the block table, not append to it.
    EXPECT_TRUE(reader->open(disk.path()));
    EXPECT_EQ(reader->blockTable.size(), entries);
}

TEST(FileReadSeekFixedVhd, EverySectorMatchesQemuAndTheFooterIsNotDiskData) {
    // Fixed images end in a footer, and matching qemu-img over every sector shows that the footer
    // is not returned as disk data.
    for (const std::string name : {"mbr-basic-fixed.vhd", "gpt-fixed.vhd", "mbr-logical-fixed.vhd"}) {
        FileReadSeekFixedVhd reader;
        expectSameDiskAsQemu(reader, name);
    }
}

}  // namespace
}  // namespace quillon
