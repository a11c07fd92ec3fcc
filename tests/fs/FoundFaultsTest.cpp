// Faults found by fuzzing, each on its reproducer in tests/fuzz/regressions (a small
// damaged volume, put on a disk of its own here), run as a person would run it.
#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

#include "base/NameCodec.h"
#include "support/CliRun.h"
#include "support/FixtureImage.h"
#include "support/ParsedVolume.h"
#include "support/TempDisk.h"

namespace quillon::test {
namespace {

constexpr int kSeconds = 20;

TempDisk reproducerDisk(const std::string& name, std::uint8_t type, std::uint32_t listedSectors = 0) {
    const auto volume = unpackedXz(std::filesystem::path(QUILLON_FUZZ_DIR) / "regressions" / (name + ".xz"));
    EXPECT_FALSE(volume.empty()) << name;
    return TempDisk::withVolume(volume, type, listedSectors);
}

void expectQuick(const std::vector<std::string>& command) {
    const MeasuredRun run = runQuillonMeasured(command, kSeconds);
    EXPECT_FALSE(run.killed) << command.front() << " ran past " << kSeconds << " s";
    EXPECT_EQ(run.status, 0) << command.front();
}

// The boot sector claims 2^62 sectors on a 4 KiB volume: the record scan reads what
// the volume row and the disk hold, not what the boot sector says.
TEST(FoundFaults, NtfsDeepModeScansNoFurtherThanTheDisk) {
    const TempDisk disk = reproducerDisk("ntfs/deep-scan-beyond-disk", 0x07);
    expectQuick({"ls", disk.path().string(), "--volume", "0", "--mode", "deep"});
}

// The root's $FILE_NAME names $Extend, one of its own folders, as its parent (one byte
// changed, 5 to 11): the root stays the root, and no folder lies below itself.
TEST(FoundFaults, NtfsRootNamingItsOwnFolderAsParentMakesNoCycle) {
    const TempDisk disk = reproducerDisk("ntfs/root-under-extend", 0x07);
    const auto volume = parseVolume(disk.path());
    ASSERT_TRUE(volume);
    const auto entries = volume->allEntries();
    EXPECT_TRUE(entries.count("$Extend"));
    for (const auto& [path, record] : entries) EXPECT_EQ(path.find("$Extend/."), std::string::npos) << path;
    const TempFolder out;
    expectQuick({"search", disk.path().string(), "--volume", "0", "e"});
    expectQuick({"recover", disk.path().string(), "--volume", "0", "--out", out.path.string(), "$Extend"});
    expectQuick({"recover", disk.path().string(), "--volume", "0", "--out", out.path.string(), "--all"});
}

// readme.txt's inode claims 16 GiB more than its 1,200 bytes of blocks: the rest is
// a hole, and it is written as one.
TEST(FoundFaults, ExtSizeBeyondTheBlocksIsWrittenAsAHole) {
    const TempDisk disk = reproducerDisk("ext/size-beyond-blocks", 0x83);
    const TempFolder out;
    expectQuick({"recover", disk.path().string(), "--volume", "0", "--out", out.path.string(), "readme.txt"});
    struct stat written {};
    ASSERT_EQ(::stat((out.path / "readme.txt").c_str(), &written), 0);
    EXPECT_EQ(written.st_size, (std::int64_t{4} << 32) + 1200);
    EXPECT_LT(written.st_blocks * 512, 1 << 20) << "the hole takes no room";
}

// A 512 KiB NTFS volume whose row says 1 MB: the Advanced search reads what the disk
// holds of its last chunk and finds the $MFT record there.
TEST(FoundFaults, AdvancedSearchReadsWhatTheDiskHoldsOfTheLastChunk) {
    const TempDisk disk = reproducerDisk("advanced-ntfs/short-last-chunk", 0x07, 2048);
    const CliRun run = runQuillon("entries " + shellQuoted(disk.path()) + " --volume 0");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("MFT_ENTRY:0"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace quillon::test
