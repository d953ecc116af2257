#pragma once
// WindowExtender takes over the window procedure of one application window and gives the window an
// answer to the session-end messages, a restore path that brings it to the foreground, and an
// optional tray icon with minimise-to-tray. ExtendedWindow is the window it serves.

#include "platform/os/WindowMessages.h"
#include "platform/runtime/ThreadContext.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace platform::os {
class SessionEndAdapter;
}

// The numbered events of a window's event loop that the extender takes part in.
namespace windowevent {
constexpr int CloseWindow = 513; // the window is closing
constexpr int CloseDown = 514;   // the program is to close the window down
constexpr int Notify = 522;      // a notification is waiting (ExtendedWindow::takeNotification)
constexpr int Iconize = 547;     // the window is to be minimised (the platform's own handling)
constexpr int Iconized = 564;    // the window asks to be minimised: the extender may send it to the tray
} // namespace windowevent

// The codes the extender's window procedure notifies its window's thread with.
namespace notifycode {
constexpr int Deactivated = 517;
constexpr int CloseDown = 514;
constexpr int TrayClick = 0x661;
constexpr int TrayRightClick = 0x662;
constexpr int TrayDoubleClick = 0x663;
constexpr int TrayRightDoubleClick = 0x664; // also the system command SC_RESTORE
} // namespace notifycode

// The message a tray icon sends its window; lParam's low word is the mouse message.
constexpr unsigned WM_TRAYCALLBACK = 0x0660;

struct Notification {
    int code = 0;
    int thread = 0; // the number of the sending thread
    std::intptr_t parameter = 0;
};

// A notification queue of a thread context (ctx.local<NotificationQueue>()).
struct NotificationQueue {
    std::deque<Notification> pending;
};

// A window as the extender serves it: the Qt widget, the window procedure that every message to the
// window goes through, the thread context it belongs to, and its event loop's numbered events.
class ExtendedWindow : public QObject {
    Q_OBJECT
public:
    ExtendedWindow(QWidget* widget, platform::ThreadContext& context);
    ~ExtendedWindow() override;

    QWidget* widget() const { return m_widget; }
    platform::ThreadContext& context() const { return *m_context; }
    platform::os::WindowHandle handle() const { return m_handle; }
    // The live window with that handle, or nullptr.
    static ExtendedWindow* fromHandle(platform::os::WindowHandle handle);

    // Until a procedure is installed the window's own default answers 0 to every message.
    const platform::os::WindowProcedure& windowProcedure() const { return m_procedure; }
    void setWindowProcedure(platform::os::WindowProcedure procedure);
    std::intptr_t sendMessage(unsigned message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

    // Posts a numbered event; it reaches the event handler from the event loop, in posting order.
    void postEvent(int event);
    // The window's every-event hand-off. Without one, CloseDown closes the widget.
    void setEventHandler(std::function<void(int event)> handler) { m_handler = std::move(handler); }

    // The runtime's notify: queues (code, sending thread, parameter) on this window's thread context
    // and raises the notify event; takeNotification() fetches the oldest one.
    void notify(int code, int senderThread, std::intptr_t parameter);
    bool takeNotification(Notification* notification);

protected:
    bool event(QEvent* e) override;

private:
    QPointer<QWidget> m_widget;
    platform::ThreadContext* m_context;
    platform::os::WindowHandle m_handle;
    platform::os::WindowProcedure m_procedure;
    std::function<void(int)> m_handler;
};

// The notification-icon record handed to the tray, field for field.
struct NotifyIconData {
    std::uint32_t CBSIZE = 0;
    platform::os::WindowHandle HWND = 0;
    std::int32_t UID = 0;
    std::int32_t UFLAGS = 0;
    std::int32_t UCBMESSAGE = 0;
    qint64 HICON = 0;
    QString TOOLTIP;
};

// The tray: the three shell calls that add, change and remove the icon. The system one is a
// QSystemTrayIcon; tests put a recorder in its place.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual bool add(const NotifyIconData& nid, const QIcon& icon) = 0;
    virtual void modify(const NotifyIconData& nid, const QIcon& icon) = 0;
    virtual void remove(const NotifyIconData& nid) = 0;
    // Mouse actions on the icon, as the low word of the callback message's lParam.
    void setCallback(std::function<void(unsigned mouseMessage)> callback) {
        m_callback = std::move(callback);
    }

protected:
    void mouse(unsigned mouseMessage) {
        if (m_callback)
            m_callback(mouseMessage);
    }

private:
    std::function<void(unsigned)> m_callback;
};

std::unique_ptr<TrayIcon> makeSystemTrayIcon();

class WindowExtender;

// The head of a thread's chain of attached extenders (ctx.local<ExtenderChain>()).
struct ExtenderChain {
    WindowExtender* head = nullptr;
};

class WindowExtender {
public:
    WindowExtender();
    virtual ~WindowExtender();
    WindowExtender(const WindowExtender&) = delete;
    WindowExtender& operator=(const WindowExtender&) = delete;

    std::uint8_t INITED = 0;
    QPointer<ExtendedWindow> MAINWINDOW;
    WindowExtender* PRVWINEXT = nullptr;
    platform::os::WindowProcedure ORIGWNDPROC;
    std::uint8_t ALLOWTRAYICON = 0;
    std::uint8_t TOTRAYONLOSEFOCUS = 0;
    std::uint8_t ALLOWSHUTDOWN = 0;
    std::uint8_t ONTRAY = 0;
    std::uint8_t ONSHUTDOWN = 0;
    NotifyIconData NID;
    QString ICONNAME;      // at most 128 characters
    qint64 ICONHANDLE = 0; // 0: no icon loaded
    QString TOOLTIP;       // at most 64 characters
    std::int32_t TOOLTIPHANDLE = 0;
    QString EXEFILENAME;
    QString EXEFULLFILENAME;

    // Hooks, called from HandleEvent while the window is in the tray.
    virtual void OnTrayClick() {}
    virtual void OnTrayRightClick() {}
    virtual void OnTrayDoubleClick() {}
    virtual void OnTrayRightDoubleClick() {}
    // Whether the session may end, and whether to close the application down when it does.
    virtual bool CanShutDown() { return true; }
    virtual bool ConfirmShutdown() { return true; }

    void AttachToWindow(ExtendedWindow& window, std::uint8_t allowTrayIcon, std::uint8_t allowShutdown,
                        const QString& iconName, const QString& tooltip, std::uint8_t skipTooltip);
    // Gives the window its own procedure back and leaves the chain; does nothing when not attached.
    void DetachFromWindow();
    // Acts on one event of the served window's event loop; the window's every-event step calls it.
    void HandleEvent(int event);

    std::uint8_t SendToTray();
    void RestoreFromTray();
    std::uint8_t AddTrayIcon();
    void UpdateTrayIcon();
    void RemoveTrayIcon();
    void SetTrayIcon(const QString& name);
    void SetTrayTooltip(const QString& text);
    int WindowThread() const;

    // The procedure that AttachToWindow installs: it serves the head of the window's thread's chain.
    static std::intptr_t ExtenderWindowProc(platform::os::WindowHandle window, unsigned message,
                                            std::uintptr_t wParam, std::intptr_t lParam);

    // The tray that the tray calls go to; the system tray unless replaced.
    void setTray(std::unique_ptr<TrayIcon> tray);
    // The session manager's requests reach the served window as messages through this while attached.
    platform::os::SessionEndAdapter* sessionEndAdapter() const { return m_session.get(); }

private:
    std::intptr_t windowProc(platform::os::WindowHandle window, unsigned message, std::uintptr_t wParam,
                             std::intptr_t lParam);
    void fillNid(std::int32_t flags);
    TrayIcon& tray();
    void restoreWindow();

    platform::ThreadContext* m_context = nullptr;
    QIcon m_icon;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<platform::os::SessionEndAdapter> m_session;
};
