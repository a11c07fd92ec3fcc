// The tree filled lazily and the list's rows for each action.
#include "results/ResultsView.h"

#include <gtest/gtest.h>

#include "controls/CheckTree.h"
#include "support/FakeEngine.h"
#include "support/RecordingHost.h"

namespace quillon {
namespace {

class ResultsViewTest : public ::testing::Test {
protected:
    // propagateChecks lets a check on a folder flow to its children, which the checked-folder test
    // relies on.
    void SetUp() override {
        tree.initialise();
        CheckTreeOptions options = tree.options();
        options.propagateChecks = true;
        tree.setOptions(options);
        // Records get consecutive refs in the order they are added: docs, Sub, deep.txt, a.txt,
        // gone.txt. The gone.txt item is therefore expected to carry docs + 4.
        docs = engine.add(0, u"Docs", true);
        sub = engine.add(docs, u"Sub", true);
        engine.add(sub, u"deep.txt", false, "d");
        engine.add(docs, u"a.txt", false, "aaaa");
        engine.add(docs, u"gone.txt", false, "g", true);
        engine.add(0, u"Empty", true);
        top = engine.add(0, u"top.txt", false, "t");
        engine.parse(RecoveryMode::Standard);
        fillTopLevel(engine, tree, icons, host);
        view.addPlaceholders();
        docsItem = tree.firstChild(engine.volumeItem);
    }

    std::vector<std::u16string> childLabels(TreeItem item) {
        std::vector<std::u16string> labels;
        for (TreeItem child = tree.firstChild(item); child != kNoItem; child = tree.nextSibling(child))
            labels.push_back(tree.itemText(child));
        return labels;
    }

    FileReadSeekRaw reader;
    test::RecordingHost host;
    WorkerControl control;
    CheckTree tree;
    test::FakeEngine engine{reader, host, control, &tree};
    IconProvider icons;
    ResultsView view{tree, engine, icons};
    RecordRef docs = 0, sub = 0, top = 0;
    TreeItem docsItem = kNoItem;
};

// A folder with children gets a single "..DUMY.." placeholder. Filling the folder replaces that
// with its real children. Each child folder with content gets its own placeholder, and a second
// fill inserts nothing.
TEST_F(ResultsViewTest, FoldersWithChildrenGetOnePlaceholderUntilOpened) {
    EXPECT_EQ(childLabels(docsItem), (std::vector<std::u16string>{u"..DUMY.."}));
    EXPECT_FALSE(tree.hasChildren(tree.nextSibling(docsItem))) << "an empty folder stays a leaf";
    view.fillFolder(docsItem);
    EXPECT_EQ(childLabels(docsItem), (std::vector<std::u16string>{u"Sub", u"a.txt", u"gone.txt"}));
    EXPECT_EQ(childLabels(tree.firstChild(docsItem)), (std::vector<std::u16string>{u"..DUMY.."}));
    view.fillFolder(docsItem);
    EXPECT_EQ(childLabels(docsItem).size(), 3u) << "opening again inserts nothing";
    const TreeItem gone = tree.nextSibling(tree.nextSibling(tree.firstChild(docsItem)));
    // The fifth argument set on gone.txt's record shows as red text.
    EXPECT_EQ(tree.itemColor(gone), kRed);
    EXPECT_EQ(tree.getItemData(gone), docs + 4);
}

// The check is set before the folder is filled, and the children inserted later come in checked
// too.
TEST_F(ResultsViewTest, ACheckedFolderOpenedLaterStaysChecked) {
    tree.setCheck(docsItem, true);
    view.fillFolder(docsItem);
    EXPECT_TRUE(tree.getCheck(docsItem));
    for (TreeItem child = tree.firstChild(docsItem); child != kNoItem; child = tree.nextSibling(child))
        EXPECT_TRUE(tree.getCheck(child));
}

TEST_F(ResultsViewTest, RowsForClicksExpansionAndDoubleClicks) {
    // A folder click lists only its files, a.txt and gone.txt, not Sub. The text "aaaa" gives "4
    // Bytes".
    const auto folderRows = view.labelClicked(docsItem);
    ASSERT_TRUE(folderRows);
    ASSERT_EQ(folderRows->size(), 2u) << "files only";
    EXPECT_EQ((*folderRows)[0].label, u"a.txt");
    EXPECT_EQ((*folderRows)[0].texts.size, "4 Bytes");
    EXPECT_EQ((*folderRows)[1].texts.attributes, "-A");

    const TreeItem topItem = tree.nextSibling(tree.nextSibling(docsItem));
    const auto fileRows = view.labelClicked(topItem);
    ASSERT_TRUE(fileRows);
    EXPECT_EQ(fileRows->size(), 1u);

    // An empty folder gives no rows at all, which leaves the list as it was. An expansion gives an
    // empty list, which clears it.
    EXPECT_FALSE(view.labelClicked(tree.nextSibling(docsItem))) << "an empty folder leaves the list alone";
    EXPECT_TRUE(view.expanding(docsItem)->empty()) << "an expansion clears the list";

    RecordRef save = kNoRecord;
    // A double click on a folder lists names with empty size texts. On a file it returns nothing
    // and writes the file's ref into save.
    const auto names = view.doubleClicked(docsItem, &save);
    ASSERT_TRUE(names);
    ASSERT_EQ(names->size(), 2u);
    EXPECT_TRUE((*names)[0].texts.size.empty()) << "a double click lists names only";
    EXPECT_FALSE(view.doubleClicked(topItem, &save));
    EXPECT_EQ(save, top) << "a double click on a file asks for the single-file save";
}

TEST_F(ResultsViewTest, TheParseFrameEndsWithItsMessage) {
    CheckTree fresh;
    test::FakeEngine other(reader, host, control, &fresh);
    const RecordRef folder = other.add(0, u"F", true);
    other.add(folder, u"x", false);
    // runParse on a fresh tree ends with the done text both as a message and as the status. A
    // folder placeholder is in place, and control is no longer busy.
    runParse(other, fresh, icons, control, host, RecoveryMode::Standard);
    EXPECT_EQ(host.messages.back(), "Scanning processing done.Select save button to save the data.");
    EXPECT_EQ(host.statuses.back(), "Scanning processing done.Select save button to save the data.");
    EXPECT_EQ(fresh.itemText(fresh.firstChild(fresh.firstChild(other.volumeItem))), u"..DUMY..");
    EXPECT_FALSE(control.busy);
}

}  // namespace
}  // namespace quillon
