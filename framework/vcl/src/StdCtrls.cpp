/*
 * Implements the standard controls on top of Qt widgets and turns their signals into the OnChange,
 * OnClick and OnKeyDown handlers. Much of the code serves edit masks of the form mask;save;blank:
 * ParseMask breaks one into elements, QtInputMask translates these for QLineEdit, and
 * FormatMaskText lays a stored value into them. TMaskEdit relies on element i of the parsed mask
 * matching character i of the displayed text, both to read the value and to place the cursor.
 */
#include "vcl/StdCtrls.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <vector>

#include "vcl/Handler.h"

namespace vcl {
namespace {

// One parsed mask: its elements (a position to fill, or a literal), the
// save-literals flag and the blank character.
struct ParsedMask {
    struct Element {
        // For a position this is the mask code, such as 0 or L; for a literal it is the character
        // to show.
        QChar ch;
        bool position = false;  // otherwise a literal
        int caseShift = 0;      // >0 upper, <0 lower, for positions
    };
    std::vector<Element> elements;
    bool saveLiterals = true;
    QChar blank = u'_';
};

bool IsMaskChar(QChar c) { return QStringLiteral("09LlAaCc#").contains(c); }

ParsedMask ParseMask(const QString& editMask) {
    ParsedMask parsed;
    // Split into mask;save;blank, minding escaped semicolons in the mask.
    QStringList parts;
    QString current;
    bool escaped = false;
    for (QChar c : editMask) {
        if (escaped) {
            current.append(c);
            escaped = false;
        } else if (c == u'\\' && parts.isEmpty()) {
            // The backslash is kept, because the second pass over the mask needs it to recognise
            // the literal. Escapes count only in the first part: "00\;00;0;*" splits into
            // "00\;00", "0" and "*".
            current.append(c);
            // After two separators a further semicolon is plain text, so it can itself be the
            // blank character.
            escaped = true;
        } else if (c == u';' && parts.size() < 2) {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    parts.append(current);
    const QString mask = parts[0];
    // A missing or empty save part keeps the default of saving literals; only "0" turns it off.
    if (parts.size() > 1 && !parts[1].isEmpty())
        parsed.saveLiterals = parts[1] != QStringLiteral("0");
    if (parts.size() > 2 && !parts[2].isEmpty())
        parsed.blank = parts[2][0];

    int caseShift = 0;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        // The escaped character becomes a literal even if it is a mask code. A lone backslash at
        // the very end falls through and is a literal itself.
        if (c == u'\\' && i + 1 < mask.size()) {
            parsed.elements.push_back({mask[++i], false, 0});
        } else if (c == u'>') {
            // The shift holds for all later positions until the other sign appears. Literals are
            // never shifted.
            caseShift = 1;
        } else if (c == u'<') {
            caseShift = -1;
        } else if (c == u'!') {
            // leading blanks: no effect on what is stored here
        } else if (IsMaskChar(c)) {
            parsed.elements.push_back({c, true, caseShift});
        } else {
            parsed.elements.push_back({c, false, 0});
        }
    }
    return parsed;
}

QChar QtMaskChar(QChar c) {
    // The digit codes trade places: in the edit mask 0 requires a digit and 9 leaves it optional,
    // while Qt reads them the other way round.
    switch (c.unicode()) {
        case '0': return u'9';
        case '9': return u'0';
        case 'L': return u'A';
        case 'l': return u'a';
        case 'A': return u'N';
        case 'a': return u'n';
        case 'C': return u'X';
        case 'c': return u'x';
        default: return u'#';
    }
}

bool IsQtMetaChar(QChar c) { return QStringLiteral("AaNnXx90Dd#HhBb><![]{}\\;").contains(c); }

}  // namespace

// Example: ">LL-00;0;_" becomes ">AA-99;_". The case sign is written once, before the first
// position it applies to, and again only when the shift changes.
QString QtInputMask(const QString& editMask) {
    if (editMask.isEmpty())
        return {};
    const ParsedMask parsed = ParseMask(editMask);
    QString out;
    int shift = 0;
    for (const auto& e : parsed.elements) {
        if (e.position) {
            if (e.caseShift != shift) {
                out.append(e.caseShift > 0 ? u'>' : e.caseShift < 0 ? u'<' : u'!');
                shift = e.caseShift;
            }
            out.append(QtMaskChar(e.ch));
        } else {
            // Qt would read such a literal as a mask code: "\A00" must become "\A99;_", or the A
            // would turn into a letter to type.
            if (IsQtMetaChar(e.ch))
                out.append(u'\\');
            out.append(e.ch);
        }
    }
    out.append(u';');
    out.append(parsed.blank);
    return out;
}

QString FormatMaskText(const QString& editMask, const QString& value) {
    // No mask, nothing to lay the value into: it shows as it is.
    if (editMask.isEmpty())
        return value;
    // Characters are placed in order without checking them against the mask codes. With
    // "000-00;0;_" the value "1234" gives "123-4_", and surplus characters are dropped.
    const ParsedMask parsed = ParseMask(editMask);
    QString out;
    qsizetype vi = 0;
    for (const auto& e : parsed.elements) {
        if (!e.position) {
            out.append(e.ch);
            // A value saved with literals already holds this character, so it is skipped to avoid
            // doubling: "123-45" stays "123-45". A value without the dash still lines up, since
            // nothing is skipped then.
            if (parsed.saveLiterals && vi < value.size() && value[vi] == e.ch)
                ++vi;
            continue;
        }
        if (vi < value.size()) {
            QChar c = value[vi++];
            if (e.caseShift > 0)
                c = c.toUpper();
            else if (e.caseShift < 0)
                c = c.toLower();
            out.append(c);
        } else {
            out.append(parsed.blank);
        }
    }
    return out;
}

TLabel::TLabel(QWidget* parent, const QString& name, const QString& caption)
    : TControlOf<QLabel>(parent, name) {
    SetCaption(caption);
}

void TLabel::SetCaption(const QString& caption) {
    setText(caption);
    if (autoSize_ && Align() == alNone)
        adjustSize();
}

void TLabel::SetAutoSize(bool on) {
    // Turning it off keeps the current size.
    autoSize_ = on;
    if (on && Align() == alNone)
        adjustSize();
}

TEdit::TEdit(QWidget* parent, const QString& name) : TControlOf<QLineEdit>(parent, name) {
    connect(this, &QLineEdit::textChanged, this, [this] {
        const QString now = Text();
        // QLineEdit can signal a change that leaves Text() the same, and OnChange must not fire
        // for that.
        if (now == lastText_)
            return;
        // Stored before the handler runs. A handler that edits the text comes back in here, and
        // storing afterwards would overwrite the newer value.
        lastText_ = now;
        FireGuarded(OnChange, this);
    });
}

void TEdit::SetMaxLength(int length) {
    maxLength_ = length;
    // Zero or less means no limit of its own, which for QLineEdit is its default of 32767.
    setMaxLength(length > 0 ? length : 32767);
}

void TEdit::keyPressEvent(QKeyEvent* event) {
    if (OnKeyDown) {
        int key = VirtualKeyFromQt(event->key());
        if (key != 0) {
            const TShiftState shift = ShiftStateFromQt(event->modifiers());
            RunGuarded([&] { OnKeyDown(this, key, shift); });
            // The handler swallows a key by setting it to 0. Keys without a virtual code never
            // reach the handler, so 0 here can only come from it. Any other new value has no
            // effect, as the original event is passed on.
            if (key == 0)
                return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

TMaskEdit::TMaskEdit(QWidget* parent, const QString& name) : TEdit(parent, name) {}

void TMaskEdit::SetEditMask(const QString& mask) {
    editMask_ = mask;
    setInputMask(QtInputMask(mask));
}

QString TMaskEdit::Text() const {
    if (editMask_.isEmpty())
        return text();
    const ParsedMask parsed = ParseMask(editMask_);
    if (parsed.saveLiterals)
        return text();
    // With literals not saved, the value is collected from the filled positions alone: with
    // "000-00;0;_" a display of "12_-4_" gives "124". Each element shows as exactly one character,
    // so one index serves both.
    const QString shown = displayText();
    QString out;
    for (std::size_t i = 0; i < parsed.elements.size() && static_cast<qsizetype>(i) < shown.size(); ++i)
        if (parsed.elements[i].position && shown[i] != parsed.blank)
            out.append(shown[i]);
    return out;
}

void TMaskEdit::SetText(const QString& value) { setText(value); }

void TMaskEdit::mousePressEvent(QMouseEvent* event) {
    // The base class places the cursor at the click first; only then can it be corrected. A
    // selection is left alone, since moving the cursor would clear it.
    TEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && !hasSelectedText())
        KeepCursorWhereTypingWorks();
}

void TMaskEdit::focusInEvent(QFocusEvent* event) {
    TEdit::focusInEvent(event);
    if (editMask_.isEmpty())
        return;
    // A mouse click is left out because mousePressEvent handles the cursor for it.
    switch (event->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason:
            if (!Text().isEmpty())
                selectAll();
            else
                KeepCursorWhereTypingWorks();
            break;
        default: break;
    }
}

void TMaskEdit::KeepCursorWhereTypingWorks() {
    if (editMask_.isEmpty())
        return;
    // Past the last typed character the mask's positions are blank; typing
    // there does nothing once the cursor is beyond the last position.
    const ParsedMask parsed = ParseMask(editMask_);
    const QString shown = displayText();
    int endOfTyped = 0;
    int firstEmpty = -1;
    for (std::size_t i = 0; i < parsed.elements.size() && static_cast<qsizetype>(i) < shown.size(); ++i) {
        if (!parsed.elements[i].position)
            continue;
        if (shown[static_cast<qsizetype>(i)] != parsed.blank)
            endOfTyped = static_cast<int>(i) + 1;
        else if (firstEmpty < 0)
            firstEmpty = static_cast<int>(i);
    }
    // With "00/00;0;_" showing "1_/__", endOfTyped and firstEmpty are both 1, so a click at 4
    // moves the cursor to 1, while one at 0 stays for correcting. With every position filled,
    // firstEmpty is -1 and the cursor is not moved.
    if (cursorPosition() > endOfTyped && firstEmpty >= 0)
        setCursorPosition(firstEmpty);
}

TRadioButton::TRadioButton(QWidget* parent, const QString& name, const QString& caption)
    : TControlOf<QRadioButton>(parent, name) {
    setText(caption);
    // Of the buttons in a group only the one switched on fires. Unlike clicked, toggled also
    // reports a change made by code, including the one in focusInEvent.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            FireGuarded(OnClick, this);
    });
}

void TRadioButton::focusInEvent(QFocusEvent* event) {
    QRadioButton::focusInEvent(event);
    const auto reason = event->reason();
    // Moving the focus here chooses the button, and OnClick follows through toggled. A returning
    // window or a closing popup only gives the focus back, which is no choice by the user.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !isChecked())
        setChecked(true);
}

TCheckBox::TCheckBox(QWidget* parent, const QString& name, const QString& caption)
    : TControlOf<QCheckBox>(parent, name) {
    setText(caption);
    // clicked is not emitted by setChecked, so setting the box from code does not run OnClick.
    connect(this, &QAbstractButton::clicked, this, [this] { FireGuarded(OnClick, this); });
}

TGroupBox::TGroupBox(QWidget* parent, const QString& name, const QString& caption)
    : TControlOf<QGroupBox>(parent, name) {
    setTitle(caption);
}

TButton::TButton(QWidget* parent, const QString& name, const QString& caption)
    : TControlOf<QPushButton>(parent, name) {
    setText(caption);
    connect(this, &QAbstractButton::clicked, this, [this] { FireGuarded(OnClick, this); });
}

void TButton::Click() {
    // Calls the handler directly, so its exceptions reach the caller instead of going through
    // FireGuarded. A disabled button does nothing.
    if (isEnabled() && OnClick)
        OnClick(this);
}

}  // namespace vcl
