// The check tree as a user meets it: boxes clicked and keys pressed on the real widget,
// the tri-state rules seen through them, what it draws, and a worker filling it while
// it draws.
#include "controls/CXHtmlTree.h"

#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include "controls/QtIconProvider.h"
#include "support/TreePicture.h"
#include "support/WizardHarness.h"
#include "support/WizardTests.h"

namespace quillon::wizardtest {

namespace {

// A check tree set up as the results screen sets it up, drawn by a shown view.
struct DrawnTree {
    // Check propagation is switched on so that clicks spread to parents and children, and tooltips
    // are switched off. The view is sized and shown so that the item rectangles used for clicks
    // lie on screen.
    DrawnTree() {
        model.initialise();
        CheckTreeOptions options = model.options();
        options.propagateChecks = true;
        options.showTooltips = false;
        model.setOptions(options);
        view.setModel(&model);
        view.setIconProvider(&icons);
        view.resize(420, 600);
        view.show();
    }
    // Clears the view's model in the destructor body, which runs before any member is destroyed,
    // so the view never keeps a pointer to the model during teardown.
    ~DrawnTree() { view.setModel(nullptr); }

    // A folder uses the folder icon in both icon slots. Leaving the parent as kNoItem makes the
    // item top-level.
    TreeItem folder(const char16_t* text, TreeItem parent = kNoItem) {
        return model.insertItem(text, icons.folderIconIndex(), icons.folderIconIndex(), parent);
    }
    // A file's icon is looked up from its name, and the same index is used in both icon slots.
    TreeItem file(const char16_t* text, TreeItem parent) {
        const int icon = icons.fileIconIndex(text);
        return model.insertItem(text, icon, icon, parent);
    }
    // The items of a one-line picture such as u"Volume[Docs[a.txt]]", in pre-order.
    template <std::size_t N>
    std::array<TreeItem, N> grow(std::u16string_view picture) {
        // growTree parses the picture and calls back once per item, building a folder or a file.
        // For example, "Volume[Docs[a.txt]]" yields Volume, Docs and a.txt, in that order.
        return test::growTree<N>(picture, [this](const std::u16string& name, TreeItem parent, bool isFolder) {
            return isFolder ? folder(name.c_str(), parent) : file(name.c_str(), parent);
        });
    }
    // Expands through the model directly, without a click, so no view signal is involved.
    void open(TreeItem item) { model.expand(item, ExpandAction::Expand); }
    void clickBox(TreeItem item) {
        // Clicks the centre of the item's check box in viewport coordinates. The tests open the
        // parents first so that the box is actually drawn.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.checkBoxRect(item).center());
    }
    void clickLabel(TreeItem item) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.labelRect(item).center());
    }
    void doubleClickLabel(TreeItem item) {
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.labelRect(item).center());
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&view, key, modifiers); }
    // Returns the displayed state slot, which the tests compare with kClear, kChecked or kMixed,
    // plus the hot or disabled offsets.
    int slot(TreeItem item) const { return model.displayedState(item); }

    QtIconProvider icons;
    CheckTree model;
    CXHtmlTree view;
};

constexpr int kClear = CheckTree::kUncheckedSlot;
constexpr int kChecked = CheckTree::kCheckedSlot;
constexpr int kMixed = CheckTree::kMixedSlot;

// Pixels of the label that are clearly red.
int redPixels(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() > 180 && pixel.green() < 90 && pixel.blue() < 90) ++count;
        }
    return count;
}

}  // namespace

class CXHtmlTreeTest : public QObject {
    Q_OBJECT

private slots:
    void boxClicksPropagateAsTheRulesSay() {
        DrawnTree t;
        // The items come back in pre-order: Volume, Docs, a, b and c inside Docs, then other.
        const auto [top, docs, a, b, c, other] = t.grow<6>(u"Volume[Docs[a.txt b.txt c.txt] other.txt]");
        t.open(top);
        t.open(docs);

        // One checked child makes Docs mixed, and a mixed folder reports getCheck as false. After
        // all three children are checked, Docs is checked while Volume stays mixed because other
        // is still clear.
        t.clickBox(a);
        QCOMPARE(t.slot(docs), kMixed);
        QVERIFY(!t.model.getCheck(docs));
        t.clickBox(b);
        t.clickBox(c);
        QCOMPARE(t.slot(docs), kChecked);
        QVERIFY(t.model.getCheck(docs));
        QCOMPARE(t.slot(top), kMixed);
        t.clickBox(b);
        QCOMPARE(t.slot(docs), kMixed);
        QVERIFY2(!t.model.getCheck(docs), "a partly checked folder counts as unchecked");

        // A mixed folder's box checks the whole subtree; with its sibling checked too the
        // grandparent completes.
        t.clickBox(other);
        // Checking other alone leaves Volume mixed, because Docs is still mixed at this point.
        QCOMPARE(t.slot(top), kMixed);
        t.clickBox(docs);
        for (const TreeItem item : {a, b, c, docs}) QCOMPARE(t.slot(item), kChecked);
        QCOMPARE(t.slot(top), kChecked);
        // The count of 5 is Docs, a, b, c and other: every item below Volume.
        QCOMPARE(t.model.itemRecord(top)->checkedDescendantCount, 5);

        // An unchecked newcomer makes its folders mixed; deleting it completes them again.
        const TreeItem late = t.file(u"late.txt", docs);
        QCOMPARE(t.slot(docs), kMixed);
        QCOMPARE(t.slot(top), kMixed);
        // The newcomer is shown inside the open Docs folder, before other, so other stays the last
        // shown row.
        QVERIFY(t.view.shownItems().back() == other);
        t.model.deleteItem(late);
        QCOMPARE(t.slot(docs), kChecked);
        QCOMPARE(t.slot(top), kChecked);

        // A click on the box selects the item and draws it hot.
        QCOMPARE(t.model.selectedItem(), docs);
        // The box click also selected Docs, and with the pointer still over it Docs is drawn with
        // the hot offset.
        QCOMPARE(t.view.drawnStateSlot(docs), kChecked + CheckTree::kHotOffset);
    }

    void boxClicksAreReported() {
        DrawnTree t;
        const auto [top, a] = t.grow<2>(u"Volume[a.txt]");
        t.open(top);
        // The second signal argument is the new check state: true after the mouse click, then
        // false after Space toggles the selected item back.
        QSignalSpy clicked(&t.view, &CXHtmlTree::checkBoxClicked);
        t.clickBox(a);
        t.view.setFocus();
        t.key(Qt::Key_Space);
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(clicked.at(0).at(1).toBool(), true);
        QCOMPARE(clicked.at(1).at(1).toBool(), false);
        t.model.setCheck(a, true);
        QCOMPARE(clicked.count(), 2);  // only the user's changes
    }

    void disabledItemsAndReadOnlyModeRefuseTheUser() {
        DrawnTree t;
        const auto [top, locked, inside, free] = t.grow<4>(u"Volume[locked[inside] free]");
        t.open(top);
        // Disabling adds kDisabledOffset to the slot, and the item stays clear.
        t.model.setItemEnabled(locked, false);
        QCOMPARE(t.slot(locked), kClear + CheckTree::kDisabledOffset);

        QSignalSpy expanding(&t.view, &CXHtmlTree::itemExpanding);
        // Neither the box click nor the double click changes the locked item's check, opens it,
        // emits itemExpanding or selects it.
        t.clickBox(locked);
        t.doubleClickLabel(locked);
        QCOMPARE(t.slot(locked), kClear + CheckTree::kDisabledOffset);
        QVERIFY(!t.model.itemRecord(locked)->expanded);
        QCOMPARE(expanding.count(), 0);
        QVERIFY2(t.model.selectedItem() != locked, "a disabled item cannot be selected");

        // In read-only mode no mouse click or Space press can check the item.
        CheckTreeOptions options = t.model.options();
        options.readOnly = true;
        t.model.setOptions(options);
        t.clickBox(free);
        t.clickLabel(free);
        t.key(Qt::Key_Space);
        QVERIFY(!t.model.getCheck(free));
    }

    void mouseOpensLabelsReportAndDoubleClicksToggle() {
        DrawnTree t;
        const auto [top, docs, inner] = t.grow<3>(u"Volume[Docs[inner.txt]]");
        t.open(top);
        QSignalSpy labels(&t.view, &CXHtmlTree::labelClicked);
        QSignalSpy expanding(&t.view, &CXHtmlTree::itemExpanding);
        QSignalSpy doubles(&t.view, &CXHtmlTree::itemDoubleClicked);

        t.clickLabel(docs);
        QCOMPARE(labels.count(), 1);
        QCOMPARE(labels.at(0).at(0).value<TreeItem>(), docs);
        QCOMPARE(t.model.selectedItem(), docs);
        // inner has a null rectangle while Docs is closed, so a label click selects and reports
        // the folder but does not open it.
        QVERIFY2(!t.view.shownItems().empty() && t.view.itemRect(inner).isNull(), "a label click does not open");

        // The expander opens, telling the screen first while the folder is still closed.
        bool closedWhenTold = false;
        connect(&t.view, &CXHtmlTree::itemExpanding, this,
                [&](TreeItem item) { closedWhenTold = !t.model.itemRecord(item)->expanded; });
        // Clicking the expander button opens Docs, and itemExpanding is emitted while the record
        // still says the folder is closed.
        QTest::mouseClick(t.view.viewport(), Qt::LeftButton, Qt::NoModifier, t.view.buttonRect(docs).center());
        QVERIFY(t.model.itemRecord(docs)->expanded);
        QVERIFY(closedWhenTold);
        QVERIFY(!t.view.itemRect(inner).isNull());

        // A double click on the label toggles the folder. Here it closes Docs, and a second double
        // click reopens it, with everExpanded staying set throughout.
        t.doubleClickLabel(docs);
        QVERIFY(!t.model.itemRecord(docs)->expanded);
        QCOMPARE(doubles.count(), 1);
        QCOMPARE(expanding.count(), 2);
        t.doubleClickLabel(docs);
        QVERIFY(t.model.itemRecord(docs)->everExpanded);
        QVERIFY(t.model.itemRecord(docs)->expanded);

        // A file has nothing to open; its double click is still reported.
        t.doubleClickLabel(inner);
        QCOMPARE(doubles.count(), 3);
        QCOMPARE(doubles.last().at(0).value<TreeItem>(), inner);
        QCOMPARE(expanding.count(), 3);
    }

    void keysMoveOpenAndCheck() {
        DrawnTree t;
        // With locked disabled, the arrow keys pass over it, so moving Down from first lands on
        // Docs.
        const auto [top, first, locked, docs, deep, leaf] = t.grow<6>(u"Volume[first locked Docs[Deep[leaf]]]");
        t.model.setItemEnabled(locked, false);
        t.view.setFocus();
        // The label click selects Volume, which is where the key presses below start.
        t.clickLabel(top);

        QSignalSpy expanding(&t.view, &CXHtmlTree::itemExpanding);
        t.key(Qt::Key_Right);
        QVERIFY(t.model.itemRecord(top)->expanded);
        t.key(Qt::Key_Down);
        QCOMPARE(t.model.selectedItem(), first);
        t.key(Qt::Key_Down);
        QCOMPARE(t.model.selectedItem(), docs);  // the disabled item is skipped
        t.key(Qt::Key_Up);
        QCOMPARE(t.model.selectedItem(), first);
        t.key(Qt::Key_Space);
        QVERIFY(t.model.getCheck(first));
        t.key(Qt::Key_Space);
        QVERIFY(!t.model.getCheck(first));

        // Down from first skips locked again and reaches Docs. Keypad * then opens Docs and every
        // folder beneath it, so leaf gets a rectangle.
        t.key(Qt::Key_Down);
        t.key(Qt::Key_Asterisk, Qt::KeypadModifier);
        QVERIFY(t.model.itemRecord(docs)->expanded);
        QVERIFY(t.model.itemRecord(deep)->expanded);
        QVERIFY(!t.view.itemRect(leaf).isNull());
        QCOMPARE(expanding.count(), 3);  // the volume, then Docs and Deep, each told before it opens

        t.key(Qt::Key_Minus, Qt::KeypadModifier);
        QVERIFY(!t.model.itemRecord(docs)->expanded);
        t.key(Qt::Key_Plus, Qt::KeypadModifier);
        QVERIFY(t.model.itemRecord(docs)->expanded);
        // Left on an open item closes it, and Left on a closed item moves the selection to its
        // parent.
        t.key(Qt::Key_Left);
        QVERIFY(!t.model.itemRecord(docs)->expanded);
        t.key(Qt::Key_Left);
        QCOMPARE(t.model.selectedItem(), top);  // a closed item's Left goes to its parent
        // With Docs closed, the last shown item is Docs, so End selects Docs; Home selects Volume.
        t.key(Qt::Key_End);
        QCOMPARE(t.model.selectedItem(), docs);
        t.key(Qt::Key_Home);
        QCOMPARE(t.model.selectedItem(), top);
    }

    void deletedItemsAreDrawnRed() {
        DrawnTree t;
        const auto [top, gone, kept] = t.grow<3>(u"Volume[removed-file.txt kept-file.txt]");
        // The colour is set before the volume is opened, and the grab of the shown viewport must
        // show red only in the coloured label.
        t.model.setItemColor(gone, kRed);
        t.open(top);
        const QImage picture = t.view.viewport()->grab().toImage();
        QVERIFY(redPixels(picture, t.view.labelRect(gone)) > 10);
        QCOMPARE(redPixels(picture, t.view.labelRect(kept)), 0);
    }

    void theStateImagesKeepTheirSlots() {
        DrawnTree t;
        const auto& strip = t.view.stateImages();
        // The strip has 17 slots. Slots 0, 4, 8 and 12 are empty, and slot 16 is filled like every
        // other slot.
        QCOMPARE(int(strip.size()), 17);
        for (int slot = 0; slot < 17; ++slot) {
            const bool unused = slot % 4 == 0 && slot != 16;
            QVERIFY2(strip[static_cast<std::size_t>(slot)].isNull() == unused, qPrintable(QString::number(slot)));
        }
        // Checked and clear, normal and hot, differ; a disabled box is the same hot or not.
        QVERIFY(strip[kChecked].toImage() != strip[kClear].toImage());
        QVERIFY(strip[kClear].toImage() != strip[kClear + CheckTree::kHotOffset].toImage());
        QVERIFY(strip[kMixed].toImage() != strip[kChecked].toImage());
        QVERIFY(strip[kMixed + 4].toImage() == strip[kMixed + 12].toImage());
    }

    void aWorkerFillsTheTreeWhileTheViewDraws() {
        DrawnTree t;
        const TreeItem top = t.folder(u"Volume");
        t.file(u"first.txt", top);
        t.open(top);
        constexpr int kFolders = 40;
        constexpr int kFilesEach = 500;
        std::atomic<bool> done{false};
        // The worker adds 40 folders of 500 files each. It colours file i red when i is a multiple
        // of 7, and opens each folder after its first file, all while the main thread keeps
        // painting.
        std::thread worker([&] {
            for (int f = 0; f < kFolders; ++f) {
                const TreeItem folder = t.folder(u"folder", top);
                for (int i = 0; i < kFilesEach; ++i) {
                    t.model.setItemColor(t.file(u"file.bin", folder), i % 7 ? kDefaultColor : kRed);
                    if (i == 0) t.model.expand(folder, ExpandAction::Expand);
                }
            }
            done = true;
        });
        int paints = 0;
        // Each pass scrolls to the middle of the current range, forces a repaint and pumps events,
        // so drawing overlaps the insertions for as long as the worker runs.
        while (!done) {
            t.view.verticalScrollBar()->setValue(t.view.verticalScrollBar()->maximum() / 2);
            t.view.viewport()->repaint();
            QCoreApplication::processEvents();
            ++paints;
        }
        worker.join();
        // The expected count is 2 + 40 × (1 + 500) = 20042 rows: Volume and first.txt, plus each
        // folder and its files.
        QVERIFY(waitFor([&] { return t.view.shownItems().size() == 2 + kFolders * (1 + kFilesEach); }));
        QVERIFY(paints > 0);
    }

    void deleteAllItemsEmptiesTheView() {
        DrawnTree t;
        const auto [top, a] = t.grow<2>(u"Volume[a]");
        t.open(top);
        t.clickLabel(top);
        // Deleting through the view empties the model as well: no items, no selection, no hit at
        // any point and no checked items.
        t.view.deleteAllItems();
        QVERIFY(t.view.shownItems().empty());
        QCOMPARE(t.model.itemCount(), std::size_t{0});
        QCOMPARE(t.model.selectedItem(), kNoItem);
        QCOMPARE(t.view.itemAt(QPoint(10, 5)), kNoItem);
        QCOMPARE(t.model.checkedItemCount(), 0);
    }
};

QUILLON_WIZARD_TEST(CXHtmlTreeTest);

}  // namespace quillon::wizardtest

#include "CXHtmlTreeTest.moc"
