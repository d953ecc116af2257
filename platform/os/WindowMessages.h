#pragma once
// The window-message vocabulary of the program's window procedures: the numbers of the messages that
// the session end, the tray icon and the system menu deliver, and the shape of a window procedure.

#include <cstdint>
#include <functional>

namespace platform::os {

using WindowHandle = std::uintptr_t;

// A window procedure: (window, message, wParam, lParam) -> result.
using WindowProcedure = std::function<std::intptr_t(WindowHandle, unsigned, std::uintptr_t, std::intptr_t)>;

constexpr unsigned WM_QUERYENDSESSION = 0x0011; // may the session end? (result 1: yes)
constexpr unsigned WM_ENDSESSION = 0x0016;      // wParam 1: the session ends; 0: it was called off
constexpr unsigned WM_ACTIVATEAPP = 0x001C;     // wParam 0: the application is being deactivated
constexpr unsigned WM_SYSCOMMAND = 0x0112;      // wParam: the system command

constexpr unsigned WM_LBUTTONDOWN = 0x0201;
constexpr unsigned WM_LBUTTONUP = 0x0202;
constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
constexpr unsigned WM_RBUTTONDOWN = 0x0204;
constexpr unsigned WM_RBUTTONUP = 0x0205;
constexpr unsigned WM_RBUTTONDBLCLK = 0x0206;
constexpr unsigned WM_MBUTTONUP = 0x0208;

constexpr std::uintptr_t SC_RESTORE = 0xF120;

// The low word of a message parameter (the mouse message of a tray callback).
constexpr unsigned loWord(std::intptr_t value) {
    return unsigned(std::uintptr_t(value) & 0xFFFFu);
}

} // namespace platform::os
