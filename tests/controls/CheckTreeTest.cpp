// The check tree's model: tri-state propagation, user actions, structure, notifications and threads.
#include "controls/CheckTree.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/TreePicture.h"

namespace quillon {
namespace {

// Image indices that folder() and file() pass as both the image and the selected image; itemLook
// is expected to report them back.
constexpr int kFolderIcon = 3;
constexpr int kFileIcon = 4;

// Items and checked items below an item, counted from scratch.
struct Tally {
    int items = 0;
    int checked = 0;
};

// Recounts every subtree and compares with the records the tree maintains.
Tally expectCountsMatch(const CheckTree& tree, TreeItem item = kNoItem) {
    Tally below;
    for (TreeItem child = tree.firstChild(item); child != kNoItem; child = tree.nextSibling(child)) {
        const Tally sub = expectCountsMatch(tree, child);
        below.items += sub.items + 1;
        below.checked += sub.checked + (tree.getCheck(child) ? 1 : 0);
    }
    if (item != kNoItem) {
        const auto record = tree.itemRecord(item);
        EXPECT_TRUE(record.has_value());
        // A missing record has already failed the test; returning the recount lets the parent's
        // comparison still run.
        if (!record) return below;
        const std::u16string text = tree.itemText(item);
        const std::string name(text.begin(), text.end());  // labels in these tests are ASCII
        EXPECT_EQ(record->descendantCount, below.items) << name;
        EXPECT_EQ(record->checkedDescendantCount, below.checked) << name;
        EXPECT_EQ(record->checked, tree.getCheck(item)) << name;
    }
    return below;
}

std::vector<std::u16string> preOrderTexts(const CheckTree& tree) {
    std::vector<std::u16string> texts;
    // nextItem visits every item in pre-order whether or not its folder is open, so this lists the
    // whole tree.
    for (TreeItem item = tree.firstChild(kNoItem); item != kNoItem; item = tree.nextItem(item)) {
        texts.push_back(tree.itemText(item));
    }
    return texts;
}

// Set up as the results and raw recovery screens do.
void configureForResults(CheckTree& tree) {
    // initialise must run first. It resets readOnly, propagateChecks, checkBoxesEnabled,
    // selectOnCheck and showTooltips, so options set before it would be lost.
    tree.initialise();
    CheckTreeOptions options = tree.options();
    options.propagateChecks = true;
    options.readOnly = false;
    options.showImages = true;
    options.showTooltips = false;
    tree.setOptions(options);
}

class ResultsTree : public ::testing::Test {
protected:
    // Each test gets its own tree, already configured, so no state carries from one test to the
    // next.
    ResultsTree() { configureForResults(tree); }

    TreeItem folder(const std::u16string& text, TreeItem parent = kNoItem) {
        return tree.insertItem(text, kFolderIcon, kFolderIcon, parent);
    }
    TreeItem file(const std::u16string& text, TreeItem parent) {
        return tree.insertItem(text, kFileIcon, kFileIcon, parent);
    }
    int state(TreeItem item) const { return tree.displayedState(item); }
    // Copies the options, changes the one field the member pointer names and writes them back,
    // leaving the others as they were.
    void setOption(bool CheckTreeOptions::*option, bool value) {
        CheckTreeOptions options = tree.options();
        options.*option = value;
        tree.setOptions(options);
    }
    // The items of a one-line picture such as u"dir[a b]", in pre-order.
    template <std::size_t N>
    std::array<TreeItem, N> grow(std::u16string_view picture) {
        // growTree reports whether each name is a folder, and the lambda picks the matching icon.
        return test::growTree<N>(picture, [this](const std::u16string& name, TreeItem parent, bool isFolder) {
            return isFolder ? folder(name, parent) : file(name, parent);
        });
    }

    CheckTree tree;
};

// These only give the tests distinct suite names; all of them share the ResultsTree setup.
class CheckTreePropagation : public ResultsTree {};
class CheckTreeUserActions : public ResultsTree {};
class CheckTreeStructure : public ResultsTree {};
class CheckTreeExpansion : public ResultsTree {};
class CheckTreeNotifications : public ResultsTree {};
class CheckTreeScale : public ResultsTree {};

// ---- propagation ----

TEST_F(CheckTreePropagation, FolderOfThreeFilesIsMixedUntilAllAreChecked) {
    const auto [dir, a, b, c] = grow<4>(u"dir[a b c]");
    // No child is checked yet, so the folder shows the unchecked slot.
    EXPECT_EQ(state(dir), CheckTree::kUncheckedSlot);

    tree.setCheck(a, true);
    EXPECT_EQ(state(dir), CheckTree::kMixedSlot);
    EXPECT_FALSE(tree.getCheck(dir)) << "a partly checked folder counts as unchecked";

    tree.setCheck(b, true);
    tree.setCheck(c, true);
    // Three of three descendants checked is what makes the folder checked.
    EXPECT_EQ(state(dir), CheckTree::kCheckedSlot);
    EXPECT_TRUE(tree.getCheck(dir));

    tree.setCheck(b, false);
    EXPECT_EQ(state(dir), CheckTree::kMixedSlot);
    EXPECT_FALSE(tree.getCheck(dir));
    expectCountsMatch(tree);
}

TEST_F(CheckTreePropagation, CheckingAFolderChecksItsSubtreeAndCanCompleteTheGrandparent) {
    const auto [root, dir, a, b, sub, x, other] = grow<7>(u"root[dir[a b sub[x]] other]");
    tree.setCheck(a, true);
    tree.setCheck(other, true);
    // Two of root's six descendants are checked: a and other.
    ASSERT_EQ(tree.itemRecord(root)->checkedDescendantCount, 2);

    tree.setCheck(dir, true);

    for (TreeItem item : {dir, a, b, sub, x}) EXPECT_TRUE(tree.getCheck(item));
    // dir itself plus b, sub and x changed; a was already counted.
    EXPECT_EQ(tree.itemRecord(root)->checkedDescendantCount, 2 + 4);
    // Six of six descendants are now checked, so root becomes checked without ever being set
    // itself.
    EXPECT_EQ(state(root), CheckTree::kCheckedSlot);
    EXPECT_TRUE(tree.getCheck(root));
    expectCountsMatch(tree);
}

TEST_F(CheckTreePropagation, UncheckingAFolderClearsItsSubtreeAndItsAncestors) {
    const auto [root, dir, a, other] = grow<4>(u"root[dir[a] other]");
    tree.setCheck(root, true);

    // dir is cleared along with its subtree, and root drops to one checked descendant of three
    // (other), so it shows mixed.
    tree.setCheck(dir, false);

    EXPECT_FALSE(tree.getCheck(a));
    EXPECT_TRUE(tree.getCheck(other));
    EXPECT_EQ(state(root), CheckTree::kMixedSlot);
    EXPECT_EQ(tree.itemRecord(root)->checkedDescendantCount, 1);
    expectCountsMatch(tree);
}

TEST_F(CheckTreePropagation, UncheckedChildUnderACheckedFolderMakesItAndItsAncestorsMixed) {
    const auto [root, dir, a] = grow<3>(u"root[dir[a]]");
    tree.setCheck(root, true);
    ASSERT_TRUE(tree.getCheck(root));

    // A new item arrives unchecked. dir then has one of two descendants checked and root two of
    // three, so both turn mixed.
    const TreeItem late = file(u"late", dir);

    EXPECT_FALSE(tree.getCheck(late));
    EXPECT_EQ(state(dir), CheckTree::kMixedSlot);
    EXPECT_EQ(state(root), CheckTree::kMixedSlot);
    EXPECT_FALSE(tree.getCheck(root));
    expectCountsMatch(tree);
}

TEST_F(CheckTreePropagation, DeletingTheOnlyUncheckedChildCompletesTheFolderAndItsAncestors) {
    const auto [root, dir, a, b] = grow<4>(u"root[dir[a b]]");
    tree.setCheck(a, true);
    ASSERT_EQ(state(dir), CheckTree::kMixedSlot);

    // With b gone, dir's only descendant is checked, so dir turns checked, and then both of root's
    // descendants are checked.
    tree.deleteItem(b);

    EXPECT_EQ(state(dir), CheckTree::kCheckedSlot);
    EXPECT_TRUE(tree.getCheck(dir));
    EXPECT_TRUE(tree.getCheck(root));
    expectCountsMatch(tree);
}

TEST_F(CheckTreePropagation, DeletingASubtreeFixesEveryAncestorCount) {
    const auto [root, dir, sub, x, y, keep] = grow<6>(u"root[dir[sub[x y] keep]]");
    tree.setCheck(y, true);
    tree.setCheck(keep, true);
    ASSERT_EQ(tree.itemRecord(root)->descendantCount, 5);

    // Removing sub takes x and y with it. root keeps dir and keep (2), dir keeps keep (1), and the
    // tree holds three items.
    tree.deleteItem(sub);

    EXPECT_EQ(tree.itemCount(), 3u);
    EXPECT_EQ(tree.itemRecord(root)->descendantCount, 2);
    EXPECT_EQ(tree.itemRecord(dir)->descendantCount, 1);
    EXPECT_TRUE(tree.getCheck(dir)) << "only the checked file is left";
    EXPECT_TRUE(tree.getCheck(root));
    expectCountsMatch(tree);
}

TEST_F(CheckTreePropagation, EmptiedFolderKeepsItsOwnMark) {
    const auto [dir, placeholder] = grow<2>(u"dir[placeholder]");
    // A folder with no children has zero of zero descendants checked; the test requires its own
    // flag, not that empty count, to decide.
    tree.deleteItem(placeholder);
    EXPECT_FALSE(tree.getCheck(dir)) << "an unchecked folder must not turn checked when emptied";
    EXPECT_EQ(state(dir), CheckTree::kUncheckedSlot);

    const TreeItem only = file(u"only", dir);
    tree.setCheck(dir, true);
    tree.deleteItem(only);
    EXPECT_TRUE(tree.getCheck(dir));
    expectCountsMatch(tree);
}

TEST_F(CheckTreePropagation, CountersNeverGoNegative) {
    // Built while propagation is off, the counters start stale.
    setOption(&CheckTreeOptions::propagateChecks, false);
    const auto [dir, a] = grow<2>(u"dir[a]");
    tree.setCheck(a, true);
    EXPECT_EQ(tree.itemRecord(dir)->descendantCount, 0) << "no counting while propagation is off";
    setOption(&CheckTreeOptions::propagateChecks, true);

    // With the stale zero counters, unchecking a and then deleting it are decrements from zero;
    // the counters must stay at zero.
    tree.setCheck(dir, true);
    tree.setCheck(a, false);
    EXPECT_EQ(tree.itemRecord(dir)->checkedDescendantCount, 0);
    tree.deleteItem(a);
    EXPECT_EQ(tree.itemRecord(dir)->descendantCount, 0);
    EXPECT_EQ(tree.itemRecord(dir)->checkedDescendantCount, 0);
}

TEST_F(CheckTreePropagation, OffChecksOnlyTheItemItself) {
    setOption(&CheckTreeOptions::propagateChecks, false);
    const auto [dir, a] = grow<2>(u"dir[a]");

    tree.setCheck(dir, true);

    EXPECT_TRUE(tree.getCheck(dir));
    EXPECT_FALSE(tree.getCheck(a));
    // Without propagation the folder's state comes from its own flag alone, whatever its children
    // hold.
    EXPECT_EQ(state(dir), CheckTree::kCheckedSlot);
    tree.setCheck(a, true);
    tree.setCheck(dir, false);
    EXPECT_EQ(state(dir), CheckTree::kUncheckedSlot) << "the own flag decides without propagation";
}

TEST_F(CheckTreePropagation, DisabledDescendantKeepsItsMarkAndItsSubtree) {
    const auto [dir, locked, inside, open] = grow<4>(u"dir[locked[inside] open]");
    // Disabling locked makes the folder's check skip it and everything below it.
    tree.setItemEnabled(locked, false);

    tree.setCheck(dir, true);

    EXPECT_TRUE(tree.getCheck(open));
    // Read from the record, because getCheck on a folder with an unchecked child would be false in
    // any case.
    EXPECT_FALSE(tree.itemRecord(locked)->checked);
    EXPECT_FALSE(tree.getCheck(inside));
}

TEST_F(CheckTreePropagation, RandomEditsKeepEveryCountExact) {
    // A fixed seed makes every run perform the same 1500 edits, so a failure can be replayed.
    std::mt19937 random(20240611);
    std::vector<TreeItem> items{folder(u"root")};
    auto pick = [&] { return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random)]; };
    for (int step = 0; step < 1500; ++step) {
        const int action = std::uniform_int_distribution<int>(0, 9)(random);
        const TreeItem target = pick();
        // Half the actions insert, and inserting is forced while fewer than four items exist. The
        // parent may be a file, which then gets children.
        if (action < 5 || items.size() < 4) {
            items.push_back(file(u"n" + std::u16string(1, static_cast<char16_t>(u'a' + step % 26)), target));
        } else if (action < 7) {
            // Action 5 checks and 6 unchecks; 7 and 8 click the box.
            tree.setCheck(target, action == 5);
        } else if (action < 9) {
            tree.clickCheckBox(target);
        } else if (target != items.front()) {
            tree.deleteItem(target);
            std::erase_if(items, [&](TreeItem item) { return !tree.itemRecord(item); });
        }
        // A full recount runs every 50 steps and once at the end; HasFailure stops the loop at the
        // first step that broke a count.
        if (step % 50 == 0) expectCountsMatch(tree);
        if (HasFailure()) FAIL() << "after step " << step;
    }
    expectCountsMatch(tree);
    // items mirrors the live handles, so its size must equal the tree's count.
    EXPECT_EQ(tree.itemCount(), items.size());
}

// ---- user actions ----

TEST_F(CheckTreeUserActions, ClickingAMixedFolderChecksTheWholeSubtreeAndSelectsIt) {
    const auto [dir, a, sub, x] = grow<4>(u"dir[a sub[x]]");
    tree.setCheck(a, true);
    // One of three descendants checked makes dir mixed before the click.
    ASSERT_EQ(state(dir), CheckTree::kMixedSlot);

    // Clicking a mixed folder checks it and its whole subtree, and selectOnCheck, which initialise
    // turns on, selects it.
    tree.clickCheckBox(dir);

    for (TreeItem item : {dir, a, sub, x}) EXPECT_TRUE(tree.getCheck(item));
    EXPECT_EQ(tree.selectedItem(), dir);
    // A second click on the now checked folder clears the subtree again.
    tree.clickCheckBox(dir);
    for (TreeItem item : {dir, a, sub, x}) EXPECT_FALSE(tree.getCheck(item));
}

TEST_F(CheckTreeUserActions, ClickSelectsOnlyWhenSelectOnCheckIsOn) {
    // With selectOnCheck off the click still checks, but nothing is selected.
    setOption(&CheckTreeOptions::selectOnCheck, false);
    const TreeItem a = file(u"a", kNoItem);
    tree.clickCheckBox(a);
    EXPECT_TRUE(tree.getCheck(a));
    EXPECT_EQ(tree.selectedItem(), kNoItem);
}

TEST_F(CheckTreeUserActions, SpaceTogglesTheMark) {
    const TreeItem a = file(u"a", kNoItem);
    tree.pressSpace(a);
    EXPECT_TRUE(tree.getCheck(a));
    tree.pressSpace(a);
    EXPECT_FALSE(tree.getCheck(a));
}

TEST_F(CheckTreeUserActions, DisabledItemsAndReadOnlyModeIgnoreSpaceAndClicks) {
    int notifications = 0;
    // Any check-box notification from the blocked actions below would show up in this count.
    tree.onCheckBoxClicked([&](TreeItem, bool) { ++notifications; });
    const auto [dir, a, b] = grow<3>(u"dir[a b]");
    tree.setItemEnabled(a, false);

    tree.pressSpace(a);
    tree.clickCheckBox(a);
    EXPECT_FALSE(tree.itemRecord(a)->checked);
    // A disabled item's displayed state is its slot plus kDisabledOffset.
    EXPECT_EQ(state(a), CheckTree::kUncheckedSlot + CheckTree::kDisabledOffset);

    // Read-only blocks space and clicks on every item, enabled or not, along with the selection
    // and the notification a click would give.
    setOption(&CheckTreeOptions::readOnly, true);
    tree.pressSpace(b);
    tree.clickCheckBox(b);
    tree.clickCheckBox(dir);
    EXPECT_FALSE(tree.getCheck(b));
    EXPECT_EQ(state(dir), CheckTree::kUncheckedSlot);
    EXPECT_EQ(tree.selectedItem(), kNoItem);
    EXPECT_EQ(notifications, 0);

    tree.setCheck(b, true);
    EXPECT_TRUE(tree.getCheck(b)) << "read-only binds the user, not the program";
}

TEST_F(CheckTreeUserActions, SelectionRefusesDisabledItemsAndForgetsDeletedOnes) {
    const auto [dir, a, b] = grow<3>(u"dir[a b]");
    tree.setItemEnabled(b, false);

    // selectItem reports whether the selection was taken; a refused one leaves the previous
    // selection in place.
    EXPECT_TRUE(tree.selectItem(a));
    EXPECT_FALSE(tree.selectItem(b));
    EXPECT_EQ(tree.selectedItem(), a);

    // Deleting an ancestor of the selected item clears the selection as well.
    tree.deleteItem(dir);
    EXPECT_EQ(tree.selectedItem(), kNoItem);
}

TEST_F(CheckTreeUserActions, LabelClickSelectsAndNotifies) {
    std::vector<TreeItem> clicked;
    tree.onLabelClicked([&](TreeItem item) { clicked.push_back(item); });
    const auto [a, b] = grow<2>(u"a b");
    tree.setItemEnabled(b, false);

    tree.labelClicked(a);
    tree.labelClicked(b);
    // kNoItem is not reported, while the disabled item still is.
    tree.labelClicked(kNoItem);

    EXPECT_EQ(clicked, (std::vector<TreeItem>{a, b}));
    EXPECT_EQ(tree.selectedItem(), a) << "the disabled item is reported but not selected";
}

TEST_F(CheckTreeUserActions, DoubleClickTogglesFoldersAndIsSwallowedWhenDisabled) {
    std::vector<std::pair<TreeItem, bool>> expanded;
    tree.onItemExpanded([&](TreeItem item, bool open) { expanded.emplace_back(item, open); });
    const auto [dir, a, locked, inside] = grow<4>(u"dir[a] locked[inside]");
    tree.setItemEnabled(locked, false);

    // Two double clicks on dir open it and then close it; the leaf a and the disabled folder give
    // no notification.
    tree.doubleClick(dir);
    tree.doubleClick(dir);
    tree.doubleClick(a);
    tree.doubleClick(locked);

    EXPECT_EQ(expanded, (std::vector<std::pair<TreeItem, bool>>{{dir, true}, {dir, false}}));
    EXPECT_TRUE(tree.itemRecord(dir)->everExpanded);
    EXPECT_FALSE(tree.itemRecord(locked)->expanded);
}

// ---- structure ----

TEST_F(CheckTreeStructure, NextItemWalksInPreOrder) {
    // Six items in pre-order; D: is a folder with no children.
    const auto [c, docs, deep, leaf, readme, d] = grow<6>(u"C:[docs[deep[leaf]] readme] D:[]");
    EXPECT_EQ(preOrderTexts(tree),
              (std::vector<std::u16string>{u"C:", u"docs", u"deep", u"leaf", u"readme", u"D:"}));
    // From leaf, the last item under deep under docs, the next item is readme: the walk goes up to
    // docs and takes its sibling.
    EXPECT_EQ(tree.nextItem(tree.firstChild(deep)), tree.nextSibling(docs)) << "climbs two levels";
}

TEST_F(CheckTreeStructure, VisibleRowsFollowOpenFoldersOnly) {
    const auto [c, docs, deep, leaf, readme, d, hidden] = grow<7>(u"C:[docs[deep[leaf]] readme] D:[hidden]");
    // Pairs each visible row's text with its depth, 0 for top-level items.
    const auto rowsOf = [this] {
        std::vector<std::pair<std::u16string, int>> rows;
        for (const VisibleRow& row : tree.visibleRows()) rows.emplace_back(tree.itemText(row.item), row.depth);
        return rows;
    };
    using Rows = std::vector<std::pair<std::u16string, int>>;
    // Nothing is expanded, so only the two top-level items show; D: holds hidden but was never
    // opened.
    EXPECT_EQ(rowsOf(), (Rows{{u"C:", 0}, {u"D:", 0}}));

    tree.expand(c, ExpandAction::Expand);
    tree.expand(deep, ExpandAction::Expand);
    EXPECT_EQ(rowsOf(), (Rows{{u"C:", 0}, {u"docs", 1}, {u"readme", 1}, {u"D:", 0}})) << "deep is open but docs is not";

    tree.expand(docs, ExpandAction::Expand);
    EXPECT_EQ(rowsOf(), (Rows{{u"C:", 0}, {u"docs", 1}, {u"deep", 2}, {u"leaf", 3}, {u"readme", 1}, {u"D:", 0}}))
        << "climbs three levels after the leaf";

    tree.deleteItem(readme);
    tree.deleteItem(d);
    EXPECT_EQ(rowsOf(), (Rows{{u"C:", 0}, {u"docs", 1}, {u"deep", 2}, {u"leaf", 3}})) << "ends inside the last subtree";
    tree.deleteAllItems();
    // With no items left the row list is empty.
    EXPECT_TRUE(tree.visibleRows().empty());
}

TEST_F(CheckTreeStructure, ItemLookIsWhatAViewDraws) {
    const auto [dir, a, b] = grow<3>(u"dir[a b]");
    tree.setItemColor(a, kRed);
    tree.setCheck(a, true);
    tree.selectItem(a);
    tree.expand(dir, ExpandAction::Expand);

    // itemLook bundles one item's text, image, colour, displayed state, and its selection,
    // expansion and children flags.
    const auto look = tree.itemLook(a);
    ASSERT_TRUE(look.has_value());
    EXPECT_EQ(look->text, u"a");
    EXPECT_EQ(look->image, kFileIcon);
    EXPECT_EQ(look->textColor, kRed);
    EXPECT_EQ(look->state, CheckTree::kCheckedSlot);
    EXPECT_TRUE(look->selected);
    EXPECT_FALSE(look->hasChildren);

    const auto folderLook = tree.itemLook(dir);
    // One of dir's two children is checked, so dir draws the mixed slot, and it keeps the default
    // colour since only a was coloured.
    EXPECT_EQ(folderLook->state, CheckTree::kMixedSlot);
    EXPECT_TRUE(folderLook->expanded);
    EXPECT_TRUE(folderLook->hasChildren);
    EXPECT_FALSE(folderLook->selected);
    EXPECT_EQ(folderLook->textColor, kDefaultColor);

    tree.setItemEnabled(dir, false);
    EXPECT_EQ(tree.itemLook(dir)->state, CheckTree::kMixedSlot + CheckTree::kDisabledOffset);
    EXPECT_FALSE(tree.itemLook(dir)->enabled);
    // kNoItem has no look, so the optional is empty.
    EXPECT_FALSE(tree.itemLook(kNoItem).has_value());
}

TEST_F(CheckTreeStructure, LinksStayRightAfterDeletingFirstMiddleAndLast) {
    const auto [dir, a, b, c, d] = grow<5>(u"dir[a b c d]");

    // The middle, first and last children are deleted in turn; each deletion must leave the
    // sibling chain and the folder's first child pointing at live items.
    tree.deleteItem(b);
    EXPECT_EQ(tree.nextSibling(a), c);
    tree.deleteItem(a);
    EXPECT_EQ(tree.firstChild(dir), c);
    tree.deleteItem(d);
    EXPECT_EQ(tree.nextSibling(c), kNoItem);
    const TreeItem e = file(u"e", dir);
    EXPECT_EQ(tree.nextSibling(c), e) << "appends after the current last child";
    EXPECT_EQ(tree.parentItem(e), dir);
    EXPECT_EQ(tree.parentItem(dir), kNoItem);

    tree.deleteItem(c);
    tree.deleteItem(e);
    EXPECT_FALSE(tree.hasChildren(dir));
    EXPECT_EQ(preOrderTexts(tree), (std::vector<std::u16string>{u"dir"}));
}

TEST_F(CheckTreeStructure, HandlesAreNeverReused) {
    const TreeItem a = folder(u"a");
    const TreeItem b = file(u"b", a);
    tree.setItemData(b, 7);
    tree.deleteItem(b);
    const TreeItem c = file(u"c", a);
    // deleteAllItems and initialise both empty the tree; later handles must still differ from
    // every earlier one.
    tree.deleteAllItems();
    const TreeItem d = folder(u"d");
    tree.initialise();
    const TreeItem e = folder(u"e");

    // A stale handle reads back as unknown: no data and empty text.
    for (TreeItem gone : {a, b, c, d}) {
        EXPECT_NE(gone, e);
        EXPECT_EQ(tree.getItemData(gone), kNoItemData);
        EXPECT_EQ(tree.itemText(gone), u"");
    }
    EXPECT_NE(c, b);
    EXPECT_NE(d, a);
    // Only e is left, since initialise cleared d.
    EXPECT_EQ(tree.itemCount(), 1u);
}

TEST_F(CheckTreeStructure, NullAndUnknownItemsDoNothing) {
    const auto [real, child] = grow<2>(u"real[child]");
    int events = 0;
    tree.onModelChanged([&](ModelChange, TreeItem, TreeItem) { ++events; });
    tree.onCheckBoxClicked([&](TreeItem, bool) { ++events; });
    tree.onItemExpanded([&](TreeItem, bool) { ++events; });
    tree.onLabelClicked([&](TreeItem) { ++events; });

    // Each call is tried with kNoItem and with a handle no item has.
    for (TreeItem item : {kNoItem, real + 1000}) {
        // A kNoItem parent means top level, which is valid, so in the kNoItem round the insert
        // goes under the unknown handle instead; either way it must return kNoItem.
        EXPECT_EQ(tree.insertItem(u"x", 0, 0, item == kNoItem ? real + 1000 : item), kNoItem);
        tree.setItemData(item, 5);
        EXPECT_EQ(tree.getItemData(item), kNoItemData);
        EXPECT_EQ(tree.setItemColor(item, kRed), 0u);
        tree.expand(item, ExpandAction::Expand);
        tree.expandAll(item);
        tree.collapseAll(item);
        tree.deleteItem(item);
        tree.setCheck(item, true);
        EXPECT_FALSE(tree.getCheck(item));
        EXPECT_EQ(tree.nextSibling(item), kNoItem);
        EXPECT_EQ(tree.parentItem(item), kNoItem);
        EXPECT_FALSE(tree.hasChildren(item));
        EXPECT_EQ(tree.itemText(item), u"");
        EXPECT_EQ(tree.itemImage(item), 0);
        EXPECT_EQ(tree.itemColor(item), 0u);
        EXPECT_EQ(tree.nextItem(item), kNoItem);
        EXPECT_EQ(tree.displayedState(item), 0);
        EXPECT_FALSE(tree.itemRecord(item).has_value());
        tree.setItemEnabled(item, false);
        tree.clickCheckBox(item);
        tree.pressSpace(item);
        tree.doubleClick(item);
        EXPECT_FALSE(tree.selectItem(item));
        tree.labelClicked(item);
    }
    // firstChild(kNoItem) is the first top-level item, a valid answer, so only the unknown handle
    // is checked here.
    EXPECT_EQ(tree.firstChild(real + 1000), kNoItem);
    // No call on kNoItem or the unknown handle may fire a callback or change the two real items.
    EXPECT_EQ(events, 0);
    EXPECT_EQ(tree.itemCount(), 2u);
    expectCountsMatch(tree);
}

TEST_F(CheckTreeStructure, ConstructionAndInitialiseSetTheirOptions) {
    CheckTree fresh;
    // A default-constructed tree has no propagation and no check boxes, but selects on check and
    // shows images.
    const CheckTreeOptions built = fresh.options();
    EXPECT_FALSE(built.readOnly);
    EXPECT_FALSE(built.propagateChecks);
    EXPECT_FALSE(built.checkBoxesEnabled);
    EXPECT_TRUE(built.selectOnCheck);
    EXPECT_FALSE(built.showTooltips);
    EXPECT_TRUE(built.showImages);

    fresh.insertItem(u"old", 1, 1, kNoItem);
    // initialise must override every option set here except showImages, and drop the existing
    // item.
    fresh.setOptions({.readOnly = true, .propagateChecks = true, .checkBoxesEnabled = false,
                      .selectOnCheck = false, .showTooltips = false, .showImages = false});
    fresh.initialise();
    const CheckTreeOptions after = fresh.options();
    EXPECT_FALSE(after.readOnly);
    EXPECT_FALSE(after.propagateChecks);
    EXPECT_TRUE(after.checkBoxesEnabled);
    EXPECT_TRUE(after.selectOnCheck);
    EXPECT_TRUE(after.showTooltips);
    EXPECT_FALSE(after.showImages) << "initialise leaves the images option alone";
    EXPECT_EQ(fresh.itemCount(), 0u);
    EXPECT_EQ(fresh.firstChild(kNoItem), kNoItem);
}

TEST_F(CheckTreeStructure, ImagesAreHiddenWhileShowImagesIsOff) {
    const TreeItem shown = tree.insertItem(u"shown", 5, 6, kNoItem);
    setOption(&CheckTreeOptions::showImages, false);
    // The option applies to items inserted while it is off: the later item has no images, while
    // the earlier one still reports 5 and 6.
    const TreeItem hidden = tree.insertItem(u"hidden", 5, 6, kNoItem);

    EXPECT_EQ(tree.itemImage(shown), 5);
    EXPECT_EQ(tree.itemSelectedImage(shown), 6);
    EXPECT_EQ(tree.itemImage(hidden), CheckTree::kNoImage);
    EXPECT_EQ(tree.itemSelectedImage(hidden), CheckTree::kNoImage);
}

TEST_F(CheckTreeStructure, ItemDataAndColours) {
    const TreeItem a = file(u"a", kNoItem);
    EXPECT_EQ(tree.getItemData(a), kNoItemData);
    // kNoItemData marks an item without data, and 0 is an ordinary value; a value wider than 32
    // bits must come back whole.
    tree.setItemData(a, 0);
    EXPECT_EQ(tree.getItemData(a), 0);
    tree.setItemData(a, 1LL << 40);
    EXPECT_EQ(tree.getItemData(a), 1LL << 40);

    EXPECT_EQ(tree.itemColor(a), kDefaultColor);
    // setItemColor returns the colour it replaced.
    EXPECT_EQ(tree.setItemColor(a, kRed), kDefaultColor);
    EXPECT_EQ(tree.setItemColor(a, 0x00FF00), kRed);
    EXPECT_EQ(tree.itemColor(a), 0x00FF00u);
}

TEST_F(CheckTreeStructure, DisplayedStateAddsTheDisabledOffset) {
    const auto [dir, a, b] = grow<3>(u"dir[a b]");
    tree.setCheck(a, true);
    tree.setItemEnabled(dir, false);
    EXPECT_EQ(state(dir), CheckTree::kMixedSlot + CheckTree::kDisabledOffset);
    // The numbers pin down the slots: mixed plus the offset is 7, checked is 2 and mixed alone is
    // 3, so the offset is 4.
    EXPECT_EQ(state(dir), 7);
    EXPECT_EQ(state(a), 2);
    tree.setItemEnabled(dir, true);
    EXPECT_EQ(state(dir), 3);
}

TEST_F(CheckTreeStructure, CheckedItemCountIsZeroWhenEmptyOrWithoutCheckBoxes) {
    EXPECT_EQ(tree.checkedItemCount(), 0);
    const auto [dir, a, b] = grow<3>(u"dir[a b]");
    tree.setCheck(dir, true);
    // Checking dir also checks a and b, so three items count.
    EXPECT_EQ(tree.checkedItemCount(), 3);

    // With check boxes off, checkedItemCount and getCheck report nothing and setCheck is ignored,
    // so turning them back on shows the same three.
    setOption(&CheckTreeOptions::checkBoxesEnabled, false);
    EXPECT_EQ(tree.checkedItemCount(), 0);
    EXPECT_FALSE(tree.getCheck(dir));
    tree.setCheck(tree.firstChild(dir), false);
    setOption(&CheckTreeOptions::checkBoxesEnabled, true);
    EXPECT_EQ(tree.checkedItemCount(), 3) << "setCheck is ignored while check boxes are off";

    // A tree that was never initialised has checkBoxesEnabled off, so its setCheck does nothing.
    CheckTree fresh;
    const TreeItem lone = fresh.insertItem(u"lone", 0, 0, kNoItem);
    fresh.setCheck(lone, true);
    EXPECT_EQ(fresh.checkedItemCount(), 0);
}

// ---- expansion ----

TEST_F(CheckTreeExpansion, ExpandKeepsTheFlagsAndNotifiesOnlyOnChange) {
    std::vector<std::pair<TreeItem, bool>> expanded;
    tree.onItemExpanded([&](TreeItem item, bool open) { expanded.emplace_back(item, open); });
    const auto [dir, a] = grow<2>(u"dir[a]");

    tree.expand(dir, ExpandAction::Expand);
    // Expanding an open folder again changes nothing and sends no notification.
    tree.expand(dir, ExpandAction::Expand);
    EXPECT_TRUE(tree.itemRecord(dir)->expanded);
    EXPECT_TRUE(tree.itemRecord(dir)->everExpanded);

    // Toggle closes the folder; the Collapse after it finds the folder closed and sends nothing.
    tree.expand(dir, ExpandAction::Toggle);
    EXPECT_FALSE(tree.itemRecord(dir)->expanded);
    EXPECT_TRUE(tree.itemRecord(dir)->everExpanded) << "stays set once opened";
    tree.expand(dir, ExpandAction::Collapse);

    EXPECT_EQ(expanded, (std::vector<std::pair<TreeItem, bool>>{{dir, true}, {dir, false}}));
}

TEST_F(CheckTreeExpansion, LeavesAndDisabledItemsDoNotExpand) {
    // A folder with no children counts as a leaf here and cannot open.
    const TreeItem leaf = folder(u"empty folder");
    const auto [locked, a] = grow<2>(u"locked[a]");
    tree.setItemEnabled(locked, false);

    tree.expand(leaf, ExpandAction::Expand);
    tree.expand(locked, ExpandAction::Expand);

    EXPECT_FALSE(tree.itemRecord(leaf)->expanded);
    EXPECT_FALSE(tree.itemRecord(leaf)->everExpanded);
    EXPECT_FALSE(tree.itemRecord(locked)->expanded);
}

TEST_F(CheckTreeExpansion, ExpandAllAndCollapseAllReachEveryFolderBelow) {
    const auto [root, dir, sub, x, sibling, y] = grow<6>(u"root[dir[sub[x]]] sibling[y]");

    // expandAll opens root and every folder under it; the top-level sibling lies outside that
    // subtree.
    tree.expandAll(root);
    for (TreeItem item : {root, dir, sub}) EXPECT_TRUE(tree.itemRecord(item)->expanded);
    EXPECT_FALSE(tree.itemRecord(sibling)->expanded) << "stays inside the subtree";

    // collapseAll closes dir and the folders below it, not its ancestors.
    tree.collapseAll(dir);
    EXPECT_TRUE(tree.itemRecord(root)->expanded);
    EXPECT_FALSE(tree.itemRecord(dir)->expanded);
    EXPECT_FALSE(tree.itemRecord(sub)->expanded);
}

// ---- notifications ----

TEST_F(CheckTreeNotifications, ModelChangesNameTheItemAndItsParent) {
    std::vector<std::tuple<ModelChange, TreeItem, TreeItem>> changes;
    tree.onModelChanged([&](ModelChange change, TreeItem item, TreeItem parent) {
        changes.emplace_back(change, item, parent);
    });
    const auto [dir, a, b] = grow<3>(u"dir[a b]");
    tree.setItemColor(a, kRed);

    tree.deleteItem(dir);
    tree.deleteAllItems();

    using Change = std::tuple<ModelChange, TreeItem, TreeItem>;
    // Three insertions (dir, a, b), the colour change, one removal for dir's subtree and one for
    // deleteAllItems make six; the third one, b's insertion, is not checked.
    ASSERT_EQ(changes.size(), 6u);
    EXPECT_EQ(changes[0], Change(ModelChange::Inserted, dir, kNoItem));
    EXPECT_EQ(changes[1], Change(ModelChange::Inserted, a, dir));
    // A change notification carries kNoItem as the parent.
    EXPECT_EQ(changes[3], Change(ModelChange::Changed, a, kNoItem));
    EXPECT_EQ(changes[4], Change(ModelChange::Removed, dir, kNoItem)) << "one removal for the subtree";
    EXPECT_EQ(changes[5], Change(ModelChange::Removed, kNoItem, kNoItem)) << "everything went";
}

TEST_F(CheckTreeNotifications, CheckBoxClickedFollowsEverySetCheckThatPassed) {
    std::vector<std::pair<TreeItem, bool>> clicks;
    tree.onCheckBoxClicked([&](TreeItem item, bool value) { clicks.emplace_back(item, value); });
    const auto [a, b] = grow<2>(u"a b");
    tree.setItemEnabled(b, false);

    // Each accepted setCheck notifies, even when the value does not change; the one on disabled b
    // is refused and silent. The click on the checked a reports false.
    tree.setCheck(a, true);
    tree.setCheck(a, true);
    tree.setCheck(b, true);
    tree.clickCheckBox(a);

    EXPECT_EQ(clicks, (std::vector<std::pair<TreeItem, bool>>{{a, true}, {a, true}, {a, false}}));
}

TEST_F(CheckTreeNotifications, CallbacksMayCallBackIntoTheTree) {
    const auto [dir, a] = grow<2>(u"dir[a]");
    bool sawFolderChecked = false;
    // Runs after propagation has finished: a is dir's only child, so dir already reads checked.
    // The item-count guard allows a single insert, which turns dir mixed.
    tree.onCheckBoxClicked([&](TreeItem item, bool) {
        sawFolderChecked = tree.getCheck(tree.parentItem(item));
        if (tree.itemCount() < 3) tree.insertItem(u"added", kFileIcon, kFileIcon, dir);
    });
    // The expansion callback recolours the very item that was opened.
    tree.onItemExpanded([&](TreeItem item, bool) { tree.setItemColor(item, kRed); });
    std::u16string insertedText;
    tree.onModelChanged([&](ModelChange change, TreeItem item, TreeItem) {
        // Only insertions after this registration are seen, so the text is the added item's.
        if (change == ModelChange::Inserted) insertedText = tree.itemText(item);
    });

    tree.setCheck(a, true);
    tree.expand(dir, ExpandAction::Expand);

    EXPECT_TRUE(sawFolderChecked) << "the callback sees the finished propagation";
    EXPECT_EQ(tree.itemCount(), 3u);
    EXPECT_EQ(insertedText, u"added");
    EXPECT_EQ(tree.itemColor(dir), kRed);
    EXPECT_EQ(state(dir), CheckTree::kMixedSlot);
}

// ---- threads and size ----

TEST_F(CheckTreeScale, WorkerInsertsWhileTheInterfaceReadsAndChecks) {
    // The worker inserts 20000 files round-robin into four folders, setting each file's data and
    // toggling a folder every 1000 files. Meanwhile this thread clicks, reads, deletes and walks,
    // so the test relies on the tree taking both threads' calls at once.
    constexpr int kFolders = 4;
    constexpr int kFiles = 20'000;
    std::vector<TreeItem> folders;
    for (int i = 0; i < kFolders; ++i) folders.push_back(folder(u"folder"));
    std::atomic<bool> done{false};

    std::thread worker([&] {
        for (int i = 0; i < kFiles; ++i) {
            const TreeItem item = file(u"file", folders[i % kFolders]);
            tree.setItemData(item, i);
            if (i % 1000 == 0) tree.expand(folders[i % kFolders], ExpandAction::Toggle);
        }
        done = true;
    });

    int deleted = 0;
    int rounds = 0;
    // The loop runs until the worker is done and at least ten rounds have passed, so the checks
    // also run on the finished tree.
    while (!done || rounds < 10) {
        const TreeItem target = folders[rounds % kFolders];
        tree.clickCheckBox(target);
        EXPECT_GE(tree.checkedItemCount(), 0);
        // 0 is what an unknown item reports, so an existing folder must show another value.
        EXPECT_NE(tree.displayedState(target), 0);
        // Every seventh round deletes the current folder's first file, if it has one, and the
        // final count subtracts those.
        if (rounds % 7 == 0) {
            const TreeItem first = tree.firstChild(target);
            if (first != kNoItem) {
                tree.deleteItem(first);
                ++deleted;
            }
        }
        int walked = 0;
        // The pre-order walk is capped at 500 items per round.
        for (TreeItem item = tree.firstChild(kNoItem); item != kNoItem && walked < 500; item = tree.nextItem(item)) {
            ++walked;
        }
        ++rounds;
    }
    worker.join();

    // Every folder survives and only files are deleted, so the count is 4 + 20000 minus the
    // deletions, and a full recount must agree.
    EXPECT_EQ(tree.itemCount(), static_cast<std::size_t>(kFolders + kFiles - deleted));
    const Tally all = expectCountsMatch(tree);
    EXPECT_EQ(all.items, kFolders + kFiles - deleted);
}

TEST_F(CheckTreeScale, HundredThousandItemsUnderAFewFolders) {
    constexpr int kFolders = 4;
    constexpr int kFilesPerFolder = 25'000;
    // One top-level volume holds four folders of 25000 files each, 100000 files in all.
    const TreeItem volume = folder(u"volume");
    std::vector<TreeItem> folders;
    for (int i = 0; i < kFolders; ++i) folders.push_back(folder(u"folder", volume));
    for (int i = 0; i < kFolders * kFilesPerFolder; ++i) {
        tree.setItemData(file(u"file.dat", folders[i % kFolders]), i);
    }

    // 4 folders plus 100000 files gives 100004 descendants.
    EXPECT_EQ(tree.itemRecord(volume)->descendantCount, kFolders + kFolders * kFilesPerFolder);
    tree.setCheck(folders[0], true);
    // The checked folder and its 25000 files make 25001.
    EXPECT_EQ(tree.checkedItemCount(), kFilesPerFolder + 1);
    EXPECT_EQ(state(volume), CheckTree::kMixedSlot);
    tree.deleteItem(folders[1]);
    // Deleting one folder removes it and its 25000 files, leaving 3 × 25001 = 75003.
    EXPECT_EQ(tree.itemRecord(volume)->descendantCount, (kFolders - 1) * (kFilesPerFolder + 1));
    tree.deleteAllItems();
    EXPECT_EQ(tree.itemCount(), 0u);
}

}  // namespace
}  // namespace quillon
