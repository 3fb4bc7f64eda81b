#pragma once
#include <QFrame>
#include <QIcon>
#include <QPixmap>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include "vcl/Control.h"
#include "vcl/Types.h"

class QLabel;

namespace vcl {

enum TPanelBevel { bvNone, bvLowered, bvRaised };

// A container with an optional caption; its focus-enter and focus-exit
// events (OnEnter, OnExit) run when the focus moves into it from outside and
// out of it, within its window.
class TPanel : public TControlOf<QFrame> {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent, const QString& name = {});
    QString Caption() const;
    void SetCaption(const QString& caption);
    void SetBevelOuter(TPanelBevel bevel);
    void SetBorderWidth(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* caption_ = nullptr;
};

// A scrolling container. Controls created with a scroll box as parent land on
// its content, which follows the box's size and aligns them.
class TScrollBox : public TControlOf<QScrollArea> {
    Q_OBJECT
public:
    explicit TScrollBox(QWidget* parent, const QString& name = {});
    QWidget* Content() const { return content_; }

private:
    QWidget* content_;
};

// Shows `numGlyphs` equal-width pictures side by side on `button`: 2 is the
// enabled look and the disabled one; 1 leaves the disabled look to the style.
void SetButtonGlyph(QToolButton& button, const QPixmap& glyph, int numGlyphs);

// A flat tool button with a glyph and a hint. A disabled button does not run
// its click handler, whether clicked or asked to Click() by code.
class TSpeedButton : public TControlOf<QToolButton> {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent, const QString& name = {});
    void SetGlyph(const QIcon& glyph);
    // As SetButtonGlyph.
    void SetGlyph(const QPixmap& glyph, int numGlyphs) { SetButtonGlyph(*this, glyph, numGlyphs); }
    bool Flat() const { return autoRaise(); }
    void SetFlat(bool flat) { setAutoRaise(flat); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    void Click();

    TNotifyEvent OnClick;
};

// A timer whose OnTimer runs through the handler boundary every Interval
// milliseconds while Enabled (on from the start, as placed on a window).
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* owner, const QString& name = {});
    int Interval() const { return timer_.interval(); }
    void SetInterval(int ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    TNotifyEvent OnTimer;

private:
    void Apply();
    QTimer timer_;
    bool enabled_ = true;
};

}  // namespace vcl
