// The scan-mode screen and the export of the whole virtual disk.
#include "app/DriveParsingModes.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/DiskExport.h"
#include "app/PopulateDriveDlg.h"
#include "app/QtWorkerHost.h"
#include "app/WizardState.h"
#include "base/WorkerHost.h"
#include "disk/openImage.h"
#include "volumes/Partition.h"

namespace quillon {

// `host` is a QtWorkerHost owned by this dialog. It carries the export thread's progress, status
// texts and messages back to the screen.
DriveParsingModes::DriveParsingModes(WizardContext& context, QWidget* owner, int creatorDialog)
    : WizardDialog(context, owner, creatorDialog), host(new QtWorkerHost(context.messages, this)) {
    auto* layout = new QVBoxLayout(this);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Currently Selected Drive :"), this), 0, 0);
    selectedDrive = new QLabel(this);
    selectedDrive->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(selectedDrive, 0, 1, 1, 2);
    saveImageCheck = new QCheckBox(QStringLiteral("Save Disk Image:"), this);
    top->addWidget(saveImageCheck, 1, 0);
    outputPath = new QLineEdit(this);
    outputPath->setMinimumWidth(280);
    outputPath->setPlaceholderText(QStringLiteral("a folder is asked for when empty"));
    top->addWidget(outputPath, 1, 1);
    saveImage = new QPushButton(QStringLiteral("Save Disk Image"), this);
    top->addWidget(saveImage, 1, 2);
    top->setColumnStretch(1, 1);
    layout->addLayout(top);

    auto* modes = new QGroupBox(QStringLiteral("Select Mode:"), this);
    auto* grid = new QGridLayout(modes);
    standardScan = new QRadioButton(QStringLiteral("Standard Scan"), modes);
    advanceScan = new QRadioButton(QStringLiteral("Advance Scan"), modes);
    grid->addWidget(standardScan, 0, 0);
    grid->addWidget(advanceScan, 0, 1, 1, 3);
    gptFormat = new QCheckBox(QStringLiteral("GPT format"), modes);
    grid->addWidget(gptFormat, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("* Check If Partition type is GPT"), modes), 1, 1, 1, 3);
    doNotSkip = new QCheckBox(QStringLiteral("Do not Skip Volume Size While Parsing in Advance  Scan "), modes);
    grid->addWidget(doNotSkip, 2, 0, 1, 4);
    customSetting = new QCheckBox(QStringLiteral("Custom Setting:"), modes);
    grid->addWidget(customSetting, 3, 0, 1, 4);
    // Accepts an optional minus sign and up to 19 digits, or nothing at all. The text is turned
    // into a number only in nextPressed.
    auto* validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,19}")), this);
    startingLabel = new QLabel(QStringLiteral("Starting Sector:"), modes);
    endingLabel = new QLabel(QStringLiteral("Ending Sector:"), modes);
    startingSector = new QLineEdit(modes);
    endingSector = new QLineEdit(modes);
    for (QLineEdit* field : {startingSector, endingSector}) {
        field->setValidator(validator);
        field->setAlignment(Qt::AlignRight);
        // Wide enough for thirteen digits.
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000000000000")));
    }
    auto* range = new QHBoxLayout;
    range->addSpacing(20);
    range->addWidget(startingLabel);
    range->addWidget(startingSector);
    range->addSpacing(16);
    range->addWidget(endingLabel);
    range->addWidget(endingSector);
    range->addStretch(1);
    grid->addLayout(range, 4, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    layout->addWidget(modes);

    progress = new QProgressBar(this);
    stop = new QPushButton(QStringLiteral("S&top"), this);
    status = addProgressRows(layout, progress, {stop}, QStringLiteral("Choose any one of the mode and Click Next...."));
    layout->addStretch(1);
    layout->addLayout(makeButtonRow(true, QStringLiteral("Exit")));

    // The progress bar and Stop stay hidden until an export announces its range. Save Disk Image
    // is enabled only while its box is ticked.
    progress->hide();
    stop->hide();
    saveImage->setEnabled(false);
    startingSector->setText(QStringLiteral("0"));
    endingSector->setText(QStringLiteral("0"));
    imagePath = state.imagePath;
    const QString shown = QString::fromStdString(imagePath);
    selectedDrive->setText(selectedDrive->fontMetrics().elidedText(shown, Qt::ElideMiddle, 420));
    selectedDrive->setToolTip(shown);
    // The screen starts in Standard Scan, with the skip box and the sector range disabled.
    chooseScan(false);
    // A disk with a GPT starts with the box ticked; the person may still untick it.
    WorkerHost silent;
    // A silent host, so an image that fails to open gives no message here. This reader is used
    // only for the GPT check and is not kept.
    const auto reader = openImage(imagePath, silent);
    gptFormat->setChecked(reader && hasGptLayout(*reader));

    connect(standardScan, &QRadioButton::clicked, this, [this] { chooseScan(false); });
    connect(advanceScan, &QRadioButton::clicked, this, [this] { chooseScan(true); });
    connect(customSetting, &QCheckBox::toggled, this, &DriveParsingModes::customSettingToggled);
    connect(saveImageCheck, &QCheckBox::toggled, saveImage, &QPushButton::setEnabled);
    connect(saveImage, &QPushButton::clicked, this, &DriveParsingModes::saveDiskImage);
    // Records whether the person has typed a non-blank path. setText in saveDiskImage does not
    // fire textEdited, so a path filled in there does not count as typed.
    connect(outputPath, &QLineEdit::textEdited, this, [this] { outputTyped = !outputPath->text().trimmed().isEmpty(); });
    // Enter in the typed path starts the export it names.
    connect(outputPath, &QLineEdit::returnPressed, this, [this] {
        if (saveImage->isEnabled()) saveDiskImage();
    });
    connect(stop, &QPushButton::clicked, this, &DriveParsingModes::stopPressed);
    showWorkerReports(host, status, progress);
    connect(host, &QtWorkerHost::progressRangeChanged, this, [this] {
        // The export announces its range once the output file exists.
        progress->show();
        stop->show();
    });
}

// If an export is still running, it is asked to stop, the host is released and the worker is
// waited for. The reader is freed only if it is still the one this export opened.
DriveParsingModes::~DriveParsingModes() {
    if (!worker.running()) return;
    exportControl.requestStop();
    host->release();
    worker.wait();
    if (state.readerSerial == exportReader) state.destroyReader();
}

// Only "Advance Scan" takes the skip box and a sector range; a range ticked before
// switching to "Standard Scan" is editable again.
void DriveParsingModes::chooseScan(bool advance) {
    (advance ? advanceScan : standardScan)->setChecked(true);
    (advance ? standardScan : advanceScan)->setChecked(false);
    doNotSkip->setEnabled(advance);
    customSetting->setEnabled(advance);
    // The range fields are editable only in Advance Scan with Custom Setting ticked.
    customSettingToggled(advance && customSetting->isChecked());
}

void DriveParsingModes::customSettingToggled(bool ticked) {
    for (QWidget* widget : std::initializer_list<QWidget*>{startingLabel, endingLabel, startingSector, endingSector})
        widget->setEnabled(ticked);
}

// Next, Back and the save controls are turned off while an export runs, so the screen cannot be
// left and a second export cannot start.
void DriveParsingModes::setNavigationEnabled(bool enabled) {
    for (QWidget* widget : std::initializer_list<QWidget*>{nextButton(), backButton(), saveImage, saveImageCheck})
        widget->setEnabled(enabled);
}

void DriveParsingModes::saveDiskImage() {
    // Only one export at a time.
    if (worker.running()) return;
    information("Make sure you have sufficient disk space at saving location of Image File");
    std::filesystem::path output;
    if (outputTyped) {
        // A typed folder gets the image's name plus ".img" inside it. A typed file name gets a
        // number put before it while that name is taken, so an existing file is never written
        // over.
        output = typedExportPath(imagePath, hostPath(outputPath->text().trimmed()));
    } else {
        const QString folder = context.chooseFolder(this);
        if (folder.isEmpty()) return;
        output = exportOutputPath(imagePath, hostPath(folder));
    }
    // Cleared after each use, so the next save asks for a folder unless a new path is typed.
    outputTyped = false;
    outputPath->setText(QString::fromStdString(output.string()));
    startExport(output);
}

void DriveParsingModes::startExport(const std::filesystem::path& output) {
    if (!state.hasImage()) {
        information("Information lost, please click Back button and parse again");
        return;
    }
    // A refusal of the image is the reader's own message; nothing more is said.
    readWriteInterface* reader = state.reopenImage(*host);
    // The serial is recorded before the null check. Teardown compares it with state.readerSerial,
    // so it frees only the reader this export opened and not one opened after it.
    exportReader = state.readerSerial;
    if (reader == nullptr) return;
    setNavigationEnabled(false);
    exportControl.start();
    // The first function runs the export on the worker thread; the second, exportEnded, runs when
    // it has finished.
    worker.start(
        [this, reader, output] {
            DiskExport exporter(*reader, *host, exportControl);
            exporter.run(output);
        },
        [this] { exportEnded(); });
}

void DriveParsingModes::exportEnded() {
    // A reader that has since been replaced in the shared state is left alone.
    if (state.readerSerial == exportReader) state.destroyReader();
    exportReader = 0;
    progress->hide();
    stop->hide();
    setNavigationEnabled(true);
}

void DriveParsingModes::stopPressed() {
    // The stop is only asked for after confirmation; the export answers it at its next checkpoint.
    if (question("Are you sure to stop the running process?")) exportControl.requestStop();
}

// Copies the screen's choices into the shared state for the next screen. The sector range is reset
// to 0..0 and is taken only when Custom Setting is ticked and the ending sector reads as 0 or
// more. This holds even with Standard Scan chosen.
void DriveParsingModes::nextPressed() {
    state.imagePath = imagePath;
    state.scanMode = advanceScan->isChecked() ? kAdvanceScan : kStandardScan;
    state.doNotSkipVolumeSize = doNotSkip->isChecked();
    state.gptFormat = gptFormat->isChecked();
    state.customStartSector = 0;
    state.customEndSector = 0;
    if (customSetting->isChecked()) {
        const std::int64_t start = decimalNumber(startingSector->text());
        const std::int64_t end = decimalNumber(endingSector->text());
        if (end >= 0) {
            state.customStartSector = start;
            state.customEndSector = end;
        }
    }
    // The next screen is given kScanModeDialog as the dialog that created it.
    openNext(new PopulateDriveDlg(context, this, kScanModeDialog));
}

}  // namespace quillon
