// The signature settings screen: writes one catalogue record per Save into the
// catalogue file the user creates with "...".
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quillon {

class MessageService;
struct CatalogueForm;

// The accessors return widgets that the dialog owns through Qt's parent chain. Callers may use
// them while the dialog lives but must not delete them.
class RawSettingDlg : public QDialog {
    Q_OBJECT

public:
    // `messages` is kept as a reference, so the MessageService must outlive the dialog.
    RawSettingDlg(MessageService& messages, QWidget* parent = nullptr);

    // The save-file dialog for the catalogue; empty when cancelled.
    std::function<QString(QWidget* parent)> chooseFile;

    QLineEdit* extensionField() const { return extension; }
    QLineEdit* startSignatureField() const { return startSignature; }
    QLineEdit* endSignatureField() const { return endSignature; }
    QLineEdit* sizeOffsetField() const { return sizeOffset; }
    QLineEdit* sizeBytesField() const { return sizeBytes; }
    QCheckBox* includesHeaderBox() const { return includesHeader; }
    QLineEdit* headerSizeField() const { return headerSize; }
    QLineEdit* skipSizeField() const { return skipSize; }
    QLineEdit* approxSizeField() const { return approxSize; }
    QLineEdit* categoryField() const { return category; }
    QLineEdit* pathField() const { return path; }
    QPushButton* browseButton() const { return browse; }
    QPushButton* saveButton() const { return save; }
    // The help buttons beside the fields, top to bottom.
    const std::vector<QToolButton*>& helpButtons() const { return helps; }

private:
    // The constructor calls addField and helpButton in row order; that order fixes both the grid
    // layout and the order of helps.
    QLineEdit* addField(QGridLayout* grid, const QString& label, const QString& help);
    QToolButton* helpButton(const QString& help);
    // Wired to "..." and to Save in the constructor. savePressed depends on `catalogue`, which
    // only browsePressed sets.
    void browsePressed();
    void savePressed();
    CatalogueForm form() const;

    MessageService& messages;
    QString catalogue;  // the file "..." created; empty until then
    // The help buttons in the order they were created, which is top to bottom.
    std::vector<QToolButton*> helps;
    // All of these stay null until the constructor creates them, and each is set only once.
    QLineEdit* extension = nullptr;
    QLineEdit* startSignature = nullptr;
    QLineEdit* startOffset = nullptr;
    QLineEdit* endSignature = nullptr;
    QLineEdit* sizeOffset = nullptr;
    QLineEdit* sizeBytes = nullptr;
    QCheckBox* includesHeader = nullptr;
    QLineEdit* headerSize = nullptr;
    QLineEdit* skipSize = nullptr;
    QLineEdit* approxSize = nullptr;
    QLineEdit* category = nullptr;
    QLineEdit* path = nullptr;
    QPushButton* browse = nullptr;
    QPushButton* save = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

}  // namespace quillon
