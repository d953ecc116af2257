#pragma once
// Copies every file and sub-folder of a folder into a destination folder (the program's backup), with
// progress, a question before a file is replaced, and cancel. Links are copied as links and never
// followed; the program's open database is copied through SQLite's online backup, so the copy is
// consistent even while another connection writes to it.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace platform::os {

struct FolderCopyProgress {
    int itemsDone = 0; // files and links finished (copied, kept or failed)
    int itemsTotal = 0;
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0;
    QString current; // the entry being copied, relative to the source folder
};

struct FolderCopyOptions {
    // The title of the questions and messages the copy shows through the dialogs seam.
    QString title = QStringLiteral("Copy");
    // A database file (absolute, or relative to the source folder) to copy with SQLite's online
    // backup; its journal files are not copied, since the backup already holds what they protect.
    QString databaseFile;
    // Called before each entry and as a large file goes on; returning false cancels the copy.
    std::function<bool(const FolderCopyProgress&)> progress;
    // The window those questions and messages stand above (the copy's progress window), so that
    // they are never hidden behind it; nullptr: the window the user is in.
    QWidget* dialogParent = nullptr;
};

struct FolderCopyResult {
    int filesTotal = 0; // files and links in the source
    int filesCopied = 0;
    int linksCopied = 0;
    int foldersCreated = 0;
    int filesKept = 0; // already in the destination, and the user chose not to replace them
    bool databaseBackedUp = false;
    bool cancelled = false;
    bool refused = false; // nothing was copied: the destination lies inside the source
    QStringList errors;   // one line per entry that could not be copied

    bool succeeded() const { return !cancelled && !refused && errors.isEmpty(); }
};

FolderCopyResult copyFolder(const QString& source, const QString& destination,
                            const FolderCopyOptions& options = {});

} // namespace platform::os
