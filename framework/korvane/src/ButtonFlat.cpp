#include "korvane/ButtonFlat.h"

#include <QEvent>
#include <QIcon>

#include "vcl/Handler.h"

namespace korvane {

TButtonFlat::TButtonFlat(QWidget* parent, const QString& name) : TControlOf(parent, name) {
    setAutoRaise(true);
    // A flat button never takes the focus, so pressing it leaves the focus
    // (and the panel the user is in) where it was.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { vcl::RunGuarded([this] { DoClick(); }); });
}

void TButtonFlat::SetGlyph(const QPixmap& glyph, int numGlyphs) {
    QIcon icon;
    if (numGlyphs >= 2 && glyph.width() >= numGlyphs) {
        const int width = glyph.width() / numGlyphs;
        icon.addPixmap(glyph.copy(0, 0, width, glyph.height()), QIcon::Normal);
        icon.addPixmap(glyph.copy(width, 0, width, glyph.height()), QIcon::Disabled);
        setIconSize(QSize(width, glyph.height()));
    } else {
        icon.addPixmap(glyph, QIcon::Normal);
        setIconSize(glyph.size());
    }
    setIcon(icon);
}

void TButtonFlat::Click() {
    if (!isEnabled()) return;
    DoClick();
}

void TButtonFlat::DoClick() {
    if (OnClick) OnClick(this);
}

bool TButtonFlat::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !ShowHint()) {
        event->ignore();
        return true;
    }
    return QToolButton::event(event);
}

}  // namespace korvane
