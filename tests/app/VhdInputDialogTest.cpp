// The image selection screen: the kinds of VHD, the browse, the information area of
// the footer, and Next into the scan-mode screen.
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

QStringList informationValues(const VhdInputDialog& screen) {
    QStringList values;
    for (int row = 0; row < 5; ++row) values << screen.informationValue(row)->text();
    return values;
}

}  // namespace

class VhdInputDialogTest : public QObject {
    Q_OBJECT

private slots:
    void opensEmptyAndRefusesNext() {
        Harness harness;
        VhdInputDialog screen(harness.context);
        screen.show();
        QCOMPARE(screen.windowTitle(), QStringLiteral("Tarvek Vellumark v17.0"));
        QVERIFY(screen.dynamicDiskButton()->isChecked());
        QVERIFY(!screen.fixedDiskButton()->isChecked());
        QVERIFY(screen.pathField()->text().isEmpty());
        QVERIFY(!screen.pathField()->isEnabled());
        QVERIFY(!screen.informationShown());

        click(screen.nextButton());
        QCOMPARE(texts(harness.messages.informations),
                 QStringList{"Please select valid path to continue the recovery process."});
        QVERIFY(screenOpenedBy<DriveParsingModes>(&screen) == nullptr);
        QVERIFY(screen.isVisible());

        // Enter on the focused Next presses Next, not the hidden default.
        screen.nextButton()->setFocus();
        QTest::keyClick(screen.nextButton(), Qt::Key_Return);
        QCOMPARE(harness.messages.informations.size(), std::size_t{2});
        QCOMPARE(harness.programEnds, 0);
    }

    void aDynamicImageShowsItsFooterUntilFixedDiskIsChosen() {
        Harness harness;
        VhdInputDialog screen(harness.context);
        screen.show();
        harness.imageToChoose = fixture("mbr-basic.vhd");
        click(screen.browseButton());
        QCOMPARE(screen.pathField()->text(), harness.imageToChoose);
        QVERIFY(screen.informationShown());
        QCOMPARE(screen.informationLabel(0)->text(), QStringLiteral("File Format Version:"));
        // qemu-img writes the geometry 65535 cylinders, 16 heads, 255 sectors per track.
        QCOMPARE(informationValues(screen), (QStringList{"65536", "73 MB", "255", "16", "65535"}));
        QVERIFY(harness.state.imageChosen);
        QCOMPARE(harness.state.imageKind, kDynamicVhd);
        QCOMPARE(QString::fromStdString(harness.state.imagePath), harness.imageToChoose);
        QVERIFY(harness.state.currentReader == nullptr);

        harness.imageToChoose.clear();
        click(screen.browseButton());
        // A cancelled browse changes nothing.
        QCOMPARE(screen.pathField()->text(), fixture("mbr-basic.vhd"));

        click(screen.fixedDiskButton());
        QVERIFY(screen.fixedDiskButton()->isChecked());
        QVERIFY(!screen.dynamicDiskButton()->isChecked());
        QVERIFY(screen.pathField()->text().isEmpty());
        QVERIFY(!screen.informationShown());
        QVERIFY(harness.messages.informations.empty());
    }

    void theOriginalSizeIsShownInWholeMegabytesWhateverTheCaseOfTheName() {
        Harness harness;
        ScratchFolder scratch;
        harness.imageToChoose = scratch.copyOf(fixture("mbr-basic.vhd"), QStringLiteral("BIG.VHD"));
        writeBe64(harness.imageToChoose, 40, 10737418240ULL);
        VhdInputDialog screen(harness.context);
        screen.show();
        click(screen.browseButton());
        QCOMPARE(texts(harness.messages.informations), QStringList());
        QCOMPARE(screen.informationValue(1)->text(), QStringLiteral("10240 MB"));
    }

    void aNameNotEndingInVhdIsRefusedAndShowsNothing() {
        Harness harness;
        ScratchFolder scratch;
        VhdInputDialog screen(harness.context);
        screen.show();
        harness.imageToChoose = fixture("mbr-basic.vhd");
        click(screen.browseButton());
        harness.imageToChoose = scratch.copyOf(fixture("mbr-basic.vhd"), QStringLiteral("disk.img"));
        click(screen.browseButton());
        QCOMPARE(texts(harness.messages.informations),
                 QStringList{"Please select valid vhd file to continue the recovery process."});
        QVERIFY2(!screen.informationShown(), "the previous image's values are not left standing");
    }

    void aFixedImageIsReadFromItsFooterAndScannedThroughTheFixedReader() {
        Harness harness;
        auto screen = std::make_unique<VhdInputDialog>(harness.context);
        screen->show();
        click(screen->fixedDiskButton());
        harness.imageToChoose = fixture("mbr-basic-fixed.vhd");
        click(screen->browseButton());
        QVERIFY(screen->informationShown());
        QCOMPARE(informationValues(*screen), (QStringList{"65536", "73 MB", "255", "16", "65535"}));
        QCOMPARE(harness.state.imageKind, kFixedVhd);

        click(screen->nextButton());
        auto* scanMode = screenOpenedBy<DriveParsingModes>(screen.get());
        QVERIFY(scanMode != nullptr);
        QVERIFY(scanMode->isVisible());
        QVERIFY(!screen->isVisible());
        click(scanMode->nextButton());
        auto* volumes = screenOpenedBy<PopulateDriveDlg>(scanMode);
        QVERIFY(volumes != nullptr);
        QVERIFY(dynamic_cast<FileReadSeekFixedVhd*>(harness.state.currentReader.get()) != nullptr);
        QCOMPARE(volumes->volumeList()->rowCount(), 3);
        QVERIFY(harness.messages.informations.empty());
    }
};

QUILLON_WIZARD_TEST(VhdInputDialogTest);

}  // namespace quillon::wizardtest

#include "VhdInputDialogTest.moc"
