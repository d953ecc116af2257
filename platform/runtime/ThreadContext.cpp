#include "platform/runtime/ThreadContext.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace platform {
namespace {

struct Registry {
    std::vector<ThreadContext::Handler> startHandlers;
    std::vector<ThreadContext::Handler> endHandlers;
    std::vector<ThreadContext*> running;
    ThreadContext* main = nullptr;
    int nextNumber = 1;
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

ThreadContext::ThreadContext(int number, std::size_t stackSize) : m_number(number), m_stackSize(stackSize) {}

ThreadContext::~ThreadContext() {
    // Per-thread state goes in reverse order of creation.
    while (!m_order.empty()) {
        m_locals.erase(m_order.back());
        m_order.pop_back();
    }
}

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
    registry().running.push_back(this);
    for (const Handler& h : registry().startHandlers)
        h(*this);
}

ThreadContext& ThreadContext::main() {
    Registry& r = registry();
    if (!r.main) {
        r.main = new ThreadContext(r.nextNumber++, 0);
        r.main->runStartHandlers();
    }
    return *r.main;
}

bool ThreadContext::mainExists() {
    return registry().main != nullptr;
}

void ThreadContext::endMain() {
    Registry& r = registry();
    if (!r.main)
        return;
    ThreadContext* m = r.main;
    r.main = nullptr;
    m->end();
    delete m;
}

ThreadContext* ThreadContext::start(const Procedure& procedure, std::size_t stackSize) {
    Registry& r = registry();
    auto* ctx = new ThreadContext(r.nextNumber++, stackSize);
    ctx->runStartHandlers();
    ctx->hold();
    procedure(*ctx);
    ctx->release();
    return ctx;
}

std::vector<ThreadContext*> ThreadContext::running() {
    return registry().running;
}

void ThreadContext::release() {
    if (--m_holds > 0 || this == registry().main)
        return;
    // Ending from inside a window's close path would destroy state still on the call stack:
    // the end runs once control is back in the event loop.
    if (QCoreApplication::instance()) {
        if (m_endQueued)
            return;
        m_endQueued = true;
        QTimer::singleShot(0, [this] {
            m_endQueued = false;
            if (m_holds <= 0 && !m_ended) {
                end();
                delete this;
            }
        });
    } else {
        end();
        delete this;
    }
}

void ThreadContext::end() {
    if (m_ended)
        return;
    m_ended = true;
    for (const Handler& h : registry().endHandlers)
        h(*this);
    auto& run = registry().running;
    run.erase(std::remove(run.begin(), run.end(), this), run.end());
}

} // namespace platform
