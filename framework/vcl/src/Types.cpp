/*
 * Translates key codes, modifier flags and shortcuts between Qt's values and the Windows-style
 * ones. One table serves both directions for the named keys, while letters, digits and F1 to F12
 * are worked out by range. Zero stands for a key with no equivalent, and the shortcut conversion
 * turns it into an empty key sequence.
 */
#include "vcl/Types.h"

#include <utility>

namespace vcl {
namespace {

struct KeyPair {
    int vk;
    int qt;
};

constexpr KeyPair kKeys[] = {
    {VK_BACK, Qt::Key_Backspace}, {VK_TAB, Qt::Key_Tab},       {VK_RETURN, Qt::Key_Return},
    {VK_ESCAPE, Qt::Key_Escape},  {VK_SPACE, Qt::Key_Space},   {VK_PRIOR, Qt::Key_PageUp},
    {VK_NEXT, Qt::Key_PageDown},  {VK_END, Qt::Key_End},       {VK_HOME, Qt::Key_Home},
    {VK_LEFT, Qt::Key_Left},      {VK_UP, Qt::Key_Up},         {VK_RIGHT, Qt::Key_Right},
    {VK_DOWN, Qt::Key_Down},      {VK_INSERT, Qt::Key_Insert}, {VK_DELETE, Qt::Key_Delete},
};

}  // namespace

int VirtualKeyFromQt(int qtKey) {
    // Keypad Enter and Backtab share the codes the table gives to Return and Tab, so the way back
    // yields Key_Return and Key_Tab, not these two.
    if (qtKey == Qt::Key_Enter)
        return VK_RETURN;
    if (qtKey == Qt::Key_Backtab)
        return VK_TAB;
    for (const auto& k : kKeys)
        if (k.qt == qtKey)
            return k.vk;
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;  // same codes as the characters
    // Both ranges are contiguous, so the offset carries over: Key_F5 is four past Key_F1 and gives
    // VK_F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return VK_F1 + (qtKey - Qt::Key_F1);
    return 0;
}

int QtKeyFromVirtualKey(int vk) {
    for (const auto& k : kKeys)
        if (k.vk == vk)
            return k.qt;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return vk;
    if (vk >= VK_F1 && vk <= VK_F12)
        return Qt::Key_F1 + (vk - VK_F1);
    return 0;
}

TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers) {
    TShiftState shift;
    if (modifiers & Qt::ShiftModifier)
        shift |= ssShift;
    if (modifiers & Qt::ControlModifier)
        shift |= ssCtrl;
    if (modifiers & Qt::AltModifier)
        shift |= ssAlt;
    return shift;
}

QKeySequence ShortCutToKeySequence(TShortCut shortCut) {
    if (shortCut == 0)
        return {};
    // The low byte is the key and the flags are tested separately: scCtrl | 'S' gives the key 'S',
    // then Qt::CTRL is added.
    const int key = QtKeyFromVirtualKey(shortCut & 0xFF);
    if (key == 0)
        return {};
    int combined = key;
    if (shortCut & scShift)
        combined |= Qt::SHIFT;
    if (shortCut & scCtrl)
        combined |= Qt::CTRL;
    if (shortCut & scAlt)
        combined |= Qt::ALT;
    return QKeySequence(combined);
}

}  // namespace vcl
