#pragma once
// A Dialogs implementation for tests: answers from a script, in order, and records what was asked,
// so that a test can assert the exact title, text, icon and buttons. Installs itself while it lives.
// A question (a message with more than one button) that finds no answer scripted is reported to the
// unscripted handler (the test set-up makes it a test failure naming the question) and gets its
// default button; a message with OK only is answered OK.

#include "platform/runtime/Dialogs.h"

#include <QList>
#include <QVariant>
#include <functional>

namespace platform {

class ScriptedDialogs final : public Dialogs {
public:
    enum class Kind { Message, SaveFile, OpenFile, Folder, Calendar, PrintSetup };

    struct Asked {
        Kind kind;
        MessageRequest message; // for Message
        FileRequest file;       // for SaveFile / OpenFile
        QString title;          // for Folder / Calendar
        int dayNumber = 0;      // for Calendar
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Answers are taken in order. A message takes an int button; a file or folder a QString;
    // a calendar an int day number or an invalid QVariant for "closed without a choice".
    // An action runs when its turn comes (for example to look at a window while a dialog is up)
    // and its return value is the answer.
    void answer(const QVariant& value) { m_script.append({value, {}}); }
    void answerWith(std::function<QVariant(const Asked&)> action) {
        m_script.append({{}, std::move(action)});
    }

    // Called with the question's title and text when a question finds no answer scripted.
    // Returns the handler it replaces.
    using UnscriptedHandler = std::function<void(const QString& question)>;
    static UnscriptedHandler setUnscriptedHandler(UnscriptedHandler handler);

    const QList<Asked>& asked() const { return m_asked; }
    QList<Asked> messages() const;
    void clear() {
        m_asked.clear();
        m_script.clear();
    }
    int pending() const { return int(m_script.size()); }
    int busyChanges() const { return m_busyChanges; }
    bool busy() const { return m_busy; }

    int message(const MessageRequest& request) override;
    QString saveFileName(const FileRequest& request) override;
    QString openFileName(const FileRequest& request) override;
    QString folder(const QString& title) override;
    std::optional<int> calendar(const QString& title, int dayNumber) override;
    void printSetup() override;
    void setBusy(bool busy) override;

private:
    struct Step {
        QVariant value;
        std::function<QVariant(const Asked&)> action;
    };
    QVariant next(const Asked& asked, const QVariant& fallback);

    QList<Asked> m_asked;
    QList<Step> m_script;
    Dialogs* m_previous = nullptr;
    int m_busyChanges = 0;
    bool m_busy = false;
};

} // namespace platform
