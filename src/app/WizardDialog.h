// What every wizard screen shares: the title, the Help menu, Back and Next along the
// chain of screens, one window place for all of them, the close question, and the
// keys: Enter acts on the focused field, Escape goes Back.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include "base/MessageService.h"

class QAbstractScrollArea;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace quillon {

class QtScreenWorker;
class QtWorkerHost;
class WorkerControl;
struct WizardState;

inline const QString kApplicationTitle = QStringLiteral("Tarvek Vellumark v17.0");

// The host's path for a path the user chose in a Qt dialog or field.
std::filesystem::path hostPath(const QString& path);

// The layout numbers by which a screen knows which screen created it.
enum DialogNumber {
    kVolumeListDialog = 134,
    kRecoveryModeDialog = 136,
    kResultsDialog = 139,
    kImageSelectionDialog = 142,
    kRawRecoveryDialog = 151,
    kScanModeDialog = 152,
    kAdvancedInputDialog = 153,
};

// The services the screens call out to. CQuillonApp fills them with the real
// dialogs, browser and event loop; tests put their own in.
struct WizardContext {
    WizardState& state;
    MessageService& messages;
    // The open-file dialog for an image; empty when cancelled.
    std::function<QString(QWidget* parent)> chooseImage;
    // The folder picker of the export; empty when cancelled.
    std::function<QString(QWidget* parent)> chooseFolder;
    // The web browser; false when none opened the page.
    std::function<bool(const QUrl&)> openUrl;
    // The help window, showing one of the program's own pages.
    std::function<void(QWidget* parent, const QUrl& page)> showHelp;
    // Ends the run: every screen closes and the program returns.
    std::function<void()> endProgram;
    QUrl helpPage;
    QUrl productPage;
};

// Frames a list or tree in the highlight colour while it has the keyboard focus.
void markFocus(QAbstractScrollArea* view);

// A field's text as a signed 64-bit decimal: leading blanks, a sign and digits up to
// the first other character; no digits give 0, too many the nearest limit.
std::int64_t decimalNumber(const QString& text);

class WizardDialog : public QDialog {
    Q_OBJECT

public:
    WizardDialog(WizardContext& context, QWidget* owner, int creatorDialog);
    ~WizardDialog() override;

    // Called once, after the screen is first shown: screens start their work here.
    virtual void opened() {}
    // A worker of the screen runs, or has not been waited for yet: Back waits for it.
    virtual bool busy() const { return false; }

    QPushButton* backButton() const { return back; }
    QPushButton* nextButton() const { return next; }
    QToolButton* helpButton() const { return help; }
    QPushButton* exitButton() const { return exit; }

protected:
    // Help on the left, Back and Next on the right, and the hidden "EXIT" button
    // captioned `exitCaption`.
    QHBoxLayout* makeButtonRow(bool withBack, const QString& exitCaption = QStringLiteral("EXIT"));

    // Shows `nextScreen` (owned by this screen), hides this one and starts the next.
    void openNext(WizardDialog* nextScreen);
    // Shows the owner again and destroys this screen.
    void returnToOwner();
    // Leaves the program, opening the product page first when asked to.
    void endProgram(bool openProductPage);

    void information(const std::string& text);
    bool question(const std::string& text);

    // The button row of a screen whose Next saves: Help, Back and Save, each with its tip.
    QHBoxLayout* makeSaveButtonRow();

    // A working screen's banner: its title over a line about what it works on (HTML).
    QLabel* makeTitleBanner(const QString& title, const QString& summaryHtml);
    // The banner of a screen that works on the chosen volume: its size and start, and
    // its kind when `withKind`.
    QLabel* makeVolumeBanner(const QString& title, bool withKind);

    // A working screen's progress bar with its Pause, Resume and Stop pictures; hidden,
    // they keep their room so the screen does not jump.
    struct WorkerRow {
        QHBoxLayout* layout = nullptr;
        QProgressBar* progress = nullptr;
        QToolButton* pause = nullptr;
        QToolButton* resume = nullptr;
        QToolButton* stop = nullptr;
        // Shown again, the bar starts from its beginning.
        void setShown(bool shown);
    };
    WorkerRow makeWorkerRow();
    // What a worker row's pictures say in the status line when pressed.
    struct WorkerButtonTexts {
        QString pause;
        QString resume;
        QString stop;
    };
    // Pause and Resume act on `control` while `worker` runs, Stop while `canStop()`.
    void connectWorkerRow(const WorkerRow& row, WorkerControl& control, const QtScreenWorker& worker,
                          std::function<bool()> canStop, QLabel* status, const WorkerButtonTexts& texts);
    // A plain screen's progress bar, without text, with `buttons` after it (hidden,
    // they keep their room), and under them a wrapping status line, which is returned.
    QLabel* addProgressRows(QBoxLayout* layout, QProgressBar* bar, std::initializer_list<QPushButton*> buttons,
                            const QString& statusText = QString());
    // The worker's status text and progress, as it reports them.
    void showWorkerReports(QtWorkerHost* host, QLabel* status, QProgressBar* progress);
    // Reports the worker sent before a button's press are still queued: the button's
    // text is shown now and again after them, so a stale report does not hide it.
    static void showButtonStatus(QLabel* status, const QString& text);
    // Tells the user to wait while busy(); true then.
    bool refuseWhileBusy();
    // Hidden widgets keep their room, so the screen does not jump.
    static void keepRoomWhenHidden(std::initializer_list<QWidget*> widgets);

    // A progress bar takes int positions; larger ranges are scaled down alike.
    void setProgressRange(QProgressBar* bar, qint64 low, qint64 high);
    void setProgressPosition(QProgressBar* bar, qint64 value);

    virtual void nextPressed() = 0;
    virtual void backPressed() {
        if (!refuseWhileBusy()) returnToOwner();
    }
    // The hidden "EXIT" button, once the close question was answered Yes: most
    // screens end without opening the product page.
    virtual void exitPressed() { endProgram(false); }
    virtual void closeConfirmed() { endProgram(true); }
    virtual MessageService::Icon closeQuestionIcon() const { return MessageService::Icon::Question; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape: Back where Back is enabled, otherwise the close question.
    void reject() override;
    // Enter presses the focused push button; a field's own Enter (search, a path)
    // is connected by its screen; anywhere else Enter does nothing.
    void keyPressEvent(QKeyEvent* event) override;

    WizardContext& context;
    WizardState& state;
    const int creator;

private:
    // The close question, No preset; true when answered Yes.
    bool closeAnswered();

    QPushButton* back = nullptr;
    QPushButton* next = nullptr;
    QToolButton* help = nullptr;
    QPushButton* exit = nullptr;
    int progressShift = 0;
    bool ending = false;
};

}  // namespace quillon
