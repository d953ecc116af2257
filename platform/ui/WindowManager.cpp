/*
 * Runs a Qt window as a blocking form on the fiber of a thread context. Widget signals, posted
 * events and timer ticks become WindowEvents that reach dispatch on that fiber, where the window
 * handles them first and its components after it. init puts the window on the context's stack and
 * blocks its parent, ask shows it and serves the fiber until m_closed is set, and kill undoes what
 * init did; run takes these steps in that order. Values pass between controls and record through
 * bound accessors, pulled before a control is accepted and pushed on display. OK starts a pass
 * over the value controls, and the record is saved if none of them objects.
 */
#include "platform/ui/WindowManager.h"

#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Fiber.h"
#include "platform/runtime/IniFile.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/WindowPlacement.h"
#include "platform/ui/WindowPositions.h"
#include "platform/ui/WindowTranslator.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <utility>

namespace platform::ui {

// The windows of one context, the newest last: a window run while another is open is its child.
struct OpenWindows {
    // The pointers are not owned. init pushes a window and kill takes it out, so a window has to
    // be killed before it is destroyed; the destructor sees to that when nobody else has.
    std::vector<WindowManager*> stack;
};

// The history copies of one context, by form.
struct HistoryCopies {
    // A std::map keeps its values at fixed addresses while other forms are added, which
    // setHistoryRecord relies on when it keeps a pointer to one of them.
    std::map<QString, std::any> copies;
};

namespace {

// Registered at run time so that the number does not clash with other custom event types in the
// process.
const QEvent::Type kPostedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
// Travels through the same queue as ordinary events, but WindowHub picks it out before dispatch,
// so no component gets to see it.
constexpr int kAcceptAllPass = -1; // internal: OK was pressed

class PostedEvent final : public QEvent {
public:
    // Holds a copy of the event, since the poster's own variable is gone by the time Qt delivers
    // it.
    explicit PostedEvent(const WindowEvent& e) : QEvent(kPostedEvent), windowEvent(e) {}
    WindowEvent windowEvent;
};

// A window whose child window is still running takes no input, also in the moment after the child
// has closed and before its run has returned (another context's modal window may hold the loop).
class InputBlocker final : public QObject {
public:
    // Made on first use and handed to the application as its child. As a filter on the application
    // it sees an event before the widget and the widget's own filters do.
    static InputBlocker& instance() {
        static InputBlocker* blocker = [] {
            auto* b = new InputBlocker;
            if (QCoreApplication::instance()) {
                b->setParent(QCoreApplication::instance());
                QCoreApplication::instance()->installEventFilter(b);
            }
            return b;
        }();
        return *blocker;
    }
    // Blocks are counted because a window can be blocked by a running child and by a
    // ContextBlocked at once. Two blocks give 2; the first unblock leaves 1 and the window still
    // takes no input, the second reaches 0 and drops the entry.
    void block(QWidget* window) { ++m_blocked[window]; }
    void unblock(QWidget* window) {
        auto it = m_blocked.find(window);
        if (it != m_blocked.end() && --it->second <= 0)
            m_blocked.erase(it);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (m_blocked.empty() || !watched->isWidgetType())
            return false;
        // User input and close requests are held back; painting, timers, focus changes and the
        // rest go through, so a blocked window still draws itself.
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        // The blocks are kept by top-level window, so a click on a nested widget is looked up by
        // the window around it. A child window that open has parented to a blocked one is a window
        // of its own and is not caught.
        QWidget* top = static_cast<QWidget*>(watched)->window();
        if (m_blocked.count(top) == 0)
            return false;
        // A close event starts out accepted, so returning true alone would still let Qt close the
        // window; ignoring it is what refuses the close.
        e->ignore();
        return true;
    }

private:
    std::map<QWidget*, int> m_blocked;
};

// The default window: a dialog whose Escape takes the window's own close path.
class ManagedDialog final : public QDialog {
public:
    ManagedDialog() : QDialog(nullptr) {}
    // QDialog's own reject hides the dialog without a close event. close() sends one, which
    // filterEvent can refuse and turn into event::CloseWindow.
    void reject() override { close(); }
};

// The controls that the accept-all pass accepts: those that take a value.
bool takesValue(const QObject* o) {
    // Spin boxes and date edits are covered by their common base class. Buttons are left out, so
    // the pass does not set off their actions.
    return qobject_cast<const QLineEdit*>(o) || qobject_cast<const QAbstractSpinBox*>(o) ||
           qobject_cast<const QComboBox*>(o) || qobject_cast<const QPlainTextEdit*>(o) ||
           qobject_cast<const QTextEdit*>(o);
}

// The widget's class decides the type: a checkable button gives a bool, a plain one its caption, a
// date edit a date and time. A control of another kind gives an invalid QVariant.
QVariant valueOf(const QObject* o) {
    if (auto* e = qobject_cast<const QLineEdit*>(o))
        return e->text();
    if (auto* t = qobject_cast<const QPlainTextEdit*>(o))
        return t->toPlainText();
    if (auto* t = qobject_cast<const QTextEdit*>(o))
        return t->toPlainText();
    if (auto* c = qobject_cast<const QComboBox*>(o))
        return c->currentText();
    if (auto* d = qobject_cast<const QDateTimeEdit*>(o))
        return d->dateTime();
    if (auto* s = qobject_cast<const QSpinBox*>(o))
        return s->value();
    if (auto* s = qobject_cast<const QDoubleSpinBox*>(o))
        return s->value();
    if (auto* b = qobject_cast<const QAbstractButton*>(o))
        return b->isCheckable() ? QVariant(b->isChecked()) : QVariant(b->text());
    if (auto* l = qobject_cast<const QLabel*>(o))
        return l->text();
    return {};
}

// The counterpart of valueOf, with the same choice by class. Texts are compared first, because
// setting an equal text again would still move the cursor and drop the undo history.
void setValueOf(QObject* o, const QVariant& v) {
    if (auto* e = qobject_cast<QLineEdit*>(o)) {
        if (e->text() != v.toString())
            e->setText(v.toString());
        // Needed also when the text was equal and setText was skipped: a flag left set would make
        // the entry count as changed by the user when it is next left.
        e->setModified(false);
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(o)) {
        if (t->toPlainText() != v.toString())
            t->setPlainText(v.toString());
        t->document()->setModified(false);
    } else if (auto* t = qobject_cast<QTextEdit*>(o)) {
        if (t->toPlainText() != v.toString())
            t->setPlainText(v.toString());
        t->document()->setModified(false);
    } else if (auto* c = qobject_cast<QComboBox*>(o)) {
        // A list without free entry can show only what it holds; a text that matches no item
        // leaves its current choice as it is.
        if (c->isEditable())
            c->setEditText(v.toString());
        else
            c->setCurrentText(v.toString());
    } else if (auto* d = qobject_cast<QDateTimeEdit*>(o)) {
        d->setDateTime(v.toDateTime());
    } else if (auto* s = qobject_cast<QSpinBox*>(o)) {
        s->setValue(v.toInt());
    } else if (auto* s = qobject_cast<QDoubleSpinBox*>(o)) {
        s->setValue(v.toDouble());
    } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        if (b->isCheckable())
            b->setChecked(v.toBool());
        else
            b->setText(v.toString());
    } else if (auto* l = qobject_cast<QLabel*>(o)) {
        l->setText(v.toString());
    }
}

} // namespace

// Receives the window's posted events and the Qt events of its widgets for the window object.
class WindowHub final : public QObject {
public:
    explicit WindowHub(WindowManager& owner) : m_owner(owner) {}

protected:
    bool event(QEvent* e) override {
        if (e->type() == kPostedEvent) {
            // Copied out because Qt deletes the event after delivery, while the work below may
            // wait in the fiber's queue.
            const WindowEvent we = static_cast<PostedEvent*>(e)->windowEvent;
            WindowManager* owner = &m_owner;
            m_owner.onFiber([owner, we] {
                if (we.number == kAcceptAllPass)
                    owner->acceptAllPass();
                else
                    owner->dispatch(we);
            });
            return true;
        }
        return QObject::event(e);
    }
    bool eventFilter(QObject* watched, QEvent* e) override { return m_owner.filterEvent(watched, e); }

private:
    WindowManager& m_owner;
};

// Without a window from the caller a ManagedDialog is made. The hub is the context object for the
// timer and the control connections, so destroying it cuts them all.
WindowManager::WindowManager(ThreadContext& context, QWidget* window)
    : m_ctx(context), m_window(window ? window : new ManagedDialog),
      m_hub(std::make_unique<WindowHub>(*this)) {
    m_window->installEventFilter(m_hub.get());
    m_timer = new QTimer(m_hub.get());
    QObject::connect(m_timer, &QTimer::timeout, m_hub.get(), [this] {
        // A timer tick that finds the window's fiber busy (waiting for a dialog, say) is dropped
        // rather than queued behind it: the next one comes soon enough.
        if (m_fiber && !m_fiber->running() && !m_fiber->serving())
            return;
        onFiber([this] { dispatch({event::Timer}); });
    });
    InputBlocker::instance();
}

WindowManager::~WindowManager() {
    // Covers a window destroyed without kill, which would leave its pointer on the context's stack
    // and its parent blocked. A call from a destructor reaches this class's kill, not one from a
    // derived class.
    if (m_inited)
        kill();
    // Controls may go with the window; their connections go with the hub.
    m_window.reset();
}

QWidget* WindowManager::window() const {
    return m_window.get();
}

// Owns the window for the length of its run and leaves the result in ThreadResponse, where
// callProcedure picks it up.
void WindowManager::runProcedure(std::unique_ptr<WindowManager> window) {
    ThreadContext& ctx = window->context();
    ctx.ThreadResponse = static_cast<std::uint8_t>(window->run());
}

// False while a child window runs, even if the fiber is idle, because input then belongs to the
// child.
bool WindowManager::waitsForInput() const {
    return isOpen() && m_childRuns == 0 && m_fiber && m_fiber->idle();
}

// Goes through the running contexts and in each from the newest window up its chain of parents, so
// a window is found between its init and its kill and gives null otherwise.
WindowManager* WindowManager::of(const QWidget* window) {
    for (ThreadContext* c : ThreadContext::running())
        for (WindowManager* w = topWindow(*c); w; w = w->parentWindow())
            if (w->window() == window)
                return w;
    return nullptr;
}

WindowManager* WindowManager::topWindow(ThreadContext& context) {
    if (!context.hasLocal<OpenWindows>())
        return nullptr;
    const auto& stack = context.local<OpenWindows>().stack;
    return stack.empty() ? nullptr : stack.back();
}

// Blocks the windows that are on the context's stack at this moment; one opened later is not
// covered. The blocks add to those made by init, so a parent stays blocked by its child after this
// object is gone.
WindowManager::ContextBlocked::ContextBlocked(ThreadContext* context) {
    if (!context || !context->hasLocal<OpenWindows>())
        return;
    for (WindowManager* w : context->local<OpenWindows>().stack) {
        m_windows.emplace_back(w->window());
        InputBlocker::instance().block(w->window());
    }
}

WindowManager::ContextBlocked::~ContextBlocked() {
    for (const QPointer<QWidget>& w : m_windows)
        InputBlocker::instance().unblock(w.data());
}

int WindowManager::run() {
    const int level = init();
    // Another level from init skips the event loop, but kill still runs and undoes whatever init
    // had set up.
    if (level == level::Benign)
        ask();
    kill();
    return result();
}

// A window that closes with RESPONSE unset, as through its close box, counts as cancelled.
int WindowManager::result() const {
    return RESPONSE ? RESPONSE : response::Cancelled;
}

int WindowManager::init() {
    // A second init changes nothing, so the window is not stacked twice and its parent not blocked
    // twice.
    if (m_inited)
        return level::Notify;
    ORIGINALREQUEST = REQUEST;
    // These defaults are written on every init that goes through, so a form that wants other
    // actions has to assign them after it.
    INSERTACTION = action::WriteClose;
    CHANGEACTION = action::WriteClose;
    DELETEACTION = action::Confirm;
    CANCELACTION = action::ConfirmDefault;
    RESPONSE = response::None;
    m_fiber = Fiber::current();
    auto& stack = m_ctx.local<OpenWindows>().stack;
    // Read before the push below; afterwards the top of the stack would be this window, and it
    // would become its own parent.
    m_parent = stack.empty() ? nullptr : stack.back();
    stack.push_back(this);
    // Posted rather than handled in the callback, so the request takes its turn in the window's
    // event queue. The number returned is kept for kill to remove the listener.
    m_closeDownListener = m_ctx.addCloseDownListener([this] { post(event::CloseDown); });
    if (m_parent) {
        // The count keeps waitsForInput false for the parent, and the block keeps user input away
        // from it, until kill takes both back.
        ++m_parent->m_childRuns;
        InputBlocker::instance().block(m_parent->window());
    }
    m_inited = true;
    m_opened = false;
    m_closed = false;
    return level::Benign;
}

int WindowManager::kill() {
    if (!m_inited)
        return level::Notify;
    m_timer->stop();
    // The newest component goes first, so one that builds on an earlier component is ended before
    // it.
    for (auto it = m_components.rbegin(); it != m_components.rend(); ++it)
        (*it)->kill();
    m_inited = false;
    m_closing = true;
    m_window->hide();
    m_closing = false;
    m_closed = true;
    if (m_ctx.hasLocal<OpenWindows>()) {
        auto& stack = m_ctx.local<OpenWindows>().stack;
        // Removed by value rather than popped, so it also works when this window is not the newest
        // on the stack.
        stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    }
    if (m_parent) {
        --m_parent->m_childRuns;
        InputBlocker::instance().unblock(m_parent->window());
        m_parent = nullptr;
    }
    m_ctx.removeCloseDownListener(std::exchange(m_closeDownListener, 0));
    return level::Benign;
}

int WindowManager::open() {
    // A window already showing is left alone, so opening it before ask neither places nor
    // translates it again.
    if (m_window->isVisible())
        return level::Benign;
    if (m_parent) {
        // Kept above the window that runs it, which takes no input meanwhile (init blocked it).
        // Not Qt's window modality: that blocks every window sharing an ancestor, other contexts'
        // windows among them.
        if (!m_window->parentWidget())
            m_window->setParent(m_parent->window(), m_window->windowFlags() | Qt::Window);
    }
    // Placed before it is shown, so that it does not appear in one spot and jump to another.
    placeNewWindow(*m_window, m_parent ? m_parent->window() : nullptr);
    m_window->show();
    translateWindow();
    return level::Benign;
}

void WindowManager::ask() {
    if (!m_inited || m_closed)
        return;
    // Taken again because the loop below has to serve the fiber it is called on, whatever init
    // found.
    m_fiber = Fiber::current();
    if (!m_fiber)
        qFatal("A window's event loop runs on its context's fiber");
    open();
    // The interval is kept in hundredths of a second and Qt counts milliseconds: 50 becomes 500.
    if (m_timerHundredths > 0)
        m_timer->start(m_timerHundredths * 10);
    // Dispatched directly instead of posted, so the first reset and the first focus are done
    // before the loop takes any other event.
    dispatch({event::OpenWindow});
    // Runs the work queued by onFiber and returns once m_closed is set. closeNow sets it, and
    // wakes the fiber if called from elsewhere.
    m_fiber->serve([this] { return m_closed; });
}

void WindowManager::onFiber(std::function<void()> work) {
    // With no fiber, a finished one, or the fiber already running, the work is done before this
    // returns. Otherwise it is queued and the caller goes on first, so callers have to capture
    // their data by value.
    if (!m_fiber || m_fiber->finished() || m_fiber->running()) {
        work();
        return;
    }
    // Work queued behind a wait may find the window gone.
    QPointer<QObject> alive(m_hub.get());
    m_fiber->post([alive, work = std::move(work)] {
        if (alive)
            work();
    });
}

void WindowManager::closeNow() {
    if (m_closed || !m_inited)
        return;
    // Ends the loop and hides the window, no more: the stack entry, the block on the parent and
    // the components stay until kill. A second call does nothing.
    m_closed = true;
    m_timer->stop();
    m_closing = true;
    m_window->hide();
    m_closing = false;
    // The loop sees it when its fiber next runs.
    if (m_fiber && !m_fiber->running())
        m_fiber->wake();
}

// --- events

int WindowManager::dispatch(const WindowEvent& e) {
    // Events still queued when the window closes, such as a late Accepted, are dropped here. The
    // two close events pass, and takeWindowEvent checks m_closed for them itself.
    if (!m_inited || (m_closed && e.number != event::CloseWindow && e.number != event::CloseDown))
        return level::Benign;
    // Dispatches can nest. While OpenWindow is handled, select may switch a tab, whose signal
    // dispatches NewSelection at once; the outer event has to be back in m_event afterwards.
    const WindowEvent saved = m_event;
    m_event = e;
    const int level = takeEvent();
    m_event = saved;
    return level;
}

void WindowManager::post(int number, int control) {
    WindowEvent e;
    e.number = number;
    e.control = control;
    post(e);
}

void WindowManager::post(const WindowEvent& e) {
    // Qt takes ownership of the event and delivers it to the hub from the event loop, so this
    // returns before anything is handled. Events still waiting when the hub is destroyed are
    // discarded with it.
    QCoreApplication::postEvent(m_hub.get(), new PostedEvent(e));
}

void WindowManager::notify(int code, int parameter, int senderThread) {
    // Queued before the event is posted, so the handler finds it there. A negative senderThread
    // stands for this context's own number.
    m_notifications.push_back({code, senderThread < 0 ? m_ctx.number() : senderThread, parameter});
    post(event::Notify);
}

// Hands out the oldest notification first. When there is none it returns false and leaves the
// three outputs untouched.
bool WindowManager::takeNotification(int& code, int& senderThread, int& parameter) {
    if (m_notifications.empty())
        return false;
    const Notification n = m_notifications.front();
    m_notifications.pop_front();
    code = n.code;
    senderThread = n.thread;
    parameter = n.parameter;
    return true;
}

int WindowManager::takeEvent() {
    // Control number 0 means the event concerns the window itself. A Fatal level from the window's
    // own handling keeps the event from the components.
    int level = m_event.control == 0 ? takeWindowEvent() : takeFieldEvent();
    if (level == level::Fatal)
        return level;
    // A component may add or remove components while it handles the event, so the loop walks a
    // copy. The check against the live list skips those removed meanwhile; those added see the
    // next event.
    const std::vector<WindowComponent*> components = m_components;
    for (WindowComponent* c : components) {
        if (std::find(m_components.begin(), m_components.end(), c) == m_components.end())
            continue;
        // The first component that answers with a nonzero level ends the round, and its level
        // replaces the window's own.
        if (const int l = c->takeEvent()) {
            level = l;
            break;
        }
    }
    return level;
}

int WindowManager::takeWindowEvent() {
    switch (m_event.number) {
    case event::OpenWindow:
        // The flag, cleared by init, makes a repeated OpenWindow harmless. Values are shown by
        // reset before select gives the focus.
        if (!m_opened) {
            m_opened = true;
            // The second translation takes in what was set after the first (the title by request).
            translateWindow();
            reset(true);
            select(FIRSTFIELD);
        }
        break;
    case event::CloseWindow:
        if (!m_closed && takeCloseEvent() == level::Benign)
            closeNow();
        break;
    case event::CloseDown:
        if (m_closed)
            break;
        // Unlike CloseWindow, a refusal here is reported to the context, which asked for the close
        // and has to learn that the window stays.
        if (takeCloseEvent() == level::Benign) {
            closeNow();
        } else {
            m_ctx.closeDownRefused();
        }
        break;
    default:
        break;
    }
    return level::Benign;
}

int WindowManager::takeFieldEvent() {
    switch (m_event.number) {
    case event::Accepted:
        return takeAccepted();
    case event::AlertKey:
        // A HISTORYKEY of zero turns the feature off, and the key works just in controls
        // registered through addHistoryField.
        if (HISTORYKEY && m_event.keyCode == HISTORYKEY && m_historyFields.count(m_event.control))
            restoreHistory(m_event.control);
        break;
    default:
        break;
    }
    return level::Benign;
}

int WindowManager::takeAccepted() {
    const int c = accepted();
    // Zero is ruled out first, so an OKCONTROL of 0 can never match.
    if (c == 0)
        return level::Benign;
    if (c == OKCONTROL) {
        // The pass runs from the loop, after the rest of this step (an override's own work on OK).
        if (!m_acceptAll)
            post(WindowEvent{kAcceptAllPass});
        return level::Benign;
    }
    auto it = m_buttonActions.find(c);
    if (it != m_buttonActions.end()) {
        // RESPONSE is set before the close is posted because takeCloseEvent reads it: Completed
        // closes without a question, another response may still bring up the one about lost
        // changes.
        RESPONSE = static_cast<std::uint8_t>(it->second);
        post(event::CloseWindow);
    }
    return level::Benign;
}

void WindowManager::acceptAllPass() {
    if (!m_inited || m_closed || m_acceptAll)
        return;
    // While set, it keeps a second pass from starting and makes reset do nothing, so handlers
    // cannot redraw entries the pass has yet to read.
    m_acceptAll = true;
    bool passed = true;
    for (const int number : controls()) {
        QObject* o = control(number);
        auto* w = qobject_cast<QWidget*>(o);
        // isHidden tells of the control itself and not of its parents, so an entry on a tab page
        // at the back is still taken.
        if (!w || !takesValue(w) || !w->isEnabled() || w->isHidden())
            continue;
        // Pulled before the event goes out, so that handlers check the value now on the screen.
        pullValue(number);
        WindowEvent e;
        e.number = event::Accepted;
        e.control = number;
        // The first control whose handling gives a level other than Benign stops the pass, and the
        // record is not saved. With entries 2, 3 and 4, an objection at 3 leaves 4 unread.
        if (dispatch(e) != level::Benign || m_closed) {
            passed = false;
            break;
        }
    }
    m_acceptAll = false;
    if (passed && !m_closed)
        takeCompleted();
    // The pass shows nothing while it runs; a window that stays open shows the record as the pass
    // left it (a lookup may have replaced a text), or the next pass would take the old text again.
    if (!m_closed)
        display();
}

int WindowManager::takeCloseEvent() {
    // Benign means the window may close. A completed form and a window without a record have
    // nothing to lose and skip the rest.
    if (RESPONSE == response::Completed || !PRIMARY)
        return level::Benign;
    const bool editing = REQUEST == request::Insert || REQUEST == request::Change;
    // What an entry shows but has not been accepted yet (it still has the focus) is a change too:
    // the record takes it before it is compared with the saved copy.
    if (editing && CANCELACTION != action::Quiet && isOpen())
        controlsToRecord();
    if (editing && CANCELACTION != action::Quiet && changed()) {
        MessageRequest question;
        question.title = QStringLiteral("Changes will be lost!");
        question.text = QStringLiteral("Are you sure you want to cancel?");
        question.icon = MessageIcon::Question;
        question.buttons = button::Yes | button::No;
        question.defaultButton = button::No;
        // Any answer but Yes keeps the window open and puts the focus back on the first field.
        if (dialogs().message(question) != button::Yes) {
            select(FIRSTFIELD);
            return level::Notify;
        }
    }
    // Reached after the user has agreed to cancel, or when there was nothing to ask. It also runs
    // with a quiet CANCELACTION; if the cancellation fails, the window stays open.
    if (REQUEST == request::Insert && PRIMARY->cancelReservedNumber() != level::Benign) {
        select(FIRSTFIELD);
        return level::Notify;
    }
    return level::Benign;
}

int WindowManager::takeCompleted() {
    // Copied before the save, so the history holds what was entered even if the save then fails.
    if (m_history && PRIMARY)
        *m_history = PRIMARY->copyRecord();
    switch (REQUEST) {
    case request::Insert:
        return insertCompletion();
    case request::Change:
        return changeCompletion();
    default:
        RESPONSE = response::Completed;
        closeNow();
        return level::Benign;
    }
}

int WindowManager::insertCompletion() {
    const int level = PRIMARY ? PRIMARY->insert() : level::Benign;
    // Only a Benign insert closes the window; after another level the entered values remain for a
    // further try.
    if (level == level::Benign) {
        RESPONSE = response::Completed;
        closeNow();
        return level;
    }
    select(FIRSTFIELD);
    return level;
}

int WindowManager::changeCompletion() {
    // A record equal to its saved copy is not written, yet the form still counts as completed.
    if (!PRIMARY || !changed()) {
        RESPONSE = response::Completed;
        closeNow();
        return level::Benign;
    }
    for (;;) {
        const int level = PRIMARY->update();
        if (level == level::Benign) {
            RESPONSE = response::Completed;
            closeNow();
            return level;
        }
        // Notify is the one failure worth another try and leads to the question below; other
        // levels go straight back to the form.
        if (level != level::Notify) {
            select(FIRSTFIELD);
            return level;
        }
        MessageRequest question;
        question.title = QStringLiteral("Record Update Error");
        question.text = QStringLiteral(
            "An error was experienced changing this record. Do you want to try to save again?");
        question.icon = MessageIcon::Question;
        question.buttons = button::Yes | button::No | button::Cancel;
        question.defaultButton = button::Cancel;
        const int answer = dialogs().message(question);
        if (answer == button::Yes)
            continue;
        // Gives up the changes. closeNow is called directly, so the question in takeCloseEvent
        // about losing them is not asked as well.
        if (answer == button::No) {
            RESPONSE = response::Cancelled;
            closeNow();
            return level;
        }
        select(FIRSTFIELD);
        return level;
    }
}

int WindowManager::runChild(int procedure, int request) {
    (void)procedure;
    (void)request;
    return response::None;
}

// The request goes in through ThreadRequest and the answer comes back through ThreadResponse,
// which runProcedure fills. Both are cut to eight bits, so values have to stay within 0 to 255.
int WindowManager::callProcedure(const std::function<void(ThreadContext&)>& procedure, int request) {
    m_ctx.ThreadRequest = static_cast<std::uint8_t>(request);
    procedure(m_ctx);
    return m_ctx.ThreadResponse;
}

int WindowManager::primeRequest() {
    if (PRIMARY) {
        // A nonzero level from prepare ends the call before any record is primed or deleted.
        if (const int level = PRIMARY->prepare())
            return level;
    }
    switch (REQUEST) {
    case request::Insert:
        primeNewRecord();
        break;
    case request::Delete: {
        // The deletion is carried out here, without the form. Notify is returned even when it
        // succeeds, so the caller has to read RESPONSE to tell success from failure.
        const int level =
            PRIMARY ? PRIMARY->deleteRecord(DELETEACTION != action::Quiet) : static_cast<int>(level::Notify);
        RESPONSE = level == level::Benign ? response::Completed : response::Cancelled;
        return level::Notify;
    }
    default:
        break;
    }
    // Copied after a new record is primed, so its starting values do not count as changes by the
    // user.
    saveRecordCopy();
    return level::Benign;
}

void WindowManager::controlsToRecord() {
    // Controls go first and components after them, so a component updates from a record that
    // already has the entered values.
    for (const auto& [number, entry] : m_controls)
        if (entry.setField)
            pullValue(number);
    for (WindowComponent* c : m_components)
        c->update();
}

void WindowManager::setAlerts() {
    if (HISTORYKEY)
        for (const auto& [control, fieldNumber] : m_historyFields)
            alertKey(HISTORYKEY, control);
    for (WindowComponent* c : m_components)
        c->setAlerts();
}

void WindowManager::reset(bool force) {
    // A redraw during the accept-all pass would overwrite entries not yet read; the pass calls
    // display itself when it ends.
    if (m_acceptAll)
        return;
    // The components reset first, display then shows the bound values as they left them, and
    // updateWindow comes last with the controls filled.
    for (WindowComponent* c : m_components)
        c->reset(force);
    display();
    for (WindowComponent* c : m_components)
        c->updateWindow();
}

// --- controls

int WindowManager::addControl(QObject* control, const QString& name) {
    // One above the highest number in use, not the count: with controls 1 and 5 the next is 6, so
    // no existing number is reused.
    const int number = m_controls.empty() ? 1 : m_controls.rbegin()->first + 1;
    addControl(number, control, name);
    return number;
}

void WindowManager::addControl(int number, QObject* control, const QString& name) {
    if (!control)
        return;
    if (!name.isEmpty())
        control->setObjectName(name);
    control->setProperty("controlNumber", number);
    // Reusing a number swaps the object behind it, while accessors already bound to that number
    // stay.
    m_controls[number].object = control;
    control->installEventFilter(m_hub.get());
    connectControl(number, control);
}

void WindowManager::connectControl(int number, QObject* control) {
    // As the connections' context object, the hub ends them when it is destroyed. Buttons and
    // combo boxes are connected by clicked and activated, which setValueOf does not set off, so
    // displaying a value does not accept it.
    QObject* hub = m_hub.get();
    if (auto* b = qobject_cast<QAbstractButton*>(control)) {
        QObject::connect(b, &QAbstractButton::clicked, hub, [this, number] { acceptOnFiber(number); });
    } else if (auto* a = qobject_cast<QAction*>(control)) {
        QObject::connect(a, &QAction::triggered, hub, [this, number] { acceptOnFiber(number); });
    } else if (auto* e = qobject_cast<QLineEdit*>(control)) {
        // An entry is accepted when it is left changed, or Enter is pressed in it after a change.
        QObject::connect(e, &QLineEdit::editingFinished, hub, [this, number, e] {
            // Qt also sends this signal when the entry is left untouched, and again on leaving
            // after Enter. Clearing the flag before accepting makes one change count once.
            if (!e->isModified())
                return;
            e->setModified(false);
            acceptOnFiber(number);
        });
    } else if (auto* s = qobject_cast<QAbstractSpinBox*>(control)) {
        QObject::connect(s, &QAbstractSpinBox::editingFinished, hub,
                         [this, number] { acceptOnFiber(number); });
    } else if (auto* c = qobject_cast<QComboBox*>(control)) {
        QObject::connect(c, &QComboBox::activated, hub, [this, number] { acceptOnFiber(number); });
    } else if (auto* v = qobject_cast<QAbstractItemView*>(control)) {
        QObject::connect(v, &QAbstractItemView::doubleClicked, hub,
                         [this, number] { acceptOnFiber(number, key::MouseLeft2); });
    } else if (auto* t = qobject_cast<QTabWidget*>(control)) {
        // Also sent when code switches the tab, as select does, so NewSelection may arrive while
        // another event is being handled.
        QObject::connect(t, &QTabWidget::currentChanged, hub, [this, number] {
            WindowEvent e;
            e.number = event::NewSelection;
            e.control = number;
            onFiber([this, e] { dispatch(e); });
        });
    }
}

void WindowManager::acceptOnFiber(int number, int keyCode) {
    onFiber([this, number, keyCode] { controlAccepted(number, keyCode); });
}

void WindowManager::controlAccepted(int number, int keyCode) {
    // The record has the new value before the event goes out, so handlers can read the record
    // instead of the widget.
    pullValue(number);
    WindowEvent e;
    e.number = event::Accepted;
    e.control = number;
    e.keyCode = keyCode;
    dispatch(e);
}

QObject* WindowManager::control(int number) const {
    auto it = m_controls.find(number);
    // Null for an unknown number and also for a control whose object is gone, so callers have to
    // check.
    return it == m_controls.end() ? nullptr : it->second.object.data();
}

QWidget* WindowManager::widget(int number) const {
    return qobject_cast<QWidget*>(control(number));
}

int WindowManager::controlNumber(const QObject* control) const {
    for (const auto& [number, entry] : m_controls)
        if (entry.object == control)
            return number;
    return 0;
}

int WindowManager::controlNumber(const QString& name) const {
    // Case does not matter, and where two controls share a name the lower number wins.
    for (const auto& [number, entry] : m_controls)
        if (entry.object && entry.object->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return number;
    return 0;
}

QVector<int> WindowManager::controls() const {
    QVector<int> out;
    // Ascending by number, which is the order of the accept-all pass and of the search for focus
    // in select. Controls whose object is gone are left out.
    for (const auto& [number, entry] : m_controls)
        if (entry.object)
            out.append(number);
    return out;
}

void WindowManager::bind(int control, std::function<QVariant()> field,
                         std::function<void(const QVariant&)> setField) {
    auto it = m_controls.find(control);
    // The control has to be added first; binding an unknown number does nothing. With field alone
    // a control is displayed but never read back.
    if (it == m_controls.end())
        return;
    it->second.field = std::move(field);
    it->second.setField = std::move(setField);
}

void WindowManager::pullValue(int number) {
    auto it = m_controls.find(number);
    if (it == m_controls.end() || !it->second.object || !it->second.setField)
        return;
    it->second.setField(valueOf(it->second.object));
}

void WindowManager::pushValue(int number) {
    auto it = m_controls.find(number);
    if (it == m_controls.end() || !it->second.object || !it->second.field)
        return;
    setValueOf(it->second.object, it->second.field());
}

void WindowManager::display(int control) {
    // Zero stands for all bound controls.
    if (control != 0) {
        pushValue(control);
        return;
    }
    for (const auto& [number, entry] : m_controls)
        if (entry.field)
            pushValue(number);
}

void WindowManager::select(int controlNumber) {
    if (controlNumber == 0)
        return;
    const QVector<int> order = controls();
    auto start = std::find(order.begin(), order.end(), controlNumber);
    if (start == order.end())
        return;
    QWidget* target = widget(controlNumber);
    // A label with a buddy passes the focus straight to it, whatever number the buddy has.
    if (auto* label = qobject_cast<QLabel*>(target); label && label->buddy())
        target = label->buddy();
    // A control that takes no focus (a prompt) hands it to the next one that does.
    for (auto it = start; target && target->focusPolicy() == Qt::NoFocus;) {
        if (++it == order.end()) {
            target = nullptr;
            break;
        }
        target = widget(*it);
    }
    if (!target)
        return;
    // Bring forward the tabs that hide the control.
    for (QWidget* child = target; child && child != m_window.get(); child = child->parentWidget()) {
        // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the stack's
        // parent. Switching through it keeps the tab bar in step with the page, and walking up to
        // the window handles nested tabs.
        QWidget* parent = child->parentWidget();
        if (auto* stack = qobject_cast<QStackedWidget*>(parent)) {
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                tabs->setCurrentWidget(child);
            else
                stack->setCurrentWidget(child);
        }
    }
    target->setFocus(Qt::OtherFocusReason);
}

void WindowManager::addItem(WindowComponent* component) {
    // Components are not owned. Null and repeated ones are ignored, and the order of adding is the
    // order in which they receive events.
    if (component && std::find(m_components.begin(), m_components.end(), component) == m_components.end())
        m_components.push_back(component);
}

void WindowManager::removeItem(WindowComponent* component) {
    m_components.erase(std::remove(m_components.begin(), m_components.end(), component), m_components.end());
}

// --- keys

void WindowManager::alertKey(int keyCode, int control) {
    if (keyCode)
        m_alerts.insert({keyCode, control});
}

bool WindowManager::alerted(int keyCode, int control) const {
    // Control 0 in the set means anywhere in the window, so a key alerted for 0 matches in each
    // control. Key code 0 never matches.
    return keyCode && (m_alerts.count({keyCode, control}) || m_alerts.count({keyCode, 0}));
}

bool WindowManager::filterEvent(QObject* watched, QEvent* e) {
    if (watched == m_window.get()) {
        if (e->type() == QEvent::Close) {
            // While the window is hidden by its own code, or once its run is over, a close event
            // takes Qt's normal course.
            if (m_closing || !m_inited || m_closed)
                return false;
            // The close box and Escape take the window's close path, which may keep it open.
            e->ignore();
            post(event::CloseWindow);
            return true;
        }
        if (e->type() == QEvent::WindowStateChange) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(e);
            // The old state is compared too, so that the event goes out on becoming minimized and
            // not on other state changes of a minimized window.
            if ((m_window->windowState() & Qt::WindowMinimized) &&
                !(change->oldState() & Qt::WindowMinimized))
                post(event::Iconize);
        }
    }
    if (!m_inited || m_closed)
        return false;
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
        const int number = watched == m_window.get() ? 0 : controlNumber(watched);
        const int code = key::fromEvent(*static_cast<QKeyEvent*>(e));
        if (!alerted(code, number))
            return false;
        // Qt asks with ShortcutOverride before it sends the key press. Accepting it brings the key
        // back as KeyPress, and AlertKey is dispatched just for that second event.
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept(); // the key is ours, not a shortcut's
            return true;
        }
        WindowEvent we;
        we.number = event::AlertKey;
        we.control = number;
        we.keyCode = code;
        onFiber([this, we] { dispatch(we); });
        return true;
    }
    if (e->type() == QEvent::FocusOut) {
        // A text area is accepted when it is left changed.
        QTextDocument* document = nullptr;
        if (auto* t = qobject_cast<QPlainTextEdit*>(watched))
            document = t->document();
        else if (auto* t = qobject_cast<QTextEdit*>(watched))
            document = t->document();
        if (document && document->isModified()) {
            // Cleared at once, so that losing the focus again before the queued call runs does not
            // accept the same change twice.
            document->setModified(false);
            const int number = controlNumber(watched);
            // Queued so that the focus change is finished before any handler runs, since a handler
            // may move the focus itself.
            QMetaObject::invokeMethod(
                m_hub.get(), [this, number] { acceptOnFiber(number); }, Qt::QueuedConnection);
        }
    }
    return false;
}

void WindowManager::setTimer(int hundredths) {
    // A negative interval counts as 0, which stops the timer. Before the window is shown the value
    // is just stored, and ask starts the timer with it.
    m_timerHundredths = std::max(0, hundredths);
    if (m_timerHundredths == 0)
        m_timer->stop();
    else if (m_inited && !m_closed && m_window->isVisible())
        m_timer->start(m_timerHundredths * 10);
}

// --- form flow

void WindowManager::addButtonAction(int control, int response) {
    m_buttonActions[control] = response;
}

void WindowManager::setHistoryRecord(const QString& name) {
    // The first use of a name creates an empty entry. It belongs to the context and not to the
    // window, so a later window with the same name finds the last completed record there.
    m_history = &m_ctx.local<HistoryCopies>().copies[name];
}

void WindowManager::addHistoryField(int control, int fieldNumber) {
    m_historyFields[control] = fieldNumber;
}

void WindowManager::restoreHistory(int control) {
    auto it = m_historyFields.find(control);
    if (it == m_historyFields.end() || !PRIMARY || !m_history)
        return;
    // Restores one field of the record from the copy, then shows that control alone, leaving the
    // other entries as they are.
    PRIMARY->restoreField(it->second, *m_history);
    display(control);
}

void WindowManager::saveRecordCopy() {
    if (!PRIMARY)
        return;
    // This copy is what changed compares with; calling it again makes the present record the new
    // starting point.
    m_saved = PRIMARY->copyRecord();
    m_hasSaved = true;
}

bool WindowManager::changed() const {
    // Without a saved copy nothing counts as changed, so neither the question on cancelling nor an
    // update comes up.
    return PRIMARY && m_hasSaved && PRIMARY->differsFrom(m_saved);
}

void WindowManager::applyTitleByRequest(QString& actionMessage) {
    // For requests other than Insert and Change the caller's own text is kept and becomes the
    // title.
    if (REQUEST == request::Insert)
        actionMessage = QStringLiteral("Record Will Be Added");
    else if (REQUEST == request::Change)
        actionMessage = QStringLiteral("Record Will Be Changed");
    m_window->setWindowTitle(actionMessage);
}

// --- sizes, positions, texts

void WindowManager::setInitialSize(int widthDu, int heightDu) {
    m_window->resize(DialogUnits(*m_window).size(widthDu, heightDu));
}

void WindowManager::restorePosition(const IniFile& ini, const QString& procedure) {
    fetchWindowPosition(ini, procedure, *m_window);
}

bool WindowManager::savePosition(IniFile& ini, const QString& procedure) const {
    return updateWindowPosition(ini, procedure, *m_window);
}

void WindowManager::translateWindow() {
    // Without a TRANSLATOR the texts stay as they are. open calls this, and so does the first
    // OpenWindow event, so a window can be translated twice.
    if (TRANSLATOR)
        TRANSLATOR->TranslateWholeWindow(*m_window);
}

} // namespace platform::ui
