/*
 * Translates Qt key presses into the integer codes window logic compares against. An event is
 * reduced to its key and modifiers, the key is mapped to a base code, and the modifier bits are
 * then added on top. Base codes stay below 0x100, so the two parts never overlap.
 */
#include "platform/ui/KeyCodes.h"

#include <QKeyEvent>

namespace platform::ui::key {

int fromKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    int code = 0;
    // The three ranges rely on Qt numbering these keys consecutively, as the codes do: F5 is F1 +
    // 4, that is 0x74. Letters give the capital's code with or without Shift; only the Shift bit
    // tells them apart.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        code = 'A' + (qtKey - Qt::Key_A);
    else if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        code = '0' + (qtKey - Qt::Key_0);
    else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        code = F1 + (qtKey - Qt::Key_F1);
    else {
        switch (qtKey) {
        case Qt::Key_Backspace:
            code = Backspace;
            break;
        case Qt::Key_Tab:
            code = Tab;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            code = Enter;
            break;
        case Qt::Key_Escape:
            code = Escape;
            break;
        case Qt::Key_Space:
            code = Space;
            break;
        case Qt::Key_PageUp:
            code = PageUp;
            break;
        case Qt::Key_PageDown:
            code = PageDown;
            break;
        case Qt::Key_End:
            code = End;
            break;
        case Qt::Key_Home:
            code = Home;
            break;
        case Qt::Key_Left:
            code = Left;
            break;
        case Qt::Key_Up:
            code = Up;
            break;
        case Qt::Key_Right:
            code = Right;
            break;
        case Qt::Key_Down:
            code = Down;
            break;
        case Qt::Key_Insert:
            code = Insert;
            break;
        case Qt::Key_Delete:
            code = Delete;
            break;
        default:
            // Returning here skips the modifier bits, so an unmapped key held with Ctrl yields 0
            // and not a bare 0x200.
            return 0;
        }
    }
    if (modifiers & Qt::ShiftModifier)
        code |= Shift;
    if (modifiers & Qt::ControlModifier)
        code |= Ctrl;
    if (modifiers & Qt::AltModifier)
        code |= Alt;
    return code;
}

int fromEvent(const QKeyEvent& event) {
    // The keypad's Enter carries the keypad modifier; it is the same key to window logic.
    return fromKey(event.key(), event.modifiers() & ~Qt::KeypadModifier);
}

} // namespace platform::ui::key
