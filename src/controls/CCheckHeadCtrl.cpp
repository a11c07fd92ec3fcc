// The header of the check list.
#include "controls/CCheckHeadCtrl.h"

#include <QEvent>
#include <QMouseEvent>
#include <QStyleOptionHeader>

#include "controls/QtCheckBoxStyle.h"

namespace quillon {

namespace {
// The side of both box pixmaps in logical pixels; checkBoxRect uses the same size for the
// clickable square.
constexpr int kImageSize = 16;
}

CCheckHeadCtrl::CCheckHeadCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Repeated calls do nothing, so the images are made only once.
void CCheckHeadCtrl::attach() {
    if (attached) return;
    attached = true;
    makeImages();
}

void CCheckHeadCtrl::makeImages() {
    // The pixmaps are made at the screen's device pixel ratio so they stay sharp on high-density
    // displays.
    const qreal ratio = devicePixelRatioF();
    images[kUncheckedImage] = checkBoxPixmap(kImageSize, ratio, BoxMark::Clear, true, false, palette());
    images[kCheckedImage] = checkBoxPixmap(kImageSize, ratio, BoxMark::Checked, true, false, palette());
}

void CCheckHeadCtrl::setCheckImage(int newImage) {
    image = newImage;
    if (model() == nullptr) return;
    // Only 1 and 2 index a pixmap; kNoImage or any other number clears the heading's decoration.
    // The value is stored even when there is no model yet.
    const bool shown = image > kNoImage && image < static_cast<int>(images.size());
    model()->setHeaderData(0, Qt::Horizontal, shown ? QVariant(images[static_cast<std::size_t>(image)]) : QVariant(),
                           Qt::DecorationRole);
}

// The style draws a heading's image at the left end of its label, centred upright.
QRect CCheckHeadCtrl::checkBoxRect() const {
    // An empty rect contains no point, so onBox refuses every click before attach, on an empty
    // header, or while column 0 is hidden.
    if (!attached || count() == 0 || isSectionHidden(0)) return {};
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, 0);
    option.rect = QRect(sectionViewportPosition(0), 0, sectionSize(0), viewport()->height());
    const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    // The square starts at the label's left edge, centred on the label's middle and nudged down
    // one pixel. A label centred at y 11 gives a top of 4.
    return QRect(label.left(), label.center().y() - kImageSize / 2 + 1, kImageSize, kImageSize);
}

bool CCheckHeadCtrl::onBox(const QMouseEvent* event) const {
    return event->button() == Qt::LeftButton && checkBoxRect().contains(event->position().toPoint());
}

void CCheckHeadCtrl::mousePressEvent(QMouseEvent* event) {
    // A press on the box is not passed on to QHeaderView, so it does not start a sort.
    if (!onBox(event)) return QHeaderView::mousePressEvent(event);
    boxPressed = true;
    event->accept();
}

// A double click on the box is two clicks on it.
void CCheckHeadCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!onBox(event)) return QHeaderView::mouseDoubleClickEvent(event);
    boxPressed = true;
    event->accept();
}

void CCheckHeadCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // The release is only claimed when the press was on the box. Releasing away from the box
    // cancels the toggle, but the release is still consumed.
    if (!boxPressed) return QHeaderView::mouseReleaseEvent(event);
    boxPressed = false;
    event->accept();
    if (!onBox(event)) return;
    // Anything other than an unchecked box becomes unchecked; only an unchecked box becomes
    // checked.
    setCheckImage(image == kUncheckedImage ? kCheckedImage : kUncheckedImage);
    emit checkImageToggled(image);
}

void CCheckHeadCtrl::changeEvent(QEvent* event) {
    QHeaderView::changeEvent(event);
    // After a palette change the boxes are redrawn in the new colours and put back into the
    // heading.
    if (attached && event->type() == QEvent::PaletteChange) {
        makeImages();
        setCheckImage(image);
    }
}

}  // namespace quillon
