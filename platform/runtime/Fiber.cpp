#include "platform/runtime/Fiber.h"

#include <QCoreApplication>
#include <QObject>
#include <algorithm>
#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <exception>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define KESTROVA_ASAN_FIBERS 1
#endif

namespace bctx = boost::context;

namespace platform {
namespace {

Fiber* g_current = nullptr;

// AddressSanitizer keeps its own idea of the stack in use; every switch tells it where the next
// one lies, or it takes the other stack's frames for overflows.
void startSwitch(void** fakeStack, const void* bottom, std::size_t size) {
#ifdef KESTROVA_ASAN_FIBERS
    __sanitizer_start_switch_fiber(fakeStack, bottom, size);
#else
    (void)fakeStack;
    (void)bottom;
    (void)size;
#endif
}

void finishSwitch(void* fakeStack, const void** bottomOld, std::size_t* sizeOld) {
#ifdef KESTROVA_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(fakeStack, bottomOld, sizeOld);
#else
    (void)fakeStack;
    (void)bottomOld;
    (void)sizeOld;
#endif
}

// A guarded stack that tells the fiber where its usable part lies.
struct RecordingStack {
    bctx::protected_fixedsize_stack inner;
    const void** bottom;
    std::size_t* size;

    bctx::stack_context allocate() {
        bctx::stack_context s = inner.allocate();
        const std::size_t guard = bctx::stack_traits::page_size();
        *bottom = static_cast<char*>(s.sp) - s.size + guard;
        *size = s.size - guard;
        return s;
    }
    void deallocate(bctx::stack_context& s) noexcept {
#ifdef KESTROVA_ASAN_FIBERS
        // The frames that were left by the last switch away, not by a return, keep their guard
        // zones marked in AddressSanitizer's map; the pages given back may be mapped again for
        // anything (a database file), whose reads must not be taken for stack overflows.
        __asan_unpoison_memory_region(static_cast<char*>(s.sp) - s.size, s.size);
#endif
        inner.deallocate(s);
    }
};

} // namespace

struct Fiber::Impl {
    bctx::fiber self;   // the fiber while it is suspended
    bctx::fiber caller; // where it returns to while it runs
    const void* callerBottom = nullptr;
    std::size_t callerSize = 0;
    std::function<void()> body;
};

Fiber::Fiber(std::function<void()> body, std::size_t stackSize)
    : m_impl(std::make_unique<Impl>()), m_anchor(std::make_unique<QObject>()) {
    m_impl->body = std::move(body);
    const std::size_t size = std::max(stackSize, MinimumStack);
    m_impl->self =
        bctx::fiber(std::allocator_arg,
                    RecordingStack{bctx::protected_fixedsize_stack(size), &m_stackBottom, &m_stackSize},
                    [this](bctx::fiber&& caller) {
                        finishSwitch(nullptr, &m_impl->callerBottom, &m_impl->callerSize);
                        m_impl->caller = std::move(caller);
                        // Nothing may unwind across the switch back to the event loop.
                        try {
                            m_impl->body();
                        } catch (const bctx::detail::forced_unwind&) {
                            throw;
                        } catch (const std::exception& e) {
                            qCritical("A context's procedure ended by an exception: %s", e.what());
                        } catch (...) {
                            qCritical("A context's procedure ended by an exception");
                        }
                        m_impl->body = nullptr;
                        m_finished = true;
                        // No fake stack to keep: this stack is not entered again.
                        startSwitch(nullptr, m_impl->callerBottom, m_impl->callerSize);
                        return std::move(m_impl->caller);
                    });
}

Fiber::~Fiber() {
    if (!m_finished && m_impl->self) {
        // Unwinding a suspended procedure would run its windows' destructors in the middle of a
        // wait; at the end of the process its stack is simply left.
        new bctx::fiber(std::move(m_impl->self));
    }
}

Fiber* Fiber::current() {
    return g_current;
}

void Fiber::resume() {
    if (m_finished || !m_impl->self)
        return;
    if (g_current) {
        // A fiber never resumes another: the event loop does.
        wake();
        return;
    }
    g_current = this;
    void* fakeStack = nullptr;
    startSwitch(&fakeStack, m_stackBottom, m_stackSize);
    m_impl->self = std::move(m_impl->self).resume();
    finishSwitch(fakeStack, nullptr, nullptr);
    g_current = nullptr;
}

void Fiber::suspend() {
    void* fakeStack = nullptr;
    startSwitch(&fakeStack, m_impl->callerBottom, m_impl->callerSize);
    m_impl->caller = std::move(m_impl->caller).resume();
    finishSwitch(fakeStack, &m_impl->callerBottom, &m_impl->callerSize);
}

void Fiber::wake() {
    if (m_finished || !QCoreApplication::instance())
        return;
    QMetaObject::invokeMethod(
        m_anchor.get(),
        [this] {
            // Reached inside a fiber only if something pumped events there: try again from the loop
            // rather than lose the wake.
            if (!g_current)
                resume();
            else
                wake();
        },
        Qt::QueuedConnection);
}

void Fiber::yieldToEventLoop() {
    Fiber* f = g_current;
    if (!f || !QCoreApplication::instance())
        return;
    f->wake();
    f->suspend();
}

void Fiber::waitUntil(const std::function<bool()>& done) {
    if (!running())
        qFatal("A wait outside the fiber that waits");
    while (!done())
        suspend();
}

void Fiber::serve(const std::function<bool()>& done) {
    if (!running())
        qFatal("An event loop outside the fiber that runs it");
    bool worked = false;
    for (;;) {
        while (!m_posted.empty() && !done()) {
            std::function<void()> work = std::move(m_posted.front());
            m_posted.pop_front();
            work();
            worked = true;
        }
        if (done())
            break;
        m_serving = true;
        suspend();
        m_serving = false;
    }
    // The work may have been handed over by a signal whose sender is still on the main stack:
    // what follows the loop (a window destroyed, say) waits until that sender has returned.
    if (worked && QCoreApplication::instance()) {
        wake();
        suspend();
    }
}

void Fiber::post(std::function<void()> work) {
    if (running()) {
        work();
        return;
    }
    if (m_finished)
        return;
    m_posted.push_back(std::move(work));
    if (!m_serving)
        return; // taken when the fiber serves again
    if (!g_current)
        resume();
    else
        wake();
}

} // namespace platform
