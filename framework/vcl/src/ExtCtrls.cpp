/*
 * Supplies a captioned panel, a scroll box, a tool button and a timer, along with a helper that
 * splits a glyph strip into button icons. The button and the timer turn Qt signals into calls of
 * their public handlers through FireGuarded. The panel and the scroll box are containers: one
 * places its own caption label, the other holds its controls on an inner widget.
 */
#include "vcl/ExtCtrls.h"

#include <QLabel>
#include <QResizeEvent>

#include "vcl/Handler.h"

namespace vcl {

TPanel::TPanel(QWidget* parent, const QString& name) : TControlOf<QFrame>(parent, name) {
    SetBevelOuter(bvRaised);
}

QString TPanel::Caption() const { return caption_ ? caption_->text() : QString(); }

void TPanel::SetCaption(const QString& caption) {
    // The label is created with the first caption, so a panel without one carries no extra child.
    // It lies behind the other children and lets mouse events through, so it covers no control and
    // clicks reach the panel.
    if (!caption_) {
        caption_ = new QLabel(this);
        caption_->setAlignment(Qt::AlignCenter);
        caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
        caption_->lower();
    }
    caption_->setText(caption);
    caption_->setGeometry(contentsRect());
}

// No layout manages the caption, so it has to be stretched by hand at each resize.
void TPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (caption_)
        caption_->setGeometry(contentsRect());
}

void TPanel::SetBevelOuter(TPanelBevel bevel) {
    switch (bevel) {
        case bvNone: setFrameStyle(QFrame::NoFrame); break;
        case bvLowered: setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
        case bvRaised: setFrameStyle(QFrame::Panel | QFrame::Raised); break;
    }
}

void TPanel::SetBorderWidth(int width) { setContentsMargins(width, width, width, width); }

TScrollBox::TScrollBox(QWidget* parent, const QString& name)
    : TControlOf<QScrollArea>(parent, name), content_(new QWidget()) {
    content_->setObjectName(name + QStringLiteral("Content"));
    setWidgetResizable(true);
    setFrameStyle(QFrame::NoFrame);
    // A container, not a stop of the Tab key: the focus goes to its controls.
    setFocusPolicy(Qt::NoFocus);
    // The content widget was created without a parent; setWidget hands it over to the scroll area,
    // which deletes it.
    setWidget(content_);
}

// Treats the glyph as equal pictures side by side, the first for the normal state and the second
// for the disabled one. A 32x16 strip with numGlyphs 2 is cut at x = 16 into two 16x16 icons;
// pictures after the second are not used.
void SetButtonGlyph(QToolButton& button, const QPixmap& glyph, int numGlyphs) {
    QIcon icon;
    // A strip narrower than its number of pictures would give a width of 0, so it is used whole.
    if (numGlyphs >= 2 && glyph.width() >= numGlyphs) {
        const int width = glyph.width() / numGlyphs;
        icon.addPixmap(glyph.copy(0, 0, width, glyph.height()), QIcon::Normal);
        icon.addPixmap(glyph.copy(width, 0, width, glyph.height()), QIcon::Disabled);
        button.setIconSize(QSize(width, glyph.height()));
    } else {
        icon.addPixmap(glyph, QIcon::Normal);
        button.setIconSize(glyph.size());
    }
    button.setIcon(icon);
}

TSpeedButton::TSpeedButton(QWidget* parent, const QString& name)
    : TControlOf<QToolButton>(parent, name) {
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);  // a tool button never takes the focus from the fields
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    resize(23, 22);
    connect(this, &QAbstractButton::clicked, this, [this] { FireGuarded(OnClick, this); });
}

void TSpeedButton::SetGlyph(const QIcon& glyph) { setIcon(glyph); }

void TSpeedButton::SetCaption(const QString& caption) {
    setText(caption);
    setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

// Calls the handler directly instead of through the clicked signal, so FireGuarded is not involved
// and the caller sees what the handler throws. A disabled button does nothing.
void TSpeedButton::Click() {
    if (isEnabled() && OnClick)
        OnClick(this);
}

TTimer::TTimer(QObject* owner, const QString& name) : QObject(owner) {
    setObjectName(name);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { FireGuarded(OnTimer, this); });
    Apply();
}

void TTimer::SetInterval(int ms) {
    timer_.setInterval(ms);
    Apply();
}

void TTimer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Apply();
}

// An interval of 0 stops the timer, whereas a QTimer would fire at each pass of the event loop.
// Starting a running timer restarts it, so setting the interval or enabling it again begins the
// wait anew.
void TTimer::Apply() {
    if (enabled_ && timer_.interval() > 0)
        timer_.start();
    else
        timer_.stop();
}

}  // namespace vcl
