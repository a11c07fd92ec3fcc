// The scan-mode screen: which choices are open when, what Next hands on, the export
// of the virtual disk, and the ways out of the screen.
#include "app/DriveParsingModes.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "app/PopulateDriveDlg.h"
#include "app/VhdInputDialog.h"
#include "support/WizardHarness.h"
#include "support/WizardTests.h"

namespace quillon::wizardtest {

namespace {

// Byte size of the disk in the mbr-basic fixture. The exported image must have exactly this
// length. At 512-byte sectors it is 149504 sectors (76546048 / 512), the count the volume-list
// tests expect from the reader.
constexpr qint64 kMbrBasicBytes = 76546048;

// Returns at most length bytes from the start of the file at path, so two files can be compared
// over their leading bytes only.
QByteArray fileBytes(const QString& path, qint64 length) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.read(length);
}

}  // namespace

// Each slot builds its own FirstScreenHarness and reaches the scan-mode screen through
// openScanMode. Assertions read the screen's widgets and the shared harness.state, where Next and
// the export leave their results.
class DriveParsingModesTest : public QObject {
    Q_OBJECT

private slots:
    // The image path chosen on the first screen shows up as the tooltip of the selected-drive
    // value. The screen opens with Standard Scan checked, progress and Stop hidden, saving
    // unticked, and both sector fields at 0 and disabled.
    void opensWithTheImageAndStandardScan() {
        FirstScreenHarness harness;
        DriveParsingModes* screen = openScanMode(harness, fixture("mbr-basic.vhd"));
        QVERIFY(screen != nullptr);
        QCOMPARE(screen->windowTitle(), QStringLiteral("Tarvek Vellumark v17.0"));
        QCOMPARE(screen->selectedDriveValue()->toolTip(), fixture("mbr-basic.vhd"));
        QCOMPARE(screen->statusText()->text(), QStringLiteral("Choose any one of the mode and Click Next...."));
        QVERIFY(screen->standardScanButton()->isChecked());
        QVERIFY(!screen->progressBar()->isVisible());
        QVERIFY(!screen->stopButton()->isVisible());
        QVERIFY(!screen->saveImageBox()->isChecked());
        QVERIFY(!screen->saveImageButton()->isEnabled());
        QCOMPARE(screen->startingSectorField()->text(), QStringLiteral("0"));
        QCOMPARE(screen->endingSectorField()->text(), QStringLiteral("0"));
        QVERIFY(!screen->startingSectorField()->isEnabled());
        QVERIFY(!screen->endingSectorField()->isEnabled());

        // Ticking and then unticking the box shows that the save button's enabled state follows
        // the box both ways, not just on the first tick.
        click(screen->saveImageBox());
        QVERIFY(screen->saveImageButton()->isEnabled());
        click(screen->saveImageBox());
        QVERIFY(!screen->saveImageButton()->isEnabled());
    }

    void theDeepScanChoicesOpenOnlyWithAdvanceScan() {
        FirstScreenHarness harness;
        DriveParsingModes* screen = openScanMode(harness, fixture("mbr-basic.vhd"));
        // Under Standard Scan the two deep-scan boxes are disabled, so clicking them must leave
        // them unticked.
        click(screen->doNotSkipBox());
        click(screen->customSettingBox());
        QVERIFY(!screen->doNotSkipBox()->isChecked());
        QVERIFY(!screen->customSettingBox()->isChecked());

        // Advance Scan enables both boxes. The sector fields stay closed until Custom Setting is
        // also ticked.
        click(screen->advanceScanButton());
        QVERIFY(!screen->standardScanButton()->isChecked());
        QVERIFY(screen->doNotSkipBox()->isEnabled());
        QVERIFY(screen->customSettingBox()->isEnabled());
        QVERIFY(!screen->startingSectorField()->isEnabled());
        click(screen->customSettingBox());
        QVERIFY(screen->startingSectorField()->isEnabled());
        QVERIFY(screen->endingSectorField()->isEnabled());

        // Going back to Standard disables everything again, but the Custom Setting tick survives.
        // Returning to Advance re-enables the range fields without another click.
        click(screen->standardScanButton());
        QVERIFY(!screen->doNotSkipBox()->isEnabled());
        QVERIFY(!screen->customSettingBox()->isEnabled());
        QVERIFY(!screen->startingSectorField()->isEnabled());
        click(screen->advanceScanButton());
        QVERIFY2(screen->startingSectorField()->isEnabled(), "the range ticked before is editable again");
    }

    // The box starts ticked for a disk with a GPT, and unticked it asks for the MBR.
    void theGptBoxFollowsTheImage() {
        FirstScreenHarness harness;
        DriveParsingModes* plain = openScanMode(harness, fixture("mbr-basic.vhd"));
        QVERIFY(!plain->gptFormatBox()->isChecked());
        // Back is clicked before the second image is opened through the same harness, so both
        // images are tried on one harness in turn.
        click(plain->backButton());
        DriveParsingModes* screen = openScanMode(harness, fixture("gpt-desktop.vhd"));
        QVERIFY(screen->gptFormatBox()->isChecked());
        // With the box ticked for the GPT fixture, Next lists three volumes and records gptFormat
        // as true in the shared state.
        QVERIFY(openVolumeList(*screen)->volumeList()->rowCount() == 3);
        QVERIFY(harness.state.gptFormat);

        // The test goes back from the volume list, unticks the GPT box and presses Next again. The
        // state then says MBR and the same disk lists no volume, so the rows depend on the chosen
        // table kind and not on the image alone.
        click(screenOpenedBy<PopulateDriveDlg>(screen)->backButton());
        click(screen->gptFormatBox());
        PopulateDriveDlg* asMbr = openVolumeList(*screen);
        QVERIFY(!harness.state.gptFormat);
        QCOMPARE(asMbr->volumeList()->rowCount(), 0);
    }

    void nextHandsOnTheSettingsAndANegativeEndDropsTheRange() {
        FirstScreenHarness harness;
        DriveParsingModes* screen = openScanMode(harness, fixture("mbr-basic.vhd"));
        click(screen->advanceScanButton());
        click(screen->gptFormatBox());
        click(screen->doNotSkipBox());
        click(screen->customSettingBox());
        typeInto(screen->startingSectorField(), QStringLiteral("5"));
        // An ending sector of -1 drops the whole range, not only the end. The state below shows
        // the start as 0 too, although 5 was typed.
        typeInto(screen->endingSectorField(), QStringLiteral("-1"));
        PopulateDriveDlg* volumes = openVolumeList(*screen);
        QVERIFY(volumes != nullptr);
        // Next copies the scan mode, the GPT choice and the do-not-skip flag into harness.state
        // before the volume list opens.
        QCOMPARE(harness.state.scanMode, kAdvanceScan);
        QVERIFY(harness.state.gptFormat);
        QVERIFY(harness.state.doNotSkipVolumeSize);
        QCOMPARE(harness.state.customStartSector, 0);
        QCOMPARE(harness.state.customEndSector, 0);

        // After Back, only the end is retyped. The start field still holds 5 from before, and Next
        // now hands on 5 and 4095 unchanged.
        click(volumes->backButton());
        typeInto(screen->endingSectorField(), QStringLiteral("4095"));
        QVERIFY(openVolumeList(*screen) != nullptr);
        QCOMPARE(harness.state.customStartSector, 5);
        QCOMPARE(harness.state.customEndSector, 4095);
    }

    void theExportWritesTheWholeVirtualDisk() {
        FirstScreenHarness harness;
        ScratchFolder scratch;
        // The harness answers a folder request with the scratch folder, so the export is written
        // there.
        harness.folderToChoose = scratch.path(QString());
        DriveParsingModes* screen = openScanMode(harness, fixture("mbr-basic.vhd"));
        click(screen->saveImageBox());
        click(screen->saveImageButton());
        // A disk-space reminder appears once, before the export runs.
        QCOMPARE(texts(harness.messages.informations),
                 QStringList{"Make sure you have sufficient disk space at saving location of Image File"});
        // While the export runs, Next, Back, the save button and its box are all disabled. The
        // export goes on after the click returns, so waitFor polls until exporting() turns false.
        QVERIFY(screen->exporting());
        QVERIFY(!screen->nextButton()->isEnabled());
        QVERIFY(!screen->backButton()->isEnabled());
        QVERIFY(!screen->saveImageButton()->isEnabled());
        QVERIFY(!screen->saveImageBox()->isEnabled());
        QVERIFY(waitFor([screen] { return !screen->exporting(); }));

        // The output file is named after the image file with .img appended, inside the chosen
        // folder.
        const QString output = scratch.path(QStringLiteral("mbr-basic.vhd.img"));
        QCOMPARE(screen->outputPathField()->text(), output);
        // The size must equal the disk size exactly, with nothing added or missing. The byte
        // comparison that follows then checks the content.
        QCOMPARE(QFileInfo(output).size(), kMbrBasicBytes);
        // The fixed image of the same disk holds its sectors as they are.
        QVERIFY(fileBytes(output, kMbrBasicBytes) == fileBytes(fixture("mbr-basic-fixed.vhd"), kMbrBasicBytes));
        QCOMPARE(screen->statusText()->text(), QStringLiteral("Image Saved,Choose any one of the mode and click next."));
        // Once the export ends, the reader is released and state.currentReader is null again.
        QVERIFY(harness.state.currentReader == nullptr);
        QVERIFY(!screen->progressBar()->isVisible());
        QVERIFY(!screen->stopButton()->isVisible());
        QVERIFY(screen->nextButton()->isEnabled());
        QVERIFY(screen->backButton()->isEnabled());

        // A second export into the same folder does not replace the first. The new file gets a
        // leading 1, giving 1mbr-basic.vhd.img, and the path field shows that name.
        click(screen->saveImageButton());
        QVERIFY(waitFor([screen] { return !screen->exporting(); }));
        QCOMPARE(screen->outputPathField()->text(), scratch.path(QStringLiteral("1mbr-basic.vhd.img")));
    }

    void stoppingTheExportAsksFirstAndKeepsWhatWasWritten() {
        FirstScreenHarness harness;
        ScratchFolder scratch;
        // A fixed VHD of 1 << 30 bytes (1 GiB) is large enough that the export is still running
        // when Stop is clicked. The test waits for Stop to appear before clicking it.
        const QString image = scratch.fixedVhd(QStringLiteral("large.vhd"), qint64(1) << 30);
        harness.folderToChoose = scratch.path(QString());
        DriveParsingModes* screen = openScanMode(harness, image, true);
        click(screen->saveImageBox());
        click(screen->saveImageButton());
        QVERIFY(waitFor([screen] { return screen->stopButton()->isVisible(); }));
        QVERIFY(screen->progressBar()->isVisible());
        // The queued answers are used one per question. The first Stop is declined, so exporting()
        // is still true. The second is accepted and ends the export.
        harness.messages.answers = {false, true};
        click(screen->stopButton());
        QVERIFY(screen->exporting());
        click(screen->stopButton());
        QVERIFY(waitFor([screen] { return !screen->exporting(); }));
        // Two questions were asked, one for each Stop click. The first is checked for its text and
        // its question icon.
        QCOMPARE(harness.messages.questions.size(), std::size_t{2});
        QCOMPARE(QString::fromStdString(harness.messages.questions[0].first),
                 QStringLiteral("Are you sure to stop the running process?"));
        QVERIFY(harness.messages.questions[0].second == MessageService::Icon::Question);
        // The partial file stays on disk and is shorter than the full 1 GiB.
        const qint64 written = QFileInfo(scratch.path(QStringLiteral("large.vhd.img"))).size();
        QVERIFY(written < (qint64(1) << 30));
        // The file size is a multiple of 5 << 20 = 5242880 bytes, so writing stops on a whole 5
        // MiB block.
        QCOMPARE(written % (5 << 20), qint64(0));
        // A stopped export ends with the same status text as a finished one.
        QCOMPARE(screen->statusText()->text(), QStringLiteral("Image Saved,Choose any one of the mode and click next."));
    }

    void aFolderThatCannotHoldTheImageIsToldByTheWorker() {
        FirstScreenHarness harness;
        // Creating the output file fails in a folder that does not exist. That failure reaches the
        // user as a second information, after the disk-space reminder. The screen is then usable
        // again, with Next enabled and the reader released.
        harness.folderToChoose = QStringLiteral("/nonexistent-quillon-folder");
        DriveParsingModes* screen = openScanMode(harness, fixture("mbr-basic.vhd"));
        click(screen->saveImageBox());
        click(screen->saveImageButton());
        QVERIFY(waitFor([screen] { return !screen->exporting(); }));
        QCOMPARE(texts(harness.messages.informations),
                 (QStringList{"Make sure you have sufficient disk space at saving location of Image File",
                              "File cannot be Created"}));
        QVERIFY(screen->nextButton()->isEnabled());
        QVERIFY(harness.state.currentReader == nullptr);
    }

    // A typed output path is used as typed, Enter in it starts the export, and an
    // existing file is never replaced.
    void aTypedOutputPathIsUsedWithoutAFolderChooser() {
        FirstScreenHarness harness;
        ScratchFolder scratch;
        DriveParsingModes* screen = openScanMode(harness, fixture("mbr-basic.vhd"));
        click(screen->saveImageBox());
        const QString typed = scratch.path(QStringLiteral("copy.raw"));
        // No folder is set on the harness. The typed path is taken as the whole output file name,
        // and no folder question is needed.
        typeInto(screen->outputPathField(), typed);
        // Return in the path field starts the export, just as the save button does.
        QTest::keyClick(screen->outputPathField(), Qt::Key_Return);
        QVERIFY(waitFor([screen] { return !screen->exporting(); }));
        QCOMPARE(QFileInfo(typed).size(), kMbrBasicBytes);
        QCOMPARE(screen->outputPathField()->text(), typed);

        // Exporting again to the same typed path keeps copy.raw and writes 1copy.raw beside it.
        // The field is updated to the path actually written.
        typeInto(screen->outputPathField(), typed);
        click(screen->saveImageButton());
        QVERIFY(waitFor([screen] { return !screen->exporting(); }));
        QCOMPARE(screen->outputPathField()->text(), scratch.path(QStringLiteral("1copy.raw")));
        QCOMPARE(QFileInfo(scratch.path(QStringLiteral("1copy.raw"))).size(), kMbrBasicBytes);
        QVERIFY(harness.state.currentReader == nullptr);
    }

    void theCloseBoxAsksWithNoPresetAndNoLeavesEverythingAsItWas() {
        FirstScreenHarness harness;
        DriveParsingModes* screen = openScanMode(harness, fixture("mbr-basic.vhd"));
        click(screen->advanceScanButton());
        // With no answer queued, the close question counts as declined. The screen stays visible,
        // the Advance choice is kept, and neither the program end nor the product page is
        // triggered.
        screen->close();
        QCOMPARE(harness.messages.questions.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(harness.messages.questions[0].first),
                 QStringLiteral("Do you want to Close Application ?"));
        QVERIFY(harness.messages.questions[0].second == MessageService::Icon::Question);
        QVERIFY(harness.messages.presets[0] == MessageService::Answer::No);
        QVERIFY(screen->isVisible());
        QVERIFY(screen->advanceScanButton()->isChecked());
        QCOMPARE(harness.programEnds, 0);
        QVERIFY(harness.openedUrls.empty());

        // A yes answer ends the program once, opens the product page from the context, and hides
        // the screen.
        harness.messages.answers = {true};
        screen->close();
        QCOMPARE(harness.programEnds, 1);
        QCOMPARE(harness.openedUrls, std::vector<QUrl>{harness.context.productPage});
        QVERIFY(!screen->isVisible());
    }

    void backShowsTheImageScreenAndDestroysThisOne() {
        FirstScreenHarness harness;
        // Back shows the image screen with its path still filled. This screen is deleted later,
        // not during the click, so a QPointer is polled until it becomes null.
        QPointer<DriveParsingModes> screen = openScanMode(harness, fixture("mbr-basic.vhd"));
        click(screen->backButton());
        QVERIFY(harness.first.isVisible());
        QVERIFY(waitFor([&screen] { return screen.isNull(); }));
        QCOMPARE(harness.first.pathField()->text(), fixture("mbr-basic.vhd"));
    }
};

QUILLON_WIZARD_TEST(DriveParsingModesTest);

}  // namespace quillon::wizardtest

#include "DriveParsingModesTest.moc"
