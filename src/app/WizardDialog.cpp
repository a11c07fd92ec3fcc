// What every wizard screen shares.
#include "app/WizardDialog.h"

#include <QAbstractScrollArea>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <climits>

#include "app/AboutDlg.h"
#include "app/QtScreenWorker.h"
#include "app/QtWorkerHost.h"
#include "app/WizardState.h"
#include "base/WorkerControl.h"

namespace quillon {

// Reads an optional sign and then decimal digits, stopping at the first other character; "
// +42abc" gives 42, while "-" or "abc" gives 0 because no digit is read and value stays 0.
std::int64_t decimalNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    const bool negative = i < trimmed.size() && trimmed[i] == u'-';
    if (i < trimmed.size() && (trimmed[i] == u'-' || trimmed[i] == u'+')) ++i;
    std::int64_t value = 0;
    for (; i < trimmed.size() && trimmed[i] >= u'0' && trimmed[i] <= u'9'; ++i) {
        const int digit = trimmed[i].unicode() - u'0';
        // The test runs before multiplying, so value*10+digit never exceeds INT64_MAX; e.g.
        // "-9223372036854775808" trips it at the last digit, since 922337203685477580 >
        // (INT64_MAX-8)/10, and still yields exactly INT64_MIN.
        if (value > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// context and state are references held for the screen's whole life, so the WizardContext and its
// WizardState must outlive every screen; creator keeps the DialogNumber of the screen that made
// this one.
WizardDialog::WizardDialog(WizardContext& context, QWidget* owner, int creatorDialog)
    : QDialog(owner), context(context), state(context.state), creator(creatorDialog) {
    setWindowTitle(kApplicationTitle);
    // The screens are a chain of windows: no "?" button, but a close box.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowCloseButtonHint);
}

WizardDialog::~WizardDialog() = default;

// Sets the help, exit, back and next members; back stays null when withBack is false, so code that
// touches back depends on this argument, and makeSaveButtonRow passes true because it sets Back's
// tip.
QHBoxLayout* WizardDialog::makeButtonRow(bool withBack, const QString& exitCaption) {
    auto* row = new QHBoxLayout;
    help = new QToolButton(this);
    help->setText(QStringLiteral("Help"));
    help->setPopupMode(QToolButton::InstantPopup);
    help->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(help);
    // The menu is parented to the tool button, and InstantPopup opens it on any click of Help.
    connect(menu->addAction(QStringLiteral("Help")), &QAction::triggered, this,
            [this] { context.showHelp(this, context.helpPage); });
    // Without a web browser the product page opens in the help window too.
    connect(menu->addAction(QStringLiteral("Software Homepage")), &QAction::triggered, this, [this] {
        if (!context.openUrl(context.productPage)) context.showHelp(this, context.productPage);
    });
    // exec runs the About dialog modally on the stack; it is destroyed when the lambda returns.
    connect(menu->addAction(QStringLiteral("About")), &QAction::triggered, this, [this] {
        AboutDlg about(context, this);
        about.exec();
    });
    help->setMenu(menu);
    row->addWidget(help);
    row->addStretch(1);

    // Invisible and never the default: Enter, which everyone presses to search,
    // confirm or open, must not end the program and throw the work away.
    exit = new QPushButton(exitCaption, this);
    exit->setAutoDefault(false);
    exit->hide();
    // The close question comes first; only a Yes reaches exitPressed, which screens override to
    // stop their work before the program ends.
    connect(exit, &QPushButton::clicked, this, [this] {
        if (closeAnswered()) exitPressed();
    });

    if (withBack) {
        back = new QPushButton(QStringLiteral("&Back"), this);
        connect(back, &QPushButton::clicked, this, [this] { backPressed(); });
        row->addWidget(back);
    }
    // Next is always created and wired; nextPressed is pure virtual, so each screen decides what
    // it does.
    next = new QPushButton(QStringLiteral("&Next"), this);
    connect(next, &QPushButton::clicked, this, [this] { nextPressed(); });
    row->addWidget(next);
    return row;
}

// The next screen takes this one's place and size, so the window stays where it is.
void WizardDialog::openNext(WizardDialog* nextScreen) {
    // Geometry is copied before show so the new window appears in place, and this one is hidden
    // only after the next is visible, so there is no moment without a wizard window; opened() runs
    // last, once the screen is shown.
    nextScreen->setGeometry(geometry());
    nextScreen->show();
    hide();
    nextScreen->opened();
}

void WizardDialog::returnToOwner() {
    // The owner was passed to QDialog as parent, so it is the screen that opened this one; without
    // an owner this screen just hides and goes.
    if (auto* owner = parentWidget()) {
        owner->setGeometry(geometry());
        owner->show();
    }
    hide();
    // deleteLater defers destruction to the event loop, so the slot that called this, such as
    // Back's click handler running in this object, returns before the object is gone.
    deleteLater();
}

void WizardDialog::endProgram(bool openProductPage) {
    // ending makes repeated calls no-ops and is set before close(), so the closeEvent that close()
    // triggers accepts at once instead of asking the close question again.
    if (ending) return;
    ending = true;
    if (openProductPage) context.openUrl(context.productPage);
    close();
    context.endProgram();
}

void WizardDialog::information(const std::string& text) { context.messages.information(text); }

bool WizardDialog::question(const std::string& text) { return context.messages.question(text); }

// Item views draw no focus of their own; a frame shows where the keys go. The
// class selector keeps the rule off the view's own header and scroll bars.
void markFocus(QAbstractScrollArea* view) {
    // Qt style sheets write a namespaced class name with "--" in place of "::", so
    // quillon::Something becomes quillon--Something in the selector.
    const QString kind = QString::fromLatin1(view->metaObject()->className()).replace(QStringLiteral("::"), QStringLiteral("--"));
    view->setStyleSheet(QStringLiteral("%1 { border: 2px solid palette(mid); } %1:focus { border-color: palette(highlight); }")
                            .arg(kind));
}

// encodeName gives the path in the file system's local 8-bit encoding, the bytes QFile itself uses
// for that name.
std::filesystem::path hostPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QHBoxLayout* WizardDialog::makeSaveButtonRow() {
    // Next keeps its nextPressed connection; only its caption, icon and tip change.
    QHBoxLayout* row = makeButtonRow(true);
    next->setText(QStringLiteral("&Save"));
    next->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    next->setToolTip(QStringLiteral("Save"));
    back->setToolTip(QStringLiteral("Back"));
    help->setToolTip(QStringLiteral("Help"));
    return row;
}

QLabel* WizardDialog::makeTitleBanner(const QString& title, const QString& summaryHtml) {
    auto* banner = new QLabel(this);
    // The title is escaped here but summaryHtml goes in as given, so callers escape any text they
    // put into it, as makeVolumeBanner does.
    banner->setText(QStringLiteral("<div style='font-size:12pt; font-weight:600'>%1</div>"
                                   "<div style='color:#d3def2'>%2</div>")
                        .arg(title.toHtmlEscaped(), summaryHtml));
    banner->setStyleSheet(QStringLiteral(
        "QLabel { color: white; padding: 10px 14px; border-radius: 6px;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1d3557, stop:1 #2f6fde); }"));
    return banner;
}

QLabel* WizardDialog::makeVolumeBanner(const QString& title, bool withKind) {
    QString summary;
    // Without a selected volume the summary stays empty and the banner shows only the title.
    if (state.selectedVolume) {
        const VolumeInfo& volume = *state.selectedVolume;
        const QString size = QString::fromStdString(volume.sizeText).simplified().toHtmlEscaped();
        // E.g. file system NTFS, size "20 GB", start 2048 gives "NTFS volume · 20 GB · starts at
        // sector 2048"; without withKind the file-system part is left out.
        if (withKind)
            summary = QStringLiteral("%1 volume  \u00b7  %2  \u00b7  starts at sector %3")
                          .arg(QString::fromStdString(volume.fileSystem).toHtmlEscaped(), size)
                          .arg(volume.startSector);
        else
            summary = QStringLiteral("%1  \u00b7  starts at sector %2").arg(size).arg(volume.startSector);
    }
    return makeTitleBanner(title, summary);
}

WizardDialog::WorkerRow WizardDialog::makeWorkerRow() {
    const auto picture = [this](QStyle::StandardPixmap image, const QString& tip) {
        auto* button = new QToolButton(this);
        button->setIcon(style()->standardIcon(image));
        button->setToolTip(tip);
        button->setAutoRaise(true);
        button->setIconSize(QSize(18, 18));
        return button;
    };
    WorkerRow row;
    row.layout = new QHBoxLayout;
    row.progress = new QProgressBar(this);
    row.progress->setTextVisible(false);
    row.progress->setMaximumHeight(10);
    row.pause = picture(QStyle::SP_MediaPause, QStringLiteral("Pause"));
    row.resume = picture(QStyle::SP_MediaPlay, QStringLiteral("Resume"));
    row.stop = picture(QStyle::SP_MediaStop, QStringLiteral("Stop"));
    // Alt+T presses Stop even though the picture has no text mnemonic.
    row.stop->setShortcut(QKeySequence(Qt::ALT | Qt::Key_T));
    row.layout->addWidget(row.progress, 1);
    for (QToolButton* button : {row.pause, row.resume, row.stop}) row.layout->addWidget(button);
    keepRoomWhenHidden({row.progress, row.pause, row.resume, row.stop});
    return row;
}

void WizardDialog::connectWorkerRow(const WorkerRow& row, WorkerControl& control, const QtScreenWorker& worker,
                                    std::function<bool()> canStop, QLabel* status, const WorkerButtonTexts& texts) {
    // The lambdas hold control and worker by reference, so both must outlive the row's buttons,
    // which live as long as this dialog; Pause and Resume do nothing once the worker has stopped
    // running.
    connect(row.pause, &QToolButton::clicked, this, [&control, &worker, status, text = texts.pause] {
        if (!worker.running()) return;
        control.pause();
        showButtonStatus(status, text);
    });
    connect(row.resume, &QToolButton::clicked, this, [&control, &worker, status, text = texts.resume] {
        if (!worker.running()) return;
        control.resume();
        showButtonStatus(status, text);
    });
    // Stop is gated by the screen's own canStop test instead of worker.running(); the function is
    // moved into the lambda, which keeps it for the connection's life.
    connect(row.stop, &QToolButton::clicked, this, [&control, canStop = std::move(canStop), status, text = texts.stop] {
        if (!canStop()) return;
        control.requestStop();
        showButtonStatus(status, text);
    });
}

QLabel* WizardDialog::addProgressRows(QBoxLayout* layout, QProgressBar* bar, std::initializer_list<QPushButton*> buttons,
                                      const QString& statusText) {
    bar->setTextVisible(false);
    auto* row = new QHBoxLayout;
    row->addWidget(bar, 1);
    for (QPushButton* button : buttons) row->addWidget(button);
    layout->addLayout(row);
    keepRoomWhenHidden({bar});
    for (QPushButton* button : buttons) keepRoomWhenHidden({button});
    auto* status = new QLabel(statusText, this);
    status->setWordWrap(true);
    layout->addWidget(status);
    return status;
}

void WizardDialog::WorkerRow::setShown(bool shown) {
    for (QWidget* widget : std::initializer_list<QWidget*>{progress, pause, resume, stop}) widget->setVisible(shown);
    // The bar resets only when shown, so a bar hidden at the end of a run keeps its last position
    // until the next run shows it.
    if (shown) progress->setValue(progress->minimum());
}

void WizardDialog::keepRoomWhenHidden(std::initializer_list<QWidget*> widgets) {
    for (QWidget* widget : widgets) {
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
    }
}

void WizardDialog::showWorkerReports(QtWorkerHost* host, QLabel* status, QProgressBar* progress) {
    // The status connection ends when the label is destroyed; the progress lambdas are tied to
    // this dialog.
    connect(host, &QtWorkerHost::statusChanged, status, &QLabel::setText);
    connect(host, &QtWorkerHost::progressRangeChanged, this,
            [this, progress](qint64 low, qint64 high) { setProgressRange(progress, low, high); });
    connect(host, &QtWorkerHost::progressPositionChanged, this,
            [this, progress](qint64 value) { setProgressPosition(progress, value); });
}

void WizardDialog::showButtonStatus(QLabel* status, const QString& text) {
    status->setText(text);
    // The queued call runs after events already posted, such as worker reports waiting in the
    // queue, so the button's text is set again after them.
    QMetaObject::invokeMethod(status, [status, text] { status->setText(text); }, Qt::QueuedConnection);
}

bool WizardDialog::refuseWhileBusy() {
    if (!busy()) return false;
    information("Please wait for the running process.");
    return true;
}

void WizardDialog::setProgressRange(QProgressBar* bar, qint64 low, qint64 high) {
    // Finds the smallest right shift that brings both ends into int; e.g. high = 2^40 is still
    // above INT_MAX at shift 9 (2^31), so the shift is 10 and the top is 2^30. One shift serves
    // every bar of the screen, so a range must be set before its positions.
    progressShift = 0;
    while ((high >> progressShift) > INT_MAX || (low >> progressShift) < INT_MIN) ++progressShift;
    bar->setRange(static_cast<int>(low >> progressShift), static_cast<int>(high >> progressShift));
}

void WizardDialog::setProgressPosition(QProgressBar* bar, qint64 value) {
    // Positions use the shift of the latest range: with shift 10, 2^39 shows as 2^29, the bar's
    // middle.
    bar->setValue(static_cast<int>(value >> progressShift));
}

bool WizardDialog::closeAnswered() {
    // No is the preset answer, and each screen may choose the icon.
    return context.messages.question("Do you want to Close Application ?", closeQuestionIcon(),
                                     MessageService::Answer::No);
}

// No button is the dialog's default: Enter goes to the focused button alone (see
// keyPressEvent), and no button is drawn as if Enter pressed it.
void WizardDialog::showEvent(QShowEvent* event) {
    // findChildren searches all descendants, so this also covers buttons a screen adds after
    // makeButtonRow, and it runs on every show.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
    QDialog::showEvent(event);
}

void WizardDialog::closeEvent(QCloseEvent* event) {
    // A Yes ends the program from inside this event, so the event decides the close.
    if (!ending && closeAnswered()) closeConfirmed();
    // The event is accepted only when the program is ending; a No leaves ending false, the event
    // is ignored and the window stays open.
    event->setAccepted(ending);
}

void WizardDialog::reject() {
    if (ending) return;
    // A hidden or disabled Back, e.g. while a search runs on the advanced screen, sends Escape to
    // the close question instead.
    if (back != nullptr && !back->isHidden() && back->isEnabled()) {
        backPressed();
        return;
    }
    if (closeAnswered()) closeConfirmed();
}

void WizardDialog::keyPressEvent(QKeyEvent* event) {
    // Keypad Enter carries KeypadModifier, so it counts as plain; Ctrl+Enter and the like go on to
    // QDialog.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Push and tool buttons that do not take Enter themselves; check boxes and
        // radio buttons keep Space.
        auto* button = qobject_cast<QAbstractButton*>(focusWidget());
        if (button != nullptr && (qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)) &&
            button->isEnabled() && !button->isHidden())
            button->click();
        // Accepted even when no button has focus, so QDialog never treats Enter as pressing a
        // default button or accepting the dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace quillon
