/*
 * Runs each context's procedure on a fiber of its own and looks after its life from start handlers
 * to deletion. start() takes a hold that the end of the procedure gives back; when the last hold
 * goes, release() leads to end() and then to deletion, at once or from the event loop. The
 * registry shared by the contexts has no lock and relies on their running on one thread.
 * closeDownOthers() suspends its fiber until the other contexts have ended or one refuses; end()
 * and closeDownRefused() wake it through the watchers.
 */
#include "platform/runtime/ThreadContext.h"

#include "platform/runtime/Fiber.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace platform {
namespace {

// A context is listed in running from its creation until end(), so it can be gone from the list
// while its object still exists.
struct Registry {
    std::vector<ThreadContext::Handler> startHandlers;
    std::vector<ThreadContext::Handler> endHandlers;
    std::vector<ThreadContext*> running;
    ThreadContext* main = nullptr;
    int nextNumber = 1;
    int nextWatcher = 0;
    std::vector<std::pair<int, Fiber*>> watchers;
};

// Built on first use, so handlers can be registered during static initialisation.
Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

ThreadContext::ThreadContext(int number, std::size_t stackSize) : m_number(number), m_stackSize(stackSize) {}

ThreadContext::~ThreadContext() {
    releaseLocals();
}

void ThreadContext::releaseLocals() {
    // Per-thread state goes in reverse order of creation.
    while (!m_order.empty()) {
        m_locals.erase(m_order.back());
        m_order.pop_back();
    }
}

// Affects contexts whose start handlers have yet to run; those already started are not called
// back.
void ThreadContext::addStartHandler(Handler h) {
    registry().startHandlers.push_back(std::move(h));
}

void ThreadContext::addEndHandler(Handler h) {
    registry().endHandlers.push_back(std::move(h));
}

void ThreadContext::clearHandlers() {
    registry().startHandlers.clear();
    registry().endHandlers.clear();
}

void ThreadContext::runStartHandlers() {
    for (const Handler& h : registry().startHandlers)
        h(*this);
}

// Null on the main stack, even when main() has created a context there.
ThreadContext* ThreadContext::current() {
    Fiber* f = Fiber::current();
    return f ? f->context : nullptr;
}

// Creates a main context without a fiber if there is none. It is stored before the start handlers
// run, so a handler that calls main() gets this one instead of creating another.
ThreadContext& ThreadContext::main() {
    Registry& r = registry();
    if (!r.main) {
        r.main = new ThreadContext(r.nextNumber++, 0);
        r.running.push_back(r.main);
        r.main->runStartHandlers();
    }
    return *r.main;
}

// Expects that no main context exists, since the stored pointer is simply overwritten. The
// procedure is captured by copy because the fiber may go on long after this call has returned.
ThreadContext& ThreadContext::startMain(const Procedure& procedure) {
    Registry& r = registry();
    auto* ctx = new ThreadContext(r.nextNumber++, 0);
    r.main = ctx;
    r.running.push_back(ctx);
    ctx->m_fiber = std::make_unique<Fiber>(
        [ctx, procedure] {
            ctx->runStartHandlers();
            procedure(*ctx);
            ctx->end();
            if (QCoreApplication::instance())
                QCoreApplication::exit(0);
        },
        0);
    // Set before the first resume, so that current() already works in the start handlers.
    ctx->m_fiber->context = ctx;
    ctx->m_fiber->resume();
    return *ctx;
}

bool ThreadContext::mainExists() {
    return registry().main != nullptr;
}

void ThreadContext::endMain() {
    Registry& r = registry();
    if (!r.main)
        return;
    ThreadContext* m = r.main;
    // A context cannot delete the stack it is running on, so here it only ends. The later call
    // finds m_ended set, skips the handlers and frees the object.
    if (m->m_fiber && m->m_fiber->running()) {
        m->end();
        return; // destroyed by the next endMain() from the main stack
    }
    r.main = nullptr;
    m->end();
    delete m;
}

// Called from the main stack, it returns once the procedure first suspends or finishes. A finished
// context may be deleted by the event loop soon after, so the returned pointer should not be kept
// without a hold.
ThreadContext* ThreadContext::start(const Procedure& procedure, std::size_t stackSize) {
    Registry& r = registry();
    auto* ctx = new ThreadContext(r.nextNumber++, stackSize);
    r.running.push_back(ctx);
    ctx->hold();
    ctx->m_fiber = std::make_unique<Fiber>(
        [ctx, procedure] {
            ctx->runStartHandlers();
            procedure(*ctx);
            ctx->release();
        },
        stackSize);
    ctx->m_fiber->context = ctx;
    ctx->m_fiber->resume(); // from a fiber: from the event loop
    return ctx;
}

// Returns a copy, so the caller can go through it while contexts start or end.
std::vector<ThreadContext*> ThreadContext::running() {
    return registry().running;
}

void ThreadContext::release() {
    // The main context is never ended by its holds; endMain() or the end of its procedure does
    // that.
    if (--m_holds > 0 || this == registry().main)
        return;
    if (m_fiber && m_fiber->running()) {
        // The end handlers run on the context's own stack; the stack itself goes afterwards.
        end();
        destroyLater();
        return;
    }
    // Ending from inside a window's close path would destroy state still on the call stack:
    // the end runs once control is back in the event loop.
    if (QCoreApplication::instance()) {
        // Several releases before the timer fires share one queued end.
        if (m_endQueued)
            return;
        m_endQueued = true;
        QTimer::singleShot(0, [this] {
            m_endQueued = false;
            // Checked again because a new hold may have been taken, or the context ended, since
            // the timer was set.
            if (m_holds <= 0 && !m_ended) {
                end();
                destroyLater();
            }
        });
    } else {
        end();
        delete this;
    }
}

void ThreadContext::destroyLater() {
    if (!m_fiber || m_fiber->finished()) {
        delete this;
        return;
    }
    // Its own fiber ends it: the stack goes once the fiber has returned. A fiber suspended in a
    // wait is not ended from outside.
    if (m_fiber->running() && QCoreApplication::instance())
        QTimer::singleShot(0, [this] { destroyLater(); });
}

// Ends the context once. The flag is set first, so a handler that leads back here returns at once.
// The handlers run while the per-thread state still exists, and the watchers are woken last, when
// the context has left the running list they check.
void ThreadContext::end() {
    if (m_ended)
        return;
    m_ended = true;
    for (const Handler& h : registry().endHandlers)
        h(*this);
    releaseLocals();
    auto& run = registry().running;
    run.erase(std::remove(run.begin(), run.end(), this), run.end());
    notifyWatchers();
}

// --- closing down

int ThreadContext::addCloseDownListener(std::function<void()> listener) {
    const int id = ++m_nextListener;
    m_closeDownListeners.emplace_back(id, std::move(listener));
    return id;
}

// Passes a close request down the listeners: with 1, 2 and 3 registered, 3 is asked first, its
// removal asks 2, and the removal of 2 asks 1.
void ThreadContext::removeCloseDownListener(int id) {
    std::erase_if(m_closeDownListeners, [id](const auto& l) { return l.first == id; });
    // While the program closes down, the request passes on to the listener that is newest now.
    if (m_closingDown)
        closeDown();
}

void ThreadContext::closeDown() {
    if (!m_closingDown) {
        m_closingDown = true;
        m_refused = false;
    }
    if (!m_closeDownListeners.empty()) {
        // A copy, because the listener may remove itself while it runs, which would destroy the
        // stored function.
        const std::function<void()> newest = m_closeDownListeners.back().second;
        newest();
    }
}

// Ignored unless a request is under way. m_refused stays set until the next closeDown(), so a
// waiting fiber can read it after it wakes.
void ThreadContext::closeDownRefused() {
    if (!m_closingDown)
        return;
    m_closingDown = false;
    m_refused = true;
    notifyWatchers();
}

// Returns true when the contexts asked have ended, false at the first refusal. Contexts without a
// listener are neither asked nor waited for.
bool ThreadContext::closeDownOthers() {
    std::vector<ThreadContext*> others;
    for (ThreadContext* c : registry().running)
        if (c != this && !c->m_closeDownListeners.empty())
            others.push_back(c);
    if (others.empty())
        return true;
    Fiber* fiber = Fiber::current();
    // The main stack cannot suspend, so the call gives up before asking anyone.
    if (!fiber) {
        qWarning("ThreadContext::closeDownOthers: the contexts are waited for on a fiber");
        return false;
    }
    // Registered before the first request, as a context may refuse while it is being asked.
    const int watcher = addWatcher(fiber);
    for (ThreadContext* c : others)
        c->closeDown();
    bool refused = false;
    // Entries of others may have been deleted during the wait. They are compared by address and
    // used only if still in the running list.
    const auto stillRunning = [&others] {
        std::vector<ThreadContext*> out;
        const auto& run = registry().running;
        for (ThreadContext* c : others)
            if (std::find(run.begin(), run.end(), c) != run.end())
                out.push_back(c);
        return out;
    };
    fiber->waitUntil([&] {
        const std::vector<ThreadContext*> left = stillRunning();
        for (ThreadContext* c : left)
            refused = refused || c->m_refused;
        return left.empty() || refused;
    });
    removeWatcher(watcher);
    // Withdraws the request from the contexts that remain; otherwise the next removal of a
    // listener there would go on closing them.
    if (refused)
        for (ThreadContext* c : stillRunning())
            c->m_closingDown = false;
    return !refused;
}

int ThreadContext::addWatcher(Fiber* fiber) {
    Registry& r = registry();
    const int id = ++r.nextWatcher;
    r.watchers.emplace_back(id, fiber);
    return id;
}

void ThreadContext::removeWatcher(int id) {
    std::erase_if(registry().watchers, [id](const auto& w) { return w.first == id; });
}

// wake() only queues a call, so no fiber runs, and none can change the list, during this loop.
void ThreadContext::notifyWatchers() {
    for (const auto& [id, fiber] : registry().watchers)
        fiber->wake();
}

} // namespace platform
