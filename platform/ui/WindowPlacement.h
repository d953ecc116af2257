#pragma once
// Where the program's windows open: every window stays above the application frame (transient for
// it) without being inside it, none opens larger than the available area of its screen, and each
// new list opens cascaded from the last one still open (the first from the frame), each form from
// the window that runs it, so that no two windows open exactly on top of each other.

class QWidget;

namespace platform::ui {

// The frame the program's other windows are kept above. Installs, once, the watcher that makes every
// top-level window without a parent transient for the frame and fits it to its screen when it is
// first shown. nullptr forgets the frame.
void setApplicationFrame(QWidget* frame);
QWidget* applicationFrame();

// Places a window about to open for the first time: shrunk, when it is larger, to the available
// area of its screen less the window manager's frame (never below what its layout needs) and,
// unless it was put somewhere already (a place restored from the settings file), cascaded from
// parent when it has one, otherwise from the last parentless window placed here that is still
// shown, or from the frame.
void placeNewWindow(QWidget& window, QWidget* parent);

} // namespace platform::ui
