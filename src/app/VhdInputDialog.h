// The first screen: the kind of VHD, the image file, and what its footer says.
#pragma once

#include <array>

#include "app/WizardDialog.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace quillon {

class VhdInputDialog : public WizardDialog {
    Q_OBJECT

public:
    VhdInputDialog(WizardContext& context, QWidget* owner = nullptr);

    QRadioButton* dynamicDiskButton() const { return dynamicDisk; }
    QRadioButton* fixedDiskButton() const { return fixedDisk; }
    QLineEdit* pathField() const { return path; }
    QPushButton* browseButton() const { return browse; }
    // The information area: the five labels and their values.
    QLabel* informationLabel(int row) const { return labels.at(row); }
    QLabel* informationValue(int row) const { return values.at(row); }
    bool informationShown() const;
    // The image as if picked with "...": its path and what its footer says. Given
    // from outside (the command line), a fixed image ticks "Fixed Disk" itself.
    void takeImage(const QString& chosen);

protected:
    void nextPressed() override;
    MessageService::Icon closeQuestionIcon() const override { return MessageService::Icon::Information; }

private:
    void chooseDynamicDisk();
    void chooseFixedDisk();
    void browseForImage();
    void pickImage(const QString& chosen);
    // Fills the information area from the image's footer; false when it shows nothing.
    bool showFileInformation(const QString& imagePath, std::int32_t kind);
    void setInformationVisible(bool visible);

    QRadioButton* dynamicDisk = nullptr;
    QRadioButton* fixedDisk = nullptr;
    QLineEdit* path = nullptr;
    QPushButton* browse = nullptr;
    QGroupBox* informationGroup = nullptr;
    std::array<QLabel*, 5> labels{};
    std::array<QLabel*, 5> values{};
};

}  // namespace quillon
