// The first screen: the image file and what it says about itself.
#include "app/VhdInputDialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "app/DriveParsingModes.h"
#include "app/ImageInformation.h"
#include "app/WizardState.h"
#include "base/WorkerHost.h"
#include "disk/openImage.h"

namespace quillon {

namespace {

// A typed path is read only after 300 ms without an edit; each edit restarts the single-shot
// timer, so it fires once, after the last keystroke.
constexpr int kTypingPauseMs = 300;

// Keeps what the readers say instead of showing it: the screen shows it in place.
class RefusalRecorder : public WorkerHost {
public:
    // Only the last message is kept; when openImage refuses an image, readChosenImage shows this
    // text in the problem label.
    void message(const std::string& text) override { said = text; }
    std::string said;
};

}  // namespace

QString imageFileFilter() {
    // Groups are separated by ";;", each a caption followed by its patterns in parentheses; the
    // dialog offers them in this order.
    return QStringLiteral(
        "Disk images (*.vhd *.vhdx *.vdi *.vmdk *.qcow2 *.qcow *.e01 *.ex01 *.001 *.img *.dd *.raw);;"
        ".VHD Files (*vhd);;"
        "All files (*)");
}

VhdInputDialog::VhdInputDialog(WizardContext& context, QWidget* owner)
    : WizardDialog(context, owner, 0), typingPause(new QTimer(this)) {
    auto* layout = new QVBoxLayout(this);

    auto* kinds = new QHBoxLayout;
    dynamicDisk = new QRadioButton(QStringLiteral("Dynamic Disk"), this);
    fixedDisk = new QRadioButton(QStringLiteral("Fixed Disk"), this);
    // Dynamic stays the default choice until a VHD footer says fixed, or the user picks Fixed
    // Disk.
    dynamicDisk->setChecked(true);
    kinds->addWidget(dynamicDisk);
    kinds->addSpacing(24);
    kinds->addWidget(fixedDisk);
    kinds->addStretch(1);
    layout->addLayout(kinds);

    auto* pathGroup = new QGroupBox(QStringLiteral("File Path:"), this);
    auto* pathRow = new QHBoxLayout(pathGroup);
    path = new QLineEdit(pathGroup);
    path->setMinimumWidth(360);
    path->setClearButtonEnabled(true);
    browse = new QPushButton(QStringLiteral("..."), pathGroup);
    // Wide enough for four dots plus 24 pixels of padding, so the button stays small beside the
    // stretching path field.
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 24);
    pathRow->addWidget(path, 1);
    pathRow->addWidget(browse);
    layout->addWidget(pathGroup);

    informationGroup = new QGroupBox(QStringLiteral("File Information:"), this);
    auto* information = new QVBoxLayout(informationGroup);
    grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setColumnStretch(1, 1);
    information->addLayout(grid);
    problem = new QLabel(informationGroup);
    problem->setWordWrap(true);
    problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problem->setStyleSheet(QStringLiteral("color: #b3261e"));
    problem->hide();
    information->addWidget(problem);
    // Room for the five rows of a VHD, so the screen does not jump when they appear.
    informationGroup->setMinimumHeight(5 * (fontMetrics().height() + 8) + 24);
    layout->addWidget(informationGroup);
    layout->addStretch(1);
    layout->addLayout(makeButtonRow(false));

    typingPause->setSingleShot(true);
    typingPause->setInterval(kTypingPauseMs);
    connect(dynamicDisk, &QRadioButton::clicked, this, [this] { chooseDiskKind(false); });
    connect(fixedDisk, &QRadioButton::clicked, this, [this] { chooseDiskKind(true); });
    connect(browse, &QPushButton::clicked, this, &VhdInputDialog::browseForImage);
    // textEdited fires only for user edits, not for setText; a path picked with "..." is read
    // straight away by takeImage, not through the timer.
    connect(path, &QLineEdit::textEdited, typingPause, qOverload<>(&QTimer::start));
    connect(typingPause, &QTimer::timeout, this, &VhdInputDialog::readChosenImage);
    // Enter in the path field goes on, once the image it names is read.
    connect(path, &QLineEdit::returnPressed, this, [this] {
        // Next is disabled only while the named image is refused, so Enter does nothing until a
        // readable or not-yet-existing path is in the field.
        if (nextButton()->isEnabled()) nextPressed();
    });
    path->setFocus();
}

// False while a problem is shown, because showProblem empties the rows first.
bool VhdInputDialog::informationShown() const { return !labels.empty() && !labels.front()->isHidden(); }

void VhdInputDialog::clearInformation() {
    // Deleting each widget also takes it out of the grid, so the next showRows starts again at row
    // 0.
    for (QLabel* label : labels) delete label;
    for (QLabel* value : values) delete value;
    labels.clear();
    values.clear();
    problem->hide();
    problem->clear();
}

void VhdInputDialog::showRows(const std::vector<std::pair<std::string, std::string>>& rows) {
    clearInformation();
    for (const auto& [caption, text] : rows) {
        auto* label = new QLabel(QString::fromStdString(caption), informationGroup);
        auto* value = new QLabel(QString::fromStdString(text), informationGroup);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        // The row index is the count so far, so rows keep the order given; the third pair lands at
        // grid row 2.
        const int row = static_cast<int>(labels.size());
        grid->addWidget(label, row, 0, Qt::AlignTop);
        grid->addWidget(value, row, 1);
        label->show();
        value->show();
        labels.push_back(label);
        values.push_back(value);
    }
}

void VhdInputDialog::showProblem(const QString& text) {
    clearInformation();
    problem->setText(text);
    problem->show();
}

// Either kind empties the path; a fixed disk also clears what was shown and lets Next on.
void VhdInputDialog::chooseDiskKind(bool fixed) {
    (fixed ? fixedDisk : dynamicDisk)->setChecked(true);
    (fixed ? dynamicDisk : fixedDisk)->setChecked(false);
    // clear() does not emit textEdited, and the timer is stopped, so no read of the old text is
    // still pending.
    path->clear();
    typingPause->stop();
    if (!fixed) return;
    clearInformation();
    // With Fixed Disk, Next is on even with an empty path; nextPressed then asks for a valid path.
    nextButton()->setEnabled(true);
}

void VhdInputDialog::browseForImage() {
    const QString chosen = context.chooseImage(this);
    if (chosen.isEmpty()) return;
    takeImage(chosen);
}

void VhdInputDialog::takeImage(const QString& chosen) {
    path->setText(chosen);
    readChosenImage();
}

void VhdInputDialog::readChosenImage() {
    typingPause->stop();
    const QString chosen = path->text();
    // Recorded before any check, even for an empty or missing path, so nextPressed does not read
    // the same text twice.
    readPath = chosen;
    // Everything is re-enabled first; only a refused image disables Next, and only a non-VHD image
    // disables the kind buttons.
    nextButton()->setEnabled(true);
    dynamicDisk->setEnabled(true);
    fixedDisk->setEnabled(true);
    // A path that names nothing yet is left to Next, which says so.
    if (chosen.isEmpty() || !QFileInfo::exists(chosen)) {
        clearInformation();
        return;
    }
    RefusalRecorder refusal;
    const auto reader = openImage(hostPath(chosen), refusal);
    if (!reader) {
        showProblem(QString::fromStdString(refusal.said));
        nextButton()->setEnabled(false);
        return;
    }
    const std::int32_t kind = imageKindOf(*reader);
    // The kind of a VHD is what its footer says; other formats have none.
    if (kind == kOtherImage) {
        dynamicDisk->setEnabled(false);
        fixedDisk->setEnabled(false);
    } else {
        (kind == kFixedVhd ? fixedDisk : dynamicDisk)->setChecked(true);
    }
    // The wizard state changes only for a readable image; an empty, missing or refused path leaves
    // the earlier values.
    state.imageKind = kind;
    state.imageChosen = true;
    state.imagePath = hostPath(chosen).string();
    showRows(imageInformation(*reader));
}

void VhdInputDialog::nextPressed() {
    // If the text changed since the last read, or a read is still waiting on the timer, it is read
    // now; typing a path and pressing Next within 300 ms still reads it first.
    if (path->text() != readPath || typingPause->isActive()) readChosenImage();
    if (!nextButton()->isEnabled()) return;
    std::error_code error;
    const std::filesystem::path chosen = hostPath(path->text());
    // Checked again because a missing path passes readChosenImage with Next enabled, and the file
    // may be gone since it was read.
    if (chosen.empty() || !std::filesystem::exists(chosen, error)) {
        information("Please select valid path to continue the recovery process.");
        return;
    }
    state.imagePath = chosen.string();
    // The next screen is given kImageSelectionDialog as the screen that created it.
    openNext(new DriveParsingModes(context, this, kImageSelectionDialog));
}

}  // namespace quillon
