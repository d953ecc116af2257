/*
 * Gives tests real thread contexts by registering one pair of handlers: the start handler builds
 * tables, error status and dictionary in that order, and the end handler takes them down in
 * reverse. TestContext starts a context, holds it and releases it in end(). Errors go to one
 * shared ErrorClass, whose fatal handler only raises a counter.
 */
#include "tests/dictionary/DictionaryFixture.h"
#include "tests/support/ContextRun.h"

#include <memory>

namespace testsupport {
namespace {
int g_fatal = 0;
}

platform::ErrorClass& testErrors() {
    static platform::ErrorClass errors;
    static bool bound = [] {
        errors.setFatalHandler([] { ++g_fatal; });
        dictionary::BindErrorObject(errors);
        return true;
    }();
    Q_UNUSED(bound);
    return errors;
}

int fatalCount() {
    return g_fatal;
}

void installThreadHandlers() {
    static bool done = false;
    if (done)
        return;
    done = true;
    testErrors();
    using platform::ThreadContext;
    ThreadContext::addStartHandler([](ThreadContext& ctx) {
        dictionary::CreateThreadTables(ctx);
        ctx.ThreadErrorStatus = std::make_unique<platform::ErrorStatus>();
        ctx.ThreadRequest = 0;
        ctx.ThreadResponse = 0;
        ctx.ThreadVCRRequest = 0;
        dictionary::InitThreadDictionary(ctx);
    });
    ThreadContext::addEndHandler([](ThreadContext& ctx) {
        dictionary::KillThreadDictionary(ctx);
        ctx.ThreadErrorStatus.reset();
        dictionary::DestroyThreadTables(ctx);
    });
    ThreadContext& main = ThreadContext::main();
    testErrors().init(main.ThreadErrorStatus.get());
    dictionary::InitDictionary(main);
}

TestContext::TestContext() {
    installThreadHandlers();
    platform::ThreadContext::start(
        [this](platform::ThreadContext& c) {
            c.hold();
            m_ctx = &c;
        },
        25000);
    // Kept apart from m_ctx because end() still needs the number after it has released the
    // context.
    m_number = m_ctx->number();
}

TestContext::~TestContext() {
    end();
}

void TestContext::end() {
    // A second call does nothing, so the destructor may follow an explicit end().
    if (!m_ctx)
        return;
    m_ctx->release();
    m_ctx = nullptr;
    waitForContextEnd(m_number);
}

} // namespace testsupport
