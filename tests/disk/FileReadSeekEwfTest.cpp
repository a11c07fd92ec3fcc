// The E01 reader beyond the layouts of the container table: the hashes it recorded
// checked against the disk, a damaged chunk, a set that lacks a segment, and an
// Ex01 image the installed libewf cannot read.
#include "disk/FileReadSeekEwf.h"

#include <gtest/gtest.h>

#include <fstream>

#include "disk/DiskHashCheck.h"
#include "support/DiskCompare.h"
#include "support/FixtureImage.h"
#include "support/RecordingHost.h"
#include "support/TempDisk.h"
#include "support/TempFolder.h"

namespace quillon {
namespace {

using test::fixture;

class EwfFolder : public ::testing::Test {
protected:
    test::TempFolder scratch;
    std::filesystem::path folder = scratch.path;
    test::RecordingHost host;
    const std::atomic<bool> stop{false};

    void copy(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            std::filesystem::copy_file(fixture(name), folder / name);
            std::filesystem::permissions(folder / name, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        }
    }
};

TEST_F(EwfFolder, RecordedHashesMatchTheDisk) {
    for (const char* name : {"mbr-gap.E01", "mbr-logical.E01"}) {
        SCOPED_TRACE(name);
        FileReadSeekEwf reader;
        ASSERT_TRUE(reader.open(fixture(name))) << reader.refusal;
        const auto checks = verifyStoredHashes(reader, host, stop);
        ASSERT_EQ(checks.size(), 2u);
        EXPECT_EQ(checks[0].algorithm, "MD5");
        EXPECT_EQ(checks[1].algorithm, "SHA1");
        for (const HashCheck& check : checks) EXPECT_TRUE(check.matches()) << check.stored << " " << check.computed;
        EXPECT_EQ(host.ranges.back(), std::make_pair(std::int64_t{0}, reader.diskSectorCount));
    }
}

// A byte changed in the middle of the second segment's chunks: that chunk fails its
// checksum, reads as zeros, and the verification says the disk could not be read.
TEST_F(EwfFolder, DamagedChunkFailsItsReadAndTheVerification) {
    copy({"mbr-gap.E01", "mbr-gap.E02", "mbr-gap.E03"});
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(folder / "mbr-gap.E02"));
    {
        std::fstream file(folder / "mbr-gap.E02", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(size / 2);
        file.put('\x5a');
    }
    FileReadSeekEwf reader;
    ASSERT_TRUE(reader.open(folder / "mbr-gap.E01")) << reader.refusal;
    bool ok = true;
    for (std::int64_t offset = 0; offset < reader.diskSectorCount * 512 && ok; offset += 1 << 20)
        test::readAt(reader, offset, 1 << 20, &ok);
    EXPECT_FALSE(ok);
    for (const HashCheck& check : verifyStoredHashes(reader, host, stop)) {
        EXPECT_FALSE(check.matches());
        EXPECT_TRUE(check.computed.empty());
    }
}

// A set that stops short names the segment it lacks, whichever it is.
TEST_F(EwfFolder, MissingSegmentIsNamed) {
    copy({"mbr-gap.E01", "mbr-gap.E03"});
    FileReadSeekEwf gap;
    EXPECT_FALSE(gap.open(folder / "mbr-gap.E01"));
    EXPECT_EQ(gap.refusal, (folder / "mbr-gap.E01").string() +
                               " cannot be read as an E01 image: its segment file mbr-gap.E02 is missing.");
    std::filesystem::remove(folder / "mbr-gap.E03");
    copy({"mbr-gap.E02"});
    FileReadSeekEwf end;
    EXPECT_FALSE(end.open(folder / "mbr-gap.E01"));
    EXPECT_NE(end.refusal.find("its segment file mbr-gap.E03 is missing."), std::string::npos) << end.refusal;
}

TEST_F(EwfFolder, Ex01IsRefusedByName) {
    test::TempDisk ex01 = test::TempDisk::copyOf(fixture("mbr-logical.E01"), ".Ex01");
    ex01.writeText(0, std::string("EVF2\r\n\x81\0", 8));
    FileReadSeekEwf reader;
    EXPECT_FALSE(reader.open(ex01.path()));
    EXPECT_NE(reader.refusal.find("it is an Ex01 image (EWF version 2), which the libewf "), std::string::npos)
        << reader.refusal;
}

}  // namespace
}  // namespace quillon
