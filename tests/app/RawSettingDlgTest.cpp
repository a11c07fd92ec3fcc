// The signature settings screen driven as a user drives it: a catalogue created with
// "...", records written with Save and read back, and the refusals with their texts.
#include "raw/RawSettingDlg.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/WizardDialog.h"
#include "raw/SignatureCatalogue.h"
#include "support/WizardHarness.h"
#include "support/WizardTests.h"

namespace quillon::wizardtest {

// Drives the settings screen through the injected file chooser and the harness's message sink,
// then reads the written catalogue back with `readRecords`.
class RawSettingDlgTest : public QObject {
    Q_OBJECT

private slots:
    void twoRecordsWrittenAndReadBack() {
        Harness harness;
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("mine.txt"));
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an old file is emptied");
        }
        RawSettingDlg screen(harness.messages);
        screen.chooseFile = [&file](QWidget*) { return file; };
        screen.show();
        QCOMPARE(screen.windowTitle(), kApplicationTitle);
        click(screen.browseButton());
        QCOMPARE(screen.pathField()->text(), file);
        QCOMPARE(QFile(file).size(), 0);

        // Five characters are typed; the record read back holds "pngx" with an extension length of
        // 5.
        typeInto(screen.extensionField(), QStringLiteral("pngxy"));
        // Bytes are given with and without "0x", and both are accepted: 4 start bytes and 8 end
        // bytes.
        typeInto(screen.startSignatureField(), QStringLiteral("0x89,0x50,0x4E,0x47"));
        typeInto(screen.endSignatureField(), QStringLiteral("49,45,4E,44,AE,42,60,82"));
        typeInto(screen.approxSizeField(), QStringLiteral("2000000"));
        typeInto(screen.categoryField(), QStringLiteral("Pictures"));
        click(screen.saveButton());

        // The second record retypes only some fields. Its category still reads "Pictures", so the
        // fields left alone keep their earlier text.
        typeInto(screen.extensionField(), QStringLiteral("bmp"));
        typeInto(screen.startSignatureField(), QStringLiteral("42,4D"));
        typeInto(screen.endSignatureField(), QString());
        // Giving a size-field offset and width stores them; the first record, which had none,
        // reads back -1.
        typeInto(screen.sizeOffsetField(), QStringLiteral("2"));
        typeInto(screen.sizeBytesField(), QStringLiteral("4"));
        click(screen.includesHeaderBox());
        // Text that is not a number is stored as a header size of 0.
        typeInto(screen.headerSizeField(), QStringLiteral("not a number"));
        typeInto(screen.skipSizeField(), QStringLiteral("2048"));
        click(screen.saveButton());
        QCOMPARE(texts(harness.messages.informations),
                 (QStringList{"everything initialized well.....", "everything initialized well....."}));

        std::string problem;
        const auto records = readRecords(QFile::encodeName(file).toStdString(), CatalogueKind::User, &problem);
        QCOMPARE(records.size(), std::size_t{2});
        QVERIFY(records[0].extension == u"pngx");
        QCOMPARE(int(records[0].extensionLength), 5);
        QCOMPARE(int(records[0].startLength), 4);
        QCOMPARE(int(records[0].endLength), 8);
        QCOMPARE(records[0].approxSize, 2000000);
        QCOMPARE(records[0].sizeFieldOffset, -1);
        QVERIFY(records[0].category == u"Pictures");
        // Records are numbered from 0 in the order they were saved.
        QCOMPARE(int(records[1].index), 1);
        QCOMPARE(int(records[1].endLength), 0);
        QCOMPARE(records[1].sizeFieldOffset, 2);
        QCOMPARE(records[1].sizeFieldWidth, 4);
        QCOMPARE(int(records[1].sizeIncludesHeader), 1);
        QCOMPARE(records[1].headerSize, 0);
        QCOMPARE(records[1].skipSize, 2048);
        QVERIFY(records[1].category == u"Pictures");
    }

    // Each Save or Browse below adds one refusal, in order: no file chosen, an empty answer from
    // the chooser, no extension, no start signature, and 11 bytes where at most 10 are allowed.
    // Browse with a real path adds none.
    void refusalsSayWhyAndWriteNothing() {
        Harness harness;
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("mine.txt"));
        RawSettingDlg screen(harness.messages);
        QString answer;
        screen.chooseFile = [&answer](QWidget*) { return answer; };
        screen.show();
        click(screen.saveButton());
        click(screen.browseButton());
        answer = file;
        click(screen.browseButton());
        click(screen.saveButton());
        typeInto(screen.extensionField(), QStringLiteral("jpg"));
        click(screen.saveButton());
        typeInto(screen.startSignatureField(), QStringLiteral("1,2,3,4,5,6,7,8,9,10,11"));
        click(screen.saveButton());
        QCOMPARE(texts(harness.messages.informations),
                 (QStringList{"Select valid file to save the entries.", "File can not be created",
                              "extention length is zero..", "signature length is zero..",
                              "a signature holds at most 10 bytes"}));
        // None of the refused saves wrote to the chosen file.
        QCOMPARE(QFile(file).size(), 0);
    }

    void everyFieldHasItsHelp() {
        Harness harness;
        RawSettingDlg screen(harness.messages);
        // One help button per field, 11 in all, the first for the extension and the last for the
        // category.
        QCOMPARE(screen.helpButtons().size(), std::size_t{11});
        QCOMPARE(screen.helpButtons().front()->toolTip(),
                 QStringLiteral("Enter file extention .\n Example 'jpg','mp3','avi',..etc.\n Do not put a dot(.) "
                                "before extention(i.e .mp3)"));
        QCOMPARE(screen.helpButtons().back()->toolTip(),
                 QStringLiteral("Enter the name of category you want to put these files under"));
    }
};

QUILLON_WIZARD_TEST(RawSettingDlgTest);

}  // namespace quillon::wizardtest

#include "RawSettingDlgTest.moc"
