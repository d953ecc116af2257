#pragma once
// Finding the program's windows and their controls as the user sees them, and pressing a button.

#include <QList>
#include <QString>
#include <QWidget>

namespace testsupport {

// The visible top-level windows of this object name, in Qt's order; the first of them, or nullptr.
QList<QWidget*> shownWindows(const QString& name);
QWidget* shownWindow(const QString& name);

// A control of the window itself: windows run from it are its children in Qt's sense, and carry
// controls of the same names.
template <class T> T* own(QWidget* window, const char* name) {
    for (T* c : window->findChildren<T*>(QString::fromLatin1(name)))
        if (c->window() == window)
            return c;
    return nullptr;
}

// Clicks the window's own button of this name, which must be there and enabled.
void press(QWidget* window, const char* name);

} // namespace testsupport
