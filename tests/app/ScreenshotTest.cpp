// A picture of every screen as a user meets it, for people to look at: written to
// the build tree's screenshots/ folder.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/AboutDlg.h"
#include "app/CQuillonApp.h"
#include "app/HelpDlg.h"
#include "app/DriveParsingModes.h"
#include "app/ParceModeNtfsDlg.h"
#include "app/PopulateDriveDlg.h"
#include "app/VhdInputDialog.h"
#include "app/advanceOptions.h"
#include "controls/CXHtmlTree.h"
#include "raw/RawRecoveryDialog.h"
#include "raw/RawSettingDlg.h"
#include "results/VolumeScanDlg.h"
#include "base/WorkerHost.h"
#include "disk/openImage.h"
#include "support/WizardHarness.h"
#include "support/WizardTests.h"

namespace quillon::wizardtest {

namespace {

// `QTest::qWait` lets queued events run before the grab. A failing `QVERIFY` here returns only
// from this helper; the test goes on, but it is marked failed.
void save(QWidget* screen, const QString& name) {
    QDir().mkpath(QStringLiteral(QUILLON_SCREENSHOT_DIR));
    QTest::qWait(20);
    const QPixmap picture = screen->grab();
    QVERIFY(!picture.isNull());
    QVERIFY(picture.save(QStringLiteral(QUILLON_SCREENSHOT_DIR "/") + name + QStringLiteral(".png")));
    // Nothing shrinks below what its layout asks for.
    QVERIFY2(screen->width() >= screen->minimumSizeHint().width(), qPrintable(name));
}

}  // namespace

class ScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    // Walks the wizard in user order, saving one picture per screen state. The About box is modal
    // and is grabbed from inside its own event loop.
    void everyScreen() {
        Harness harness;
        VhdInputDialog first(harness.context);
        first.show();
        save(&first, QStringLiteral("1-image-selection-empty"));
        harness.imageToChoose = fixture("snap-child.vmdk");
        click(first.browseButton());
        save(&first, QStringLiteral("1-image-selection-vmdk-chain"));
        harness.imageToChoose = fixture("mbr-basic.vhd");
        click(first.browseButton());
        save(&first, QStringLiteral("1-image-selection"));

        click(first.nextButton());
        auto* scanMode = screenOpenedBy<DriveParsingModes>(&first);
        click(scanMode->advanceScanButton());
        click(scanMode->customSettingBox());
        typeInto(scanMode->endingSectorField(), QStringLiteral("149503"));
        save(scanMode, QStringLiteral("2-scan-mode"));
        // The export as it runs.
        scanMode->progressBar()->setRange(0, 100);
        scanMode->progressBar()->setValue(40);
        scanMode->progressBar()->show();
        scanMode->stopButton()->show();
        scanMode->statusText()->setText(QStringLiteral("30 MB of 73 MB or 0.029297 GB of 0.071289 GB Saved"));
        save(scanMode, QStringLiteral("2-scan-mode-exporting"));
        scanMode->progressBar()->hide();
        scanMode->stopButton()->hide();
        click(scanMode->standardScanButton());

        PopulateDriveDlg* volumes = openVolumeList(*scanMode);
        clickRow(volumes->volumeList(), 0);
        // Checked for the picture, then unchecked at the next step before Next is clicked.
        click(volumes->customSettingsBox());
        save(volumes, QStringLiteral("3-volume-list"));

        click(volumes->customSettingsBox());
        click(volumes->nextButton());
        auto* modes = screenOpenedBy<ParceModeNtfsDlg>(volumes);
        click(modes->advancedButton());
        save(modes, QStringLiteral("4-recovery-mode-ntfs"));

        click(modes->nextButton());
        auto* advanced = screenOpenedBy<advanceOptions>(modes);
        QVERIFY(advanced != nullptr);
        // The advanced screen fills itself in the background, so the grab waits until Next is
        // enabled.
        QVERIFY(waitFor([advanced] { return advanced->nextButton()->isEnabled(); }));
        save(advanced, QStringLiteral("5-advanced-input"));

        bool saved = false;
        // `exec()` blocks until the dialog closes, so the grab is queued with a 0 ms timer to run
        // inside the modal loop. It closes the dialog by clicking its first push button, and
        // `saved` proves the grab ran.
        QTimer::singleShot(0, this, [&saved] {
            QWidget* about = QApplication::activeModalWidget();
            save(about, QStringLiteral("6-about"));
            saved = true;
            click(about->findChild<QPushButton*>());
        });
        AboutDlg about(harness.context, &first);
        about.exec();
        QVERIFY(saved);

        HelpDlg help(harness.context.openUrl);
        help.showPage(CQuillonApp::helpPage(QStringLiteral("index.html")));
        save(&help, QStringLiteral("6-help"));
    }

    // Opens the results of an NTFS fixture, expands folders through their expander buttons, checks
    // some entries and grabs the screen in several states.
    void theResultsScreen() {
        Harness harness;
        QVERIFY(chooseVolume(harness, fixture("ntfs-files.vhd"), 0));
        ParceModeNtfsDlg modes(harness.context, nullptr, kVolumeListDialog);
        modes.show();
        click(modes.nextButton());
        auto* results = screenOpenedBy<VolumeScanDlg>(&modes);
        QVERIFY(results != nullptr);
        results->resize(1100, 720);
        QVERIFY(waitFor([results] { return !results->busy(); }));
        CheckTree& tree = results->volumeWorkspace().tree;
        CXHtmlTree* view = results->resultsTree();
        const auto childNamed = [&tree](TreeItem parent, const char16_t* name) {
            return childLabelled(tree, parent, QString::fromUtf16(name));
        };
        const auto clickLabel = [view](TreeItem item) { clickTree(*view, item, TreeSpot::Label); };
        const auto clickBox = [view](TreeItem item) { clickTree(*view, item, TreeSpot::CheckBox); };
        const TreeItem top = tree.firstChild(kNoItem);
        const TreeItem docs = childNamed(top, u"Docs");
        // `buttonRect` is the expander, so this click opens Docs without selecting it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->buttonRect(docs).center());
        const TreeItem projects = childNamed(docs, u"Projects");
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->buttonRect(projects).center());
        const TreeItem sizes = childNamed(top, u"sizes");
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->buttonRect(sizes).center());
        clickBox(childNamed(sizes, u"4096.dat"));
        clickBox(childNamed(sizes, u"5000.dat"));
        clickBox(childNamed(top, u"Downloads"));
        clickLabel(sizes);
        view->scrollTo(docs);
        save(results, QStringLiteral("7-results"));

        // Alternatives are separated by "|".
        typeInto(results->searchField(), QStringLiteral("report|summary|data"));
        click(results->searchButton());
        QVERIFY(waitFor([results] { return !results->busy(); }));
        save(results, QStringLiteral("7-results-search"));

        // Deleted entries in red in the tree and the list, then alone.
        const TreeItem old = childNamed(top, u"OldStuff");
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->buttonRect(old).center());
        clickLabel(old);
        save(results, QStringLiteral("7-results-deleted"));
        click(results->deletedOnlyBox());
        typeInto(results->searchField(), QStringLiteral("*.txt|*.bin"));
        click(results->searchButton());
        QVERIFY(waitFor([results] { return !results->busy(); }));
        save(results, QStringLiteral("7-results-deleted-only"));
        click(results->deletedOnlyBox());

        // A save of 3000 files, paused part way.
        QTemporaryDir output;
        harness.folderToChoose = output.path();
        harness.messages.answers = {true};
        clickLabel(childNamed(top, u"many"));
        clickBox(childNamed(top, u"many"));
        click(results->saveButton());
        // Waits until more than 900 files exist, so Pause lands part way through the save.
        QVERIFY(waitFor([&] { return QDir(output.path() + QStringLiteral("/many")).count() > 900; }));
        click(results->pauseButton());
        QTest::qWait(50);
        save(results, QStringLiteral("7-results-saving-paused"));
        // Stop is clicked while paused, then Resume, and the test waits until the screen is idle
        // before its objects are destroyed.
        click(results->stopButton());
        click(results->resumeButton());
        QVERIFY(waitFor([results] { return !results->busy(); }));
    }

    // The raw recovery screen after a parse of the carving fixture, its pictures
    // listed; the settings screen with a record typed in.
    void theRawRecoveryScreens() {
        Harness harness;
        QVERIFY(chooseVolume(harness, fixture("carve-files.vhd"), 0));
        RawRecoveryDialog raw(harness.context, nullptr, kVolumeListDialog);
        raw.setDefaultCataloguePath(QStringLiteral(QUILLON_DEFAULT_CATALOGUE));
        raw.resize(900, 640);
        raw.show();
        click(raw.parseButton());
        QVERIFY(waitFor([&raw] { return !raw.busy(); }));
        CXHtmlTree& tree = *raw.resultsTree();
        // The root's first child is Pictures, the first category, as the raw recovery tests list
        // it.
        const TreeItem pictures = raw.treeModel().firstChild(raw.treeModel().firstChild(kNoItem));
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.labelRect(pictures).center());
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.checkBoxRect(pictures).center());
        save(&raw, QStringLiteral("8-raw-recovery"));

        RawSettingDlg setting(harness.messages);
        setting.show();
        // The record is only typed in, never saved, so the picture shows a filled form.
        typeInto(setting.extensionField(), QStringLiteral("png"));
        typeInto(setting.startSignatureField(), QStringLiteral("0x89,0x50,0x4E,0x47"));
        typeInto(setting.endSignatureField(), QStringLiteral("0x49,0x45,0x4E,0x44,0xAE,0x42,0x60,0x82"));
        typeInto(setting.approxSizeField(), QStringLiteral("20971520"));
        typeInto(setting.categoryField(), QStringLiteral("Pictures"));
        save(&setting, QStringLiteral("8-raw-setting"));
    }

    // exFAT's three lists, and the results screen after an Advanced parse.
    void theAdvancedRoute() {
        Harness harness;
        // Static, so the host given to `openImage` outlives this test.
        static WorkerHost quiet;
        harness.state.currentReader = openImage(fixture("exfat-files.vhd").toStdString(), quiet);
        // The volume is set directly instead of through the volume list.
        harness.state.selectedVolume = VolumeInfo{"FAT64", "0", "64", 2048};
        ParceModeNtfsDlg modes(harness.context, nullptr, kVolumeListDialog);
        modes.show();
        click(modes.advancedButton());
        click(modes.nextButton());
        auto* advanced = screenOpenedBy<advanceOptions>(&modes);
        QVERIFY(advanced != nullptr);
        QVERIFY(waitFor([advanced] { return advanced->nextButton()->isEnabled(); }));
        save(advanced, QStringLiteral("5-advanced-input-exfat"));
        click(advanced->nextButton());
        auto* results = screenOpenedBy<VolumeScanDlg>(advanced);
        QVERIFY(results != nullptr);
        results->resize(1100, 720);
        QVERIFY(waitFor([results] { return !results->busy(); }));
        save(results, QStringLiteral("7-results-advanced-exfat"));
    }

    void theResultsScreenOfAFat32Volume() {
        Harness harness;
        QVERIFY(chooseVolume(harness, fixture("fat-files.vhd"), 0));
        ParceModeNtfsDlg modes(harness.context, nullptr, kVolumeListDialog);
        modes.show();
        click(modes.nextButton());
        auto* results = screenOpenedBy<VolumeScanDlg>(&modes);
        QVERIFY(results != nullptr);
        results->resize(1100, 720);
        QVERIFY(waitFor([results] { return !results->busy(); }));
        CheckTree& tree = results->volumeWorkspace().tree;
        CXHtmlTree* view = results->resultsTree();
        const TreeItem old = childLabelled(tree, tree.firstChild(kNoItem), QStringLiteral("OldStuff"));
        QVERIFY(old != kNoItem);
        // Scrolled into view first, so the button and label rectangles are on screen when clicked.
        view->scrollTo(old);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->buttonRect(old).center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->labelRect(old).center());
        save(results, QStringLiteral("7-results-fat32"));
    }

    void theDeepScanAsItRuns() {
        Harness harness;
        ScratchFolder scratch;
        VhdInputDialog first(harness.context);
        // An 8 MiB image with a boot sector written at sectors 2048 and 6144, which are bytes 1
        // MiB and 3 MiB, for the deep scan to find.
        const QString image = scratch.fixedVhd(QStringLiteral("lost.vhd"), 8 << 20);
        for (const qint64 sector : {2048, 6144}) writeBytes(image, sector * 512, ntfsBootSector(2048));
        DriveParsingModes* scanMode = openScanMode(harness, first, image, true);
        click(scanMode->advanceScanButton());
        PopulateDriveDlg* volumes = openVolumeList(*scanMode);
        // As the worker leaves it, with the progress row shown as during the scan.
        volumes->progressBar()->setValue(600);
        volumes->progressBar()->show();
        volumes->stopButton()->show();
        volumes->statusText()->setText(QStringLiteral("found NTFS 2..."));
        save(volumes, QStringLiteral("3-volume-list-deep-scan"));
    }
};

QUILLON_WIZARD_TEST(ScreenshotTest);

}  // namespace quillon::wizardtest

#include "ScreenshotTest.moc"
