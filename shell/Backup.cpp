#include "shell/Backup.h"

#include "dictionary/DatabaseOwner.h"
#include "platform/os/FolderCopy.h"
#include "platform/os/ProgramPaths.h"
#include "platform/runtime/Dialogs.h"
#include "shell/Globals.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QProgressDialog>

namespace {

const QString kCaption = QStringLiteral("Backup");
constexpr int kProgressSteps = 1000;
// A copy that is through sooner than this shows no progress window at all.
constexpr int kProgressDelayMs = 400;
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

        std::unique_ptr<QProgressDialog> progress;
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            progress = std::make_unique<QProgressDialog>(parent);
            progress->setWindowTitle(kCaption);
            progress->setWindowModality(Qt::WindowModal);
            progress->setCancelButtonText(AppTranslator.TranslateText(QStringLiteral("&Cancel")));
            progress->setRange(0, kProgressSteps);
            progress->setMinimumDuration(kProgressDelayMs);
            progress->setMinimumWidth(kLabelWidth + 60);
            progress->setAutoClose(false);
            progress->setAutoReset(false);
            progress->setValue(0);
        }
        options.progress = [&progress](const platform::os::FolderCopyProgress& p) {
            if (!progress)
                return true;
            const QFontMetrics metrics(progress->font());
            progress->setLabelText(metrics.elidedText(p.current, Qt::ElideMiddle, kLabelWidth));
            progress->setValue(progressValue(p));
            QCoreApplication::processEvents();
            return !progress->wasCanceled();
        };

        platform::os::copyFolder(source, destination, options);
        progress.reset();

        // Shown whatever the copy's outcome: the copy has said already what went wrong, if anything.
        platform::MessageRequest done;
        done.text = platform::messageText(QStringLiteral("Copied all files from |") + source +
                                          QStringLiteral("|To |") + destination);
        done.title = kCaption;
        done.icon = platform::MessageIcon::Information;
        done.buttons = platform::button::Ok;
        done.defaultButton = platform::button::Ok;
        platform::dialogs().message(done);
    }
    QDir::setCurrent(savedFolder);
}
