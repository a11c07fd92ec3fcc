// The volume list: the rows of the standard and the deep scan, the sectors of a
// selected row, filtering, custom volumes and overrides, and where Next leads.
#include "app/PopulateDriveDlg.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "app/DriveParsingModes.h"
#include "app/ParceModeNtfsDlg.h"
#include "app/VhdInputDialog.h"
#include "base/WorkerHost.h"
#include "disk/openImage.h"
#include "volumes/Partition.h"
#include "raw/RawRecoveryDialog.h"
#include "support/WizardHarness.h"
#include "support/WizardTests.h"

namespace quillon::wizardtest {

namespace {

// Returns the text of each column of one row, in column order, so a whole row can be compared in
// one step.
QStringList rowTexts(QTableWidget* list, int row) {
    QStringList texts;
    for (int column = 0; column < list->columnCount(); ++column) texts << list->item(row, column)->text();
    return texts;
}

// A sparse disk whose table holds an NTFS volume of 1024 MB at 2048, filling it, and
// an unknown one inside it.
QString tableDisk(const ScratchFolder& scratch) {
    // The disk is 2048 + 2097152 sectors of 512 bytes, so the NTFS entry (start 2048, length
    // 2097152) ends on the last sector. 2097152 × 512 bytes is 1 GiB, listed as 1024 MB. The
    // second entry starts at 4096, inside the first.
    const QString image = scratch.fixedVhd(QStringLiteral("table.vhd"), (2048 + 2097152) * 512ll);
    writeBytes(image, 0, masterBootRecord({{0x07, 2048, 2097152}, {0x99, 4096, 2048}}));
    return image;
}

// A 4 MiB disk with NTFS boot sectors at 63, 64 and 2048 and no table.
QString bootSectorDisk(const ScratchFolder& scratch) {
    const QString image = scratch.fixedVhd(QStringLiteral("lost.vhd"), 4 << 20);
    // The same NTFS boot sector, built with argument 4096, is written at byte offsets 63 × 512, 64
    // × 512 and 2048 × 512.
    for (const qint64 sector : {63, 64, 2048}) writeBytes(image, sector * 512, ntfsBootSector(4096));
    return image;
}

}  // namespace

class PopulateDriveDlgTest : public QObject {
    Q_OBJECT

private slots:
    // The standard scan of mbr-basic gives three rows in table order: index, kind, size text with
    // three spaces before the unit, and start sector. Custom settings is enabled, Add Custom is
    // hidden, and no information is shown.
    void theStandardScanListsTheTableInItsOrder() {
        FirstScreenHarness harness;
        PopulateDriveDlg* screen = openVolumeList(*openScanMode(harness, fixture("mbr-basic.vhd")));
        QVERIFY(screen != nullptr);
        QTableWidget* list = screen->volumeList();
        QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("VOLUME"));
        QCOMPARE(list->horizontalHeaderItem(3)->text(), QStringLiteral("START_SECTOR"));
        QCOMPARE(list->rowCount(), 3);
        QCOMPARE(rowTexts(list, 0), (QStringList{"0", "NTFS", "16   MB", "2048"}));
        QCOMPARE(rowTexts(list, 1), (QStringList{"1", "FAT32", "40   MB", "34816"}));
        QCOMPARE(rowTexts(list, 2), (QStringList{"2", "extX", "16   MB", "116736"}));
        QCOMPARE(screen->statusText()->text(), QStringLiteral("Select volume and click next button..."));
        QVERIFY(screen->customSettingsBox()->isEnabled());
        QVERIFY(screen->addCustomButton()->isHidden());
        QVERIFY(screen->filterButton()->isEnabled());
        QVERIFY(!screen->progressBar()->isVisible());
        QVERIFY(!screen->stopButton()->isVisible());
        QCOMPARE(screen->filterButton()->toolTip(), QStringLiteral("Filter volume entries."));
        QCOMPARE(screen->addCustomButton()->toolTip(), QStringLiteral("Add Custom Volume entry."));
        QVERIFY(harness.messages.informations.empty());
    }

    void aSelectedRowShowsItsSectorsAndKind() {
        FirstScreenHarness harness;
        ScratchFolder scratch;
        // Before any row is clicked, the sector fields are disabled and no file-system kind is
        // chosen (index -1).
        PopulateDriveDlg* screen = openVolumeList(*openScanMode(harness, tableDisk(scratch), true));
        QCOMPARE(rowTexts(screen->volumeList(), 0), (QStringList{"0", "NTFS", "1024   MB", "2048"}));
        QVERIFY(!screen->startSectorField()->isEnabled());
        QCOMPARE(screen->fileSystemChoice()->currentIndex(), -1);
        clickRow(screen->volumeList(), 0);
        QCOMPARE(screen->selectedVolumeValue()->text(), QStringLiteral("0"));
        QCOMPARE(screen->startSectorField()->text(), QStringLiteral("2048"));
        // The end sector is inclusive: 2048 + 2097152 − 1 = 2099199.
        QCOMPARE(screen->endSectorField()->text(), QStringLiteral("2099199"));
        QCOMPARE(screen->fileSystemChoice()->currentText(), QStringLiteral("NTFS"));

        // Custom settings enables the fields. A step up moves the start from 2048 to 2049, while a
        // step down from an end of 0 stays at 0.
        click(screen->customSettingsBox());
        QVERIFY(screen->startSectorField()->isEnabled());
        QVERIFY(screen->fileSystemChoice()->isEnabled());
        screen->startSectorField()->stepUp();
        QCOMPARE(screen->startSectorField()->text(), QStringLiteral("2049"));
        typeInto(screen->endSectorField(), QStringLiteral("0"));
        screen->endSectorField()->stepDown();
        QCOMPARE(screen->endSectorField()->text(), QStringLiteral("0"));

        // The second entry covers 2048 sectors (1 MiB) and lists as Unknown, 1 MB. Selecting it
        // leaves the kind choice on NTFS.
        clickRow(screen->volumeList(), 1);
        QCOMPARE(rowTexts(screen->volumeList(), 1), (QStringList{"1", "Unknown", "1   MB", "4096"}));
        QCOMPARE(screen->fileSystemChoice()->currentText(), QStringLiteral("NTFS"));
    }

    // The list holds what `quillon volumes` prints for the image, the scan-mode screen
    // left as it opens.
    void theRowsAreTheCommandLines() {
        for (const char* image : {"gpt-desktop.vhd", "gpt.vhd", "hfs-files.vhd", "mbr-logical.vhd"}) {
            FirstScreenHarness harness;
            PopulateDriveDlg* screen = openVolumeList(*openScanMode(harness, fixture(image)));
            WorkerHost silent;
            // The expected rows come from opening the image directly and running
            // Partition::standardScan. They are compared cell by cell, with the index column
            // counting from 0.
            const auto reader = openImage(fixture(image).toStdString(), silent);
            std::vector<VolumeInfo> rows;
            Partition(*reader, silent).standardScan(rows);
            QCOMPARE(screen->volumeList()->rowCount(), static_cast<int>(rows.size()));
            for (int i = 0; i < screen->volumeList()->rowCount(); ++i)
                QCOMPARE(rowTexts(screen->volumeList(), i),
                         (QStringList{QString::number(i), QString::fromStdString(rows[i].fileSystem),
                                      QString::fromStdString(rows[i].sizeText), QString::number(rows[i].startSector)}));
        }
    }

    void entriesBeyondTheDiskAreDroppedAndSaid() {
        FirstScreenHarness harness;
        ScratchFolder scratch;
        const QString image = scratch.fixedVhd(QStringLiteral("cut.vhd"), 4 << 20);
        // The disk is 4 << 20 bytes = 8192 sectors. Only the first entry (2048 sectors at 2048)
        // fits. The second runs to 4096 + 2097152 and the third starts at sector 1 << 20, so one
        // row remains and the status counts two dropped entries.
        writeBytes(image, 0, masterBootRecord({{0x07, 2048, 2048}, {0x07, 4096, 2097152}, {0x0C, 1 << 20, 2048}}));
        PopulateDriveDlg* screen = openVolumeList(*openScanMode(harness, image, true));
        QCOMPARE(screen->volumeList()->rowCount(), 1);
        QCOMPARE(screen->statusText()->text(),
                 QStringLiteral("dropped 2 table entries reaching beyond the end of the disk... Select volume and click next button..."));
    }

    void nextNeedsAVolumeThatCanBeParsed() {
        FirstScreenHarness harness;
        ScratchFolder scratch;
        PopulateDriveDlg* screen = openVolumeList(*openScanMode(harness, tableDisk(scratch), true));
        // Next with no row selected, and then with the Unknown row selected, each shows its own
        // message. Neither opens the recovery-mode screen.
        click(screen->nextButton());
        clickRow(screen->volumeList(), 1);
        click(screen->nextButton());
        QCOMPARE(texts(harness.messages.informations),
                 (QStringList{"please select a valid volume.", "can not parse unknown volume"}));
        QVERIFY(screenOpenedBy<ParceModeNtfsDlg>(screen) == nullptr);
        QVERIFY(screen->isVisible());

        // The NTFS row opens the recovery-mode screen and hides the list. It hands on the row's
        // kind, index, size text and start sector.
        clickRow(screen->volumeList(), 0);
        click(screen->nextButton());
        auto* modes = screenOpenedBy<ParceModeNtfsDlg>(screen);
        QVERIFY(modes != nullptr);
        QVERIFY(modes->isVisible());
        QVERIFY(!screen->isVisible());
        QVERIFY(harness.state.selectedVolume == (VolumeInfo{"NTFS", "0", "1024   MB", 2048}));
    }

    void backDestroysTheReaderAndNextReadsTheImageAfresh() {
        FirstScreenHarness harness;
        DriveParsingModes* scanMode = openScanMode(harness, fixture("mbr-basic.vhd"));
        QPointer<PopulateDriveDlg> screen = openVolumeList(*scanMode);
        // The reader exists once the list is filled, and the disk holds 76546048 / 512 = 149504
        // sectors.
        const readWriteInterface* reader = harness.state.currentReader.get();
        QVERIFY(reader != nullptr);
        QCOMPARE(harness.state.diskSectorCount(), qint64(76546048 / 512));
        // Back releases the reader, sets the sector count to 0, shows the scan-mode screen, and
        // deletes this screen later.
        click(screen->backButton());
        QVERIFY(harness.state.currentReader == nullptr);
        QCOMPARE(harness.state.diskSectorCount(), qint64(0));
        QVERIFY(scanMode->isVisible());
        QVERIFY(waitFor([&screen] { return screen.isNull(); }));

        // Next opens the image again, so there is a new reader and the same three rows.
        PopulateDriveDlg* again = openVolumeList(*scanMode);
        QVERIFY(harness.state.currentReader != nullptr);
        QCOMPARE(again->volumeList()->rowCount(), 3);
    }

    void theDeepScanListsEveryBootSectorAndFilterKeepsNeighbours() {
        FirstScreenHarness harness;
        ScratchFolder scratch;
        // With Advance Scan and do-not-skip, each boot sector at 63, 64 and 2048 becomes a row. A
        // "populated partitions...." information is shown, and all the controls are enabled again.
        DriveParsingModes* scanMode = openScanMode(harness, bootSectorDisk(scratch), true);
        click(scanMode->advanceScanButton());
        click(scanMode->doNotSkipBox());
        PopulateDriveDlg* screen = openVolumeList(*scanMode);
        QTableWidget* list = screen->volumeList();
        QCOMPARE(list->rowCount(), 3);
        QCOMPARE(rowTexts(list, 0), (QStringList{"0", "NTFS", "2   MB", "63"}));
        QCOMPARE(rowTexts(list, 1), (QStringList{"1", "NTFS", "2   MB", "64"}));
        QCOMPARE(rowTexts(list, 2), (QStringList{"2", "NTFS", "2   MB", "2048"}));
        QCOMPARE(texts(harness.messages.informations), QStringList{"populated partitions...."});
        QCOMPARE(screen->statusText()->text(), QStringLiteral("Select volume and click next button..."));
        QVERIFY(screen->nextButton()->isEnabled());
        QVERIFY(screen->backButton()->isEnabled());
        QVERIFY(screen->addCustomButton()->isEnabled());
        QVERIFY(screen->customSettingsBox()->isEnabled());

        // Filter leaves only the row at sector 64, and it keeps its original index 1.
        click(screen->filterButton());
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(rowTexts(list, 0), (QStringList{"1", "NTFS", "2   MB", "64"}));

        // Rows no disk gives in this order: too few rows list nothing.
        screen->rowArray() = {VolumeInfo{"NTFS", "0", "2   MB", 63}};
        // With rowArray replaced by one entry, Filter leaves the list empty.
        click(screen->filterButton());
        QCOMPARE(list->rowCount(), 0);
    }

    void aCustomVolumeIsHandedOnWithTheSectorsAndKindChosen() {
        FirstScreenHarness harness;
        ScratchFolder scratch;
        DriveParsingModes* scanMode =
            openScanMode(harness, scratch.fixedVhd(QStringLiteral("empty.vhd"), 4 << 20), true);
        click(scanMode->advanceScanButton());
        PopulateDriveDlg* screen = openVolumeList(*scanMode);
        // The empty disk under Advance Scan gives no rows, and custom settings is disabled because
        // no row exists.
        QCOMPARE(screen->volumeList()->rowCount(), 0);
        QVERIFY(!screen->customSettingsBox()->isEnabled());

        // Add Custom inserts a row with kind "CUSTOM " (with a trailing space), selects it, ticks
        // custom settings and opens the range and kind inputs at 0.
        click(screen->addCustomButton());
        QCOMPARE(screen->volumeList()->rowCount(), 1);
        QCOMPARE(rowTexts(screen->volumeList(), 0), (QStringList{"0", "CUSTOM ", "0", "0"}));
        QVERIFY(screen->volumeList()->item(0, 0)->isSelected());
        QVERIFY(screen->customSettingsBox()->isChecked());
        QVERIFY(screen->startSectorField()->isEnabled());
        QVERIFY(screen->endSectorField()->isEnabled());
        QVERIFY(screen->fileSystemChoice()->isEnabled());
        QCOMPARE(screen->startSectorField()->text(), QStringLiteral("0"));
        QCOMPARE(screen->endSectorField()->text(), QStringLiteral("0"));

        typeInto(screen->startSectorField(), QStringLiteral("2048"));
        typeInto(screen->endSectorField(), QStringLiteral("4095"));
        screen->fileSystemChoice()->setCurrentText(QStringLiteral("NTFS"));
        click(screen->nextButton());
        // The range 2048..4095 is 2048 sectors (1 MiB), handed on as size text "1". The kind is
        // lower-cased to "ntfs".
        QVERIFY(harness.state.selectedVolume == (VolumeInfo{"ntfs", "0", "1", 2048}));
        auto* modes = screenOpenedBy<ParceModeNtfsDlg>(screen);
        QVERIFY(modes != nullptr && modes->isVisible());

        click(modes->backButton());
        // A second custom row goes in at the top with the next index, 1, so row 0 is now the new
        // one and there are two rows.
        click(screen->addCustomButton());
        QCOMPARE(rowTexts(screen->volumeList(), 0), (QStringList{"1", "CUSTOM ", "0", "0"}));
        QCOMPARE(screen->volumeList()->rowCount(), 2);

        QStringList kinds;
        for (int i = 0; i < screen->fileSystemChoice()->count(); ++i) kinds << screen->fileSystemChoice()->itemText(i);
        // These are the kinds offered, in order, with RAW last. A FAT12 choice is handed on
        // lower-cased as fat12.
        QCOMPARE(kinds, (QStringList{"EXTX", "FAT12", "FAT16", "FAT32", "FAT64", "HFS+", "NTFS", "RAW"}));
        screen->fileSystemChoice()->setCurrentText(QStringLiteral("FAT12"));
        click(screen->nextButton());
        QCOMPARE(harness.state.selectedVolume->fileSystem, std::string("fat12"));
    }

    void theRawRouteAndBackRestoresTheListedKind() {
        FirstScreenHarness harness;
        ScratchFolder scratch;
        PopulateDriveDlg* screen = openVolumeList(*openScanMode(harness, tableDisk(scratch), true));
        clickRow(screen->volumeList(), 0);
        click(screen->customSettingsBox());
        // RAW chosen under custom settings sends Next to raw recovery and sets rawChosen. Here the
        // kind is handed on as "RAW", not lower-cased.
        screen->fileSystemChoice()->setCurrentText(QStringLiteral("RAW"));
        click(screen->nextButton());
        auto* raw = screenOpenedBy<RawRecoveryDialog>(screen);
        QVERIFY(raw != nullptr && raw->isVisible());
        QVERIFY(screen->rawChosen());
        QCOMPARE(QString::fromStdString(harness.state.selectedVolume->fileSystem), QStringLiteral("RAW"));

        // Back from raw recovery, with custom settings unticked, Next hands on the listed NTFS row
        // at 2048 with size text "1024". It then opens the recovery-mode screen.
        click(raw->backButton());
        QVERIFY(screen->isVisible());
        click(screen->customSettingsBox());
        click(screen->nextButton());
        QVERIFY(harness.state.selectedVolume == (VolumeInfo{"NTFS", "0", "1024", 2048}));
        QVERIFY(screenOpenedBy<ParceModeNtfsDlg>(screen) != nullptr);
    }

    void stopEndsTheDeepScanAndOpensTheWayBack() {
        FirstScreenHarness harness;
        ScratchFolder scratch;
        DriveParsingModes* scanMode =
            openScanMode(harness, scratch.fixedVhd(QStringLiteral("huge.vhd"), qint64(16) << 30), true);
        click(scanMode->advanceScanButton());
        click(scanMode->nextButton());
        auto* screen = screenOpenedBy<PopulateDriveDlg>(scanMode);
        QVERIFY(screen->scanning());
        QVERIFY(!screen->backButton()->isEnabled());
        QVERIFY(!screen->nextButton()->isEnabled());
        QVERIFY(!screen->addCustomButton()->isEnabled());
        QVERIFY(!screen->filterButton()->isEnabled());
        // The test waits up to 5000 ms for Stop to be enabled. Clicking it enables Back at once,
        // before the scan has wound down.
        QVERIFY(waitFor([screen] { return screen->stopButton()->isEnabled(); }, 5000));
        click(screen->stopButton());
        QVERIFY(screen->backButton()->isEnabled());
        QVERIFY(waitFor([screen] { return !screen->scanning(); }, 5000));
        // Stopped before any volume: it says it found none, and what is left to do.
        QCOMPARE(texts(harness.messages.informations), QStringList{"The deep scan found no volume in the sectors it scanned."});
        // The status tells the user to add a volume by hand or go Back, and Next is enabled again.
        QCOMPARE(screen->statusText()->text(),
                 QStringLiteral("No volume found. \"Add Custom Volume\" enters one by hand; Back changes the scan settings."));
        QVERIFY(screen->nextButton()->isEnabled());
    }

    void aDiskWithoutATableSaysSoAndPointsToTheDeepScan() {
        FirstScreenHarness harness;
        ScratchFolder scratch;
        PopulateDriveDlg* screen =
            openVolumeList(*openScanMode(harness, scratch.fixedVhd(QStringLiteral("blank.vhd"), 1 << 20)));
        QCOMPARE(screen->volumeList()->rowCount(), 0);
        QCOMPARE(screen->statusText()->text(),
                 QStringLiteral("No volume found: the partition table is empty or cannot be read. Go Back and choose "
                                "\"Advance Scan\" to search the whole disk for lost volumes."));
        QVERIFY(harness.messages.informations.empty());
    }

    void aMissingReaderOrImageIsTold() {
        Harness harness;
        // This list screen is built directly, with nothing chosen in state. Calling opened()
        // starts the load, which reports the lost information.
        PopulateDriveDlg lost(harness.context, nullptr, kScanModeDialog);
        lost.show();
        lost.opened();
        QCOMPARE(texts(harness.messages.informations), QStringList{"Information lost ..go back and parse again"});

        harness.messages.informations.clear();
        // An image is marked as chosen, as a dynamic VHD, but its path does not exist. The open
        // error is shown, then "file not opened..", and the list stays empty.
        harness.state.imageChosen = true;
        harness.state.imageKind = kDynamicVhd;
        harness.state.imagePath = "/nonexistent/disk.vhd";
        PopulateDriveDlg missing(harness.context, nullptr, kScanModeDialog);
        missing.show();
        missing.opened();
        QCOMPARE(texts(harness.messages.informations),
                 (QStringList{"Cannot open /nonexistent/disk.vhd: No such file or directory.", "file not opened.."}));
        QCOMPARE(missing.volumeList()->rowCount(), 0);
    }

    // Enter on a check box does nothing; Tab leaves the list, and Enter on its row goes on.
    void enterOpensTheSelectedVolume() {
        FirstScreenHarness harness;
        PopulateDriveDlg* screen = openVolumeList(*openScanMode(harness, fixture("mbr-basic.vhd")));
        screen->customSettingsBox()->setFocus();
        // Keypad Enter on the focused check box opens no screen and asks no close question.
        QTest::keyClick(screen->customSettingsBox(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(harness.programEnds, 0);
        QVERIFY(harness.messages.questions.empty());
        QVERIFY(screenOpenedBy<ParceModeNtfsDlg>(screen) == nullptr);

        QTableWidget* list = screen->volumeList();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        // Tab moves focus out of the list rather than on to another cell.
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY2(!list->hasFocus(), "Tab leaves the list");
        list->setFocus();
        // With the list focused again after the two Down keys, Return opens the recovery-mode
        // screen for the FAT32 row.
        QTest::keyClick(list, Qt::Key_Return);
        auto* modes = screenOpenedBy<ParceModeNtfsDlg>(screen);
        QVERIFY(modes != nullptr);
        QCOMPARE(modes->volume().fileSystem, std::string("FAT32"));
    }
};

QUILLON_WIZARD_TEST(PopulateDriveDlgTest);

}  // namespace quillon::wizardtest

#include "PopulateDriveDlgTest.moc"
