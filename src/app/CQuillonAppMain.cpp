// quillon-wizard: the desktop wizard.
#include <QApplication>

#include "app/CQuillonApp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillon-wizard"));
    quillon::CQuillonApp app;
    return app.run();
}
