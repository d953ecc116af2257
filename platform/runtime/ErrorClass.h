#pragma once
// The global error object: numbered messages (title, text with tokens, severity) shown through the
// dialogs seam, and the stack of procedure names that every window pushes while it is open.
// It guards itself with its own lock, since every thread context reports through it.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

namespace platform {

// The error state of one thread context.
struct ErrorStatus {
    int errorCode = 0;
    QString errorText;
    QString fileLabel;
};

enum class MessageKind { Notice, Question, Fatal };

struct NumberedMessage {
    int id = 0;
    MessageKind kind = MessageKind::Notice;
    QString title;
    QString text; // tokens %File, %ErrorText, %Key, %Message
};

// Values for the tokens of one message.
struct MessageArgs {
    QString file;      // %File: a table's label
    QString errorText; // %ErrorText: the driver's text of the failure
    QString key;       // %Key: a key's label
    QString message;   // %Message: the message's own text
};

class ErrorClass {
public:
    ErrorClass();

    void init(ErrorStatus* mainStatus);
    void kill();

    // Shows message id. Returns: a notice 5 (level::Notify); a question 0 for Yes, 4 for No;
    // a fatal message 3 after the fatal handler ran (which ends the program unless a test replaced it).
    int throwMessage(int id, const MessageArgs& args = {});
    // The text of message id with its tokens filled (the fatal suffix included), as it is shown.
    QString messageText(int id, const MessageArgs& args = {}) const;
    const NumberedMessage* find(int id) const;
    int lastMessageId() const;

    void setProcedureName(const QString& name);
    void popProcedureName();
    QString procedureName() const;
    QStringList procedureNames() const;

    // What a fatal message does after OK; by default the process ends with exit code 3.
    void setFatalHandler(std::function<void()> handler);

    static const QString FatalSuffix;

private:
    mutable std::recursive_mutex m_lock;
    QHash<int, NumberedMessage> m_messages;
    QStringList m_procedures;
    ErrorStatus* m_mainStatus = nullptr;
    int m_lastId = 0;
    std::function<void()> m_fatalHandler;
};

} // namespace platform
