#include "korvane/ButtonFlat.h"

#include <QEvent>

#include "vcl/ExtCtrls.h"
#include "vcl/Handler.h"

namespace korvane {

TButtonFlat::TButtonFlat(QWidget* parent, const QString& name) : TControlOf(parent, name) {
    setAutoRaise(true);
    // A flat button never takes the focus, so pressing it leaves the focus
    // (and the panel the user is in) where it was.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { vcl::RunGuarded([this] { DoClick(); }); });
}

void TButtonFlat::SetGlyph(const QPixmap& glyph, int numGlyphs) { vcl::SetButtonGlyph(*this, glyph, numGlyphs); }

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
