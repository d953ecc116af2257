#pragma once
// Running the program's code from a test function as a context runs it: on a fiber of its own, while
// the test pumps the one event loop on the main stack (test code may pump events; the program's own
// code never does). What the test does to windows meanwhile (whenShown, timers) runs from that pump.

#include <functional>
#include <memory>
#include <type_traits>

class QWidget;

namespace platform {
class Fiber;
class ThreadContext;
} // namespace platform

namespace testsupport {

// Processes events until done() holds; false when the time ran out first.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Processes events until no window or menu opened over `window` is up any more (a child form, a
// lookup list, a popup menu, a dialog) and the window waits for input again, its context having
// taken what followed: a user's action that opens a child returns once the child shows; the rest
// follows on the window's fiber.
void settle(QWidget* window, int timeoutMs = 20000);

// Processes events until the window waits for input: what its last action started has been taken
// back by its fiber and no window it ran is still with it (input sent before that is not taken,
// as a user's is not). False, with a test failure, when it did not in time.
bool waitForInput(QWidget* window, int timeoutMs = 20000);

// Whether the context of this number has started and not ended yet.
bool contextRunning(int number);

// Processes events until the context of this number has ended; false when it had not in time.
bool waitForContextEnd(int number, int timeoutMs = 20000);

// After a test: closes every window it left open but those kept (children before the windows they
// block), answering what they ask as they close with the default, so that none is left to act in
// the next test.
void closeLeftoverWindows(const std::function<bool(const QWidget*)>& keep = {});

// A fiber started by a test: fn runs on it at once until it first waits; the rest follows as the
// test pumps events. The object waits for fn to return when it goes (a fiber that never returns
// is left, with a test failure, rather than unwound).
class ContextFiber {
public:
    explicit ContextFiber(std::function<void()> fn, platform::ThreadContext* context = nullptr);
    ~ContextFiber();
    ContextFiber(const ContextFiber&) = delete;
    ContextFiber& operator=(const ContextFiber&) = delete;

    bool finished() const;
    // Pumps events until fn has returned; false (and a test failure) when it did not in time.
    bool wait(int timeoutMs = 60000);

private:
    std::unique_ptr<platform::Fiber> m_fiber;
};

// Starts fn on a fiber of its own and returns once it first waits, as a context started on its own
// does (a window it opens stays open); the fiber goes some time after fn has returned.
void startInFiber(std::function<void()> fn, platform::ThreadContext* context = nullptr);

// Runs fn on a fiber (with the context given as the one running, for the dialogs' parents) and
// pumps events until it has returned. False, with a test failure, when it did not in time.
bool runInFiber(const std::function<void()>& fn, platform::ThreadContext* context = nullptr,
                int timeoutMs = 60000);

} // namespace testsupport

namespace testsupport {

// What fn returns, run on a fiber as runInFiber runs it.
template <class F> auto inFiber(F fn, platform::ThreadContext* context = nullptr) {
    using R = decltype(fn());
    if constexpr (std::is_void_v<R>) {
        runInFiber(fn, context);
    } else {
        R result{};
        runInFiber([&] { result = fn(); }, context);
        return result;
    }
}

} // namespace testsupport
