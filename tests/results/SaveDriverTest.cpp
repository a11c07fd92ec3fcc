// Saving a folder, a file, or the checked items: what lands where, and what never
// leaves the output folder.
#include "results/SaveDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <sys/stat.h>

#include "controls/CheckTree.h"
#include "results/ResultsView.h"
#include "support/FakeEngine.h"
#include "support/RecordingHost.h"
#include "support/TempFolder.h"

namespace quillon {
namespace {

using test::filesBelow;

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so the bytes are compared exactly.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SaveDriverTest : public ::testing::Test {
protected:
    FileReadSeekRaw reader;
    test::RecordingHost host;
    WorkerControl control;
    CheckTree tree;
    test::FakeEngine engine{reader, host, control, &tree};
    SaveDriver saver{engine, control, host};
    test::TempFolder scratch;
    fs::path output = scratch.path;
};

TEST_F(SaveDriverTest, FolderContentsLandInTheOutputFolderAfterTheQuestion) {
    const RecordRef folder = engine.add(0, u"Docs", true);
    engine.add(folder, u"Sub1", true);
    const RecordRef sub2 = engine.add(folder, u"Sub2", true);
    engine.add(folder, u"a.txt", false, "alpha");
    engine.add(folder, u"b.txt", false, "beta");
    engine.add(sub2, u"c.txt", false, "gamma");

    host.answer = true;
    // The question counts the three files below the folder, c.txt included. The folder's contents,
    // the empty Sub1 among them, land directly in the output folder.
    EXPECT_EQ(saver.saveFolder(folder, output), SaveDriver::FolderOutcome::Done);
    EXPECT_EQ(host.questions, (std::vector<std::string>{
                                  "number of files found inside this folder = 3 .Do you want to continue dumping these files..?"}));
    EXPECT_EQ(filesBelow(output), (std::set<std::string>{"a.txt", "b.txt", "Sub2/c.txt"}));
    EXPECT_TRUE(fs::is_directory(output / "Sub1"));
    EXPECT_FALSE(fs::exists(output / "Docs")) << "the folder's own name is not recreated";
    EXPECT_EQ(host.messages, (std::vector<std::string>{"work done"}));
    EXPECT_EQ(host.positions.back(), 3);
    EXPECT_EQ(saver.summary().files, 3u);
    // alpha, beta and gamma give 5 + 4 + 5 = 14 bytes.
    EXPECT_EQ(saver.summary().bytes, 14u);
}

TEST_F(SaveDriverTest, AnsweringNoWritesNothing) {
    const RecordRef folder = engine.add(0, u"Docs", true);
    engine.add(folder, u"a.txt", false, "alpha");
    host.answer = false;
    // Declining writes nothing and posts no message. An empty output path and a file record each
    // get their own outcome.
    EXPECT_EQ(saver.saveFolder(folder, output), SaveDriver::FolderOutcome::Declined);
    EXPECT_TRUE(filesBelow(output).empty());
    EXPECT_TRUE(host.messages.empty()) << "no work done";

    EXPECT_EQ(saver.saveFolder(folder, ""), SaveDriver::FolderOutcome::NoOutputFolder);
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Please select valid output folder"}));
    const RecordRef file = engine.add(0, u"x", false);
    EXPECT_EQ(saver.saveFolder(file, output), SaveDriver::FolderOutcome::NotAFolder);
}

TEST_F(SaveDriverTest, NamesAreTrimmedBlankFoldersFlattenedAndDuplicatesKept) {
    const RecordRef folder = engine.add(0, u"Docs", true);
    const RecordRef blank = engine.add(folder, u"   ", true);
    engine.add(blank, u"inner.txt", false, "inner");
    engine.add(folder, u"  spaced.txt  ", false, "spaced");
    engine.add(folder, u"same.txt", false, "first");
    engine.add(folder, u"same.txt", false, "second");
    const RecordRef dot = engine.add(folder, u".", true);
    engine.add(dot, u"never.txt", false, "no");
    engine.add(folder, u"$BadClus", false, "huge");

    // A regular file already there is replaced rather than given a numbered name.
    std::ofstream(output / "spaced.txt") << "old content that is replaced";
    // The count of 5 is inner.txt, spaced.txt, the two same.txt files and $BadClus. The
    // blank-named folder is flattened, so inner.txt lands in the output folder itself.
    EXPECT_EQ(saver.walk(folder, output, 0), 5u) << "$BadClus is counted though never written; \".\" is not entered";
    EXPECT_EQ(filesBelow(output), (std::set<std::string>{"inner.txt", "spaced.txt", "same.txt", "same (1).txt"}));
    EXPECT_EQ(fileText(output / "spaced.txt"), "spaced");
    EXPECT_EQ(fileText(output / "same.txt"), "first");
    EXPECT_EQ(fileText(output / "same (1).txt"), "second");
}

TEST_F(SaveDriverTest, NothingIsWrittenOutsideTheOutputFolder) {
    const fs::path elsewhere = output.string() + "-elsewhere";
    fs::create_directories(elsewhere);
    const RecordRef folder = engine.add(0, u"Docs", true);
    const RecordRef up = engine.add(folder, u"..", true);
    engine.add(up, u"../../escape.txt", false, "x");
    const RecordRef linked = engine.add(folder, u"link", true);
    engine.add(linked, u"through.txt", false, "y");
    engine.add(folder, u"file-link", false, "z");
    // Thirteen characters: "control", a 0x01 byte, a NUL and "name". Each of the two odd
    // characters becomes an underscore.
    engine.add(folder, std::u16string(u"control\u0001\0name", 13), false, "w");
    // These links are created after the records but before the walk. The file link points at a
    // target that does not exist.
    fs::create_directory_symlink(elsewhere, output / "link");
    fs::create_symlink(elsewhere / "target", output / "file-link");

    saver.walk(folder, output, 0);
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "links in the output folder are never followed";
    // The ".." folder becomes "__" and the slashes in the file name become underscores. A link
    // already in the output folder takes up its name, so the saved folder and file get "(1)".
    EXPECT_EQ(filesBelow(output), (std::set<std::string>{"__/.._.._escape.txt", "link (1)/through.txt",
                                                          "file-link (1)", "control__name"}));
    // The elsewhere folder lies outside the temporary folder, so it is removed here.
    fs::remove_all(elsewhere);
}

TEST_F(SaveDriverTest, StopEndsTheWalkBetweenFiles) {
    const RecordRef folder = engine.add(0, u"Docs", true);
    engine.add(folder, u"a", false, "1");
    engine.add(folder, u"b", false, "2");
    // The stop is requested before the walk starts, so not even the first file is written.
    control.requestStop();
    saver.walk(folder, output, 0);
    EXPECT_TRUE(filesBelow(output).empty());
}

TEST_F(SaveDriverTest, SingleFileSaveSaysWhere) {
    const RecordRef file = engine.add(0, u"one.txt", false, "1");
    EXPECT_TRUE(saver.saveSingleFile(file, output).written);
    // The message holds the full saved path between fixed separators.
    EXPECT_EQ(host.messages, (std::vector<std::string>{"file is dumped in path  :  " + (output / "one.txt").string() + "   "}));
}

TEST_F(SaveDriverTest, CheckedItemsAreSavedUnderTheFoldersThatLeadToThem) {
    tree.initialise();
    CheckTreeOptions options = tree.options();
    options.propagateChecks = true;
    tree.setOptions(options);
    const RecordRef docs = engine.add(0, u"Docs", true);
    const RecordRef deep = engine.add(docs, u"Deep", true);
    engine.add(deep, u"wanted.txt", false, "w");
    engine.add(deep, u"unwanted.txt", false, "u");
    const RecordRef pics = engine.add(0, u"Pics", true);
    engine.add(pics, u"a.jpg", false, "a");
    engine.add(pics, u"b.jpg", false, "b");
    engine.add(0, u"top.txt", false, "t");
    engine.parse(RecoveryMode::Standard);
    const IconProvider icons;
    fillTopLevel(engine, tree, icons, host);
    ResultsView view(tree, engine, icons);
    view.addPlaceholders();

    // Open Docs and Deep, tick one file there; tick Pics whole without opening it.
    const TreeItem docsItem = tree.firstChild(engine.volumeItem);
    view.fillFolder(docsItem);
    const TreeItem deepItem = tree.firstChild(docsItem);
    view.fillFolder(deepItem);
    // The first child of Deep is wanted.txt, in the order the records were added. Pics is checked
    // without being opened, so all its files are saved.
    tree.setCheck(tree.firstChild(deepItem), true);
    tree.setCheck(tree.nextSibling(docsItem), true);

    saver.saveChecked(tree, output);
    // Each file lands under the names of the folders that lead to it from the top level.
    EXPECT_EQ(filesBelow(output), (std::set<std::string>{"Docs/Deep/wanted.txt", "Pics/a.jpg", "Pics/b.jpg"}));
    EXPECT_TRUE(host.questions.empty()) << "the plain form asks nothing";

    // Asked first, with the count of the whole choice; No writes nothing.
    fs::remove_all(output);
    fs::create_directories(output);
    host.answer = false;
    EXPECT_EQ(saver.saveCheckedAfterQuestion(tree, output), SaveDriver::FolderOutcome::Declined);
    EXPECT_TRUE(filesBelow(output).empty());
    host.answer = true;
    EXPECT_EQ(saver.saveCheckedAfterQuestion(tree, output), SaveDriver::FolderOutcome::Done);
    EXPECT_EQ(filesBelow(output), (std::set<std::string>{"Docs/Deep/wanted.txt", "Pics/a.jpg", "Pics/b.jpg"}));
    EXPECT_EQ(host.questions, (std::vector<std::string>(
                                  2, "number of files found inside this folder = 3 .Do you want to continue dumping these files..?")));
    // Both questions carry the count of 3 for the whole choice. Only the accepted run posts "work
    // done": neither the plain form nor the declined run adds a message.
    EXPECT_EQ(host.messages, (std::vector<std::string>{"work done"}));
    EXPECT_EQ(host.ranges.back(), (std::pair<std::int64_t, std::int64_t>{0, 3}));
    EXPECT_EQ(host.positions.back(), 3);
    EXPECT_EQ(saver.saveCheckedAfterQuestion(tree, ""), SaveDriver::FolderOutcome::NoOutputFolder);
    EXPECT_EQ(host.messages.back(), "Please select valid output folder");
}

TEST_F(SaveDriverTest, APausedSaveWaitsAndStopEndsIt) {
    const RecordRef folder = engine.add(0, u"Docs", true);
    engine.add(folder, u"a", false, "1");
    engine.add(folder, u"b", false, "2");
    // A paused control holds the walk before its first file. The 50 ms sleep only gives the worker
    // time to reach that wait.
    control.pause();
    std::thread worker([&] { saver.walk(folder, output, 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(filesBelow(output).empty()) << "waits before the first file";
    // The stop lets the waiting walk return, so join() finishes and still nothing has been
    // written.
    control.requestStop();
    worker.join();
    EXPECT_TRUE(filesBelow(output).empty()) << "and a stop lets it out without writing";
}

}  // namespace
}  // namespace quillon
