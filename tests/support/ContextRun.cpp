#include "tests/support/ContextRun.h"

#include "platform/runtime/Fiber.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "platform/runtime/ThreadContext.h"
#include "platform/ui/WindowManager.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>
#include <vector>

namespace testsupport {

namespace {

// A window that is not (or no longer) a context's open window takes no part in the wait.
bool waitsForInput(const QWidget* window) {
    const platform::ui::WindowManager* manager = platform::ui::WindowManager::of(window);
    return !manager || manager->waitsForInput();
}

} // namespace

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void settle(QWidget* window, int timeoutMs) {
    const auto opensOver = [window](QWidget* w) {
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (p == window)
                return true;
        return false;
    };
    pumpUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != window && w->isVisible() && opensOver(w))
                    return false;
            // A child hidden is not yet a child gone: until its window's fiber has taken back
            // what followed, the window takes no input.
            return waitsForInput(window);
        },
        timeoutMs);
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

bool contextRunning(int number) {
    for (platform::ThreadContext* c : platform::ThreadContext::running())
        if (c->number() == number)
            return true;
    return false;
}

bool waitForContextEnd(int number, int timeoutMs) {
    return pumpUntil([number] { return !contextRunning(number); }, timeoutMs);
}

void closeLeftoverWindows(const std::function<bool(const QWidget*)>& keep) {
    platform::ScriptedDialogs closing; // what a window asks as it closes takes the default answer
    for (int round = 0; round < 20; ++round) {
        QList<QWidget*> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !(keep && keep(w)))
                open << w;
        if (open.isEmpty())
            return;
        // A window that a child blocks ignores the close: the child goes first, the window next round.
        for (QWidget* w : open)
            w->close();
        QTest::qWait(20);
    }
}

bool waitForInput(QWidget* window, int timeoutMs) {
    if (pumpUntil([window] { return waitsForInput(window); }, timeoutMs))
        return true;
    QTest::qFail("the window did not come to wait for input in time", __FILE__, __LINE__);
    return false;
}

ContextFiber::ContextFiber(std::function<void()> fn, platform::ThreadContext* context)
    : m_fiber(std::make_unique<platform::Fiber>(std::move(fn), 0)) {
    m_fiber->context = context;
    m_fiber->resume();
}

ContextFiber::~ContextFiber() {
    if (!wait())
        (void)m_fiber.release(); // still suspended: left, not unwound
}

bool ContextFiber::finished() const {
    return m_fiber->finished();
}

bool ContextFiber::wait(int timeoutMs) {
    if (pumpUntil([this] { return m_fiber->finished(); }, timeoutMs))
        return true;
    QTest::qFail("the code run on a fiber did not return in time", __FILE__, __LINE__);
    return false;
}

void startInFiber(std::function<void()> fn, platform::ThreadContext* context) {
    static std::vector<std::unique_ptr<platform::Fiber>> started;
    std::erase_if(started, [](const auto& f) { return f->finished(); });
    started.push_back(std::make_unique<platform::Fiber>(std::move(fn), 0));
    started.back()->context = context;
    started.back()->resume();
}

bool runInFiber(const std::function<void()>& fn, platform::ThreadContext* context, int timeoutMs) {
    auto* fiber = new ContextFiber(fn, context);
    if (!fiber->wait(timeoutMs))
        return false; // the fiber is left
    delete fiber;
    return true;
}

} // namespace testsupport
