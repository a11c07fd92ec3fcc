// The volume list screen.
#include "app/PopulateDriveDlg.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>
#include <climits>

#include "app/ParceModeNtfsDlg.h"
#include "raw/RawRecoveryDialog.h"
#include "app/QtWorkerHost.h"
#include "app/WizardState.h"
#include "disk/readWriteInterface.h"
#include "volumes/Partition.h"

namespace quillon {

namespace {

// The progress bar runs from 0 to this value. The standard scan jumps straight to it because it
// finishes before the screen is shown again.
constexpr int kProgressEnd = 1000;
// Shown after a standard scan that read the disk but listed no volume.
constexpr char kNothingInTable[] =
    "No volume found: the partition table is empty or cannot be read. Go Back and choose \"Advance Scan\" "
    "to search the whole disk for lost volumes.";
constexpr char kNothingFound[] = "The deep scan found no volume in the sectors it scanned.";
constexpr char kNothingFoundNext[] =
    "No volume found. \"Add Custom Volume\" enters one by hand; Back changes the scan settings.";
// At 512 bytes a sector, 2048 sectors make one MB (2048 × 512 = 1048576).
constexpr std::int64_t kSectorsPerMegabyte = 2048;

// The drop-down's entries, in its sorted order, and the FILE_SYSTEM text each stands for.
constexpr std::pair<const char*, const char*> kTreatAs[] = {
    {"EXTX", "extX"}, {"FAT12", "fat12"}, {"FAT16", "fat16"}, {"FAT32", "fat32"}, {"FAT64", "fat64"},
    {"HFS+", "HFS+"}, {"NTFS", "ntfs"},   {"RAW", nullptr},
};

// Computes the last sector of a volume: start + megabytes × 2048 − 1. For example, start 63 with
// 100 MB gives 204800 sectors and an end of 204862. If either the multiply or the add overflows,
// the result saturates to INT64_MAX instead of wrapping.
std::int64_t saturatingEnd(std::int64_t start, std::int64_t megabytes) {
    std::int64_t sectors = 0;
    std::int64_t end = 0;
    if (__builtin_mul_overflow(megabytes, kSectorsPerMegabyte, &sectors) ||
        __builtin_add_overflow(start, sectors - 1, &end))
        return INT64_MAX;
    return end;
}

}  // namespace

// A sector number with up and down arrows: up adds one, down takes one off unless
// the number is 0.
class SectorSpinBox : public QAbstractSpinBox {
public:
    // The box starts at "0", right-aligned, and is wide enough for fourteen digits.
    explicit SectorSpinBox(QWidget* parent) : QAbstractSpinBox(parent) {
        lineEdit()->setText(QStringLiteral("0"));
        setAlignment(Qt::AlignRight);
        setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000000000000")));
    }

    void setNumber(std::int64_t value) { lineEdit()->setText(QString::number(value)); }
    void setNumberText(const QString& text) { lineEdit()->setText(text); }
    // The value is always re-read from the text, so typed and stepped numbers go through the same
    // parsing.
    std::int64_t number() const { return decimalNumber(text()); }

    // Any positive step adds exactly one, however large the step count, and any negative step
    // takes exactly one off. The INT64_MAX guard keeps the increment from overflowing, and the
    // check against 0 keeps 0 from stepping below zero.
    void stepBy(int steps) override {
        const std::int64_t value = number();
        if (steps > 0 && value < INT64_MAX)
            setNumber(value + 1);
        else if (steps < 0 && value != 0 && value > INT64_MIN)
            setNumber(value - 1);
    }

protected:
    // Both arrows always stay enabled; the limits are enforced only in stepBy.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    // Accepts an optional minus sign and up to 19 digits, including an empty text. Any keystroke
    // that would break that pattern is rejected.
    QValidator::State validate(QString& input, int&) const override {
        static const QRegularExpression number(QStringLiteral("^-?[0-9]{0,19}$"));
        return number.match(input).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
    }
};

// Copies the scan settings out of the wizard state when the screen is built, so later changes to
// the state do not affect this screen. The worker host is parented to this screen.
PopulateDriveDlg::PopulateDriveDlg(WizardContext& context, QWidget* owner, int creatorDialog)
    : WizardDialog(context, owner, creatorDialog),
      scanMode(context.state.scanMode),
      gptFormat(context.state.gptFormat),
      doNotSkipVolumeSize(context.state.doNotSkipVolumeSize),
      customStartSector(context.state.customStartSector),
      customEndSector(context.state.customEndSector),
      host(new QtWorkerHost(context.messages, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Volume List:"), this));

    auto* listRow = new QHBoxLayout;
    list = new QTableWidget(0, 4, this);
    list->setHorizontalHeaderLabels(
        {QStringLiteral("VOLUME"), QStringLiteral("FILE_SYSTEM"), QStringLiteral("VOLUME_SIZE"), QStringLiteral("START_SECTOR")});
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control; the arrows move inside the list.
    list->setTabKeyNavigation(false);
    markFocus(list);
    list->setShowGrid(true);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Each column is as wide as its header plus five digits.
    for (int column = 0; column < 4; ++column) {
        const QString header = list->horizontalHeaderItem(column)->text();
        list->setColumnWidth(column, list->fontMetrics().horizontalAdvance(header + QStringLiteral("00000")));
    }
    list->horizontalHeader()->setStretchLastSection(true);
    // The minimum width fits all the header sections plus a margin, and the minimum height is 180.
    list->setMinimumSize(list->horizontalHeader()->length() + 24, 180);
    listRow->addWidget(list, 1);
    auto* listButtons = new QVBoxLayout;
    filter = new QPushButton(QStringLiteral("Filter Entries"), this);
    filter->setToolTip(QStringLiteral("Filter volume entries."));
    addCustom = new QPushButton(QStringLiteral("Add Custom Volume"), this);
    addCustom->setToolTip(QStringLiteral("Add Custom Volume entry."));
    listButtons->addWidget(filter);
    listButtons->addWidget(addCustom);
    listButtons->addStretch(1);
    listRow->addLayout(listButtons);
    layout->addLayout(listRow, 1);

    customBox = new QCheckBox(QStringLiteral("Custom Settings For Selected Volume "), this);
    layout->addWidget(customBox);
    auto* custom = new QGridLayout;
    custom->setContentsMargins(20, 0, 0, 0);
    custom->setHorizontalSpacing(10);
    selectedLabel = new QLabel(QStringLiteral("Selected Volume :"), this);
    selectedValue = new QLabel(this);
    fileSystemLabel = new QLabel(QStringLiteral("Treat file system as:"), this);
    fileSystems = new QComboBox(this);
    for (const auto& [entry, fileSystem] : kTreatAs) fileSystems->addItem(QString::fromLatin1(entry));
    // Index -1 means no "treat as" entry is chosen, so Next keeps the file system that was found.
    fileSystems->setCurrentIndex(-1);
    startLabel = new QLabel(QStringLiteral("Start Sector:"), this);
    startField = new SectorSpinBox(this);
    endLabel = new QLabel(QStringLiteral("End Sector :"), this);
    endField = new SectorSpinBox(this);
    custom->addWidget(selectedLabel, 0, 0);
    custom->addWidget(selectedValue, 0, 1);
    custom->addWidget(fileSystemLabel, 0, 3);
    custom->addWidget(fileSystems, 0, 4);
    custom->addWidget(startLabel, 1, 0);
    custom->addWidget(startField, 1, 1);
    custom->addWidget(endLabel, 1, 3);
    custom->addWidget(endField, 1, 4);
    custom->setColumnMinimumWidth(2, 16);
    custom->setColumnStretch(5, 1);
    layout->addLayout(custom);

    progress = new QProgressBar(this);
    progress->setRange(0, kProgressEnd);
    stop = new QPushButton(QStringLiteral("S&top"), this);
    // addProgressRows places the bar and the Stop button and returns the status label used for
    // messages.
    status = addProgressRows(layout, progress, {stop});
    layout->addLayout(makeButtonRow(true));

    // The custom settings box waits for a scan to list at least one row. Add Custom waits for a
    // deep scan to end.
    customBox->setEnabled(false);
    addCustom->setEnabled(false);
    // Starts with every custom field disabled, matching the unticked box.
    customSettingsToggled(false);
    list->setFocus();

    connect(filter, &QPushButton::clicked, this, &PopulateDriveDlg::filterEntries);
    connect(addCustom, &QPushButton::clicked, this, &PopulateDriveDlg::addCustomVolume);
    connect(customBox, &QCheckBox::toggled, this, &PopulateDriveDlg::customSettingsToggled);
    connect(list, &QTableWidget::itemSelectionChanged, this, &PopulateDriveDlg::itemSelected);
    connect(list, &QTableWidget::cellClicked, this, [this](int row, int) { itemClicked(row); });
    // Enter or a double click on a volume goes on with it.
    connect(list, &QTableWidget::activated, this, [this] {
        // Activation goes through the same path as Next, and does so only while Next is enabled.
        // During a deep scan, Enter and a double click therefore do nothing.
        if (nextButton()->isEnabled()) nextPressed();
    });
    connect(stop, &QPushButton::clicked, this, &PopulateDriveDlg::stopPressed);
    showWorkerReports(host, status, progress);
    // Stop becomes usable once the scan announces its range (see runDeepScan).
    connect(host, &QtWorkerHost::progressRangeChanged, this, [this] { stop->setEnabled(true); });
}

// The order matters. The worker thread uses partition, and partition reads through the reader, so
// the thread is stopped first, then partition goes, then the reader.
PopulateDriveDlg::~PopulateDriveDlg() {
    stopWorker();
    partition.reset();
    destroyOwnReader();
}

// Reopens the image for each scan and remembers the new reader's serial. That lets
// destroyOwnReader destroy only a reader this screen opened.
readWriteInterface* PopulateDriveDlg::freshReader() {
    readWriteInterface* reader = state.reopenImage(*host);
    if (reader != nullptr) ownReader = state.readerSerial;
    return reader;
}

void PopulateDriveDlg::destroyOwnReader() {
    // The reader is destroyed only if the state still holds the one this screen opened. If another
    // screen reopened the image since, the serial differs and that reader is left alone. Resetting
    // ownReader makes a second call do nothing.
    if (ownReader != 0 && state.readerSerial == ownReader) state.destroyReader();
    ownReader = 0;
}

QAbstractSpinBox* PopulateDriveDlg::startSectorField() const { return startField; }

QAbstractSpinBox* PopulateDriveDlg::endSectorField() const { return endField; }

// An advanced scan runs in the background and fills the list as it goes. A standard scan runs to
// completion here, so the bar is set full afterwards.
void PopulateDriveDlg::opened() {
    if (scanMode == kAdvanceScan) {
        runDeepScan();
        return;
    }
    runStandardScan();
    progress->setValue(kProgressEnd);
}

void PopulateDriveDlg::runStandardScan() {
    // Custom volumes are offered only after an advanced scan.
    addCustom->hide();
    partition.reset();
    // Without an image the screen only reports the loss. The list, buttons and progress rows stay
    // as they were.
    if (!state.hasImage()) {
        information("Information lost ..go back and parse again");
        return;
    }
    readWriteInterface* reader = freshReader();
    if (reader == nullptr) {
        information("file not opened..");
    } else {
        partition = std::make_unique<Partition>(*reader, *host);
        // The box unticked on a GPT disk asks for its MBR.
        partition->gptFormat = gptFormat;
        partition->mbrFormat = !gptFormat;
        clearList();
        rows.clear();
        partition->standardScan(rows);
        // Each row gets its display number from its position in rows, and is appended in scan
        // order.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i].volumeNumber = volumeNumberText(i, rows[i]);
            addListItem(rows[i], list->rowCount());
        }
        // The custom settings box unlocks only when there is a row to apply it to.
        if (!rows.empty()) customBox->setEnabled(true);
    }
    filter->setEnabled(true);
    progress->hide();
    stop->hide();
    // Entries dropped as beyond the disk stay said next to the prompt; an empty list
    // says why, and where lost volumes are looked for.
    const std::string dropped = partition ? partition->beyondDiskText() : std::string();
    // When the reader could not be opened, the list shows the ordinary prompt rather than
    // kNothingInTable, because the message box already said so. A non-empty dropped text is put
    // first, followed by a space.
    status->setText(QString::fromStdString(dropped.empty() ? "" : dropped + " ") +
                    (reader != nullptr && rows.empty() ? QString::fromLatin1(kNothingInTable)
                                                       : QStringLiteral("Select volume and click next button...")));
}

void PopulateDriveDlg::runDeepScan() {
    addCustom->setEnabled(false);
    // Next stays disabled while the scan runs. It is re-enabled at once if the image cannot be
    // opened, so the screen is not left stuck.
    nextButton()->setEnabled(false);
    partition.reset();
    readWriteInterface* reader = freshReader();
    if (reader == nullptr) {
        nextButton()->setEnabled(true);
        information("file not opened..");
        return;
    }
    partition = std::make_unique<Partition>(*reader, *host);
    // The partition's flag is the inverse of the "do not skip" setting.
    partition->skipVolumeSize = !doNotSkipVolumeSize;
    // A custom range applies only when the end sector is zero or more. Otherwise the partition
    // keeps its own scan range.
    if (customEndSector >= 0) {
        partition->scanStartSector = customStartSector;
        partition->scanEndSector = customEndSector;
    }
    clearList();
    rows.clear();
    // Back is disabled so the screen cannot be left mid-scan. Pressing Stop re-enables it.
    backButton()->setEnabled(false);
    filter->setEnabled(false);
    // The scan clears its stop flag as it starts and then announces its range; a
    // Stop pressed before that would be lost, so the button waits for the range.
    stop->setEnabled(false);
    // Rows reach the list on this thread, in the order the scan finds them.
    partition->rowFound = [this](const VolumeInfo& row) {
        // rowFound is called on the worker thread. The queued call copies the row and appends it
        // on the dialog's thread, where both rows and the table are touched.
        QMetaObject::invokeMethod(
            this,
            [this, row] {
                rows.push_back(row);
                addListItem(row, list->rowCount());
            },
            Qt::QueuedConnection);
    };
    // The worker holds a raw pointer to partition, so partition must outlive the thread.
    // stopWorker waits for the thread before any reset. The local vector is discarded, because
    // rows arrive through rowFound instead.
    worker.start(
        [scan = partition.get()] {
            std::vector<VolumeInfo> found;
            scan->deepScan(found);
        },
        [this] { deepScanEnded(); });
}

void PopulateDriveDlg::deepScanEnded() {
    backButton()->setEnabled(true);
    filter->setEnabled(true);
    status->setText(QStringLiteral("Scanned Partitions"));
    information(rows.empty() ? kNothingFound : "populated partitions....");
    // The partition is dropped once the scan is over. The reader stays open until Back or
    // destruction.
    partition.reset();
    if (!rows.empty()) customBox->setEnabled(true);
    // Add Custom is offered whether or not the scan found anything, so an empty result can still
    // be continued by hand.
    addCustom->setEnabled(true);
    nextButton()->setEnabled(true);
    progress->hide();
    stop->hide();
    status->setText(rows.empty() ? QString::fromLatin1(kNothingFoundNext)
                                 : QStringLiteral("Select volume and click next button..."));
}

void PopulateDriveDlg::stopWorker() {
    // Does nothing when no scan is running. Otherwise it asks the scan to stop before waiting, so
    // the wait does not last for the rest of the scan.
    if (!worker.running()) return;
    if (partition) partition->control.requestStop();
    host->release();
    worker.wait();
}

void PopulateDriveDlg::stopPressed() {
    // Only asks the scan to stop without waiting for it. deepScanEnded runs when the thread
    // actually finishes, and Back is available again right away.
    if (partition) partition->control.requestStop();
    backButton()->setEnabled(true);
}

void PopulateDriveDlg::clearList() {
    // listed mirrors the table row for row, so both are cleared together to keep their indices
    // aligned.
    list->setRowCount(0);
    listed.clear();
}

void PopulateDriveDlg::addListItem(const VolumeInfo& row, int at) {
    // The row is inserted into the table and into listed at the same index, so listed[i] always
    // describes table row i.
    list->insertRow(at);
    const QString texts[] = {QString::fromStdString(row.volumeNumber), QString::fromStdString(row.fileSystem),
                             QString::fromStdString(row.sizeText), QString::number(row.startSector)};
    for (int column = 0; column < 4; ++column) list->setItem(at, column, new QTableWidgetItem(texts[column]));
    listed.insert(listed.begin() + at, row);
}

// Lists only the rows that start one sector after the row before them.
void PopulateDriveDlg::filterEntries() {
    // Rebuilds the list from rows. With fewer than two rows it stays empty, and the first row is
    // never listed. For example, starts of 63, 64 and 2048 list only the row at 64.
    clearList();
    if (rows.size() < 2) return;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Skipping a previous start of INT64_MAX keeps the +1 from overflowing.
        if (rows[i - 1].startSector == INT64_MAX || rows[i].startSector != rows[i - 1].startSector + 1) continue;
        rows[i].volumeNumber = volumeNumberText(i, rows[i]);
        addListItem(rows[i], list->rowCount());
    }
}

void PopulateDriveDlg::addCustomVolume() {
    // Appends a row to rows whose second field is the count of rows before it. For example, with
    // three rows already present it reads "CUSTOM ", "3", "0", 0.
    const VolumeInfo row{"CUSTOM ", std::to_string(rows.size()), "0", 0};
    rows.push_back(row);
    // The box is the only way to untick the custom settings again, so it is enabled too.
    customBox->setEnabled(true);
    customBox->setChecked(true);
    customSettingsToggled(true);
    nextButton()->setEnabled(true);
    // After an advanced scan the custom row goes to the top of the list; otherwise it goes to the
    // bottom.
    const int at = scanMode == kAdvanceScan ? 0 : list->rowCount();
    addListItem(row, at);
    // Selecting the row fills the sector fields through itemSelected. The two lines that follow
    // then reset both fields to 0.
    list->selectRow(at);
    startField->setNumber(0);
    endField->setNumber(0);
}

void PopulateDriveDlg::customSettingsToggled(bool ticked) {
    for (QWidget* widget : std::initializer_list<QWidget*>{selectedLabel, selectedValue, fileSystemLabel, fileSystems,
                                                           startLabel, startField, endLabel, endField})
        widget->setEnabled(ticked);
}

// The list allows single selection only, so there is at most one selected row; -1 means none.
int PopulateDriveDlg::selectedRow() const {
    const auto selected = list->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void PopulateDriveDlg::itemSelected() {
    const int row = selectedRow();
    if (row < 0) return;
    selectedValue->setText(list->item(row, kVolumeColumn)->text());
    const QString start = list->item(row, kStartColumn)->text();
    startField->setNumberText(start);
    // If leadingMegabytes reads 100 from the size text and the start is 2048, the end is 2048 +
    // 204800 − 1 = 206847. A size of 0 sets the end to 0.
    const std::int64_t megabytes = leadingMegabytes(list->item(row, kSizeColumn)->text().toStdString());
    if (megabytes == 0)
        endField->setNumber(0);
    else
        endField->setNumber(saturatingEnd(decimalNumber(start), megabytes));
}

void PopulateDriveDlg::itemClicked(int row) {
    // Guards against a click reported outside the table's rows.
    if (row < 0 || row >= list->rowCount()) return;
    const QString fileSystem = list->item(row, kFileSystemColumn)->text();
    // An empty text would begin every entry; it picks none.
    if (fileSystem.isEmpty()) return;
    // Picks the first entry that starts with the cell's text, ignoring case. For example, "ntfs"
    // picks NTFS and "ext" picks EXTX. A text longer than every entry, such as "exFAT", matches
    // nothing and leaves the current choice as it was.
    for (int i = 0; i < fileSystems->count(); ++i) {
        if (fileSystems->itemText(i).startsWith(fileSystem, Qt::CaseInsensitive)) {
            fileSystems->setCurrentIndex(i);
            return;
        }
    }
}

void PopulateDriveDlg::nextPressed() {
    const int at = selectedRow();
    if (at < 0) {
        information("please select a valid volume.");
        return;
    }
    // The row is edited in place through listed, which stays aligned with the table rows.
    VolumeInfo& row = listed[static_cast<std::size_t>(at)];
    const bool custom = customBox->isChecked();
    // rawRoute is set once a previous Next went to raw recovery. The listed row is then rebuilt
    // from the table's texts, dropping the earlier RAW and custom edits, and "MB" is stripped from
    // the size text.
    if (!custom && rawRoute) {
        // Back from raw recovery: the list still shows the row as it was found.
        row.volumeNumber = list->item(at, kVolumeColumn)->text().toStdString();
        row.fileSystem = list->item(at, kFileSystemColumn)->text().toStdString();
        row.sizeText = list->item(at, kSizeColumn)->text().remove(QStringLiteral("MB")).trimmed().toStdString();
        row.startSector = decimalNumber(list->item(at, kStartColumn)->text());
    }
    const int treatAs = fileSystems->currentIndex();
    // RAW is the one entry with no FILE_SYSTEM text, and it counts only while the custom settings
    // are ticked.
    const bool rawPicked = custom && treatAs >= 0 && kTreatAs[treatAs].second == nullptr;
    if (custom) {
        row.startSector = startField->number();
        const std::int64_t end = endField->number();
        std::int64_t span = 0;
        // The size is the inclusive span in MB, truncated. For example, start 2048 and end 206847
        // give a span of 204799, so (204799 + 1) / 2048 = 100. An end at or before the start, or a
        // span that overflows, gives "0".
        if (end > row.startSector && !__builtin_sub_overflow(end, row.startSector, &span) && span < INT64_MAX)
            row.sizeText = std::to_string((span + 1) / kSectorsPerMegabyte);
        else
            row.sizeText = "0";
        // A mapped entry replaces the file system text, for example NTFS becomes "ntfs". With no
        // entry chosen, the found text is kept.
        if (treatAs >= 0 && kTreatAs[treatAs].second != nullptr) row.fileSystem = kTreatAs[treatAs].second;
    }
    if (rawPicked) {
        rawRoute = true;
        row.fileSystem = "RAW";
        state.selectedVolume = row;
        openNext(new RawRecoveryDialog(context, this, kVolumeListDialog));
    } else if (QString::fromStdString(row.fileSystem).compare(QStringLiteral("unknown"), Qt::CaseInsensitive) == 0) {
        information("can not parse unknown volume");
    } else {
        state.selectedVolume = row;
        openNext(new ParceModeNtfsDlg(context, this, kVolumeListDialog));
    }
    // After Next the partition is released unless a deep scan is still using it.
    if (!worker.running()) partition.reset();
}

void PopulateDriveDlg::backPressed() {
    // The scan is stopped before partition and the reader are released, because the thread still
    // uses both.
    stopWorker();
    clearList();
    partition.reset();
    destroyOwnReader();
    returnToOwner();
}

}  // namespace quillon
