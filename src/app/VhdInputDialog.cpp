// The first screen: the kind of VHD, the image file, and what its footer says.
#include "app/VhdInputDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>

#include "app/DriveParsingModes.h"
#include "app/WizardState.h"
#include "disk/FileReadSeekVHD.h"
#include "disk/VhdFileInformation.h"

namespace quillon {

VhdInputDialog::VhdInputDialog(WizardContext& context, QWidget* owner) : WizardDialog(context, owner, 0) {
    auto* layout = new QVBoxLayout(this);

    auto* kinds = new QHBoxLayout;
    dynamicDisk = new QRadioButton(QStringLiteral("Dynamic Disk"), this);
    fixedDisk = new QRadioButton(QStringLiteral("Fixed Disk"), this);
    dynamicDisk->setChecked(true);
    kinds->addWidget(dynamicDisk);
    kinds->addSpacing(24);
    kinds->addWidget(fixedDisk);
    kinds->addStretch(1);
    layout->addLayout(kinds);

    auto* pathGroup = new QGroupBox(QStringLiteral("File Path:"), this);
    auto* pathRow = new QHBoxLayout(pathGroup);
    path = new QLineEdit(pathGroup);
    path->setEnabled(false);  // filled only by "..."
    path->setMinimumWidth(360);
    browse = new QPushButton(QStringLiteral("..."), pathGroup);
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 24);
    pathRow->addWidget(path, 1);
    pathRow->addWidget(browse);
    layout->addWidget(pathGroup);

    informationGroup = new QGroupBox(QStringLiteral("File Information:"), this);
    auto* grid = new QGridLayout(informationGroup);
    grid->setHorizontalSpacing(24);
    grid->setColumnStretch(1, 1);
    const auto captions = vhdFileInformation(VhdFooter{});
    for (std::size_t i = 0; i < labels.size(); ++i) {
        labels[i] = new QLabel(QString::fromStdString(captions[i].first), informationGroup);
        values[i] = new QLabel(informationGroup);
        values[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Hidden rows keep their room, so the screen does not jump when they appear.
        for (QLabel* label : {labels[i], values[i]}) {
            QSizePolicy policy = label->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            label->setSizePolicy(policy);
        }
        grid->addWidget(labels[i], static_cast<int>(i), 0);
        grid->addWidget(values[i], static_cast<int>(i), 1);
    }
    layout->addWidget(informationGroup);
    layout->addStretch(1);
    layout->addLayout(makeButtonRow(false));

    setInformationVisible(false);
    connect(dynamicDisk, &QRadioButton::clicked, this, &VhdInputDialog::chooseDynamicDisk);
    connect(fixedDisk, &QRadioButton::clicked, this, &VhdInputDialog::chooseFixedDisk);
    connect(browse, &QPushButton::clicked, this, &VhdInputDialog::browseForImage);
}

bool VhdInputDialog::informationShown() const { return !labels[0]->isHidden(); }

void VhdInputDialog::setInformationVisible(bool visible) {
    for (std::size_t i = 0; i < labels.size(); ++i) {
        labels[i]->setVisible(visible);
        values[i]->setVisible(visible);
    }
}

void VhdInputDialog::chooseDynamicDisk() {
    dynamicDisk->setChecked(true);
    fixedDisk->setChecked(false);
    path->clear();
}

void VhdInputDialog::chooseFixedDisk() {
    path->clear();
    dynamicDisk->setChecked(false);
    fixedDisk->setChecked(true);
    setInformationVisible(false);
}

void VhdInputDialog::browseForImage() {
    const QString chosen = context.chooseImage(this);
    if (chosen.isEmpty()) return;
    pickImage(chosen);
}

void VhdInputDialog::takeImage(const QString& chosen) {
    const std::filesystem::path image = chosen.toStdString();
    auto footerAt = [&image](std::int32_t kind) {
        const auto footer = readImageFooter(image, kind);
        return footer && footer->hasCookie;
    };
    if (!footerAt(kDynamicVhd) && footerAt(kFixedVhd)) chooseFixedDisk();
    pickImage(chosen);
}

void VhdInputDialog::pickImage(const QString& chosen) {
    path->setText(chosen);
    // A fixed image is handed on like a dynamic one; only its footer sits elsewhere.
    const std::int32_t kind = fixedDisk->isChecked() ? kFixedVhd : kDynamicVhd;
    state.imageKind = kind;
    state.imageChosen = true;
    state.imagePath = chosen.toStdString();
    setInformationVisible(showFileInformation(chosen, kind));
}

bool VhdInputDialog::showFileInformation(const QString& imagePath, std::int32_t kind) {
    if (!hasVhdExtension(imagePath.toStdString())) {
        information("Please select valid vhd file to continue the recovery process.");
        return false;
    }
    const auto footer = readImageFooter(imagePath.toStdString(), kind);
    if (!footer) return false;
    const auto items = vhdFileInformation(*footer);
    for (std::size_t i = 0; i < values.size(); ++i) values[i]->setText(QString::fromStdString(items[i].second));
    return true;
}

void VhdInputDialog::nextPressed() {
    std::error_code error;
    const std::string chosen = path->text().toStdString();
    if (chosen.empty() || !std::filesystem::exists(chosen, error)) {
        information("Please select valid path to continue the recovery process.");
        return;
    }
    state.imagePath = chosen;
    openNext(new DriveParsingModes(context, this, kImageSelectionDialog));
}

}  // namespace quillon
