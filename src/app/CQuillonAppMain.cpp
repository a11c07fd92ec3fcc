// quillon-wizard [IMAGE]: the desktop wizard, started with IMAGE chosen when one is given.
#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "app/CQuillonApp.h"

namespace {

constexpr const char* kHelp =
    "usage: quillon-wizard [IMAGE]\n"
    "\n"
    "The desktop wizard that gets files back out of virtual hard-disk images, one\n"
    "screen at a time. With IMAGE it starts with that image chosen.\n"
    "The image is only ever read.\n"
    "\n"
    "options:\n"
    "  --help     this text\n"
    "  --version  the program's version\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are passed on to Qt.\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so neither needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("quillon-wizard " QUILLON_VERSION);
            return 0;
        }
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillon-wizard"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLON_VERSION));
    // What Qt left of the command line: the program and at most the image.
    const QStringList words = QApplication::arguments();
    quillon::CQuillonApp app;
    return app.run(words.size() > 1 ? QFileInfo(words.at(1)).absoluteFilePath() : QString());
}
