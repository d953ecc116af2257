/*
 * Copies a folder tree in two passes: the source is first walked into a list of entries, then the
 * list is worked through in order, which lets progress be measured against known totals. A
 * database named in the options goes through SQLite's backup, other files through a chunked read
 * and write. Trouble with a single entry is collected in the result and the copy goes on; a cancel
 * ends it. The order of the list matters, because a folder must stand before its contents.
 */
#include "platform/os/FolderCopy.h"

#include "platform/runtime/Dialogs.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <sqlite3.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform::os {
namespace {

// One read's worth, 1 MiB, and also the distance between two progress reports inside a file.
constexpr qint64 kChunkBytes = 1 << 20;
// Limits only the closing message; the result keeps the whole list.
constexpr int kListedErrors = 10;
// Each try already waits out the busy time-out; a writer that holds the database longer than all of
// them together makes the copy of that one file fail, never the whole backup hang.
constexpr int kBusyTries = 10;
// With ten tries this comes to up to about 20 seconds of waiting for one database.
constexpr int kBusyMilliseconds = 2000;

// Goes through Qt's file name encoding, as toPath() does the other way, so that both sides name
// the same file.
QString toText(const fs::path& p) {
    return QFile::decodeName(QByteArray::fromStdString(p.native()));
}

fs::path toPath(const QString& s) {
    return fs::path(QFile::encodeName(s).toStdString());
}

// Compares names only, without looking at the disk, so both paths must be in the same form: both
// resolved and absolute, or both relative to one root. "/a/b" in "/a" gives "b" and is within;
// "/ab" gives "../ab" and is not. A path is within itself, since the result is then ".".
bool isWithin(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

enum class Kind { Folder, File, Link, Other };

// One item of the source tree, named relative to its root. The size stays 0 for anything but a
// regular file, and for a file whose size could not be read.
struct Entry {
    fs::path relative;
    Kind kind;
    qint64 size = 0;
};

// NotADatabase is kept apart from Failed because copyFile() answers it with a plain copy, while a
// failure is recorded as an error.
enum class Backup { Done, NotADatabase, Failed };

// Copies the database through SQLite's online backup into a temporary file beside the target and
// renames it over the target, so a failed copy never leaves a half-written database behind.
Backup backupDatabase(const fs::path& from, const fs::path& to, QString* error) {
    // Being in the target's own folder keeps the later rename within one file system. The object
    // deletes its file when it goes out of scope, which clears up after each failing return.
    QTemporaryFile temp(toText(to) + QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        *error = temp.errorString();
        return Backup::Failed;
    }
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    // Closing leaves the empty file on disk. SQLite then opens it by name as an empty database, so
    // no create flag is needed below.
    temp.close();

    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    // Read-write, so that a journal left by a crashed writer is rolled back before the copy is taken.
    int rc = sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_open_v2(tempName.constData(), &target, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(target, kBusyMilliseconds);
        if (sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main")) {
            // All pages in one step: one read transaction on the source, so the copy is one state of it.
            // The busy handler's wait is used up once it has given in; it is set again for each try.
            int tries = 0;
            // A step of -1 copies all remaining pages and ends in SQLITE_DONE. Only busy and
            // locked results use up a try; any other error leaves the loop at once.
            do {
                sqlite3_busy_timeout(source, kBusyMilliseconds);
                rc = sqlite3_backup_step(backup, -1);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    ++tries;
            } while ((rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && tries < kBusyTries);
            // Must come before the connections are closed, as an unfinished backup keeps them in
            // use. The step's result stays in rc.
            sqlite3_backup_finish(backup);
        } else {
            // When a backup cannot be started, SQLite leaves the reason in the target connection.
            rc = sqlite3_errcode(target);
        }
    }
    // Closed even when opening failed, since SQLite may hand out a handle along with the error; a
    // null handle is ignored. Both are closed before the rename, so that SQLite is through with
    // the file when it takes its final name.
    sqlite3_close(target);
    sqlite3_close(source);

    // SQLITE_DONE is the only success. A database still busy after the last try ends here as
    // Failed.
    if (rc != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errstr(rc));
        return rc == SQLITE_NOTADB ? Backup::NotADatabase : Backup::Failed;
    }
    std::error_code ec;
    fs::rename(fs::path(tempName.toStdString()), to, ec);
    if (ec) {
        *error = QString::fromStdString(ec.message());
        return Backup::Failed;
    }
    // The file now bears the target's name, so the temporary object must no longer remove
    // anything.
    temp.setAutoRemove(false);
    return Backup::Done;
}

// Holds the state of a single copy. Counts, errors and the "Yes to All" answer pile up in the
// members, so an object serves for one run().
class Copier {
public:
    explicit Copier(const FolderCopyOptions& options) : m_options(options) {}

    FolderCopyResult run(const QString& source, const QString& destination);

private:
    enum class Answer { Replace, Keep, Cancel };

    void scan(const fs::path& relative);
    bool copyEntry(const Entry& entry);
    bool copyFile(const Entry& entry, const fs::path& from, const fs::path& to);
    void copyContents(const Entry& entry, const fs::path& from, const fs::path& to, bool* stop);
    Answer askReplace(const fs::path& relative);
    bool report();
    void fail(const fs::path& relative, const QString& why);
    void message(const QString& text, MessageIcon icon) const;

    // Only a reference: the options must outlive the object.
    const FolderCopyOptions& m_options;
    fs::path m_source;
    fs::path m_destination;
    // The resolved path of the database, or empty when none was named or found; then every regular
    // file is copied as plain bytes.
    fs::path m_database;
    std::vector<fs::path> m_companions; // the database's journal files
    // Each folder is followed directly by everything in it; run() relies on this to skip the
    // contents of a folder it could not make.
    std::vector<Entry> m_entries;
    // Only folders made by this run, so the modes of folders that were there before are left
    // alone.
    std::vector<fs::path> m_createdFolders;
    FolderCopyProgress m_progress;
    FolderCopyResult m_result;
    bool m_replaceAll = false; // the user answered "Yes to All"
};

void Copier::message(const QString& text, MessageIcon icon) const {
    MessageRequest request;
    request.text = messageText(text);
    request.title = m_options.title;
    request.icon = icon;
    request.parent = m_options.dialogParent;
    dialogs().message(request);
}

// Only records the error. Whether the copy goes on is decided by what the caller returns.
void Copier::fail(const fs::path& relative, const QString& why) {
    m_result.errors.append(toText(relative) + QStringLiteral(": ") + why);
}

// Tells whether to go on. A cancel sticks: once it is set, each later call returns false. Without
// a progress callback the user cannot cancel here, only in the replace question.
bool Copier::report() {
    if (m_options.progress && !m_options.progress(m_progress))
        m_result.cancelled = true;
    return !m_result.cancelled;
}

Copier::Answer Copier::askReplace(const fs::path& relative) {
    if (m_replaceAll)
        return Answer::Replace;
    MessageRequest request;
    request.text =
        QStringLiteral("The file %1 already exists in the destination. Replace it?").arg(toText(relative));
    request.title = m_options.title;
    request.icon = MessageIcon::Question;
    request.buttons = button::Yes | button::YesToAll | button::No | button::Cancel;
    request.defaultButton = button::Yes;
    request.parent = m_options.dialogParent;
    switch (dialogs().message(request)) {
    case button::YesToAll:
        m_replaceAll = true;
        return Answer::Replace;
    case button::Yes:
        return Answer::Replace;
    case button::No:
        return Answer::Keep;
    // Any other answer counts as Cancel, so nothing is replaced without a clear yes.
    default:
        return Answer::Cancel;
    }
}

// The whole tree first, so that progress can say how far the copy is. Links are entries of their own
// and never followed, so the walk cannot leave the folder or run in a circle.
void Copier::scan(const fs::path& relative) {
    std::error_code ec;
    fs::directory_iterator it(m_source / relative, ec);
    if (ec) {
        fail(relative, QString::fromStdString(ec.message()));
        return;
    }
    // Gathered and sorted by name first, because the system lists a folder in no particular order.
    std::vector<fs::directory_entry> children;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        children.push_back(*it);
    }
    // A listing that breaks off is recorded, yet the children read up to then are still copied.
    if (ec)
        fail(relative, QString::fromStdString(ec.message()));
    std::sort(children.begin(), children.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

    for (const fs::directory_entry& child : children) {
        // The backup already holds the database's committed content. A journal copied beside it
        // would belong to another state, and SQLite could apply it to the copy. Left out here,
        // these files do not count in the totals either.
        if (std::find(m_companions.begin(), m_companions.end(), child.path()) != m_companions.end())
            continue;
        const fs::path childRelative = relative / child.path().filename();
        // Looks at the link itself, not at its target; otherwise a link to a folder would be
        // walked as a folder.
        const fs::file_status status = child.symlink_status(ec);
        if (fs::is_symlink(status)) {
            m_entries.push_back({childRelative, Kind::Link});
        } else if (fs::is_directory(status)) {
            m_entries.push_back({childRelative, Kind::Folder});
            scan(childRelative);
        } else if (fs::is_regular_file(status)) {
            const auto size = child.file_size(ec);
            m_entries.push_back({childRelative, Kind::File, ec ? 0 : qint64(size)});
        } else {
            m_entries.push_back({childRelative, Kind::Other});
        }
    }
}

// Sets stop only when the user cancels; a read or write error is recorded and leaves it alone, so
// the next file still gets its turn.
void Copier::copyContents(const Entry& entry, const fs::path& from, const fs::path& to, bool* stop) {
    QFile in(toText(from));
    if (!in.open(QIODevice::ReadOnly)) {
        fail(entry.relative, in.errorString());
        return;
    }
    // Writes to a temporary file that takes the target's name in commit(), so a file being
    // replaced stays whole if the copy fails or is cancelled.
    QSaveFile out(toText(to));
    if (!out.open(QIODevice::WriteOnly)) {
        fail(entry.relative, out.errorString());
        return;
    }
    QByteArray buffer(kChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            fail(entry.relative, in.errorString());
            out.cancelWriting();
            return;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            fail(entry.relative, out.errorString());
            out.cancelWriting();
            return;
        }
        m_progress.bytesDone += n;
        // Reports after full chunks only. A file of 2.5 MiB reports twice, after 1 and 2 MiB; one
        // below 1 MiB has just the report copyEntry() makes before it.
        if (n == buffer.size() && !report()) {
            out.cancelWriting();
            *stop = true;
            return;
        }
    }
    if (!out.commit()) {
        fail(entry.relative, out.errorString());
        return;
    }
    // Times and modes as the source has them; a file system that keeps no modes (a thumb drive's)
    // refuses them, which does not make the copy wrong.
    std::error_code ec;
    const auto time = fs::last_write_time(from, ec);
    if (!ec)
        fs::last_write_time(to, time, ec);
    const auto perms = fs::status(from, ec).permissions();
    if (!ec)
        fs::permissions(to, perms, ec);
    ++m_result.filesCopied;
}

// Returns false only for a cancel. A failed file counts as dealt with and returns true.
bool Copier::copyFile(const Entry& entry, const fs::path& from, const fs::path& to) {
    // The database path is resolved while scanned paths do not follow links, so the two match for
    // the real file and not for a link to it.
    if (!m_database.empty() && from == m_database) {
        QString error;
        switch (backupDatabase(from, to, &error)) {
        case Backup::Done: {
            std::error_code ec;
            // The rename kept the temporary file's modes, so the source's are put in their place.
            fs::permissions(to, fs::status(from, ec).permissions(), ec);
            ++m_result.filesCopied;
            m_result.databaseBackedUp = true;
            return true;
        }
        case Backup::NotADatabase:
            break; // not a database after all: copied as it is
        // No plain copy is tried here: reading the file while another process writes it could mix
        // two states of the database.
        case Backup::Failed:
            fail(entry.relative, error);
            return true;
        }
    }
    bool stop = false;
    copyContents(entry, from, to, &stop);
    return !stop;
}

// False when the copy is to stop.
bool Copier::copyEntry(const Entry& entry) {
    const fs::path from = m_source / entry.relative;
    const fs::path to = m_destination / entry.relative;
    std::error_code ec;
    // Taken without following links, so a link whose target is gone still counts as existing.
    const fs::file_status existing = fs::symlink_status(to, ec);
    const bool exists = fs::exists(existing);

    if (entry.kind == Kind::Folder) {
        if (!exists) {
            if (!fs::create_directory(to, ec)) {
                fail(entry.relative, QString::fromStdString(ec.message()));
                return false;
            }
            // The new folder keeps its default modes for now; run() sets the source's at the end.
            m_createdFolders.push_back(entry.relative);
            ++m_result.foldersCreated;
        } else if (!fs::is_directory(existing)) {
            // A link of that name would take the copy out of the destination.
            fail(entry.relative, QStringLiteral("a file of that name is in the destination"));
            return false;
        }
        return true;
    }

    m_progress.current = toText(entry.relative);
    // Asked before every item that is not a folder, so a run of small files can be cancelled
    // between any two of them.
    if (!report())
        return false;
    if (entry.kind == Kind::Other) {
        fail(entry.relative, QStringLiteral("not a file, a folder or a link; not copied"));
        return true;
    }
    if (exists) {
        // A whole folder is never removed to make room for a file or link; the entry is recorded
        // and passed over.
        if (fs::is_directory(existing)) {
            fail(entry.relative, QStringLiteral("a folder of that name is in the destination"));
            return true;
        }
        switch (askReplace(entry.relative)) {
        case Answer::Keep:
            ++m_result.filesKept;
            return true;
        case Answer::Cancel:
            m_result.cancelled = true;
            return false;
        case Answer::Replace:
            break;
        }
        // A link or a special file is replaced itself, never written through.
        if (entry.kind == Kind::Link || !fs::is_regular_file(existing)) {
            // A symlink cannot be created under a name in use, so the old item has to go first. A
            // regular file that gets a regular file is not removed here; the finished copy
            // replaces it.
            if (!fs::remove(to, ec)) {
                fail(entry.relative, QString::fromStdString(ec.message()));
                return true;
            }
        }
    }

    if (entry.kind == Kind::Link) {
        // The link's text is copied as it stands. A relative link is then resolved from its new
        // place, while an absolute one goes on pointing to the same path as before.
        const fs::path target = fs::read_symlink(from, ec);
        if (!ec)
            fs::create_symlink(target, to, ec);
        if (ec)
            fail(entry.relative, QString::fromStdString(ec.message()));
        else
            ++m_result.linksCopied;
        return true;
    }
    return copyFile(entry, from, to);
}

// Settles both paths, finds the database, scans, adds up the totals, copies, and then sets folder
// modes. A bad path or a destination within the source returns before anything is written.
FolderCopyResult Copier::run(const QString& source, const QString& destination) {
    std::error_code ec;
    m_source = fs::canonical(toPath(source), ec);
    if (ec || !fs::is_directory(m_source)) {
        message(QStringLiteral("The folder %1 cannot be read.").arg(source), MessageIcon::Exclamation);
        m_result.errors.append(source + QStringLiteral(": ") +
                               (ec ? QString::fromStdString(ec.message()) : QStringLiteral("not a folder")));
        return m_result;
    }
    // The destination may not exist yet, so only the part that does is resolved. Links in it are
    // followed, which lets the next test see a destination that leads back into the source.
    m_destination = fs::weakly_canonical(fs::absolute(toPath(destination), ec), ec);
    if (ec) {
        m_result.errors.append(destination + QStringLiteral(": ") + QString::fromStdString(ec.message()));
        message(QStringLiteral("The destination folder %1 cannot be used.").arg(destination),
                MessageIcon::Exclamation);
        return m_result;
    }
    // With source /data/a, the destination /data/a/backup is refused, and so is /data/a itself.
    if (isWithin(m_destination, m_source)) {
        m_result.refused = true;
        message(QStringLiteral("The destination folder %1 is inside the folder being copied, %2.|"
                               "The copy would never end: choose a folder outside it.")
                    .arg(destination, toText(m_source)),
                MessageIcon::Exclamation);
        return m_result;
    }

    if (!m_options.databaseFile.isEmpty()) {
        // A relative name is taken from the source folder; an absolute one replaces it, as joining
        // paths does. A name that leads to no regular file is no error.
        const fs::path database = m_source / toPath(m_options.databaseFile);
        m_database = fs::canonical(database, ec);
        if (ec || !fs::is_regular_file(m_database))
            m_database.clear();
        else
            for (const char* suffix : {"-journal", "-wal", "-shm"})
                m_companions.push_back(fs::path(m_database.native() + suffix));
    }

    // Needs the journal names gathered above. The empty path stands for the source folder itself,
    // which gets no entry.
    scan({});
    for (const Entry& e : m_entries) {
        if (e.kind != Kind::Folder) {
            ++m_progress.itemsTotal;
            m_progress.bytesTotal += e.size;
        }
    }
    // Counts links and special files as well as regular files, but no folders.
    m_result.filesTotal = m_progress.itemsTotal;

    if (!fs::is_directory(m_destination) && !fs::create_directories(m_destination, ec)) {
        m_result.errors.append(destination + QStringLiteral(": ") + QString::fromStdString(ec.message()));
    } else {
        std::optional<fs::path> skipped; // a folder that could not be made, and so everything in it
        qint64 bytesBefore = 0;
        for (const Entry& entry : m_entries) {
            // If "a" could not be made, "a/b" and "a/b/c" are each recorded as errors; the first
            // entry outside "a" clears the mark. This works only because a folder's contents
            // follow it without a gap.
            if (skipped && isWithin(entry.relative, *skipped)) {
                fail(entry.relative, QStringLiteral("its folder could not be made"));
            } else {
                skipped.reset();
                if (!copyEntry(entry)) {
                    // copyEntry() returns false both for a cancel and for a folder that could not
                    // be made; this flag tells them apart. After a cancel the files already copied
                    // stay, and the folder modes below are still set.
                    if (m_result.cancelled)
                        break;
                    skipped = entry.relative;
                }
            }
            if (entry.kind != Kind::Folder) {
                ++m_progress.itemsDone;
                bytesBefore += entry.size;
                // Set to the scanned sizes, whatever was really read, so a file that was kept,
                // failed or went through the backup moves progress on by its full share. A kept
                // file of 300 bytes still adds 300.
                m_progress.bytesDone = bytesBefore;
            }
        }
        // Folder modes last: a read-only folder must take its files first.
        for (auto it = m_createdFolders.rbegin(); it != m_createdFolders.rend(); ++it) {
            // Goes backwards, so "a/b" gets its modes before "a"; an "a" closed to searching first
            // would put "a/b" out of reach.
            const auto perms = fs::status(m_source / *it, ec).permissions();
            if (!ec)
                fs::permissions(m_destination / *it, perms, ec);
        }
        // The last word of progress says the copy is through; there is nothing left to cancel.
        if (!m_result.cancelled && m_options.progress) {
            m_progress.current.clear();
            m_options.progress(m_progress);
        }
    }

    if (!m_result.errors.isEmpty()) {
        // With 13 errors the message shows ten and then "... and 3 more".
        QStringList lines = m_result.errors.mid(0, kListedErrors);
        if (m_result.errors.size() > kListedErrors)
            lines.append(QStringLiteral("... and %1 more").arg(m_result.errors.size() - kListedErrors));
        message(QStringLiteral("Some files could not be copied:|") + lines.join(QLatin1Char('|')),
                MessageIcon::Exclamation);
    }
    return m_result;
}

} // namespace

FolderCopyResult copyFolder(const QString& source, const QString& destination,
                            const FolderCopyOptions& options) {
    return Copier(options).run(source, destination);
}

} // namespace platform::os
