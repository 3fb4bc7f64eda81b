/*
 * Draws tool-button pictures in code, as strips of 32 by 16 pixels. A glyph supplies one routine
 * that takes its colours as parameters, and the shared helper runs it twice, in blue and then in
 * grey, so both states have the same shape.
 */
#include "Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

constexpr int kSize = 16;

QPixmap TwoStates(const std::function<void(QPainter&, const QColor&, const QColor&)>& draw) {
    QPixmap glyph(kSize * 2, kSize);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, QColor(0x1f, 0x5f, 0xa8), QColor(0x9c, 0xc3, 0xea));
    // Moves the origin, so the routine draws with the same coordinates: x 14.5 now lands at 30.5.
    // A shape must stay within 16 by 16 or it spills into the other state.
    painter.translate(kSize, 0);
    draw(painter, QColor(0x80, 0x80, 0x80), QColor(0xd0, 0xd0, 0xd0));
    return glyph;
}

}  // namespace

QPixmap FilterGlyph() {
    return TwoStates([](QPainter& p, const QColor& line, const QColor& fill) {
        QPainterPath funnel;
        funnel.moveTo(1.5, 2.5);
        funnel.lineTo(14.5, 2.5);
        funnel.lineTo(9.5, 8.5);
        funnel.lineTo(9.5, 14.0);
        funnel.lineTo(6.5, 12.5);
        funnel.lineTo(6.5, 8.5);
        funnel.closeSubpath();
        p.setPen(QPen(line, 1.2));
        p.setBrush(fill);
        p.drawPath(funnel);
    });
}

QPixmap SearchGlyph() {
    return TwoStates([](QPainter& p, const QColor& line, const QColor& fill) {
        p.setPen(QPen(line, 1.6));
        p.setBrush(fill);
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        p.setPen(QPen(line, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
    });
}
