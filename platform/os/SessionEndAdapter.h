#pragma once
// Turns the desktop session manager's requests into the session-end messages of a window procedure:
// a commit-data request asks WM_QUERYENDSESSION and then delivers WM_ENDSESSION with the answer, so
// the window decides with the same code whatever delivered the messages.

#include "platform/os/WindowMessages.h"

#include <QObject>

class QSessionManager;

namespace platform::os {

class SessionEndAdapter final : public QObject {
    Q_OBJECT
public:
    // The messages go to sink (message, wParam, lParam). Connects to the session manager's requests
    // when the application is a QGuiApplication.
    using Sink = std::function<std::intptr_t(unsigned, std::uintptr_t, std::intptr_t)>;
    explicit SessionEndAdapter(Sink sink, QObject* parent = nullptr);
    ~SessionEndAdapter() override;

    // The session manager asks whether the session may end: WM_QUERYENDSESSION. True: it may.
    bool queryEndSession();
    // The session ends (true) or was called off (false): WM_ENDSESSION with wParam 1 or 0.
    void endSession(bool ending);

    // No more messages: the application is leaving its event loop, or the window has gone.
    void disarm() { m_armed = false; }
    bool armed() const { return m_armed; }

private:
    void onCommitDataRequest(QSessionManager& manager);
    void onSaveStateRequest(QSessionManager& manager);

    Sink m_sink;
    bool m_armed = true;
};

} // namespace platform::os
