/*
 * Saves a window's normal rectangle and its maximised and minimised state to an ini section, and
 * puts the window back from there. restore() checks all four numbers and the screens before it
 * touches the window, so a rejected entry changes nothing.
 */
#include "platform/report/WindowPosition.h"

#include "platform/runtime/IniFile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

namespace {

const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");

// An overlap of one pixel is enough. With no screens to compare against, any place is accepted.
bool onSomeScreen(const QRect& rect) {
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return true;
    for (const QScreen* screen : screens)
        if (screen->availableVirtualGeometry().intersects(rect))
            return true;
    return false;
}

} // namespace

bool WindowPosition::restore(QWidget& window, const IniFile& ini, const QString& section) {
    bool ok[4] = {};
    const int x = ini.fetch(section, QStringLiteral("XPos")).toInt(&ok[0]);
    const int y = ini.fetch(section, QStringLiteral("YPos")).toInt(&ok[1]);
    const int w = ini.fetch(section, QStringLiteral("Width")).toInt(&ok[2]);
    const int h = ini.fetch(section, QStringLiteral("Height")).toInt(&ok[3]);
    // Negative positions are valid, as on a screen left of the main one; only the sizes must be
    // above zero.
    if (!(ok[0] && ok[1] && ok[2] && ok[3]) || w <= 0 || h <= 0)
        return false;
    const QRect rect(x, y, w, h);
    if (!onSomeScreen(rect))
        return false;
    // The geometry is set before the maximised state, so that the window has a normal size to
    // return to.
    window.setGeometry(rect);
    // A window is never brought back minimised: it would open out of sight.
    if (ini.fetch(section, QStringLiteral("Maximize")).compare(kYes, Qt::CaseInsensitive) == 0)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return true;
}

bool WindowPosition::save(const QWidget& window, IniFile& ini, const QString& section) {
    const bool maximized = window.isMaximized();
    const bool minimized = window.isMinimized();
    // A maximised or minimised window's current geometry is not its normal one, so the normal one
    // is saved when Qt knows it.
    const QRect rect = (maximized || minimized) && window.normalGeometry().isValid() ? window.normalGeometry()
                                                                                     : window.geometry();
    bool written = ini.update(section, QStringLiteral("Maximize"), maximized ? kYes : kNo);
    // update() stands before the && so that it still runs after an earlier entry failed.
    written = ini.update(section, QStringLiteral("Minimize"), minimized ? kYes : kNo) && written;
    written = ini.update(section, QStringLiteral("XPos"), QString::number(rect.x())) && written;
    written = ini.update(section, QStringLiteral("YPos"), QString::number(rect.y())) && written;
    written = ini.update(section, QStringLiteral("Width"), QString::number(rect.width())) && written;
    written = ini.update(section, QStringLiteral("Height"), QString::number(rect.height())) && written;
    return written;
}

} // namespace platform
