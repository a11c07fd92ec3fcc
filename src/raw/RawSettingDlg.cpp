// The signature settings screen.
#include "raw/RawSettingDlg.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "base/MessageService.h"
#include "app/WizardDialog.h"
#include "raw/SignatureCatalogue.h"

namespace quillon {

// Builds the form from top to bottom: a caption, the grid of fields each with a help button, the
// read-only path row, then Save, OK and Cancel. chooseFile is public, so it can be replaced after
// construction and before "..." is pressed.
RawSettingDlg::RawSettingDlg(MessageService& messages, QWidget* parent) : QDialog(parent), messages(messages) {
    // The default chooser asks for a save name and offers .txt files. Cancelling gives an empty
    // string, which browsePressed treats as a failure.
    chooseFile = [](QWidget* owner) {
        return QFileDialog::getSaveFileName(owner, QString(), QString(), QStringLiteral("Text Files (*.txt)"));
    };
    setWindowTitle(kApplicationTitle);
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("Setting"), this);
    caption->setStyleSheet(QStringLiteral("font-weight: 600"));
    layout->addWidget(caption);

    auto* fields = new QGroupBox(QStringLiteral("File Setting:"), this);
    auto* grid = new QGridLayout(fields);
    // Each addField call takes the next free grid row. The order of these calls is therefore both
    // the order of the rows on screen and the order of helpButtons().
    extension = addField(grid, QStringLiteral("File Extention :"),
                         QStringLiteral("Enter file extention .\n Example 'jpg','mp3','avi',..etc.\n Do not put a "
                                        "dot(.) before extention(i.e .mp3)"));
    startSignature = addField(grid, QStringLiteral("Starting Signature :"),
                              QStringLiteral("here enter the file signature that happens to be in the starting of the "
                                             "file.\n example 0x89,0x50,0x4E,0x47  for png File"));
    startOffset = addField(grid, QStringLiteral("Starting Signature Offset:"),
                           QStringLiteral("Here enter offset of starting signature in File.Value should be less than "
                                          "512.By default its zero."));
    endSignature = addField(grid, QStringLiteral("Ending Signature :"),
                            QStringLiteral("here enter the file signature that happens to be in the end of the file.\n "
                                           "Example 0x49,0x45,0x4E,0x44,0xAE,0x42,0x60,0x82 for png File.\n its "
                                           "optional Field .you can leave it if you dont know ."));
    sizeOffset = addField(grid, QStringLiteral("Offset to Size Byte :"),
                          QStringLiteral("if  the size of file is given in the header and you know its offset please "
                                         "enter that offset here.\n its optional Field .you can leave it if you don't "
                                         "know."));
    sizeBytes = addField(grid, QStringLiteral("Number Of Bytes In Size :"),
                         QStringLiteral("if  you know how many bytes represents size please enter that number of bytes "
                                        " here.\n its optional Field .you can leave it ifyou  don't know."));
    // The checkbox is not a line edit, so it is placed by hand rather than through addField. It
    // spans columns 0 and 1, which leaves its help button in column 2 like every other row.
    const int boxRow = grid->rowCount();
    includesHeader = new QCheckBox(QStringLiteral("Size includes header size"), fields);
    grid->addWidget(includesHeader, boxRow, 0, 1, 2);
    // This help button is created between those of the size fields and the header field, so its
    // place in helps still follows the top-to-bottom order on screen.
    grid->addWidget(helpButton(QStringLiteral("check this checkbox if the size alkso includes the header size else "
                                              "leave it.\n its optional Field .you can leave it if you don't know.")),
                    boxRow, 2);
    headerSize = addField(grid, QStringLiteral("Header size :"),
                          QStringLiteral("please enter the header size in bytes here.\n its optional Field .you can "
                                         "leave it if you don't know."));
    skipSize = addField(grid, QStringLiteral("Size_to_skip_WhileParsing :"),
                        QStringLiteral("when we find the file signature you mentioned  above we can skip further file "
                                       "scanning by an amount you enter here.\n For example mp3 are generally greater "
                                       "then 2 mb .so you can enter 2097152 bytes here.\n its optional Field .you can "
                                       "leave it ."));
    approxSize = addField(grid, QStringLiteral("Approx file size :"),
                          QStringLiteral("Enter approx file size here.\n its optional Field .you can leave it if you "
                                         "don't know."));
    category = addField(grid, QStringLiteral("Put Under Category :"),
                        QStringLiteral("Enter the name of category you want to put these files under"));
    layout->addWidget(fields);

    auto* where = new QGroupBox(QStringLiteral("Select Path to Save Entries"), this);
    auto* whereRow = new QHBoxLayout(where);
    path = new QLineEdit(where);
    // Read-only because it only ever shows the file that "..." created, so what it shows and
    // `catalogue` never differ.
    path->setReadOnly(true);
    browse = new QPushButton(QStringLiteral("..."), where);
    // A QDialog otherwise makes push buttons auto-default, and Enter in a line edit would then
    // press one. With auto-default off, Enter presses none of them.
    browse->setAutoDefault(false);
    whereRow->addWidget(path, 1);
    whereRow->addWidget(browse);
    layout->addWidget(where);

    auto* buttons = new QHBoxLayout;
    save = new QPushButton(QStringLiteral("Save"), this);
    ok = new QPushButton(QStringLiteral("OK"), this);
    cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // The same for the three bottom buttons, so typing in a field never saves the form or closes
    // the dialog.
    for (QPushButton* button : {save, ok, cancel}) button->setAutoDefault(false);
    buttons->addWidget(save);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // Save appends a record and leaves the dialog open, so several records can be saved in one
    // session. OK and Cancel only close the dialog; neither of them saves.
    connect(browse, &QPushButton::clicked, this, &RawSettingDlg::browsePressed);
    connect(save, &QPushButton::clicked, this, &RawSettingDlg::savePressed);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Adds one row at the bottom of the grid: the label in column 0, the edit in column 1 and the help
// button in column 2. The label and the edit are parented to the group box that holds the grid, so
// Qt deletes them together with the dialog.
QLineEdit* RawSettingDlg::addField(QGridLayout* grid, const QString& label, const QString& help) {
    const int row = grid->rowCount();
    auto* field = new QLineEdit(grid->parentWidget());
    field->setMinimumWidth(300);
    grid->addWidget(new QLabel(label, grid->parentWidget()), row, 0);
    grid->addWidget(field, row, 1);
    grid->addWidget(helpButton(help), row, 2);
    return field;
}

// A small button that only shows its tooltip again when pressed.
QToolButton* RawSettingDlg::helpButton(const QString& help) {
    auto* button = new QToolButton(this);
    button->setText(QStringLiteral("?"));
    button->setToolTip(help);
    // The point is mapped to screen coordinates, so the tooltip opens just under the button's
    // bottom-left corner.
    connect(button, &QToolButton::clicked, this,
            [button] { QToolTip::showText(button->mapToGlobal(button->rect().bottomLeft()), button->toolTip(), button); });
    // Every call comes from the constructor in row order, so helps ends up listed from top to
    // bottom.
    helps.push_back(button);
    return button;
}

// The chosen file is created afresh: an existing one is emptied.
void RawSettingDlg::browsePressed() {
    // An empty chooseFile counts the same as a cancelled dialog. Both give an empty name, which
    // gets the same message as a file that cannot be opened.
    const QString chosen = chooseFile ? chooseFile(this) : QString();
    QFile file(chosen);
    // Opening with Truncate creates the file or empties it. The QFile closes at the end of scope,
    // so the file is left at zero bytes, and appendRecord then gives the first saved record index
    // 0 (0 / 173 = 0).
    if (chosen.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        messages.information("File can not be created");
        return;
    }
    // These fields change only on success, so a failed pick keeps the previously chosen file in
    // use.
    catalogue = chosen;
    path->setText(chosen);
}

// Copies each field as it was typed. The extension and the category are taken as UTF-16, the
// signatures as std::string text, and the numeric fields pass through formNumber.
CatalogueForm RawSettingDlg::form() const {
    CatalogueForm entered;
    entered.extension = extension->text().toStdU16String();
    entered.startSignature = startSignature->text().toStdString();
    entered.startOffset = formNumber(startOffset->text().toStdString());
    entered.endSignature = endSignature->text().toStdString();
    entered.sizeFieldOffset = formNumber(sizeOffset->text().toStdString());
    entered.sizeFieldWidth = formNumber(sizeBytes->text().toStdString());
    entered.headerSize = formNumber(headerSize->text().toStdString());
    entered.sizeIncludesHeader = includesHeader->isChecked();
    entered.skipSize = formNumber(skipSize->text().toStdString());
    entered.approxSize = formNumber(approxSize->text().toStdString());
    entered.category = category->text().toStdU16String();
    return entered;
}

void RawSettingDlg::savePressed() {
    // Until "..." has created a file, Save writes nothing anywhere.
    if (catalogue.isEmpty()) {
        messages.information("Select valid file to save the entries.");
        return;
    }
    // QFile::encodeName turns the name into the local 8-bit form for the std::filesystem path.
    // Whatever message appendRecord returns, success or refusal, is shown as it stands, and the
    // fields keep their contents either way.
    messages.information(appendRecord(QFile::encodeName(catalogue).toStdString(), form()).message);
}

}  // namespace quillon
