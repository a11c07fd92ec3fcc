// The recovery-mode screen.
#include "app/ParceModeNtfsDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

#include "app/advanceOptions.h"
#include "app/WizardState.h"
#include "results/VolumeScanDlg.h"

namespace quillon {

// Lays out the three modes, with the Advanced inputs indented beneath Advanced. It reads the
// chosen volume from state, hides the modes its file system does not allow, and starts in
// Standard. The clicks and the formatted box then write straight into the wizard state.
ParceModeNtfsDlg::ParceModeNtfsDlg(WizardContext& context, QWidget* owner, int creatorDialog)
    : WizardDialog(context, owner, creatorDialog) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Select Recovery Mode:"), this);
    auto* grid = new QGridLayout(group);
    grid->setColumnMinimumWidth(0, 20);
    standard = new QRadioButton(QStringLiteral("Standard"), group);
    advanced = new QRadioButton(QStringLiteral("Advanced"), group);
    deep = new QRadioButton(QStringLiteral("Deep"), group);
    maxLabel = new QLabel(QStringLiteral("Please Enter Max File Systems to Find :"), group);
    maxFileSystems = new QLineEdit(group);
    // Only up to nine digits are accepted, so the field is either empty or at most 999999999. That
    // keeps the value well inside the clamp applied in nextPressed.
    maxFileSystems->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this));
    maxFileSystems->setAlignment(Qt::AlignRight);
    // The field is sized for six digits plus padding, so longer entries scroll inside it.
    maxFileSystems->setFixedWidth(maxFileSystems->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    maxNote = new QLabel(QStringLiteral("( By  Default  it's  = 3 )"), group);
    driveFormatted = new QCheckBox(QStringLiteral("Is Drive Formated..?"), group);
    grid->addWidget(standard, 0, 0, 1, 5);
    grid->addWidget(advanced, 1, 0, 1, 5);
    grid->addWidget(maxLabel, 2, 1);
    grid->addWidget(maxFileSystems, 2, 2);
    grid->addWidget(maxNote, 2, 3);
    grid->addWidget(driveFormatted, 3, 1, 1, 3);
    grid->addWidget(deep, 4, 0, 1, 5);
    grid->setColumnStretch(4, 1);
    layout->addWidget(group);
    layout->addStretch(1);
    layout->addLayout(makeButtonRow(true));

    maxFileSystems->setText(QString::number(kDefaultMaxFileSystems));
    // The volume is taken only when the screen was opened from the volume list and a volume is
    // selected. Otherwise chosen stays default-constructed, and the prefix comes from its
    // fileSystem.
    if (creator == kVolumeListDialog && state.selectedVolume) chosen = *state.selectedVolume;
    // Takes the first three characters, for example "fat32" gives "fat", "exFAT" gives "exF" and
    // "ntfs" gives "ntf".
    kindPrefix = QString::fromStdString(chosen.fileSystem).left(3);

    // Which modes make sense for the volume's kind.
    const auto is = [this](const char* prefix) {
        // The comparison ignores case, so "FAT16" matches "fat" and "hfs+" matches "HFS".
        return kindPrefix.compare(QLatin1String(prefix), Qt::CaseInsensitive) == 0;
    };
    // ext offers only Standard, FAT and exFAT drop Deep, and HFS drops Advanced. Every other
    // prefix, such as "ntf", keeps all three modes.
    if (is("ext")) {
        advanced->hide();
        deep->hide();
    } else if (is("fat") || is("exF")) {
        deep->hide();
    } else if (is("HFS")) {
        advanced->hide();
    }
    // Choosing Standard here also writes state.recoveryMode, so the state agrees with the ticked
    // button before any click.
    chooseMode(RecoveryMode::Standard);

    connect(standard, &QRadioButton::clicked, this, [this] { chooseMode(RecoveryMode::Standard); });
    connect(advanced, &QRadioButton::clicked, this, [this] { chooseMode(RecoveryMode::Advanced); });
    connect(deep, &QRadioButton::clicked, this, [this] { chooseMode(RecoveryMode::Deep); });
    connect(driveFormatted, &QCheckBox::toggled, this, [this](bool ticked) { state.driveFormatted = ticked; });
}

// Only Advanced takes the number of file systems to find, and only on FAT does it ask
// whether the drive was formatted.
void ParceModeNtfsDlg::chooseMode(RecoveryMode mode) {
    const bool advancedMode = mode == RecoveryMode::Advanced;
    // Every mode change clears the formatted flag, both in the state and in the box. A tick made
    // under Advanced therefore never carries over into Standard or Deep.
    state.driveFormatted = false;
    driveFormatted->setChecked(false);
    // The box is enabled only for Advanced on a "fat" prefix. An exFAT volume has the prefix
    // "exF", so its box stays disabled.
    driveFormatted->setEnabled(advancedMode && kindPrefix.compare(QLatin1String("fat"), Qt::CaseInsensitive) == 0);
    for (QWidget* widget : std::initializer_list<QWidget*>{maxLabel, maxFileSystems, maxNote})
        widget->setEnabled(advancedMode);
    QRadioButton* chosenButton = mode == RecoveryMode::Standard ? standard : advancedMode ? advanced : deep;
    // The button is checked explicitly because chooseMode also runs from the constructor, where no
    // click has taken place.
    chosenButton->setChecked(true);
    state.recoveryMode = mode;
}

void ParceModeNtfsDlg::nextPressed() {
    if (state.recoveryMode == RecoveryMode::Advanced) {
        const std::int64_t wanted = decimalNumber(maxFileSystems->text());
        // The clamp keeps the narrowing cast inside [0, INT32_MAX] even if the parsed value were
        // out of range.
        state.maxFileSystems = static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted, 0, INT32_MAX));
        // Only Advanced goes on to advanceOptions; Standard and Deep go straight to the volume
        // scan. Both screens record this screen as their creator.
        openNext(new advanceOptions(context, this, kRecoveryModeDialog));
    } else {
        openNext(new VolumeScanDlg(context, this, kRecoveryModeDialog));
    }
}

}  // namespace quillon
