// The QCOW2 reader beyond the layouts of the container table: what it refuses and
// why, what it reads despite (dirty and corrupt bits, an internal snapshot), a
// compressed cluster that no longer decompresses, and a missing backing file.
#include "disk/FileReadSeekQcow2.h"

#include <gtest/gtest.h>

#include "support/DiskCompare.h"
#include "support/FixtureImage.h"
#include "support/TempDisk.h"

namespace quillon {
namespace {

using test::fixture;
using test::readAt;
using test::TempDisk;

std::uint64_t be64At(const TempDisk& disk, std::int64_t offset) {
    const auto bytes = disk.read(offset, 8);
    return ByteView(bytes.data(), bytes.size()).be64(0);
}

TEST(FileReadSeekQcow2, RefusesWhatItCannotReadSayingWhy) {
    struct Lie {
        std::int64_t offset;
        std::uint64_t value;
        int width;  // bytes, big-endian
        const char* reason;
    };
    const Lie lies[] = {
        {32, 2, 4, "its data is encrypted (LUKS), and encrypted images are not read"},
        {32, 1, 4, "its data is encrypted (AES)"},
        {72, 1 << 5, 8, "features not known here (incompatible feature bits 32)"},
        {72, 4, 8, "its data lies in a separate file (unnamed)"},
        {20, 30, 4, "its cluster size of 2^30 bytes is not usable"},
        {40, 1ull << 40, 8, "its L1 table of 1 entries at 1099511627776 does not fit in the file"},
        {36, 0, 4, nullptr},  // no L1 entries: every cluster unallocated
        {4, 4, 4, "it has no QCOW2 header of version 2 or 3"},
        {104, 7, 1, "compressed by an unknown method (7)"},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.offset);
        TempDisk copy = TempDisk::copyOf(fixture("mbr-logical.qcow2"));
        if (lie.width == 8) copy.writeBe64(lie.offset, lie.value);
        else if (lie.width == 4) copy.writeBe32(lie.offset, static_cast<std::uint32_t>(lie.value));
        else copy.write(lie.offset, std::vector<std::uint8_t>{static_cast<std::uint8_t>(lie.value)});
        FileReadSeekQcow2 reader;
        const bool opened = reader.open(copy.path());
        EXPECT_EQ(opened, lie.reason == nullptr) << reader.refusal;
        if (opened) {
            EXPECT_TRUE(test::allZero(readAt(reader, 0, 1 << 20)));
        } else {
            EXPECT_NE(reader.refusal.find(lie.reason), std::string::npos) << reader.refusal;
        }
    }
}

// A writer that crashed leaves the dirty bit; a checker that found damage, the corrupt
// bit. The data is read all the same, and the state is shown.
TEST(FileReadSeekQcow2, DirtyAndCorruptImagesAreRead) {
    TempDisk copy = TempDisk::copyOf(fixture("mbr-logical.qcow2"));
    copy.writeBe64(72, Qcow2Header::kDirty | Qcow2Header::kCorrupt);
    FileReadSeekQcow2 reader;
    ASSERT_TRUE(reader.open(copy.path())) << reader.refusal;
    EXPECT_EQ(test::diskSha256(reader), test::expectedDiskSha256("mbr-logical"));
    std::vector<std::string> states;
    for (const ImageDetail& detail : reader.details())
        if (detail.label == "State") states.push_back(detail.value);
    EXPECT_EQ(states, (std::vector<std::string>{"dirty: not closed cleanly", "marked corrupt by its writer"}));
}

// qcow-middle's snapshot was taken before its writes: the writes are what is read.
TEST(FileReadSeekQcow2, InternalSnapshotsAreNotRead) {
    FileReadSeekQcow2 reader;
    ASSERT_TRUE(reader.open(fixture("qcow-middle.qcow2")));
    EXPECT_EQ(reader.header.snapshotCount, 1u);
    EXPECT_EQ(readAt(reader, 51200, 512), std::vector<std::uint8_t>(512, 0x11));
}

// The first compressed cluster overwritten: it reads as zeros and fails the read; the
// next cluster still reads.
TEST(FileReadSeekQcow2, DamagedCompressedClusterFailsAlone) {
    TempDisk copy = TempDisk::copyOf(fixture("mbr-logical-zlib.qcow2"));
    const std::int64_t l2 = static_cast<std::int64_t>(be64At(copy, static_cast<std::int64_t>(be64At(copy, 40))) &
                                                      0x00FFFFFFFFFFFE00);
    std::int64_t cluster = 0;
    while ((be64At(copy, l2 + cluster * 8) & (1ull << 62)) == 0) ++cluster;
    const std::uint64_t entry = be64At(copy, l2 + cluster * 8);
    copy.write(static_cast<std::int64_t>(entry & ((1ull << 54) - 1)), std::vector<std::uint8_t>(64, 0xFF));

    FileReadSeekQcow2 reader;
    ASSERT_TRUE(reader.open(copy.path()));
    bool ok = true;
    EXPECT_TRUE(test::allZero(readAt(reader, cluster * 65536, 65536, &ok)));
    EXPECT_FALSE(ok);
    const auto next = readAt(reader, (cluster + 1) * 65536, 65536, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(next, test::fileSectors(test::qemuRawDisk("mbr-logical.vhd"), (cluster + 1) * 128, 128));
}

TEST(FileReadSeekQcow2, MissingBackingFileIsNamed) {
    TempDisk alone = TempDisk::copyOf(fixture("qcow-child.qcow2"), ".qcow2");
    FileReadSeekQcow2 reader;
    EXPECT_FALSE(reader.open(alone.path()));
    EXPECT_EQ(reader.refusal, "The parent image of " + alone.path().filename().string() +
                                  " is missing: qcow-middle.qcow2 was found neither where its header points nor beside it.");
}

}  // namespace
}  // namespace quillon
