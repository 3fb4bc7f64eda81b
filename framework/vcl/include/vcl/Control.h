#pragma once
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QWidget>

#include "vcl/Types.h"

namespace vcl {

// Focus-enter and focus-exit events of a windowed control. The framework's
// focus tracker raises them per window (see TApplication): exit when the focus
// moves from inside the control to outside it within the same window, enter
// the other way round. Focus moving to another window is neither.
class TWinControlEvents {
public:
    virtual ~TWinControlEvents() = default;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
};

// Lays the children of `container` out by their alignment (alTop/alBottom
// stacked in creation order, then alLeft/alRight, alClient filling the rest).
void Realign(QWidget* container);
void SetAlignOf(QWidget* control, TAlign align);
TAlign AlignOf(const QWidget* control);
// The widget that holds the children of `parent` (a scroll box's content).
QWidget* ContainerFor(QWidget* parent);
void SetTabOrderOf(QWidget* control, int order);
// The system's colours the screens use.
QColor clInfoBk();
QColor clBtnFace();

// Properties every control carries, over any Qt widget class.
template <class Base>
class TControlOf : public Base, public TWinControlEvents {
public:
    explicit TControlOf(QWidget* parent, const QString& name = {}) : Base(ContainerFor(parent)) {
        this->setObjectName(name);
        // Controls are visible unless hidden, also when added to a shown window.
        if (parent && !this->isWindow() && this->parentWidget()->isVisible())
            this->show();
    }

    QString Name() const { return this->objectName(); }

    int Left() const { return this->x(); }
    int Top() const { return this->y(); }
    int Width() const { return this->width(); }
    int Height() const { return this->height(); }
    void SetLeft(int left) { this->move(left, this->y()); }
    void SetTop(int top) { this->move(this->x(), top); }
    void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
    void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
    void SetBounds(int left, int top, int width, int height) {
        this->setGeometry(left, top, width, height);
        if (Align() != alNone && this->parentWidget())
            Realign(this->parentWidget());
    }

    // The control's own setting, whatever its parents say.
    bool Enabled() const { return !this->testAttribute(Qt::WA_ForceDisabled); }
    void SetEnabled(bool enabled) { this->setEnabled(enabled); }
    bool Visible() const {
        return !(this->isHidden() && this->testAttribute(Qt::WA_WState_ExplicitShowHide));
    }
    void SetVisible(bool visible) {
        this->setVisible(visible);
        if (this->parentWidget())
            Realign(this->parentWidget());
    }

    TAlign Align() const { return AlignOf(this); }
    void SetAlign(TAlign align) { SetAlignOf(this, align); }

    QString Hint() const { return this->toolTip(); }
    void SetHint(const QString& hint) { this->setToolTip(hint); }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show) { showHint_ = show; }

    void SetTabOrder(int order) { SetTabOrderOf(this, order); }
    void SetBold(bool bold) {
        QFont font = this->font();
        font.setBold(bold);
        this->setFont(font);
    }
    void SetColor(const QColor& color) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, color);
        palette.setColor(QPalette::Window, color);
        this->setPalette(palette);
        this->setAutoFillBackground(true);
    }
    void SetFocus() { this->setFocus(Qt::OtherFocusReason); }
    bool Focused() const { return this->hasFocus(); }

private:
    bool showHint_ = true;
};

}  // namespace vcl
