// What the wizard's tests share.
#include "support/WizardHarness.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QtEndian>

#include "app/DriveParsingModes.h"
#include "app/PopulateDriveDlg.h"
#include "app/VhdInputDialog.h"
#include "base/WorkerHost.h"
#include "controls/CXHtmlTree.h"
#include "controls/CheckTree.h"
#include "disk/openImage.h"
#include "volumes/Partition.h"

namespace quillon::wizardtest {

// The lambdas capture this, so the pickers answer with whatever imageToChoose and folderToChoose
// hold when the wizard asks, not when the harness is built; the same capture is why a Harness must
// not be copied. context can take state and messages because both are declared, and so
// constructed, before it.
Harness::Harness()
    : context{state,
              messages,
              [this](QWidget*) { return imageToChoose; },
              [this](QWidget*) { return folderToChoose; },
              [this](const QUrl& url) {
                  openedUrls.push_back(url);
                  return browserAvailable;
              },
              [this](QWidget*, const QUrl& page) { helpShown.push_back(page); },
              [this] { ++programEnds; },
              QUrl(QStringLiteral("file:///help/index.html")),
              QUrl(QStringLiteral("file:///help/homepage.html"))} {}

// QUILLON_FIXTURE_DIR is pasted in as a literal ahead of the slash, so the folder is fixed at
// build time.
QString fixture(const char* name) { return QStringLiteral(QUILLON_FIXTURE_DIR "/") + QString::fromLatin1(name); }

// The image is opened through a WorkerHost nobody reads, so progress and errors are dropped;
// imageChosen and imagePath stay set even when opening fails and false comes back.
bool chooseVolume(Harness& harness, const QString& image, int index, bool gpt) {
    harness.state.imageChosen = true;
    harness.state.imagePath = image.toStdString();
    WorkerHost silent;
    harness.state.currentReader = openImage(harness.state.imagePath, silent);
    if (!harness.state.currentReader) return false;
    std::vector<VolumeInfo> rows;
    Partition partition(*harness.state.currentReader, silent);
    partition.gptFormat = gpt;
    partition.standardScan(rows);
    if (index < 0 || index >= static_cast<int>(rows.size())) return false;
    VolumeInfo chosen = rows[static_cast<std::size_t>(index)];
    // The volume number is the row's index as decimal text, so index 2 becomes "2".
    chosen.volumeNumber = std::to_string(index);
    harness.state.selectedVolume = chosen;
    return true;
}

// A line "ab12  4096  dir/f" maps "dir/f" to "ab12": the first double space ends the hash and the
// second ends the size. Files that do not open and lines lacking either gap are skipped, and a
// path named twice keeps the later hash.
std::map<QString, QString> expectedHashes(const QStringList& expectFiles) {
    std::map<QString, QString> hashes;
    for (const QString& name : expectFiles) {
        QFile file(QStringLiteral(QUILLON_EXPECT_DIR "/") + name);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).chopped(1);
            const qsizetype first = line.indexOf(QLatin1String("  "));
            const qsizetype second = line.indexOf(QLatin1String("  "), first + 2);
            if (first < 0 || second < 0 || line.startsWith(u'-')) continue;
            hashes[line.mid(second + 2)] = line.left(first);
        }
    }
    return hashes;
}

std::map<QString, QString> hashesBelow(const QString& folder) {
    std::map<QString, QString> hashes;
    // Hidden and system files count too; each is keyed by its path relative to folder, with the
    // digest as lowercase hex, and files that do not open are left out.
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        hashes[QDir(folder).relativeFilePath(path)] = QString::fromLatin1(hash.result().toHex());
    }
    return hashes;
}

QStringList texts(const std::vector<std::string>& lines) {
    QStringList list;
    for (const std::string& line : lines) list << QString::fromStdString(line);
    return list;
}

void click(QAbstractButton* button) {
    // Other buttons are pressed at most 8 pixels in from their left edge, where the indicator
    // lies, rather than at their middle.
    const QPoint where = qobject_cast<QPushButton*>(button) != nullptr
                             ? button->rect().center()
                             : QPoint(qMin(8, button->width() / 2), button->height() / 2);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, where);
}

void clickRow(QTableWidget* table, int row) {
    // The row is hit through its column-1 item, so that item must exist.
    const QRect cell = table->visualItemRect(table->item(row, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

void clickTree(CXHtmlTree& view, TreeItem item, TreeSpot spot) {
    // Scrolling first puts the item inside the viewport, so the centre of its rectangle is a point
    // that can take the click.
    view.scrollTo(item);
    const QRect area = spot == TreeSpot::Label      ? view.labelRect(item)
                       : spot == TreeSpot::CheckBox ? view.checkBoxRect(item)
                                                    : view.buttonRect(item);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, area.center());
}

void doubleClickTree(CXHtmlTree& view, TreeItem item) {
    view.scrollTo(item);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.labelRect(item).center());
}

QStringList childLabels(const CheckTree& tree, TreeItem parent) {
    QStringList labels;
    for (TreeItem item = tree.firstChild(parent); item != kNoItem; item = tree.nextSibling(item))
        labels << QString::fromStdU16String(tree.itemText(item));
    return labels;
}

TreeItem childLabelled(const CheckTree& tree, TreeItem parent, const QString& label, bool prefix) {
    for (TreeItem item = tree.firstChild(parent); item != kNoItem; item = tree.nextSibling(item)) {
        const QString text = QString::fromStdU16String(tree.itemText(item));
        if (prefix ? text.startsWith(label) : text == label) return item;
    }
    return kNoItem;
}

void typeInto(QWidget* field, const QString& text) {
    // Focus, then Ctrl+A and Delete, empty the field before each character is typed, so the field
    // gets key events as it would from a user.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// done is checked before the clock, so a condition already true returns at once; otherwise events
// run in 10 ms steps until done holds or more than milliseconds have passed, giving false.
bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QTest::qWait(10);
    }
    return true;
}

DriveParsingModes* openScanMode(Harness& harness, VhdInputDialog& first, const QString& image, bool fixed) {
    // The screen is shown so its buttons take clicks; imageToChoose is set before Browse is
    // pressed because the picker reads it at that moment.
    first.show();
    click(fixed ? first.fixedDiskButton() : first.dynamicDiskButton());
    harness.imageToChoose = image;
    click(first.browseButton());
    click(first.nextButton());
    return screenOpenedBy<DriveParsingModes>(&first);
}

PopulateDriveDlg* openVolumeList(DriveParsingModes& scanMode) {
    click(scanMode.nextButton());
    auto* volumes = screenOpenedBy<PopulateDriveDlg>(&scanMode);
    // The list is returned once its scan ends, or after the wait times out, whether or not it is
    // still scanning.
    if (volumes != nullptr) waitFor([volumes] { return !volumes->scanning(); });
    return volumes;
}

QString ScratchFolder::fixedVhd(const QString& name, qint64 diskBytes) const {
    const QString file = path(name);
    QFile out(file);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // resize gives diskBytes of zeros without writing them; the 512-byte footer then goes at
    // offset diskBytes, so the file is diskBytes + 512 bytes long.
    out.resize(diskBytes);
    QByteArray footer(512, '\0');
    footer.replace(0, 8, "conectix");
    qToBigEndian<quint32>(0x00010000, footer.data() + 12);
    qToBigEndian<quint64>(static_cast<quint64>(diskBytes), footer.data() + 40);
    qToBigEndian<quint64>(static_cast<quint64>(diskBytes), footer.data() + 48);
    qToBigEndian<quint16>(1024, footer.data() + 56);
    footer[58] = 16;
    footer[59] = 63;
    qToBigEndian<quint32>(2, footer.data() + 60);  // fixed
    out.seek(diskBytes);
    out.write(footer);
    return file;
}

QString ScratchFolder::copyOf(const QString& source, const QString& name) const {
    const QString file = path(name);
    QFile::copy(source, file);
    // Owner read and write on the copy let a fixture that is read-only be patched afterwards.
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file;
}

void writeBytes(const QString& file, qint64 offset, const QByteArray& bytes) {
    QFile out(file);
    // ReadWrite keeps the file's content, where WriteOnly alone would truncate it; seeking past
    // the end grows the file.
    out.open(QIODevice::ReadWrite);
    out.seek(offset);
    out.write(bytes);
}

void writeBe64(const QString& file, qint64 offset, quint64 value) {
    QByteArray bytes(8, '\0');
    qToBigEndian<quint64>(value, bytes.data());
    writeBytes(file, offset, bytes);
}

QByteArray ntfsBootSector(qint64 totalSectors) {
    QByteArray sector(512, '\0');
    // A jump instruction, the OEM name "NTFS    ", 512 bytes per sector at 11, the sector count at
    // 40 and the 0x55 0xAA signature at 510; every other byte stays zero.
    sector[0] = static_cast<char>(0xEB);
    sector[1] = 0x52;
    sector[2] = static_cast<char>(0x90);
    sector.replace(3, 8, "NTFS    ");
    qToLittleEndian<quint16>(512, sector.data() + 11);
    qToLittleEndian<quint64>(static_cast<quint64>(totalSectors), sector.data() + 40);
    sector[510] = 0x55;
    sector[511] = static_cast<char>(0xAA);
    return sector;
}

QByteArray masterBootRecord(const std::vector<std::tuple<int, quint32, quint32>>& entries) {
    QByteArray sector(512, '\0');
    int at = 446;
    // Entry i starts at 446 + 16 i, so the second is at 462; each gets its type at +4 and its
    // first sector and count, little-endian, at +8 and +12, with the other bytes of the entry left
    // zero.
    for (const auto& [type, first, count] : entries) {
        sector[at + 4] = static_cast<char>(type);
        qToLittleEndian<quint32>(first, sector.data() + at + 8);
        qToLittleEndian<quint32>(count, sector.data() + at + 12);
        at += 16;
    }
    sector[510] = 0x55;
    sector[511] = static_cast<char>(0xAA);
    return sector;
}

}  // namespace quillon::wizardtest
