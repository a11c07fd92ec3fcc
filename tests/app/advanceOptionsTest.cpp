// The advanced-input screen on fixture volumes: the search of each kind, the lists in
// their orders, the count messages, Pause, Resume, Stop, Back and Next, and the engine
// it hands on parsing the volume from the choice.
#include "app/advanceOptions.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/ParceModeNtfsDlg.h"
#include "base/WorkerHost.h"
#include "disk/openImage.h"
#include "results/VolumeScanDlg.h"
#include "results/VolumeWorkspace.h"
#include "support/WizardHarness.h"
#include "support/WizardTests.h"

namespace quillon::wizardtest {

namespace {

// Item texts in list order, so comparisons check the order as well as the contents.
QStringList items(const QComboBox* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
    return out;
}

// The recovery-mode screen of volume `index` of a fixture, with the reader the volume
// list left open.
std::unique_ptr<ParceModeNtfsDlg> recoveryModeFor(Harness& harness, const char* image, VolumeInfo volume) {
    // Opening reports to a separate host that lives for the whole run, not to the harness, whose
    // recorded messages the tests compare exactly.
    static WorkerHost quiet;
    harness.state.currentReader = openImage(fixture(image).toStdString(), quiet);
    harness.state.selectedVolume = volume;
    // Built as if reached from the volume list, using the reader and volume just placed in the
    // shared state.
    auto screen = std::make_unique<ParceModeNtfsDlg>(harness.context, nullptr, kVolumeListDialog);
    screen->show();
    return screen;
}

// The virtual disk of `image` as a raw image file; stretches of zeros stay holes.
bool rawCopy(const QString& image, const QString& raw) {
    // The same kind of separate host as in recoveryModeFor, so copying adds nothing to any
    // harness's messages.
    static WorkerHost quiet;
    const auto reader = openImage(image.toStdString(), quiet);
    QFile out(raw);
    if (!reader || !out.open(QIODevice::WriteOnly)) return false;
    // The copy covers diskSectorCount sectors of 512 bytes, read in 1 MiB chunks; the last chunk
    // is cut to what remains.
    const qint64 bytes = reader->diskSectorCount * 512;
    QByteArray chunk(1 << 20, '\0');
    for (qint64 at = 0; at < bytes; at += chunk.size()) {
        const auto length = static_cast<std::uint32_t>(std::min<qint64>(chunk.size(), bytes - at));
        reader->seek(at, 0);
        reader->read(chunk.data(), length);
        // A chunk that is all zeros is not written, which leaves a hole in the output file.
        if (QByteArrayView(chunk.constData(), length).count('\0') == length) continue;
        out.seek(at);
        out.write(chunk.constData(), length);
    }
    // Sets the final length even when trailing chunks were skipped as zeros; the copy is reported
    // as good only if this resize succeeds.
    return out.resize(bytes);
}

// Advanced, the limit typed, Next: the advanced-input screen once its search ended.
advanceOptions* searched(ParceModeNtfsDlg& recoveryMode, const QString& limit = QStringLiteral("3")) {
    // Advanced opens the limit field, and Next opens the advanced-input screen, which starts its
    // search. The default limit is "3".
    click(recoveryMode.advancedButton());
    typeInto(recoveryMode.maxFileSystemsField(), limit);
    click(recoveryMode.nextButton());
    auto* screen = screenOpenedBy<advanceOptions>(&recoveryMode);
    if (screen == nullptr) return nullptr;
    // Next is enabled once the search ends. Null is returned if the screen never opened or the
    // wait gave up.
    if (!waitFor([screen] { return screen->nextButton()->isEnabled(); })) return nullptr;
    return screen;
}

}  // namespace

// A QtTest object: each private slot is one test, registered by QUILLON_WIZARD_TEST at the end.
class advanceOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void anNtfsVolumeOffersItsMftAndTheClusterSizesThenNextHandsTheEngineOn() {
        Harness harness;
        // 2048 is the volume's start sector, the same one the body-file test gives fls for this
        // image.
        const auto recoveryMode = recoveryModeFor(harness, "ntfs-files.vhd", VolumeInfo{"NTFS", "0", "64", 2048});
        advanceOptions* screen = searched(*recoveryMode, QStringLiteral("0"));
        QVERIFY(screen != nullptr);
        QVERIFY(screen->isVisible());
        // Opening the advanced-input screen hides the recovery-mode screen.
        QVERIFY(!recoveryMode->isVisible());
        QCOMPARE(screen->windowTitle(), QStringLiteral("Tarvek Vellumark v17.0"));
        QCOMPARE(items(screen->entryList()), QStringList{QStringLiteral("MFT_ENTRY:0")});
        // Both lists start at index 0, so "8" is the cluster choice passed on, as the results
        // screen confirms below.
        QCOMPARE(items(screen->clusterList()), (QStringList{"8", "4", "2", "16", "32", "64"}));
        QCOMPARE(screen->entryList()->currentIndex(), 0);
        QCOMPARE(screen->clusterList()->currentIndex(), 0);
        QVERIFY(screen->clusterList()->isVisible());
        QVERIFY(!screen->heapList()->isVisible());
        // Exactly one information message, giving the MFT entry count.
        QCOMPARE(texts(harness.messages.informations),
                 texts({"Number of MFT-ENTRY found = 1 . Please select the choice from combo box and click Parse "
                        "button to proceed."}));
        QCOMPARE(screen->statusText()->text(), QStringLiteral("Parsing done.Click next to continue."));
        // Once the search is done, the progress bar, Pause and Stop are hidden.
        QVERIFY(!screen->progressBar()->isVisible());
        QVERIFY(!screen->pauseButton()->isVisible());
        QVERIFY(!screen->stopButton()->isVisible());

        // Next: the results screen parses the volume from the choice with an engine of
        // its own and shows the volume's root.
        click(screen->nextButton());
        auto* results = screenOpenedBy<VolumeScanDlg>(screen);
        QVERIFY(results != nullptr);
        // The results screen receives the choice made here; its second member carries the
        // sectors-per-cluster text.
        QVERIFY(results->advancedInput().has_value());
        QCOMPARE(results->advancedInput()->second.sectorsPerCluster, std::string("8"));
        QVERIFY(!screen->isVisible());
        // The results screen parses in the background; its status is only final once it is no
        // longer busy.
        QVERIFY(waitFor([results] { return !results->busy(); }));
        QCOMPARE(results->statusText()->text(),
                 QStringLiteral("Scanning processing done.Select save button to save the data."));
        const CheckTree& tree = results->volumeWorkspace().tree;
        QStringList top;
        // The first child of the root item is the volume; its children are the top-level entries
        // collected here.
        for (TreeItem item = tree.firstChild(tree.firstChild(kNoItem)); item != kNoItem; item = tree.nextSibling(item))
            top << QString::fromStdU16String(tree.itemText(item));
        // On failure, QVERIFY2 prints the names that were found.
        QVERIFY2(top.contains(QStringLiteral("Docs")), qPrintable(top.join(QLatin1Char(','))));
        QVERIFY(top.contains(QStringLiteral("ORPHAN_ENTRY")));

        // Back returns to the advanced-input screen, whose lists are still there.
        click(results->backButton());
        // Back from the results screen shows this same screen again, with the search's list
        // intact.
        QVERIFY(screen->isVisible());
        QCOMPARE(screen->entryList()->count(), 1);
    }

    // A FAT16 volume whose boot sector and first FAT are gone, from the recovery-mode
    // screen to its files saved from the results screen.
    void aDamagedFatVolumeThroughToItsSavedFiles() {
        ScratchFolder scratch;
        const QString image = scratch.path(QStringLiteral("damaged.img"));
        QVERIFY(rawCopy(fixture("fat-files.vhd"), image));
        // The FAT16 volume starts at sector 534528, the same start given in its VolumeInfo, so
        // byte offset 534528 × 512.
        const qint64 start = 534528LL * 512;
        // Zeroes the volume's first sector, its boot sector.
        writeBytes(image, start, QByteArray(512, '\0'));
        // Zeroes 32768 bytes (64 sectors) from four sectors into the volume, where this test takes
        // the first FAT to lie.
        writeBytes(image, start + 2048, QByteArray(32768, '\0'));
        Harness harness;
        static WorkerHost quiet;
        // The damaged raw copy is opened directly, not through recoveryModeFor, which only opens
        // fixtures.
        harness.state.currentReader = openImage(image.toStdString(), quiet);
        harness.state.selectedVolume = VolumeInfo{"FAT16", "1", "32", 534528};
        auto recoveryMode = std::make_unique<ParceModeNtfsDlg>(harness.context, nullptr, kVolumeListDialog);
        recoveryMode->show();
        advanceOptions* screen = searched(*recoveryMode);
        QVERIFY(screen != nullptr);
        // With the first FAT wiped, one FAT copy is found; the intact volume below lists two.
        QCOMPARE(items(screen->entryList()), QStringList{QStringLiteral("FAT_ENTRY:0")});
        // The same first cluster choice as on the intact volume.
        QCOMPARE(screen->clusterList()->currentText(), QStringLiteral("4"));
        click(screen->nextButton());
        auto* results = screenOpenedBy<VolumeScanDlg>(screen);
        QVERIFY(results != nullptr);
        QVERIFY(waitFor([results] { return !results->busy(); }));
        const CheckTree& tree = results->volumeWorkspace().tree;
        QStringList top;
        for (TreeItem item = tree.firstChild(tree.firstChild(kNoItem)); item != kNoItem; item = tree.nextSibling(item))
            top << QString::fromStdU16String(tree.itemText(item));
        // FAT names come back in upper case, and this kind's orphan folder is written with a
        // space, not the NTFS underscore.
        QVERIFY2(top.contains(QStringLiteral("DOCS")), qPrintable(top.join(QLatin1Char(','))));
        QVERIFY(top.contains(QStringLiteral("ORPHAN ENTRY")));
    }

    void theFatKindsListTheirCopiesAndExFatItsHeapStarts() {
        // Each volume gets its own harness, so the state and recorded messages of one do not reach
        // the other.
        Harness fat16;
        const auto fat16Mode = recoveryModeFor(fat16, "fat-files.vhd", VolumeInfo{"FAT16", "1", "32", 534528});
        advanceOptions* screen = searched(*fat16Mode);
        QVERIFY(screen != nullptr);
        QCOMPARE(items(screen->entryList()), (QStringList{"FAT_ENTRY:0", "FAT_ENTRY:1"}));
        // The list is compared as shown, including the repeated "4".
        QCOMPARE(items(screen->clusterList()), (QStringList{"4", "4", "8", "16", "2", "32", "64", "128"}));
        QCOMPARE(screen->totalLabel()->text(), QStringLiteral("Total fat16 Entries Found:"));
        // Unlike NTFS, the FAT status says "Next" with a capital; the comparison is exact.
        QCOMPARE(screen->statusText()->text(), QStringLiteral("Parsing done.Click Next to continue."));

        Harness exfat;
        // The exFAT volume is searched under the kind name "FAT64", which also shows the heap list
        // and its label.
        const auto exfatMode = recoveryModeFor(exfat, "exfat-files.vhd", VolumeInfo{"FAT64", "0", "64", 2048});
        screen = searched(*exfatMode);
        QVERIFY(screen != nullptr);
        QVERIFY(screen->heapList()->isVisible());
        QVERIFY(screen->heapLabel()->isVisible());
        QCOMPARE(items(screen->entryList()), QStringList{QStringLiteral("FAT64_ENTRY:0")});
        QCOMPARE(items(screen->clusterList()), (QStringList{"3", "8", "9", "10", "11"}));
        QCOMPARE(items(screen->heapList()).first(), QStringLiteral("HEAP_OFFSET_ENTRY:0"));
        QCOMPARE(screen->totalLabel()->text(), QStringLiteral("Total fat64 Entries Found:"));
        // Only the start is compared, since the heap-offset count follows; note the two spaces
        // before it.
        QVERIFY(QString::fromStdString(exfat.messages.informations.back())
                    .startsWith(QStringLiteral("Number of FAT64-ENTRY found = 1 and Number of HeapOffset-ENTRY found =  ")));
        // With no selection made, the choice takes the first cluster item and a heap of 0.
        QCOMPARE(screen->choice().sectorsPerCluster, std::string("3"));
        QCOMPARE(screen->choice().heap, std::int64_t{0});
    }

    void nothingFoundStopsNextAndWithoutAReaderNothingStarts() {
        // An NTFS volume searched as FAT32: no FAT copy.
        Harness harness;
        // Searched under the wrong kind, the NTFS volume yields no FAT copy.
        const auto recoveryMode = recoveryModeFor(harness, "ntfs-small.vhd", VolumeInfo{"FAT32", "0", "16", 2048});
        advanceOptions* screen = searched(*recoveryMode);
        QVERIFY(screen != nullptr);
        QCOMPARE(screen->entryList()->count(), 0);
        // The message text, including its double space, is compared exactly.
        QCOMPARE(texts(harness.messages.informations), texts({"NO FAT  FAT32-ENTRY found .."}));
        // With an empty list, Next gives a message instead of opening the results screen, and this
        // screen stays shown.
        click(screen->nextButton());
        QCOMPARE(harness.messages.informations.back(), std::string("No File system Entry Found.Process cannot be continue..."));
        QVERIFY(screen->isVisible());
        QVERIFY(screenOpenedBy<VolumeScanDlg>(screen) == nullptr);

        Harness none;
        // No reader is placed in this harness's state.
        none.state.selectedVolume = VolumeInfo{"NTFS", "0", "16", 2048};
        auto noReader = std::make_unique<ParceModeNtfsDlg>(none.context, nullptr, kVolumeListDialog);
        noReader->show();
        click(noReader->advancedButton());
        click(noReader->nextButton());
        // The advanced-input screen still opens, but it only asks for a restart: no search starts
        // and Next stays disabled.
        auto* alone = screenOpenedBy<advanceOptions>(noReader.get());
        QVERIFY(alone != nullptr);
        QCOMPARE(texts(none.messages.informations),
                 texts({"Please Restart the program to re begin necessary initialization..."}));
        QVERIFY(!alone->searching());
        QVERIFY(!alone->nextButton()->isEnabled());
    }

    void pauseResumeStopAndBack() {
        Harness harness;
        const auto recoveryMode = recoveryModeFor(harness, "ntfs-files.vhd", VolumeInfo{"NTFS", "0", "64", 2048});
        // Created directly rather than through Next, so Pause can be pressed before opened()
        // starts the search.
        auto* screen = new advanceOptions(harness.context, recoveryMode.get(), kRecoveryModeDialog);
        screen->show();
        // Paused before it starts, the search waits at its first chunk until resumed.
        click(screen->pauseButton());
        QCOMPARE(screen->statusText()->text(), QStringLiteral("Pause button pressed"));
        // opened() starts the search, which the earlier Pause holds at its first chunk.
        screen->opened();
        // After 300 ms the search is still running and has found nothing.
        QTest::qWait(300);
        QVERIFY(screen->searching());
        QCOMPARE(screen->entryList()->count(), 0);
        click(screen->resumeButton());
        QCOMPARE(screen->statusText()->text(), QStringLiteral("Resume button pressed"));
        // After Resume, the search finishes and finds the one MFT entry.
        QVERIFY(waitFor([screen] { return !screen->searching(); }));
        QCOMPARE(screen->entryList()->count(), 1);

        // Stop while paused: the search ends with what it found, and Next and Back
        // come back.
        Harness other;
        const auto second = recoveryModeFor(other, "ntfs-files.vhd", VolumeInfo{"NTFS", "0", "64", 2048});
        // A second screen on its own harness and recovery-mode screen, so its messages are checked
        // apart from the first.
        auto* stopped = new advanceOptions(other.context, second.get(), kRecoveryModeDialog);
        stopped->show();
        click(stopped->pauseButton());
        stopped->opened();
        // Stop takes effect while paused: Back and Next are enabled at once, and the search ends
        // having found nothing.
        click(stopped->stopButton());
        QCOMPARE(stopped->statusText()->text(), QStringLiteral("stop button pressed"));
        QVERIFY(stopped->backButton()->isEnabled());
        QVERIFY(stopped->nextButton()->isEnabled());
        QVERIFY(waitFor([stopped] { return !stopped->searching(); }));
        QCOMPARE(texts(other.messages.informations),
                 texts({"Number of MFT-ENTRY found = 0 . Please select the choice from combo box and click Parse "
                        "button to proceed."}));

        // Back stops the engines and shows the recovery-mode screen again.
        click(screen->backButton());
        QVERIFY(recoveryMode->isVisible());
        QVERIFY(waitFor([&] { return screenOpenedBy<advanceOptions>(recoveryMode.get()) == nullptr; }));
    }
};

// Registers the QtTest object so its slots run as tests.
QUILLON_WIZARD_TEST(advanceOptionsTest);

}  // namespace quillon::wizardtest

#include "advanceOptionsTest.moc"
