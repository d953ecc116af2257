#pragma once
// A user-space coroutine with a stack of its own, run on the GUI thread. Every context's procedure
// runs on one, so that a context waiting for an event, an answer or a timer suspends its fiber and
// hands control back to the one event loop on the main stack, and any other context can go on.
//
// Fibers are resumed from the main stack only: by the event loop through a queued call, or at once
// when work is handed to a fiber that waits for it (post). A fiber never resumes another one.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

class QObject;

namespace platform {

class ThreadContext;

class Fiber {
public:
    // Every fiber's stack is at least this large: what an ordinary thread of this system reserves.
    // The pages are reserved, not committed: untouched pages cost nothing.
    static constexpr std::size_t MinimumStack = std::size_t(8) << 20;

    // The stack is at least `stackSize` and at least MinimumStack, with a guard page below it.
    Fiber(std::function<void()> body, std::size_t stackSize);
    // A fiber that has not finished is not unwound: its stack is left as it is.
    ~Fiber();
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    // The fiber running now, or nullptr on the main stack.
    static Fiber* current();

    // Runs the fiber until it suspends or finishes. On the main stack only.
    void resume();
    // Resumes the fiber from the event loop (a queued call), if it is then suspended.
    void wake();
    bool finished() const { return m_finished; }
    bool running() const { return current() == this; }
    // Suspended in serve(), waiting for work.
    bool serving() const { return m_serving; }
    // Serving with no work queued: the fiber is waiting for what comes next.
    bool idle() const { return m_serving && m_posted.empty(); }

    // The usable stack: its lowest address and size (the guard page lies just below).
    const void* stackBottom() const { return m_stackBottom; }
    std::size_t stackSize() const { return m_stackSize; }

    // The context whose code runs on the fiber, when one does.
    ThreadContext* context = nullptr;

    // --- waiting, from the fiber itself
    // Suspends until done() holds; checked each time the fiber is resumed (wake() it when
    // something it waits for has changed). Work posted meanwhile waits too.
    void waitUntil(const std::function<bool()>& done);
    // Runs the work posted to the fiber, as it comes, until done() holds; suspended in between.
    void serve(const std::function<bool()>& done);

    // Lets the event loop run once while the fiber running now goes on with long work (a copy's
    // progress, say): it suspends and is resumed by a queued call. Nothing on the main stack.
    static void yieldToEventLoop();

    // Runs work on the fiber: at once when called on it; otherwise it is queued, and the fiber is
    // resumed for it (at once from the main stack when it is serving, else from the event loop).
    void post(std::function<void()> work);

private:
    struct Impl;
    void suspend();

    std::unique_ptr<Impl> m_impl;
    std::unique_ptr<QObject> m_anchor; // queued resumes go through it, and die with it
    std::deque<std::function<void()>> m_posted;
    const void* m_stackBottom = nullptr;
    std::size_t m_stackSize = 0;
    bool m_finished = false;
    bool m_serving = false;
};

} // namespace platform
