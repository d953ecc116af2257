#include "platform/os/SessionEndAdapter.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace platform::os {

SessionEndAdapter::SessionEndAdapter(Sink sink, QObject* parent) : QObject(parent), m_sink(std::move(sink)) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // The session manager waits for the answer inside the signal: it must be given there.
    connect(app, &QGuiApplication::commitDataRequest, this, &SessionEndAdapter::onCommitDataRequest,
            Qt::DirectConnection);
    connect(app, &QGuiApplication::saveStateRequest, this, &SessionEndAdapter::onSaveStateRequest,
            Qt::DirectConnection);
    connect(app, &QCoreApplication::aboutToQuit, this, &SessionEndAdapter::disarm);
}

SessionEndAdapter::~SessionEndAdapter() = default;

bool SessionEndAdapter::queryEndSession() {
    if (!m_armed || !m_sink)
        return true;
    return m_sink(WM_QUERYENDSESSION, 0, 0) != 0;
}

void SessionEndAdapter::endSession(bool ending) {
    if (!m_armed || !m_sink)
        return;
    m_sink(WM_ENDSESSION, ending ? 1 : 0, 0);
}

void SessionEndAdapter::onCommitDataRequest(QSessionManager& manager) {
    if (!m_armed)
        return;
    const bool mayEnd = queryEndSession();
    // Only a session manager that lets us interact may be told to call the logout off.
    if (!mayEnd && manager.allowsInteraction()) {
        manager.cancel();
        manager.release();
    }
    endSession(mayEnd);
}

void SessionEndAdapter::onSaveStateRequest(QSessionManager& manager) {
    // The program keeps no session state of its own: it is not to be restarted into a new session.
    manager.setRestartHint(QSessionManager::RestartNever);
}

} // namespace platform::os
