// The results screen.
#include "results/VolumeScanDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/QtWorkerHost.h"
#include "app/WizardState.h"
#include "controls/CCheckHeadCtrl.h"
#include "controls/CXHtmlTree.h"
#include "base/NameCodec.h"
#include "results/SaveDriver.h"
#include "results/SearchDriver.h"
#include "volumes/FsKind.h"

namespace quillon {

namespace {

// The modes the recovery-mode screen offers each kind; every kind an engine exists
// for offers Standard.
bool modeOffered(FsKind kind, RecoveryMode mode) {
    // NTFS offers every mode. FAT12, FAT16, FAT32 and exFAT offer all but Deep, Ext offers only
    // Standard, and HFS+ offers all but Advanced. Any other kind offers nothing, and startParse
    // refuses it as not a valid drive.
    switch (kind) {
        case FsKind::NTFS: return true;
        case FsKind::FAT12:
        case FsKind::FAT16:
        case FsKind::FAT32:
        case FsKind::exFAT: return mode != RecoveryMode::Deep;
        case FsKind::Ext: return mode == RecoveryMode::Standard;
        case FsKind::HFSPlus: return mode != RecoveryMode::Advanced;
        default: return false;
    }
}

std::u16string volumeItemText(const VolumeInfo& volume) {
    // A volume numbered "2" with file system "NTFS" gives the item text "Volume 2 (NTFS)".
    return utf8ToUtf16("Volume " + volume.volumeNumber + " (" + volume.fileSystem + ")");
}

QVariant timeKey(const std::optional<Timestamp>& stamp) {
    // With no timestamp the sort key is an empty QVariant, not zero.
    return stamp ? QVariant(static_cast<qint64>(stamp->time.seconds)) : QVariant();
}

// The folders below `roots` (and the roots) that hold an entry drawn deleted somewhere
// below them. Each folder is entered once, however its records link, and without
// recursion, however deep the volume nests.
std::unordered_set<RecordRef> foldersHoldingDeleted(RecoveryEngine& engine, const std::vector<RecordRef>& roots) {
    // One frame per folder on the explicit stack. It holds the folder's children, the index of the
    // next child to visit, and whether anything drawn deleted was found below it.
    struct Frame {
        RecordRef folder;
        std::vector<RecordRef> children;
        std::size_t next = 0;
        bool found = false;
    };
    std::unordered_set<RecordRef> holding;
    std::unordered_set<RecordRef> seen;
    std::vector<Frame> stack;
    for (const RecordRef root : roots) {
        // A root that is not an enterable folder, or that was already reached from an earlier
        // root, is skipped.
        if (!engine.isFolder(root) || !engine.entersFolder(root) || !seen.insert(root).second) continue;
        stack.push_back({root, engine.children(root)});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.children.size()) {
                const RecordRef child = top.children[top.next++];
                // Every child is tested, files and folders alike, against the folder it is listed
                // under.
                if (engine.drawnDeleted(child, top.folder)) top.found = true;
                if (!engine.isFolder(child) || !engine.entersFolder(child)) continue;
                // A folder seen for the first time is pushed and walked. A folder seen before is
                // not walked again; it marks this frame only if it is already known to hold a
                // deleted entry.
                if (seen.insert(child).second)
                    stack.push_back({child, engine.children(child)});
                else if (holding.count(child) != 0)
                    top.found = true;
                continue;
            }
            // When a frame's children are used up it is popped. If anything was found, its folder
            // is recorded and the parent frame is marked, so a deleted file marks every folder up
            // to the root.
            const Frame done = std::move(top);
            stack.pop_back();
            if (!done.found) continue;
            holding.insert(done.folder);
            if (!stack.empty()) stack.back().found = true;
        }
    }
    return holding;
}

}  // namespace

VolumeScanDlg::VolumeScanDlg(WizardContext& context, QWidget* owner, int creatorDialog)
    : WizardDialog(context, owner, creatorDialog), host(new QtWorkerHost(context.messages, this)) {
    workspace.frontIcons = &icons;
    buildControls();
    showWorkerReports(host, status, workerRow.progress);
    connect(host, &QtWorkerHost::fileSizeLineChanged, fileSize, &QLabel::setText);
    outputFolder->hide();
    // Back stays disabled until startParse gives up or a worker ends.
    backButton()->setEnabled(false);
    if (state.selectedVolume) {
        const VolumeInfo& volume = *state.selectedVolume;
        // The volume number is shown, or the size text when the volume has no number.
        volumeData->setText(QString::fromStdString(volume.volumeNumber.empty() ? volume.sizeText : volume.volumeNumber));
    }
    recoveryMode = static_cast<int>(state.recoveryMode);
}

VolumeScanDlg::~VolumeScanDlg() {
    // The destructor first requests a stop. It then releases the host so a worker waiting on a
    // question goes on, and then waits, because every job closure uses this dialog's members.
    workspace.control.requestStop();
    host->release();
    worker.wait();
    // The tree the view draws goes with the workspace, before the view.
    tree->setModel(nullptr);
}

// ---- the screen's parts ----

void VolumeScanDlg::buildControls() {
    setMinimumSize(980, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(makeVolumeBanner(QStringLiteral("VOLUME-SCAN"), true));

    auto* top = new QGridLayout;
    top->setHorizontalSpacing(8);
    top->addWidget(new QLabel(QStringLiteral("Volume Data:"), this), 0, 0);
    volumeData = new QLineEdit(this);
    volumeData->setReadOnly(true);
    volumeData->setMaximumWidth(160);
    top->addWidget(volumeData, 0, 1);
    top->setColumnStretch(2, 1);
    search = new QLineEdit(this);
    search->setClearButtonEnabled(true);
    search->setPlaceholderText(QStringLiteral("File name pattern"));
    search->setMinimumWidth(320);
    top->addWidget(search, 0, 3);
    searchStart = new QPushButton(QStringLiteral("Sea&rch"), this);
    searchStart->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    searchStart->setToolTip(QStringLiteral("Search"));
    searchStart->setAutoDefault(false);
    top->addWidget(searchStart, 0, 4);
    hint = new QLabel(QStringLiteral("* Use \"|\" to find multiple file type "), this);
    hint->setEnabled(false);
    top->addWidget(hint, 1, 3, 1, 2);
    deletedOnly = new QCheckBox(QStringLiteral("Show &deleted only"), this);
    deletedOnly->setToolTip(QStringLiteral("Only deleted entries, and the folders that lead to them"));
    deletedOnly->setEnabled(false);
    top->addWidget(deletedOnly, 1, 0, 1, 2);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    tree = new CXHtmlTree(split);
    tree->setModel(&workspace.tree);
    tree->setIconProvider(&icons);
    tree->setMinimumWidth(240);
    list = new CCheckListCtrl(split);
    const QFontMetrics metrics = list->fontMetrics();
    // Date columns are sized to a sample of the longest date text plus 14 pixels.
    const int dateWidth = metrics.horizontalAdvance(QStringLiteral("00/00/0000  00:00 PM")) + 14;
    list->insertColumn(0, QStringLiteral("File(s) List"), 180);
    list->insertColumn(1, QStringLiteral("Creation Time"), dateWidth);
    list->insertColumn(2, QStringLiteral("Access Time"), dateWidth);
    list->insertColumn(3, QStringLiteral("Modification Time"), dateWidth);
    // Wide enough for the widest size text, with the cell's margins, and for its heading.
    const int cellMargins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 8;
    const int sizeText = std::max(metrics.horizontalAdvance(QStringLiteral("1023.99 GB")),
                                  metrics.horizontalAdvance(QStringLiteral("1023.99 MB")));
    list->insertColumn(4, QStringLiteral("Size"), sizeText + cellMargins);
    list->insertColumn(5, QStringLiteral("Attribute"), metrics.horizontalAdvance(QStringLiteral("Attribute")) + 18);
    list->setColumnAlignment(4, Qt::AlignRight);
    // The size column is never narrower than what its own heading needs.
    list->setColumnWidth(4, std::max(list->columnWidth(4), list->horizontalHeader()->sectionSizeHint(4)));
    list->initialise();
    split->addWidget(tree);
    split->addWidget(list);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 5);
    split->setSizes({280, 820});
    layout->addWidget(split, 1);

    workerRow = makeWorkerRow();
    layout->addLayout(workerRow.layout);

    auto* statusRow = new QHBoxLayout;
    status = new QLabel(this);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->setMinimumWidth(200);
    fileSize = new QLabel(this);
    statusRow->addWidget(status, 1);
    statusRow->addWidget(fileSize);
    layout->addLayout(statusRow);
    outputFolder = new QLineEdit(this);
    layout->addWidget(outputFolder);

    layout->addLayout(makeSaveButtonRow());

    connect(searchStart, &QPushButton::clicked, this, &VolumeScanDlg::searchPressed);
    connect(search, &QLineEdit::returnPressed, this, &VolumeScanDlg::searchPressed);
    connect(deletedOnly, &QCheckBox::toggled, this, &VolumeScanDlg::showDeletedOnly);
    // The worker row's buttons act only once an engine exists, and each press shows the matching
    // status text.
    connectWorkerRow(workerRow, workspace.control, worker, [this] { return workspace.engine != nullptr; }, status,
                     {QStringLiteral("Pause button pressed"), QStringLiteral("Resume button pressed"),
                      QStringLiteral("stop button pressed.Please wait for the process to be stopped.")});
    connect(tree, &CXHtmlTree::labelClicked, this, &VolumeScanDlg::labelClicked);
    connect(tree, &CXHtmlTree::itemExpanding, this, &VolumeScanDlg::itemExpanding);
    connect(tree, &CXHtmlTree::itemDoubleClicked, this, &VolumeScanDlg::itemDoubleClicked);
    connect(tree, &CXHtmlTree::checkBoxClicked, this, [this] { treeBoxClicked(); });
    connect(list, &CCheckListCtrl::checkClicked, this, &VolumeScanDlg::listBoxClicked);
    connect(list, &CCheckListCtrl::checkAllClicked, this, &VolumeScanDlg::listCheckAll);
    connect(list, &CCheckListCtrl::rowActivated, this, &VolumeScanDlg::listRowActivated);
    markFocus(tree);
    markFocus(list);
}

// ---- the worker ----

void VolumeScanDlg::opened() { startParse(); }

void VolumeScanDlg::useAdvancedInput(const AdvancedOffer& offer, const AdvancedChoice& choice) {
    // The advanced offer and choice are only stored here. startParse applies them, and only when
    // the mode is Advanced.
    advanced.emplace(offer, choice);
}

bool VolumeScanDlg::startParse() {
    // With no selected volume, an empty VolumeInfo is used, whose kind is then refused by the
    // Standard-mode test below.
    const VolumeInfo chosen = state.selectedVolume.value_or(VolumeInfo{});
    const FsKind kind = fsKindOf(chosen.fileSystem);
    // Every way this ends without a worker leaves Back as the way on.
    const auto startNothing = [this](const char* statusText) {
        if (statusText != nullptr) status->setText(QString::fromLatin1(statusText));
        backButton()->setEnabled(true);
        workerRow.setShown(false);
        return false;
    };
    if (!modeOffered(kind, RecoveryMode::Standard)) {
        information("not a valid drive.");
        return startNothing("Not a valid Drive .Go back");
    }
    if (kind == FsKind::NTFS) status->setText(QStringLiteral("ntfs partition selected...."));
    if (kind == FsKind::HFSPlus) status->setText(QStringLiteral("HFS+ partition selected...."));
    if (!state.currentReader) {
        information("Please Restart the program to re begin necessary initialization...");
        return startNothing(nullptr);
    }
    const auto mode = static_cast<RecoveryMode>(recoveryMode);
    // A mode this kind does not offer ends silently with Back enabled.
    if (!modeOffered(kind, mode)) return startNothing(nullptr);
    workspace.driveFormatted = state.driveFormatted;
    if (!workspace.prepare(*state.currentReader, *host, chosen, volumeItemText(chosen)))
        return startNothing("Not a valid Drive .Go back");
    if (mode == RecoveryMode::Advanced && advanced) {
        workspace.engine->adoptOffer(advanced->first);
        workspace.engine->chooseAdvanced(advanced->second);
    }
    // The view is built before the parse starts, so workerEnded can enable Show deleted only once
    // the parse ends.
    view.emplace(workspace.tree, *workspace.engine, icons);
    // The engine renames records until its parse ends: the tree takes clicks after that.
    tree->setEnabled(false);
    // tree is already disabled, and tree clicks are ignored while running is Parse.
    startWorker(Job::Parse, [this, mode] { workspace.parse(*host, mode); });
    return true;
}

void VolumeScanDlg::startWorker(Job job, std::function<void()> work) {
    // running is set before the worker starts, so handlers that test it see the job at once.
    running = job;
    workspace.control.busy = true;
    // A stop meant for an earlier job must not end this one.
    workspace.control.start();
    workerRow.setShown(true);
    // workerEnded is the completion callback and clears running again.
    worker.start(std::move(work), [this] { workerEnded(); });
}

void VolumeScanDlg::workerEnded() {
    // std::exchange reads the job that ended and resets running to None in one step. A late queued
    // folderWalk then finds no Search running and is ignored.
    const Job ended = std::exchange(running, Job::None);
    workspace.control.busy = false;
    // Hits queued after the last queued call was posted are added here, so none are lost when the
    // search ends.
    if (ended == Job::Search) addQueuedHits();
    workerRow.setShown(false);
    tree->setEnabled(true);
    // Show deleted only is enabled only after a parse that had a view to show.
    if (ended == Job::Parse && view) {
        deletedOnly->setEnabled(true);
        // The keyboard starts in the tree once it can be used.
        if (!search->hasFocus()) tree->setFocus();
    }
    // These buttons are re-enabled whatever job ended, undoing folderWalk's dimming.
    searchStart->setEnabled(true);
    saveButton()->setEnabled(true);
    backButton()->setEnabled(true);
}

// True while either the busy flag is set or the worker is still running, which covers a job that
// has cleared its flag but not yet returned.
bool VolumeScanDlg::busy() const { return workspace.control.busy || worker.running(); }

// ---- buttons ----

void VolumeScanDlg::exitPressed() {
    // A stop is requested only when an engine exists, since no worker can have run without one.
    if (workspace.engine) {
        workspace.control.requestStop();
        status->setText(QStringLiteral("All thread Stopped"));
    }
    // Any mode but Advanced is set to -1 before the program ends.
    if (recoveryMode != static_cast<int>(RecoveryMode::Advanced)) recoveryMode = -1;
    // A worker waiting for an answer goes on; nothing it asks later is shown.
    host->release();
    endProgram(false);
}

bool VolumeScanDlg::haveOutputFolder() {
    // The folder is asked for only when the field is empty and a chooser is provided. The answer
    // stays in the field for later saves.
    if (outputFolder->text().isEmpty() && context.chooseFolder) outputFolder->setText(context.chooseFolder(this));
    return !outputFolder->text().isEmpty();
}

// The save runs on the worker, into the output folder (asked for when none is set).
void VolumeScanDlg::startSave(std::function<void(SaveDriver&, const std::filesystem::path&)> save) {
    haveOutputFolder();
    // The target is taken from the field as it stands after asking.
    const std::filesystem::path target = hostPath(outputFolder->text());
    startWorker(Job::Save, [this, save = std::move(save), target] {
        SaveDriver driver(*workspace.engine, workspace.control, *host);
        save(driver, target);
    });
}

// Ticked boxes choose what is saved; without any, the folder selected in the tree.
void VolumeScanDlg::nextPressed() {
    if (refuseWhileBusy() || !workspace.engine) return;
    // Whether anything is ticked, and the selected folder, are both read on this thread when the
    // button is pressed.
    const bool ticked = workspace.tree.checkedItemCount() > 0;
    const RecordRef folder = workspace.tree.getItemData(workspace.tree.selectedItem());
    startSave([this, ticked, folder](SaveDriver& saver, const std::filesystem::path& target) {
        if (ticked)
            saver.saveCheckedAfterQuestion(workspace.tree, target);
        else
            saver.saveFolder(folder, target);
    });
}

void VolumeScanDlg::saveSingleFile(RecordRef file) {
    if (refuseWhileBusy()) return;
    startSave([file](SaveDriver& saver, const std::filesystem::path& target) { saver.saveSingleFile(file, target); });
}

void VolumeScanDlg::searchPressed() {
    if (refuseWhileBusy() || !workspace.engine) return;
    const std::u16string pattern = search->text().toStdU16String();
    // A pattern that cannot be read leaves the list as it was; the worker says why.
    if (pattern.empty() || NameMatcher::compile(pattern)) {
        list->deleteAllItems();
        listShowsHits = true;
        // Hits still queued from an earlier search are dropped under the same lock the worker
        // uses.
        std::lock_guard lock(hitsMutex);
        pendingHits.clear();
    }
    startWorker(Job::Search, [this, pattern] {
        SearchDriver driver(*workspace.engine, workspace.control, *host);
        // folderWalk changes widgets, so the worker's call is posted to this dialog's thread.
        driver.folderWalk = [this](bool walking) {
            QMetaObject::invokeMethod(this, [this, walking] { folderWalk(walking); }, Qt::QueuedConnection);
        };
        driver.run(workspace.tree, pattern, [this](const SearchHit& hit) { queueHit(hit); });
    });
}

// ---- search hits: gathered on the worker, added to the list on this thread ----

void VolumeScanDlg::queueHit(const SearchHit& hit) {
    // Hit rows carry the record itself as their data, unlike folder rows, which carry a tree item.
    CCheckListCtrl::Row row = listRow(hit.path, rowTexts(workspace.engine->facts(hit.record)), hit.record, hit.record,
                                      false, workspace.engine->isDeleted(hit.record));
    std::lock_guard lock(hitsMutex);
    // Only the hit that finds the queue empty posts addQueuedHits. For example, three hits before
    // that call runs give one call that inserts all three rows.
    const bool first = pendingHits.empty();
    pendingHits.push_back(std::move(row));
    if (first) QMetaObject::invokeMethod(this, &VolumeScanDlg::addQueuedHits, Qt::QueuedConnection);
}

void VolumeScanDlg::addQueuedHits() {
    std::vector<CCheckListCtrl::Row> rows;
    {
        std::lock_guard lock(hitsMutex);
        // Rows are taken under the lock and inserted after it is released, so the worker never
        // waits on the list.
        rows.swap(pendingHits);
    }
    // If a folder was shown since the search began, the gathered hits are discarded rather than
    // mixed into folder rows.
    if (!listShowsHits) return;
    list->insertRows(std::move(rows));
    // Hits carry whole paths.
    list->widenFirstColumn();
}

void VolumeScanDlg::folderWalk(bool walking) {
    // Calls that arrive after the search ended are ignored. A late "true" would otherwise leave
    // the tree and buttons disabled.
    if (running != Job::Search) return;
    tree->setEnabled(!walking);
    searchStart->setEnabled(!walking);
    saveButton()->setEnabled(!walking);
}

// ---- tree and list ----

// Times and sizes sort by their values; rows without a record keep their texts only.
CCheckListCtrl::Row VolumeScanDlg::listRow(const std::u16string& label, const RowTexts& texts, RecordRef record,
                                           qint64 data, bool checked, bool deleted) const {
    CCheckListCtrl::Row row{{QString::fromStdU16String(label), QString::fromStdString(texts.created),
                             QString::fromStdString(texts.accessed), QString::fromStdString(texts.modified),
                             QString::fromStdString(texts.size), QString::fromStdString(texts.attributes)},
                            data,
                            checked,
                            deleted,
                            {}};
    // Sort keys are set only for rows with size text and a valid record. Other rows sort by their
    // texts.
    if (!texts.size.empty() && workspace.engine->isValidRecord(record)) {
        const EntryFacts facts = workspace.engine->facts(record);
        row.sortKeys = {QVariant(), timeKey(facts.created), timeKey(facts.accessed), timeKey(facts.modified),
                        QVariant(static_cast<qint64>(std::min<std::uint64_t>(facts.size, INT64_MAX))), QVariant()};
    }
    return row;
}

// Each row starts with its item's own mark, so the list never contradicts the tree.
void VolumeScanDlg::showFolderRows(const std::vector<ListRow>& rows) {
    list->deleteAllItems();
    listShowsHits = false;
    std::vector<CCheckListCtrl::Row> shown;
    shown.reserve(rows.size());
    for (const ListRow& row : rows)
        shown.push_back(listRow(row.label, row.texts, row.record, static_cast<qint64>(row.item),
                                workspace.tree.getCheck(row.item), workspace.tree.itemColor(row.item) == kRed));
    list->insertRows(std::move(shown));
}

void VolumeScanDlg::labelClicked(TreeItem item) {
    // Clicks on the tree are ignored until a view exists and while the parse runs.
    if (!view || running == Job::Parse) return;
    if (const auto rows = view->labelClicked(item)) showFolderRows(*rows);
}

void VolumeScanDlg::itemExpanding(TreeItem item) {
    if (!view || running == Job::Parse) return;
    // When the view reports that an expansion changed what is shown, the list is cleared.
    if (view->expanding(item)) list->deleteAllItems();
}

void VolumeScanDlg::itemDoubleClicked(TreeItem item) {
    if (!view || running == Job::Parse) return;
    RecordRef file = kNoRecord;
    const auto rows = view->doubleClicked(item, &file);
    // The view sets file when the double click was on a file. The file is then saved, and
    // otherwise the folder's rows are shown.
    if (file != kNoRecord)
        saveSingleFile(file);
    else if (rows)
        showFolderRows(*rows);
}

void VolumeScanDlg::treeBoxClicked() {
    // Hit rows hold records, not tree items, so tree checks are mirrored into the list only while
    // it shows folder rows.
    if (listShowsHits) return;
    list->updateChecks([this](qint64 data) { return workspace.tree.getCheck(static_cast<TreeItem>(data)); });
}

void VolumeScanDlg::listBoxClicked(int row, bool checked) {
    if (listShowsHits) return;
    // A box ticked in a folder row is written back to its tree item.
    workspace.tree.setCheck(static_cast<TreeItem>(list->itemData(row)), checked);
}

void VolumeScanDlg::listCheckAll(bool checked) {
    if (listShowsHits) return;
    // Only rows still shown are changed, so with Show deleted only set, hidden rows keep their
    // marks.
    for (int row = 0; row < list->itemCount(); ++row)
        if (list->rowShown(row)) workspace.tree.setCheck(static_cast<TreeItem>(list->itemData(row)), checked);
}

// Enter or a double click on a file row saves that file, as a double click in the tree does.
void VolumeScanDlg::listRowActivated(int row) {
    if (!workspace.engine || running == Job::Parse) return;
    const qint64 data = list->itemData(row);
    // The row's data is a record for hit rows and a tree item for folder rows.
    const RecordRef record = listShowsHits ? data : workspace.tree.getItemData(static_cast<TreeItem>(data));
    if (workspace.engine->isValidRecord(record) && !workspace.engine->isFolder(record)) saveSingleFile(record);
}

void VolumeScanDlg::showDeletedOnly(bool only) {
    // The set of folders holding deleted entries is computed once, on first use, and kept for
    // later toggles.
    if (only && !foldersWithDeleted && workspace.engine) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        foldersWithDeleted = foldersHoldingDeleted(*workspace.engine, workspace.topLevel());
        QApplication::restoreOverrideCursor();
    }
    // An empty function removes the filter when Show deleted only is cleared.
    tree->setRowFilter(only ? std::function<bool(TreeItem)>([this](TreeItem item) { return shownWhenDeletedOnly(item); })
                            : std::function<bool(TreeItem)>());
    list->setDeletedOnly(only);
}

bool VolumeScanDlg::shownWhenDeletedOnly(TreeItem item) const {
    const CheckTree& model = workspace.tree;
    // The volume item, placeholder items and items without a valid record always stay visible, so
    // the tree keeps its frame.
    if (item == workspace.volumeItem() || model.itemText(item) == kPlaceholderLabel) return true;
    const RecordRef record = model.getItemData(item);
    if (!workspace.engine->isValidRecord(record)) return true;
    // An item is kept when it is drawn red itself or is a folder that holds a deleted entry
    // somewhere below.
    return model.itemColor(item) == kRed || (foldersWithDeleted && foldersWithDeleted->count(record) != 0);
}

}  // namespace quillon
