// One look for every check box of the results screen.
#include "controls/QtCheckBoxStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

namespace quillon {

void paintCheckBox(QPainter& painter, const QRectF& box, BoxMark mark, bool enabled, bool hot, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = box.adjusted(1.5, 1.5, -1.5, -1.5);
    const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor border = hot ? accent : QColor(0x8a, 0x94, 0xa6);
    const QColor filled = enabled ? (hot ? accent.lighter(112) : accent) : QColor(0xb8, 0xbf, 0xc8);
    if (mark == BoxMark::Clear) {
        painter.setPen(QPen(enabled ? border : QColor(0xc4, 0xc9, 0xd0), 1));
        painter.setBrush(enabled ? palette.color(QPalette::Base) : QColor(0xee, 0xf0, 0xf2));
    } else {
        painter.setPen(QPen(filled, 1));
        painter.setBrush(filled);
    }
    painter.drawRoundedRect(frame, 2.5, 2.5);

    const qreal w = frame.width();
    // The mark's stroke width scales with the frame but never drops below 1.5: a 16-pixel box
    // gives a 13-wide frame and a 2.08 pen, while frames under about 9.4 wide use the floor.
    QPen markPen(Qt::white, qMax(1.5, w * 0.16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(markPen);
    painter.setBrush(Qt::NoBrush);
    if (mark == BoxMark::Checked) {
        QPainterPath tick;
        // The tick's points are fractions of the frame width on both axes; the width stands in for
        // the height because both callers here pass square boxes.
        tick.moveTo(frame.left() + w * 0.22, frame.top() + w * 0.52);
        tick.lineTo(frame.left() + w * 0.42, frame.top() + w * 0.72);
        tick.lineTo(frame.left() + w * 0.78, frame.top() + w * 0.30);
        painter.drawPath(tick);
    } else if (mark == BoxMark::Mixed) {
        const qreal y = frame.center().y();
        painter.drawLine(QPointF(frame.left() + w * 0.25, y), QPointF(frame.right() - w * 0.25, y));
    }
    painter.restore();
}

QPixmap checkBoxPixmap(int size, qreal pixelRatio, BoxMark mark, bool enabled, bool hot, const QPalette& palette) {
    // The pixmap holds device pixels while painting uses logical ones: size 16 at ratio 2 gives a
    // 32 by 32 pixmap drawn in 16-unit coordinates. The transparent fill keeps the corners outside
    // the rounded frame see-through.
    QPixmap pixmap(QSize(size, size) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintCheckBox(painter, QRectF(0, 0, size, size), mark, enabled, hot, palette);
    return pixmap;
}

// The proxy is built from the application style's name, so it wraps a new instance of that style.
QtCheckBoxStyle::QtCheckBoxStyle() : QProxyStyle(QApplication::style()->name()) {}

void QtCheckBoxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
    if (element != PE_IndicatorItemViewItemCheck) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // State_On is tested first, so an option with both On and NoChange set draws a tick.
    const BoxMark mark = option->state & State_On ? BoxMark::Checked
                         : option->state & State_NoChange ? BoxMark::Mixed
                                                          : BoxMark::Clear;
    // The box is a square of the shorter side, centred in the option's rect, so a wide or tall
    // rect never stretches the mark.
    const int edge = qMin(option->rect.width(), option->rect.height());
    QRectF box(0, 0, edge, edge);
    box.moveCenter(QRectF(option->rect).center());
    paintCheckBox(*painter, box, mark, option->state & State_Enabled, option->state & State_MouseOver, option->palette);
}

}  // namespace quillon
