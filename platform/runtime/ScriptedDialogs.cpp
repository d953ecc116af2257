/*
 * Answers dialogs from a queue and logs what was asked. Requests other than setBusy() go through
 * next(), which adds to the log and then takes one step from the script or, with none left, the
 * fallback its caller chose. The unscripted handler is shared by all instances.
 */
#include "platform/runtime/ScriptedDialogs.h"

#include <utility>

namespace platform {
namespace {

ScriptedDialogs::UnscriptedHandler& unscriptedHandler() {
    static ScriptedDialogs::UnscriptedHandler handler = [](const QString& question) {
        qWarning("unscripted question: %s", qPrintable(question));
    };
    return handler;
}

} // namespace

ScriptedDialogs::UnscriptedHandler ScriptedDialogs::setUnscriptedHandler(UnscriptedHandler handler) {
    return std::exchange(unscriptedHandler(), std::move(handler));
}

ScriptedDialogs::ScriptedDialogs() : m_previous(installDialogs(this)) {}

// Puts back what the constructor replaced, so nested instances must be destroyed in reverse order.
ScriptedDialogs::~ScriptedDialogs() {
    installDialogs(m_previous);
}

QList<ScriptedDialogs::Asked> ScriptedDialogs::messages() const {
    QList<Asked> out;
    for (const Asked& a : m_asked)
        if (a.kind == Kind::Message)
            out.append(a);
    return out;
}

QVariant ScriptedDialogs::next(const Asked& asked, const QVariant& fallback) {
    m_asked.append(asked);
    if (m_script.isEmpty())
        return fallback;
    // The step leaves the script before its action runs, so a dialog opened by the action takes
    // the following step.
    Step step = m_script.takeFirst();
    return step.action ? step.action(asked) : step.value;
}

int ScriptedDialogs::message(const MessageRequest& request) {
    Asked a{Kind::Message, request, {}, {}, 0};
    // Any button besides OK makes the message a question.
    const bool question = (request.buttons & ~button::Ok) != 0;
    if (question && m_script.isEmpty() && unscriptedHandler())
        unscriptedHandler()(request.title + QStringLiteral(": ") + request.text);
    return next(a, request.defaultButton).toInt();
}

QString ScriptedDialogs::saveFileName(const FileRequest& request) {
    return next({Kind::SaveFile, {}, request, {}, 0}, QString()).toString();
}

QString ScriptedDialogs::openFileName(const FileRequest& request) {
    return next({Kind::OpenFile, {}, request, {}, 0}, QString()).toString();
}

QString ScriptedDialogs::folder(const QString& title) {
    return next({Kind::Folder, {}, {}, title, 0}, QString()).toString();
}

std::optional<int> ScriptedDialogs::calendar(const QString& title, int dayNumber) {
    QVariant v = next({Kind::Calendar, {}, {}, title, dayNumber}, QVariant());
    // Checked before toInt(), which would turn an invalid value into day 0.
    if (!v.isValid())
        return std::nullopt;
    return v.toInt();
}

void ScriptedDialogs::printSetup() {
    // The answer is ignored, but a waiting step is still used up, so a script must count this
    // call.
    next({Kind::PrintSetup, {}, {}, {}, 0}, QVariant());
}

void ScriptedDialogs::setBusy(bool busy) {
    // Counts changes, not calls: true, true, false adds 2.
    if (busy != m_busy)
        ++m_busyChanges;
    m_busy = busy;
}

} // namespace platform
