// Runs the wizard's test classes: all of them, or the one named first on the
// command line (CTest runs each on its own).
#include <QApplication>
#include <QTest>
#include <cstring>
#include <memory>

#include "support/WizardTests.h"

namespace {

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform says this for every window it shows; nothing to act on.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
    defaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
    std::vector<char*> arguments{argv[0]};
    for (int i = only != nullptr ? 2 : 1; i < argc; ++i) arguments.push_back(argv[i]);
    int failures = 0;
    bool ran = false;
    for (const auto& [name, make] : quillon::wizardtest::testClasses()) {
        if (only != nullptr && std::strcmp(only, name) != 0) continue;
        ran = true;
        const std::unique_ptr<QObject> tests = make();
        // QTest installs its logger in qInit; the filter goes in front of it.
        QTest::qInit(tests.get(), static_cast<int>(arguments.size()), arguments.data());
        defaultHandler = qInstallMessageHandler(quietHandler);
        failures += QTest::qRun();
        qInstallMessageHandler(defaultHandler);
        QTest::qCleanup();
    }
    return ran ? failures : 2;
}
