// The scan-mode screen: how volumes are to be found, and the export of the whole
// virtual disk to a flat image file.
#pragma once

#include <filesystem>
#include <string>

#include "app/QtScreenWorker.h"
#include "app/WizardDialog.h"
#include "base/WorkerControl.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;

namespace quillon {

class QtWorkerHost;

class DriveParsingModes : public WizardDialog {
    Q_OBJECT

public:
    DriveParsingModes(WizardContext& context, QWidget* owner, int creatorDialog);
    ~DriveParsingModes() override;

    QLabel* selectedDriveValue() const { return selectedDrive; }
    QCheckBox* saveImageBox() const { return saveImageCheck; }
    QPushButton* saveImageButton() const { return saveImage; }
    QLineEdit* outputPathField() const { return outputPath; }
    QRadioButton* standardScanButton() const { return standardScan; }
    QRadioButton* advanceScanButton() const { return advanceScan; }
    QCheckBox* gptFormatBox() const { return gptFormat; }
    QCheckBox* doNotSkipBox() const { return doNotSkip; }
    QCheckBox* customSettingBox() const { return customSetting; }
    QLineEdit* startingSectorField() const { return startingSector; }
    QLineEdit* endingSectorField() const { return endingSector; }
    QProgressBar* progressBar() const { return progress; }
    QPushButton* stopButton() const { return stop; }
    QLabel* statusText() const { return status; }
    bool exporting() const { return worker.running(); }

protected:
    void nextPressed() override;

private:
    void chooseScan(bool advance);
    void customSettingToggled(bool ticked);
    void saveDiskImage();
    void startExport(const std::filesystem::path& output);
    void exportEnded();
    void stopPressed();
    void setNavigationEnabled(bool enabled);

    QLabel* selectedDrive = nullptr;
    QCheckBox* saveImageCheck = nullptr;
    QLineEdit* outputPath = nullptr;
    QPushButton* saveImage = nullptr;
    QRadioButton* standardScan = nullptr;
    QRadioButton* advanceScan = nullptr;
    QCheckBox* gptFormat = nullptr;
    QCheckBox* doNotSkip = nullptr;
    QCheckBox* customSetting = nullptr;
    QLabel* startingLabel = nullptr;
    QLabel* endingLabel = nullptr;
    QLineEdit* startingSector = nullptr;
    QLineEdit* endingSector = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* stop = nullptr;
    QLabel* status = nullptr;

    // The image chosen on the first screen, shown beside "Currently Selected Drive :".
    std::string imagePath;
    QtWorkerHost* host = nullptr;
    QtScreenWorker worker{this};
    // The serial of the reader the export reads (0: none); destroyed when it ends.
    std::uint64_t exportReader = 0;
    WorkerControl exportControl;
    // The output path was typed: the export uses it instead of asking for a folder.
    bool outputTyped = false;
};

}  // namespace quillon
