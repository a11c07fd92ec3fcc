// The Advanced mode of the NTFS and FAT-family engines on fixture volumes damaged the
// way users meet them (boot sectors zeroed, the $MFT's record or the first FAT copy
// destroyed), and on small disks made for the searches' limits.
#include <gtest/gtest.h>

#include <cstdio>

#include "base/WorkerControl.h"
#include "disk/openImage.h"
#include "results/Presentation.h"
#include "results/VolumeWorkspace.h"
#include "volumes/Partition.h"

#include "base/ByteView.h"
#include "fs/AdvancedInput.h"
#include "fs/fat/Fat16Class.h"
#include "fs/fat/FatEngine.h"
#include "fs/fat/Fat64Class.h"
#include "fs/ntfs/ntfs.h"
#include "support/CliRun.h"
#include "support/DamagedDisk.h"
#include "support/FixtureImage.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kVolumeStart = 2048 * 512;         // ntfs-files, fat-files p1, exfat-files, fat12-files
constexpr std::int64_t kFat16Start = 534528LL * 512;      // fat-files p2
constexpr std::int64_t kMiB = 1 << 20;

// The share of a fixture's live files saved with their content, leaving out the
// recycle bin, whose items the recycle pass renames.
test::Share liveShare(const std::string& expectList, const fs::path& output) {
    test::Share share;
    for (const test::ExpectedFile& file : test::expectedFiles(expectList)) {
        if (file.path.rfind("$RECYCLE.BIN/", 0) == 0) continue;
        ++share.total;
        if (test::sha256Of(output / file.path) == file.sha) ++share.same;
    }
    std::printf("[ share    ] %s: %zu of %zu live files byte-identical\n", expectList.c_str(), share.same, share.total);
    return share;
}

std::vector<std::uint8_t> sector(const test::TempDisk& disk, std::int64_t offset) { return disk.read(offset, 512); }

// One Advanced run with `choice`, as the screen's Parse button starts it.
void runAdvanced(test::ParsedVolume& volume, const AdvancedChoice& choice) {
    volume.engine->chooseAdvanced(choice);
    volume.parse(volume.host, RecoveryMode::Advanced);
}

// Saves everything the volume shows and expects more than `atLeast` live files of the
// list, every one byte-identical.
void expectEveryLiveFileSaved(test::ParsedVolume& volume, const std::string& expectList, std::size_t atLeast) {
    test::TempFolder output;
    test::saveEverything(volume, output.path);
    const test::Share share = liveShare(expectList, output.path);
    EXPECT_GT(share.total, atLeast);
    EXPECT_EQ(share.same, share.total);
}

// Where an NTFS boot sector at `start` puts the $MFT and its mirror, volume-relative.
struct NtfsLayout {
    std::int64_t clusterSize = 0;
    std::int64_t mft = 0;
    std::int64_t mirror = 0;
};
NtfsLayout ntfsLayout(const test::TempDisk& disk, std::int64_t start = kVolumeStart) {
    const std::vector<std::uint8_t> boot = sector(disk, start);
    const ByteView bootView(boot.data(), boot.size());
    NtfsLayout layout;
    layout.clusterSize = std::int64_t{bootView.le16(0x0B)} * bootView.u8(0x0D);
    layout.mft = static_cast<std::int64_t>(bootView.le64(0x30)) * layout.clusterSize;
    layout.mirror = static_cast<std::int64_t>(bootView.le64(0x38)) * layout.clusterSize;
    return layout;
}

std::unique_ptr<test::ParsedVolume> parseAdvanced(const fs::path& image, int index, const AdvancedChoice& choice,
                                                  const std::string& fileSystem = "") {
    auto volume = test::prepareVolume(image, index, fileSystem);
    if (!volume) return nullptr;
    volume->engine->findStructures(0);
    runAdvanced(*volume, choice);
    return volume;
}

// An MBR with one partition of `type` from sector 2048 to the disk's end.
void writeMbr(test::TempDisk& disk, std::uint8_t type, std::int64_t diskBytes) {
    disk.write(446 + 4, std::vector<std::uint8_t>{type});
    disk.writeLe32(446 + 8, 2048);
    disk.writeLe32(446 + 12, static_cast<std::uint32_t>(diskBytes / 512 - 2048));
    disk.write(510, std::vector<std::uint8_t>{0x55, 0xAA});
}

TEST(NtfsAdvanced, ZeroedBootSectorAndMftRecordRecoverEveryFileThroughTheMirrorCopy) {
    test::TempDisk disk = test::rawCopyOf("ntfs-files.vhd");
    const auto [clusterSize, mft, mirror] = ntfsLayout(disk);
    test::zeroBytes(disk, kVolumeStart, 512);
    test::zeroBytes(disk, kVolumeStart + mft, 1024);

    auto volume = test::prepareVolume(disk.path(), 0);
    ASSERT_TRUE(volume);
    const AdvancedOffer offer = volume->engine->findStructures(0);
    // The mirror's copy of the $MFT record is offered; the $MFTMirr record is not.
    EXPECT_EQ(offer.entryPositions, std::vector<std::int64_t>{mirror});
    EXPECT_EQ(offer.entryItems(), std::vector<std::string>{"MFT_ENTRY:0"});
    EXPECT_EQ(offer.sectorsPerCluster, (std::vector<std::string>{"8", "4", "2", "16", "32", "64"}));
    EXPECT_EQ(advancedOfferMessage(offer), "Number of MFT-ENTRY found = 1 . Please select the choice from combo box and click "
                             "Parse button to proceed.");
    runAdvanced(*volume, {0, "8", -1});
    EXPECT_FALSE(volume->control.busy);
    expectEveryLiveFileSaved(*volume, "ntfs-files.files.sha256", 3000);
}

// NTFS takes a cluster choice of up to 4096 sectors (clusters of 2 MiB). A larger one
// is ignored: the clusters are the size the boot sector states, else 4096 bytes,
// whatever an earlier run chose.
TEST(NtfsAdvanced, AClusterChoiceAboveTheLargestIsIgnored) {
    test::TempDisk disk = test::rawCopyOf("ntfs-files.vhd");
    const auto [clusterSize, mft, mirror] = ntfsLayout(disk);
    ASSERT_EQ(clusterSize, 4096);
    test::zeroBytes(disk, kVolumeStart + mft, 1024);

    // The boot sector states 16 sectors per cluster, which is wrong for this volume.
    disk.write(kVolumeStart + 0x0D, std::vector<std::uint8_t>{16});
    {
        auto volume = test::prepareVolume(disk.path(), 0);
        ASSERT_TRUE(volume);
        ASSERT_EQ(volume->engine->findStructures(0).entryPositions.size(), 1u);
        auto& engine = static_cast<ntfs&>(*volume->engine);
        runAdvanced(*volume, {0, "16", -1});
        const auto stated = volume->allEntries();
        runAdvanced(*volume, {0, "8", -1});
        EXPECT_EQ(engine.clusterSize, 4096);
        EXPECT_TRUE(volume->allEntries().count("Docs"));
        runAdvanced(*volume, {0, "4097", -1});
        EXPECT_EQ(engine.clusterSize, 8192);
        EXPECT_EQ(volume->allEntries(), stated);
        EXPECT_FALSE(volume->control.busy);
    }

    // Without a boot sector: 4096 bytes, which this volume has.
    test::zeroBytes(disk, kVolumeStart, 512);
    auto volume = test::prepareVolume(disk.path(), 0);
    ASSERT_TRUE(volume);
    ASSERT_EQ(volume->engine->findStructures(0).entryPositions.size(), 1u);
    auto& engine = static_cast<ntfs&>(*volume->engine);
    runAdvanced(*volume, {0, "8", -1});
    const auto right = volume->allEntries();
    EXPECT_GT(right.size(), 3000u);
    runAdvanced(*volume, {0, "2", -1});
    EXPECT_EQ(engine.clusterSize, 1024);
    for (const char* beyond : {"4097", "8192", "9223372036854775807"}) {
        SCOPED_TRACE(beyond);
        runAdvanced(*volume, {0, beyond, -1});
        EXPECT_EQ(engine.clusterSize, 4096);
        EXPECT_EQ(volume->allEntries(), right);
        EXPECT_FALSE(volume->control.busy);
    }
    // The largest choice is taken, and the run ends.
    runAdvanced(*volume, {0, "4096", -1});
    EXPECT_EQ(engine.clusterSize, 2 << 20);
    EXPECT_FALSE(volume->control.busy);
    EXPECT_NE(volume->allEntries(), right);
}

TEST(NtfsAdvanced, AHealthyVolumeOffersItsMftOnceAndAnotherRunReplacesTheTree) {
    auto volume = test::prepareVolume(test::fixture("ntfs-files.vhd"), 0);
    ASSERT_TRUE(volume);
    const AdvancedOffer offer = volume->engine->findStructures(-5);
    ASSERT_EQ(offer.entryPositions.size(), 1u);
    auto& engine = static_cast<ntfs&>(*volume->engine);
    // A wrong cluster size reads the wrong clusters: no root, the volume item alone.
    runAdvanced(*volume, {0, "2", -1});
    EXPECT_EQ(engine.clusterSize, 1024);
    const std::size_t wrongTopLevel = volume->topLevel().size();
    runAdvanced(*volume, {0, "8", -1});
    EXPECT_EQ(engine.clusterSize, 4096);
    EXPECT_NE(volume->topLevel().size(), wrongTopLevel);
    const auto labels = volume->topLevelLabels();
    EXPECT_EQ(std::count(labels.begin(), labels.end(), u"ORPHAN_ENTRY"), 1);
    EXPECT_NE(std::find(labels.begin(), labels.end(), u"Docs"), labels.end());
    // A choice that names no found record leaves the volume item alone.
    runAdvanced(*volume, {7, "8", -1});
    EXPECT_FALSE(volume->control.busy);
}

// The results screen parses with an engine of its own that adopts what the
// advanced-input screen's engine found: the same tree.
TEST(NtfsAdvanced, AFreshEngineThatAdoptsTheOfferBuildsTheSameTree) {
    struct Case {
        const char* image;
        int index;
        AdvancedChoice choice;
    };
    for (const Case& one : {Case{"ntfs-files.vhd", 0, {0, "8", -1}}, Case{"fat-files.vhd", 0, {1, "8", -1}},
                            Case{"fat-files.vhd", 1, {0, "4", -1}}, Case{"exfat-files.vhd", 0, {0, "3", 0}}}) {
        SCOPED_TRACE(one.image + std::to_string(one.index));
        auto searching = test::prepareVolume(test::fixture(one.image), one.index);
        auto adopting = test::prepareVolume(test::fixture(one.image), one.index);
        ASSERT_TRUE(searching && adopting);
        const AdvancedOffer offer = searching->engine->findStructures(0);
        runAdvanced(*searching, one.choice);
        adopting->engine->adoptOffer(offer);
        runAdvanced(*adopting, one.choice);
        const auto expected = searching->allEntries();
        EXPECT_GT(expected.size(), 800u);
        const auto got = adopting->allEntries();
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin(), got.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }));
    }
}

// Copies of the first eight records of a real $MFT ($MFT .. $Boot) laid out at the
// given volume offsets of a bare NTFS partition.
test::TempDisk diskWithMftCopies(const std::vector<std::int64_t>& offsets, std::int64_t diskBytes) {
    test::TempDisk source = test::rawCopyOf("ntfs-small.vhd");
    const std::vector<std::uint8_t> records = source.read(kVolumeStart + ntfsLayout(source).mft, 8 * 1024);
    test::TempDisk disk = test::TempDisk::sparse(diskBytes);
    writeMbr(disk, 0x07, diskBytes);
    for (const std::int64_t offset : offsets) disk.write(kVolumeStart + offset, records);
    return disk;
}

TEST(NtfsAdvanced, TheSearchEndsAfterTheChunkInWhichTheLimitWasReached) {
    // Four in the first 10 MiB chunk, one in the next: the default limit of 3 is met
    // inside the first chunk, which is still searched to its end.
    {
        test::TempDisk disk = diskWithMftCopies({1 * kMiB, 2 * kMiB, 3 * kMiB, 4 * kMiB, 15 * kMiB}, 40 * kMiB);
        auto volume = test::prepareVolume(disk.path(), 0);
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->engine->findStructures(0).entryPositions,
                  (std::vector<std::int64_t>{1 * kMiB, 2 * kMiB, 3 * kMiB, 4 * kMiB}));
    }
    // One per chunk: twelve found with a limit of 12, in volume order; the eleventh is
    // MFT_ENTRY:10, listed after MFT_ENTRY:9, and choosing it parses from it.
    std::vector<std::int64_t> offsets;
    for (int k = 0; k < 13; ++k) offsets.push_back(k * 10 * kMiB + 5 * kMiB);
    test::TempDisk disk = diskWithMftCopies(offsets, 140 * kMiB);
    auto volume = test::prepareVolume(disk.path(), 0);
    ASSERT_TRUE(volume);
    const AdvancedOffer offer = volume->engine->findStructures(12);
    ASSERT_EQ(offer.entryPositions.size(), 12u);
    const auto items = offer.entryItems();
    EXPECT_EQ(items[9], "MFT_ENTRY:9");
    EXPECT_EQ(items[10], "MFT_ENTRY:10");
    EXPECT_EQ(offer.entryPositions[10], offsets[10]);
    auto& engine = static_cast<ntfs&>(*volume->engine);
    EXPECT_TRUE(engine.useFoundMftEntry(10));
    EXPECT_FALSE(engine.useFoundMftEntry(12));
    // Below 1 means 3.
    EXPECT_EQ(volume->engine->findStructures(0).entryPositions.size(), 3u);
    EXPECT_EQ(advancedSearchLimit(-2), 3);
    EXPECT_EQ(advancedSearchLimit(7), 7);
}

TEST(FatAdvanced, Fat32WithZeroedBootSectorAndFirstFatRecoversItsFiles) {
    test::TempDisk disk = test::rawCopyOf("fat-files.vhd");
    const std::vector<std::uint8_t> boot = sector(disk, kVolumeStart);
    const ByteView bootView(boot.data(), boot.size());
    const std::int64_t fatOffset = std::int64_t{bootView.le16(14)} * 512;
    const std::int64_t fatBytes = std::int64_t{bootView.le32(36)} * 512;
    test::zeroBytes(disk, kVolumeStart, 512);
    test::zeroBytes(disk, kVolumeStart + fatOffset, fatBytes);

    auto volume = test::prepareVolume(disk.path(), 0);
    ASSERT_TRUE(volume);
    const AdvancedOffer offer = volume->engine->findStructures(0);
    EXPECT_EQ(offer.entryPositions, std::vector<std::int64_t>{fatOffset + fatBytes});
    EXPECT_EQ(offer.entryItems(), std::vector<std::string>{"FAT32_ENTRY:0"});
    EXPECT_EQ(offer.sectorsPerCluster, (std::vector<std::string>{"2", "4", "16", "32", "64", "8"}));
    runAdvanced(*volume, {0, "8", -1});
    const auto labels = volume->topLevelLabels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), u"DOCS"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), u"ORPHAN ENTRY"), labels.end());
    expectEveryLiveFileSaved(*volume, "fat-files.p1.files.sha256", 3000);
}

// FAT16 and FAT12 share the fixed root and the search; only the entries' width differs.
TEST(FatAdvanced, Fat16AndFat12WithZeroedBootSectorAndFirstFatRecoverTheirFiles) {
    struct Case {
        const char* image;
        int index;
        std::int64_t start;
        const char* files;
    };
    for (const Case& one : {Case{"fat-files.vhd", 1, kFat16Start, "fat-files.p2.files.sha256"},
                            Case{"fat12-files.vhd", 0, kVolumeStart, "fat12-files.files.sha256"}}) {
        SCOPED_TRACE(one.image);
        test::TempDisk disk = test::rawCopyOf(one.image);
        const std::vector<std::uint8_t> boot = sector(disk, one.start);
        const ByteView bootView(boot.data(), boot.size());
        const std::int64_t fatOffset = std::int64_t{bootView.le16(14)} * 512;
        const std::int64_t fatBytes = std::int64_t{bootView.le16(22)} * 512;
        test::zeroBytes(disk, one.start, 512);
        test::zeroBytes(disk, one.start + fatOffset, fatBytes);

        auto volume = test::prepareVolume(disk.path(), one.index);
        ASSERT_TRUE(volume);
        const AdvancedOffer offer = volume->engine->findStructures(0);
        // FAT12's three-byte signature also begins some sectors inside the copy.
        ASSERT_FALSE(offer.entryPositions.empty());
        EXPECT_EQ(offer.entryPositions.front(), fatOffset + fatBytes);
        EXPECT_EQ(offer.sectorsPerCluster, (std::vector<std::string>{"4", "8", "16", "2", "32", "64", "128"}));
        runAdvanced(*volume, {0, "4", -1});
        expectEveryLiveFileSaved(*volume, one.files, 3000);
    }
}

TEST(FatAdvanced, Fat16RootWithoutAnyFolderToPlaceItAndTheOfferFromAHealthyBootSector) {
    // 1 GiB at 4 sectors per cluster: N = 524288 clusters, so the root's guess is
    // 2 x (2048 + 1,049,088).
    EXPECT_EQ(Fat16Class::advancedRootStart(1LL << 30, 2048), 2'102'272);
    EXPECT_EQ(Fat16Class::advancedRootStart(1000 * 2048, 2048), 2 * (2048 + 2048));
    auto volume = test::prepareVolume(test::fixture("fat-files.vhd"), 1);
    ASSERT_TRUE(volume);
    const AdvancedOffer offer = volume->engine->findStructures(1);
    EXPECT_EQ(offer.entryPositions.size(), 1u);
    // The boot sector's own value comes first.
    EXPECT_EQ(offer.sectorsPerCluster.front(), "4");
    EXPECT_EQ(offer.sectorsPerCluster.size(), 8u);
}

TEST(FatAdvanced, ExFatWithZeroedBootRegionRecoversItsFiles) {
    test::TempDisk disk = test::rawCopyOf("exfat-files.vhd");
    const std::vector<std::uint8_t> boot = sector(disk, kVolumeStart);
    const ByteView bootView(boot.data(), boot.size());
    const std::int64_t heapStart = std::int64_t{bootView.le32(88)} * 512;
    const std::string shift = std::to_string(bootView.u8(109));
    test::zeroBytes(disk, kVolumeStart, 12 * 512);

    // The volume list no longer knows the volume for exFAT.
    auto volume = test::prepareVolume(disk.path(), 0, "FAT64");
    ASSERT_TRUE(volume);
    const AdvancedOffer offer = volume->engine->findStructures(0);
    EXPECT_TRUE(offer.offersHeap);
    ASSERT_EQ(offer.entryPositions.size(), 1u);
    EXPECT_EQ(offer.sectorsPerCluster, (std::vector<std::string>{"8", "9", "10", "11"}));
    const auto heap = std::find(offer.heapPositions.begin(), offer.heapPositions.end(), heapStart);
    ASSERT_NE(heap, offer.heapPositions.end());
    EXPECT_LE(offer.heapPositions.size(), 4u);
    EXPECT_EQ(offer.heapItems().front(), "HEAP_OFFSET_ENTRY:0");
    runAdvanced(*volume, {0, shift, heap - offer.heapPositions.begin()});
    // Root entry sets that cross from one root cluster into the next are whole too.
    expectEveryLiveFileSaved(*volume, "exfat-files.files.sha256", 800);

    // The first shift offered means clusters of 512 x 256 bytes.
    runAdvanced(*volume, {0, "8", heap - offer.heapPositions.begin()});
    EXPECT_EQ(static_cast<Fat64Class&>(*volume->engine).bytesPerCluster, 131072);
}

TEST(FatAdvanced, AnExFatBootSectorWithoutAnyHeapFoundOffersItsOwnHeapStart) {
    constexpr std::int64_t kDisk = 12 * kMiB;
    test::TempDisk disk = test::TempDisk::sparse(kDisk);
    writeMbr(disk, 0x07, kDisk);
    disk.writeText(kVolumeStart + 3, "EXFAT   ");
    disk.writeLe32(kVolumeStart + 80, 2048);   // FAT at 1 MiB
    disk.writeLe32(kVolumeStart + 84, 64);
    disk.writeLe32(kVolumeStart + 88, 4096);   // heap at 2 MiB
    disk.writeLe32(kVolumeStart + 92, 2048);
    disk.writeLe32(kVolumeStart + 96, 4);
    disk.write(kVolumeStart + 108, std::vector<std::uint8_t>{9, 3});
    disk.write(kVolumeStart + 510, std::vector<std::uint8_t>{0x55, 0xAA});
    auto volume = test::prepareVolume(disk.path(), 0, "FAT64");
    ASSERT_TRUE(volume);
    const AdvancedOffer offer = volume->engine->findStructures(0);
    EXPECT_TRUE(offer.entryPositions.empty());
    EXPECT_EQ(offer.heapPositions, std::vector<std::int64_t>{2 * kMiB});
    EXPECT_EQ(offer.sectorsPerCluster.front(), "3");
    EXPECT_EQ(advancedOfferMessage(offer), "Number of FAT64-ENTRY found = 0 and Number of HeapOffset-ENTRY found =  1  . Please "
                             "select the choice from ( Entry and Heap ) Combobox and click Parse button to proceed.");
}

TEST(FatAdvanced, ARunWithoutASelectionEndsAtOnceAndLeavesTheScreenUsable) {
    // No cluster size, or one of 0 (which would divide by zero): nothing is built.
    for (const int index : {0, 1}) {
        for (const char* clusterChoice : {"", "0"}) {
            auto volume = parseAdvanced(test::fixture("fat-files.vhd"), index, {0, clusterChoice, -1});
            ASSERT_TRUE(volume);
            EXPECT_FALSE(volume->control.busy);
            EXPECT_TRUE(volume->topLevel().empty());
        }
    }
    for (const AdvancedChoice& choice : {AdvancedChoice{-1, "3", 0}, AdvancedChoice{0, "", 0}}) {
        auto volume = parseAdvanced(test::fixture("exfat-files.vhd"), 0, choice);
        ASSERT_TRUE(volume);
        EXPECT_FALSE(volume->control.busy);
        EXPECT_TRUE(volume->topLevel().empty());
    }
    // No heap chosen: the scan runs, nothing is built.
    auto volume = parseAdvanced(test::fixture("exfat-files.vhd"), 0, {0, "3", -1});
    ASSERT_TRUE(volume);
    EXPECT_FALSE(volume->control.busy);
    EXPECT_TRUE(volume->topLevel().empty());
}

// The largest cluster each kind can have bounds the choice: FAT16 and FAT32 take up to
// 128 sectors, exFAT a shift of up to 16 (32 MiB). Beyond that nothing is scanned or
// built, and the run ends with the screen usable; the largest itself parses to the end.
TEST(FatAdvanced, ClusterChoicesBeyondTheLargestBuildNothing) {
    const std::string done = "Scanning processing done.Select save button to save the data.";
    const auto finished = [&](const test::ParsedVolume& volume) {
        return std::find(volume.host.messages.begin(), volume.host.messages.end(), done) != volume.host.messages.end();
    };
    struct Case {
        const char* image;
        int index;
        std::int64_t heap;
        const char* largest;
        std::vector<const char*> beyond;
    };
    for (const Case& one : {Case{"fat-files.vhd", 0, -1, "128", {"129", "256", "4294967304"}},
                            Case{"fat-files.vhd", 1, -1, "128", {"129", "255"}},
                            Case{"exfat-files.vhd", 0, 0, "16", {"17", "63", "64", "200"}}}) {
        for (const char* beyond : one.beyond) {
            SCOPED_TRACE(one.image + std::to_string(one.index) + " choice " + beyond);
            auto volume = parseAdvanced(test::fixture(one.image), one.index, {0, beyond, one.heap});
            ASSERT_TRUE(volume);
            EXPECT_FALSE(volume->control.busy);
            EXPECT_NE(volume->volumeItem(), kNoItem);
            EXPECT_EQ(volume->tree.firstChild(volume->volumeItem()), kNoItem);
            EXPECT_FALSE(finished(*volume));
        }
        SCOPED_TRACE(one.image + std::to_string(one.index) + " choice " + one.largest);
        auto volume = parseAdvanced(test::fixture(one.image), one.index, {0, one.largest, one.heap});
        ASSERT_TRUE(volume);
        EXPECT_FALSE(volume->control.busy);
        EXPECT_FALSE(volume->topLevel().empty());
        EXPECT_TRUE(finished(*volume));
    }
}

// The slot of `name` (11 bytes, space-padded) in the `bytes` read at `offset`.
std::int64_t slotOf(const std::vector<std::uint8_t>& bytes, std::int64_t offset, const std::string& name) {
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32)
        if (std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + 11)) == name)
            return offset + static_cast<std::int64_t>(at);
    return -1;
}

// A folder that holds itself, and a chain that loops on its own cluster: the walk ends,
// and the folder is listed once.
TEST(FatAdvanced, FoldersThatHoldThemselvesAndLoopingChainsEnd) {
    test::TempDisk disk = test::rawCopyOf("fat-files.vhd");
    const std::vector<std::uint8_t> boot = sector(disk, kVolumeStart);
    const ByteView bootView(boot.data(), boot.size());
    const std::int64_t fatOffset = std::int64_t{bootView.le16(14)} * 512;
    const std::int64_t fatBytes = std::int64_t{bootView.le32(36)} * 512;
    const std::int64_t dataStart = fatOffset + 2 * fatBytes;
    const std::int64_t clusterBytes = 512 * bootView.u8(13);
    const std::int64_t docs = slotOf(disk.read(kVolumeStart + dataStart, 4 * clusterBytes), dataStart, "DOCS       ");
    ASSERT_GT(docs, 0);
    const std::vector<std::uint8_t> docsSlot = disk.read(kVolumeStart + docs, 32);
    const std::uint32_t docsCluster = ByteView(docsSlot.data(), 32).le16(26) |
                                      (std::uint32_t{ByteView(docsSlot.data(), 32).le16(20)} << 16);
    const std::int64_t docsAt = dataStart + (docsCluster - 2) * clusterBytes;
    const std::int64_t reports = slotOf(disk.read(kVolumeStart + docsAt, clusterBytes), docsAt, "REPORTS    ");
    ASSERT_GT(reports, 0);
    // DOCS\REPORTS is DOCS itself, and DOCS's chain (in the second FAT) names itself.
    disk.writeLe16(kVolumeStart + reports + 26, static_cast<std::uint16_t>(docsCluster));
    disk.writeLe16(kVolumeStart + reports + 20, static_cast<std::uint16_t>(docsCluster >> 16));
    disk.writeLe32(kVolumeStart + fatOffset + fatBytes + 4 * docsCluster, docsCluster);
    test::zeroBytes(disk, kVolumeStart, 512);
    test::zeroBytes(disk, kVolumeStart + fatOffset, fatBytes);

    auto volume = parseAdvanced(disk.path(), 0, {0, "8", -1});
    ASSERT_TRUE(volume);
    const auto entries = volume->allEntries();
    EXPECT_TRUE(entries.count("DOCS/README.TXT"));
    for (const auto& [path, record] : entries) EXPECT_EQ(path.find("DOCS/REPORTS/README"), std::string::npos) << path;
    const auto labels = volume->topLevelLabels();
    EXPECT_EQ(std::count(labels.begin(), labels.end(), u"DOCS"), 1);
}

// Every choice the screen offers parses to an end, the wrong cluster sizes included,
// and a stop during the scan still builds what the scan found so far.
TEST(FatAdvanced, EveryOfferedChoiceEndsAndAStoppedScanKeepsWhatItFound) {
    for (const auto& [image, index] : {std::pair{"fat-files.vhd", 0}, std::pair{"fat-files.vhd", 1},
                                       std::pair{"exfat-files.vhd", 0}}) {
        SCOPED_TRACE(image + std::to_string(index));
        auto volume = test::prepareVolume(test::fixture(image), index);
        ASSERT_TRUE(volume);
        const AdvancedOffer offer = volume->engine->findStructures(0);
        for (std::size_t entry = 0; entry < offer.entryPositions.size(); ++entry)
            for (const std::string& clusters : offer.sectorsPerCluster)
                for (std::int64_t heap = offer.offersHeap ? 0 : -1;
                     heap < static_cast<std::int64_t>(offer.heapPositions.size()); ++heap) {
                    runAdvanced(*volume, {static_cast<std::int64_t>(entry), clusters, heap});
                    EXPECT_FALSE(volume->control.busy);
                }
    }

    // The scan is told to stop at its first progress report after the start.
    struct StoppingHost : test::RecordingHost {
        WorkerControl* control = nullptr;
        int reports = 0;
        void progressPosition(std::int64_t value) override {
            test::RecordingHost::progressPosition(value);
            if (control && ++reports == 2) control->requestStop();
        }
    };
    auto whole = parseAdvanced(test::fixture("fat-files.vhd"), 0, {1, "8", -1});
    ASSERT_TRUE(whole);
    StoppingHost host;
    const auto reader = openImage(test::fixture("fat-files.vhd"), host);
    ASSERT_TRUE(reader);
    std::vector<VolumeInfo> rows;
    Partition(*reader, host).standardScan(rows);
    ASSERT_FALSE(rows.empty());
    VolumeWorkspace stopped;
    ASSERT_TRUE(stopped.prepare(*reader, host, rows[0], u"Volume 0"));
    stopped.engine->findStructures(0);
    host.control = &stopped.control;
    stopped.engine->chooseAdvanced({1, "8", -1});
    stopped.parse(host, RecoveryMode::Advanced);
    const auto& wholeScan = static_cast<FatEngine&>(*whole->engine).foundEntryPositions;
    const auto& stoppedScan = static_cast<FatEngine&>(*stopped.engine).foundEntryPositions;
    EXPECT_GT(stoppedScan.size(), 0u);
    EXPECT_LT(stoppedScan.size(), wholeScan.size());
    EXPECT_FALSE(stopped.control.stopRequested()) << "the stop is answered";
    // The root and the folders along their chains are built all the same.
    EXPECT_EQ(stopped.topLevel().size(), whole->topLevel().size());
}

// The File entry of the set named `name` in the `bytes` read at `offset`.
std::int64_t exfatSetOf(const std::vector<std::uint8_t>& bytes, std::int64_t offset, const std::u16string& name) {
    for (std::size_t at = 64; at + 32 <= bytes.size(); at += 32) {
        const ByteView entry(bytes.data() + at, 32);
        if (entry.u8(0) == 0xC1 && entry.utf16le(2, name.size()) == name && bytes[at - 64] == 0x85)
            return offset + static_cast<std::int64_t>(at) - 64;
    }
    return -1;
}

// exFAT: a folder whose subfolder is the folder itself. The walk ends, and no set is
// listed twice.
TEST(FatAdvanced, AnExFatFolderThatHoldsItselfIsWalkedOnce) {
    test::TempDisk disk = test::rawCopyOf("exfat-files.vhd");
    const std::vector<std::uint8_t> boot = sector(disk, kVolumeStart);
    const ByteView bootView(boot.data(), boot.size());
    const std::int64_t heapStart = std::int64_t{bootView.le32(88)} * 512;
    const std::int64_t clusterBytes = std::int64_t{512} << bootView.u8(109);
    const std::int64_t rootAt = heapStart + (std::int64_t{bootView.le32(96)} - 2) * clusterBytes;
    const std::int64_t docs = exfatSetOf(disk.read(kVolumeStart + rootAt, clusterBytes), rootAt, u"Docs");
    ASSERT_GT(docs, 0);
    const std::uint32_t docsCluster = ByteView(disk.read(kVolumeStart + docs + 32, 32).data(), 32).le32(20);
    const std::int64_t docsAt = heapStart + (std::int64_t{docsCluster} - 2) * clusterBytes;
    const std::int64_t projects = exfatSetOf(disk.read(kVolumeStart + docsAt, clusterBytes), docsAt, u"Projects");
    ASSERT_GT(projects, 0);
    disk.writeLe32(kVolumeStart + projects + 32 + 20, docsCluster);
    test::zeroBytes(disk, kVolumeStart, 12 * 512);

    auto volume = test::prepareVolume(disk.path(), 0, "exFAT");
    ASSERT_TRUE(volume);
    const AdvancedOffer offer = volume->engine->findStructures(0);
    const auto heap = std::find(offer.heapPositions.begin(), offer.heapPositions.end(), heapStart);
    ASSERT_NE(heap, offer.heapPositions.end());
    runAdvanced(*volume, {0, std::to_string(bootView.u8(109)), heap - offer.heapPositions.begin()});
    const auto entries = volume->allEntries();
    EXPECT_TRUE(entries.count("Docs/Projects"));
    std::size_t underDocs = 0;
    for (const auto& [path, record] : entries) {
        EXPECT_EQ(path.find("Docs/Projects/"), std::string::npos) << path;
        if (path.rfind("Docs/", 0) == 0) ++underDocs;
    }
    EXPECT_GT(underDocs, 1u);
    const auto labels = volume->topLevelLabels();
    EXPECT_EQ(std::count(labels.begin(), labels.end(), u"Docs"), 1);
}

}  // namespace
}  // namespace quillon
