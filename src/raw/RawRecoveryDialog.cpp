// The raw recovery screen.
#include "raw/RawRecoveryDialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/QtWorkerHost.h"
#include "app/WizardState.h"
#include "controls/CXHtmlTree.h"
#include "fs/AllocationMap.h"
#include "fs/FreeSpaceReader.h"
#include "raw/CarvedFileSaver.h"
#include "raw/RawSettingDlg.h"
#include "raw/SignatureCatalogue.h"
#include "raw/myJpg.h"
#include "volumes/VolumeInfo.h"

namespace quillon {

namespace {

// Shown by parseEnded whenever Parse gives up, so the status line reads the same whether or not
// carving ran.
const QString kParseDone = QStringLiteral("Scanning processing done.Select save button to save the data.");

}  // namespace

RawRecoveryDialog::RawRecoveryDialog(WizardContext& context, QWidget* owner, int creatorDialog)
    : WizardDialog(context, owner, creatorDialog), host(new QtWorkerHost(context.messages, this)) {
    // Replaceable before use; by default it is a file dialog filtered to text files.
    chooseCatalogue = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("Text Files (*.txt)"));
    };
    openSettings = [this](QWidget* parent) {
        RawSettingDlg settingScreen(this->context.messages, parent);
        settingScreen.exec();
    };
    // The model is prepared before buildControls hands it to the tree.
    model.initialiseForResults();
    buildControls();
    // Must follow buildControls, since the status label and progress bar exist only after it.
    showWorkerReports(host, status, workerRow.progress);
    // Also fills the path field, so it too must come after buildControls.
    setDefaultCataloguePath(QString::fromStdString(quillon::defaultCataloguePath().string()));
    workerRow.setShown(false);
    status->setText(QStringLiteral("Please select parse button to scan the default file."));
}

RawRecoveryDialog::~RawRecoveryDialog() {
    // Stopping first lets wait return. Releasing the host stops reports from reaching this dialog
    // while it is torn down.
    control.requestStop();
    host->release();
    worker.wait();
    // The tree is a child widget and is deleted by the QWidget base, after the model member is
    // already gone. Detaching here keeps it from pointing at a destroyed model.
    tree->setModel(nullptr);
}

void RawRecoveryDialog::setDefaultCataloguePath(const QString& path) {
    defaultCatalogue = path;
    cataloguePath->setText(path);
}

// ---- the screen's parts ----

void RawRecoveryDialog::buildControls() {
    setMinimumSize(820, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(makeVolumeBanner(QStringLiteral("RAW RECOVERY"), false));

    instructions = new QLabel(
        QStringLiteral("Click Parse button to add default file settings or create your own file to process raw recovery."),
        this);
    instructions->setWordWrap(true);
    layout->addWidget(instructions);

    auto* top = new QGridLayout;
    top->setHorizontalSpacing(8);
    cataloguePath = new QLineEdit(this);
    browse = new QPushButton(QStringLiteral("..."), this);
    browse->setAutoDefault(false);
    parse = new QPushButton(QStringLiteral("Parse"), this);
    parse->setToolTip(QStringLiteral("Parse"));
    parse->setAutoDefault(false);
    loadDefault = new QCheckBox(QStringLiteral("Load Default Items"), this);
    loadDefault->setChecked(true);
    setting = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString(), this);
    setting->setToolTip(QStringLiteral("Setting"));
    setting->setAutoDefault(false);
    hint = new QLabel(QStringLiteral("[Add new signatures in\nnew/existing file]"), this);
    top->addWidget(cataloguePath, 0, 0);
    top->addWidget(browse, 0, 1);
    top->addWidget(parse, 0, 2);
    top->addWidget(setting, 0, 3);
    // The hint spans both grid rows in the last column, beside the buttons and the check boxes.
    top->addWidget(hint, 0, 4, 2, 1);
    unallocatedOnly = new QCheckBox(QStringLiteral("Carve unallocated space only"), this);
    unallocatedOnly->setToolTip(QStringLiteral("Only the clusters the volume's file system marks free"));
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(loadDefault);
    boxes->addWidget(unallocatedOnly);
    boxes->addStretch(1);
    top->addLayout(boxes, 1, 0);
    top->setColumnStretch(0, 1);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    tree = new CXHtmlTree(split);
    tree->setModel(&model);
    tree->setIconProvider(&icons);
    tree->setMinimumWidth(240);
    list = new QTableWidget(0, 3, split);
    list->setHorizontalHeaderLabels({QStringLiteral("File(s) List"), QStringLiteral("Length"), QStringLiteral("Check")});
    // The names take the list's width; the length and the format check what they need.
    list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    list->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    list->verticalHeader()->hide();
    // Row height follows the font, with 6 pixels of padding.
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->setShowGrid(false);
    list->setAlternatingRowColors(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control; the arrows move inside the list.
    list->setTabKeyNavigation(false);
    markFocus(tree);
    markFocus(list);
    split->addWidget(tree);
    split->addWidget(list);
    split->setSizes({300, 500});
    layout->addWidget(split, 1);

    workerRow = makeWorkerRow();
    layout->addLayout(workerRow.layout);
    status = new QLabel(this);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status);

    layout->addLayout(makeSaveButtonRow());

    connect(browse, &QPushButton::clicked, this, &RawRecoveryDialog::browsePressed);
    connect(parse, &QPushButton::clicked, this, &RawRecoveryDialog::parsePressed);
    connect(setting, &QPushButton::clicked, this, &RawRecoveryDialog::settingPressed);
    // The pause, resume and stop row gets a test that is true once an engine exists, plus the
    // status text for each button.
    connectWorkerRow(workerRow, control, worker, [this] { return engine != nullptr; }, status,
                     {QStringLiteral("Pause button pressed."), QStringLiteral("Resume button pressed."),
                      QStringLiteral("Stop button pressed.Please wait for the process to stop")});
    connect(tree, &CXHtmlTree::labelClicked, this, &RawRecoveryDialog::labelClicked);
    // A click or an activation, such as Enter, both show the chosen file's details.
    connect(list, &QTableWidget::cellClicked, this, [this](int row, int) { fileRowClicked(row); });
    connect(list, &QTableWidget::activated, this, [this](const QModelIndex& index) { fileRowClicked(index.row()); });
    // Enter in the catalogue's path parses with it.
    connect(cataloguePath, &QLineEdit::returnPressed, this, [this] {
        // Once Parse has been disabled, Enter no longer starts a second parse.
        if (parse->isEnabled()) parsePressed();
    });
}

// ---- catalogues and Parse ----

void RawRecoveryDialog::browsePressed() {
    if (refuseWhileBusy()) return;
    const QString chosen = chooseCatalogue ? chooseCatalogue(this) : QString();
    // A cancelled dialog, or a path that no longer exists, leaves the field unchanged.
    if (!chosen.isEmpty() && QFileInfo::exists(chosen)) cataloguePath->setText(chosen);
}

void RawRecoveryDialog::settingPressed() {
    if (refuseWhileBusy()) return;
    if (openSettings) openSettings(this);
}

void RawRecoveryDialog::parsePressed() {
    if (refuseWhileBusy()) return;
    workerRow.setShown(true);
    // Parse runs once per visit of the screen.
    for (QWidget* widget : std::initializer_list<QWidget*>{parse, setting, loadDefault, unallocatedOnly})
        widget->setEnabled(false);
    isBusy = true;

    // Catalogues accumulate into one settings object: the default one first, then the user's.
    settings = {};
    bool opened = false;
    if (loadDefault->isChecked() && !defaultCatalogue.isEmpty() && QFileInfo(defaultCatalogue).isFile()) {
        status->setText(QStringLiteral("Processing....."));
        opened = true;
        // The default catalogue's load result is not checked, whereas a failed user catalogue ends
        // Parse.
        loadCatalogue(hostPath(defaultCatalogue), CatalogueKind::Default, settings, *host);
    }
    if (!cataloguePath->text().isEmpty()) {
        opened = true;
        if (loadCatalogue(hostPath(cataloguePath->text()), CatalogueKind::User, settings, *host) != LoadResult::Loaded) {
            parseEnded(false);
            return;
        }
    }
    // Reached when the default box is unchecked or its file is missing, and the path field is
    // empty.
    if (!opened) {
        information("Enter the info file first..");
        parseEnded(false);
        return;
    }

    for (QWidget* widget : std::initializer_list<QWidget*>{backButton(), saveButton(), browse, cataloguePath})
        widget->setEnabled(false);
    const VolumeInfo volume = state.selectedVolume.value_or(VolumeInfo{});
    const std::int64_t volumeBytes = listedBytes(volume);
    // An unlisted volume or a volume with no bytes gets the "..." button and the path field back,
    // but Parse stays disabled.
    if (volumeBytes <= 0 || !state.currentReader) {
        information("zero size volume..");
        parseEnded(true);
        return;
    }

    // The engine goes first because its reader may be the old freeSpace or volumeReader, which are
    // replaced just after.
    engine.reset();
    freeSpace.reset();
    volumeReader = volumeReaderFor(*state.currentReader, volume);
    readWriteInterface& source = volumeReader ? *volumeReader : *state.currentReader;
    // The reader addresses the volume from its first byte; CarvedFileSaver relies on volumeBase
    // still being set this way.
    source.volumeBase = volume.startByte();
    // Only the free space: a volume of a kind without an allocation map is carved whole.
    if (unallocatedOnly->isChecked()) {
        // When the file system has no readable allocation map, freeSpace stays empty and the whole
        // volume is carved.
        if (const auto map = readAllocationMap(source, fsKindOf(volume.fileSystem), volumeBytes))
            freeSpace = std::make_unique<FreeSpaceReader>(source, map->freeRanges(volumeBytes));
    }
    engine = std::make_unique<myJpg>(carvedReader(), *host, control);
    engine->keys = std::move(settings.keys);
    engine->entries = std::move(settings.entries);
    // The engine's size is that of the stream it reads: the free bytes alone when only free space
    // is carved.
    engine->volumeSize = freeSpace ? freeSpace->freeBytes() : volumeBytes;
    engine->icons = &icons;
    // Offsets in the free-space stream are mapped back to volume offsets through the free ranges.
    if (freeSpace) engine->volumeOffsetOf = [this](std::int64_t offset) { return freeSpace->volumeOffset(offset); };
    startWorker([this] {
        host->status("Processing.....");
        // The tree is set inside the work, so it is in place before carve runs.
        engine->tree = &model;
        engine->carve(outputFolder);
    }, true);
}

void RawRecoveryDialog::parseEnded(bool enableAll) {
    backButton()->setEnabled(true);
    saveButton()->setEnabled(true);
    if (enableAll)
        for (QWidget* widget : std::initializer_list<QWidget*>{browse, cataloguePath}) widget->setEnabled(true);
    workerRow.setShown(false);
    status->setText(kParseDone);
    isBusy = false;
}

// Disables Back and Save until workerEnded, so Parse and Save can never overlap.
void RawRecoveryDialog::startWorker(std::function<void()> work, bool carving) {
    isBusy = true;
    carvingRuns = carving;
    control.busy = true;
    control.start();
    backButton()->setEnabled(false);
    saveButton()->setEnabled(false);
    workerRow.setShown(true);
    // workerEnded is passed as the completion callback and undoes the state set above.
    worker.start(std::move(work), [this] { workerEnded(); });
}

void RawRecoveryDialog::workerEnded() {
    control.busy = false;
    backButton()->setEnabled(true);
    saveButton()->setEnabled(true);
    workerRow.setShown(false);
    // exchange reads and clears the flag together, so only a carving run writes this message. A
    // save run keeps the summary its own work posted.
    if (std::exchange(carvingRuns, false))
        status->setText(QStringLiteral("Scanning processing done.Select save button to save the data"));
    isBusy = false;
}

// ---- buttons ----

void RawRecoveryDialog::exitPressed() {
    // Stops any running work and detaches the host before leaving the program.
    control.requestStop();
    host->release();
    endProgram(false);
}

// Checked files go into the folder the user picks, one folder per category.
void RawRecoveryDialog::nextPressed() {
    // Nothing checked is reported before the busy test, so the message shows even while work runs.
    if (model.checkedItemCount() == 0) {
        information("Please select folder to continue the saving process.");
        return;
    }
    // Without an engine there are no found files to read.
    if (refuseWhileBusy() || !engine) return;
    const QString folder = context.chooseFolder ? context.chooseFolder(this) : QString();
    if (folder.isEmpty()) return;
    // Kept as a member because the worker's work reads it after this method returns.
    outputFolder = hostPath(folder);
    startWorker([this] {
        // Built on the worker with the same reader the engine carved through, so found offsets
        // refer to the same stream.
        CarvedFileSaver saver(*engine, carvedReader(), control, *host);
        saver.saveChecked(model, outputFolder);
        const SaveSummary& done = saver.summary();
        // For example, 12 files with 2 failures reads "12 files saved, 2 could not be written".
        host->status(std::to_string(done.files) + " files saved" +
                     (done.failures > 0 ? ", " + std::to_string(done.failures) + " could not be written" : ""));
    }, false);
}

// ---- tree and list ----

readWriteInterface& RawRecoveryDialog::carvedReader() {
    // Free space comes first, then the logical volume's reader, then the disk's reader; the engine
    // and the saver both use this order.
    if (freeSpace) return *freeSpace;
    return volumeReader ? *volumeReader : *state.currentReader;
}

// A find's length after its format check, and whether the check passed.
void RawRecoveryDialog::labelClicked(TreeItem item) {
    // Rebuilds the list from scratch for each clicked label.
    list->setRowCount(0);
    for (TreeItem child = model.firstChild(item); child != kNoItem; child = model.nextSibling(child)) {
        // Children shown with the folder icon are subcategories, not found files, and are left
        // out.
        if (model.itemImage(child) == icons.folderIconIndex()) continue;
        const int row = list->rowCount();
        list->insertRow(row);
        auto* cell = new QTableWidgetItem(QString::fromStdU16String(model.itemText(child)));
        // The tree item rides in the cell so that fileRowClicked can find the found file again.
        cell->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(child));
        cell->setToolTip(cell->text());
        list->setItem(row, 0, cell);
        const ItemData index = model.getItemData(child);
        // An item whose data is not a valid found-file index keeps its name row but gets no length
        // or check cells.
        if (!engine || index < 0 || static_cast<std::size_t>(index) >= engine->foundFiles().size()) continue;
        const myJpg::FoundFile& file = engine->foundFiles()[static_cast<std::size_t>(index)];
        auto* length = new QTableWidgetItem(QString::number(file.length));
        length->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        list->setItem(row, 1, length);
        // Files with neither result get an empty check cell.
        const QString check = file.check == myJpg::Check::Passed   ? QStringLiteral("passed")
                              : file.check == myJpg::Check::Failed ? QStringLiteral("failed")
                                                                   : QString();
        list->setItem(row, 2, new QTableWidgetItem(check));
    }
}

void RawRecoveryDialog::fileRowClicked(int row) {
    const QTableWidgetItem* cell = list->item(row, 0);
    if (cell == nullptr || !engine) return;
    // Reads back the tree item stored by labelClicked, then applies the same bounds check on its
    // index.
    const ItemData index = model.getItemData(static_cast<TreeItem>(cell->data(Qt::UserRole).toULongLong()));
    if (index < 0 || static_cast<std::size_t>(index) >= engine->foundFiles().size()) return;
    const myJpg::FoundFile& file = engine->foundFiles()[static_cast<std::size_t>(index)];
    // For example, "a.jpg: 4096 bytes at byte 1048576 of the volume".
    status->setText(QStringLiteral("%1: %2 bytes at byte %3 of the volume")
                        .arg(cell->text())
                        .arg(file.length)
                        .arg(file.volumeStart));
}

}  // namespace quillon
