// The results screen: parses the chosen volume on a worker, shows its folders in the
// check tree and a folder's files in the check list, saves and searches.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/QtScreenWorker.h"
#include "app/WizardDialog.h"
#include "fs/AdvancedInput.h"
#include "controls/CCheckListCtrl.h"
#include "controls/QtIconProvider.h"
#include "results/ResultsView.h"
#include "results/SearchDriver.h"
#include "results/VolumeWorkspace.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;

namespace quillon {

class CXHtmlTree;
class QtWorkerHost;
class SaveDriver;

class VolumeScanDlg : public WizardDialog {
    Q_OBJECT

public:
    VolumeScanDlg(WizardContext& context, QWidget* owner, int creatorDialog);
    ~VolumeScanDlg() override;

    // Chooses the engine for the volume and starts the parse.
    void opened() override;

    // In Advanced mode, before the screen opens: what the advanced-input screen's
    // search found and the choice made among it, which this screen's engine parses
    // from.
    void useAdvancedInput(const AdvancedOffer& offer, const AdvancedChoice& choice);
    const std::optional<std::pair<AdvancedOffer, AdvancedChoice>>& advancedInput() const { return advanced; }

    CXHtmlTree* resultsTree() const { return tree; }
    CCheckListCtrl* resultsList() const { return list; }
    QLineEdit* volumeDataField() const { return volumeData; }
    QLineEdit* searchField() const { return search; }
    QPushButton* searchButton() const { return searchStart; }
    QLabel* hintText() const { return hint; }
    QCheckBox* deletedOnlyBox() const { return deletedOnly; }
    QPushButton* saveButton() const { return nextButton(); }
    QToolButton* pauseButton() const { return workerRow.pause; }
    QToolButton* resumeButton() const { return workerRow.resume; }
    QToolButton* stopButton() const { return workerRow.stop; }
    QProgressBar* progressBar() const { return workerRow.progress; }
    QLabel* statusText() const { return status; }
    QLabel* fileSizeText() const { return fileSize; }
    QLineEdit* outputFolderField() const { return outputFolder; }

    // A worker (parse, save or search) runs, or has not been waited for yet.
    bool busy() const override;
    bool showingSearchResults() const { return listShowsHits; }
    VolumeWorkspace& volumeWorkspace() { return workspace; }

protected:
    void nextPressed() override;  // Save
    void exitPressed() override;
    void closeConfirmed() override { exitPressed(); }

private:
    enum class Job { None, Parse, Save, Search };

    void buildControls();
    bool startParse();
    void startWorker(Job job, std::function<void()> work);
    void workerEnded();

    void searchPressed();
    bool haveOutputFolder();
    void startSave(std::function<void(SaveDriver&, const std::filesystem::path&)> save);
    void saveSingleFile(RecordRef file);

    // Tree and list events.
    void labelClicked(TreeItem item);
    void itemExpanding(TreeItem item);
    void itemDoubleClicked(TreeItem item);
    void treeBoxClicked();
    void listBoxClicked(int row, bool checked);
    void listCheckAll(bool checked);
    void listRowActivated(int row);
    void showDeletedOnly(bool only);
    // Whether the tree shows `item` while only deleted entries are shown.
    bool shownWhenDeletedOnly(TreeItem item) const;

    // The list as a folder's files (the rows' values are tree items) or as search hits
    // (engine records).
    void showFolderRows(const std::vector<ListRow>& rows);
    void queueHit(const SearchHit& hit);
    void addQueuedHits();
    void folderWalk(bool walking);
    CCheckListCtrl::Row listRow(const std::u16string& label, const RowTexts& texts, RecordRef record, qint64 data,
                                bool checked, bool deleted) const;

    QtIconProvider icons;
    VolumeWorkspace workspace;
    std::optional<std::pair<AdvancedOffer, AdvancedChoice>> advanced;
    std::optional<ResultsView> view;
    // 1 Standard, 2 Advanced, 3 Deep; -1 once the screen was left by EXIT.
    int recoveryMode = 0;
    bool listShowsHits = false;

    QtWorkerHost* host = nullptr;
    QtScreenWorker worker{this};
    Job running = Job::None;

    // The folders that hold a deleted entry somewhere below, found when first asked.
    std::optional<std::unordered_set<RecordRef>> foldersWithDeleted;

    std::mutex hitsMutex;
    std::vector<CCheckListCtrl::Row> pendingHits;

    CXHtmlTree* tree = nullptr;
    CCheckListCtrl* list = nullptr;
    QLineEdit* volumeData = nullptr;
    QLineEdit* search = nullptr;
    QPushButton* searchStart = nullptr;
    QLabel* hint = nullptr;
    QCheckBox* deletedOnly = nullptr;
    WorkerRow workerRow;
    QLabel* status = nullptr;
    QLabel* fileSize = nullptr;
    QLineEdit* outputFolder = nullptr;
};

}  // namespace quillon
