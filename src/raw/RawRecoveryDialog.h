// The raw recovery screen: reads the signature catalogues, carves the chosen volume on
// a worker, lists the found files by category and saves the checked ones.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/QtScreenWorker.h"
#include "app/WizardDialog.h"
#include "base/WorkerControl.h"
#include "controls/CheckTree.h"
#include "controls/QtIconProvider.h"
#include "raw/SignatureKey.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableWidget;
class QToolButton;

namespace quillon {

class CXHtmlTree;
class FreeSpaceReader;
class QtWorkerHost;
class myJpg;
class readWriteInterface;

class RawRecoveryDialog : public WizardDialog {
    Q_OBJECT

public:
    RawRecoveryDialog(WizardContext& context, QWidget* owner, int creatorDialog);
    ~RawRecoveryDialog() override;

    // The open-file dialog for a catalogue; empty when cancelled.
    std::function<QString(QWidget* parent)> chooseCatalogue;
    // The settings screen, shown modally.
    std::function<void(QWidget* parent)> openSettings;

    // "FileSetting.txt" beside the program unless set otherwise before Parse.
    void setDefaultCataloguePath(const QString& path);
    const QString& defaultCataloguePath() const { return defaultCatalogue; }

    CXHtmlTree* resultsTree() const { return tree; }
    CheckTree& treeModel() { return model; }
    QTableWidget* filesList() const { return list; }
    QLineEdit* catalogueField() const { return cataloguePath; }
    QPushButton* browseButton() const { return browse; }
    QPushButton* parseButton() const { return parse; }
    QCheckBox* loadDefaultBox() const { return loadDefault; }
    QCheckBox* unallocatedBox() const { return unallocatedOnly; }
    QPushButton* settingButton() const { return setting; }
    QLabel* instructionsText() const { return instructions; }
    QLabel* settingHint() const { return hint; }
    QPushButton* saveButton() const { return nextButton(); }
    QToolButton* pauseButton() const { return workerRow.pause; }
    QToolButton* resumeButton() const { return workerRow.resume; }
    QToolButton* stopButton() const { return workerRow.stop; }
    QProgressBar* progressBar() const { return workerRow.progress; }
    QLabel* statusText() const { return status; }
    const myJpg* carvingEngine() const { return engine.get(); }
    bool busy() const override { return isBusy || worker.running(); }

protected:
    void nextPressed() override;  // Save
    void exitPressed() override;
    void closeConfirmed() override { exitPressed(); }

private:
    void buildControls();

    void browsePressed();
    void settingPressed();
    void parsePressed();
    // Parse gives up before carving: the screen as it was, with `enableAll` also
    // giving back "..." and the path field.
    void parseEnded(bool enableAll);
    void startWorker(std::function<void()> work, bool carving);
    void workerEnded();
    void labelClicked(TreeItem item);
    void fileRowClicked(int row);

    QtIconProvider icons;
    CheckTree model;
    WorkerControl control;
    QtWorkerHost* host = nullptr;
    // A logical volume's reader over the disk's, which maps its segments.
    std::unique_ptr<readWriteInterface> volumeReader;
    std::unique_ptr<myJpg> engine;
    // The volume's free space, when only that is carved; the engine reads through it.
    std::unique_ptr<FreeSpaceReader> freeSpace;
    readWriteInterface& carvedReader();
    CarveSettings settings;
    QString defaultCatalogue;
    std::filesystem::path outputFolder;
    QtScreenWorker worker{this};
    bool isBusy = false;
    bool carvingRuns = false;

    CXHtmlTree* tree = nullptr;
    QTableWidget* list = nullptr;
    QLabel* instructions = nullptr;
    QLineEdit* cataloguePath = nullptr;
    QPushButton* browse = nullptr;
    QPushButton* parse = nullptr;
    QCheckBox* loadDefault = nullptr;
    QCheckBox* unallocatedOnly = nullptr;
    QPushButton* setting = nullptr;
    QLabel* hint = nullptr;
    WorkerRow workerRow;
    QLabel* status = nullptr;
};

}  // namespace quillon
