/*
 * Joins the shell's reason, the full target and a translated hint into one exclamation message
 * with a single OK button.
 */
#include "shell/OpenFailureNotice.h"

#include "platform/os/ShellOpen.h"
#include "platform/runtime/Dialogs.h"
#include "shell/Globals.h"

#include <QDir>

void showOpenFailure(const QString& name, const QString& why) {
    if (why.trimmed().isEmpty())
        return;
    // A web address stays as given, while a relative file name is completed from the folder that
    // is current now, not when the open was tried.
    const QString target = platform::os::isWebAddress(name) ? name : QDir::current().absoluteFilePath(name);
    platform::MessageRequest message;
    message.title = AppTranslator.TranslateText(QStringLiteral("Cannot Open"));
    // The shell's own texts are never translated.
    message.text = platform::messageText(
        why + QStringLiteral(":|") + target + QStringLiteral("||") +
        AppTranslator.TranslateText(QStringLiteral("Open it by hand with a program of your choice.")));
    message.icon = platform::MessageIcon::Exclamation;
    message.buttons = platform::button::Ok;
    message.defaultButton = platform::button::Ok;
    platform::dialogs().message(message);
}
