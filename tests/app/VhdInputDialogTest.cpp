// The image selection screen: any format the core reads, picked or typed, its
// information, the VHD kind following the footer, and Next into the scan-mode screen.
#include "app/VhdInputDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "app/DriveParsingModes.h"
#include "app/PopulateDriveDlg.h"
#include "disk/FileReadSeekFixedVhd.h"
#include "support/WizardHarness.h"
#include "support/WizardTests.h"

namespace quillon::wizardtest {

namespace {

// Joins each information row's label and value with one space. For example, "Head:" and "16" give
// "Head: 16", the form the data table's rows use.
QStringList informationRows(const VhdInputDialog& screen) {
    QStringList rows;
    for (int row = 0; row < screen.informationRowCount(); ++row)
        rows << screen.informationLabel(row)->text() + u' ' + screen.informationValue(row)->text();
    return rows;
}

}  // namespace

// Each slot builds its own Harness, so the picked paths, recorded messages and wizard state of one
// test never carry over to the next.
class VhdInputDialogTest : public QObject {
    Q_OBJECT

private slots:
    // A fresh screen starts on the dynamic kind with no path and no information, and Next refuses
    // without opening the scan-mode screen.
    void opensEmptyAndRefusesNext() {
        Harness harness;
        VhdInputDialog screen(harness.context);
        screen.show();
        QCOMPARE(screen.windowTitle(), QStringLiteral("Tarvek Vellumark v17.0"));
        QVERIFY(screen.dynamicDiskButton()->isChecked());
        QVERIFY(!screen.fixedDiskButton()->isChecked());
        QVERIFY(screen.pathField()->text().isEmpty());
        QVERIFY(!screen.informationShown());
        QCOMPARE(screen.nextButton()->text(), QStringLiteral("&Next"));

        // Next with no path gives an information message and leaves this screen showing.
        click(screen.nextButton());
        QCOMPARE(texts(harness.messages.informations),
                 QStringList{"Please select valid path to continue the recovery process."});
        QVERIFY(screenOpenedBy<DriveParsingModes>(&screen) == nullptr);
        QVERIFY(screen.isVisible());

        // Enter on the focused Next presses Next.
        screen.nextButton()->setFocus();
        // Return on the focused Next reaches the same refusal, so two messages are now recorded
        // and the program has not ended.
        QTest::keyClick(screen.nextButton(), Qt::Key_Return);
        QCOMPARE(harness.messages.informations.size(), std::size_t{2});
        QCOMPARE(harness.programEnds, 0);
    }

    // Every format the core reads; a VHD's kind is the footer's, whichever was chosen.
    void everyFormatShowsWhatItSaysOfItself_data() {
        // Each row names a fixture image, whether Fixed Disk is clicked first, the kind the screen
        // must end on, and the information rows it must show.
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("fixedChosen");
        QTest::addColumn<QString>("kindShown");  // "dynamic", "fixed" or "" (no VHD)
        QTest::addColumn<QStringList>("rows");
        // Both VHD rows share these values. Each VHD is run with the opposite kind chosen: the
        // fixed image under Dynamic and the dynamic one under Fixed. The kind shown must therefore
        // come from the image.
        const QStringList basic{"File Format Version: 65536", "Size of HDD: 73 MB", "Sector per track: 255",
                                "Head: 16", "Cylinder: 65535"};
        QTest::newRow("dynamic VHD") << "mbr-basic.vhd" << true << "dynamic" << basic;
        QTest::newRow("fixed VHD") << "mbr-basic-fixed.vhd" << false << "fixed" << basic;
        // 37748736 bytes is 36 × 1048576, which is 36 MB, and 37748736 / 512 gives the 73728
        // sectors shown.
        QTest::newRow("VDI") << "mbr-logical.vdi" << false << ""
                             << QStringList{"Format: VDI (dynamic)", "Virtual size: 37748736 bytes (36 MB, 73728 sectors)"};
        // A snapshot lists each parent in chain order: its own parent first, then that one's
        // parent.
        QTest::newRow("VMDK snapshot") << "snap-child.vmdk" << false << ""
                                       << QStringList{"Format: VMDK (monolithicSparse)",
                                                      "Virtual size: 37748736 bytes (36 MB, 73728 sectors)",
                                                      "Parent: " + fixture("snap-middle.vmdk"),
                                                      "Parent: " + fixture("mbr-logical.vmdk")};
        // An empty row list means only the first row is compared, and it must read "Format: raw".
        QTest::newRow("raw") << "mbr-gap.img" << false << "" << QStringList{};
    }
    void everyFormatShowsWhatItSaysOfItself() {
        QFETCH(QString, image);
        QFETCH(bool, fixedChosen);
        QFETCH(QString, kindShown);
        QFETCH(QStringList, rows);
        Harness harness;
        VhdInputDialog screen(harness.context);
        screen.show();
        // Clicking Fixed first makes the chosen kind differ from the image's for the dynamic VHD.
        if (fixedChosen) click(screen.fixedDiskButton());
        // The harness's file picker returns this path when Browse is clicked.
        harness.imageToChoose = fixture(image.toLatin1().constData());
        click(screen.browseButton());
        QCOMPARE(screen.pathField()->text(), harness.imageToChoose);
        QVERIFY(screen.informationShown());
        if (rows.isEmpty())
            QCOMPARE(informationRows(screen).first(), QStringLiteral("Format: raw"));
        else
            QCOMPARE(informationRows(screen), rows);
        // The kind buttons stay enabled only for a VHD; for other formats the Dynamic button is
        // disabled.
        QCOMPARE(screen.dynamicDiskButton()->isEnabled(), !kindShown.isEmpty());
        if (!kindShown.isEmpty()) QCOMPARE(screen.fixedDiskButton()->isChecked(), kindShown == "fixed");
        QVERIFY(screen.nextButton()->isEnabled());
        // Picking records the path in the wizard state but opens no reader yet.
        QVERIFY(harness.state.imageChosen);
        QCOMPARE(QString::fromStdString(harness.state.imagePath), harness.imageToChoose);
        QVERIFY(harness.state.currentReader == nullptr);
        // A readable image brings up no message box.
        QVERIFY(harness.messages.informations.empty());
    }

    // A cancelled picker keeps the earlier path and its information, while switching the kind
    // clears both.
    void choosingTheOtherKindClearsThePathAndACancelChangesNothing() {
        Harness harness;
        VhdInputDialog screen(harness.context);
        screen.show();
        harness.imageToChoose = fixture("mbr-basic.vhd");
        click(screen.browseButton());
        // An empty choice is the picker cancelled.
        harness.imageToChoose.clear();
        click(screen.browseButton());
        QCOMPARE(screen.pathField()->text(), fixture("mbr-basic.vhd"));
        QVERIFY(screen.informationShown());

        click(screen.fixedDiskButton());
        QVERIFY(screen.fixedDiskButton()->isChecked());
        QVERIFY(!screen.dynamicDiskButton()->isChecked());
        QVERIFY(screen.pathField()->text().isEmpty());
        QVERIFY(!screen.informationShown());
    }

    void theOriginalSizeIsShownInWholeMegabytes() {
        Harness harness;
        ScratchFolder scratch;
        // Works on a copy, so the shared fixture file is left as it is.
        harness.imageToChoose = scratch.copyOf(fixture("mbr-basic.vhd"), QStringLiteral("BIG.VHD"));
        // Writes a big-endian 64-bit value at offset 40, the original-size field of a VHD footer.
        // 10737418240 / 1048576 = 10240, so the second row must read "10240 MB".
        writeBe64(harness.imageToChoose, 40, 10737418240ULL);
        VhdInputDialog screen(harness.context);
        screen.show();
        click(screen.browseButton());
        // The changed field gets no message box, so the image is still accepted.
        QCOMPARE(texts(harness.messages.informations), QStringList());
        QCOMPARE(screen.informationValue(1)->text(), QStringLiteral("10240 MB"));
    }

    // A typed path is read once typing pauses; Enter in the field goes on.
    void aTypedPathIsReadAndEnterGoesOn() {
        Harness harness;
        VhdInputDialog screen(harness.context);
        screen.show();
        // The path field gets the focus once the window is active, which can take a moment, hence
        // the wait.
        QVERIFY(waitFor([&screen] { return screen.pathField()->hasFocus(); }, 3000));
        QTest::keyClicks(screen.pathField(), fixture("mbr-logical.vdi"));
        // The path is read only after typing pauses, so the test waits for the information to
        // appear rather than checking at once.
        QVERIFY(waitFor([&screen] { return screen.informationShown(); }, 3000));
        QCOMPARE(screen.informationValue(0)->text(), QStringLiteral("VDI (dynamic)"));
        // Return in the path field acts as Next.
        QTest::keyClick(screen.pathField(), Qt::Key_Return);
        auto* scanMode = screenOpenedBy<DriveParsingModes>(&screen);
        QVERIFY(scanMode != nullptr);
        // A VDI is recorded as kOtherImage, not as a VHD kind.
        QCOMPARE(harness.state.imageKind, kOtherImage);
        QCOMPARE(QString::fromStdString(harness.state.imagePath), fixture("mbr-logical.vdi"));
    }

    // What no reader opens keeps Next off and says why, in place.
    void anUnreadableImageDisablesNextWithTheReason() {
        Harness harness;
        ScratchFolder scratch;
        // A 100-byte file is too small for any reader to open.
        const QString tiny = scratch.path(QStringLiteral("tiny.vhd"));
        writeBytes(tiny, 0, QByteArray(100, 'x'));
        VhdInputDialog screen(harness.context);
        screen.show();
        typeInto(screen.pathField(), tiny);
        QTest::keyClick(screen.pathField(), Qt::Key_Return);
        QVERIFY(!screen.nextButton()->isEnabled());
        QVERIFY(screen.problemText()->isVisible());
        // The reason appears in the screen's own problem text, and no message box is shown.
        QVERIFY2(screen.problemText()->text().contains(QStringLiteral("too small")), qPrintable(screen.problemText()->text()));
        QVERIFY(screenOpenedBy<DriveParsingModes>(&screen) == nullptr);
        QVERIFY(harness.messages.informations.empty());

        // Picking a readable image afterwards turns Next back on and hides the problem text.
        harness.imageToChoose = fixture("mbr-basic.vhd");
        click(screen.browseButton());
        QVERIFY(screen.nextButton()->isEnabled());
        QVERIFY(!screen.problemText()->isVisible());
    }

    // A fixed image picked under the default "Dynamic Disk" lists its volumes.
    void aFixedImageUnderTheDefaultChoiceListsItsVolumes() {
        Harness harness;
        auto screen = std::make_unique<VhdInputDialog>(harness.context);
        DriveParsingModes* scanMode = openScanMode(harness, *screen, fixture("mbr-basic-fixed.vhd"));
        QVERIFY(scanMode != nullptr);
        // The footer switched the choice from the default Dynamic to Fixed.
        QVERIFY(screen->fixedDiskButton()->isChecked());
        QCOMPARE(harness.state.imageKind, kFixedVhd);
        PopulateDriveDlg* volumes = openVolumeList(*scanMode);
        // The reader opened for the volume list is the fixed-VHD reader, matching the footer.
        QVERIFY(dynamic_cast<FileReadSeekFixedVhd*>(harness.state.currentReader.get()) != nullptr);
        // This fixture has three volumes.
        QCOMPARE(volumes->volumeList()->rowCount(), 3);
        QVERIFY(harness.messages.informations.empty());
    }

    void theFileDialogOffersEveryFormat() {
        // Every listed pattern must appear in the filter text, "(*vhd)" included as written.
        const QString filter = imageFileFilter();
        for (const char* pattern : {"*.vhd", "*.vhdx", "*.vdi", "*.vmdk", "*.qcow2", "*.e01", "*.ex01", "*.001", "*.img",
                                    "*.dd", "*.raw", "(*vhd)"})
            QVERIFY2(filter.contains(QLatin1String(pattern)), pattern);
    }
};

QUILLON_WIZARD_TEST(VhdInputDialogTest);

}  // namespace quillon::wizardtest

#include "VhdInputDialogTest.moc"
