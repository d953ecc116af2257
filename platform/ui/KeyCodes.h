#pragma once
// Key codes as window logic names them: the virtual-key number of the key, with 0x100 for Shift,
// 0x200 for Ctrl and 0x400 for Alt (Ctrl+H is 584). Alerts and history keys are given in these codes.

#include <Qt>

class QKeyEvent;

namespace platform::ui::key {

constexpr int Shift = 0x100;
constexpr int Ctrl = 0x200;
constexpr int Alt = 0x400;

constexpr int Backspace = 0x08;
constexpr int Tab = 0x09;
constexpr int Enter = 0x0D;
constexpr int Escape = 0x1B;
constexpr int Space = 0x20;
constexpr int PageUp = 0x21;
constexpr int PageDown = 0x22;
constexpr int End = 0x23;
constexpr int Home = 0x24;
constexpr int Left = 0x25;
constexpr int Up = 0x26;
constexpr int Right = 0x27;
constexpr int Down = 0x28;
constexpr int Insert = 0x2D;
constexpr int Delete = 0x2E;
constexpr int F1 = 0x70;

constexpr int CtrlH = Ctrl | 'H';
constexpr int CtrlEnter = Ctrl | Enter;

// Mouse codes: the double-click that accepts a list.
constexpr int MouseLeft2 = 0x1002;

// The code of a key press, or 0 for a key without one (a lone modifier, a character outside ASCII).
int fromEvent(const QKeyEvent& event);
// The code of a Qt key with modifiers, or 0.
int fromKey(int qtKey, Qt::KeyboardModifiers modifiers);

} // namespace platform::ui::key
