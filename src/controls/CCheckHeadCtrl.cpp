// The header of the check list.
#include "controls/CCheckHeadCtrl.h"

#include <QEvent>

#include "controls/QtCheckBoxStyle.h"

namespace quillon {

namespace {
constexpr int kImageSize = 16;
}

CCheckHeadCtrl::CCheckHeadCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CCheckHeadCtrl::attach() {
    if (attached) return;
    attached = true;
    makeImages();
    connect(this, &QHeaderView::sectionClicked, this, &CCheckHeadCtrl::sectionClickedAt);
}

void CCheckHeadCtrl::makeImages() {
    const qreal ratio = devicePixelRatioF();
    images[kUncheckedImage] = checkBoxPixmap(kImageSize, ratio, BoxMark::Clear, true, false, palette());
    images[kCheckedImage] = checkBoxPixmap(kImageSize, ratio, BoxMark::Checked, true, false, palette());
}

void CCheckHeadCtrl::setCheckImage(int newImage) {
    image = newImage;
    if (model() == nullptr) return;
    const bool shown = image > kNoImage && image < static_cast<int>(images.size());
    model()->setHeaderData(0, Qt::Horizontal, shown ? QVariant(images[static_cast<std::size_t>(image)]) : QVariant(),
                           Qt::DecorationRole);
}

void CCheckHeadCtrl::sectionClickedAt(int section) {
    if (section != 0) return;
    setCheckImage(image == kUncheckedImage ? kCheckedImage : kUncheckedImage);
    emit checkImageToggled(image);
}

void CCheckHeadCtrl::changeEvent(QEvent* event) {
    QHeaderView::changeEvent(event);
    if (attached && event->type() == QEvent::PaletteChange) {
        makeImages();
        setCheckImage(image);
    }
}

}  // namespace quillon
