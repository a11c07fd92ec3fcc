// The recovery-mode screen: the modes each kind of volume offers, the inputs of the
// advanced mode, and where Next leads.
#include "app/ParceModeNtfsDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/advanceOptions.h"
#include "results/VolumeScanDlg.h"
#include "support/WizardHarness.h"
#include "support/WizardTests.h"

namespace quillon::wizardtest {

namespace {

// Sets the selected volume in harness.state to the given file system, index "0", size text "16
// MB" and start sector 2048. It then builds and shows a recovery-mode screen, passing
// kVolumeListDialog. The caller owns the screen through the unique_ptr.
std::unique_ptr<ParceModeNtfsDlg> screenFor(Harness& harness, const char* fileSystem) {
    harness.state.selectedVolume = VolumeInfo{fileSystem, "0", "16   MB", 2048};
    auto screen = std::make_unique<ParceModeNtfsDlg>(harness.context, nullptr, kVolumeListDialog);
    screen->show();
    return screen;
}

}  // namespace

class ParceModeNtfsDlgTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a file-system name and whether Advanced and Deep should be visible. The rows
    // include a lower-case and a mixed-case name and a GPT partition name, to pin down how such
    // names map. All of them get Advanced, and the GPT name also gets Deep, as NTFS does.
    void theModesOfferedFollowTheKind_data() {
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<bool>("deep");
        QTest::newRow("extX") << "extX" << false << false;
        QTest::newRow("HFS+") << "HFS+" << false << true;
        QTest::newRow("FAT32") << "FAT32" << true << false;
        QTest::newRow("fat16 of a custom row") << "fat16" << true << false;
        QTest::newRow("FAT64") << "FAT64" << true << false;
        QTest::newRow("eXFAT") << "eXFAT" << true << false;
        QTest::newRow("NTFS") << "NTFS" << true << true;
        QTest::newRow("a GPT partition name") << "Basic data partition" << true << true;
    }
    // For every kind, Standard is visible and checked. Standard is also the mode recorded in state
    // as soon as the screen opens.
    void theModesOfferedFollowTheKind() {
        QFETCH(QString, fileSystem);
        QFETCH(bool, advanced);
        QFETCH(bool, deep);
        Harness harness;
        const auto screen = screenFor(harness, fileSystem.toStdString().c_str());
        QVERIFY(screen->standardButton()->isVisible());
        QVERIFY(screen->standardButton()->isChecked());
        QCOMPARE(screen->advancedButton()->isVisible(), advanced);
        QCOMPARE(screen->deepButton()->isVisible(), deep);
        QCOMPARE(screen->volume().fileSystem, fileSystem.toStdString());
        QVERIFY(harness.state.recoveryMode == RecoveryMode::Standard);
    }

    // The max-file-systems field starts at 3 and is disabled. For FAT32, Advanced enables both the
    // field and the drive-formatted box, and Standard disables them again.
    void theAdvancedInputsOpenOnlyInAdvanced() {
        Harness harness;
        const auto fat = screenFor(harness, "FAT32");
        QCOMPARE(fat->maxFileSystemsField()->text(), QStringLiteral("3"));
        QVERIFY(!fat->maxFileSystemsField()->isEnabled());
        QVERIFY(!fat->driveFormattedBox()->isEnabled());
        click(fat->advancedButton());
        QVERIFY(harness.state.recoveryMode == RecoveryMode::Advanced);
        QVERIFY(fat->maxFileSystemsField()->isEnabled());
        QVERIFY(fat->driveFormattedBox()->isEnabled());
        click(fat->standardButton());
        QVERIFY(!fat->maxFileSystemsField()->isEnabled());
        QVERIFY(!fat->driveFormattedBox()->isEnabled());

        // NTFS gets a separate harness, so the FAT32 screen's state cannot affect it.
        Harness other;
        const auto ntfs = screenFor(other, "NTFS");
        // For NTFS, Advanced enables only the max field, not the drive-formatted box. Deep records
        // RecoveryMode::Deep and disables the field.
        click(ntfs->advancedButton());
        QVERIFY(ntfs->maxFileSystemsField()->isEnabled());
        QVERIFY(!ntfs->driveFormattedBox()->isEnabled());
        click(ntfs->deepButton());
        QVERIFY(other.state.recoveryMode == RecoveryMode::Deep);
        QVERIFY(!ntfs->maxFileSystemsField()->isEnabled());
    }

    // Every mode click unticks drive-formatted in both the box and the state, even a click on the
    // mode already chosen.
    void everyModeChoiceClearsDriveFormatted() {
        Harness harness;
        const auto screen = screenFor(harness, "FAT32");
        click(screen->advancedButton());
        click(screen->driveFormattedBox());
        QVERIFY(harness.state.driveFormatted);
        click(screen->standardButton());
        click(screen->advancedButton());
        QVERIFY(!screen->driveFormattedBox()->isChecked());
        QVERIFY(!harness.state.driveFormatted);

        click(screen->driveFormattedBox());
        click(screen->advancedButton());
        QVERIFY2(!harness.state.driveFormatted, "choosing the same mode again resets it too");
        QVERIFY(!screen->driveFormattedBox()->isChecked());
    }

    // extX offers no Advanced mode, so Next goes straight to the results screen. It first shows a
    // restart notice, then hides this screen.
    void nextOpensTheResultsOrTheAdvancedInput() {
        Harness harness;
        const auto ext = screenFor(harness, "extX");
        click(ext->nextButton());
        auto* results = screenOpenedBy<VolumeScanDlg>(ext.get());
        QVERIFY(results != nullptr);
        QCOMPARE(results->windowTitle(), QStringLiteral("Tarvek Vellumark v17.0"));
        QCOMPARE(texts(harness.messages.informations),
                 QStringList{"Please Restart the program to re begin necessary initialization..."});
        QVERIFY(results->isVisible());
        QVERIFY(!ext->isVisible());

        Harness other;
        const auto ntfs = screenFor(other, "NTFS");
        click(ntfs->advancedButton());
        // The typed 7 reaches state.maxFileSystems when Next opens the advanced-options screen.
        typeInto(ntfs->maxFileSystemsField(), QStringLiteral("7"));
        click(ntfs->nextButton());
        auto* advanced = screenOpenedBy<advanceOptions>(ntfs.get());
        QVERIFY(advanced != nullptr);
        QCOMPARE(other.state.maxFileSystems, 7);

        // Back from advanced options shows this screen again with Advanced still chosen.
        click(advanced->backButton());
        QVERIFY(ntfs->isVisible());
        QVERIFY(ntfs->advancedButton()->isChecked());
    }
};

QUILLON_WIZARD_TEST(ParceModeNtfsDlgTest);

}  // namespace quillon::wizardtest

#include "ParceModeNtfsDlgTest.moc"
