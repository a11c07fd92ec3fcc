// Message boxes of the wizard.
#include "app/QtMessageService.h"

#include <QApplication>
#include <QMessageBox>

#include "app/WizardDialog.h"

namespace quillon {

namespace {

// Owned by the active screen so the box stays in front of it; none before the first.
QWidget* owner() { return QApplication::activeWindow(); }

}  // namespace

void QtMessageService::information(const std::string& text) {
    QMessageBox box(QMessageBox::Information, kApplicationTitle, QString::fromStdString(text), QMessageBox::Ok,
                    owner());
    box.exec();
}

bool QtMessageService::question(const std::string& text, Icon icon, Answer preset) {
    QMessageBox box(icon == Icon::Question ? QMessageBox::Question : QMessageBox::Information, kApplicationTitle,
                    QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, owner());
    box.setDefaultButton(preset == Answer::No ? QMessageBox::No : QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace quillon
