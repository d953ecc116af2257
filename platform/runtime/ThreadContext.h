#pragma once
// A thread of the program. Qt widgets live on one GUI thread, so a program "thread" is a context:
// its number, the stack size it was started with, the fiber its procedure runs on (a stack of its
// own), its request protocol and its own per-thread state (the tables and managers of the
// dictionary, history copies, first-run flags, ...). Code reaches per-thread state through the
// context it was given, never through a global.

#include "platform/runtime/ErrorClass.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace platform {

// Values of ThreadRequest and of a window's REQUEST.
namespace request {
constexpr std::uint8_t None = 0;
constexpr std::uint8_t Insert = 1;
constexpr std::uint8_t Change = 2;
constexpr std::uint8_t Delete = 3;
constexpr std::uint8_t Select = 4;
constexpr std::uint8_t View = 6;
} // namespace request

// Values of ThreadResponse and of a window's RESPONSE.
namespace response {
constexpr std::uint8_t None = 0;
constexpr std::uint8_t Completed = 1;
constexpr std::uint8_t Cancelled = 2;
} // namespace response

class Fiber;

class ThreadContext {
public:
    using Handler = std::function<void(ThreadContext&)>;
    using Procedure = std::function<void(ThreadContext&)>;

    ~ThreadContext();
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    // The handlers run, in registration order, when a context starts and when it ends.
    static void addStartHandler(Handler h);
    static void addEndHandler(Handler h);
    static void clearHandlers();

    // Thread 1: the context of the frame. main() makes it on first call when startMain() has not
    // (code run on the main stack, as tests do); endMain() ends it where it has not ended itself.
    static ThreadContext& main();
    static void endMain();
    static bool mainExists();
    // Makes thread 1 and runs the procedure on its fiber: at once until it first waits. When the
    // procedure has returned, thread 1 ends (its end handlers run) and the event loop is left.
    static ThreadContext& startMain(const Procedure& procedure);

    // Starts a procedure on a new context with a fiber of its own and returns: from the main stack
    // after the procedure's first wait, from a fiber at once (the procedure then starts from the
    // event loop). The context ends once the procedure has returned and every hold taken on it has
    // been released; its end handlers then run and it is destroyed.
    static ThreadContext* start(const Procedure& procedure, std::size_t stackSize);

    // The context whose fiber runs now, or nullptr on the main stack. For the scheduling of waits
    // and dialogs only: per-thread state is reached through the context code was given.
    static ThreadContext* current();

    // Every context that has started and not ended yet, in start order.
    static std::vector<ThreadContext*> running();

    int number() const { return m_number; }
    // The stack size the context was started with, as asked.
    std::size_t stackSize() const { return m_stackSize; }
    // The fiber the procedure runs on (its stack at least stackSize() and Fiber::MinimumStack).
    Fiber* fiber() const { return m_fiber.get(); }

    std::uint8_t ThreadRequest = 0;
    std::uint8_t ThreadResponse = 0;
    std::int32_t ThreadVCRRequest = 0;

    // The per-thread error status; created by the thread's globals, see ThreadErrorStatus.
    std::unique_ptr<ErrorStatus> ThreadErrorStatus;

    // Per-thread state by type: made on first use, destroyed in reverse order when the context ends
    // (before the end handlers' own work is undone) or when release<T>() is called.
    template <class T> T& local() {
        auto it = m_locals.find(std::type_index(typeid(T)));
        if (it == m_locals.end()) {
            auto holder = std::make_shared<Holder<T>>();
            m_order.push_back(std::type_index(typeid(T)));
            it = m_locals.emplace(std::type_index(typeid(T)), holder).first;
        }
        return static_cast<Holder<T>*>(it->second.get())->value;
    }
    template <class T> bool hasLocal() const { return m_locals.count(std::type_index(typeid(T))) != 0; }
    template <class T> void releaseLocal() {
        auto key = std::type_index(typeid(T));
        m_locals.erase(key);
        std::erase(m_order, key);
    }

    // Keeps the context from ending when its procedure returns, until released (a test keeps a
    // context so to use its tables).
    void hold() { ++m_holds; }
    void release();

    bool ended() const { return m_ended; }

    // --- closing down: the program asks every window of the context to close, newest first.
    // A listener (a window, or a wait that can be ended) takes the close-down; when it has closed it
    // calls closeDown() again, so the request passes to the next. A window that stays open calls
    // closeDownRefused(), which ends the request.
    int addCloseDownListener(std::function<void()> listener);
    void removeCloseDownListener(int id);
    void closeDown();
    void closeDownRefused();
    bool closingDown() const { return m_closingDown; }

    // Asks every other context that has a window to close down, and waits on the calling fiber
    // until they all have ended (true) or one of them stayed open (false).
    bool closeDownOthers();

private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T> struct Holder final : HolderBase { T value{}; };

    ThreadContext(int number, std::size_t stackSize);
    void runStartHandlers();
    void end();
    void destroyLater();
    void releaseLocals();
    // Wakes the given fiber whenever a context ends or refuses to close down (closeDownOthers waits
    // so for the others). Returns an id for removeWatcher.
    static int addWatcher(Fiber* fiber);
    static void removeWatcher(int id);
    static void notifyWatchers();

    int m_number;
    std::size_t m_stackSize;
    int m_holds = 0;
    bool m_ended = false;
    bool m_endQueued = false;
    bool m_closingDown = false;
    bool m_refused = false;
    int m_nextListener = 0;
    std::vector<std::pair<int, std::function<void()>>> m_closeDownListeners;
    std::unique_ptr<Fiber> m_fiber;
    std::unordered_map<std::type_index, std::shared_ptr<HolderBase>> m_locals;
    std::vector<std::type_index> m_order;
};

} // namespace platform
