// The advanced-input screen and its search worker.
#include "app/advanceOptions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/QtWorkerHost.h"
#include "app/WizardState.h"
#include "base/NameCodec.h"
#include "results/Presentation.h"
#include "results/VolumeScanDlg.h"
#include "results/VolumeWorkspace.h"
#include "volumes/FsKind.h"

namespace quillon {

namespace {

QComboBox* makeList(QWidget* parent) {
    auto* list = new QComboBox(parent);
    // The minimum width fits the sample item text plus 40 pixels, so entries of that length are
    // not cut short.
    list->setMinimumWidth(list->fontMetrics().horizontalAdvance(QStringLiteral("HEAP_OFFSET_ENTRY:0000")) + 40);
    return list;
}

void fill(QComboBox* list, const std::vector<std::string>& items) {
    list->clear();
    for (const std::string& item : items) list->addItem(QString::fromStdString(item));
    // An empty list selects nothing (-1), which choice() and nextPressed read as no selection.
    list->setCurrentIndex(items.empty() ? -1 : 0);
}

}  // namespace

advanceOptions::advanceOptions(WizardContext& context, QWidget* owner, int creatorDialog)
    : WizardDialog(context, owner, creatorDialog),
      workspace(std::make_unique<VolumeWorkspace>()),
      host(new QtWorkerHost(context.messages, this)) {
    setObjectName(QStringLiteral("ADVANCE OPTIONS"));
    auto* layout = new QVBoxLayout(this);

    auto* group = new QGroupBox(QStringLiteral("Advanced Input:"), this);
    auto* grid = new QGridLayout(group);
    entries = makeList(group);
    clusters = makeList(group);
    heaps = makeList(group);
    clustersLabel = new QLabel(QStringLiteral("Sector Per Cluster :"), group);
    heapsLabel = new QLabel(QStringLiteral("Heap Offset :"), group);
    total = new QLabel(group);
    grid->addWidget(new QLabel(QStringLiteral("TFS :"), group), 0, 0);
    grid->addWidget(entries, 0, 1);
    grid->addWidget(total, 0, 2);
    grid->addWidget(clustersLabel, 1, 0);
    grid->addWidget(clusters, 1, 1);
    grid->addWidget(heapsLabel, 2, 0);
    grid->addWidget(heaps, 2, 1);
    grid->setColumnStretch(2, 1);
    layout->addWidget(group);

    progress = new QProgressBar(this);
    pause = new QPushButton(QStringLiteral("&Pause"), this);
    resume = new QPushButton(QStringLiteral("&Resume"), this);
    stop = new QPushButton(QStringLiteral("S&top"), this);
    status = addProgressRows(layout, progress, {pause, resume, stop});
    layout->addStretch(1);
    layout->addLayout(makeButtonRow(true, QStringLiteral("exit")));

    // Back and Next stay disabled until the search ends, cannot start, or Stop is pressed; the
    // cluster and heap rows appear only for the kinds that use them.
    nextButton()->setEnabled(false);
    backButton()->setEnabled(false);
    for (QWidget* widget : std::initializer_list<QWidget*>{clustersLabel, clusters, heapsLabel, heaps})
        widget->hide();

    connect(pause, &QPushButton::clicked, this, &advanceOptions::pausePressed);
    connect(resume, &QPushButton::clicked, this, &advanceOptions::resumePressed);
    connect(stop, &QPushButton::clicked, this, &advanceOptions::stopPressed);
    showWorkerReports(host, status, progress);
}

// The worker's job uses the workspace's engine and writes searched, so it is stopped and waited
// for before those members are destroyed.
advanceOptions::~advanceOptions() { stopWorker(); }

void advanceOptions::stopWorker() {
    stopped = true;
    // Stop is requested through the shared control before wait blocks until the job has returned.
    if (workspace) workspace->control.requestStop();
    host->release();
    worker.wait();
}

void advanceOptions::opened() { startSearch(); }

// The search of the volume's kind, on a worker; the lists are filled when it ends.
void advanceOptions::startSearch() {
    // Without a selected volume both buttons stay disabled and nothing starts.
    if (!state.selectedVolume) return;
    const VolumeInfo volume = *state.selectedVolume;
    const FsKind kind = fsKindOf(volume.fileSystem);
    // Only NTFS, FAT12, FAT16, FAT32 and exFAT are searched; any other kind enables Next and Back
    // and starts no worker.
    if (kind != FsKind::NTFS && kind != FsKind::FAT12 && kind != FsKind::FAT16 && kind != FsKind::FAT32 &&
        kind != FsKind::exFAT) {
        information("unKnown Partition Cant be parsed...");
        setProgressControlsVisible(false);
        nextButton()->setEnabled(true);
        backButton()->setEnabled(true);
        return;
    }
    // Without an open reader only Back is enabled, so the user cannot go forward.
    if (!state.currentReader) {
        information("Please Restart the program to re begin necessary initialization...");
        setProgressControlsVisible(false);
        backButton()->setEnabled(true);
        return;
    }
    if (kind == FsKind::NTFS) status->setText(QStringLiteral("ntfs partition selected...."));
    // The cluster list is shown for every searched kind; the heap list only for exFAT.
    clustersLabel->show();
    clusters->show();
    if (kind == FsKind::FAT12) total->setText(QStringLiteral("Total fat12 Entries Found:"));
    if (kind == FsKind::FAT16) total->setText(QStringLiteral("Total fat16 Entries Found:"));
    if (kind == FsKind::exFAT) {
        total->setText(QStringLiteral("Total fat64 Entries Found:"));
        heapsLabel->show();
        heaps->show();
    }
    workspace->driveFormatted = state.driveFormatted;
    const std::u16string itemText = utf8ToUtf16("Volume " + volume.volumeNumber + " (" + volume.fileSystem + ")");
    // If prepare fails, Next stays disabled and only Back is enabled.
    if (!workspace->prepare(*state.currentReader, *host, volume, itemText)) {
        backButton()->setEnabled(true);
        return;
    }
    const std::int64_t limit = advancedSearchLimit(state.maxFileSystems);
    // started is set before the worker starts so Stop is accepted from now on; the engine is
    // captured as a raw pointer, which stays valid because workspace lives until stopWorker has
    // waited for the job.
    started = true;
    RecoveryEngine* engine = workspace->engine.get();
    // The first function runs on the worker and writes searched; the second runs once it has ended
    // and reads that result.
    worker.start([this, engine, limit] { searched = engine->findStructures(limit); },
                 [this] { searchEnded(searched); });
}

void advanceOptions::searchEnded(const AdvancedOffer& offer) {
    setProgressControlsVisible(false);
    nextButton()->setEnabled(true);
    backButton()->setEnabled(true);
    // A stopped exFAT search offers nothing; the others offer what they found.
    if (stopped && offer.offersHeap) return;
    // On the early return found keeps its earlier content, so the lists stay as they were and Next
    // may report kNoEntryFound.
    found = offer;
    fill(entries, offer.entryItems());
    fill(clusters, offer.sectorsPerCluster);
    if (offer.offersHeap) fill(heaps, offer.heapItems());
    information(advancedOfferMessage(offer));
    const std::string after = advancedOfferStatus(offer);
    // An empty status text keeps whatever the last worker report showed.
    if (!after.empty()) status->setText(QString::fromStdString(after));
}

void advanceOptions::setProgressControlsVisible(bool visible) {
    for (QWidget* widget : std::initializer_list<QWidget*>{progress, pause, resume, stop}) widget->setVisible(visible);
}

void advanceOptions::pausePressed() {
    if (workspace) workspace->control.pause();
    showButtonStatus(status, QStringLiteral("Pause button pressed"));
}

void advanceOptions::resumePressed() {
    if (workspace) workspace->control.resume();
    showButtonStatus(status, QStringLiteral("Resume button pressed"));
}

void advanceOptions::stopPressed() {
    // Before the search starts Stop is ignored; after it, Next and Back are enabled at once
    // without waiting for the worker, and Back or exit then wait in stopWorker.
    if (!started) return;
    stopped = true;
    if (workspace) workspace->control.requestStop();
    showButtonStatus(status, QStringLiteral("stop button pressed"));
    nextButton()->setEnabled(true);
    backButton()->setEnabled(true);
}

AdvancedChoice advanceOptions::choice() const {
    AdvancedChoice chosen;
    chosen.entry = entries->currentIndex();
    // With nothing selected the text is empty, matching the -1 of the other two lists.
    chosen.sectorsPerCluster = clusters->currentIndex() >= 0 ? clusters->currentText().toStdString() : std::string();
    chosen.heap = heaps->currentIndex();
    return chosen;
}

void advanceOptions::nextPressed() {
    // Without an entry the user is told why; without a cluster size Next does nothing.
    if (entries->currentIndex() < 0) {
        information(kNoEntryFound);
        return;
    }
    if (clusters->currentIndex() < 0) return;
    // The results screen is parented to this one, so its Back shows this screen again.
    auto* results = new VolumeScanDlg(context, this, kAdvancedInputDialog);
    results->useAdvancedInput(found, choice());
    openNext(results);
}

// The engines are told to stop and the worker ends before the screen goes.
void advanceOptions::backPressed() {
    // stopWorker blocks until the search job returns, so returnToOwner's deleteLater never
    // destroys the screen under a running job.
    stopWorker();
    returnToOwner();
}

void advanceOptions::exitPressed() {
    stopWorker();
    // The worker has ended by now, so this text is not overwritten by a late report before the
    // base class ends the program.
    status->setText(QStringLiteral("All thread Stopped"));
    WizardDialog::exitPressed();
}

}  // namespace quillon
