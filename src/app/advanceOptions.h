// The advanced-input screen: searches a damaged volume for what a parse can start from
// ($MFT records, FAT copies, exFAT heap starts), lists them with the cluster sizes to
// try, and hands the engine and the choice on to the results screen.
#pragma once

#include <memory>

#include "app/QtScreenWorker.h"
#include "app/WizardDialog.h"
#include "fs/AdvancedInput.h"

class QComboBox;
class QLabel;
class QProgressBar;

namespace quillon {

class QtWorkerHost;
struct VolumeWorkspace;

class advanceOptions : public WizardDialog {
    Q_OBJECT

public:
    advanceOptions(WizardContext& context, QWidget* owner, int creatorDialog);
    ~advanceOptions() override;

    // Starts the search of the volume's kind.
    void opened() override;

    QComboBox* entryList() const { return entries; }
    QComboBox* clusterList() const { return clusters; }
    QComboBox* heapList() const { return heaps; }
    QLabel* heapLabel() const { return heapsLabel; }
    QLabel* totalLabel() const { return total; }
    QProgressBar* progressBar() const { return progress; }
    QPushButton* pauseButton() const { return pause; }
    QPushButton* resumeButton() const { return resume; }
    QPushButton* stopButton() const { return stop; }
    QLabel* statusText() const { return status; }
    bool searching() const { return worker.running(); }

    // The three lists' selections (-1 and an empty text: none).
    AdvancedChoice choice() const;
    // What the search found, as the lists show it. The results screen that Next opens
    // parses the volume with an engine of its own that adopts it.
    const AdvancedOffer& offer() const { return found; }

protected:
    void nextPressed() override;
    void backPressed() override;
    void exitPressed() override;

private:
    void startSearch();
    void searchEnded(const AdvancedOffer& offer);
    void pausePressed();
    void resumePressed();
    void stopPressed();
    void stopWorker();
    void setProgressControlsVisible(bool visible);

    QComboBox* entries = nullptr;
    QComboBox* clusters = nullptr;
    QComboBox* heaps = nullptr;
    QLabel* clustersLabel = nullptr;
    QLabel* heapsLabel = nullptr;
    QLabel* total = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* pause = nullptr;
    QPushButton* resume = nullptr;
    QPushButton* stop = nullptr;
    QLabel* status = nullptr;

    std::unique_ptr<VolumeWorkspace> workspace;
    AdvancedOffer found;
    AdvancedOffer searched;  // what the search worker found, read once it has ended
    QtWorkerHost* host = nullptr;
    QtScreenWorker worker{this};
    // Stop, Back or exit was pressed while the search ran.
    bool stopped = false;
    bool started = false;
};

}  // namespace quillon
