// The NTFS engine on volumes made by mkntfs and ntfs-3g, checked against The Sleuth
// Kit's listing and the files' own hashes, and on damaged copies of them.
#include "fs/ntfs/ntfs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sys/stat.h>
#include <set>

#include "disk/FileReadSeekRaw.h"
#include "disk/openImage.h"
#include "base/NameCodec.h"
#include "results/ResultsView.h"
#include "results/SaveDriver.h"
#include "support/DamagedDisk.h"
#include "support/FixtureImage.h"
#include "support/ParsedVolume.h"
#include "support/TempDisk.h"
#include "support/TempFolder.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::parseVolume;

// The volume begins 2048 sectors of 512 bytes into the disk, 1,048,576 bytes in; DamagedNtfs reads
// and patches the whole raw disk, so every volume-relative offset is shifted by this.
constexpr std::int64_t kVolumeStart = 2048 * 512;

using test::Listed;

// Forwards the expectation file's name to test::flsListing and returns its paths mapped to their
// Listed states.
std::map<std::string, Listed> flsExpectation(const std::string& name) { return test::flsListing(name); }

using test::TempFolder;

TEST(ntfs, ListsWhatTheSleuthKitListsWithTheSameDeletedStates) {
    // The name is copied into a std::string each pass so that `disk + ".vhd"` concatenates rather
    // than adding pointers.
    for (const std::string disk : {"ntfs-files", "ntfs-small"}) {
        SCOPED_TRACE(disk);
        const auto volume = parseVolume(test::fixture(disk + ".vhd"));
        ASSERT_TRUE(volume);
        const auto ours = test::listingOf(*volume);
        const auto theirs = flsExpectation(disk + ".fls");
        test::expectSameListing(ours, theirs);
        // Only the last message the host received is checked, so a parse that ends without
        // reaching completion leaves some other text here.
        EXPECT_EQ(volume->host.messages.back(), "Scanning processing done.Select save button to save the data.");
    }
}

TEST(ntfs, SizesAreTheUnnamedStreamsAndTimesComeFromStandardInformation) {
    const auto volume = parseVolume(test::fixture("ntfs-files.vhd"));
    ASSERT_TRUE(volume);
    const auto entries = volume->allEntries();
    // Each path in the hash list must be found by its path and match in size; the time check asks
    // only for a modified time past a fixed threshold, so a missing or zero time fails.
    for (const auto& expected : test::expectedFiles("ntfs-files.files.sha256")) {
        const auto found = entries.find(expected.path);
        ASSERT_NE(found, entries.end()) << expected.path;
        const EntryFacts facts = volume->engine->facts(found->second);
        EXPECT_EQ(facts.size, expected.size) << expected.path;
        EXPECT_TRUE(facts.modified && facts.modified->time.seconds > 1600000000) << expected.path;
    }
    // The 26-byte named stream never stands in for the 3,000-byte file.
    EXPECT_EQ(volume->engine->facts(entries.at("Downloads/installer-notes.txt")).size, 3000u);
    EXPECT_EQ(volume->engine->facts(entries.at("$MFTMirr")).attributes, "-H") << "0x0004 has no letter";
}

TEST(ntfs, TheTopLevelIsTheRootsChainWithTheOrphanFolderLast) {
    const auto volume = parseVolume(test::fixture("ntfs-files.vhd"));
    ASSERT_TRUE(volume);
    const auto labels = volume->topLevelLabels();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.back(), u"ORPHAN_ENTRY") << "last even when empty";
    EXPECT_EQ(std::count(labels.begin(), labels.end(), u"$MFT"), 0) << "record 0 is never shown";
    EXPECT_EQ(std::count(labels.begin(), labels.end(), u"."), 0) << "the root is never its own child";
    // Deleted entries are red; folders with children got their placeholder.
    const auto* tree = &volume->tree;
    // Only the volume item's direct children are walked, not their descendants.
    for (TreeItem item = tree->firstChild(volume->engine->volumeItem); item != kNoItem; item = tree->nextSibling(item)) {
        const RecordRef record = tree->getItemData(item);
        // Red must match the engine's deleted state exactly, both ways; the item's label is
        // printed on failure.
        EXPECT_EQ(tree->itemColor(item) == kRed, volume->engine->isDeleted(record)) << utf16ToUtf8(tree->itemText(item));
        // The tree's answer counts the placeholder child, so it must agree with the engine's own
        // answer for the same record.
        EXPECT_EQ(tree->hasChildren(item), volume->engine->hasChildren(record));
    }
}

// Every live file, and every deleted one whose clusters are intact, comes back with
// the content it had; fragmented, sparse, resident and 512-byte-cluster files too.
TEST(ntfs, SavedFilesHaveTheirOriginalContent) {
    for (const std::string disk : {"ntfs-files", "ntfs-small"}) {
        SCOPED_TRACE(disk);
        const auto volume = parseVolume(test::fixture(disk + ".vhd"));
        ASSERT_TRUE(volume);
        TempFolder output;
        // Checking the volume item checks everything below it, so saveChecked writes the whole
        // volume.
        volume->tree.setCheck(volume->engine->volumeItem, true);
        SaveDriver saver(*volume->engine, volume->control, volume->host);
        saver.saveChecked(volume->tree, output.path);
        EXPECT_EQ(saver.summary().failures, 0u);
        auto expected = test::expectedFiles(disk + ".files.sha256");
        const auto deleted = test::expectedFiles(disk + ".deleted");
        // Deleted files whose clusters survived are appended, so both lists are compared the same
        // way.
        expected.insert(expected.end(), deleted.begin(), deleted.end());
        for (const auto& file : expected) {
            if (file.sha == "-") continue;  // a folder
            EXPECT_EQ(test::sha256Of(output.path / file.path), file.sha) << file.path;
        }
        // The bad-cluster file is left unsaved even though the whole volume was checked.
        EXPECT_FALSE(fs::exists(output.path / "$BadClus"));
    }
}

TEST(ntfs, SavedFilesCarryTheirModificationTimes) {
    const auto volume = parseVolume(test::fixture("ntfs-small.vhd"));
    ASSERT_TRUE(volume);
    TempFolder output;
    const auto entries = volume->allEntries();
    const RecordRef hello = entries.at("hello.txt");
    // Only one record is saved here, through the engine directly rather than a SaveDriver.
    EXPECT_TRUE(volume->engine->saveOneFile(hello, output.path / "hello.txt").written);
    const auto modified = volume->engine->facts(hello).modified->time;
    struct stat info {};
    ASSERT_EQ(::stat((output.path / "hello.txt").c_str(), &info), 0);
    // The saved file's mtime must equal the record's modified time to the nanosecond, seconds and
    // nanoseconds compared separately.
    EXPECT_EQ(info.st_mtim.tv_sec, modified.seconds);
    EXPECT_EQ(info.st_mtim.tv_nsec, static_cast<long>(modified.nanoseconds));
}

// A writable copy of a fixture's virtual disk whose MFT records can be patched.
class DamagedNtfs : public ::testing::Test {
protected:
    // Each test gets its own writable copy of the raw disk behind the VHD fixture, so patches
    // never reach the fixture or other tests.
    test::TempDisk disk = test::TempDisk::copyOf(test::qemuRawDisk("ntfs-files.vhd"), ".img");
    // Set by SetUp from the boot sector before any test body runs.
    std::int64_t mftStart = 0;  // volume-relative

    void SetUp() override {
        // The first 512 bytes of the volume are its NTFS boot sector.
        const auto boot = disk.read(kVolumeStart, 512);
        std::uint64_t mftCluster = 0;
        // Reads the 8-byte MFT cluster number at 0x30 little-endian: starting from the highest
        // byte and shifting left leaves byte 0x30 lowest.
        for (int i = 7; i >= 0; --i) mftCluster = (mftCluster << 8) | boot[0x30 + i];
        // The cluster size is taken as 4096 bytes for this fixture; a cluster number of 4, for
        // example, would give an MFT 16,384 bytes into the volume.
        mftStart = static_cast<std::int64_t>(mftCluster) * 4096;
    }

    // Records are taken as 1024 bytes each, laid out contiguously from the MFT's start; record 77,
    // for example, sits 78,848 bytes past it.
    std::int64_t recordAt(std::int64_t number) const { return kVolumeStart + mftStart + number * 1024; }

    // Where a record's first attribute of `type` starts on the disk.
    std::int64_t attributeAt(std::int64_t number, std::uint32_t type) const {
        // The record is read as it sits on disk, with no update-sequence fixups applied.
        const auto record = disk.read(recordAt(number), 1024);
        // The 16-bit value at 0x14 of the record header is the offset of the first attribute.
        std::size_t offset = record[0x14] | (record[0x15] << 8);
        // Eight bytes are needed so that the 4-byte type and the low bytes of the length at offset
        // + 4 lie inside the record.
        while (offset + 8 <= record.size()) {
            const std::uint32_t found = record[offset] | (record[offset + 1] << 8) | (record[offset + 2] << 16) |
                                        (std::uint32_t{record[offset + 3]} << 24);
            if (found == type) return recordAt(number) + static_cast<std::int64_t>(offset);
            // A type of 0xFFFFFFFF ends the attribute list.
            if (found == 0xFFFFFFFF) break;
            // Steps to the next attribute by the low 16 bits of the current attribute's length.
            offset += record[offset + 4] | (record[offset + 5] << 8);
        }
        // ADD_FAILURE marks the test failed but lets it continue, so the caller receives 0.
        ADD_FAILURE() << "no attribute " << type << " in record " << number;
        return 0;
    }

    // Points a record's $FILE_NAME at another parent record.
    void setParent(std::int64_t number, std::uint64_t parent) {
        // 0x30 is the $FILE_NAME attribute type.
        const std::int64_t attribute = attributeAt(number, 0x30);
        // 0x16 bytes cover the resident header through its 16-bit value offset at 0x14.
        const auto header = disk.read(attribute, 0x16);
        const std::int64_t value = attribute + (header[0x14] | (header[0x15] << 8));
        // The value starts with the 8-byte parent reference; its low 32 bits are the record
        // number's low half.
        disk.writeLe32(value, static_cast<std::uint32_t>(parent));
        // The remaining bytes are bits 32–39 of the record number, a zero byte, and sequence
        // number 1 little-endian; 0xFFFFFF, for example, writes 0x00FFFFFF then 0, 0, 1, 0.
        disk.write(value + 4, std::vector<std::uint8_t>{static_cast<std::uint8_t>(parent >> 32), 0, 1, 0});
    }
};

TEST_F(DamagedNtfs, EntriesWithoutALivingFolderGoUnderTheOrphanFolderLatestFirst) {
    setParent(77, 90);         // Docs/readme.txt: its parent record, decoded later, holds a file
    setParent(86, 80);         // sizes/1.dat: its parent record, decoded earlier, holds a file
    setParent(87, 0xFFFFFF);   // sizes/4095.dat: beyond the MFT
    const auto volume = parseVolume(disk.path());
    ASSERT_TRUE(volume);
    const auto entries = volume->allEntries();
    // Orphans come in descending record order, 87, 86, 77, whether the bogus parent's record was
    // decoded before or after the child.
    EXPECT_EQ(volume->engine->children(entries.at("ORPHAN_ENTRY")), (std::vector<RecordRef>{87, 86, 77}));
    // The moved entry is reachable by its path under the orphan folder, and no longer by its old
    // one.
    EXPECT_TRUE(entries.count("ORPHAN_ENTRY/readme.txt"));
    EXPECT_FALSE(entries.count("Docs/readme.txt"));
    EXPECT_FALSE(volume->engine->hasChildren(90)) << "a file never has children";
}

TEST_F(DamagedNtfs, ACorruptBootSectorIsWorkedAroundByFindingTheMft) {
    // Reads the fixture itself, not the patched copy, so it gives the reference listing.
    const auto healthy = parseVolume(test::fixture("ntfs-files.vhd"));
    // Zeroing the whole sector removes the MFT location SetUp read, forcing the engine to search
    // for it.
    disk.write(kVolumeStart, std::vector<std::uint8_t>(512, 0));
    const auto volume = parseVolume(disk.path());
    ASSERT_TRUE(volume && healthy);
    EXPECT_NE(std::find(volume->host.statuses.begin(), volume->host.statuses.end(),
                        "boot sector corrupt.Scanning for first mft entry..."),
              volume->host.statuses.end());
    EXPECT_EQ(test::listingOf(*volume), test::listingOf(*healthy));
}

TEST_F(DamagedNtfs, WithoutBootSectorAndMftRecordTheMirrorLeadsToFourRecords) {
    disk.write(kVolumeStart, std::vector<std::uint8_t>(512, 0));
    // Overwriting the record signature makes the $MFT record unreadable while the rest of the MFT
    // stays intact.
    disk.writeText(recordAt(0), "XXXX");
    const auto volume = parseVolume(disk.path());
    ASSERT_TRUE(volume);
    // The cast exposes the NTFS engine's entry table, which the RecoveryEngine interface does not
    // give.
    const auto& engine = static_cast<const ntfs&>(*volume->engine);
    EXPECT_EQ(engine.entries.size(), 5u) << "the mirror's four records and ORPHAN_ENTRY";
    EXPECT_TRUE(volume->topLevelLabels().empty()) << "no root record: only the volume item";
}

// Records full of noise, and headers whose offsets and counts point anywhere, give
// fewer entries, never a read outside a record.
TEST_F(DamagedNtfs, GarbageRecordsAreSurvived) {
    // A fixed seed keeps the noise the same on every run.
    std::mt19937 random(7);
    for (std::int64_t number = 64; number < 200; ++number) {
        std::vector<std::uint8_t> noise(1024);
        for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
        // Every third record gets a valid signature, so it gets past the signature check into
        // header and attribute parsing; copy_n copies only the four letters, not the terminating
        // NUL.
        if (number % 3 == 0) std::copy_n("FILE", 4, noise.begin());
        disk.write(recordAt(number), noise);
    }
    // Records 200–204 are left intact apart from one field each, so each reaches exactly one bad
    // offset or count.
    const std::int64_t header = recordAt(200);
    // With the update-sequence array at offset 1022 of a 1024-byte record, any array would run
    // past the record's end.
    disk.writeLe16(header + 4, 1022);    // update sequence at the record's very end
    disk.writeLe16(header + 6, 0xFFFF);  // and an absurd count
    // 0x3FE is 1022: only two bytes of the record remain for the first attribute.
    disk.writeLe16(recordAt(201) + 0x14, 0x3FE);           // first attribute at the end
    disk.writeLe32(attributeAt(202, 0x30) + 4, 0xFFFF);    // an attribute longer than its record
    // The resident header's 32-bit value length sits at 0x10.
    disk.writeLe32(attributeAt(203, 0x30) + 0x10, 0xFFFFFF);  // a value longer than its record
    // Taking the value to start 0x18 into the attribute, offset 0x40 of $FILE_NAME is its name
    // length; 255 units are 510 bytes, more than the value holds.
    disk.write(attributeAt(204, 0x30) + 0x18 + 0x40, std::vector<std::uint8_t>{255});  // a name of 255 units, past its value
    const auto volume = parseVolume(disk.path());
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->topLevelLabels().back(), u"ORPHAN_ENTRY");
    TempFolder output;
    // There is no expectation: the test passes if saving every entry of the damaged volume
    // finishes.
    test::saveEverything(*volume, output.path);
}

// A stop while records are decoded ends decoding; the tree is built from what was done.
TEST(ntfs, StopDuringDecodingStillBuildsTheTree) {
    struct StoppingHost : test::RecordingHost {
        WorkerControl* control = nullptr;
        void status(const std::string& text) override {
            // Stopping on this status means records after 40 are never decoded; the host's status
            // callback is this test's only hook into the parse.
            if (text == "parsing MFT entry 40...") control->requestStop();
        }
    } host;
    WorkerControl control;
    // Must be set before parse, since status dereferences it.
    host.control = &control;
    CheckTree tree;
    auto reader = openImage(test::fixture("ntfs-files.vhd"), host);
    ASSERT_TRUE(reader);
    // The engine is built by hand, without parseVolume, so that this host and control are the ones
    // it uses.
    ntfs engine(EngineContext{*reader, host, control, &tree, nullptr, VolumeInfo{"NTFS", "0", "64   MB", 2048}, u"V"});
    engine.parse(RecoveryMode::Standard);
    // Builds the top level from whatever records the stopped parse decoded.
    fillTopLevel(engine, tree, IconProvider{}, host);
    std::vector<std::u16string> labels;
    for (TreeItem item = tree.firstChild(engine.volumeItem); item != kNoItem; item = tree.nextSibling(item))
        labels.push_back(tree.itemText(item));
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.back(), u"ORPHAN_ENTRY");
    // Docs lives in record 64, past the stop, so it is absent rather than placed anywhere.
    EXPECT_EQ(std::count(labels.begin(), labels.end(), u"Docs"), 0) << "record 64 was never decoded";
    EXPECT_EQ(std::count(labels.begin(), labels.end(), u"$UpCase"), 1);
}

// Compressed files (compressed, raw and sparse units), files whose runs fill several
// extension records, a folder whose name lives in one, and the recycle bin.
class NtfsExtra : public ::testing::Test {
protected:
    // Runs once for the whole suite, so every test reads the same parsed volume and saved output.
    static void SetUpTestSuite() { parseAndSaveAll("ntfs-extra.vhd"); }
    // Parses the fixture's first volume and saves all of it once for the suite.
    static void parseAndSaveAll(const char* image) {
        // release() leaves ownership in the raw static pointer, which TearDownTestSuite deletes.
        volume = parseVolume(test::fixture(image)).release();
        // An ASSERT inside this void function only returns from it, leaving output and failures
        // unset.
        ASSERT_TRUE(volume);
        output = new TempFolder;
        volume->tree.setCheck(volume->engine->volumeItem, true);
        SaveDriver saver(*volume->engine, volume->control, volume->host);
        saver.saveChecked(volume->tree, output->path);
        // Kept for the tests, since the SaveDriver is gone once this function returns.
        failures = saver.summary().failures;
    }
    static void TearDownTestSuite() {
        // The output folder is deleted before the volume it was saved from.
        delete output;
        delete volume;
    }

    static std::map<std::string, std::string> expectedHashes() {
        std::map<std::string, std::string> out;
        for (const auto& file : test::expectedFiles("ntfs-extra.files.sha256")) out[file.path] = file.sha;
        return out;
    }

    // NtfsCases inherits these same statics: its own SetUpTestSuite replaces them, and the
    // inherited TearDownTestSuite frees them after each suite.
    static inline test::ParsedVolume* volume = nullptr;
    static inline TempFolder* output = nullptr;
    static inline std::uint64_t failures = 0;
};

TEST_F(NtfsExtra, CompressedSparseAndExtensionRecordFilesSaveByteForByte) {
    EXPECT_EQ(failures, 0u);
    const auto expected = expectedHashes();
    for (const char* path : {"Compressed/text.txt", "Compressed/random.bin", "Compressed/holes.bin",
                             "Compressed/mixed.bin", "Compressed/small.txt", "attrlist/fragmented.bin"})
        EXPECT_EQ(test::sha256Of(output->path / path), expected.at(path)) << path;
    std::size_t fillers = 0;
    for (const auto& [path, sha] : expected) {
        // rfind with position 0 only matches at the start, so this is a prefix test.
        if (path.rfind("attrlist/fill/", 0) != 0) continue;
        ++fillers;
        EXPECT_EQ(test::sha256Of(output->path / path), sha) << path << ": a folder named in an extension record";
    }
    // Exactly 4000 fill files must appear in the hash list, so a shortened list also fails.
    EXPECT_EQ(fillers, 4000u);
    // Thirty-one names of one record, most of them in extension records: each is
    // an entry and saved.
    for (const auto& [path, sha] : expected) {
        // Every hashed path starting with "attrlist/link" is checked, whatever follows the prefix.
        if (path.rfind("attrlist/link", 0) == 0) {
            EXPECT_EQ(test::sha256Of(output->path / path), sha) << path;
        }
    }
}

TEST_F(NtfsExtra, SizesOfCompressedAndExtensionRecordStreams) {
    const auto entries = volume->allEntries();
    for (const auto& file : test::expectedFiles("ntfs-extra.files.sha256")) {
        // Only compressed files and the fragmented file are size-checked here.
        if (file.path.rfind("Compressed/", 0) != 0 && file.path != "attrlist/fragmented.bin") continue;
        EXPECT_EQ(volume->engine->facts(entries.at(file.path)).size, file.size) << file.path;
    }
    EXPECT_TRUE(volume->engine->facts(entries.at("attrlist/fragmented.bin")).modified)
        << "times come from the base record, the name from its extension";
}

TEST_F(NtfsExtra, RecycledItemsShowTheirFormerNames) {
    const auto entries = volume->allEntries();
    const auto expected = expectedHashes();
    std::ifstream in(fs::path(QUILLON_EXPECT_DIR) / "ntfs-extra.recycle");
    std::string line;
    int renamed = 0;
    while (std::getline(in, line)) {
        // Each line is an item path, a tab, then its former name or "-"; without a tab, npos + 1
        // wraps to 0 and former becomes the whole line.
        const auto tab = line.find('\t');
        const std::string item = line.substr(0, tab);
        const std::string former = line.substr(tab + 1);
        // The item's folder; with no slash, rfind gives npos and the whole item is kept.
        const std::string folder = item.substr(0, item.rfind('/'));
        if (former == "-") {
            EXPECT_TRUE(entries.count(item)) << "a $I file of 2,048 bytes or more is not used: " << item;
            continue;
        }
        // A renamed item must not also be listed under its stored name.
        EXPECT_FALSE(entries.count(item)) << item;
        ASSERT_TRUE(entries.count(folder + "/" + former)) << folder + "/" + former;
        // Only items with a hash are compared, and each is looked for in the output under its
        // former name.
        if (expected.count(item)) {
            EXPECT_EQ(test::sha256Of(output->path / folder / former), expected.at(item));
        }
        ++renamed;
    }
    EXPECT_EQ(renamed, 6) << "version 1 and version 2 $I files, a folder, two users";
    // One entry below the recycle bin's user folder, checked by the full path it is expected
    // under.
    EXPECT_TRUE(entries.count("$RECYCLE.BIN/S-1-5-21-1004336348-1177238915-682003330-1001/Old Project/plan.txt"));
}

// Names of 255 units, a record with three names in two folders, streams whose valid
// data ends before their size on clusters of stale bytes, and removed names left in
// the slack of a folder's index records.
class NtfsCases : public NtfsExtra {
protected:
    // Replaces the inherited suite setup with this fixture; the statics are shared with NtfsExtra.
    static void SetUpTestSuite() { parseAndSaveAll("ntfs-cases.vhd"); }

    // "PATH<TAB>SHA256" of ntfs-cases.slack; "-" where nothing is saved.
    static std::map<std::string, std::string> slackNames() {
        std::ifstream in(fs::path(QUILLON_EXPECT_DIR) / "ntfs-cases.slack");
        std::map<std::string, std::string> out;
        // Everything before the first tab is the path and everything after it is the hash;
        // duplicate paths keep the last line.
        for (std::string line; std::getline(in, line);) out[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
        return out;
    }
};

TEST_F(NtfsCases, ListsEveryNameTheSleuthKitListsAndTheNamesInIndexSlack) {
    auto theirs = flsExpectation("ntfs-cases.fls");
    // Each slack name is added to the expected listing as Listed{false, true}, replacing any fls
    // entry of the same path.
    for (const auto& [path, sha] : slackNames()) theirs[path] = Listed{false, true};
    const auto ours = test::listingOf(*volume);
    test::expectSameListing(ours, theirs);
    const auto entries = volume->allEntries();
    // file50.txt is one of the names recovered only from index slack.
    const auto facts = volume->engine->facts(entries.at("slack/file50.txt"));
    EXPECT_EQ(facts.size, 200u) << "the sizes and times the index entry holds";
    EXPECT_TRUE(facts.modified && facts.modified->time.seconds > 1600000000);
}

TEST_F(NtfsCases, SavesEveryNameWithZerosPastTheValidData) {
    for (const auto& file : test::expectedFiles("ntfs-cases.files.sha256"))
        EXPECT_EQ(test::sha256Of(output->path / file.path), file.sha) << file.path;
    std::size_t refused = 0;
    for (const auto& [path, sha] : slackNames()) {
        // A name with a hash must be saved with exactly that content.
        if (sha != "-") {
            EXPECT_EQ(test::sha256Of(output->path / path), sha) << path;
            continue;
        }
        ++refused;
        // A refused name must leave no file behind.
        EXPECT_FALSE(fs::exists(output->path / path)) << path;
    }
    // failures counts every failure of the suite's single save, so any failure beyond the refused
    // names breaks this equality.
    EXPECT_EQ(failures, refused) << "each refused name is a failure that says why";
}

// Deep mode trusts no MFT: with the boot sector and the $MFT record gone, the
// records found by scanning still list and save every file.
TEST_F(DamagedNtfs, DeepModeFindsTheFilesWithoutBootSectorOrMft) {
    disk.write(kVolumeStart, std::vector<std::uint8_t>(512, 0));
    // Unlike the "XXXX" patch, the whole $MFT record is zeroed here.
    disk.write(recordAt(0), std::vector<std::uint8_t>(1024, 0));
    const auto volume = parseVolume(disk.path(), 0, false, RecoveryMode::Deep);
    ASSERT_TRUE(volume);
    // In deep mode the top level is only the orphan folder, whatever the scan finds.
    EXPECT_EQ(volume->topLevelLabels(), (std::vector<std::u16string>{u"ORPHAN_ENTRY"}));
    EXPECT_EQ(static_cast<const ntfs&>(*volume->engine).clusterSize, 4096) << "a blank boot sector gives 4 KiB clusters";
    TempFolder output;
    test::saveEverything(*volume, output.path);
    // Deep mode may place files under other folders than the originals, so saved files are indexed
    // by file name alone.
    std::multimap<std::string, std::string> savedByName;
    for (const auto& file : test::filesBelow(output.path))
        savedByName.emplace(fs::path(file).filename().string(), (output.path / file).string());
    for (const auto& expected : test::expectedFiles("ntfs-files.files.sha256")) {
        const std::string name = fs::path(expected.path).filename().string();
        const auto [begin, end] = savedByName.equal_range(name);
        bool matched = false;
        // Any saved file with the same name and a matching hash counts, so duplicate names in
        // different folders are all tried.
        for (auto it = begin; it != end && !matched; ++it) matched = test::sha256Of(it->second) == expected.sha;
        EXPECT_TRUE(matched) << expected.path;
    }
}

// Folders in scan order go to the front of the orphan folder; each file goes into the
// folder found last before it; files before the first folder are dropped.
TEST(ntfs, DeepPlacementFollowsScanOrder) {
    test::RecordingHost host;
    WorkerControl control;
    FileReadSeekRaw reader;
    // No tree is given: this test only calls placeOrphans and children on the engine.
    ntfs engine(EngineContext{reader, host, control, nullptr, nullptr, VolumeInfo{"NTFS", "0", "1", 0}, u"V"});
    engine.recoveryMode = RecoveryMode::Deep;
    auto add = [&](bool folder) {
        NtfsEntry entry;
        entry.kind = folder ? 'D' : 0;
        entry.selfIndex = static_cast<std::int64_t>(engine.entries.size());
        // Parent 99 lies beyond the seven entries, so every entry is an orphan.
        entry.parentIndex = 99;
        engine.entries.push_back(entry);
        return entry.selfIndex;
    };
    add(false);  // index 0 can never be a child
    const auto early = add(false);
    const auto a = add(true);
    const auto b = add(true);
    const auto f = add(false);
    const auto c = add(true);
    engine.orphanIndex = add(true);
    // One past the last entry, so no entry is the root.
    engine.rootIndex = static_cast<std::int64_t>(engine.entries.size());
    engine.placeOrphans();
    // The orphan folder's own entry, the last folder added, is not placed inside itself; the
    // others come latest first.
    EXPECT_EQ(engine.children(engine.orphanIndex), (std::vector<RecordRef>{c, b, a}));
    // f, at index 4, goes into b, the last folder before it, not c, which comes after it.
    EXPECT_EQ(engine.children(b), (std::vector<RecordRef>{f}));
    // The placed file's stored parentIndex is expected to read 0 afterwards.
    EXPECT_EQ(engine.entries[static_cast<std::size_t>(f)].parentIndex, 0);
    for (const RecordRef folder : {a, b, c}) {
        const auto inside = engine.children(folder);
        // early precedes every folder, so it is in none of them.
        EXPECT_EQ(std::count(inside.begin(), inside.end(), early), 0);
    }
}

TEST(ntfs, DeepPlacementStopsMakingFoldersAfterTheLimit) {
    test::RecordingHost host;
    WorkerControl control;
    FileReadSeekRaw reader;
    ntfs engine(EngineContext{reader, host, control, nullptr, nullptr, VolumeInfo{"NTFS", "0", "1", 0}, u"V"});
    engine.recoveryMode = RecoveryMode::Deep;
    constexpr int kFolders = 100003;
    // Indices 0 to 100,004: record 0 a file, then 100,004 folders, the last of which is the orphan
    // folder.
    engine.entries.resize(kFolders + 2);
    for (std::size_t i = 0; i < engine.entries.size(); ++i) {
        engine.entries[i].kind = i == 0 ? 0 : 'D';  // record 0 is a file, as $MFT is
        engine.entries[i].selfIndex = static_cast<std::int64_t>(i);
    }
    // 100,004, the last entry, leaving 100,003 folders to place.
    engine.orphanIndex = kFolders + 1;
    // One past the last entry, so no entry is the root.
    engine.rootIndex = kFolders + 2;
    engine.placeOrphans();
    // Folders 1 to 100,001 become the orphan folder's children: the first folder and 100,000 more.
    EXPECT_EQ(engine.children(engine.orphanIndex).size(), 100001u) << "the first folder and 100,000 more";
    // The two folders beyond the limit, 100,002 and 100,003, go into folder 100,001, latest first.
    EXPECT_EQ(engine.children(100001), (std::vector<RecordRef>{kFolders, kFolders - 1}))
        << "later folders go into the last one made, like files";
}

}  // namespace
}  // namespace quillon
