// The application object.
#include "app/CQuillonApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>

#include "app/HelpDlg.h"
#include "app/QtMessageService.h"
#include "app/VhdInputDialog.h"
#include "base/ProgramData.h"

namespace quillon {

namespace {

QString chooseImageFile(QWidget* parent) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString chosen = QFileDialog::getOpenFileName(parent, QString(), QString(), imageFileFilter());
    QApplication::restoreOverrideCursor();
    return chosen;
}

QString chooseFolder(QWidget* parent) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Please choose a folder."), QString(),
                                             QFileDialog::ShowDirsOnly);
}

}  // namespace

CQuillonApp::CQuillonApp(MessageService* messages, std::filesystem::path lockFile)
    : ownMessages(messages == nullptr ? std::make_unique<QtMessageService>() : nullptr),
      wizard{wizardState,
             messages != nullptr ? *messages : *ownMessages,
             chooseImageFile,
             chooseFolder,
             [](const QUrl& url) { return QDesktopServices::openUrl(url); },
             [this](QWidget*, const QUrl& page) { showHelpWindow(page); },
             // Queued, so the screen that ends the program finishes its handler first.
             [] { QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection); },
             helpPage(QStringLiteral("index.html")),
             helpPage(QStringLiteral("homepage.html"))},
      lockFile(std::move(lockFile)) {}

CQuillonApp::~CQuillonApp() {
    // The screens go first: the volume list waits for its worker and frees the reader.
    screen.reset();
    help.reset();
}

// One help window for every screen; it stays open beside them.
void CQuillonApp::showHelpWindow(const QUrl& page) {
    if (!help) help = std::make_unique<HelpDlg>(wizard.openUrl);
    help->showPage(page);
}

bool CQuillonApp::start(const QString& image) {
    if (!lock.acquire(lockFile)) {
        wizard.messages.information("Another instance of application is already running");
        return false;
    }
    screen = std::make_unique<VhdInputDialog>(wizard);
    screen->show();
    screen->opened();
    if (!image.isEmpty()) screen->takeImage(image);
    return true;
}

int CQuillonApp::run(const QString& image) {
    if (!start(image)) return 0;
    // Screens are hidden, not closed, along the chain; only a screen ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}

QUrl CQuillonApp::helpPage(const QString& name) {
    const std::filesystem::path shipped = programDataFile(std::filesystem::path("help") / name.toStdString());
    const QFileInfo candidates[] = {
        QFileInfo(QString::fromStdString(shipped.string())),
        QFileInfo(QStringLiteral(QUILLON_HELP_SOURCE_DIR "/") + name),
    };
    for (const QFileInfo& page : candidates)
        if (page.isFile()) return QUrl::fromLocalFile(page.canonicalFilePath());
    return QUrl::fromLocalFile(candidates[0].filePath());
}

}  // namespace quillon
