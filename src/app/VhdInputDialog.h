// The first screen: the image file, picked or typed, read by whatever reader its
// content calls for, and what the image says about itself. For a VHD the "Dynamic
// Disk"/"Fixed Disk" choice follows its footer.
#pragma once

#include <QString>
#include <vector>

#include "app/WizardDialog.h"

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimer;

namespace quillon {

// The open-file dialog's filter: every format the core reads, then VHD alone, then all.
QString imageFileFilter();

class VhdInputDialog : public WizardDialog {
    Q_OBJECT

public:
    VhdInputDialog(WizardContext& context, QWidget* owner = nullptr);

    QRadioButton* dynamicDiskButton() const { return dynamicDisk; }
    QRadioButton* fixedDiskButton() const { return fixedDisk; }
    QLineEdit* pathField() const { return path; }
    QPushButton* browseButton() const { return browse; }
    // The information area: a label and a value per row, and why an image cannot be read.
    int informationRowCount() const { return static_cast<int>(labels.size()); }
    QLabel* informationLabel(int row) const { return labels.at(static_cast<std::size_t>(row)); }
    QLabel* informationValue(int row) const { return values.at(static_cast<std::size_t>(row)); }
    QLabel* problemText() const { return problem; }
    bool informationShown() const;
    // The image as if picked with "...": its path, and what reading it says.
    void takeImage(const QString& chosen);

protected:
    void nextPressed() override;
    MessageService::Icon closeQuestionIcon() const override { return MessageService::Icon::Information; }

private:
    void chooseDiskKind(bool fixed);
    void browseForImage();
    // Reads the image the path field names and shows what it says, or why it
    // cannot be read (Next waits for a readable image).
    void readChosenImage();
    void showRows(const std::vector<std::pair<std::string, std::string>>& rows);
    void showProblem(const QString& text);
    void clearInformation();

    QRadioButton* dynamicDisk = nullptr;
    QRadioButton* fixedDisk = nullptr;
    QLineEdit* path = nullptr;
    QPushButton* browse = nullptr;
    QGroupBox* informationGroup = nullptr;
    QGridLayout* grid = nullptr;
    std::vector<QLabel*> labels;
    std::vector<QLabel*> values;
    QLabel* problem = nullptr;
    // A typed path is read once the typing pauses.
    QTimer* typingPause = nullptr;
    // The path whose information is shown (or refused).
    QString readPath;
};

}  // namespace quillon
