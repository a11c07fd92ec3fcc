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
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "app/AboutDlg.h"
#include "app/DriveParsingModes.h"
#include "app/ParceModeNtfsDlg.h"
#include "app/PlaceholderDlg.h"
#include "app/PopulateDriveDlg.h"
#include "app/VhdInputDialog.h"
#include "app/advanceOptions.h"
#include "support/WizardHarness.h"
#include "support/WizardTests.h"

namespace quillon::wizardtest {

namespace {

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
    void everyScreen() {
        Harness harness;
        VhdInputDialog first(harness.context);
        first.show();
        save(&first, QStringLiteral("1-image-selection-empty"));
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
        QVERIFY(waitFor([advanced] { return advanced->nextButton()->isEnabled(); }));
        save(advanced, QStringLiteral("5-advanced-input"));

        bool saved = false;
        QTimer::singleShot(0, this, [&saved] {
            QWidget* about = QApplication::activeModalWidget();
            save(about, QStringLiteral("6-about"));
            saved = true;
            click(about->findChild<QPushButton*>());
        });
        AboutDlg about(harness.context, &first);
        about.exec();
        QVERIFY(saved);
    }

    void theDeepScanAsItRuns() {
        Harness harness;
        ScratchFolder scratch;
        VhdInputDialog first(harness.context);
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
