/*
 * Shows a Save-As dialog and a wait cursor through Qt, in the caller's running application or in a
 * short-lived one made for a single dialog. Both turn on guiApplication(), which yields an
 * application only on the thread that owns it. Without one, saveFileName goes on only from the
 * main thread with a reachable display, and otherwise answers with an empty path. setBusy
 * remembers its state so that the override cursor is pushed and popped in pairs.
 */
#include "export/QtSaveDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>
#include <QWidget>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace taburex {
namespace {

bool onMainThread() {
    // On Linux the first thread's id equals the process id.
    return ::syscall(SYS_gettid) == ::getpid();
}

QApplication* guiApplication() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread() ? app : nullptr;
}

bool xDisplayOpens() {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    // xcb_connect hands back an object even when it fails, so the error state decides, and a
    // failed connection is released too.
    const bool ok = c && xcb_connection_has_error(c) == 0;
    if (c)
        xcb_disconnect(c);
    return ok;
}

bool waylandSocketExists() {
    const QString display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return QDir::isAbsolutePath(display) ? QFileInfo::exists(display)
                                         : !runtime.isEmpty() && QFileInfo::exists(runtime + '/' + display);
}

} // namespace

bool QtSaveDialogs::displayAvailable() {
    // The platforms Qt tries, in order; it stops the process when none can start, so each is checked.
    QString platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platforms.isEmpty())
        platforms = QStringLiteral("xcb");
    for (const QString& entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // An entry may carry parameters after a colon, which are no part of the platform's name.
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("xcb")                ? xDisplayOpens()
            : name.startsWith(QLatin1String("wayland")) ? waylandSocketExists()
                                                        : true)
            return true;
    }
    return false;
}

bool QtSaveDialogs::available() {
    return guiApplication() || (!QCoreApplication::instance() && onMainThread());
}

std::uintptr_t QtSaveDialogs::currentWindow() {
    if (!guiApplication())
        return 0;
    QWidget* window = QApplication::activeWindow();
    return window ? std::uintptr_t(window->winId()) : 0;
}

QtSaveDialogs::~QtSaveDialogs() {
    // Takes back a wait cursor that is still set, which would otherwise outlive this object.
    setBusy(false);
}

QString QtSaveDialogs::saveFileName(const platform::FileRequest& request) {
    // "Description|pattern" as the seam gives it, "Description (pattern)" as Qt takes it.
    QString filter = request.filter;
    // "Excel *.xlsx|*.xlsx" becomes "Excel *.xlsx (*.xlsx)"; patterns parted by semicolons end up
    // parted by spaces.
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        filter = filter.left(bar) + QLatin1String(" (") +
                 filter.mid(bar + 1).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    // A caller without an application gets one for as long as the dialog is open.
    std::unique_ptr<QApplication> own;
    if (!guiApplication()) {
        // An application that exists but is not usable here, such as a console one or one on
        // another thread, rules out making a second.
        if (QCoreApplication::instance() || !onMainThread() || !displayAvailable())
            return {};
        // Static because QApplication keeps referring to argc and argv after its constructor
        // returns.
        static int argc = 1;
        static char name[] = "taburex";
        static char* argv[] = {name, nullptr};
        own = std::make_unique<QApplication>(argc, argv);
    }
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), request.title, request.initialName,
                                        filter);
}

void QtSaveDialogs::setBusy(bool busy) {
    // Qt stacks override cursors, so a repeated call must not push or pop a second time.
    if (busy == m_busy)
        return;
    if (!guiApplication()) { // without an application there is no cursor to change
        m_busy = false;
        return;
    }
    m_busy = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

} // namespace taburex
