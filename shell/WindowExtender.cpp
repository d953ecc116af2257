/*
 * Lets a window live in the system tray and answer the end of the session. AttachToWindow puts
 * ExtenderWindowProc in front of the window's own procedure, and messages from the tray icon and
 * the session adapter reach it through sendMessage. windowProc turns them into notifications,
 * which are queued in the window's context and announced by a posted Notify event. HandleEvent,
 * given that event, takes one out and calls a hook, restores the window or asks for its close.
 * ONTRAY is the shared state: 1 while the icon stands in for the hidden window.
 */
#include "shell/WindowExtender.h"

#include "platform/os/SessionEndAdapter.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>
#include <mutex>
#include <unordered_map>

using namespace platform::os;

namespace {

constexpr std::uint32_t kNidSize = 88;
constexpr std::int32_t kFlagsAll = 7;    // message, icon, tip
constexpr std::int32_t kFlagsModify = 6; // icon, tip
constexpr int kIconNameWidth = 128;
constexpr int kTooltipWidth = 64;
constexpr int kTrayIconPixels = 16;

// The numbered events travel through Qt's event queue as events of their own type.
class NumberedEvent final : public QEvent {
public:
    explicit NumberedEvent(int number) : QEvent(type()), m_number(number) {}
    // Registered once, at first use, so that the events and the test in ExtendedWindow::event
    // agree on one number. It hides QEvent::type(), which that test calls through a QEvent
    // pointer.
    static QEvent::Type type() {
        static const auto t = QEvent::Type(QEvent::registerEventType());
        return t;
    }
    int number() const { return m_number; }

private:
    int m_number;
};

// Handles name windows the way the window system's handles do: a number that is looked up, so that a
// handle of a window that has gone finds nothing.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<WindowHandle, ExtendedWindow*> windows;
    // Counts up and is not set back, so a handle is not passed on to a later window, and 0 stays
    // free to mean no window.
    WindowHandle next = 0x10000;
};

HandleTable& handles() {
    static HandleTable table;
    return table;
}

bool isBlank(const QString& text) {
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

// "Icons\delivery-list_ico" is the resource ":/Icons/delivery-list_ico".
QIcon loadIconResource(const QString& name) {
    // QPixmap needs a running QGuiApplication, so without one the result is an empty icon, as it
    // is for a blank name.
    if (isBlank(name) || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    QString relative = QDir::cleanPath(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // With leading slashes gone, "\Icons\a_ico" and "Icons\a_ico" both end as ":/Icons/a_ico".
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    const QString path = QStringLiteral(":/") + relative;
    if (!QFile::exists(path))
        return {};
    // A name ending in "_ico" has no usual suffix, so the reader has to tell the format from the
    // content.
    QImageReader reader(path);
    reader.setScaledSize(QSize(kTrayIconPixels, kTrayIconPixels));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return QIcon(QPixmap::fromImage(image));
}

// Puts Qt's tray icon behind the TrayIcon interface and reports its clicks as mouse messages, the
// form windowProc expects in lParam.
class SystemTrayIcon final : public TrayIcon {
public:
    bool add(const NotifyIconData& nid, const QIcon& icon) override {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return false;
        // Each add makes a new icon; the assignment deletes an earlier one together with its
        // connection.
        m_icon = std::make_unique<QSystemTrayIcon>(icon);
        m_icon->setToolTip(nid.TOOLTIP);
        QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 mouse(WM_LBUTTONUP);
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 mouse(WM_LBUTTONDBLCLK);
                                 break;
                             case QSystemTrayIcon::Context:
                                 mouse(WM_RBUTTONUP);
                                 break;
                             case QSystemTrayIcon::MiddleClick:
                                 mouse(WM_MBUTTONUP);
                                 break;
                             case QSystemTrayIcon::Unknown:
                                 break;
                             }
                         });
        m_icon->show();
        return true;
    }
    void modify(const NotifyIconData& nid, const QIcon& icon) override {
        if (!m_icon)
            return;
        m_icon->setIcon(icon);
        m_icon->setToolTip(nid.TOOLTIP);
    }
    void remove(const NotifyIconData&) override { m_icon.reset(); }

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace

// ---- ExtendedWindow --------------------------------------------------------------------------------

ExtendedWindow::ExtendedWindow(QWidget* widget, platform::ThreadContext& context)
    : m_widget(widget), m_context(&context) {
    HandleTable& table = handles();
    std::lock_guard guard(table.lock);
    m_handle = table.next++;
    table.windows.emplace(m_handle, this);
}

ExtendedWindow::~ExtendedWindow() {
    HandleTable& table = handles();
    std::lock_guard guard(table.lock);
    table.windows.erase(m_handle);
}

// The lock covers the lookup alone, so the pointer is good only as long as the window is not
// destroyed meanwhile.
ExtendedWindow* ExtendedWindow::fromHandle(WindowHandle handle) {
    HandleTable& table = handles();
    std::lock_guard guard(table.lock);
    auto it = table.windows.find(handle);
    return it == table.windows.end() ? nullptr : it->second;
}

void ExtendedWindow::setWindowProcedure(WindowProcedure procedure) {
    m_procedure = std::move(procedure);
}

// Runs the procedure at once, in the caller's thread, and returns its answer; postEvent, in
// contrast, only queues.
std::intptr_t ExtendedWindow::sendMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!m_procedure)
        return 0;
    // A copy: the procedure may replace itself while it runs.
    const WindowProcedure procedure = m_procedure;
    return procedure(m_handle, message, wParam, lParam);
}

// The handler runs later, from the event loop of the thread this object lives in. Qt owns the
// event from here on and deletes it after delivery.
void ExtendedWindow::postEvent(int event) {
    QCoreApplication::postEvent(this, new NumberedEvent(event));
}

bool ExtendedWindow::event(QEvent* e) {
    if (e->type() != NumberedEvent::type())
        return QObject::event(e);
    const int number = static_cast<NumberedEvent*>(e)->number();
    // Without a handler, CloseDown still closes the widget and other numbers are dropped; either
    // way the event counts as handled.
    if (m_handler)
        m_handler(number);
    else if (number == windowevent::CloseDown && m_widget)
        m_widget->close();
    return true;
}

// The entry goes in before the event is posted, so that the event cannot come ahead of its
// notification. The queue belongs to the context, so the windows of one context share it.
void ExtendedWindow::notify(int code, int senderThread, std::intptr_t parameter) {
    m_context->local<NotificationQueue>().pending.push_back({code, senderThread, parameter});
    postEvent(windowevent::Notify);
}

// Takes only the oldest entry, to match the one event posted for each. On an empty queue
// *notification stays untouched.
bool ExtendedWindow::takeNotification(Notification* notification) {
    auto& pending = m_context->local<NotificationQueue>().pending;
    if (pending.empty())
        return false;
    *notification = pending.front();
    pending.pop_front();
    return true;
}

std::unique_ptr<TrayIcon> makeSystemTrayIcon() {
    return std::make_unique<SystemTrayIcon>();
}

// ---- WindowExtender --------------------------------------------------------------------------------

WindowExtender::WindowExtender() = default;

WindowExtender::~WindowExtender() {
    // A window still routed through a freed extender would call into nothing.
    DetachFromWindow();
}

// Needs a detach before it is called again: with this extender already at the head of the chain,
// PRVWINEXT would point to itself. The window's context must outlive the attachment, because
// DetachFromWindow reaches the chain through it.
void WindowExtender::AttachToWindow(ExtendedWindow& window, std::uint8_t allowTrayIcon,
                                    std::uint8_t allowShutdown, const QString& iconName,
                                    const QString& tooltip, std::uint8_t skipTooltip) {
    INITED = 1;
    MAINWINDOW = &window;
    ALLOWTRAYICON = allowTrayIcon;
    ALLOWSHUTDOWN = allowShutdown;
    TOTRAYONLOSEFOCUS = 0;

    m_context = &window.context();
    ExtenderChain& chain = m_context->local<ExtenderChain>();
    PRVWINEXT = chain.head;
    chain.head = this;

    // Saved before it is replaced: windowProc passes on to it what it does not handle, and
    // DetachFromWindow puts it back.
    ORIGWNDPROC = window.windowProcedure();
    window.setWindowProcedure(&WindowExtender::ExtenderWindowProc);

    SetTrayIcon(iconName);
    if (!skipTooltip)
        SetTrayTooltip(tooltip);

    // Comes last, so that a session message finds the chain and the procedure in place.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_session =
            std::make_unique<SessionEndAdapter>([this](unsigned message, std::uintptr_t w, std::intptr_t l) {
                return MAINWINDOW ? MAINWINDOW->sendMessage(message, w, l) : std::intptr_t(0);
            });
}

// INITED makes a second call do nothing, so the destructor may follow an explicit detach.
// Extenders of one context have to detach in the reverse order of attaching, because the head is
// set back to PRVWINEXT whatever it is now: attach two, detach the second, and the first is head
// again.
void WindowExtender::DetachFromWindow() {
    if (INITED != 1)
        return;
    INITED = 0;
    m_session.reset();
    // A window that has already gone has no procedure to give back.
    if (MAINWINDOW)
        MAINWINDOW->setWindowProcedure(ORIGWNDPROC);
    if (m_context)
        m_context->local<ExtenderChain>().head = PRVWINEXT;
}

int WindowExtender::WindowThread() const {
    return MAINWINDOW ? MAINWINDOW->context().number() : 0;
}

// Static, because a window procedure gets a handle and no object. The handle leads to the window,
// its context to the chain, and the extender attached last handles the message; a handle of a
// window that has gone gives 0.
std::intptr_t WindowExtender::ExtenderWindowProc(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                                 std::intptr_t lParam) {
    ExtendedWindow* w = ExtendedWindow::fromHandle(window);
    if (!w)
        return 0;
    WindowExtender* head = w->context().local<ExtenderChain>().head;
    return head ? head->windowProc(window, message, wParam, lParam) : 0;
}

std::intptr_t WindowExtender::windowProc(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                         std::intptr_t lParam) {
    // Every notification is sent from this window's thread, whichever thread it is addressed to.
    auto notify = [this](int code, std::intptr_t parameter) {
        if (MAINWINDOW)
            MAINWINDOW->notify(code, WindowThread(), parameter);
    };
    switch (message) {
    case WM_TRAYCALLBACK:
        // The click is only queued here. Acting on it at once could delete the tray icon in the
        // middle of its own activated signal, since restoring the window removes the icon.
        switch (loWord(lParam)) {
        case WM_LBUTTONUP:
            notify(notifycode::TrayClick, std::intptr_t(wParam));
            break;
        case WM_LBUTTONDBLCLK:
            notify(notifycode::TrayDoubleClick, std::intptr_t(wParam));
            break;
        case WM_RBUTTONUP:
            notify(notifycode::TrayRightClick, std::intptr_t(wParam));
            break;
        case WM_RBUTTONDBLCLK:
            notify(notifycode::TrayRightDoubleClick, std::intptr_t(wParam));
            break;
        default:
            break;
        }
        return 0;
    case WM_QUERYENDSESSION:
        // An answer of 0 refuses the end of the session; otherwise CanShutDown decides, and
        // ONSHUTDOWN keeps its answer.
        if (!ALLOWSHUTDOWN)
            return 0;
        ONSHUTDOWN = CanShutDown() ? 1 : 0;
        return ONSHUTDOWN;
    case WM_ENDSESSION:
        // Whatever wParam says: the program closes down once the session manager has asked.
        if (!ALLOWSHUTDOWN || !ConfirmShutdown())
            return 0;
        notify(notifycode::CloseDown, 0);
        return 1;
    case WM_ACTIVATEAPP:
        // wParam 0 means that the program is losing the activation; other values go on to the
        // original procedure.
        if (wParam == 0) {
            notify(notifycode::Deactivated, 0);
            return 1;
        }
        break;
    case WM_SYSCOMMAND:
        // A restore command uses the right double-click code because HandleEvent restores the
        // window on that code whether or not it is in the tray.
        if (wParam == SC_RESTORE) {
            notify(notifycode::TrayRightDoubleClick, std::intptr_t(wParam));
            return 1;
        }
        break;
    default:
        break;
    }
    return ORIGWNDPROC ? ORIGWNDPROC(window, message, wParam, lParam) : 0;
}

void WindowExtender::HandleEvent(int event) {
    if (!MAINWINDOW)
        return;
    switch (event) {
    case windowevent::CloseWindow:
        // Brings the window back before the close goes on, so that it is visible if it stays open
        // after all.
        if (ONTRAY) {
            RemoveTrayIcon();
            if (QWidget* w = MAINWINDOW->widget()) {
                w->show();
                w->activateWindow();
            }
            ONTRAY = 0;
        }
        break;
    case windowevent::CloseDown:
        break;
    case windowevent::Iconize:
        if (ONTRAY)
            RestoreFromTray();
        break;
    case windowevent::Iconized:
        // SendToTray also answers 1 for a window already in the tray, so Iconize is posted only
        // when the window did not get there.
        if (!SendToTray())
            MAINWINDOW->postEvent(windowevent::Iconize);
        break;
    case windowevent::Notify: {
        Notification n;
        if (!MAINWINDOW->takeNotification(&n))
            return;
        // The hooks run only for notifications sent from the window's own thread. The tray hooks
        // also need ONTRAY, so a click still queued when the window comes back calls none of them.
        if (n.thread == MAINWINDOW->context().number()) {
            if (ONTRAY) {
                switch (n.code) {
                case notifycode::TrayClick:
                    OnTrayClick();
                    break;
                case notifycode::TrayRightClick:
                    OnTrayRightClick();
                    break;
                case notifycode::TrayDoubleClick:
                    OnTrayDoubleClick();
                    break;
                case notifycode::TrayRightDoubleClick:
                    OnTrayRightDoubleClick();
                    break;
                default:
                    break;
                }
            } else if (n.code == notifycode::Deactivated && TOTRAYONLOSEFOCUS) {
                SendToTray();
            }
        }
        // Stands outside the tests above, so it works for a window that is not in the tray and for
        // any sender. In the tray, OnTrayRightDoubleClick runs first and the restore follows.
        if (n.code == notifycode::TrayRightDoubleClick)
            RestoreFromTray();
        else if (n.code == notifycode::CloseDown && MAINWINDOW)
            MAINWINDOW->postEvent(windowevent::CloseDown);
        break;
    }
    default:
        break;
    }
}

std::uint8_t WindowExtender::SendToTray() {
    if (ALLOWTRAYICON && !ONTRAY) {
        // The icon comes first and the window is hidden only when it was added; otherwise the user
        // would have no way back to the window.
        if (AddTrayIcon()) {
            // Hidden, the window is no longer the active one; nothing more to clear.
            if (MAINWINDOW && MAINWINDOW->widget())
                MAINWINDOW->widget()->hide();
            ONTRAY = 1;
        } else {
            ONTRAY = 0;
        }
    }
    return ONTRAY;
}

// Also useful when the window is not in the tray: the icon step is skipped, but the window is
// still restored and brought to the front.
void WindowExtender::RestoreFromTray() {
    QWidget* w = MAINWINDOW ? MAINWINDOW->widget() : nullptr;
    if (ONTRAY == 1) {
        RemoveTrayIcon();
        if (w)
            w->show();
    }
    if (w) {
        w->update();
        restoreWindow();
    }
    ONTRAY = 0;
}

// Shown restored and brought to the front: out of the minimised state, or, when not minimised, out of
// the maximised one, as a restore command does.
void WindowExtender::restoreWindow() {
    QWidget* w = MAINWINDOW->widget();
    Qt::WindowStates state = w->windowState();
    // Only one step is undone at a time: a window minimised from the maximised state loses just
    // the minimised flag and comes back maximised.
    if (state & Qt::WindowMinimized)
        state &= ~Qt::WindowMinimized;
    else
        state &= ~(Qt::WindowMaximized | Qt::WindowFullScreen);
    w->setWindowState(state);
    w->show();
    w->raise();
    w->activateWindow();
}

// Rebuilds the whole record before each tray call, so that it carries the current icon, tooltip
// and handle. UID comes back as wParam of WM_TRAYCALLBACK.
void WindowExtender::fillNid(std::int32_t flags) {
    NID.UID = 1;
    NID.HICON = ICONHANDLE;
    NID.TOOLTIP = TOOLTIP;
    NID.CBSIZE = kNidSize;
    NID.HWND = MAINWINDOW ? MAINWINDOW->handle() : 0;
    NID.UCBMESSAGE = WM_TRAYCALLBACK;
    NID.UFLAGS = flags;
}

// Takes ownership and drops an earlier tray. The callback holds this extender, so the tray must
// not outlive it; clicks go through sendMessage and so take the same path as other window
// messages.
void WindowExtender::setTray(std::unique_ptr<TrayIcon> tray) {
    m_tray = std::move(tray);
    m_tray->setCallback([this](unsigned mouseMessage) {
        if (MAINWINDOW)
            MAINWINDOW->sendMessage(WM_TRAYCALLBACK, std::uintptr_t(NID.UID), std::intptr_t(mouseMessage));
    });
}

// The system's icon is made only on first need, so a tray given to setTray before that is used
// instead.
TrayIcon& WindowExtender::tray() {
    if (!m_tray)
        setTray(makeSystemTrayIcon());
    return *m_tray;
}

std::uint8_t WindowExtender::AddTrayIcon() {
    fillNid(kFlagsAll);
    return tray().add(NID, m_icon) ? 1 : 0;
}

void WindowExtender::UpdateTrayIcon() {
    fillNid(kFlagsModify);
    tray().modify(NID, m_icon);
}

void WindowExtender::RemoveTrayIcon() {
    fillNid(kFlagsAll);
    tray().remove(NID);
}

void WindowExtender::SetTrayIcon(const QString& name) {
    // The cut comes before the suffix test, so a name longer than 128 units is judged by what is
    // left of it.
    ICONNAME = name.left(kIconNameWidth);
    // An icon file name such as "Icons\delivery-list.ico" names the resource "Icons\delivery-list_ico".
    const qsizetype dot = ICONNAME.size() - 4;
    // Fits three-letter suffixes only: "a.ico" has 5 characters, so dot is 1 and the name becomes
    // "a_ico", while "a.jpeg" has "j" at position 2 and stays as it is. Names under 4 characters
    // give a negative dot, which must not be used as an index.
    if (!isBlank(ICONNAME) && dot >= 0 && ICONNAME.at(dot) == QLatin1Char('.'))
        ICONNAME[dot] = QLatin1Char('_');
    m_icon = loadIconResource(ICONNAME);
    // The cache key serves as the handle number; 0 says that no icon was loaded.
    ICONHANDLE = m_icon.isNull() ? 0 : m_icon.cacheKey();
    // Outside the tray the new icon is only stored, and AddTrayIcon uses it later.
    if (ONTRAY && ALLOWTRAYICON)
        UpdateTrayIcon();
}

void WindowExtender::SetTrayTooltip(const QString& text) {
    // The tooltip is cut to 64 units, and an icon already in the tray shows the new text at once.
    TOOLTIP = text.left(kTooltipWidth);
    if (ONTRAY && ALLOWTRAYICON)
        UpdateTrayIcon();
}
