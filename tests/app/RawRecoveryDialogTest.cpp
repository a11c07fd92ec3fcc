// The raw recovery screen driven as a user drives it: Parse with the catalogues on the
// carving fixture, a category's files listed, the checked ones saved and compared with
// the originals, and Parse refused without a catalogue or a volume size.
#include "raw/RawRecoveryDialog.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "controls/CXHtmlTree.h"
#include "raw/myJpg.h"
#include "support/WizardHarness.h"
#include "support/WizardTests.h"

namespace quillon::wizardtest {

namespace {

// The shipped default catalogue. Every screen here is given it, and the first test expects it in
// the catalogue field.
const QString kShipped = QStringLiteral(QUILLON_DEFAULT_CATALOGUE);

// One raw recovery screen opened on a volume of a fixture image. If the volume cannot be chosen,
// the constructor returns early and `screen` stays null, so each test checks `raw.screen` before
// using it. `harness` is declared before `screen`, so it is built first and destroyed last.
struct RawScreen {
    RawScreen(const char* image, int volume) {
        if (!chooseVolume(harness, fixture(image), volume)) return;
        screen = std::make_unique<RawRecoveryDialog>(harness.context, nullptr, kVolumeListDialog);
        screen->setDefaultCataloguePath(kShipped);
        // A fixed size, and the screen is shown so that the simulated clicks land on laid-out,
        // visible widgets.
        screen->resize(900, 640);
        screen->show();
    }

    // True once the screen stops being busy within `waitFor`'s wait. It is used after Parse and
    // also after Save, because both keep the screen busy while they run.
    bool parsed() { return waitFor([this] { return !screen->busy(); }); }
    CheckTree& model() const { return screen->treeModel(); }
    QStringList childLabels(TreeItem parent) const { return wizardtest::childLabels(model(), parent); }
    // Matches on the start of a label, so "Pictures" finds "Pictures (6)"; the tests rely on this
    // because the labels carry counts.
    TreeItem child(TreeItem parent, const QString& prefix) const { return childLabelled(model(), parent, prefix, true); }
    // Clicking the label selects a category and fills the files list; clicking the box (next
    // helper) checks it for saving.
    void clickLabel(TreeItem item) { clickTree(*screen->resultsTree(), item, TreeSpot::Label); }
    void clickBox(TreeItem item) { clickTree(*screen->resultsTree(), item, TreeSpot::CheckBox); }

    Harness harness;
    std::unique_ptr<RawRecoveryDialog> screen;
};

// "SHA256  SIZE  OFFSET  NAME" lines of the carving fixture, by name.
struct Original {
    // Kept as hex text, the same form `sha256OfStart` returns, so the two compare directly.
    QByteArray sha256;
    qint64 size = 0;
    qint64 offset = 0;
};
// Reads the expected-results file into a map keyed by file name. A file that cannot be opened
// gives an empty map. `simplified()` collapses runs of spaces, so "HASH  10  20  a.jpg" splits
// into four fields; a line with any other field count is skipped.
std::map<QString, Original> carveOriginals() {
    std::map<QString, Original> files;
    QFile file(QStringLiteral(QUILLON_EXPECT_DIR "/carve-files.files"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return files;
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).simplified().split(QLatin1Char(' '));
        if (fields.size() == 4) files[fields[3]] = {fields[0].toLatin1(), fields[1].toLongLong(), fields[2].toLongLong()};
    }
    return files;
}

// Hashes only the first `bytes` bytes of a saved file, so the check covers the original's length
// and ignores anything written after it. A file that cannot be opened gives an empty result, which
// never equals a stored hash.
QByteArray sha256OfStart(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.read(bytes), QCryptographicHash::Sha256).toHex();
}

}  // namespace

class RawRecoveryDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Checks the texts and state of the screen before any parse, then the Browse and Setting
    // hooks, then Save with nothing found.
    void setUpShowsTheDefaultCatalogueAndHidesTheWorkerControls() {
        RawScreen raw("carve-files.vhd", 0);
        QVERIFY(raw.screen);
        RawRecoveryDialog& screen = *raw.screen;
        QCOMPARE(screen.catalogueField()->text(), kShipped);
        QVERIFY(screen.loadDefaultBox()->isChecked());
        QCOMPARE(screen.loadDefaultBox()->text(), QStringLiteral("Load Default Items"));
        QCOMPARE(screen.instructionsText()->text(),
                 QStringLiteral("Click Parse button to add default file settings or create your own file to process "
                                "raw recovery."));
        QCOMPARE(screen.settingHint()->text(), QStringLiteral("[Add new signatures in\nnew/existing file]"));
        QCOMPARE(screen.settingButton()->toolTip(), QStringLiteral("Setting"));
        QCOMPARE(screen.parseButton()->toolTip(), QStringLiteral("Parse"));
        QCOMPARE(screen.statusText()->text(), QStringLiteral("Please select parse button to scan the default file."));
        // The worker's progress bar and Stop button stay hidden until a parse runs.
        QVERIFY(!screen.progressBar()->isVisible());
        QVERIFY(!screen.stopButton()->isVisible());
        QCOMPARE(screen.windowTitle(), kApplicationTitle);

        // "..." takes the catalogue the user picks; Setting opens the settings screen.
        const QString mine = fixture("carve-files.vhd");
        // The file chooser is replaced by a hook. The test hands it the image itself, since only
        // the field's text is compared here.
        screen.chooseCatalogue = [&mine](QWidget*) { return mine; };
        int settingsShown = 0;
        screen.openSettings = [&settingsShown](QWidget*) { ++settingsShown; };
        click(screen.browseButton());
        QCOMPARE(screen.catalogueField()->text(), mine);
        click(screen.settingButton());
        QCOMPARE(settingsShown, 1);

        // Save before anything is found.
        click(screen.saveButton());
        QCOMPARE(texts(raw.harness.messages.informations),
                 QStringList{"Please select folder to continue the saving process."});
    }

    // Parses with the default catalogue, checks the tree and files list, then saves two checked
    // categories and compares every saved file with its original.
    void parseListsOneCopyOfTheCataloguesFindsAndSavesTheCheckedOnes() {
        RawScreen raw("carve-files.vhd", 0);
        QVERIFY(raw.screen);
        RawRecoveryDialog& screen = *raw.screen;
        click(screen.parseButton());
        QVERIFY(raw.parsed());
        QCOMPARE(texts(raw.harness.messages.informations), QStringList{"done.."});
        QCOMPARE(screen.statusText()->text(),
                 QStringLiteral("Scanning processing done.Select save button to save the data"));
        // After one parse, Parse, Setting and the default box are disabled, and only Back stays
        // enabled.
        QVERIFY(!screen.parseButton()->isEnabled());
        QVERIFY(!screen.settingButton()->isEnabled());
        QVERIFY(!screen.loadDefaultBox()->isEnabled());
        QVERIFY(screen.backButton()->isEnabled());
        QVERIFY(!screen.progressBar()->isVisible());

        // The default catalogue twice (as the default and as the path field's file):
        // the categories and the files are those of one copy.
        const TreeItem root = raw.model().firstChild(kNoItem);
        QCOMPARE(QString::fromStdU16String(raw.model().itemText(root)), QStringLiteral("RAW RECOVERY "));
        // Categories with finds carry their count, and empty ones show only their name. The counts
        // 6+1+1+1 add up to the 9 finds checked next.
        QCOMPARE(raw.childLabels(root), (QStringList{"Pictures (6)", "Documents (1)", "Archives (1)",
                                                     "Audio and video (1)", "Databases", "Mail", "Programs"}));
        QCOMPARE(screen.carvingEngine()->foundFiles().size(), std::size_t{9});

        const std::map<QString, Original> originals = carveOriginals();
        const TreeItem pictures = raw.child(root, QStringLiteral("Pictures"));
        raw.clickLabel(pictures);
        QTableWidget* list = screen.filesList();
        QCOMPARE(list->rowCount(), 6);
        // A row is named "<offset> .<extension>", taken from the byte offset where the find
        // starts; the second column is its size and the third its check result.
        QCOMPARE(list->item(0, 0)->text(), QString::number(originals.at(QStringLiteral("photo.jpg")).offset) + QStringLiteral(" .jpg"));
        // Each find's length after its format check, and that the check passed.
        QCOMPARE(list->item(0, 1)->text(), QString::number(originals.at(QStringLiteral("photo.jpg")).size));
        QCOMPARE(list->item(0, 2)->text(), QStringLiteral("passed"));
        // Clicking a row puts its offset and size into the status text.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0, 0)).center());
        QCOMPARE(screen.statusText()->text(), QStringLiteral("%1 .jpg: %2 bytes at byte %1 of the volume")
                                                  .arg(originals.at(QStringLiteral("photo.jpg")).offset)
                                                  .arg(originals.at(QStringLiteral("photo.jpg")).size));

        // A checked category saves all its files, and only those; a folder chooser
        // closed without a folder saves nothing and says nothing.
        QTemporaryDir output;
        // Checking Pictures (6 files) and Documents (1 file) gives the 7 files the status later
        // reports.
        raw.clickBox(pictures);
        raw.clickBox(raw.child(root, QStringLiteral("Documents")));
        const std::size_t messagesBefore = raw.harness.messages.informations.size();
        // An empty folder stands for a chooser closed with no choice. The screen must stay idle
        // and add no message.
        raw.harness.folderToChoose.clear();
        click(screen.saveButton());
        QVERIFY(!screen.busy());
        QCOMPARE(raw.harness.messages.informations.size(), messagesBefore);
        raw.harness.folderToChoose = output.path();
        click(screen.saveButton());
        // Reuses `parsed()` to wait for the save to finish.
        QVERIFY(raw.parsed());
        QCOMPARE(screen.statusText()->text(), QStringLiteral("7 files saved"));
        // One folder is made per checked category, and nothing is made for unchecked ones.
        QCOMPARE(QDir(output.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 (QStringList{"Documents", "Pictures"}));
        QCOMPARE(QDir(output.filePath(QStringLiteral("Pictures"))).entryList(QDir::Files).size(), 6);
        for (const char* name : {"photo.jpg", "gone.jpg", "small.png", "big.png", "picture.bmp", "anim.gif", "doc.pdf"}) {
            const Original& original = originals.at(QString::fromLatin1(name));
            // Takes everything after the first dot, so "photo.jpg" gives "jpg". The pdf goes under
            // Documents and the rest under Pictures, named like the list rows, e.g. an offset of
            // 4096 gives "4096 .jpg".
            const QString extension = QString::fromLatin1(name).section(QLatin1Char('.'), 1);
            const QString saved = output.filePath((extension == QLatin1String("pdf") ? QStringLiteral("Documents/")
                                                                      : QStringLiteral("Pictures/")) +
                                                  QString::number(original.offset) + QStringLiteral(" .") + extension);
            QCOMPARE(sha256OfStart(saved, original.size), original.sha256);
        }
    }

    // The volume's free space alone: of the pictures only the deleted one is there.
    void theUnallocatedBoxCarvesOnlyWhatTheVolumeMarksFree() {
        RawScreen raw("carve-files.vhd", 0);
        QVERIFY(raw.screen);
        RawRecoveryDialog& screen = *raw.screen;
        // Checked before Parse. The parse then disables the box so it cannot change for the finds
        // on screen.
        click(screen.unallocatedBox());
        click(screen.parseButton());
        QVERIFY(raw.parsed());
        QVERIFY(!screen.unallocatedBox()->isEnabled());
        const TreeItem root = raw.model().firstChild(kNoItem);
        // One find in all, and it is the first category's only entry.
        QCOMPARE(raw.childLabels(root).first(), QStringLiteral("Pictures (1)"));
        QCOMPARE(screen.carvingEngine()->foundFiles().size(), std::size_t{1});
        const Original& gone = carveOriginals().at(QStringLiteral("gone.jpg"));
        raw.clickLabel(raw.child(root, QStringLiteral("Pictures")));
        QCOMPARE(screen.filesList()->item(0, 0)->text(), QString::number(gone.offset) + QStringLiteral(" .jpg"));
        QCOMPARE(screen.filesList()->item(0, 1)->text(), QString::number(gone.size));
    }

    // Unchecking the default box and clearing the path leaves no catalogue, so Parse is refused
    // with a message. The screen still shows its end-of-scan status, which here ends with a
    // period, and Parse is still disabled.
    void parseWithoutAnyCatalogueAsksForOne() {
        RawScreen raw("carve-files.vhd", 0);
        QVERIFY(raw.screen);
        RawRecoveryDialog& screen = *raw.screen;
        click(screen.loadDefaultBox());
        typeInto(screen.catalogueField(), QString());
        click(screen.parseButton());
        QCOMPARE(texts(raw.harness.messages.informations), QStringList{"Enter the info file first.."});
        QCOMPARE(screen.statusText()->text(),
                 QStringLiteral("Scanning processing done.Select save button to save the data."));
        QVERIFY(!screen.busy());
        QVERIFY(!screen.parseButton()->isEnabled());  // Parse runs once per visit
        QVERIFY(!screen.progressBar()->isVisible());
        QVERIFY(screen.backButton()->isEnabled());
    }

    void aCatalogueThatCannotBeReadIsRefused() {
        RawScreen raw("carve-files.vhd", 0);
        QVERIFY(raw.screen);
        click(raw.screen->loadDefaultBox());
        // Appending ".none" to the fixture path names a file that cannot be opened.
        typeInto(raw.screen->catalogueField(), fixture("carve-files.vhd") + QStringLiteral(".none"));
        click(raw.screen->parseButton());
        QCOMPARE(texts(raw.harness.messages.informations), QStringList{"Cannot open the selected file"});
        QVERIFY(!raw.screen->busy());
    }

    // Pause holds the carving where it is; Stop ends it, and the engine still says
    // "done.." and the screen still ends its parse.
    void pauseAndStopDuringTheScan() {
        ScratchFolder scratch;
        const QString image = scratch.fixedVhd(QStringLiteral("large.vhd"), (qint64(8) << 30) + (1 << 20));
        // 2048 and 16777216 sectors of 512 bytes are 1 MiB and 8 GiB, the two parts of the image
        // size.
        writeBytes(image, 0, masterBootRecord({{0x07, 2048, 16777216}}));
        Harness harness;
        QVERIFY(chooseVolume(harness, image, 0));
        RawRecoveryDialog screen(harness.context, nullptr, kVolumeListDialog);
        screen.setDefaultCataloguePath(kShipped);
        screen.show();
        click(screen.parseButton());
        click(screen.pauseButton());
        QCOMPARE(screen.statusText()->text(), QStringLiteral("Pause button pressed."));
        // Waits 100 ms while paused; the screen must still be busy.
        QTest::qWait(100);
        QVERIFY(screen.busy());
        // Back is disabled during the scan, and clicking it must not close the screen.
        QVERIFY(!screen.backButton()->isEnabled());
        click(screen.backButton());
        QVERIFY(screen.isVisible());
        click(screen.stopButton());
        QCOMPARE(screen.statusText()->text(), QStringLiteral("Stop button pressed.Please wait for the process to stop"));
        // Stop is only a request, so the test waits for the worker to finish before checking the
        // final texts.
        QVERIFY(waitFor([&screen] { return !screen.busy(); }));
        QCOMPARE(texts(harness.messages.informations), QStringList{"done.."});
        QCOMPARE(screen.statusText()->text(),
                 QStringLiteral("Scanning processing done.Select save button to save the data"));
        QVERIFY(screen.backButton()->isEnabled());
        QVERIFY(!screen.stopButton()->isVisible());
    }

    // Volume 0 of this image has no size, so Parse stops before any carving engine is made. Browse
    // and the path field stay usable.
    void aZeroSizeVolumeIsNotCarved() {
        RawScreen raw("mbr-mixed.img", 0);
        QVERIFY(raw.screen);
        click(raw.screen->parseButton());
        QCOMPARE(texts(raw.harness.messages.informations), QStringList{"zero size volume.."});
        QVERIFY(!raw.screen->busy());
        QVERIFY(raw.screen->browseButton()->isEnabled());
        QVERIFY(raw.screen->catalogueField()->isEnabled());
        QCOMPARE(raw.screen->carvingEngine(), nullptr);
    }
};

QUILLON_WIZARD_TEST(RawRecoveryDialogTest);

}  // namespace quillon::wizardtest

#include "RawRecoveryDialogTest.moc"
