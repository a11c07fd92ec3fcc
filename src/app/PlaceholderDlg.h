// TEMPORARY: stands in for the screens that come later (results, advanced input, raw
// recovery) so that the chain of screens can be walked to its end. Replace it.
#pragma once

#include "app/WizardDialog.h"

class QLabel;

namespace quillon {

class PlaceholderDlg : public WizardDialog {
    Q_OBJECT

public:
    // `role` is the dialog number of the screen this one stands for.
    PlaceholderDlg(WizardContext& context, QWidget* owner, int creatorDialog, int role);

    int role() const { return screen; }
    QLabel* descriptionText() const { return description; }

protected:
    void nextPressed() override {}
    void closeConfirmed() override { endProgram(screen != kResultsDialog); }

private:
    const int screen;
    QLabel* description = nullptr;
};

}  // namespace quillon
