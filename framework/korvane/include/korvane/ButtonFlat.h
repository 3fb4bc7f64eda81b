#pragma once
#include <QPixmap>
#include <QString>
#include <QToolButton>

#include "vcl/Control.h"

namespace korvane {

// A flat tool button. Its glyph holds two pictures side by side, the first
// for the enabled state and the second for the disabled one. A disabled
// button runs nothing, by mouse, keyboard or Click().
class TButtonFlat : public vcl::TControlOf<QToolButton> {
    Q_OBJECT
public:
    explicit TButtonFlat(QWidget* parent = nullptr, const QString& name = {});

    // `numGlyphs` equal-width pictures in `glyph`: 1 (the disabled look is
    // derived) or 2 (enabled, disabled).
    void SetGlyph(const QPixmap& glyph, int numGlyphs = 2);

    // Hint, ShowHint (the button's own setting: off, no hint shows),
    // Enabled and the geometry come from TControlOf.

    // Runs the button's press as a click would; nothing when disabled.
    // Failures raised by the handler propagate to the caller.
    void Click();

    vcl::TNotifyEvent OnClick;

protected:
    // What a press does; the base runs OnClick.
    virtual void DoClick();
    bool event(QEvent* event) override;
};

}  // namespace korvane
