#pragma once
// The one seam through which every message box, question, file and folder dialog, calendar and
// print set-up is asked. The program installs the Qt implementation; tests install ScriptedDialogs.

#include <QString>
#include <optional>

class QWidget;

namespace platform {

enum class MessageIcon { None, Information, Exclamation, Question, Hand };

// Buttons, combinable; the answer of message() is one of them.
namespace button {
constexpr int Ok = 1;
constexpr int Yes = 2;
constexpr int No = 4;
constexpr int Cancel = 8;
constexpr int YesToAll = 16; // yes, and to the same question for the rest of this operation
} // namespace button

struct MessageRequest {
    QString text; // "|" already turned into line breaks
    QString title;
    MessageIcon icon = MessageIcon::None;
    int buttons = button::Ok;
    int defaultButton = button::Ok;
    // The window the message stands above and belongs to (a progress window that asks); nullptr:
    // the window the user is in.
    QWidget* parent = nullptr;
};

struct FileRequest {
    QString title;
    QString initialName;
    QString filter; // "Description|*.a;*.b"
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual int message(const MessageRequest& request) = 0;
    // The chosen path, or an empty text when the user cancelled.
    virtual QString saveFileName(const FileRequest& request) = 0;
    virtual QString openFileName(const FileRequest& request) = 0;
    virtual QString folder(const QString& title) = 0;
    // A day number, or nothing when the calendar was closed without a choice.
    virtual std::optional<int> calendar(const QString& title, int dayNumber) = 0;
    virtual void printSetup() = 0;
    // The busy cursor of a long operation (a no-op where there is no screen).
    virtual void setBusy(bool busy) = 0;
};

// The installed implementation; never null (a silent one answers until one is installed).
Dialogs& dialogs();
// Installs d (not owned) and returns the one it replaces; nullptr restores the silent one.
Dialogs* installDialogs(Dialogs* d);

// A message text of the platform: "|" starts a new line.
QString messageText(const QString& text);

} // namespace platform
