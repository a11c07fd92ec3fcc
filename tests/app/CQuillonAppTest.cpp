// The application object and what every screen shares: one running copy, the Help
// menu with its help window and About box, the close question of the first screen,
// and the worker host that carries a worker's reports and questions to the screen.
#include "app/CQuillonApp.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <thread>
#include <utility>

#include "app/AboutDlg.h"
#include "app/HelpDlg.h"
#include "app/DriveParsingModes.h"
#include "app/QtWorkerHost.h"
#include "app/VhdInputDialog.h"
#include "support/WizardHarness.h"
#include "support/WizardTests.h"

namespace quillon::wizardtest {

namespace {

// Walks the actions of the screen's Help button menu and returns the first whose visible text
// matches; it returns nullptr when none does, so callers dereference it only for entries the menu
// test has just confirmed.
QAction* helpAction(WizardDialog& screen, const QString& text) {
    for (QAction* action : screen.helpButton()->menu()->actions())
        if (action->text() == text) return action;
    return nullptr;
}

}  // namespace

// Each private slot runs as one Qt Test case; QUILLON_WIZARD_TEST at the end registers the class
// with the wizard test runner.
class CQuillonAppTest : public QObject {
    Q_OBJECT

private slots:
    // Two application objects share one lock path. The first holds the lock for as long as it
    // lives, so the second start is refused, opens no screen and tells the user exactly once,
    // while the first copy's messages stay empty.
    void aSecondCopyIsRefusedAndStartsNoScreen() {
        QTemporaryDir folder;
        // The lock file lives in a fresh temporary folder, so this test cannot collide with a real
        // running copy or with another test's lock.
        const std::filesystem::path lock = folder.filePath(QStringLiteral("wizard.lock")).toStdString();
        ScriptedMessages firstMessages;
        CQuillonApp first(&firstMessages, lock);
        QVERIFY(first.start());
        QVERIFY(first.firstScreen() != nullptr && first.firstScreen()->isVisible());
        QVERIFY(firstMessages.informations.empty());

        ScriptedMessages secondMessages;
        CQuillonApp second(&secondMessages, lock);
        QVERIFY(!second.start());
        QVERIFY(second.firstScreen() == nullptr);
        QCOMPARE(texts(secondMessages.informations), QStringList{"Another instance of application is already running"});
    }

    // "quillon-wizard IMAGE", as the file manager's "Open with" runs it.
    void anImageGivenAtStartIsChosenOnTheFirstScreen() {
        // The image is tried in its dynamic and its fixed form, so the fixed-disk button must be
        // checked for the second one only. Each pass makes its own folder and application, so no
        // lock is left over from the previous pass.
        for (const auto& [name, fixed] : {std::pair{"mbr-basic.vhd", false}, std::pair{"mbr-basic-fixed.vhd", true}}) {
            QTemporaryDir folder;
            ScriptedMessages messages;
            CQuillonApp app(&messages, folder.filePath(QStringLiteral("wizard.lock")).toStdString());
            // Starting with an image fills the path field, shows the image information, records
            // the path in the application state, and raises no message.
            QVERIFY(app.start(fixture(name)));
            const VhdInputDialog& screen = *app.firstScreen();
            QCOMPARE(screen.pathField()->text(), fixture(name));
            QVERIFY2(screen.informationShown(), name);
            QCOMPARE(screen.fixedDiskButton()->isChecked(), fixed);
            QCOMPARE(QString::fromStdString(app.state().imagePath), fixture(name));
            QVERIFY(messages.informations.empty());
        }
    }

    // helpPage turns a page name into a local file URL, and both shipped pages must exist as
    // regular files; the failure message prints the URL that was tried.
    void theHelpPagesAreTheProjectsOwn() {
        for (const char* name : {"index.html", "homepage.html"}) {
            const QUrl page = CQuillonApp::helpPage(QString::fromLatin1(name));
            QVERIFY(page.isLocalFile());
            QVERIFY2(QFileInfo(page.toLocalFile()).isFile(), qPrintable(page.toString()));
        }
    }

    // The menu holds Help, Software Homepage and About, in that order. Help goes to the help
    // window and the homepage goes to the external opener, and each is recorded once by the
    // harness.
    void theHelpMenuOpensThePagesAndTheAboutBox() {
        Harness harness;
        VhdInputDialog first(harness.context);
        DriveParsingModes* screen = openScanMode(harness, first, fixture("mbr-basic.vhd"));
        QCOMPARE(screen->helpButton()->text(), QStringLiteral("Help"));
        QStringList entries;
        for (QAction* action : screen->helpButton()->menu()->actions()) entries << action->text();
        QCOMPARE(entries, (QStringList{"Help", "Software Homepage", "About"}));

        helpAction(*screen, QStringLiteral("Help"))->trigger();
        helpAction(*screen, QStringLiteral("Software Homepage"))->trigger();
        QCOMPARE(harness.helpShown, (std::vector<QUrl>{harness.context.helpPage}));
        QCOMPARE(harness.openedUrls, (std::vector<QUrl>{harness.context.productPage}));
        // Without a browser the product page opens in the help window as well.
        harness.browserAvailable = false;
        helpAction(*screen, QStringLiteral("Software Homepage"))->trigger();
        QCOMPARE(harness.helpShown, (std::vector<QUrl>{harness.context.helpPage, harness.context.productPage}));

        // About is modal, so trigger does not return until the box closes. The checks are
        // therefore queued with a zero-delay single shot that runs inside the modal loop, and seen
        // proves that they ran before trigger returned.
        bool seen = false;
        QTimer::singleShot(0, this, [&seen] {
            auto* about = dynamic_cast<AboutDlg*>(QApplication::activeModalWidget());
            QVERIFY(about != nullptr);
            QCOMPARE(about->windowTitle(), QStringLiteral("Tarvek Vellumark v17.0"));
            // Neither Escape nor Return may close the box; only an explicit click on OK does.
            QTest::keyClick(about, Qt::Key_Escape);
            QTest::keyClick(about, Qt::Key_Return);
            QVERIFY2(about->isVisible(), "Enter and Escape do nothing");
            QPushButton* ok = about->findChild<QPushButton*>();
            QCOMPARE(ok->text(), QStringLiteral("OK"));
            ok->setFocus();
            QTest::keyClick(ok, Qt::Key_Return);
            QVERIFY2(about->isVisible(), "not even on the focused OK");
            // Dragged by a point of its surface away from any control.
            const QPoint start = about->pos();
            // The grip is 4 pixels in from the top-right corner, away from the OK button. Moving
            // it by (40, 20) must move the whole window by exactly (40, 20).
            const QPoint grip(about->width() - 4, 4);
            QTest::mousePress(about, Qt::LeftButton, Qt::NoModifier, grip);
            QTest::mouseMove(about, grip + QPoint(40, 20));
            QTest::mouseRelease(about, Qt::LeftButton, Qt::NoModifier, grip + QPoint(40, 20));
            QCOMPARE(about->pos(), start + QPoint(40, 20));
            seen = true;
            // Clicking OK closes the modal box, which lets trigger on the About entry return.
            click(ok);
        });
        helpAction(*screen, QStringLiteral("About"))->trigger();
        QVERIFY(seen);
        // Closing About leaves the screen open and never ends the program.
        QVERIFY(screen->isVisible());
        QCOMPARE(harness.programEnds, 0);
    }

    // Escape, the close box and the hidden EXIT all ask, No preset; Enter never ends.
    void theFirstScreenAsksWithTheInformationIconAndNoPreset() {
        // With no answers scripted, the questions below do not end the program, so the screen
        // survives all three ways of asking.
        Harness harness;
        VhdInputDialog first(harness.context);
        first.show();
        first.dynamicDiskButton()->setFocus();
        // Return on the focused radio button must neither ask nor end, which is why exactly three
        // questions are counted: one each from Escape, close and EXIT.
        QTest::keyClick(first.dynamicDiskButton(), Qt::Key_Return);
        QTest::keyClick(first.dynamicDiskButton(), Qt::Key_Escape);
        first.close();
        first.exitButton()->click();
        // Every question must have the same text, the Information icon and No as its preset
        // answer.
        QCOMPARE(harness.messages.questions.size(), std::size_t{3});
        for (std::size_t i = 0; i < 3; ++i) {
            QCOMPARE(QString::fromStdString(harness.messages.questions[i].first),
                     QStringLiteral("Do you want to Close Application ?"));
            QVERIFY(harness.messages.questions[i].second == MessageService::Icon::Information);
            QVERIFY(harness.messages.presets[i] == MessageService::Answer::No);
        }
        QVERIFY(first.isVisible());
        QCOMPARE(harness.programEnds, 0);

        // One scripted yes makes the next Escape end the program, and it ends it exactly once.
        harness.messages.answers = {true};
        QTest::keyClick(first.dynamicDiskButton(), Qt::Key_Escape);
        QCOMPARE(harness.programEnds, 1);
    }

    // The help window follows links between the pages and sends the rest to the browser.
    void theHelpWindowReadsThePagesWithoutABrowser() {
        // Two pages in a temporary folder link to each other and to the web. The help window
        // receives an opener that records external URLs and reports success.
        QTemporaryDir folder;
        const QString page = folder.filePath(QStringLiteral("page.html"));
        writeBytes(page, 0, "<html><body><a href='other.html'>other</a> <a href='https://example.org/x'>web</a></body></html>");
        writeBytes(folder.filePath(QStringLiteral("other.html")), 0, "<html><body><h1>Other page</h1></body></html>");
        std::vector<QUrl> external;
        HelpDlg help([&external](const QUrl& url) {
            external.push_back(url);
            return true;
        });
        help.showPage(QUrl::fromLocalFile(page));
        QVERIFY(help.isVisible());
        QTextBrowser* browser = help.browser();
        browser->setFocus();
        // Tab focuses the first link and Return follows it. A link to a local page stays inside
        // the help window, so the external list stays empty.
        QTest::keyClick(browser, Qt::Key_Tab);
        QTest::keyClick(browser, Qt::Key_Return);
        QCOMPARE(browser->source(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("other.html"))));
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Other page")));
        QVERIFY(external.empty());
        // Back returns to the page that was shown before the link was followed.
        click(help.backButton());
        QCOMPARE(browser->source(), QUrl::fromLocalFile(page));
        browser->setFocus();
        // Two Tabs reach the second, https link. Following it hands the URL to the opener exactly
        // once, and the window keeps its current page.
        QTest::keyClick(browser, Qt::Key_Tab);
        QTest::keyClick(browser, Qt::Key_Tab);
        QTest::keyClick(browser, Qt::Key_Return);
        QCOMPARE(external, std::vector<QUrl>{QUrl(QStringLiteral("https://example.org/x"))});
        QCOMPARE(browser->source(), QUrl::fromLocalFile(page));

        // The shipped pages open the same way.
        help.showPage(CQuillonApp::helpPage(QStringLiteral("index.html")));
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Image selection")));
    }

    // A worker thread reports a status, a message and a question through the host. Its question
    // blocks until the screen's thread answers it with the scripted yes, and waitFor gives that up
    // to 5000 to happen. The status arrives as a single statusChanged signal.
    void aWorkersQuestionWaitsForTheAnswerOnTheScreensThread() {
        ScriptedMessages messages;
        QtWorkerHost host(messages, nullptr);
        QSignalSpy statuses(&host, &QtWorkerHost::statusChanged);
        messages.answers = {true};
        std::atomic<int> answer{-1};
        std::thread worker([&] {
            host.status("working");
            host.message("told");
            answer = host.question("sure?") ? 1 : 0;
        });
        QVERIFY(waitFor([&] { return answer >= 0; }, 5000));
        worker.join();
        QCOMPARE(answer.load(), 1);
        QCOMPARE(texts(messages.informations), QStringList{"told"});
        QCOMPARE(statuses.size(), 1);
        QCOMPARE(statuses[0][0].toString(), QStringLiteral("working"));

        // A screen about to wait for its worker lets a waiting question go as No.
        std::atomic<int> released{-1};
        // The sleep lets the second question start waiting before release answers it No. The short
        // qWait then shows that this question never reached the message service, and after release
        // every later question is answered No at once.
        std::thread waiting([&] { released = host.question("still there?") ? 1 : 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        host.release();
        waiting.join();
        QCOMPARE(released.load(), 0);
        QTest::qWait(20);
        QCOMPARE(messages.questions.size(), std::size_t{1});
        QVERIFY2(!host.question("after"), "later questions are answered at once");
    }
};

QUILLON_WIZARD_TEST(CQuillonAppTest);

}  // namespace quillon::wizardtest

#include "CQuillonAppTest.moc"
