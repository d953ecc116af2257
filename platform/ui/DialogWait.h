#pragma once
// How a context waits for a dialog without a nested event loop: the dialog is shown above the
// context's newest window, every window of that context takes no input while it is up (the windows
// of other contexts go on working), and the context's fiber is suspended until the dialog finishes.

#include "platform/ui/WindowManager.h"

class QDialog;
class QWidget;

namespace platform {
class Fiber;
class ThreadContext;
} // namespace platform

namespace platform::ui {

enum class DialogWait {
    // A question: the context does nothing else until it is answered.
    Answer,
    // A window of the context's own (the print preview): the context's other work goes on while it
    // is open, and the program's close-down closes it.
    Window,
};

// The wait under waitForDialog, for what is shown some other way (a popup menu). Made on a context's
// fiber, it keeps every window of that context from taking input while it lives; wait() suspends the
// fiber until done() has been called.
class ContextWait {
public:
    ContextWait();
    ContextWait(const ContextWait&) = delete;
    ContextWait& operator=(const ContextWait&) = delete;

    // False outside a context's fiber, where nothing can be waited for.
    bool possible() const { return m_fiber != nullptr; }
    ThreadContext* context() const { return m_context; }
    void done();
    void wait(DialogWait kind = DialogWait::Answer);

private:
    Fiber* m_fiber;
    ThreadContext* m_context;
    WindowManager::ContextBlocked m_blocked;
    bool m_finished = false;
};

// Shows the dialog and returns its result once it has finished. Outside a context's fiber the
// dialog cannot be waited for: it is not shown, and the result is QDialog::Rejected.
int waitForDialog(QDialog& dialog, DialogWait kind = DialogWait::Answer);

// The window a dialog of the running context stands above: its newest shown window; nullptr when
// it has none shown yet, so that the dialog belongs to no other context's window. Outside a
// context, the active window.
QWidget* contextWindow();

} // namespace platform::ui
