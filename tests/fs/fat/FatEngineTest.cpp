// The FAT32, FAT16 and FAT12 engines on volumes made by mkfs.vfat and mtools, checked against
// The Sleuth Kit's listing and the files' own hashes and times, and on damaged copies.
#include "fs/fat/Fat32Class.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <sys/stat.h>

#include "base/NameCodec.h"
#include "base/TimeConvert.h"
#include "results/SaveDriver.h"
#include "support/CliRun.h"
#include "support/DamagedDisk.h"
#include "support/FixtureImage.h"
#include "support/ParsedVolume.h"
#include "support/TempDisk.h"
#include "support/TempFolder.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::Listed;

struct Partition {
    const char* image;
    int index;
    const char* name;  // the prefix of its expect files
};
constexpr Partition kPartitions[] = {
    {"fat-files.vhd", 0, "fat-files.p1"}, {"fat-files.vhd", 1, "fat-files.p2"}, {"fat12-files.vhd", 0, "fat12-files"}};

// Our listing in The Sleuth Kit's spelling: a deleted short name's lost first
// character is "_", and the 255-character name is compared as far as fls shows it.
std::map<std::string, Listed> comparable(const std::map<std::string, Listed>& listing) {
    std::map<std::string, Listed> out;
    for (const auto& [path, listed] : listing) {
        std::string spelled;
        for (std::size_t start = 0; start <= path.size();) {
            const std::size_t slash = std::min(path.find('/', start), path.size());
            std::string part = path.substr(start, slash - start);
            if (part.rfind("\uFFE5", 0) == 0) part.replace(0, 3, "_");
            spelled += (spelled.empty() ? "" : "/") + part.substr(0, 247);
            start = slash + 1;
        }
        out[spelled] = listed;
    }
    return out;
}

std::map<std::string, Listed> flsExpectation(const std::string& name) {
    auto listing = test::flsListing(name);
    // Not entries of the volume: the label and The Sleuth Kit's own virtual files.
    for (auto it = listing.begin(); it != listing.end();)
        it = it->first.find("(Volume Label Entry)") != std::string::npos || it->first.rfind("$MBR", 0) == 0 ||
                     it->first.rfind("$FAT", 0) == 0
                 ? listing.erase(it)
                 : std::next(it);
    return listing;
}

using test::TempFolder;

TEST(FatEngine, ListsWhatTheSleuthKitListsWithTheSameDeletedStates) {
    for (const Partition& partition : kPartitions) {
        SCOPED_TRACE(partition.name);
        const auto volume = test::parseVolume(test::fixture(partition.image), partition.index);
        ASSERT_TRUE(volume);
        // The recycle bin's items carry their former names here (tested on their own).
        auto ours = comparable(test::listingOf(*volume));
        auto theirs = flsExpectation(std::string(partition.name) + ".fls");
        std::erase_if(ours, [](const auto& entry) { return entry.first.rfind("$RECYCLE.BIN/", 0) == 0; });
        std::erase_if(theirs, [](const auto& entry) { return entry.first.rfind("$RECYCLE.BIN/", 0) == 0; });
        test::expectSameListing(ours, theirs);
    }
}

TEST(FatEngine, SizesAttributesAndTheFolderTest) {
    const auto volume = test::parseVolume(test::fixture("fat-files.vhd"), 0);
    ASSERT_TRUE(volume);
    const auto entries = volume->allEntries();
    for (const auto& file : test::expectedFiles("fat-files.p1.files.sha256")) {
        if (!entries.count(file.path)) continue;
        EXPECT_EQ(volume->engine->facts(entries.at(file.path)).size, file.size) << file.path;
    }
    EXPECT_TRUE(volume->engine->isFolder(entries.at("Private Stuff"))) << "a hidden folder is a folder";
    EXPECT_EQ(volume->engine->facts(entries.at("hidden.txt")).attributes, "-H-A");
    EXPECT_EQ(volume->engine->facts(entries.at("readonly.txt")).attributes, "-R-A");
    const auto labels = volume->topLevelLabels();
    EXPECT_EQ(std::count(labels.begin(), labels.end(), u"FAT32FILES"), 0) << "the volume label is no file";
    EXPECT_EQ(std::count(labels.begin(), labels.end(), u"readonly.txt"), 1) << "read-only files show at the top";
}

// Every live file and every deleted file whose clusters are still free comes back
// with its content and its modification time.
TEST(FatEngine, SavedFilesHaveTheirContentAndTimes) {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    for (const Partition& partition : kPartitions) {
        SCOPED_TRACE(partition.name);
        const auto volume = test::parseVolume(test::fixture(partition.image), partition.index);
        ASSERT_TRUE(volume);
        TempFolder output;
        test::saveEverything(*volume, output.path);
        std::set<std::string> recycled;
        std::ifstream recycle(fs::path(QUILLON_EXPECT_DIR) / (std::string(partition.name) + ".recycle"));
        for (std::string line; std::getline(recycle, line);)
            if (line.substr(line.find('\t') + 1) != "-") recycled.insert(line.substr(0, line.find('\t')));
        const auto deleted = test::expectedFiles(std::string(partition.name) + ".deleted");
        std::size_t checked = 0;
        for (const auto& file : test::expectedFiles(std::string(partition.name) + ".files.sha256")) {
            if (recycled.count(file.path) || file.path.find("$RDIR001") != std::string::npos || file.path.size() > 250)
                continue;
            EXPECT_EQ(test::sha256Of(output.path / file.path), file.sha) << file.path;
            ++checked;
        }
        EXPECT_GT(checked, 3000u);
        // Deleted files: long names keep their first character, short ones lose it.
        for (const auto& file : deleted) {
            if (file.sha == "-") continue;
            const fs::path original(file.path);
            fs::path saved = output.path / original;
            if (!fs::exists(saved))
                saved = output.path / original.parent_path() / ("\uFFE5" + original.filename().string().substr(1));
            EXPECT_EQ(test::sha256Of(saved), file.sha) << file.path;
        }
        std::ifstream times(fs::path(QUILLON_EXPECT_DIR) / (std::string(partition.name) + ".mtimes"));
        std::size_t timed = 0;
        for (std::string line; std::getline(times, line);) {
            const std::string path = line.substr(0, line.find('\t'));
            if (recycled.count(path) || path.find("$RDIR001") != std::string::npos || path.size() > 250) continue;
            EXPECT_EQ(line.substr(line.find('\t') + 1), test::utcModified(output.path / path)) << path;
            ++timed;
        }
        EXPECT_GT(timed, 3000u);
    }
    ::unsetenv("TZ");
    ::tzset();
}

TEST(FatEngine, RecycledItemsShowTheirFormerNamesOnFat32AndExFat) {
    for (const auto& [image, expect] : {std::pair{"fat-files.vhd", "fat-files.p1.recycle"},
                                        std::pair{"exfat-files.vhd", "exfat-files.recycle"}}) {
        SCOPED_TRACE(image);
        const auto volume = test::parseVolume(test::fixture(image), 0);
        ASSERT_TRUE(volume);
        const auto entries = volume->allEntries();
        std::ifstream in(fs::path(QUILLON_EXPECT_DIR) / expect);
        int renamed = 0;
        for (std::string line; std::getline(in, line);) {
            const std::string item = line.substr(0, line.find('\t'));
            const std::string former = line.substr(line.find('\t') + 1);
            const std::string folder = item.substr(0, item.rfind('/'));
            if (former == "-") {
                EXPECT_TRUE(entries.count(item)) << "a $I file of 2,048 bytes is not used";
                continue;
            }
            EXPECT_TRUE(entries.count(folder + "/" + former)) << former;
            ++renamed;
        }
        EXPECT_EQ(renamed, 4);
    }
}

TEST(FatEngine, DamagedVolumesGiveFewerEntriesNeverACrash) {
    const auto raw = test::qemuRawDisk("fat-files.vhd");
    ASSERT_FALSE(raw.empty());
    test::TempDisk disk = test::TempDisk::copyOf(raw, ".img");
    const std::int64_t volume = 2048 * 512;
    const std::int64_t fat = volume + 32 * 512;  // reserved sectors of mkfs.vfat's FAT32
    // A loop in the root's chain, a folder chain pointing at itself, and a cluster
    // number far beyond the volume.
    disk.writeLe32(fat + 4 * 2, 2);
    disk.writeLe32(fat + 4 * 18, 18);
    disk.writeLe32(fat + 4 * 19, 0x0FFFFFF0);
    const auto parsed = test::parseVolume(disk.path(), 0);
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->topLevelLabels().empty());
    TempFolder output;
    parsed->tree.setCheck(parsed->engine->volumeItem, true);
    SaveDriver(*parsed->engine, parsed->control, parsed->host).saveChecked(parsed->tree, output.path);

    // A boot sector whose parameter block makes no sense is refused with the message.
    disk.writeLe16(volume + 11, 100);
    const auto refused = test::parseVolume(disk.path(), 0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->host.messages, (std::vector<std::string>{"Selected Drive is not in Fat32 Format"}));
    EXPECT_TRUE(refused->topLevelLabels().empty());
}

// FAT12 is the kind of fewer than 4085 clusters: a FAT16 volume named FAT12 is refused
// rather than read with 12-bit entries.
TEST(FatEngine, Fat12TakesOnlyVolumesOfItsClusterCount) {
    const auto fat12 = test::parseVolume(test::fixture("fat12-files.vhd"), 0);
    ASSERT_TRUE(fat12);
    EXPECT_EQ(fat12->volume.fileSystem, "FAT12");
    EXPECT_FALSE(fat12->topLevel().empty());
    auto fat16 = test::prepareVolume(test::fixture("fat-files.vhd"), 1, "FAT12");
    ASSERT_TRUE(fat16);
    EXPECT_FALSE(fat16->parse(fat16->host, RecoveryMode::Standard));
    EXPECT_EQ(fat16->host.messages, (std::vector<std::string>{"Selected Drive is not in Fat12 Format"}));
}

// exFAT, filled through exfat-fuse running at UTC-03:30: stamps carry that offset.
std::map<std::string, Listed> exfatFlsExpectation() {
    auto listing = flsExpectation("exfat-files.fls");
    listing.erase("$ALLOC_BITMAP");
    listing.erase("$UPCASE_TABLE");
    return listing;
}

TEST(ExFatEngine, ListsWhatTheSleuthKitListsWithTheSameDeletedStates) {
    const auto volume = test::parseVolume(test::fixture("exfat-files.vhd"), 0);
    ASSERT_TRUE(volume);
    auto ours = test::listingOf(*volume);
    auto theirs = exfatFlsExpectation();
    std::erase_if(ours, [](const auto& entry) { return entry.first.rfind("$RECYCLE.BIN/", 0) == 0; });
    std::erase_if(theirs, [](const auto& entry) { return entry.first.rfind("$RECYCLE.BIN/", 0) == 0; });
    EXPECT_GT(theirs.size(), 800u);
    test::expectSameListing(ours, theirs);
}

// Live files in FAT chains and in one piece, folders in both, a root of eight
// clusters, and the deleted files whose clusters lie in one piece.
TEST(ExFatEngine, SavedFilesHaveTheirContentAndUtcTimes) {
    const auto volume = test::parseVolume(test::fixture("exfat-files.vhd"), 0);
    ASSERT_TRUE(volume);
    TempFolder output;
    test::saveEverything(*volume, output.path);
    std::set<std::string> recycled;
    std::ifstream recycle(fs::path(QUILLON_EXPECT_DIR) / "exfat-files.recycle");
    for (std::string line; std::getline(recycle, line);)
        if (line.substr(line.find('\t') + 1) != "-") recycled.insert(line.substr(0, line.find('\t')));
    std::size_t checked = 0;
    for (const auto& file : test::expectedFiles("exfat-files.files.sha256")) {
        if (recycled.count(file.path) || file.path.find("$RDIR001") != std::string::npos) continue;
        EXPECT_EQ(test::sha256Of(output.path / file.path), file.sha) << file.path;
        ++checked;
    }
    EXPECT_GT(checked, 800u);
    for (const auto& file : test::expectedFiles("exfat-files.deleted")) {
        // Its chain was cleared and a live file sits between its pieces: read in one
        // run from its first cluster, it takes that file's cluster in.
        if (file.sha == "-" || file.path == "gone-fragmented.bin") continue;
        EXPECT_EQ(test::sha256Of(output.path / file.path), file.sha) << file.path;
    }
    std::ifstream times(fs::path(QUILLON_EXPECT_DIR) / "exfat-files.mtimes");
    std::size_t timed = 0;
    for (std::string line; std::getline(times, line);) {
        const std::string path = line.substr(0, line.find('\t'));
        if (recycled.count(path) || path.find("$RDIR001") != std::string::npos) continue;
        EXPECT_EQ(line.substr(line.find('\t') + 1), test::utcModified(output.path / path)) << path;
        ++timed;
    }
    EXPECT_GT(timed, 800u);
}

TEST(ExFatEngine, ListsStampsAsWrittenAndSizesOfEveryPiece) {
    const auto volume = test::parseVolume(test::fixture("exfat-files.vhd"), 0);
    ASSERT_TRUE(volume);
    const auto entries = volume->allEntries();
    // 16:54:25 UTC, written as 13:24:24 and 100 hundredths at -03:30.
    const EntryFacts csv = volume->engine->facts(entries.at("Docs/Projects/2024/Q1/data.csv"));
    ASSERT_TRUE(csv.modified);
    EXPECT_TRUE(csv.modified->zoneless);
    EXPECT_EQ(iso8601(csv.modified->time), "2024-01-24T13:24:25Z") << "the stamp as written, no zone";
    EXPECT_EQ(csv.modified->utcOffsetMinutes, -210);
    EXPECT_EQ(csv.attributes, "-A");
    std::ifstream streams(fs::path(QUILLON_EXPECT_DIR) / "exfat-files.streams");
    for (std::string path, state, flags, valid, size, clusters; streams >> std::quoted(path);) {
        streams >> state >> flags >> valid >> size;
        std::getline(streams, clusters);
        if (path == "/") continue;
        ASSERT_TRUE(entries.count(path)) << path;
        if (!volume->engine->isFolder(entries.at(path))) {
            EXPECT_EQ(volume->engine->facts(entries.at(path)).size, std::stoull(size)) << path;
        }
    }
    const auto labels = volume->topLevelLabels();
    EXPECT_EQ(std::count(labels.begin(), labels.end(), u"EXFATFILES"), 0) << "the volume label is no file";
}

TEST(ExFatEngine, DamagedVolumesGiveFewerEntriesNeverACrash) {
    const auto raw = test::qemuRawDisk("exfat-files.vhd");
    ASSERT_FALSE(raw.empty());
    test::TempDisk disk = test::TempDisk::copyOf(raw, ".img");
    const std::int64_t volume = 2048 * 512;
    const std::int64_t fat = volume + 2048 * 512;
    // The root's chain turns back on itself after two clusters; another chain runs
    // off the end of the volume.
    disk.writeLe32(fat + 4 * 63, 5);
    disk.writeLe32(fat + 4 * 15, 0x7FFFFFF0);
    const auto parsed = test::parseVolume(disk.path(), 0);
    ASSERT_TRUE(parsed);
    const auto entries = parsed->allEntries();
    EXPECT_TRUE(entries.count("r000.txt")) << "the root's first clusters are still read";
    EXPECT_LT(entries.size(), 860u);
    TempFolder output;
    parsed->tree.setCheck(parsed->engine->volumeItem, true);
    SaveDriver(*parsed->engine, parsed->control, parsed->host).saveChecked(parsed->tree, output.path);
    for (const auto& file : test::expectedFiles("exfat-files.files.sha256"))
        if (file.path == "r000.txt") {
            EXPECT_EQ(test::sha256Of(output.path / file.path), file.sha);
        }

    // A cluster heap said to start beyond the volume is refused.
    disk.writeLe32(volume + 88, 0x7FFFFFFF);
    const auto refused = test::parseVolume(disk.path(), 0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->host.messages, (std::vector<std::string>{"Selected Drive is not in exFat Format"}));
}

}  // namespace
}  // namespace quillon
