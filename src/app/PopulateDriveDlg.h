// The volume list screen: the volumes of the virtual disk from its partition tables
// (on this thread) or from a deep scan (on a worker), custom volumes and overrides.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/QtScreenWorker.h"
#include "app/WizardDialog.h"
#include "volumes/VolumeInfo.h"

class QAbstractSpinBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QTableWidget;

namespace quillon {

class Partition;
class readWriteInterface;
class QtWorkerHost;
class SectorSpinBox;

class PopulateDriveDlg : public WizardDialog {
    Q_OBJECT

public:
    enum Column { kVolumeColumn, kFileSystemColumn, kSizeColumn, kStartColumn };

    PopulateDriveDlg(WizardContext& context, QWidget* owner, int creatorDialog);
    ~PopulateDriveDlg() override;

    // Scans the disk as the scan-mode screen asked.
    void opened() override;

    QTableWidget* volumeList() const { return list; }
    QPushButton* filterButton() const { return filter; }
    QPushButton* addCustomButton() const { return addCustom; }
    QCheckBox* customSettingsBox() const { return customBox; }
    QLabel* selectedVolumeValue() const { return selectedValue; }
    QAbstractSpinBox* startSectorField() const;
    QAbstractSpinBox* endSectorField() const;
    QComboBox* fileSystemChoice() const { return fileSystems; }
    QProgressBar* progressBar() const { return progress; }
    QPushButton* stopButton() const { return stop; }
    QLabel* statusText() const { return status; }
    bool scanning() const { return worker.running(); }
    bool rawChosen() const { return rawRoute; }
    // The screen's rows, in the order the scan found them. Tests fill it to reach
    // rows no fixture disk gives.
    std::vector<VolumeInfo>& rowArray() { return rows; }

protected:
    void nextPressed() override;
    void backPressed() override;
    void exitPressed() override { endProgram(true); }

private:
    void runStandardScan();
    void runDeepScan();
    void deepScanEnded();
    void stopWorker();
    void stopPressed();
    readWriteInterface* freshReader();
    void destroyOwnReader();

    void clearList();
    void addListItem(const VolumeInfo& row, int at);
    void filterEntries();
    void addCustomVolume();
    void customSettingsToggled(bool ticked);
    void itemSelected();
    void itemClicked(int row);
    int selectedRow() const;

    // Copied from the wizard state when the screen is made.
    const std::int32_t scanMode;
    const bool gptFormat;
    const bool doNotSkipVolumeSize;
    const std::int64_t customStartSector;
    const std::int64_t customEndSector;

    std::vector<VolumeInfo> rows;
    // Each list item's own row, in list order; Next and the custom settings change
    // these, never the scan's array.
    std::vector<VolumeInfo> listed;
    std::unique_ptr<Partition> partition;
    // The serial of the reader this screen put into the wizard state (0: none); a
    // later screen's reader is not this screen's to destroy.
    std::uint64_t ownReader = 0;
    bool rawRoute = false;

    QTableWidget* list = nullptr;
    QPushButton* filter = nullptr;
    QPushButton* addCustom = nullptr;
    QCheckBox* customBox = nullptr;
    QLabel* selectedLabel = nullptr;
    QLabel* selectedValue = nullptr;
    QLabel* startLabel = nullptr;
    QLabel* endLabel = nullptr;
    QLabel* fileSystemLabel = nullptr;
    SectorSpinBox* startField = nullptr;
    SectorSpinBox* endField = nullptr;
    QComboBox* fileSystems = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* stop = nullptr;
    QLabel* status = nullptr;

    QtWorkerHost* host = nullptr;
    QtScreenWorker worker{this};
};

}  // namespace quillon
