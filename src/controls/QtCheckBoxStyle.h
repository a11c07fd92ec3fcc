// One look for every check box of the results screen: the tree's state images, the
// list's row boxes and its header box.
#pragma once

#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QRect>

class QPainter;

namespace quillon {

enum class BoxMark { Clear, Checked, Mixed };

void paintCheckBox(QPainter& painter, const QRectF& box, BoxMark mark, bool enabled, bool hot, const QPalette& palette);
// A box of `size` logical pixels, sharp at `pixelRatio`.
QPixmap checkBoxPixmap(int size, qreal pixelRatio, BoxMark mark, bool enabled, bool hot, const QPalette& palette);

// Draws item-view check indicators with paintCheckBox; everything else as the base style.
class QtCheckBoxStyle : public QProxyStyle {
public:
    QtCheckBoxStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace quillon
