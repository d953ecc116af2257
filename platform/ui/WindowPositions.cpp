/*
 * Restores a window's client rectangle and its maximised or minimised state from one section of an
 * IniFile, and writes them back. Restoring starts from the window's present geometry, replaces
 * size and place separately where their entries are usable, and sets the state last. Saving
 * records the normal rectangle instead of the maximised one, so that the next restore has a place
 * for the window to come back to.
 */
#include "platform/ui/WindowPositions.h"

#include "platform/runtime/IniFile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <optional>

namespace platform::ui {
namespace {

const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");

// Nothing for text that is missing, not a whole number or too large for an int, which keeps it
// apart from 0, a valid position.
std::optional<int> number(const IniFile& ini, const QString& section, const QString& entry) {
    bool ok = false;
    int value = ini.fetch(section, entry).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool yes(const IniFile& ini, const QString& section, const QString& entry) {
    return ini.fetch(section, entry).trimmed().compare(kYes, Qt::CaseInsensitive) == 0;
}

// A window restored where no screen is (a monitor unplugged since) could not be reached.
bool onSomeScreen(const QRect& rect) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // With no screen to test against, the place is accepted.
    if (screens.isEmpty())
        return true;
    for (const QScreen* screen : screens)
        if (screen->availableGeometry().intersects(rect))
            return true;
    return false;
}

} // namespace

void fetchWindowPosition(const IniFile& ini, const QString& procedure, QWidget& window) {
    const auto x = number(ini, procedure, QStringLiteral("XPos"));
    const auto y = number(ini, procedure, QStringLiteral("YPos"));
    const auto width = number(ini, procedure, QStringLiteral("Width"));
    const auto height = number(ini, procedure, QStringLiteral("Height"));
    QRect wanted = window.geometry();
    if (width && height && *width > 0 && *height > 0)
        wanted.setSize(QSize(*width, *height));
    // The size is settled first because this test needs it. A small overlap is enough: XPos -200
    // with a width of 300 still reaches pixel 99 of a screen that starts at 0.
    if (x && y && onSomeScreen(QRect(QPoint(*x, *y), wanted.size())))
        wanted.moveTopLeft(QPoint(*x, *y));
    if (wanted != window.geometry())
        window.setGeometry(wanted);
    // Other flags, such as full screen, are kept. The geometry is set before the state, so that it
    // is what a maximised window returns to.
    Qt::WindowStates state = window.windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
    if (yes(ini, procedure, QStringLiteral("Maximize")))
        state |= Qt::WindowMaximized;
    if (yes(ini, procedure, QStringLiteral("Minimize")))
        state |= Qt::WindowMinimized;
    window.setWindowState(state);
}

bool updateWindowPosition(IniFile& ini, const QString& procedure, const QWidget& window) {
    const Qt::WindowStates state = window.windowState();
    // A maximised or minimised window is saved with the place it comes back to.
    // The client area, in both directions, so that a window comes back exactly where it was.
    QRect normal = window.geometry();
    if ((state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) &&
        window.normalGeometry().isValid())
        normal = window.normalGeometry();
    // &= does not stop at a failure, so the remaining entries are still tried.
    bool ok = true;
    ok &= ini.update(procedure, QStringLiteral("Maximize"), (state & Qt::WindowMaximized) ? kYes : kNo);
    ok &= ini.update(procedure, QStringLiteral("Minimize"), (state & Qt::WindowMinimized) ? kYes : kNo);
    ok &= ini.update(procedure, QStringLiteral("XPos"), QString::number(normal.x()));
    ok &= ini.update(procedure, QStringLiteral("YPos"), QString::number(normal.y()));
    ok &= ini.update(procedure, QStringLiteral("Width"), QString::number(normal.width()));
    ok &= ini.update(procedure, QStringLiteral("Height"), QString::number(normal.height()));
    return ok;
}

} // namespace platform::ui
