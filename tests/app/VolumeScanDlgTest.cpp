// The results screen driven as a user drives it: reached from the recovery-mode screen,
// a fixture volume parsed on the worker, folders opened and clicked, boxes ticked in
// the tree and in the list, saved files compared with the fixture's own, searches, and
// the worker paused, stopped and resumed.
#include "results/VolumeScanDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/DriveParsingModes.h"
#include "app/ParceModeNtfsDlg.h"
#include "app/PopulateDriveDlg.h"
#include "app/VhdInputDialog.h"
#include "controls/CCheckHeadCtrl.h"
#include "controls/CXHtmlTree.h"
#include "support/WizardHarness.h"
#include "support/WizardTests.h"

namespace quillon::wizardtest {

namespace {

// The widget that has the keyboard focus in the whole application, or null when none has it.
QWidget* focused() { return QApplication::focusWidget(); }
// The screen has the keyboard once its window is active.
bool focusIn(QWidget* screen) {
    // Activating a new window is not immediate, so this waits up to 5000 ms for the focus to land
    // in it.
    return waitFor([screen] { return focused() != nullptr && focused()->window() == screen; }, 5000);
}
// A key pressed where the keyboard focus is, as a person presses it.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The key goes to the focused widget, so it lands wherever the screens under test put the
    // focus.
    QWidget* target = focused();
    QVERIFY2(target != nullptr, "nothing has the focus");
    QTest::keyClick(target, key, modifiers);
}

// The message every action shows while a worker is running.
constexpr char kWait[] = "Please wait for the running process.";
// The text shown both as a message and as the status once a parse ends, spelled exactly as the
// screen shows it.
constexpr char kParsed[] = "Scanning processing done.Select save button to save the data.";

// The chain from the recovery-mode screen on, with the chosen volume's reader open.
struct ResultsScreen {
    // The steps run in order: pick the volume through the earlier screens, open the recovery-mode
    // screen, optionally choose Deep, then press Next. Each test checks that the results screen
    // was found before it uses it.
    ResultsScreen(const char* image, int volume, bool gpt = false, bool deep = false) {
        // If the volume cannot be chosen, both the modes screen and the results screen stay empty.
        if (!chooseVolume(harness, fixture(image), volume, gpt)) return;
        modes = std::make_unique<ParceModeNtfsDlg>(harness.context, nullptr, kVolumeListDialog);
        modes->show();
        if (deep) click(modes->deepButton());
        click(modes->nextButton());
        screen = screenOpenedBy<VolumeScanDlg>(modes.get());
        // A fixed size puts the tree rows and list cells at the same spots on every run, so clicks
        // aimed at them land where intended.
        if (screen != nullptr) screen->resize(1100, 720);
    }

    // True once the worker has finished. False when there is no results screen or when the wait
    // gives up.
    bool parsed() { return screen != nullptr && waitFor([this] { return !screen->busy(); }); }
    CheckTree& model() const { return screen->volumeWorkspace().tree; }
    CXHtmlTree& view() const { return *screen->resultsTree(); }
    CCheckListCtrl& list() const { return *screen->resultsList(); }
    // The first item at the root level of the tree is the volume item, which every folder hangs
    // under.
    TreeItem top() const { return model().firstChild(kNoItem); }

    // Returns kNoItem when no child has that label, for example in a folder not yet filled.
    TreeItem child(TreeItem parent, const QString& label) const { return childLabelled(model(), parent, label); }
    QStringList shownLabels() const {
        QStringList labels;
        // Takes the items the view draws, so when deleted-only filtering is on, this is a subset
        // of the model.
        for (const TreeItem item : view().shownItems()) labels << QString::fromStdU16String(model().itemText(item));
        return labels;
    }
    QStringList shownListColumn(int column) const {
        QStringList texts;
        for (int row = 0; row < list().itemCount(); ++row)
            if (!list().isRowHidden(row)) texts << list().itemText(row, column);
        return texts;
    }
    QStringList childLabels(TreeItem parent) const { return wizardtest::childLabels(model(), parent); }

    void clickLabel(TreeItem item) { clickTree(view(), item, TreeSpot::Label); }
    void clickBox(TreeItem item) { clickTree(view(), item, TreeSpot::CheckBox); }
    void clickExpander(TreeItem item) { clickTree(view(), item, TreeSpot::Expander); }
    void doubleClickLabel(TreeItem item) { doubleClickTree(view(), item); }
    // The first click of a double click selects the row, as with a mouse.
    void doubleClickListRow(int row) {
        // Scrolls first so the row is on screen, then aims at the middle of its third column.
        list().scrollTo(list().model()->index(row, 0));
        const QPoint where = list().visualRect(list().model()->index(row, 2)).center();
        QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, where);
        QTest::mouseDClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, where);
    }
    void clickHeading(int column) {
        QHeaderView* header = list().horizontalHeader();
        // Clicks the middle of the heading section for that column.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
    }
    void clickListBox(int row) {
        list().scrollTo(list().model()->index(row, 0));
        // Scrolls the row into view before clicking its box, since the box rect is in viewport
        // coordinates.
        QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, list().checkBoxRect(row).center());
    }
    void clickHeaderBox() {
        QHeaderView* header = list().horizontalHeader();
        // The header's own check box, which ticks or clears every row.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, list().checkHeader()->checkBoxRect().center());
    }

    QStringList listColumn(int column) const {
        QStringList texts;
        for (int row = 0; row < list().itemCount(); ++row) texts << list().itemText(row, column);
        return texts;
    }
    // Gives -1 when no row has that name in the first column.
    int listRowOf(const QString& label) const { return static_cast<int>(listColumn(0).indexOf(label)); }
    QStringList informations() const { return texts(harness.messages.informations); }
    QString status() const { return screen->statusText()->text(); }
    bool workerControlsShown() const {
        return screen->progressBar()->isVisible() || screen->pauseButton()->isVisible() ||
               screen->resumeButton()->isVisible() || screen->stopButton()->isVisible();
    }
    // Runs a search for `pattern` typed into the field and waits for it.
    bool search(const QString& pattern) {
        // The pattern is typed into the field, and the search button starts the worker that
        // parsed() then waits for.
        typeInto(screen->searchField(), pattern);
        click(screen->searchButton());
        return parsed();
    }
    // Saves into a fresh folder, answering Yes, and waits for the worker.
    bool save(const QString& folder) {
        // The picker returns this folder, and the single queued answer says Yes to the count
        // question.
        harness.folderToChoose = folder;
        harness.messages.answers = {true};
        click(screen->saveButton());
        return parsed();
    }

    // The harness is declared first so it is destroyed last. The modes screen, built on its
    // context, goes before it.
    Harness harness;
    std::unique_ptr<ParceModeNtfsDlg> modes;
    // Not owned here. It is found among the modes screen's children and stays null when the chain
    // fails.
    VolumeScanDlg* screen = nullptr;
};

// The expected files whose path starts with `prefix`, by path.
std::map<QString, QString> expectedBelow(const QStringList& expectFiles, const QString& prefix) {
    // Keeps the expected path-to-hash pairs whose path starts with the prefix. For example,
    // "Docs/" keeps "Docs/readme.txt" and drops "sizes/0.dat".
    std::map<QString, QString> wanted;
    for (const auto& [path, hash] : expectedHashes(expectFiles))
        if (path.startsWith(prefix)) wanted[path] = hash;
    return wanted;
}

}  // namespace

class VolumeScanDlgTest : public QObject {
    Q_OBJECT

private slots:
    // Checks the screen twice: right after it opens, while the worker runs, and again after the
    // parse.
    void anNtfsVolumeIsParsedIntoTheTree() {
        ResultsScreen r("ntfs-files.vhd", 0);
        QVERIFY(r.screen != nullptr);
        QVERIFY(r.screen->isVisible());
        QVERIFY(!r.modes->isVisible());
        QCOMPARE(r.screen->windowTitle(), QStringLiteral("Tarvek Vellumark v17.0"));
        QCOMPARE(r.screen->volumeDataField()->text(), QStringLiteral("0"));
        QCOMPARE(r.screen->hintText()->text(), QStringLiteral("* Use \"|\" to find multiple file type "));
        // Set up before any report of the worker's arrives.
        QCOMPARE(r.status(), QStringLiteral("ntfs partition selected...."));
        QVERIFY(!r.screen->backButton()->isEnabled());
        QVERIFY(r.screen->busy());
        QVERIFY(r.workerControlsShown());
        QVERIFY2(!r.view().isEnabled(), "the engine's records are still growing");
        // Save and Search wait for the parse.
        click(r.screen->saveButton());
        click(r.screen->searchButton());
        QCOMPARE(r.informations(), (QStringList{kWait, kWait}));

        // After the parse, the done text appears both as the last message and as the status. Back
        // comes on and the worker controls go away.
        QVERIFY(r.parsed());
        QCOMPARE(r.informations().last(), QString::fromLatin1(kParsed));
        QCOMPARE(r.status(), QString::fromLatin1(kParsed));
        QVERIFY(r.screen->backButton()->isEnabled());
        QVERIFY(!r.workerControlsShown());

        // The root level is in, deeper folders wait under their placeholder.
        QCOMPARE(QString::fromStdU16String(r.model().itemText(r.top())), QStringLiteral("Volume 0 (NTFS)"));
        QVERIFY(r.model().itemRecord(r.top())->expanded);
        const QStringList top = r.childLabels(r.top());
        for (const char* name : {"Docs", "many", "OldStuff", "resident.txt", "scratch.txt", "ORPHAN_ENTRY"})
            QVERIFY2(top.contains(QString::fromUtf8(name)), name);
        const TreeItem docs = r.child(r.top(), QStringLiteral("Docs"));
        // An unopened folder holds one placeholder child with image 1, which gives the folder an
        // expander before its content is read.
        QCOMPARE(r.childLabels(docs), QStringList{"..DUMY.."});
        QCOMPARE(r.model().itemImage(r.model().firstChild(docs)), 1);
        QVERIFY2(!r.model().hasChildren(r.child(r.top(), QStringLiteral("resident.txt"))), "a file has no expander");
        // Deleted entries are red, live ones are not.
        QCOMPARE(r.model().itemColor(r.child(r.top(), QStringLiteral("OldStuff"))), kRed);
        QCOMPARE(r.model().itemColor(r.child(r.top(), QStringLiteral("scratch.txt"))), kRed);
        QCOMPARE(r.model().itemColor(docs), kDefaultColor);
    }

    void foldersFillOnDemandAndTheListShowsTheirFiles() {
        ResultsScreen r("ntfs-files.vhd", 0);
        QVERIFY(r.parsed());
        const TreeItem docs = r.child(r.top(), QStringLiteral("Docs"));

        // A label click fills the folder and lists its files only.
        r.clickLabel(docs);
        QCOMPARE(r.model().selectedItem(), docs);
        const QStringList inDocs = r.childLabels(docs);
        QVERIFY(!inDocs.contains(QStringLiteral("..DUMY..")));
        QVERIFY(inDocs.contains(QStringLiteral("Projects")));
        QVERIFY(inDocs.contains(QStringLiteral("readme.txt")));
        QCOMPARE(r.listColumn(0), QStringList{"readme.txt"});
        // Sizes of a kilobyte or more are shown in KB with two decimals.
        QCOMPARE(r.list().itemText(0, 4), QStringLiteral("1.17 KB"));
        // Columns 1 to 3 hold date-times: two two-digit parts and a four-digit year, two spaces,
        // then 12-hour time with AM or PM.
        for (int column : {1, 2, 3}) QVERIFY(r.list().itemText(0, column).contains(QRegularExpression("^\\d\\d/\\d\\d/\\d{4}  \\d\\d:\\d\\d [AP]M$")));
        // The Attribute column lists attribute letters after a dash.
        QCOMPARE(r.list().itemText(0, 5), QStringLiteral("-A"));
        QVERIFY(!r.screen->showingSearchResults());
        QCOMPARE(r.list().model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Attribute"));

        // Opening it again inserts nothing; the expander of a subfolder fills that one
        // and empties the list.
        r.clickLabel(docs);
        QCOMPARE(r.childLabels(docs), inDocs);
        const TreeItem projects = r.child(docs, QStringLiteral("Projects"));
        QCOMPARE(r.childLabels(projects), QStringList{"..DUMY.."});
        // The expander opens Docs without relisting it, and opening Projects through its expander
        // leaves the list empty.
        r.clickExpander(docs);
        QVERIFY(r.model().itemRecord(docs)->expanded);
        r.clickExpander(projects);
        QVERIFY(r.model().itemRecord(projects)->expanded);
        QVERIFY(r.childLabels(projects).contains(QStringLiteral("2024")));
        QCOMPARE(r.list().itemCount(), 0);

        // A file's label lists that one file; a double click on a folder lists its
        // non-folders by name alone.
        r.clickLabel(r.child(docs, QStringLiteral("readme.txt")));
        QCOMPARE(r.listColumn(0), QStringList{"readme.txt"});
        const TreeItem q1 = r.child(r.child(projects, QStringLiteral("2024")), QStringLiteral("Q1"));
        QCOMPARE(q1, kNoItem);  // 2024 is not filled yet
        const TreeItem year = r.child(projects, QStringLiteral("2024"));
        // A double click opens and fills the folder. Since 2024 holds only folders, nothing is
        // listed.
        r.doubleClickLabel(year);
        QVERIFY(r.model().itemRecord(year)->expanded);
        QCOMPARE(r.childLabels(year), (QStringList{"Q1", "Q2"}));
        QCOMPARE(r.list().itemCount(), 0);  // only folders inside
        // Q1's files are listed by name alone, so the names are sorted before comparing and the
        // size cell is empty.
        r.doubleClickLabel(r.child(year, QStringLiteral("Q1")));
        QStringList names = r.listColumn(0);
        names.sort();
        QCOMPARE(names, (QStringList{"data.csv", "report.txt"}));
        QCOMPARE(r.list().itemText(0, 4), QString());
    }

    void keysOpenAndFillFoldersToo() {
        ResultsScreen r("ntfs-files.vhd", 0);
        QVERIFY(r.parsed());
        const TreeItem docs = r.child(r.top(), QStringLiteral("Docs"));
        // Docs is selected first so the keys act on it. The list is then emptied.
        r.clickLabel(docs);
        r.list().deleteAllItems();
        r.view().setFocus();
        // Right on a selected, unopened folder opens it and reads its content.
        QTest::keyClick(&r.view(), Qt::Key_Right);
        QVERIFY(r.model().itemRecord(docs)->expanded);
        QVERIFY(r.childLabels(docs).contains(QStringLiteral("Projects")));
        // The keypad asterisk opens, and so fills, everything below.
        QTest::keyClick(&r.view(), Qt::Key_Asterisk, Qt::KeypadModifier);
        const TreeItem q2 = r.child(r.child(r.child(docs, QStringLiteral("Projects")), QStringLiteral("2024")), QStringLiteral("Q2"));
        QVERIFY(q2 != kNoItem);
        QCOMPARE(r.childLabels(q2), QStringList{"summary.txt"});
        QVERIFY(r.model().itemRecord(q2)->expanded);
        // A non-null rect for Q2's first child means it is laid out as shown.
        QVERIFY(!r.view().itemRect(r.model().firstChild(q2)).isNull());
    }

    void boxesPropagateAndTheListFollowsTheTree() {
        ResultsScreen r("ntfs-files.vhd", 0);
        QVERIFY(r.parsed());
        const TreeItem sizes = r.child(r.top(), QStringLiteral("sizes"));
        // The sizes folder holds five files, listed in this order.
        r.clickLabel(sizes);
        const QStringList files = r.listColumn(0);
        QCOMPARE(files, (QStringList{"0.dat", "1.dat", "4095.dat", "4096.dat", "5000.dat"}));
        // 0 bytes reads "0 Bytes", and 4096 bytes is 4096 / 1024 = "4.00 KB".
        QCOMPARE(r.list().itemText(0, 4), QStringLiteral("0 Bytes"));
        QCOMPARE(r.list().itemText(3, 4), QStringLiteral("4.00 KB"));

        // A row's box ticks its tree item; the folder shows mixed, and counts as unchecked.
        r.clickListBox(1);
        QVERIFY(r.model().getCheck(r.child(sizes, QStringLiteral("1.dat"))));
        QCOMPARE(r.model().displayedState(sizes), CheckTree::kMixedSlot);
        QVERIFY(!r.model().getCheck(sizes));
        QCOMPARE(r.model().displayedState(r.top()), CheckTree::kMixedSlot);
        QCOMPARE(r.list().checkHeader()->checkImage(), CCheckHeadCtrl::kUncheckedImage);

        // The mixed folder's own box checks its whole subtree, and the rows show it.
        r.clickBox(sizes);
        QCOMPARE(r.model().displayedState(sizes), CheckTree::kCheckedSlot);
        QVERIFY(r.model().getCheck(sizes));
        // Every row now shows checked, and so does the header box.
        for (int row = 0; row < r.list().itemCount(); ++row) QVERIFY(r.list().getCheck(row));
        QCOMPARE(r.list().checkHeader()->checkImage(), CCheckHeadCtrl::kCheckedImage);

        // Clearing one row clears the header box and makes the folder mixed again.
        r.clickListBox(4);
        QCOMPARE(r.list().checkHeader()->checkImage(), CCheckHeadCtrl::kUncheckedImage);
        QCOMPARE(r.model().displayedState(sizes), CheckTree::kMixedSlot);
        // The header box ticks every row, and with them their tree items.
        r.clickHeaderBox();
        QCOMPARE(r.list().checkHeader()->checkImage(), CCheckHeadCtrl::kCheckedImage);
        QVERIFY(r.model().getCheck(sizes));
        // The second header click clears every row, and with them the folder.
        r.clickHeaderBox();
        QCOMPARE(r.model().displayedState(sizes), CheckTree::kUncheckedSlot);

        // A folder listed again shows its rows with the marks their tree items have.
        r.clickExpander(sizes);
        r.clickBox(r.child(sizes, QStringLiteral("4096.dat")));
        QCOMPARE(r.model().displayedState(sizes), CheckTree::kMixedSlot);
        r.clickLabel(sizes);
        QCOMPARE(r.list().itemCount(), 5);
        // In name order, 4096.dat is row 3 and is the only ticked row.
        for (int row = 0; row < r.list().itemCount(); ++row) QCOMPARE(r.list().getCheck(row), row == 3);
        QCOMPARE(r.list().checkHeader()->checkImage(), CCheckHeadCtrl::kUncheckedImage);
        // Unticks 4096.dat and closes sizes again, so the Docs part starts with nothing ticked.
        r.clickBox(r.child(sizes, QStringLiteral("4096.dat")));
        r.clickExpander(sizes);

        // A checked folder opened for the first time shows its new children checked.
        const TreeItem docs = r.child(r.top(), QStringLiteral("Docs"));
        // Docs is ticked before it has ever been filled.
        r.clickBox(docs);
        QVERIFY(r.model().getCheck(docs));
        r.clickExpander(docs);
        QVERIFY(r.childLabels(docs).size() > 1);
        // Children added by the first fill take the folder's mark.
        for (TreeItem item = r.model().firstChild(docs); item != kNoItem; item = r.model().nextSibling(item))
            QVERIFY(r.model().getCheck(item));
        QVERIFY2(r.model().getCheck(docs), "it stays checked");
        // Space on the selected item clears the whole folder again.
        r.view().setFocus();
        QTest::keyClick(&r.view(), Qt::Key_Space);
        // Space clears Docs and everything under it; a count of 0 shows nothing else was left
        // ticked.
        QCOMPARE(r.model().checkedItemCount(), 0);
    }

    void savingWritesTheCheckedItemsOrTheSelectedFolder() {
        ResultsScreen r("ntfs-files.vhd", 0);
        QVERIFY(r.parsed());
        QTemporaryDir output;
        const TreeItem docs = r.child(r.top(), QStringLiteral("Docs"));
        const TreeItem downloads = r.child(r.top(), QStringLiteral("Downloads"));

        // Nothing ticked: the folder selected in the tree, its content straight into the folder.
        r.clickLabel(downloads);
        QVERIFY(r.save(output.path()));
        QCOMPARE(r.screen->outputFolderField()->text(), output.path());
        // The field holds the chosen folder but stays hidden.
        QVERIFY(!r.screen->outputFolderField()->isVisible());
        QCOMPARE(r.harness.messages.questions.back().first,
                 std::string("Number of files found inside this folder = 1 .Do you want to continue dumping these files..?"));
        QCOMPARE(r.informations().last(), QStringLiteral("work done"));
        // The status names the last file written, with the path joined as shown, two spaces after
        // "File".
        QCOMPARE(r.status(), QStringLiteral("saving File  ") + output.path() + QStringLiteral("/installer-notes.txt"));
        QCOMPARE(r.screen->fileSizeText()->text(), QString());
        // The expected hash comes from the fixture's own list.
        const QString notes = expectedHashes({"ntfs-files.files.sha256"})["Downloads/installer-notes.txt"];
        QVERIFY(!notes.isEmpty());
        QCOMPARE(hashesBelow(output.path()), (std::map<QString, QString>{{"installer-notes.txt", notes}}));

        // Ticked: Docs whole (never opened) and one file of sizes, each under its folders.
        QTemporaryDir checked;
        // An empty field makes Save ask the picker again, so the new folder is taken.
        r.screen->outputFolderField()->clear();
        r.clickBox(docs);
        const TreeItem sizes = r.child(r.top(), QStringLiteral("sizes"));
        r.clickLabel(sizes);
        r.clickListBox(r.listRowOf(QStringLiteral("5000.dat")));
        QVERIFY(r.save(checked.path()));
        // A ticked folder saves its deleted files as well, so Docs is expected from both the live
        // list and the deleted list.
        auto wanted = expectedBelow({"ntfs-files.files.sha256", "ntfs-files.deleted"}, "Docs/");
        wanted["sizes/5000.dat"] = expectedHashes({"ntfs-files.files.sha256"})["sizes/5000.dat"];
        QCOMPARE(hashesBelow(checked.path()), wanted);
        // The count in the question equals the number of files expected on disk.
        QCOMPARE(r.harness.messages.questions.back().first,
                 "Number of files found inside this folder = " + std::to_string(wanted.size()) +
                     " .Do you want to continue dumping these files..?");
        QCOMPARE(r.informations().last(), QStringLiteral("work done"));
        QVERIFY2(r.model().getCheck(docs), "saving leaves the marks alone");

        // No writes nothing.
        QTemporaryDir declined;
        // A folder already in the field means no picker is shown; the queued No then declines the
        // save.
        r.screen->outputFolderField()->setText(declined.path());
        r.harness.messages.answers = {false};
        const auto infos = r.harness.messages.informations.size();
        click(r.screen->saveButton());
        QVERIFY(r.parsed());
        QVERIFY(hashesBelow(declined.path()).empty());
        // Declining writes nothing and adds no information message.
        QCOMPARE(r.harness.messages.informations.size(), infos);
    }

    void aDoubleClickOnAFileSavesIt() {
        ResultsScreen r("ntfs-files.vhd", 0);
        QVERIFY(r.parsed());
        QTemporaryDir output;
        // With no output folder yet, the picker asks for one first.
        r.harness.folderToChoose = output.path();
        r.doubleClickLabel(r.child(r.top(), QStringLiteral("resident.txt")));
        QVERIFY(r.parsed());
        const QString target = output.path() + QStringLiteral("/resident.txt");
        // The message gives the full target path between fixed spacing, ending in three blanks.
        QCOMPARE(r.informations().last(), QStringLiteral("file is dumped in path  :  ") + target + QStringLiteral("   "));
        const std::map<QString, QString> one{{"resident.txt", expectedHashes({"ntfs-files.files.sha256"})["resident.txt"]}};
        QCOMPARE(hashesBelow(output.path()), one);
        // Saved again, the file is replaced; the folder is not asked for again.
        r.harness.folderToChoose.clear();
        r.doubleClickLabel(r.child(r.top(), QStringLiteral("resident.txt")));
        QVERIFY(r.parsed());
        QCOMPARE(r.informations().last(), QStringLiteral("file is dumped in path  :  ") + target + QStringLiteral("   "));
        // The file is replaced in place, so there is still exactly one file with the same hash.
        QCOMPARE(hashesBelow(output.path()), one);

        // A double click on a file of the list saves it too.
        r.clickLabel(r.child(r.top(), QStringLiteral("Downloads")));
        // Row 0 of the Downloads listing is installer-notes.txt.
        r.doubleClickListRow(0);
        QVERIFY(r.parsed());
        QCOMPARE(r.informations().last(), QStringLiteral("file is dumped in path  :  ") + output.path() +
                                              QStringLiteral("/installer-notes.txt   "));

        // Cancelling the picker leaves nothing to write to.
        ResultsScreen again("ntfs-files.vhd", 0);
        QVERIFY(again.parsed());
        again.harness.folderToChoose.clear();
        again.doubleClickLabel(again.child(again.top(), QStringLiteral("resident.txt")));
        QVERIFY(again.parsed());
        QCOMPARE(again.informations().last(), QStringLiteral("Please select valid output folder"));
    }

    void searchListsHitsWithTheirPaths() {
        ResultsScreen r("fat-files.vhd", 0);
        QVERIFY(r.parsed());
        QVERIFY(r.view().isEnabled());
        // A Stop pressed with no worker running does not end the next one.
        click(r.screen->stopButton());
        // Two patterns joined by "|". "doc" and "XLS" match inside longer names and regardless of
        // case, since the hits include .docx and .xlsx files.
        QVERIFY(r.search(QStringLiteral("doc|XLS")));
        QVERIFY(r.screen->showingSearchResults());
        QCOMPARE(r.informations().last(), QStringLiteral("Searching Finished"));
        const QStringList hits = r.listColumn(0);
        const QString volume = QString::fromStdU16String(r.model().itemText(r.top()));
        // Each hit is its full path, joined with backslashes, under the volume item's label.
        QVERIFY2(hits.contains(volume + QStringLiteral("\\Long Names\\Quarterly Report (final version).docx")),
                 qPrintable(hits.join('\n')));
        // An entry of the recycle bin is found under the name it has there.
        QVERIFY(hits.contains(volume + QStringLiteral("\\$RECYCLE.BIN\\S-1-5-21-1004336348-1177238915-682003330-1001\\budget 2024.xlsx")));
        // Exactly three files match one of the two patterns.
        QCOMPARE(hits.size(), 3);
        QCOMPARE(r.list().itemText(0, 5), QStringLiteral("-A"));
        QVERIFY(r.view().isEnabled());
        QVERIFY(r.status().startsWith(QStringLiteral("searched file ")));
        QVERIFY(!r.workerControlsShown());

        // A row's box in the hits changes only the row.
        r.clickListBox(0);
        QVERIFY(r.list().getCheck(0));
        QCOMPARE(r.model().checkedItemCount(), 0);

        // A folder's label replaces the hits by its files.
        r.clickLabel(r.child(r.top(), QStringLiteral("sizes")));
        QVERIFY(!r.screen->showingSearchResults());
        QVERIFY(r.listColumn(0).contains(QStringLiteral("0.dat")));

        // An empty pattern lists nothing and still finishes.
        QVERIFY(r.search(QString()));
        QCOMPARE(r.list().itemCount(), 0);
        QCOMPARE(r.informations().last(), QStringLiteral("Searching Finished"));
    }

    void anInvalidPatternIsRefusedAndTheScreenStaysUsable() {
        ResultsScreen r("ntfs-files.vhd", 0);
        QVERIFY(r.parsed());
        // A glob matches whole names.
        QVERIFY(r.search(QStringLiteral("summ*.TXT")));
        const QStringList hit{"Volume 0 (NTFS)\\Docs\\Projects\\2024\\Q2\\summary.txt"};
        QCOMPARE(r.listColumn(0), hit);
        // A pattern that is neither says which character is wrong and keeps the list.
        QVERIFY(r.search(QStringLiteral("summary(")));
        // "summary(" has "(" as its 8th character, counting from 1 (s, u, m, m, a, r, y, then
        // "("), which the message reports.
        QCOMPARE(r.informations().last(),
                 QStringLiteral("such characters are not allowed for search.Try again with different pattern.\n"
                                "The \"(\" at character 8 is never closed."));
        // A refused pattern starts no worker, and the previous hits stay listed.
        QVERIFY(!r.screen->busy());
        QVERIFY(!r.workerControlsShown());
        QCOMPARE(r.listColumn(0), hit);
        // A plain word matches inside names, so the same single file is found.
        QVERIFY(r.search(QStringLiteral("summary")));
        QCOMPARE(r.listColumn(0), hit);
        // Back works as well.
        click(r.screen->backButton());
        QVERIFY(r.modes->isVisible());
        // The results screen goes away after it is left, which is not immediate, so the test waits
        // for it to disappear.
        QVERIFY(waitFor([&] { return screenOpenedBy<VolumeScanDlg>(r.modes.get()) == nullptr; }));
    }

    void aSaveCanBePausedStoppedAndResumed() {
        ResultsScreen r("ntfs-files.vhd", 0);
        QVERIFY(r.parsed());
        QTemporaryDir output;
        // many holds 3000 files, so a save of it runs long enough to pause.
        r.clickLabel(r.child(r.top(), QStringLiteral("many")));
        r.harness.folderToChoose = output.path();
        r.harness.messages.answers = {true};
        // The worker asks first; the pause is in place before it writes anything.
        click(r.screen->saveButton());
        QVERIFY(r.screen->pauseButton()->isVisible());
        click(r.screen->pauseButton());
        QCOMPARE(r.status(), QStringLiteral("Pause button pressed"));
        // After 300 ms paused, the worker is still busy and the folder is still empty.
        QTest::qWait(300);
        QVERIFY(r.screen->busy());
        QVERIFY(hashesBelow(output.path()).empty());
        // Back, Save and Search refuse while the paused worker holds the screen.
        r.harness.messages.informations.clear();
        click(r.screen->backButton());
        click(r.screen->saveButton());
        click(r.screen->searchButton());
        // Each of the three buttons gives the wait message, and the screen stays open.
        QCOMPARE(r.informations(), (QStringList{kWait, kWait, kWait}));
        QVERIFY(r.screen->isVisible());

        click(r.screen->resumeButton());
        QCOMPARE(r.status(), QStringLiteral("Resume button pressed"));
        // Resume lets the writes start; the test waits for the first file.
        QVERIFY(waitFor([&] { return !hashesBelow(output.path()).empty(); }));
        click(r.screen->pauseButton());
        // Stop pressed while paused only takes effect once the worker runs again. Resume lets it
        // see the stop and end.
        click(r.screen->stopButton());
        QCOMPARE(r.status(), QStringLiteral("stop button pressed.Please wait for the process to be stopped."));
        click(r.screen->resumeButton());
        QVERIFY(r.parsed());
        QCOMPARE(r.informations().last(), QStringLiteral("work done"));
        const auto written = hashesBelow(output.path()).size();
        // At least one file but fewer than the folder's 3000 shows the stop cut the save short.
        QVERIFY2(written > 0 && written < 3000, qPrintable(QString::number(written)));
    }

    void aParseCanBePausedAndStopped() {
        ResultsScreen r("ntfs-files.vhd", 0);
        QVERIFY(r.screen != nullptr);
        // Pauses the parse that started with the screen, before it can finish.
        click(r.screen->pauseButton());
        QCOMPARE(r.status(), QStringLiteral("Pause button pressed"));
        QVERIFY(r.screen->busy());
        click(r.screen->stopButton());
        QCOMPARE(r.status(), QStringLiteral("stop button pressed.Please wait for the process to be stopped."));
        // As with a save, the stop ends the parse only after Resume; the screen is then usable,
        // with Back on.
        click(r.screen->resumeButton());
        QVERIFY(r.parsed());
        QVERIFY(r.screen->backButton()->isEnabled());
        // Pause and Resume with no worker do nothing.
        const QString after = r.status();
        click(r.screen->pauseButton());
        click(r.screen->resumeButton());
        QCOMPARE(r.status(), after);
    }

    void aFat32VolumeIsParsedSavedAndSearched() {
        ResultsScreen r("fat-files.vhd", 0);
        QVERIFY(r.parsed());
        QCOMPARE(r.informations().last(), QString::fromLatin1(kParsed));
        // This FAT fixture shows its folder as DOCS.
        const TreeItem docs = r.child(r.top(), QStringLiteral("DOCS"));
        QVERIFY(docs != kNoItem);
        QCOMPARE(r.childLabels(docs), QStringList{"..DUMY.."});
        QCOMPARE(r.model().itemColor(r.child(r.top(), QStringLiteral("OldStuff"))), kRed);
        r.clickLabel(docs);
        QVERIFY(r.listColumn(0).contains(QStringLiteral("README.TXT")));
        // A hidden, archived file shows "-H-A".
        QCOMPARE(r.list().itemText(r.listRowOf(QStringLiteral("HIDDEN.TXT")), 5), QStringLiteral("-H-A"));
        // The access date alone, with one trailing blank.
        QVERIFY(r.list().itemText(0, 2).contains(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} $")));

        QTemporaryDir output;
        r.clickBox(docs);
        // Saving the ticked DOCS writes the files listed for it in the fixture's list for this
        // volume.
        QVERIFY(r.save(output.path()));
        const auto wanted = expectedBelow({"fat-files.p1.files.sha256"}, "DOCS/");
        QCOMPARE(hashesBelow(output.path()), wanted);
        // The FAT worker's question starts with a lower-case "number", unlike the NTFS one.
        QCOMPARE(r.harness.messages.questions.back().first,
                 "number of files found inside this folder = " + std::to_string(wanted.size()) +
                     " .Do you want to continue dumping these files..?");
    }

    void otherKindsReachTheTreeToo_data() {
        // Per row: the image, the volume's row, whether the disk is GPT, a top-level entry that
        // must exist, the hash list to check, whether the whole volume is saved, and the deleted
        // files' list.
        QTest::addColumn<QString>("image");
        QTest::addColumn<int>("volume");
        QTest::addColumn<bool>("gpt");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("wholeVolume");
        QTest::addColumn<QString>("deletedList");
        // Rows with an empty hash list only check the parse and, where given, that the named entry
        // exists.
        QTest::newRow("FAT16") << "fat-files.vhd" << 1 << false << "many" << "" << false << "";
        QTest::newRow("exFAT") << "exfat-files.vhd" << 0 << false << "Docs" << "exfat-files.files.sha256" << true << "";
        QTest::newRow("ext") << "mbr-basic.vhd" << 2 << false << "lost+found" << "" << false << "";
        // Without an entry, this row only needs a volume item in the tree.
        QTest::newRow("HFS+") << "gpt.vhd" << 2 << true << "" << "" << false << "";
        QTest::newRow("ext4 files") << "ext-files.vhd" << 2 << false << "Docs" << "ext-files.p3.files.sha256" << false << "ext-files.p3.deleted";
        QTest::newRow("HFS+ files") << "hfs-files.vhd" << 0 << true << "Docs" << "hfs-files.files.sha256" << false << "";
        QTest::newRow("FAT12") << "fat12-files.vhd" << 0 << false << "DOCS" << "fat12-files.files.sha256" << false << "";
        // Logical volumes, read through their segments: two apart, and striped.
        QTest::newRow("LVM linear") << "lvm-server.vhd" << 3 << true << "var" << "lvm-server.root.files.sha256" << true << "";
        QTest::newRow("LVM striped") << "lvm-server.vhd" << 5 << true << "www" << "lvm-server.srv.files.sha256" << true << "";
    }
    void otherKindsReachTheTreeToo() {
        QFETCH(QString, image);
        QFETCH(int, volume);
        QFETCH(bool, gpt);
        QFETCH(QString, entry);
        QFETCH(QString, expected);
        QFETCH(bool, wholeVolume);
        QFETCH(QString, deletedList);
        // The constructor takes a C string, so the image name is converted first.
        ResultsScreen r(image.toLatin1().constData(), volume, gpt);
        QVERIFY(r.parsed());
        QCOMPARE(r.informations().last(), QString::fromLatin1(kParsed));
        QVERIFY(r.top() != kNoItem);
        const TreeItem found = entry.isEmpty() ? kNoItem : r.child(r.top(), entry);
        // If the entry is missing, the failure message lists the top-level labels.
        if (!entry.isEmpty()) QVERIFY2(found != kNoItem, qPrintable(r.childLabels(r.top()).join(", ")));
        if (expected.isEmpty()) return;
        QTemporaryDir output;
        if (wholeVolume) {
            // The ticked volume item saves everything, each file as the volume holds it
            // (the recycle bin's content under its former names, so not by these paths).
            r.clickBox(r.top());
            QVERIFY(r.save(output.path()));
            const auto saved = hashesBelow(output.path());
            for (const auto& [path, hash] : expectedHashes({expected}))
                if (!path.startsWith(QStringLiteral("$RECYCLE.BIN/")))
                    QVERIFY2((saved.count(path) ? saved.at(path) : QString()) == hash, qPrintable(path));
            return;
        }
        // A ticked folder, never opened, saves its whole subtree under its name: every
        // live file, and deleted ones only as they were.
        r.clickBox(found);
        QVERIFY(r.save(output.path()));
        const auto live = expectedBelow({expected}, entry + u'/');
        // More than three live files keeps the check from passing on a nearly empty folder.
        QVERIFY(live.size() > 3);
        const auto deleted = expectedBelow({deletedList}, entry + u'/');
        auto saved = hashesBelow(output.path());
        for (const auto& [path, hash] : live) {
            QVERIFY2(saved.count(path) && saved.at(path) == hash, qPrintable(path));
            // Matched files are removed, so whatever is left must be a listed deleted file with
            // its hash.
            saved.erase(path);
        }
        for (const auto& [path, hash] : saved)
            QVERIFY2(deleted.count(path) && deleted.at(path) == hash, qPrintable(path));
    }

    void aVolumeOfNoKnownKindIsRefused() {
        Harness harness;
        // No volume is chosen through the screens. The unknown file system is refused with its own
        // message, not the missing-reader one.
        harness.state.selectedVolume = VolumeInfo{"linux data", "3", "3", 124928};
        ParceModeNtfsDlg modes(harness.context, nullptr, kVolumeListDialog);
        modes.show();
        click(modes.nextButton());
        auto* screen = screenOpenedBy<VolumeScanDlg>(&modes);
        QVERIFY(screen != nullptr);
        QCOMPARE(texts(harness.messages.informations), QStringList{"not a valid drive."});
        // The status tells the user to go back, and no worker runs.
        QCOMPARE(screen->statusText()->text(), QStringLiteral("Not a valid Drive .Go back"));
        QVERIFY(screen->backButton()->isEnabled());
        QVERIFY(!screen->busy());
        // Back returns to the recovery-mode screen.
        click(screen->backButton());
        QVERIFY(modes.isVisible());
    }

    // Also prints how long it takes, for people to read; not a timed test.
    void aFolderOfThreeThousandFilesOpensWhole() {
        ResultsScreen r("ntfs-files.vhd", 0);
        QVERIFY(r.parsed());
        const TreeItem many = r.child(r.top(), QStringLiteral("many"));
        QElapsedTimer timer;
        timer.start();
        r.clickLabel(many);
        r.clickExpander(many);
        // repaint draws at once, so the time measured includes drawing both views.
        r.view().viewport()->repaint();
        r.list().viewport()->repaint();
        const qint64 elapsed = timer.elapsed();
        qInfo("a label click and an expansion of a folder of 3000 files, drawn: %lld ms", elapsed);
        // The expansion comes after the label click and empties the list again.
        QCOMPARE(r.list().itemCount(), 0);  // the expansion empties the list
        // Opening many fills in all 3000 of its files as children.
        QCOMPARE(r.childLabels(many).size(), 3000);
        timer.restart();
        r.clickLabel(many);
        r.list().viewport()->repaint();
        qInfo("listing them again: %lld ms", timer.elapsed());
        // A label click on the filled folder lists all 3000 files.
        QCOMPARE(r.list().itemCount(), 3000);
        QCOMPARE(r.list().itemText(2999, 0), QStringLiteral("f2999.txt"));
        // These files are 11 bytes, shown as "11 Bytes".
        QCOMPARE(r.list().itemText(0, 4), QStringLiteral("11 Bytes"));
    }

    void aVolumeThatIsNotOfItsKindLeavesTheWayBackOpen() {
        Harness harness;
        QVERIFY(chooseVolume(harness, fixture("ntfs-files.vhd"), 0));
        // The volume's file system is changed to FAT16 on an NTFS volume, so the FAT16 worker
        // finds no FAT16 there.
        harness.state.selectedVolume->fileSystem = "FAT16";
        ParceModeNtfsDlg modes(harness.context, nullptr, kVolumeListDialog);
        modes.show();
        click(modes.nextButton());
        auto* screen = screenOpenedBy<VolumeScanDlg>(&modes);
        QVERIFY(screen != nullptr);
        // The check runs on the worker, so the test waits for it to end.
        QVERIFY(waitFor([screen] { return !screen->busy(); }));
        QCOMPARE(texts(harness.messages.informations), QStringList{"Selected Drive is not in Fat16 Format"});
        QVERIFY(screen->backButton()->isEnabled());
        // After the refusal, no worker controls are shown and Back is on.
        QVERIFY(!screen->pauseButton()->isVisible());
        click(screen->backButton());
        QVERIFY(modes.isVisible());
        QVERIFY(!screen->isVisible());
    }

    void deepModeOnNtfsRunsTheSameWorker() {
        ResultsScreen r("ntfs-files.vhd", 0, false, true);
        // The deep button sets the recovery mode that the rest of the test relies on.
        QVERIFY(r.harness.state.recoveryMode == RecoveryMode::Deep);
        QVERIFY(r.parsed());
        QCOMPARE(r.informations().last(), QString::fromLatin1(kParsed));
        // Deep mode ends with the same message and a filled volume item.
        QVERIFY(r.model().firstChild(r.top()) != kNoItem);
    }

    void theTreeIsDimmedWhileATopLevelFolderIsSearchedAndStopEndsTheSearch() {
        ResultsScreen r("ntfs-files.vhd", 0);
        QVERIFY(r.parsed());
        // A pixel near the viewport's top-right corner, taken before the search, as a reference
        // for the dimmed tree.
        const QColor plain = r.view().viewport()->grab().toImage().pixelColor(r.view().viewport()->width() - 3, 3);
        typeInto(r.screen->searchField(), QStringLiteral("txt"));
        // The gate is closed before the walk starts, so the worker is held at its first
        // look at the stop flag, inside the first folder, however the threads are timed.
        r.screen->volumeWorkspace().control.pause();
        click(r.screen->searchButton());
        click(r.screen->pauseButton());
        click(r.screen->resumeButton());
        // While a top-level folder is walked, the tree is disabled, and Search and Save are off.
        QVERIFY(waitFor([&] { return !r.view().isEnabled(); }));
        QVERIFY(!r.screen->searchButton()->isEnabled());
        QVERIFY(!r.screen->saveButton()->isEnabled());
        const QColor window = r.view().palette().color(QPalette::Active, QPalette::Window);
        const QColor dimmed = r.view().viewport()->grab().toImage().pixelColor(r.view().viewport()->width() - 3, 3);
        // Dimming subtracts 10 from each channel, never below 0. For example, a window color of
        // (240, 240, 240) gives (230, 230, 230).
        QCOMPARE(dimmed, QColor(std::max(0, window.red() - 10), std::max(0, window.green() - 10), std::max(0, window.blue() - 10)));
        QVERIFY(dimmed != plain);
        // Stop ends the whole search, and the screen comes back as it was.
        click(r.screen->stopButton());
        click(r.screen->resumeButton());
        QVERIFY(r.parsed());
        QVERIFY(r.view().isEnabled());
        QVERIFY(r.screen->searchButton()->isEnabled());
        QVERIFY(r.screen->saveButton()->isEnabled());
        QCOMPARE(r.view().viewport()->grab().toImage().pixelColor(r.view().viewport()->width() - 3, 3), plain);
        // The stopped search never reached the last file in many.
        QVERIFY(!r.listColumn(0).contains(QStringLiteral("Volume 0 (NTFS)\\many\\f2999.txt")));
        // A stopped search still reports its usual end.
        QCOMPARE(r.informations().last(), QStringLiteral("Searching Finished"));
    }

    // Every kind's worker is stopped, HFS+ too.
    void closingEndsTheProgramEvenWhileAWorkerIsPaused_data() {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("gpt");
        QTest::newRow("NTFS") << "ntfs-files.vhd" << false;
        QTest::newRow("HFS+") << "hfs-files.vhd" << true;
    }
    void closingEndsTheProgramEvenWhileAWorkerIsPaused() {
        QFETCH(QString, image);
        QFETCH(bool, gpt);
        ResultsScreen r(image.toLatin1().constData(), 0, gpt);
        QVERIFY(r.parsed());
        QTemporaryDir output;
        r.clickLabel(r.child(r.top(), QStringLiteral("many")));
        r.harness.folderToChoose = output.path();
        r.harness.messages.answers = {true};
        // Saving many is started and paused before anything is written.
        click(r.screen->saveButton());
        click(r.screen->pauseButton());
        QTest::qWait(100);
        QVERIFY(r.screen->busy());
        // Yes answers the close question, so closing goes ahead while the worker is paused.
        r.harness.messages.answers = {true};
        r.screen->close();
        // Closing stops the paused worker for this kind too, ends the program once, and leaves the
        // output empty.
        QCOMPARE(r.harness.programEnds, 1);
        QCOMPARE(r.status(), QStringLiteral("All thread Stopped"));
        QVERIFY(hashesBelow(output.path()).empty());
    }

    void withoutAReaderNothingStartsAndBackLeads() {
        Harness harness;
        // A volume of a known kind but with no reader open on the screens before it.
        harness.state.selectedVolume = VolumeInfo{"NTFS", "", "64   MB", 2048};
        ParceModeNtfsDlg modes(harness.context, nullptr, kVolumeListDialog);
        modes.show();
        click(modes.nextButton());
        auto* screen = screenOpenedBy<VolumeScanDlg>(&modes);
        QVERIFY(screen != nullptr);
        QCOMPARE(texts(harness.messages.informations),
                 QStringList{"Please Restart the program to re begin necessary initialization..."});
        // This field shows the volume's size text, spaces included.
        QCOMPARE(screen->volumeDataField()->text(), QStringLiteral("64   MB"));  // no number: the size
        QVERIFY(!screen->busy());
        QCOMPARE(screen->volumeWorkspace().tree.itemCount(), std::size_t{0});
        QVERIFY(!screen->pauseButton()->isVisible());
        // Stop, Save and Search with no engine do nothing.
        click(screen->stopButton());
        click(screen->saveButton());
        click(screen->searchButton());
        // Stop, Save and Search add nothing to the single restart message.
        QCOMPARE(harness.messages.informations.size(), std::size_t{1});
        click(screen->backButton());
        QVERIFY(modes.isVisible());
    }

    // From the image to saved files with the keyboard alone, every screen in the same
    // place; then Escape back to the first screen, which asks before it ends.
    void fromTheImageToSavedFilesWithTheKeyboardAlone() {
        Harness harness;
        QTemporaryDir output;
        harness.folderToChoose = output.path();
        VhdInputDialog first(harness.context);
        // Every screen of the chain is expected to open at this same rectangle.
        const QRect place(60, 40, 1040, 720);
        first.setGeometry(place);
        first.show();
        QVERIFY(waitFor([] { return focused() != nullptr; }));
        // The focus starts in the path field, so the typed text lands there.
        QTest::keyClicks(focused(), fixture("fat-files.vhd"));
        press(Qt::Key_Return);
        auto* scanMode = screenOpenedBy<DriveParsingModes>(&first);
        // Return in the path field acts as Next, and the scan-mode screen takes the focus.
        QVERIFY(scanMode != nullptr && focusIn(scanMode));
        press(Qt::Key_Return);  // nothing to act on
        // A mnemonic clicks its button a moment later, as a person sees it pressed.
        press(Qt::Key_N, Qt::AltModifier);
        QVERIFY(waitFor([scanMode] { return screenOpenedBy<PopulateDriveDlg>(scanMode) != nullptr; }));
        auto* volumes = screenOpenedBy<PopulateDriveDlg>(scanMode);
        QVERIFY(focusIn(volumes));
        // The second Down selects the third volume row, which the next screen confirms is FAT16.
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        auto* modes = screenOpenedBy<ParceModeNtfsDlg>(volumes);
        QVERIFY(modes != nullptr);
        QCOMPARE(modes->volume().fileSystem, std::string("FAT16"));
        QVERIFY(focusIn(modes));
        press(Qt::Key_N, Qt::AltModifier);
        QVERIFY(waitFor([modes] { return screenOpenedBy<VolumeScanDlg>(modes) != nullptr; }));
        auto* results = screenOpenedBy<VolumeScanDlg>(modes);
        QVERIFY(waitFor([results] { return !results->busy(); }));
        // Each screen opened at the place of the one before it.
        for (QWidget* screen : std::initializer_list<QWidget*>{scanMode, volumes, modes, results})
            QCOMPARE(screen->geometry(), place);
        QVERIFY(focusIn(results));

        // The volume item stands for everything below it.
        press(Qt::Key_Home);
        press(Qt::Key_Space);
        harness.messages.answers = {true};
        // Alt+S is Save. The picker already holds the output folder, and the queued Yes answers
        // the count.
        press(Qt::Key_S, Qt::AltModifier);
        // The test waits for "work done" and then for the worker to stop being busy.
        QVERIFY(waitFor([&harness] { return texts(harness.messages.informations).last() == QStringLiteral("work done"); }));
        QVERIFY(waitFor([results] { return !results->busy(); }));
        const auto saved = hashesBelow(output.path());
        // Every file listed for this volume must be on disk with its hash.
        for (const auto& [path, hash] : expectedHashes({"fat-files.p2.files.sha256"}))
            QCOMPARE(saved.count(path) ? saved.at(path) : QString(), hash);

        // Each Escape goes back one screen, which shows at the same place and gets the focus.
        for (WizardDialog* back : std::initializer_list<WizardDialog*>{modes, volumes, scanMode, &first}) {
            press(Qt::Key_Escape);
            QVERIFY(back->isVisible());
            QCOMPARE(back->geometry(), place);
            QVERIFY(focusIn(back));
        }
        QCOMPARE(harness.messages.questions.size(), std::size_t{1});  // the save's count
        // Escape on the first screen asks whether to close, with No preset, and the program goes
        // on.
        press(Qt::Key_Escape);
        QCOMPARE(harness.messages.questions.back().first, std::string("Do you want to Close Application ?"));
        QVERIFY(harness.messages.presets.back() == MessageService::Answer::No);
        QVERIFY(first.isVisible());
        QCOMPARE(harness.programEnds, 0);
    }

    // A Linux desktop's GPT disk: nothing to tick on the way to either volume; the
    // ticked volume item saves all of it.
    void aLinuxDesktopDiskFromTheImageToSavedFiles() {
        Harness harness;
        VhdInputDialog first(harness.context);
        DriveParsingModes* scanMode = openScanMode(harness, first, fixture("gpt-desktop.vhd"));
        QVERIFY(scanMode != nullptr);
        PopulateDriveDlg* volumes = openVolumeList(*scanMode);
        QVERIFY(volumes != nullptr);
        // Volume row 1 first, then row 0, each checked against its own hash list.
        for (const auto& [row, expected] : {std::pair{1, "gpt-desktop.p2.files.sha256"}, std::pair{0, "gpt-desktop.p1.files.sha256"}}) {
            clickRow(volumes->volumeList(), row);
            click(volumes->nextButton());
            auto* modes = screenOpenedBy<ParceModeNtfsDlg>(volumes);
            QVERIFY(modes != nullptr);
            click(modes->nextButton());
            auto* results = screenOpenedBy<VolumeScanDlg>(modes);
            QVERIFY(results != nullptr);
            QVERIFY(waitFor([results] { return !results->busy(); }));
            CXHtmlTree* view = results->resultsTree();
            const TreeItem top = results->volumeWorkspace().tree.firstChild(kNoItem);
            // Clicks the volume item's own check box, so the save covers the whole volume.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->checkBoxRect(top).center());
            QTemporaryDir output;
            harness.folderToChoose = output.path();
            harness.messages.answers = {true};
            click(results->saveButton());
            QVERIFY(waitFor([results] { return !results->busy(); }));
            QCOMPARE(texts(harness.messages.informations).last(), QStringLiteral("work done"));
            const auto wanted = expectedHashes({expected});
            // At least five expected files keeps the comparison from passing on an empty list.
            QVERIFY(wanted.size() >= 5);
            const auto saved = hashesBelow(output.path());
            for (const auto& [path, hash] : wanted) QCOMPARE(saved.count(path) ? saved.at(path) : QString(), hash);
            // Back twice returns to the volume list for the next pass.
            click(results->backButton());
            click(modes->backButton());
            QVERIFY(volumes->isVisible());
        }
    }

    // Enter acts on the focused field: the search field searches, a folder of the tree
    // opens and lists its files, a row of the list saves its file. Escape goes Back;
    // only the close box asks, No preset.
    void keysActOnTheFocusedField() {
        ResultsScreen r("ntfs-files.vhd", 0);
        QVERIFY(r.parsed());
        QTemporaryDir output;
        r.harness.folderToChoose = output.path();
        // The results screen puts the focus in the tree.
        QVERIFY2(r.view().hasFocus(), "the keys start in the tree");
        typeInto(r.screen->searchField(), QStringLiteral("summary"));
        // Return in the search field runs the search, which finds one file.
        QTest::keyClick(r.screen->searchField(), Qt::Key_Return);
        QVERIFY(r.parsed());
        QCOMPARE(r.list().itemCount(), 1);

        r.clickLabel(r.child(r.top(), QStringLiteral("many")));
        r.clickLabel(r.child(r.top(), QStringLiteral("Downloads")));
        // Return on the selected Downloads opens it and lists its one file.
        QTest::keyClick(&r.view(), Qt::Key_Return);
        QVERIFY(r.model().itemRecord(r.child(r.top(), QStringLiteral("Downloads")))->expanded);
        QCOMPARE(r.listColumn(0), QStringList{"installer-notes.txt"});
        r.list().setFocus();
        QTest::keyClick(&r.list(), Qt::Key_Down);
        // Tab moves the focus out of the list.
        QTest::keyClick(&r.list(), Qt::Key_Tab);
        QVERIFY2(!r.list().hasFocus(), "Tab leaves the list");
        r.list().setFocus();
        // Return on a list row saves that row's file without asking a question, so one file is
        // written and none is asked.
        QTest::keyClick(&r.list(), Qt::Key_Return);
        QVERIFY(r.parsed());
        QCOMPARE(hashesBelow(output.path()).size(), std::size_t{1});
        QCOMPARE(r.harness.programEnds, 0);
        QVERIFY(r.harness.messages.questions.empty());

        // The close box asks, No is preset, and the screen stays.
        r.screen->close();
        QCOMPARE(r.harness.messages.questions.back().first, std::string("Do you want to Close Application ?"));
        QVERIFY(r.harness.messages.presets.back() == MessageService::Answer::No);
        QVERIFY(r.screen->isVisible());
        // Escape in the list goes Back, and the program does not end.
        QTest::keyClick(&r.list(), Qt::Key_Escape);
        QVERIFY(r.modes->isVisible());
        QVERIFY(waitFor([&] { return screenOpenedBy<VolumeScanDlg>(r.modes.get()) == nullptr; }));
        QCOMPARE(r.harness.programEnds, 0);
    }

    // Deleted entries are red in the list and the hits too, and "Show deleted only"
    // leaves them and the folders that lead to them.
    void deletedEntriesCanBeTheOnlyOnesShown() {
        ResultsScreen r("ntfs-files.vhd", 0);
        QVERIFY(r.parsed());
        const TreeItem docs = r.child(r.top(), QStringLiteral("Docs"));
        // Docs and then Projects are opened, and Projects is listed, so old-plan.txt is in the
        // list.
        r.clickExpander(docs);
        const TreeItem projects = r.child(docs, QStringLiteral("Projects"));
        r.clickExpander(projects);
        r.clickLabel(projects);
        const int old = r.listRowOf(QStringLiteral("old-plan.txt"));
        QVERIFY(old >= 0);
        const QModelIndex cell = r.list().model()->index(old, 0);
        // A deleted row is red, and its accessible text adds ", deleted".
        QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
        QCOMPARE(cell.data(Qt::AccessibleTextRole).toString(), QStringLiteral("old-plan.txt, deleted"));

        QVERIFY(r.screen->deletedOnlyBox()->isEnabled());
        // With deleted only ticked, the list keeps just old-plan.txt. The tree keeps deleted items
        // and the folders that lead to them.
        click(r.screen->deletedOnlyBox());
        QCOMPARE(r.shownListColumn(0), QStringList{"old-plan.txt"});
        const QStringList shown = r.shownLabels();
        for (const char* name : {"OldStuff", "archive.bin", "scratch.txt", "Docs", "Projects", "old-plan.txt"})
            QVERIFY2(shown.contains(QString::fromLatin1(name)), name);
        for (const char* name : {"resident.txt", "many", "sizes", "Downloads", "readme.txt"})
            QVERIFY2(!shown.contains(QString::fromLatin1(name)), name);

        // The deleted-only filter also applies to search hits.
        QVERIFY(r.search(QStringLiteral("*.txt")));
        const QStringList hits = r.shownListColumn(0);
        QVERIFY2(hits.contains(QStringLiteral("Volume 0 (NTFS)\\OldStuff\\a.txt")) &&
                     hits.contains(QStringLiteral("Volume 0 (NTFS)\\scratch.txt")),
                 qPrintable(hits.join(u'\n')));
        QVERIFY(!hits.contains(QStringLiteral("Volume 0 (NTFS)\\resident.txt")));
        // A hit is hidden exactly when its row has no foreground color, so every shown hit is a
        // deleted one.
        for (int row = 0; row < r.list().itemCount(); ++row)
            QCOMPARE(r.list().isRowHidden(row), !r.list().model()->index(row, 0).data(Qt::ForegroundRole).isValid());

        // Unticking the box shows the live entries again, in the tree and in the hits.
        click(r.screen->deletedOnlyBox());
        QVERIFY(r.shownLabels().contains(QStringLiteral("resident.txt")));
        QVERIFY(r.shownListColumn(0).contains(QStringLiteral("Volume 0 (NTFS)\\resident.txt")));
    }

    // A heading sorts the rows by their values and ticks nothing; the size column
    // holds the widest size text.
    void aHeadingSortsTheListWithoutTickingIt() {
        ResultsScreen r("ntfs-files.vhd", 0);
        QVERIFY(r.parsed());
        r.clickLabel(r.child(r.top(), QStringLiteral("sizes")));
        // The size heading sorts by size value: ascending on the first click, descending on the
        // second.
        r.clickHeading(4);
        QCOMPARE(r.listColumn(0), (QStringList{"0.dat", "1.dat", "4095.dat", "4096.dat", "5000.dat"}));
        r.clickHeading(4);
        QCOMPARE(r.listColumn(0), (QStringList{"5000.dat", "4096.dat", "4095.dat", "1.dat", "0.dat"}));
        // The name heading sorts by name, so 0.dat comes first.
        r.clickHeading(0);
        QCOMPARE(r.listColumn(0).first(), QStringLiteral("0.dat"));
        // Sorting ticks no tree item and leaves the header box clear.
        QCOMPARE(r.model().checkedItemCount(), 0);
        QCOMPARE(r.list().checkHeader()->checkImage(), CCheckHeadCtrl::kUncheckedImage);
        // Ticking a sorted row still ticks its own tree item.
        r.clickListBox(r.listRowOf(QStringLiteral("4095.dat")));
        // After sorting, a row's box still ticks the tree item of that file, not of the row's old
        // position.
        QVERIFY(r.model().getCheck(r.child(r.child(r.top(), QStringLiteral("sizes")), QStringLiteral("4095.dat"))));

        // Asks the list's style how wide "1023.99 GB" needs its cell to be, as the widest size
        // text.
        QStyleOptionViewItem option;
        option.initFrom(&r.list());
        option.features = QStyleOptionViewItem::HasDisplay;
        option.text = QStringLiteral("1023.99 GB");
        const QSize needed = r.list().style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &r.list());
        // The size column must be at least that wide.
        QVERIFY2(needed.width() <= r.list().columnWidth(4), qPrintable(QString::number(needed.width())));
    }
};

QUILLON_WIZARD_TEST(VolumeScanDlgTest);

}  // namespace quillon::wizardtest

#include "VolumeScanDlgTest.moc"
