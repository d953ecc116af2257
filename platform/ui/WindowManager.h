#pragma once
// The window object that every window of the program is built on. A window's behaviour lives in
// overrides of its steps (init, event loop, accepted control, every event, window event, run-child,
// prime request, prime new record, controls to record, alerts, kill, ...), each returning a level
// (0 benign, 3 fatal, 4 cancelled, 5 declined). It also carries the form flow that every form uses:
// the request, the saved copy, the accept-all pass started by OK, the insert and change completions,
// the cancel questions and the per-thread history copy.
//
// A window's event loop runs on its context's fiber: waiting for the next event suspends the fiber
// and returns to the one event loop of the program, and the window's events resume it. A window run
// while its context shows one already is that window's child (a run-child step: the caller waits
// inside it); it blocks the window that ran it and nothing else, so the windows of every other
// context go on working and close in any order.
//
//   void UpdateThing(platform::ThreadContext& ctx) {
//       platform::ui::WindowManager::runProcedure(std::make_unique<UpdateThingWindow>(ctx));
//   }

#include "platform/runtime/Levels.h"
#include "platform/runtime/ThreadContext.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVector>
#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class QObject;
class QTimer;
class QWidget;

namespace platform {
class ErrorClass;
class Fiber;
class IniFile;
} // namespace platform

namespace platform::ui {

class FormFile;
class WindowComponent;
class WindowTranslator;

// Events by number. Events of the window itself have no control.
namespace event {
constexpr int None = 0;
constexpr int Accepted = 1;       // a control was accepted (a button pressed, an entry left changed)
constexpr int NewSelection = 2;   // a sheet's tab or a list's highlight changed
constexpr int AlertKey = 16;      // an alerted key was pressed (keyCode)
constexpr int HeaderPressed = 64; // a column heading of a list was clicked (column, modifiers)
constexpr int CloseWindow = 513;
constexpr int CloseDown = 514;  // the program is asked to close down
constexpr int OpenWindow = 515; // the first event of a window's loop
constexpr int Notify = 522;     // a notification was sent to the window (takeNotification)
constexpr int Timer = 523;      // the window's timer
constexpr int Restore = 547;    // asks the window to come back; nothing here raises it, posting does
constexpr int Iconize = 564;    // the window was minimised
} // namespace event

// Values of INSERTACTION, CHANGEACTION, DELETEACTION and CANCELACTION.
namespace action {
constexpr int Quiet = 1;          // DELETEACTION, CANCELACTION: no question
constexpr int WriteClose = 2;     // INSERTACTION, CHANGEACTION: write, then close
constexpr int Confirm = 2;        // DELETEACTION: ask first; CANCELACTION: ask before discarding changes
constexpr int ConfirmDefault = 3; // CANCELACTION as the init step leaves it: asks like Confirm
} // namespace action

struct WindowEvent {
    int number = event::None;
    int control = 0; // 0 for an event of the window
    int keyCode = 0; // AlertKey; key::MouseLeft2 for a double-click that accepts a list
    int column = -1; // HeaderPressed: the column, counted from 0
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// A part of a window that takes part in its resets, events and updates (a browse, for example).
class WindowComponent {
public:
    virtual ~WindowComponent() = default;
    virtual void reset(bool force) { (void)force; }
    // Sees every event after the window's own steps; non-zero ends the event with that level.
    virtual int takeEvent() { return 0; }
    // Controls to record: the component brings what it shows into the record.
    virtual void update() {}
    // The component brings the window up to date (enabled buttons, ...).
    virtual void updateWindow() {}
    virtual void setAlerts() {}
    virtual void kill() {}
};

class WindowManager {
public:
    // Takes the window (nullptr: a dialog of its own). The window's controls are added with addControl.
    explicit WindowManager(ThreadContext& context, QWidget* window = nullptr);
    virtual ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Runs a window procedure's window and ends the procedure: stores the window's result in the
    // context's ThreadResponse and destroys the window object.
    static void runProcedure(std::unique_ptr<WindowManager> window);

    // The newest open window of a context, or nullptr.
    static WindowManager* topWindow(ThreadContext& context);

    // While it lives, every window of the context takes no input: a dialog of the context is up.
    class ContextBlocked {
    public:
        explicit ContextBlocked(ThreadContext* context);
        ~ContextBlocked();
        ContextBlocked(const ContextBlocked&) = delete;
        ContextBlocked& operator=(const ContextBlocked&) = delete;

    private:
        std::vector<QPointer<QWidget>> m_windows;
    };

    // --- steps
    // Run step: init, event loop when the init returned 0, kill; the result is RESPONSE, or 2 when
    // RESPONSE is 0.
    virtual int run();
    // Copies REQUEST into ORIGINALREQUEST, sets the actions to their defaults and takes the window's
    // place among its context's windows.
    virtual int init();
    // Non-zero when the window was not initialised or was killed already.
    virtual int kill();
    // Event-loop step: opens the window when it is not open, raises the open event and takes the
    // window's events on its context's fiber until the window closes.
    virtual void ask();
    // Open-window step: shows the window (modal to its caller when it is a child) and translates it.
    virtual int open();
    // Every event. 5 means the event was consumed.
    virtual int takeEvent();
    // Events of the window: open (translate, redisplay, focus the first field), close, timer, ...
    virtual int takeWindowEvent();
    // Events of a control: accepted, alerted keys (the history key), ...
    virtual int takeFieldEvent();
    // A control was accepted: OKCONTROL starts the accept-all pass; a registered button sets the
    // response and closes the window.
    virtual int takeAccepted();
    // Close-window step: whether the window may close now (0) or stays open (non-zero). A form that
    // edits brings what its controls show into the record first, so that typing not yet accepted
    // counts as a change.
    virtual int takeCloseEvent();
    // Completion step, after an accept-all pass in which every control passed.
    virtual int takeCompleted();
    virtual int insertCompletion();
    virtual int changeCompletion();
    // Runs child procedure `procedure` with `request` and returns its response.
    virtual int runChild(int procedure, int request);
    // Prepares the record by request; a delete is carried out here and ends the window with 5.
    virtual int primeRequest();
    // Fills a new record (insert only).
    virtual void primeNewRecord() {}
    // Brings every bound control's value into the record and asks the components to update.
    virtual void controlsToRecord();
    // Registers the keys the window listens to (the history key on the history controls).
    virtual void setAlerts();
    // Window reset: the components reset, the controls show the record again. Does nothing during the
    // accept-all pass.
    virtual void reset(bool force = false);

    // --- the fields the windows set
    std::uint8_t REQUEST = 0;
    std::uint8_t ORIGINALREQUEST = 0;
    std::uint8_t RESPONSE = 0;
    int FIRSTFIELD = 0;
    bool FILESOPENED = false;
    std::int32_t* VCRREQUEST = nullptr;
    ErrorClass* ERRORS = nullptr;
    WindowTranslator* TRANSLATOR = nullptr;
    int HISTORYKEY = 0;
    int INSERTACTION = 0;
    int CHANGEACTION = 0;
    int DELETEACTION = 0;
    int CANCELACTION = 0;
    int OKCONTROL = 0;
    FormFile* PRIMARY = nullptr;

    ThreadContext& context() const { return m_ctx; }
    QWidget* window() const;

    // --- controls. Each carries its name as its objectName ("?LOG:TYPE") and a number.
    // Adds a control with the next free number and returns the number.
    int addControl(QObject* control, const QString& name);
    void addControl(int number, QObject* control, const QString& name);
    QObject* control(int number) const;
    QWidget* widget(int number) const;
    template <class T> T* controlAs(int number) const { return qobject_cast<T*>(control(number)); }
    int controlNumber(const QObject* control) const;
    int controlNumber(const QString& name) const;
    // The control numbers in window order.
    QVector<int> controls() const;

    // Binds a control to a field of the record: how to read the field and how to write it. The control
    // shows the field at every display and writes it back when accepted and in controlsToRecord().
    void bind(int control, std::function<QVariant()> field, std::function<void(const QVariant&)> setField);
    // Shows the record in one bound control, or in all of them (0).
    void display(int control = 0);
    // Gives the focus to a control; a prompt passes it to its entry, a control on a hidden tab brings
    // its tab forward first.
    void select(int control);

    void addItem(WindowComponent* component);
    void removeItem(WindowComponent* component);

    // --- events
    const WindowEvent& currentEvent() const { return m_event; }
    int eventNumber() const { return m_event.number; }
    int field() const { return m_event.control; }
    // The control of the current event when it is an accepted one, else 0.
    int accepted() const { return m_event.number == event::Accepted ? m_event.control : 0; }
    int keyCode() const { return m_event.keyCode; }
    // Runs the steps for an event now.
    int dispatch(const WindowEvent& e);
    // Runs work on the fiber of the window's loop (at once when that is where it is called), so
    // that what Qt calls on the main stack may wait. Components hand their Qt callbacks through it.
    void onFiber(std::function<void()> work);
    // Queues an event for the window's loop.
    void post(int number, int control = 0);
    void post(const WindowEvent& e);
    // Queues a notification (code, sending thread, parameter) and raises the notify event.
    void notify(int code, int parameter = 0, int senderThread = -1);
    // The oldest notification not taken yet.
    bool takeNotification(int& code, int& senderThread, int& parameter);

    // A key that raises an alert event instead of reaching the control (control 0: every control).
    void alertKey(int keyCode, int control = 0);
    void clearAlerts() { m_alerts.clear(); }
    bool alerted(int keyCode, int control) const;

    // The window's timer in hundredths of a second; 0 stops it.
    void setTimer(int hundredths);
    int timer() const { return m_timerHundredths; }

    // --- form flow
    // Pressing the control sets RESPONSE to `response` and closes the window.
    void addButtonAction(int control, int response);
    // The history copy of this form on this window's context, kept under the form's name for the
    // life of the context (empty, that is a cleared record, until the first completion).
    void setHistoryRecord(const QString& name);
    // The history key in `control` brings back field `fieldNumber` (counted from 1) from the copy.
    void addHistoryField(int control, int fieldNumber);
    // The saved copy by which "changed" is told; primeRequest() takes it.
    void saveRecordCopy();
    bool changed() const;
    bool acceptingAll() const { return m_acceptAll; }
    // Title by request: 1 "Record Will Be Added", 2 "Record Will Be Changed" into the action message
    // (left as it is for other requests), and the window's title becomes the action message.
    void applyTitleByRequest(QString& actionMessage);

    // --- sizes, positions, texts
    void setInitialSize(int widthDu, int heightDu);
    void restorePosition(const IniFile& ini, const QString& procedure);
    bool savePosition(IniFile& ini, const QString& procedure) const;
    // The translator's whole-window translation, when the window has a translator.
    void translateWindow();

    // The request protocol from a run-child step: ThreadRequest := request, run the procedure on this
    // context, return ThreadResponse.
    int callProcedure(const std::function<void(ThreadContext&)>& procedure, int request);

    // A child window: it blocks the window that ran it while it is open.
    bool isModal() const { return m_parent != nullptr; }
    // The window that ran this one as its child, or nullptr.
    WindowManager* parentWindow() const { return m_parent; }
    bool isOpen() const { return m_inited && !m_closed; }
    // The window's loop waits for the user: it is open, no window it ran is still with it, and its
    // fiber has nothing else to do. Until then input to it is not taken (a child blocks it) or
    // waits behind what its fiber does.
    bool waitsForInput() const;
    // The open window of some context that shows as this widget, or nullptr.
    static WindowManager* of(const QWidget* window);
    // The window's result as the run step gives it.
    int result() const;
    // Closes the window at once, without the close-window step.
    void closeNow();

private:
    friend class WindowHub;
    struct ControlEntry {
        QPointer<QObject> object;
        std::function<QVariant()> field;
        std::function<void(const QVariant&)> setField;
    };

    void connectControl(int number, QObject* control);
    void controlAccepted(int number, int keyCode = 0);
    void acceptOnFiber(int number, int keyCode = 0);
    void pullValue(int number);
    void pushValue(int number);
    void acceptAllPass();
    void restoreHistory(int control);
    bool filterEvent(QObject* watched, QEvent* e);

    ThreadContext& m_ctx;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QObject> m_hub;
    QTimer* m_timer = nullptr;
    int m_timerHundredths = 0;
    std::map<int, ControlEntry> m_controls;
    std::vector<WindowComponent*> m_components;
    std::set<std::pair<int, int>> m_alerts;
    std::map<int, int> m_buttonActions;
    std::map<int, int> m_historyFields;
    std::any* m_history = nullptr;
    std::any m_saved;
    bool m_hasSaved = false;
    struct Notification {
        int code, thread, parameter;
    };
    std::deque<Notification> m_notifications;

    WindowEvent m_event;
    WindowManager* m_parent = nullptr;
    Fiber* m_fiber = nullptr; // the fiber the window's loop runs on
    int m_closeDownListener = 0;
    int m_childRuns = 0;
    bool m_inited = false;
    bool m_opened = false; // the open event has been taken
    bool m_closed = false;
    bool m_closing = false;
    bool m_acceptAll = false;
};

} // namespace platform::ui
