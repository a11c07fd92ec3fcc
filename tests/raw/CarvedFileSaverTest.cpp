// Saving carved files: the checked ones, their bytes from the volume, their names, and
// their category folders inside the output folder.
#include "raw/CarvedFileSaver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/WorkerControl.h"
#include "controls/CheckTree.h"
#include "raw/SignatureCatalogue.h"
#include "support/FixtureImage.h"
#include "support/MemoryReader.h"
#include "support/RecordingHost.h"
#include "support/TempFolder.h"

namespace quillon {
namespace {

using test::filesBelow;

namespace fs = std::filesystem;

class CarvedFileSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each byte is i*7 + i/512 cut to 8 bits, so the filler changes from sector to sector:
        // byte 513 is (3591 + 1) mod 256 = 8. putFile later clears the signature bytes from the
        // file bodies.
        for (std::size_t i = 0; i < reader.disk.size(); ++i) reader.disk[i] = static_cast<std::uint8_t>(i * 7 + i / 512);
        addType(u"jpg", "FF,D8,FF", "FF,D9", u"Pictures");
        // The slashes and dots of this category come back in the first test as the folder
        // ".._Docs_", which is how the test checks that no file is written outside the output
        // folder.
        addType(u"pdf", "25,50,44,46", "25,25,45,4F,46", u"../Docs/");
        // Two pictures and a document, on a volume that starts 4 sectors into the disk.
        reader.volumeBase = 2048;
        // The volume starts at disk byte 2048 (reader.volumeBase), so this JPEG begins at disk
        // byte 3072. Its FF D9 sits at volume offsets 4022 and 4023, which makes it exactly 3000
        // bytes long.
        putFile(1024, {0xFF, 0xD8, 0xFF}, 3000, {0xFF, 0xD9});
        putFile(8192, {0xFF, 0xD8, 0xFF}, 100, {0xFF, 0xD9});
        putFile(65536, {0x25, 0x50, 0x44, 0x46}, 70000, {0x25, 0x25, 0x45, 0x4F, 0x46});

        // The engine needs the catalogue's keys and entries and the volume's size, 2097152 - 2048
        // = 2095104 bytes, before carve runs. It also needs the tree that carve fills with
        // categories and files.
        engine.keys = settings.keys;
        engine.entries = settings.entries;
        engine.volumeSize = static_cast<std::int64_t>(reader.disk.size()) - 2048;
        tree.initialise();
        engine.tree = &tree;
        // Every test relies on exactly these three finds. A stray signature in the filler would
        // change the names and counts the tests expect.
        ASSERT_TRUE(engine.carve(output));
        ASSERT_EQ(engine.foundFiles().size(), 3u);
    }

    void addType(const std::u16string& extension, const std::string& start, const std::string& end,
                 const std::u16string& category) {
        const CatalogueForm form{
            .extension = extension, .startSignature = start, .endSignature = end, .approxSize = 1 << 20, .category = category};
        addToSettings(std::get<CatalogueRecord>(buildRecord(form, 0)), settings);
    }

    // A file of `size` bytes at a volume offset: its signatures at both ends.
    void putFile(std::int64_t at, const std::vector<std::uint8_t>& start, std::size_t size,
                 const std::vector<std::uint8_t>& end) {
        reader.put(2048 + at, start);
        // Clears every 0xFF and 0x25 between the two signatures, so that no JPEG or PDF start or
        // end marker turns up inside a body and cuts a file short or starts an extra one.
        for (std::size_t i = start.size(); i < size - end.size(); ++i)
            if (reader.disk[2048 + at + i] == 0xFF || reader.disk[2048 + at + i] == 0x25) reader.disk[2048 + at + i] = 0;
        // The end signature's last byte is the file's last byte: for the 100-byte file at 8192, FF
        // D9 lands at 8290 and 8291.
        reader.put(2048 + at + static_cast<std::int64_t>(size - end.size()), end);
    }

    // Reads the expected contents straight from the memory disk, adding the same 2048-byte volume
    // base the saver must apply.
    std::vector<std::uint8_t> volumeBytes(std::int64_t at, std::int64_t length) const {
        return {reader.disk.begin() + 2048 + at, reader.disk.begin() + 2048 + at + length};
    }

    // Looks only among the children of the first top-level item, by prefix, and gives kNoItem when
    // no category's text begins with `text`.
    TreeItem category(const std::u16string& text) const {
        for (TreeItem item = tree.firstChild(tree.firstChild(kNoItem)); item != kNoItem; item = tree.nextSibling(item))
            if (tree.itemText(item).starts_with(text)) return item;
        return kNoItem;
    }

    test::MemoryReader reader{2 * 1048576};
    test::RecordingHost host;
    WorkerControl control;
    CheckTree tree;
    CarveSettings settings;
    // Members are built in the order they are declared. So reader, host and control exist before
    // the engine takes them, and scratch exists before output copies its path.
    myJpg engine{reader, host, control};
    test::TempFolder scratch;
    fs::path output = scratch.path;
};

TEST_F(CarvedFileSaverTest, CheckedCategoriesAreWrittenFromTheVolume) {
    CheckTreeOptions options = tree.options();
    // With propagation on, checking the top item checks every category and file below it.
    options.propagateChecks = true;
    tree.setOptions(options);
    tree.setCheck(tree.firstChild(kNoItem), true);
    CarvedFileSaver saver(engine, reader, control, host);
    saver.saveChecked(tree, output);

    // Each name is the file's volume offset, a space, then a dot and the extension.
    EXPECT_EQ(filesBelow(output), (std::set<std::string>{"Pictures/1024 .jpg", "Pictures/8192 .jpg",
                                                         ".._Docs_/65536 .pdf"}))
        << "names made safe, nothing outside the output folder";
    // The length runs one byte past the ending signature.
    EXPECT_EQ(test::readWholeFile(output / "Pictures" / "1024 .jpg"), volumeBytes(1024, 3000));
    EXPECT_EQ(test::readWholeFile(output / "Pictures" / "8192 .jpg"), volumeBytes(8192, 100));
    EXPECT_EQ(test::readWholeFile(output / ".._Docs_" / "65536 .pdf"), volumeBytes(65536, 70000));
    EXPECT_EQ(saver.summary().files, 3u);
    // 3000 + 100 + 70000 = 73100 bytes, which counts only the files' own lengths.
    EXPECT_EQ(saver.summary().bytes, 3000u + 100u + 70000u);
    EXPECT_EQ(saver.summary().failures, 0u);
}

TEST_F(CarvedFileSaverTest, OnlyCheckedItemsAreSavedAndACheckedCategoryTakesAllItsFiles) {
    // Without propagation a checked category still stands for its files.
    tree.setCheck(category(u"../Docs/"), true);
    const TreeItem pictures = category(u"Pictures");
    // The second file under Pictures. The expected set below shows this is the one at offset 8192.
    tree.setCheck(tree.nextSibling(tree.firstChild(pictures)), true);
    CarvedFileSaver saver(engine, reader, control, host);
    // Two files: the PDF, through its checked category, and the single checked picture.
    EXPECT_EQ(saver.checkedFiles(tree).size(), 2u);
    saver.saveChecked(tree, output);
    EXPECT_EQ(filesBelow(output), (std::set<std::string>{"Pictures/8192 .jpg", ".._Docs_/65536 .pdf"}));
}

TEST_F(CarvedFileSaverTest, ExistingFilesAndFoldersInTheWayAreKept) {
    // A folder already sits at the first picture's name. The saver must leave it in place and
    // write under a new name.
    fs::create_directories(output / "Pictures" / "1024 .jpg");
    tree.setCheck(category(u"Pictures"), true);
    CarvedFileSaver saver(engine, reader, control, host);
    saver.saveChecked(tree, output);
    EXPECT_TRUE(fs::is_directory(output / "Pictures" / "1024 .jpg"));
    // The " (1)" goes just before the extension, after the name's own trailing space.
    EXPECT_EQ(test::readWholeFile(output / "Pictures" / "1024  (1).jpg"), volumeBytes(1024, 3000));
}

// The save waits at the pause gate like every other worker, and Stop lets a paused
// save go without writing anything more.
TEST_F(CarvedFileSaverTest, APausedSaveWritesNothingUntilResumedOrStopped) {
    tree.setCheck(category(u"Pictures"), true);
    CarvedFileSaver saver(engine, reader, control, host);
    // Pausing before the thread starts makes the save meet the pause gate before it writes
    // anything.
    control.pause();
    std::thread resumed([&] { saver.saveChecked(tree, output); });
    // If the save ignored the pause, 100 ms is time enough for files to appear, so the check below
    // would catch it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(filesBelow(output).empty());
    control.resume();
    resumed.join();
    // Once resumed, both checked pictures are written.
    EXPECT_EQ(filesBelow(output).size(), 2u);

    fs::remove_all(output);
    fs::create_directories(output);
    CarvedFileSaver stopped(engine, reader, control, host);
    control.pause();
    // The host appends a progress range when a save begins. Counting the ranges first lets the
    // loop below see this save start.
    const std::size_t rangesBefore = host.ranges.size();
    std::thread worker([&] { stopped.saveChecked(tree, output); });
    // Stop once the save has begun (its progress range is set), so it is the paused
    // save that is stopped.
    for (bool begun = false; !begun; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
        // The worker thread appends to host.ranges, so the count is read under the host's mutex.
        std::lock_guard lock(host.mutex);
        begun = host.ranges.size() > rangesBefore;
    }
    // The stop arrives while the save is still held at the pause gate. It must end the save
    // without waiting for a resume.
    control.requestStop();
    worker.join();
    EXPECT_TRUE(filesBelow(output).empty());
    EXPECT_EQ(stopped.summary().files, 0u);
}

}  // namespace
}  // namespace quillon
