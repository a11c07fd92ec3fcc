// The application object: one running copy per user, the services the screens call
// out to, and the first screen, which lives as long as the program.
#pragma once

#include <QString>
#include <QUrl>
#include <filesystem>
#include <memory>

#include "app/SingleInstanceLock.h"
#include "app/WizardDialog.h"
#include "app/WizardState.h"

namespace quillon {

class HelpDlg;
class QtMessageService;
class VhdInputDialog;

class CQuillonApp {
public:
    // `messages` replaces the real message boxes when given (tests).
    explicit CQuillonApp(MessageService* messages = nullptr,
                         std::filesystem::path lockFile = SingleInstanceLock::defaultPath("quillon-wizard"));
    ~CQuillonApp();

    // Refuses a second copy with a message; otherwise shows the first screen, with
    // `image` chosen on it when one is given.
    bool start(const QString& image = {});
    // start() and the event loop until a screen ends the program; the exit status.
    int run(const QString& image = {});

    WizardContext& context() { return wizard; }
    WizardState& state() { return wizardState; }
    VhdInputDialog* firstScreen() const { return screen.get(); }

    // The project's own page `name` under help/: beside the program, in the installed
    // data folder, or in the source tree.
    static QUrl helpPage(const QString& name);

private:
    void showHelpWindow(const QUrl& page);

    WizardState wizardState;
    std::unique_ptr<QtMessageService> ownMessages;
    WizardContext wizard;
    std::filesystem::path lockFile;
    SingleInstanceLock lock;
    std::unique_ptr<VhdInputDialog> screen;
    std::unique_ptr<HelpDlg> help;
};

}  // namespace quillon
