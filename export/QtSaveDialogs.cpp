#include "export/QtSaveDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QThread>
#include <QWidget>

namespace taburex {

bool QtSaveDialogs::available() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

std::uintptr_t QtSaveDialogs::currentWindow() {
    if (!available())
        return 0;
    QWidget* window = QApplication::activeWindow();
    return window ? std::uintptr_t(window->winId()) : 0;
}

QtSaveDialogs::~QtSaveDialogs() {
    setBusy(false);
}

QString QtSaveDialogs::saveFileName(const platform::FileRequest& request) {
    // "Description|pattern" as the seam gives it, "Description (pattern)" as Qt takes it.
    QString filter = request.filter;
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        filter = filter.left(bar) + QLatin1String(" (") +
                 filter.mid(bar + 1).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), request.title, request.initialName,
                                        filter);
}

void QtSaveDialogs::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

} // namespace taburex
