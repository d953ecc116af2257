#include "platform/os/ShellOpen.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <mutex>

namespace platform::os {
namespace {

std::mutex g_lock;
ShellCommands g_commands;

// A stuck query must not hang the caller; after this the association counts as unknown.
constexpr int kQueryMilliseconds = 10000;

enum class Association { Found, None, Unknown };

QString findProgram(const QString& program) {
    if (program.contains(QLatin1Char('/'))) {
        QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

// Asks the MIME query for one type; an empty answer means no default program.
Association queryDefault(const QString& program, const QString& mimeType) {
    QProcess query;
    query.setStandardInputFile(QProcess::nullDevice());
    query.start(program, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForStarted())
        return Association::Unknown;
    if (!query.waitForFinished(kQueryMilliseconds)) {
        query.kill();
        query.waitForFinished();
        return Association::Unknown;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return Association::Unknown;
    return query.readAllStandardOutput().trimmed().isEmpty() ? Association::None : Association::Found;
}

// A type is handled when it, or a type it is a kind of (text/x-log of text/plain), has a default
// program: that is how the desktop's own openers choose.
Association associationOf(const QMimeType& type, const QString& queryProgram) {
    if (queryProgram.isEmpty())
        return Association::Unknown;
    QStringList candidates{type.name()};
    for (const QString& ancestor : type.allAncestors())
        if (!candidates.contains(ancestor))
            candidates.append(ancestor);
    for (const QString& candidate : candidates) {
        Association a = queryDefault(queryProgram, candidate);
        if (a != Association::None)
            return a;
    }
    return Association::None;
}

int start(const QString& opener, const QString& target) {
    return QProcess::startDetached(opener, {target}) ? shellopen::Started : shellopen::OutOfResources;
}

} // namespace

ShellCommands setShellCommands(const ShellCommands& commands) {
    std::lock_guard guard(g_lock);
    ShellCommands previous = g_commands;
    g_commands = commands;
    return previous;
}

ShellCommands shellCommands() {
    std::lock_guard guard(g_lock);
    return g_commands;
}

bool isWebAddress(const QString& name) {
    const QUrl url(name, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

int shellOpen(const QString& name) {
    const ShellCommands commands = shellCommands();
    const QString opener = findProgram(commands.opener);

    if (isWebAddress(name))
        return opener.isEmpty() ? shellopen::NoAssociation : start(opener, name);

    if (name.isEmpty())
        return shellopen::FileNotFound;
    const QFileInfo file(name);
    if (!file.exists())
        return QFileInfo(file.absolutePath()).isDir() ? shellopen::FileNotFound : shellopen::PathNotFound;
    if (opener.isEmpty())
        return shellopen::NoAssociation;

    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    if (associationOf(type, findProgram(commands.mimeQuery)) == Association::None)
        return shellopen::NoAssociation;

    // The absolute path, so that a name starting with "-" can never read as an option of the opener.
    return start(opener, file.absoluteFilePath());
}

} // namespace platform::os
