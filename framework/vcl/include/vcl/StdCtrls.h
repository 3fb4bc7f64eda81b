#pragma once
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "vcl/Control.h"
#include "vcl/Types.h"

namespace vcl {

class TLabel : public TControlOf<QLabel> {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent, const QString& name = {}, const QString& caption = {});
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    // Sizes itself to its caption while not aligned.
    void SetAutoSize(bool on);

private:
    bool autoSize_ = true;
};

class TEdit : public TControlOf<QLineEdit> {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent, const QString& name = {});
    virtual QString Text() const { return text(); }
    virtual void SetText(const QString& value) { setText(value); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);

    // Runs after every change of the text, typed or set by code.
    TNotifyEvent OnChange;
    TKeyEvent OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int maxLength_ = 0;
    QString lastText_;  // Qt reports unchanged masked texts as changes too
};

// An edit with an input mask in the form "mask;save-literals;blank": e.g.
// "99;0; " is two optional digits, "999.999.999-99;0;_" a CPF. Mask
// characters: 0 digit, 9 optional digit, L letter, l optional letter, A
// letter or digit, a optional one, C any character, c optional one, #
// optional digit or sign, > upper case, < lower case, \ takes the next one
// literally; others are literals. With save-literals 0, Text() holds only what
// was typed into the mask's positions, without literals and without blanks.
class TMaskEdit : public TEdit {
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget* parent, const QString& name = {});
    QString EditMask() const { return editMask_; }
    void SetEditMask(const QString& mask);
    QString Text() const override;
    // Takes a raw value and lays it into the mask, as typing would.
    void SetText(const QString& value) override;
    // The text as shown, literals and blanks included.
    QString EditText() const { return displayText(); }

protected:
    // A click past what was typed puts the cursor on the first empty
    // position, where typing goes on; arriving by Tab or from code selects
    // what is there, so typing replaces it.
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void KeepCursorWhereTypingWorks();

    QString editMask_;
};

// Lays `value` into `editMask` (same mask syntax as TMaskEdit), putting the
// mask's literals between its characters; positions the value does not reach
// show the blank character. With save-literals 1 the value already holds the
// literals. FormatMaskText("999.999.999-99;0;_", "12345678909") gives
// "123.456.789-09".
QString FormatMaskText(const QString& editMask, const QString& value);
// The Qt input mask for a mask of this syntax ("99;0; " gives "00; ").
QString QtInputMask(const QString& editMask);

// A radio button whose click handler runs whenever it turns on: by a click, by
// the arrow keys, by code (SetChecked), or by the focus arriving on it while
// it is off (window re-activation excepted). It never runs when the button
// turns off, nor on a click on the button that is already on. Buttons with
// the same parent form one group.
class TRadioButton : public TControlOf<QRadioButton> {
    Q_OBJECT
public:
    explicit TRadioButton(QWidget* parent, const QString& name = {}, const QString& caption = {});
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }

    TNotifyEvent OnClick;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

class TCheckBox : public TControlOf<QCheckBox> {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent, const QString& name = {}, const QString& caption = {});
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
    TNotifyEvent OnClick;
};

class TGroupBox : public TControlOf<QGroupBox> {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* parent, const QString& name = {}, const QString& caption = {});
    QString Caption() const { return title(); }
    void SetCaption(const QString& caption) { setTitle(caption); }
};

class TButton : public TControlOf<QPushButton> {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent, const QString& name = {}, const QString& caption = {});
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    // Runs OnClick as a user's click would: not while disabled.
    void Click();
    TNotifyEvent OnClick;
};

}  // namespace vcl
