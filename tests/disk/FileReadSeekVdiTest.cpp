// The VDI reader against qemu-img's view of the same disk, and on damaged copies:
// reserved and lying block-map entries, implausible headers, maps that do not fit.
#include "disk/FileReadSeekVdi.h"

#include <gtest/gtest.h>

#include "support/DiskCompare.h"
#include "support/FixtureImage.h"
#include "support/RecordingHost.h"
#include "support/TempDisk.h"

namespace quillon {
namespace {

using test::allZero;
using test::fixture;
using test::readAt;
using test::RecordingHost;
using test::TempDisk;

// The qemu-made fixture: map at 512, data at 1024, 1 MiB blocks, 36 of them.
constexpr std::int64_t kMap = 512;
// kBlock is 1 MiB, so virtual block n starts at byte n * kBlock and its map entry is the 4 bytes
// at kMap + 4 * n.
constexpr std::int64_t kBlock = 1 << 20;

// The raw disk is read once into a function-local static, and every test shares it by reference.
const std::vector<std::uint8_t>& rawDisk() {
    static const auto raw = test::readWholeFile(test::qemuRawDisk("mbr-logical.vdi"));
    return raw;
}

class VdiCopy : public ::testing::Test {
protected:
    // Each test gets its own copy of the fixture, so patches to the map never reach the shared
    // file.
    TempDisk disk = TempDisk::copyOf(fixture("mbr-logical.vdi"));
    const std::vector<std::uint8_t>& raw = rawDisk();
    RecordingHost host;

    // Reads map entry `block` as a little-endian 32-bit value. The top byte is widened to uint32
    // before the shift by 24 so that it cannot land in an int's sign bit.
    std::uint32_t entry(int block) const {
        const auto bytes = disk.read(kMap + 4 * block, 4);
        return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
    }
    // Returns `count` bytes of qemu's raw view starting at `offset`. The range must lie inside the
    // raw disk, because no bound is checked.
    std::vector<std::uint8_t> rawBytes(std::int64_t offset, std::size_t count) const {
        return {raw.begin() + offset, raw.begin() + offset + static_cast<std::int64_t>(count)};
    }
    // A failed open is recorded together with the refusal text, and the reader is still returned.
    std::unique_ptr<FileReadSeekVdi> openCopy() {
        auto reader = std::make_unique<FileReadSeekVdi>(&host);
        EXPECT_TRUE(reader->open(disk.path())) << reader->refusal;
        return reader;
    }
};

TEST(FileReadSeekVdi, EverySectorMatchesQemu) {
    FileReadSeekVdi reader;
    test::expectSameDiskAsQemu(reader, "mbr-logical.vdi");
    EXPECT_EQ(reader.formatName(), "VDI (dynamic)");
    // 37748736 bytes is 36 blocks of 1 MiB, which is 73728 sectors of 512 bytes.
    EXPECT_EQ(reader.diskSectorCount, 37748736 / 512);
    EXPECT_EQ(reader.fileLength, static_cast<std::int64_t>(std::filesystem::file_size(fixture("mbr-logical.vdi"))));
}

TEST_F(VdiCopy, MapEntriesChooseTheBlockAndReservedValuesReadAsZeros) {
    // Blocks 0 and 2 hold the partition table and the FAT16 boot sector: both stored.
    ASSERT_NE(entry(0), 0xFFFFFFFFu);
    ASSERT_NE(entry(2), 0xFFFFFFFFu);
    // Block 2's index is saved before the rewrites so that entry 3 can be pointed at the same
    // stored block.
    const std::uint32_t stored = entry(2);
    disk.writeLe32(kMap + 4 * 0, 0xFFFFFFFF);  // never allocated
    disk.writeLe32(kMap + 4 * 1, 0xFFFFFFFE);  // discarded: zeros, not a block index
    disk.writeLe32(kMap + 4 * 3, stored);      // virtual block 3 now shows block 2's data
    auto reader = openCopy();

    bool ok = false;
    EXPECT_TRUE(allZero(readAt(*reader, 0, kBlock, &ok)));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(allZero(readAt(*reader, kBlock, kBlock, &ok)));
    EXPECT_TRUE(ok);
    EXPECT_EQ(readAt(*reader, 3 * kBlock, kBlock, &ok), rawBytes(2 * kBlock, kBlock));
    EXPECT_TRUE(ok);
    // Sector 2048 is byte 1 MiB, the start of discarded block 1. The unstored run of 2048 sectors
    // ends where block 2 is stored, and sector 4096 (block 2) counts none.
    EXPECT_EQ(reader->unstoredSectorsAt(2048), 2048) << "both zero blocks are reported unstored";
    EXPECT_EQ(reader->unstoredSectorsAt(4096), 0);
}

TEST_F(VdiCopy, SeekKeepsTheByteRemainderInsideTheBlock) {
    auto reader = openCopy();
    // The read starts 1000 bytes into block 2, at 2 MiB + 1000, so it begins in the middle of a
    // sector.
    const std::int64_t offset = 4096 * 512 + 1000;  // the FAT16 boot sector's block
    EXPECT_EQ(readAt(*reader, offset, 1024), rawBytes(offset, 1024));
    // Once volumeBase is set to that sector's byte offset, a read at 1000 must reach the same
    // bytes, so offsets count from volumeBase.
    reader->volumeBase = 4096 * 512;
    EXPECT_EQ(readAt(*reader, 1000, 512), rawBytes(offset, 512));
}

TEST_F(VdiCopy, BlocksBeyondTheFileReadAsZerosAndFailAndTheMapEndStopsSeeks) {
    // Block 2's entry is pointed far past the end of the file. Its reads must fail, while block 4
    // keeps its own entry.
    disk.writeLe32(kMap + 4 * 2, 0x7FFFFFF0);
    auto reader = openCopy();
    bool ok = true;
    EXPECT_TRUE(allZero(readAt(*reader, 2 * kBlock, 4096, &ok)));
    EXPECT_FALSE(ok);
    EXPECT_EQ(readAt(*reader, 4 * kBlock, 512, &ok), rawBytes(4 * kBlock, 512));
    EXPECT_TRUE(ok) << "the next block is mapped on its own";

    // With 36 map entries the disk ends at 36 MiB. The last sector's start can be sought, but the
    // end itself cannot.
    EXPECT_TRUE(reader->seek(36 * kBlock - 512, 0));
    EXPECT_FALSE(reader->seek(36 * kBlock, 0)) << "36 map entries";
    readAt(*reader, 36 * kBlock - 512, 512, &ok);
    EXPECT_TRUE(ok) << "the final sector reads";
}

TEST_F(VdiCopy, EachImplausibleFieldIsRefusedWithoutAMessage) {
    // Each pair is a header offset and a width in bytes. Each field is zeroed on its own in a
    // fresh copy, so one refusal cannot hide another.
    const std::pair<std::int64_t, int> fields[] = {{368, 8}, {72, 4}, {388, 4}, {376, 4}};
    for (const auto& [offset, width] : fields) {
        SCOPED_TRACE(offset);
        TempDisk copy = TempDisk::copyOf(disk.path());
        if (width == 8) copy.writeLe64(offset, 0);
        else copy.writeLe32(offset, 0);
        FileReadSeekVdi reader(&host);
        EXPECT_FALSE(reader.open(copy.path()));
        EXPECT_FALSE(reader.refusal.empty());
        EXPECT_FALSE(reader.seek(0, 0));
    }
    // None of these refusals reaches the host. Only a path that cannot be opened at all posts a
    // message.
    EXPECT_TRUE(host.messages.empty());

    FileReadSeekVdi missing(&host);
    EXPECT_FALSE(missing.open("/nonexistent/disk.vdi"));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Invalid handle."});
}

TEST_F(VdiCopy, MapsAndHeadersThatDoNotFitTheFileAreRefused) {
    TempDisk hugeMap = TempDisk::copyOf(disk.path());
    // One header field is raised in hugeMap and another in farMap, and shortHeader is cut to 300
    // bytes. Each must be refused with a reason naming the file and leave diskSectorCount at 0.
    hugeMap.writeLe32(384, 0xFFFFFFF0);
    TempDisk farMap = TempDisk::copyOf(disk.path());
    farMap.writeLe32(340, 0xFFFFFF00);
    TempDisk shortHeader = TempDisk::copyOf(disk.path());
    shortHeader.resize(300);
    for (const TempDisk* copy : {&hugeMap, &farMap, &shortHeader}) {
        FileReadSeekVdi reader(&host);
        EXPECT_FALSE(reader.open(copy->path()));
        EXPECT_NE(reader.refusal.find(copy->path().string()), std::string::npos) << reader.refusal;
        EXPECT_EQ(reader.diskSectorCount, 0);
    }

    // A file cut inside its data still opens; what is missing reads as zeros and fails.
    disk.resize(kBlock);
    // A 1 MiB file still holds the header and the map but none of block 2's data, so sector 4096
    // reads as zeros with ok false.
    auto reader = openCopy();
    bool ok = true;
    EXPECT_TRUE(allZero(readAt(*reader, 4096 * 512, 512, &ok)));
    EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace quillon
