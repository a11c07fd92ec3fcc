// The recovery-mode screen: "Standard", "Advanced" or "Deep", as far as the chosen
// volume's file system allows, and the inputs of the advanced mode.
#pragma once


#include "app/WizardDialog.h"
#include "fs/RecoveryEngine.h"
#include "volumes/VolumeInfo.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace quillon {

class ParceModeNtfsDlg : public WizardDialog {
    Q_OBJECT

public:
    ParceModeNtfsDlg(WizardContext& context, QWidget* owner, int creatorDialog);

    QRadioButton* standardButton() const { return standard; }
    QRadioButton* advancedButton() const { return advanced; }
    QRadioButton* deepButton() const { return deep; }
    QLineEdit* maxFileSystemsField() const { return maxFileSystems; }
    QCheckBox* driveFormattedBox() const { return driveFormatted; }
    const VolumeInfo& volume() const { return chosen; }

protected:
    void nextPressed() override;

private:
    void chooseMode(RecoveryMode mode);

    VolumeInfo chosen;
    // The first three characters of the volume's FILE_SYSTEM text.
    QString kindPrefix;

    QRadioButton* standard = nullptr;
    QRadioButton* advanced = nullptr;
    QRadioButton* deep = nullptr;
    QLabel* maxLabel = nullptr;
    QLineEdit* maxFileSystems = nullptr;
    QLabel* maxNote = nullptr;
    QCheckBox* driveFormatted = nullptr;
};

}  // namespace quillon
