/*
 * Draws the tool bar pictures with QPainter and builds the buttons that show them. ToolbarGlyph
 * runs Draw twice on one pixmap, in colour on the left and in grey on the right, and GlyphButton
 * hands the pair to a speed button.
 */
#include "ToolbarGlyphs.h"

#include <QPainter>
#include <QPainterPath>

#include "vcl/ExtCtrls.h"

namespace frm {
namespace {

constexpr int kSize = 16;

void Draw(QPainter& p, Glyph which, const QColor& ink, const QColor& fill) {
    // Set at every call, because the cases below change pen and brush and the second picture uses
    // the same painter.
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    switch (which) {
        case Glyph::Excluir:
        case Glyph::Cancelar:
            p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
            p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
            break;
        case Glyph::Procurar:
            p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
            p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
            break;
        case Glyph::Atualizar: {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: from 60
            // over 270 degrees to 330, leaving a gap at the right. The arrow head sits at the 60
            // degree end.
            p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 270 * 16);
            QPainterPath head;
            head.moveTo(9.0, 0.5);
            head.lineTo(14.5, 3.5);
            head.lineTo(9.5, 6.5);
            head.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawPath(head);
            break;
        }
        case Glyph::Imprimir:
            p.drawRect(QRectF(4.5, 1.5, 7, 5));
            p.drawRect(QRectF(1.5, 6.5, 13, 6));
            // The sheet is drawn last, so it covers the lower edge of the printer's body.
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 10.5, 7, 4));
            break;
        case Glyph::Ajuda: {
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            QFont font = p.font();
            font.setPixelSize(11);
            font.setBold(true);
            p.setFont(font);
            // Darker than the ring, so the question mark stands out from the fill.
            p.setPen(ink.darker(140));
            p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
            break;
        }
        case Glyph::Fechar:
            p.drawRect(QRectF(2.5, 1.5, 8, 13));
            p.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(7.5, 8), QPointF(14.5, 8));
            p.drawLine(QPointF(12, 5.5), QPointF(14.5, 8));
            p.drawLine(QPointF(12, 10.5), QPointF(14.5, 8));
            break;
        case Glyph::Confirmar:
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ink, 2.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
            break;
        case Glyph::Opcoes:
            p.drawRect(QRectF(1.5, 1.5, 13, 13));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 1.5, 7, 5));
            p.drawRect(QRectF(3.5, 9.5, 9, 5));
            break;
    }
}

struct Colours {
    QColor ink, fill;
};

// Red for deleting and cancelling, green for confirming, blue for the rest; help keeps the blue
// ink over a yellow fill. A new glyph gets blue unless it is given a case.
Colours EnabledColours(Glyph which) {
    switch (which) {
        case Glyph::Excluir:
        case Glyph::Cancelar: return {QColor(0xc0, 0x20, 0x20), QColor(0xf0, 0xa0, 0xa0)};
        case Glyph::Confirmar: return {QColor(0x1a, 0x8a, 0x2a), QColor(0xa0, 0xe0, 0xa8)};
        case Glyph::Ajuda: return {QColor(0x1f, 0x5f, 0xa8), QColor(0xff, 0xe0, 0x70)};
        default: return {QColor(0x1f, 0x5f, 0xa8), QColor(0x9c, 0xc3, 0xea)};
    }
}

}  // namespace

QPixmap ToolbarGlyph(Glyph which) {
    // Two squares side by side, 32 by 16.
    QPixmap glyph(kSize * 2, kSize);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    const Colours on = EnabledColours(which);
    Draw(painter, which, on.ink, on.fill);
    // Moves the origin to the second square, so the same coordinates land there: x 3.5 is painted
    // at 19.5.
    painter.translate(kSize, 0);
    Draw(painter, which, QColor(0x80, 0x80, 0x80), QColor(0xd8, 0xd8, 0xd8));
    return glyph;
}

// `bar` becomes the button's parent and so owns it; callers keep a plain pointer.
vcl::TSpeedButton* GlyphButton(vcl::TPanel* bar, const char* name, const QRect& bounds, Glyph which,
                               const char* hint) {
    auto* button = new vcl::TSpeedButton(bar, QString::fromLatin1(name));
    button->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    // The 2 tells the button how many pictures the pixmap holds and must match what ToolbarGlyph
    // draws.
    button->SetGlyph(ToolbarGlyph(which), 2);
    button->SetHint(QString::fromUtf8(hint));
    return button;
}

}  // namespace frm
