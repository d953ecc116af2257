#include "platform/ui/DialogWait.h"

#include "platform/runtime/Fiber.h"
#include "platform/runtime/ThreadContext.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace platform::ui {

ContextWait::ContextWait()
    : m_fiber(Fiber::current()), m_context(m_fiber ? ThreadContext::current() : nullptr),
      m_blocked(m_context) {}

void ContextWait::done() {
    m_finished = true;
    m_fiber->wake();
}

void ContextWait::wait(DialogWait kind) {
    if (kind == DialogWait::Window)
        m_fiber->serve([this] { return m_finished; });
    else
        m_fiber->waitUntil([this] { return m_finished; });
}

int waitForDialog(QDialog& dialog, DialogWait kind) {
    ContextWait wait;
    if (!wait.possible()) {
        qWarning("A dialog was asked outside a context: \"%s\" is not shown",
                 qPrintable(dialog.windowTitle()));
        return QDialog::Rejected;
    }
    ThreadContext* context = wait.context();
    int result = QDialog::Rejected;
    QPointer<QDialog> alive(&dialog);
    const QMetaObject::Connection onFinished =
        QObject::connect(&dialog, &QDialog::finished, [&result, &wait](int r) {
            result = r;
            wait.done();
        });
    const QMetaObject::Connection onDestroyed =
        QObject::connect(&dialog, &QObject::destroyed, [&wait] { wait.done(); });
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
    wait.wait(kind);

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
