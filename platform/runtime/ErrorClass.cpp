/*
 * Turns a message number and a few values into a dialog, and the user's reply into a level code. A
 * built-in table is copied into a hash at construction; throwMessage() looks the number up, fills
 * the tokens, records what was reported and asks through dialogs(). One mutex guards the last
 * number, the status pointer, the procedure stack and the fatal handler, and it is released before
 * a dialog opens. The hash is filled in the constructor and only read afterwards, so lookups do
 * without the mutex.
 */
#include "platform/runtime/ErrorClass.h"

#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Levels.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {

const QString ErrorClass::FatalSuffix = QStringLiteral("  Press OK to end this application");

namespace {

// Built on first use: the global error object is itself constructed during static
// initialisation, possibly before a table at namespace scope would be.
const std::vector<NumberedMessage>& numberedMessages() {
    static const std::vector<NumberedMessage> messages = {
    {1, MessageKind::Notice, "Record Retrieval Error",
     "Error: (%ErrorText) attempting to access a record from the %File file.  Returning to previous window."},
    {2, MessageKind::Notice, "Access Denied", "Could not get write access to %File so trying read-only."},
    {4, MessageKind::Notice, "Record Insert Error",
     "An error was experienced during the creation of a record.|File: %File|Error: %ErrorText."},
    {11, MessageKind::Question, "Confirm Delete", "Are you sure you want to delete the highlighted record?"},
    {12, MessageKind::Fatal, "File Creation Error", "Error: (%ErrorText) creating %File."},
    {15, MessageKind::Notice, "Duplicate Key Error", "Adding this record creates a duplicate entry for the key: %Message"},
    {27, MessageKind::Notice, "Transaction cancelled",
     "Error: (%ErrorText) attempting to frame the transaction on %File."},
    {29, MessageKind::Fatal, "File Access Error", "File %File could not be opened.  Error: %ErrorText."},
    {31, MessageKind::Notice, "Record was not updated",
     "An error (%ErrorText) was experienced when making changes to the %File file."},
    {38, MessageKind::Question, "Auto Increment Error",
     "Attempts to automatically number this record have failed.|File: %File|Key: %Key|Error: %ErrorText.|Try Again?"},
    {39, MessageKind::Question, "Record Delete Error",
     "An error was experienced deleting this record. Do you want to try to delete it again?"},
    {45, MessageKind::Fatal, "File Usage Error", "Attempt to use file (%File) before it was opened"},
    {60, MessageKind::Notice, "Record Renumbered",
     "Another window or program took the number %Key that was reserved for this record in the %File file.|The record now has the number %Message."},
    };
    return messages;
}

} // namespace

ErrorClass::ErrorClass() {
    for (const NumberedMessage& m : numberedMessages())
        m_messages.insert(m.id, m);
    // _Exit() runs no destructors or atexit handlers and need not flush C streams, so buffered
    // output would be lost without the fflush(nullptr) before it.
    m_fatalHandler = [] {
        std::fflush(nullptr);
        std::_Exit(level::Fatal);
    };
}

// Keeps the pointer without owning it: the status must outlive its use here, up to kill() or
// another init().
void ErrorClass::init(ErrorStatus* mainStatus) {
    std::lock_guard guard(m_lock);
    m_mainStatus = mainStatus;
}

// Leaves the message table, the last number and the fatal handler in place, so messages can still
// be shown afterwards; they just no longer write to a status.
void ErrorClass::kill() {
    std::lock_guard guard(m_lock);
    m_mainStatus = nullptr;
    m_procedures.clear();
}

// The pointer leads into the object's own hash and stays good as long as the object lives; an
// unknown id gives nullptr.
const NumberedMessage* ErrorClass::find(int id) const {
    auto it = m_messages.constFind(id);
    return it == m_messages.constEnd() ? nullptr : &it.value();
}

// An unknown id gives a null string. For id 12 with file "Orders" and error "disk full" the result
// is "Error: (disk full) creating Orders.  Press OK to end this application".
QString ErrorClass::messageText(int id, const MessageArgs& args) const {
    const NumberedMessage* m = find(id);
    if (!m)
        return {};
    QString text = m->text;
    text.replace(QStringLiteral("%File"), args.file);
    text.replace(QStringLiteral("%ErrorText"), args.errorText);
    text.replace(QStringLiteral("%Key"), args.key);
    text.replace(QStringLiteral("%Message"), args.message);
    if (m->kind == MessageKind::Fatal)
        text += FatalSuffix;
    return text;
}

// An unknown id shows nothing, records nothing and returns 5, the same level as a notice.
int ErrorClass::throwMessage(int id, const MessageArgs& args) {
    const NumberedMessage* m = find(id);
    if (!m)
        return level::Notify;
    MessageRequest request;
    // The qualified name reaches the namespace's function, which the member of the same name would
    // otherwise hide; the inner call is the member that fills the tokens.
    request.text = platform::messageText(messageText(id, args));
    request.title = m->title;
    {
        // The scope ends the lock before the dialog opens, so another thread can report or read
        // the state while this one waits for the user.
        std::lock_guard guard(m_lock);
        m_lastId = id;
        // The status receives the text and the file label only; its errorCode is left as it was.
        if (m_mainStatus) {
            m_mainStatus->errorText = args.errorText;
            m_mainStatus->fileLabel = args.file;
        }
    }
    switch (m->kind) {
    case MessageKind::Notice:
        request.icon = MessageIcon::Information;
        request.buttons = request.defaultButton = button::Ok;
        dialogs().message(request);
        return level::Notify;
    case MessageKind::Question:
        request.icon = MessageIcon::Exclamation;
        request.buttons = button::Yes | button::No;
        request.defaultButton = button::Yes;
        // Anything but Yes counts as declined.
        return dialogs().message(request) == button::Yes ? level::Benign : level::Cancelled;
    case MessageKind::Fatal:
        request.icon = MessageIcon::Hand;
        request.buttons = request.defaultButton = button::Ok;
        dialogs().message(request);
        std::function<void()> handler;
        {
            // The handler is copied under the lock and called outside it, so it may itself call
            // setFatalHandler() without replacing the function that is running.
            std::lock_guard guard(m_lock);
            handler = m_fatalHandler;
        }
        if (handler)
            handler();
        // Reached when the handler is empty or returns; the default one does not return.
        return level::Fatal;
    }
    return level::Notify;
}

// Stays 0 until the first known message is thrown.
int ErrorClass::lastMessageId() const {
    std::lock_guard guard(m_lock);
    return m_lastId;
}

void ErrorClass::setProcedureName(const QString& name) {
    std::lock_guard guard(m_lock);
    m_procedures.append(name);
}

// A pop on an empty stack is ignored.
void ErrorClass::popProcedureName() {
    std::lock_guard guard(m_lock);
    if (!m_procedures.isEmpty())
        m_procedures.removeLast();
}

QString ErrorClass::procedureName() const {
    std::lock_guard guard(m_lock);
    return m_procedures.isEmpty() ? QString() : m_procedures.last();
}

QStringList ErrorClass::procedureNames() const {
    std::lock_guard guard(m_lock);
    return m_procedures;
}

// An empty function is accepted: a fatal message then just returns 3 to its caller.
void ErrorClass::setFatalHandler(std::function<void()> handler) {
    std::lock_guard guard(m_lock);
    m_fatalHandler = std::move(handler);
}

} // namespace platform
