// What the wizard's tests share: answered message boxes, pickers that answer from the
// test, clicks like a user's, and scratch images made on the spot.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/MessageService.h"
#include "base/ResultTree.h"
#include "app/VhdInputDialog.h"
#include "app/WizardDialog.h"
#include "app/WizardState.h"

class QAbstractButton;
class QAbstractSpinBox;
class QTableWidget;
class QObject;

namespace quillon {
class CheckTree;
class CXHtmlTree;
class DriveParsingModes;
class PopulateDriveDlg;
}  // namespace quillon

namespace quillon::wizardtest {

// Answers every box at once and remembers it.
class ScriptedMessages : public MessageService {
public:
    void information(const std::string& text) override { informations.push_back(text); }
    bool question(const std::string& text, Icon icon, Answer preset) override {
        questions.emplace_back(text, icon);
        presets.push_back(preset);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<std::string> informations;
    std::vector<std::pair<std::string, Icon>> questions;
    std::vector<Answer> presets;  // the button Enter presses, per question
    std::deque<bool> answers;     // then No
};

// The wizard's state and services, with every way out recorded instead of taken.
struct Harness {
    Harness();
    Harness(const Harness&) = delete;

    WizardState state;
    ScriptedMessages messages;
    WizardContext context;
    QString imageToChoose;   // the open-file dialog's answer; empty: cancelled
    QString folderToChoose;  // the folder picker's answer
    std::vector<QUrl> openedUrls;
    bool browserAvailable = true;  // what opening a page in the browser reports
    std::vector<QUrl> helpShown;   // pages shown in the help window
    int programEnds = 0;
};

QString fixture(const char* name);

// The wizard state as the volume list leaves it: the image's reader open and volume
// `index` of its standard scan (of the GPT when `gpt`) chosen. False when there is no
// such volume.
bool chooseVolume(Harness& harness, const QString& image, int index, bool gpt = false);

// "SHA  SIZE  PATH" lines of expect files, by path ("-" lines are left out).
std::map<QString, QString> expectedHashes(const QStringList& expectFiles);
// Every file below `folder` by its "/"-joined path, with its SHA-256 in hex.
std::map<QString, QString> hashesBelow(const QString& folder);
// For comparisons that print their texts when they fail.
QStringList texts(const std::vector<std::string>& lines);

// A press where a user would press: the middle of a push button, the box or circle of
// a check box or radio button. Nothing happens on a disabled or hidden button.
void click(QAbstractButton* button);
void clickRow(QTableWidget* table, int row);
// A press on a part of a drawn tree's item, scrolled into view first; a double click
// on its label.
enum class TreeSpot { Label, CheckBox, Expander };
void clickTree(CXHtmlTree& view, TreeItem item, TreeSpot spot);
void doubleClickTree(CXHtmlTree& view, TreeItem item);
// The labels of `parent`'s children, in order.
QStringList childLabels(const CheckTree& tree, TreeItem parent);
// `parent`'s first child whose label is `label` (starts with it when `prefix`).
TreeItem childLabelled(const CheckTree& tree, TreeItem parent, const QString& label, bool prefix = false);
// Replaces a field's text by typing.
void typeInto(QWidget* field, const QString& text);
// Runs the events of the screen's thread until `done` or the time is up.
bool waitFor(const std::function<bool()>& done, int milliseconds = 20000);

// The screen of this type that `owner` opened last (earlier ones may still wait for
// their deferred deletion).
template <class Screen>
Screen* screenOpenedBy(QObject* owner) {
    const auto screens = owner->findChildren<Screen*>(QString(), Qt::FindDirectChildrenOnly);
    return screens.isEmpty() ? nullptr : screens.last();
}

// The first screen with `image` picked ("Fixed Disk" when `fixed`) and Next pressed:
// the scan-mode screen it opened.
DriveParsingModes* openScanMode(Harness& harness, VhdInputDialog& first, const QString& image, bool fixed = false);
// The harness with the first screen made on it, where most walks start.
struct FirstScreenHarness : Harness {
    VhdInputDialog first{context};
};
inline DriveParsingModes* openScanMode(FirstScreenHarness& harness, const QString& image, bool fixed = false) {
    return openScanMode(harness, harness.first, image, fixed);
}
// Next on the scan-mode screen, as it is set: the volume list, after its scan.
PopulateDriveDlg* openVolumeList(DriveParsingModes& scanMode);

// Scratch images in a folder removed with the object.
class ScratchFolder {
public:
    QString path(const QString& name) const { return folder.filePath(name); }
    // A fixed VHD: `diskBytes` of zeros (a sparse file) followed by its footer.
    QString fixedVhd(const QString& name, qint64 diskBytes) const;
    QString copyOf(const QString& source, const QString& name) const;

private:
    QTemporaryDir folder;
};

void writeBytes(const QString& file, qint64 offset, const QByteArray& bytes);
void writeBe64(const QString& file, qint64 offset, quint64 value);
// An NTFS boot sector as the volume scans recognise it.
QByteArray ntfsBootSector(qint64 totalSectors);
// A master boot record with up to four (type, first sector, sector count) entries.
QByteArray masterBootRecord(const std::vector<std::tuple<int, quint32, quint32>>& entries);

}  // namespace quillon::wizardtest
