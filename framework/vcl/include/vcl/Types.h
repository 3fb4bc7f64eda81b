#pragma once
#include <QFlags>
#include <QKeySequence>
#include <QObject>
#include <functional>

namespace vcl {

// What a window does once its close handler has run.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

enum TWindowState { wsNormal, wsMinimized, wsMaximized };

enum TFormStyle { fsNormal, fsMDIChild };

// Modal results, as the windows hand them back from ShowModal.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// How a control is laid into its parent: stacked against an edge, filling
// what is left, or placed at its own coordinates.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TCursor { crDefault, crHourGlass, crArrow, crHandPoint };

enum class TShiftFlag { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
Q_DECLARE_FLAGS(TShiftState, TShiftFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)
constexpr TShiftFlag ssShift = TShiftFlag::ssShift;
constexpr TShiftFlag ssAlt = TShiftFlag::ssAlt;
constexpr TShiftFlag ssCtrl = TShiftFlag::ssCtrl;

// Virtual key codes handed to key handlers (letters and digits are their
// upper-case character codes).
enum : int {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_F1 = 0x70,
    VK_F12 = 0x7B,
};

// A stored shortcut value: the key code plus flags for the modifiers, e.g.
// 16460 is Ctrl (0x4000) plus 'L' (76).
using TShortCut = int;
constexpr int scShift = 0x2000;
constexpr int scCtrl = 0x4000;
constexpr int scAlt = 0x8000;
constexpr TShortCut ShortCut(int key, TShiftState shift) {
    return key | (shift.testFlag(ssShift) ? scShift : 0) | (shift.testFlag(ssCtrl) ? scCtrl : 0) |
           (shift.testFlag(ssAlt) ? scAlt : 0);
}

QKeySequence ShortCutToKeySequence(TShortCut shortCut);
// Qt key code to virtual key code; 0 when the key has none.
int VirtualKeyFromQt(int qtKey);
int QtKeyFromVirtualKey(int virtualKey);
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers);

using TNotifyEvent = std::function<void(QObject* sender)>;
using TKeyEvent = std::function<void(QObject* sender, int& key, TShiftState shift)>;

}  // namespace vcl
