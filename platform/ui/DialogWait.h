#pragma once
// How a context waits for a dialog without a nested event loop: the dialog is shown above the
// context's newest window, every window of that context takes no input while it is up (the windows
// of other contexts go on working), and the context's fiber is suspended until the dialog finishes.

class QDialog;
class QWidget;

namespace platform::ui {

enum class DialogWait {
    // A question: the context does nothing else until it is answered.
    Answer,
    // A window of the context's own (the print preview): the context's other work goes on while it
    // is open, and the program's close-down closes it.
    Window,
};

// Shows the dialog and returns its result once it has finished. Outside a context's fiber the
// dialog cannot be waited for: it is not shown, and the result is QDialog::Rejected.
int waitForDialog(QDialog& dialog, DialogWait kind = DialogWait::Answer);

// The window a dialog of the running context stands above: its newest shown window; nullptr when
// it has none shown yet, so that the dialog belongs to no other context's window. Outside a
// context, the active window.
QWidget* contextWindow();

} // namespace platform::ui
