// TEMPORARY stand-in for the screens that come later.
#include "app/PlaceholderDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/WizardState.h"

namespace quillon {

namespace {

// Maps the dialog number to the word shown in the heading. Any role other than results or advanced
// input reads "raw recovery".
QString screenName(int role) {
    switch (role) {
        case kResultsDialog: return QStringLiteral("results");
        case kAdvancedInputDialog: return QStringLiteral("advanced input");
        default: return QStringLiteral("raw recovery");
    }
}

// Any mode other than Advanced or Deep is named Standard.
QString modeName(RecoveryMode mode) {
    switch (mode) {
        case RecoveryMode::Advanced: return QStringLiteral("Advanced");
        case RecoveryMode::Deep: return QStringLiteral("Deep");
        default: return QStringLiteral("Standard");
    }
}

}  // namespace

PlaceholderDlg::PlaceholderDlg(WizardContext& context, QWidget* owner, int creatorDialog, int role)
    : WizardDialog(context, owner, creatorDialog), screen(role) {
    auto* layout = new QVBoxLayout(this);
    // For example, the role kResultsDialog gives "The results screen is not built yet.".
    QString text = QStringLiteral("The %1 screen is not built yet.").arg(screenName(role));
    if (state.selectedVolume) {
        const VolumeInfo& volume = *state.selectedVolume;
        // Appends the selected volume's number, file system, size text and start sector, for
        // example "Volume 2: ntfs, 100, start sector 2048".
        text += QStringLiteral("\n\nVolume %1: %2, %3, start sector %4")
                    .arg(QString::fromStdString(volume.volumeNumber), QString::fromStdString(volume.fileSystem),
                         QString::fromStdString(volume.sizeText), QString::number(volume.startSector));
        // The recovery mode is left out for raw recovery, which is reached without choosing a
        // mode.
        if (role != kRawRecoveryDialog) text += QStringLiteral("\nRecovery mode: ") + modeName(state.recoveryMode);
    }
    description = new QLabel(text, this);
    description->setMinimumWidth(360);
    description->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(description);
    layout->addStretch(1);
    layout->addLayout(makeButtonRow(true));
    // Next stays disabled because nextPressed does nothing here, so this screen can only go Back
    // or be closed.
    nextButton()->setEnabled(false);
}

}  // namespace quillon
