// The help window.
#include "app/HelpDlg.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/WizardDialog.h"

namespace quillon {

// Builds a Back and a Contents button above the page browser. Back starts disabled and then
// follows the browser's backwardAvailable signal. Contents returns to firstPage, which stays empty
// until showPage is first called.
HelpDlg::HelpDlg(std::function<bool(const QUrl&)> openExternal, QWidget* parent)
    : QDialog(parent), openExternal(std::move(openExternal)) {
    setWindowTitle(kApplicationTitle);
    // Removes the title bar's context-help button and adds minimize and maximize buttons.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMinMaxButtonsHint);
    resize(720, 600);
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    back = new QToolButton(this);
    back->setText(QStringLiteral("&Back"));
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setEnabled(false);
    home = new QToolButton(this);
    home->setText(QStringLiteral("&Contents"));
    home->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    home->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->addWidget(back);
    tools->addWidget(home);
    tools->addStretch(1);
    layout->addLayout(tools);
    pages = new QTextBrowser(this);
    // Every link comes to linkActivated, which decides where it opens.
    pages->setOpenLinks(false);
    layout->addWidget(pages, 1);

    connect(pages, &QTextBrowser::anchorClicked, this, &HelpDlg::linkActivated);
    connect(pages, &QTextBrowser::backwardAvailable, back, &QToolButton::setEnabled);
    connect(back, &QToolButton::clicked, pages, &QTextBrowser::backward);
    // Contents only goes back to the first page this window ever showed, not to whatever page
    // showPage was last given.
    connect(home, &QToolButton::clicked, this, [this] { pages->setSource(firstPage); });
}

void HelpDlg::showPage(const QUrl& page) {
    // Only the first call records the Contents target; later calls only change the page on view.
    if (firstPage.isEmpty()) firstPage = page;
    pages->setSource(page);
    show();
    raise();
    activateWindow();
}

void HelpDlg::linkActivated(const QUrl& link) {
    const QUrl target = pages->source().resolved(link);
    // Local files open inside the browser and join its back history. Any other scheme is handed to
    // openExternal, and it is dropped when no callback was given.
    if (target.isLocalFile())
        pages->setSource(target);
    else if (openExternal)
        openExternal(target);
}

}  // namespace quillon
