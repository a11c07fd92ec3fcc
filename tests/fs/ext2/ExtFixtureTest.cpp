// The ext2/3/4 engine through the command line, on volumes made by mke2fs, debugfs and
// the kernel: the listing against The Sleuth Kit's, and every file saved with the
// content and time it was written with (sparse ones against the original file).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/CliRun.h"
#include "support/FixtureImage.h"
#include "support/ParsedVolume.h"
#include "support/TempDisk.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::Listed;

struct ExtVolume {
    int volume;
    const char* name;  // the prefix of its expect files
};
constexpr ExtVolume kVolumes[] = {
    {0, "ext-files.p1"},  // ext2, 1 KiB blocks: every block-map level, a folder past 12 blocks
    {1, "ext-files.p2"},  // ext3
    {2, "ext-files.p3"},  // ext4: 64-bit descriptors, extent trees, htree, three groups
    {3, "ext-files.p4"},  // ext2 without the filetype feature
};

// A name that is not UTF-8 (Latin-1 "café") is shown with the byte escaped.
const std::string kLatin1Name = "latin1-caf\xE9.txt";
const std::string kLatin1Shown = "latin1-caf\\xE9.txt";

std::string shownPath(const std::string& path) { return path == kLatin1Name ? kLatin1Shown : path; }

std::string lsOf(const ExtVolume& volume, const std::string& more = "") {
    const auto run = test::runQuillon("ls " + test::shellQuoted(test::fixture("ext-files.vhd")) + " --volume " +
                                      std::to_string(volume.volume) + " --recursive --json" + more);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    return run.out;
}

// fls's listing in ours: the removed entry fls reads into the hidden fields after an
// htree root's ".." ("many/^", "(realloc)") is no entry at all.
std::map<std::string, Listed> flsExpectation(const std::string& name) {
    std::ifstream in(fs::path(QUILLON_EXPECT_DIR) / (name + ".fls"));
    std::stringstream kept;
    for (std::string line; std::getline(in, line);) {
        if (line.find("(realloc):") != std::string::npos && line.ends_with("/^")) continue;
        kept << line << '\n';
    }
    std::map<std::string, Listed> out;
    for (const auto& [path, listed] : test::flsListing(kept)) out[test::withBackslashes(shownPath(path))] = listed;
    return out;
}

// The value of `key` in each .layout line that has it ("deleted=kept", "target=...",
// the target running to the line's end).
std::map<std::string, std::string> layoutValues(const std::string& name, const std::string& key) {
    std::ifstream in(fs::path(QUILLON_EXPECT_DIR) / (name + ".layout"));
    std::map<std::string, std::string> out;
    const std::string field = " " + key + "=";
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find(field);
        if (at == std::string::npos) continue;
        const auto start = at + field.size();
        const auto end = key == "target" ? std::string::npos : line.find(' ', start);
        out[line.substr(0, line.find('\t'))] = line.substr(start, end == std::string::npos ? end : end - start);
    }
    return out;
}

TEST(ExtFixture, LsListsWhatTheSleuthKitListsWithTheSameDeletedStates) {
    for (const ExtVolume& volume : kVolumes) {
        SCOPED_TRACE(volume.name);
        const std::string json = lsOf(volume);
        // Links, fast and in a block, with the target they hold.
        std::map<std::string, std::string> targets;
        for (const auto& [path, target] : layoutValues(volume.name, "target")) targets[test::withBackslashes(path)] = target;
        EXPECT_EQ(test::lsJsonLinks(json), targets);
        auto ours = test::lsJsonListing(json);
        EXPECT_EQ(ours.erase("."), 1u) << "the root's own entry stands for the volume";
        const auto theirs = flsExpectation(volume.name);
        EXPECT_GE(theirs.size(), 10u);
        test::expectSameListing(ours, theirs);
    }
}

// Hard links are two names of one file; the copies a folder block keeps of entries
// that moved (an htree split) are no removed files.
TEST(ExtFixture, EveryNameOfAFileIsListedAndMovedEntriesAreNotRemovedOnes) {
    const auto ours = test::lsJsonListing(lsOf(kVolumes[2]));
    EXPECT_TRUE(ours.count("Docs\\readme.txt"));
    EXPECT_TRUE(ours.count("links\\readme-hard.txt"));
    std::size_t many = 0;
    for (const auto& [path, listed] : ours)
        if (path.rfind("many\\", 0) == 0) {
            ++many;
            EXPECT_FALSE(listed.deleted) << path;
        }
    EXPECT_EQ(many, 3000u);
}

TEST(ExtFixture, RecoverWritesEveryLiveFileWithItsContentAndTime) {
    for (const ExtVolume& volume : kVolumes) {
        SCOPED_TRACE(volume.name);
        test::TempFolder output;
        const auto run = test::runQuillon("recover " + test::shellQuoted(test::fixture("ext-files.vhd")) + " --volume " +
                                          std::to_string(volume.volume) + " --all --out " +
                                          test::shellQuoted(output.path));
        EXPECT_NE(run.out.find(" files written, "), std::string::npos) << run.out << run.err;
        std::size_t checked = 0;
        for (const auto& file : test::expectedFiles(std::string(volume.name) + ".files.sha256")) {
            EXPECT_EQ(test::sha256Of(output.path / shownPath(file.path)), file.sha) << file.path;
            ++checked;
        }
        EXPECT_GE(checked, 3u);
        for (const auto& [path, target] : layoutValues(volume.name, "target")) {
            EXPECT_TRUE(fs::is_symlink(output.path / path)) << path;
            EXPECT_EQ(fs::read_symlink(output.path / path).string(), target) << path;
        }
        std::ifstream times(fs::path(QUILLON_EXPECT_DIR) / (std::string(volume.name) + ".mtimes"));
        for (std::string line; std::getline(times, line);) {
            const std::string path = line.substr(0, line.find('\t'));
            EXPECT_EQ(test::utcModified(output.path / shownPath(path)), line.substr(line.find('\t') + 1)) << path;
        }
        // A removed file whose inode still lists its blocks comes back whole; one whose
        // inode was cleared is not written at all.
        const auto how = layoutValues(volume.name, "deleted");
        for (const auto& file : test::expectedFiles(std::string(volume.name) + ".deleted")) {
            if (file.sha == "-") continue;  // a folder
            const std::string kind = how.count(file.path) ? how.at(file.path) : "";
            if (kind == "kept") {
                EXPECT_EQ(test::sha256Of(output.path / file.path), file.sha) << file.path;
            } else {
                EXPECT_FALSE(fs::exists(output.path / file.path)) << file.path << " deleted=" << kind;
            }
        }
    }
}

// A partition of less than a megabyte is listed as "0 MB"; its superblock is still read.
TEST(ExtFixture, AVolumeUnderAMegabyteIsRead) {
    test::TempDisk disk = test::TempDisk::copyOf(test::qemuRawDisk("ext-files.vhd"), ".img");
    disk.writeLe32(446 + 3 * 16 + 12, 2000);  // partition 4: 2000 sectors
    const auto volume = test::parseVolume(disk.path(), 3);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->volume.sizeText.find("0 "), 0u) << volume->volume.sizeText;
    const auto entries = volume->allEntries();
    EXPECT_TRUE(entries.count("Docs/readme.txt")) << entries.size() << " entries, first " << (entries.empty() ? "" : entries.begin()->first);
}

// The sector a partition of the raw disk starts at, from its MBR entry.
std::int64_t partitionStart(const test::TempDisk& disk, int partition) {
    const auto entry = disk.read(446 + 16 * partition + 8, 4);
    return entry[0] | entry[1] << 8 | entry[2] << 16 | std::int64_t{entry[3]} << 24;
}

// The superblock's count of free inodes is kept up to date lazily by the kernel; it
// only sizes the engine's arrays, so any value lists the same entries.
TEST(ExtFixture, TheFreeInodeCountChangesNothingListed) {
    for (const int volume : {0, 2}) {
        const auto expected = test::parseVolume(test::qemuRawDisk("ext-files.vhd"), volume)->allEntries();
        ASSERT_GT(expected.size(), 20u);
        for (const std::uint32_t freeCount : {0u, 12u, 0xFFFFFFFFu}) {
            test::TempDisk disk = test::TempDisk::copyOf(test::qemuRawDisk("ext-files.vhd"), ".img");
            disk.writeLe32(partitionStart(disk, volume) * 512 + 1024 + 16, freeCount);
            const auto parsed = test::parseVolume(disk.path(), volume);
            ASSERT_TRUE(parsed);
            const auto entries = parsed->allEntries();
            EXPECT_EQ(entries.size(), expected.size()) << "volume " << volume << ", free count " << freeCount;
            EXPECT_TRUE(std::equal(entries.begin(), entries.end(), expected.begin(), expected.end(),
                                   [](const auto& a, const auto& b) { return a.first == b.first; }))
                << "volume " << volume << ", free count " << freeCount;
        }
    }
}

// A live entry naming an inode that was never used (here inode 3, which sits at the
// key of the volume's top record) names nothing: the rest of the volume is unchanged.
TEST(ExtFixture, ALiveNameOfANeverUsedInodeIsLeftOut) {
    test::TempDisk disk = test::TempDisk::copyOf(test::qemuRawDisk("ext-files.vhd"), ".img");
    const std::int64_t start = partitionStart(disk, 2) * 512;
    // The root folder's entry of readonly.txt: name length 12, type 1 (file), name.
    const std::string wanted = std::string("\x0C\x01") + "readonly.txt";
    const auto bytes = disk.read(start, 8 << 20);
    const auto found = std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end());
    ASSERT_NE(found, bytes.end());
    disk.writeLe32(start + (found - bytes.begin()) - 6, 3);

    auto expected = test::parseVolume(test::qemuRawDisk("ext-files.vhd"), 2)->allEntries();
    ASSERT_EQ(expected.erase("readonly.txt"), 1u);
    const auto parsed = test::parseVolume(disk.path(), 2);
    ASSERT_TRUE(parsed);
    const auto entries = parsed->allEntries();
    EXPECT_EQ(entries.size(), expected.size());
    EXPECT_TRUE(std::equal(entries.begin(), entries.end(), expected.begin(), expected.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }));
}

}  // namespace
}  // namespace quillon
