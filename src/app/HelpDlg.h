// The help window: the program's own HTML pages in a browser of its own, so help
// works on a machine without a web browser. Links between the pages are followed
// inside it; links to anywhere else go to the web browser.
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class QTextBrowser;
class QToolButton;

namespace quillon {

class HelpDlg : public QDialog {
    Q_OBJECT

public:
    // `openExternal` opens a link that leads away from the pages (a web browser).
    HelpDlg(std::function<bool(const QUrl&)> openExternal, QWidget* parent = nullptr);

    // Shows `page` and brings the window to the front.
    void showPage(const QUrl& page);

    QTextBrowser* browser() const { return pages; }
    QToolButton* backButton() const { return back; }

private:
    void linkActivated(const QUrl& link);

    std::function<bool(const QUrl&)> openExternal;
    QTextBrowser* pages = nullptr;
    QToolButton* back = nullptr;
    QToolButton* home = nullptr;
    QUrl firstPage;
};

}  // namespace quillon
