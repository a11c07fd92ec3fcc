// The About box of the Help menu.
#include "app/AboutDlg.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "app/WizardDialog.h"

namespace quillon {

AboutDlg::AboutDlg(WizardContext& context, QWidget* parent) : QDialog(parent) {
    setWindowTitle(kApplicationTitle);
    // Removes the context-help button from the title bar.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint));
    auto* layout = new QGridLayout(this);
    // With SetFixedSize the dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setHorizontalSpacing(16);

    auto* title = new QLabel(kApplicationTitle, this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    layout->addWidget(title, 0, 0, 1, 2);

    // Builds a clickable label with the text HTML-escaped. Activating the link goes through
    // context.openUrl, which is captured by reference, so the context must outlive the dialog.
    auto link = [this, &context](const QString& target, const QString& text) {
        auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(target, text.toHtmlEscaped()), this);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        connect(label, &QLabel::linkActivated, this, [&context](const QString& url) { context.openUrl(QUrl(url)); });
        return label;
    };
    layout->addWidget(new QLabel(QStringLiteral("Website:"), this), 1, 0);
    layout->addWidget(link(QString::fromLatin1(kWebsite), QString::fromLatin1(kWebsite)), 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("E-mail:"), this), 2, 0);
    layout->addWidget(link(QStringLiteral("mailto:") + QString::fromLatin1(kEmail), QString::fromLatin1(kEmail)), 2, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    // Enter does nothing here, even on the focused OK.
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 3, 0, 1, 2, Qt::AlignRight);
}

// Return, Enter and Escape are accepted and dropped. Since reject() does nothing, Escape and the
// close request do not dismiss the box; only OK does, through accept.
void AboutDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

// The box moves when dragged by any point of its surface.
void AboutDlg::mousePressEvent(QMouseEvent* event) {
    // Presses other than the left button are left to QDialog.
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    dragging = true;
    // Keeps the cursor's distance from the frame's top-left corner, so that moving keeps the same
    // point of the box under the cursor.
    grabOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void AboutDlg::mouseMoveEvent(QMouseEvent* event) {
    // Moves the box only while a drag begun by a left press still has the left button held.
    if (!dragging || !(event->buttons() & Qt::LeftButton)) return QDialog::mouseMoveEvent(event);
    move(event->globalPosition().toPoint() - grabOffset);
}

}  // namespace quillon
