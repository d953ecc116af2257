#include "platform/ui/DialogWait.h"

#include "platform/runtime/Fiber.h"
#include "platform/runtime/ThreadContext.h"
#include "platform/ui/WindowManager.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace platform::ui {

int waitForDialog(QDialog& dialog, DialogWait kind) {
    Fiber* fiber = Fiber::current();
    if (!fiber) {
        qWarning("A dialog was asked outside a context: \"%s\" is not shown",
                 qPrintable(dialog.windowTitle()));
        return QDialog::Rejected;
    }
    ThreadContext* context = ThreadContext::current();
    const WindowManager::ContextBlocked blocked(context);
    bool finished = false;
    int result = QDialog::Rejected;
    QPointer<QDialog> alive(&dialog);
    const auto done = [&finished, fiber] {
        finished = true;
        fiber->wake();
    };
    const QMetaObject::Connection onFinished =
        QObject::connect(&dialog, &QDialog::finished, [&result, done](int r) {
            result = r;
            done();
        });
    const QMetaObject::Connection onDestroyed = QObject::connect(&dialog, &QObject::destroyed, done);
    int listener = 0;
    if (kind == DialogWait::Window && context)
        listener = context->addCloseDownListener([alive] {
            if (alive)
                alive->reject();
        });

    dialog.setWindowModality(Qt::NonModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (kind == DialogWait::Window)
        fiber->serve([&finished] { return finished; });
    else
        fiber->waitUntil([&finished] { return finished; });

    QObject::disconnect(onFinished);
    QObject::disconnect(onDestroyed);
    if (listener)
        context->removeCloseDownListener(listener);
    return result;
}

QWidget* contextWindow() {
    ThreadContext* context = ThreadContext::current();
    if (!context)
        return QApplication::activeWindow();
    // A form run to delete never shows: its question stands above the list that ran it.
    for (WindowManager* w = WindowManager::topWindow(*context); w; w = w->parentWindow())
        if (w->window()->isVisible())
            return w->window();
    // Nothing of the context's own is shown yet (a notice while its first window opens). The active
    // window belongs to another context, which goes on taking input and may close meanwhile: the
    // dialog stands on its own, above the frame as every parentless window does.
    return nullptr;
}

} // namespace platform::ui
