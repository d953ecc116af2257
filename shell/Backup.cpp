#include "shell/Backup.h"

#include "dictionary/DatabaseOwner.h"
#include "platform/os/FolderCopy.h"
#include "platform/os/ProgramPaths.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Fiber.h"
#include "platform/runtime/ThreadContext.h"
#include "platform/ui/WindowManager.h"
#include "shell/Globals.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QProgressDialog>
#include <algorithm>

namespace {

const QString kCaption = QStringLiteral("Backup");
constexpr int kProgressSteps = 1000;
// Long names are shortened in the middle, so the window keeps its width while the copy goes on.
constexpr int kLabelWidth = 400;

QString withoutTrailingBlanks(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

int progressValue(const platform::os::FolderCopyProgress& p) {
    if (p.bytesTotal > 0)
        return int(qMin<qint64>(kProgressSteps, p.bytesDone * kProgressSteps / p.bytesTotal));
    if (p.itemsTotal > 0)
        return qMin(kProgressSteps, p.itemsDone * kProgressSteps / p.itemsTotal);
    return 0;
}

// "Copied all files" only when every file was: a cancelled or failed copy says how far it got.
QString outcomeText(const platform::os::FolderCopyResult& result, const QString& source,
                    const QString& destination) {
    if (result.succeeded())
        return QStringLiteral("Copied all files from |") + source + QStringLiteral("|To |") + destination;
    const int copied = result.filesCopied + result.linksCopied;
    const int notCopied = std::max(0, result.filesTotal - copied - result.filesKept);
    QString text = result.cancelled
                       ? QStringLiteral("The backup was cancelled; it is not complete.|")
                       : QStringLiteral("The backup is not complete: some files could not be copied.|");
    text += QStringLiteral("Copied %1 of %2 files from |").arg(copied).arg(result.filesTotal) + source +
            QStringLiteral("|To |") + destination;
    if (result.filesKept > 0)
        text += QStringLiteral("|Files kept as they were: %1.").arg(result.filesKept);
    if (notCopied > 0)
        text += QStringLiteral("|Files not copied: %1.").arg(notCopied);
    return text;
}

} // namespace

QString BackupSourceFolder(const QString& programPath) {
    // A bare program name says nothing about where the program is: the running file does.
    if (!programPath.contains(QLatin1Char('/')))
        return platform::os::programFolder();
    return QFileInfo(programPath).absolutePath();
}

void Backup(QWidget* parent, const QString& programPath) {
    const QString savedFolder = QDir::currentPath();
    const QString destination =
        withoutTrailingBlanks(platform::dialogs().folder(QString::fromLatin1(BackupFolderTitle)));
    if (!destination.isEmpty()) {
        const QString source = BackupSourceFolder(programPath);

        platform::os::FolderCopyOptions options;
        options.title = kCaption;
        // The database the program has open, wherever it is: when it lies in the folder being copied
        // it is copied through SQLite's backup, consistent even while a list writes to it.
        options.databaseFile = QDir(savedFolder).absoluteFilePath(DatabaseOwner.trimmed());

        // The frame's windows wait for the copy; every other context's windows go on working
        // (a window-modal progress would block every window that stands above the frame).
        const platform::ui::WindowManager::ContextBlocked blocked(platform::ThreadContext::current());
        std::unique_ptr<QProgressDialog> progress;
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            progress = std::make_unique<QProgressDialog>(parent);
            progress->setWindowTitle(kCaption);
            progress->setCancelButtonText(AppTranslator.TranslateText(QStringLiteral("&Cancel")));
            progress->setRange(0, kProgressSteps);
            progress->setMinimumWidth(kLabelWidth + 60);
            progress->setAutoClose(false);
            progress->setAutoReset(false);
            progress->setValue(0);
            // Shown from the start, and the copy's questions and messages stand above it: a window
            // that appeared only later would come up over a question already asked.
            progress->show();
            options.dialogParent = progress.get();
        }
        options.progress = [&progress](const platform::os::FolderCopyProgress& p) {
            if (!progress)
                return true;
            const QFontMetrics metrics(progress->font());
            progress->setLabelText(metrics.elidedText(p.current, Qt::ElideMiddle, kLabelWidth));
            progress->setValue(progressValue(p));
            // The copy runs on the frame's context: the other windows go on between files.
            platform::Fiber::yieldToEventLoop();
            return !progress->wasCanceled();
        };

        const platform::os::FolderCopyResult result = platform::os::copyFolder(source, destination, options);
        progress.reset();

        // A refused copy has said why and copied nothing; any other outcome is told as it is.
        if (!result.refused) {
            platform::MessageRequest done;
            done.text = platform::messageText(outcomeText(result, source, destination));
            done.title = kCaption;
            done.icon =
                result.succeeded() ? platform::MessageIcon::Information : platform::MessageIcon::Exclamation;
            done.buttons = platform::button::Ok;
            done.defaultButton = platform::button::Ok;
            platform::dialogs().message(done);
        }
    }
    QDir::setCurrent(savedFolder);
}
