/*
 * Runs copyFolder on real files and links in a temporary folder and compares what it leaves on
 * disk, and the counts it returns, with the source. Each case builds its own source and has
 * ScriptedDialogs in place before the copy, so that questions get scripted answers and messages
 * can be read back; answers must be queued before the call. The progress callback is the other way
 * to steer a copy: returning false from it cancels. The database case also writes from a second
 * thread, which must be joined before the checks begin.
 */
#include "platform/os/FolderCopy.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <sqlite3.h>
#include <thread>

namespace fs = std::filesystem;
using namespace platform::os;
using platform::ScriptedDialogs;

namespace {

// Goes through QFile::encodeName so that std::filesystem and Qt use the same bytes for a file's
// name.
fs::path path(const QString& s) {
    return fs::path(QFile::encodeName(s).toStdString());
}

// Makes the parent folders first, so a test can name a nested file directly. A failed check here
// marks the test as failed but returns from this helper only; the calling test runs on.
void writeFile(const QString& file, const QByteArray& data) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

// A file that cannot be opened reads as empty, the same as an empty file. The tests therefore
// expect non-empty contents, which a missing copy cannot match.
QByteArray readFile(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts upwards as text, "0 1 2 ...", until the size reaches 3 MiB + 5 = 3,145,733 bytes. The
// last number, 465263, takes it to 3,145,738. The text differs all along its length, so a chunk
// that was lost, repeated or misplaced would show in a comparison.
QByteArray bigContent() {
    QByteArray data;
    for (int i = 0; data.size() < 3 * 1024 * 1024 + 5; ++i)
        data += QByteArray::number(i) + ' ';
    return data;
}

// A program folder as the backup finds it: files, hidden files, nested and empty folders, a link to a
// file beside it, a link out of the folder and a link to nothing.
struct ProgramFolder {
    // The tests rely on these totals: four files, three folders below the root (sub, sub/deeper,
    // empty) and three links. The file in outside belongs to none of them. An entry added here
    // changes the expected counts.
    explicit ProgramFolder(const QString& base) : root(base + "/program"), outside(base + "/outside") {
        writeFile(root + "/kestrova", "program");
        writeFile(root + "/.hidden", "hidden");
        writeFile(root + "/sub/b.bin", bigContent());
        writeFile(root + "/sub/deeper/c.txt", "deep");
        QDir().mkpath(root + "/empty");
        writeFile(outside + "/secret.txt", "secret");
        // The target is relative, so it is resolved from the link's own folder: the copied link
        // leads to the copied program, not back to the source.
        fs::create_symlink("kestrova", path(root + "/link-to-program"));
        fs::create_symlink(path(outside), path(root + "/outside"));
        // create_symlink does not look at its target, so a link to a missing name can be made.
        fs::create_symlink("nowhere", path(root + "/dangling"));
        QFile::setPermissions(root + "/kestrova", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString root;
    QString outside;
};

} // namespace

class FolderCopyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copiesEveryFileFolderAndLink();
    void refusesADestinationInsideTheSource_data();
    void refusesADestinationInsideTheSource();
    void asksBeforeReplacing_data();
    void asksBeforeReplacing();
    void replacesALinkWithoutWritingThroughIt();
    void neverWritesThroughALinkInTheDestination();
    void cancelStopsInTheMiddleOfAFile();
    void copiesTheOpenDatabaseConsistently();
    void aDatabaseNameThatIsNoDatabaseIsCopiedAsItIs();
};

void FolderCopyTest::copiesEveryFileFolderAndLink() {
    testsupport::TempFolder tmp;
    ScriptedDialogs dialogs;
    ProgramFolder program(tmp.path());
    const QString dest = tmp.file("backup/kestrova"); // made as needed

    QList<FolderCopyProgress> seen;
    FolderCopyOptions options;
    // Returning true lets the copy go on; the reports are kept so that the last one can be checked
    // against the totals.
    options.progress = [&](const FolderCopyProgress& p) {
        seen.append(p);
        return true;
    };
    const FolderCopyResult result = copyFolder(program.root, dest, options);

    QVERIFY(result.succeeded());
    QVERIFY(dialogs.asked().isEmpty());
    QCOMPARE(result.filesCopied, 4);
    QCOMPARE(result.linksCopied, 3);
    QCOMPARE(result.foldersCreated, 3); // sub, sub/deeper, empty
    for (const char* file : {"kestrova", ".hidden", "sub/b.bin", "sub/deeper/c.txt"})
        QCOMPARE(readFile(dest + "/" + file), readFile(program.root + "/" + file));
    QVERIFY(QFileInfo(dest + "/empty").isDir());
    QVERIFY(QFileInfo(dest + "/kestrova").isExecutable());
    // The copy keeps the modification time of the source, not the time of the backup.
    QCOMPARE(fs::last_write_time(path(dest + "/sub/b.bin")),
             fs::last_write_time(path(program.root + "/sub/b.bin")));

    // Links stay links with their own targets; the one out of the folder is not followed.
    for (const char* link : {"link-to-program", "outside", "dangling"}) {
        // symlink_status looks at the entry itself. A check that followed the link would fail for
        // the dangling one and would accept a real folder in place of "outside".
        QVERIFY2(fs::is_symlink(fs::symlink_status(path(dest + "/" + link))), link);
        QCOMPARE(fs::read_symlink(path(dest + "/" + link)),
                 fs::read_symlink(path(program.root + "/" + link)));
    }

    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last().itemsDone, seen.last().itemsTotal);
    // Four files and three links make seven items; folders are not counted.
    QCOMPARE(seen.last().itemsTotal, 7);
    QCOMPARE(seen.last().bytesDone, seen.last().bytesTotal);
    // The three small files hold "program", "hidden" and "deep", 7 + 6 + 4 bytes. Links add
    // nothing, so the total is 3,145,738 + 17 = 3,145,755.
    QCOMPARE(seen.last().bytesTotal, qint64(readFile(program.root + "/sub/b.bin").size() + 7 + 6 + 4));
}

void FolderCopyTest::refusesADestinationInsideTheSource_data() {
    QTest::addColumn<QString>("destination"); // relative to the test folder
    QTest::newRow("the source itself") << "program";
    QTest::newRow("an existing sub-folder") << "program/sub";
    QTest::newRow("a new folder below") << "program/new/deeper";
    // The link made in the test leads to program/sub, so this destination is really
    // program/sub/backup although its spelling does not mention the source.
    QTest::newRow("through a link that leads inside") << "into-program/backup";
    // Resolves to program/backup, still inside the source.
    QTest::newRow("spelt with dot-dot") << "program/sub/../backup";
}

void FolderCopyTest::refusesADestinationInsideTheSource() {
    QFETCH(QString, destination);
    testsupport::TempFolder tmp;
    ScriptedDialogs dialogs;
    ProgramFolder program(tmp.path());
    fs::create_symlink(path(program.root + "/sub"), path(tmp.file("into-program")));

    const FolderCopyResult result = copyFolder(program.root, tmp.file(destination));

    QVERIFY(result.refused);
    QVERIFY(!result.succeeded());
    QCOMPARE(result.filesCopied, 0);
    // The refusal has to come before any folder is made, so none of the rows may leave its
    // destination behind.
    QVERIFY(!QFileInfo::exists(program.root + "/new"));
    QVERIFY(!QFileInfo::exists(program.root + "/backup"));
    QVERIFY(!QFileInfo::exists(program.root + "/sub/backup"));
    const QList<ScriptedDialogs::Asked> messages = dialogs.messages();
    QCOMPARE(messages.size(), 1);
    const platform::MessageRequest& m = messages.first().message;
    QCOMPARE(m.icon, platform::MessageIcon::Exclamation);
    QCOMPARE(m.buttons, platform::button::Ok);
    QVERIFY2(m.text.contains("is inside the folder being copied") && m.text.contains("would never end"),
             qPrintable(m.text));
}

// The files are taken in the order a.txt, b.txt, c.txt. Only a.txt and c.txt exist in the
// destination, so b.txt raises no question and shows whether the copy went on after the first
// answer.
void FolderCopyTest::asksBeforeReplacing_data() {
    QTest::addColumn<QList<int>>("answers"); // to the questions before a.txt and c.txt
    QTest::addColumn<int>("asked");
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<bool>("bCopied");
    QTest::addColumn<QByteArray>("c");
    const int yes = platform::button::Yes, no = platform::button::No;
    QTest::newRow("yes, yes") << QList<int>{yes, yes} << 2 << QByteArray("new a") << true
                              << QByteArray("new c");
    QTest::newRow("yes to all asks once")
        << QList<int>{platform::button::YesToAll} << 1 << QByteArray("new a") << true << QByteArray("new c");
    // No keeps one file and does not end the copy: b.txt is still copied and c.txt gets its own
    // question.
    QTest::newRow("no, yes") << QList<int>{no, yes} << 2 << QByteArray("old a") << true
                             << QByteArray("new c");
    // Cancel at a.txt ends everything, so b.txt does not appear and c.txt keeps its old text.
    QTest::newRow("cancel") << QList<int>{platform::button::Cancel} << 1 << QByteArray("old a") << false
                            << QByteArray("old c");
}

void FolderCopyTest::asksBeforeReplacing() {
    QFETCH(QList<int>, answers);
    QFETCH(int, asked);
    QFETCH(QByteArray, a);
    QFETCH(bool, bCopied);
    QFETCH(QByteArray, c);
    testsupport::TempFolder tmp;
    ScriptedDialogs dialogs;
    writeFile(tmp.file("src/a.txt"), "new a");
    writeFile(tmp.file("src/b.txt"), "b");
    writeFile(tmp.file("src/c.txt"), "new c");
    writeFile(tmp.file("dst/a.txt"), "old a");
    writeFile(tmp.file("dst/c.txt"), "old c");
    // Queued before the copy starts, because copyFolder asks its questions while it runs and
    // returns only when it is done.
    for (int answer : answers)
        dialogs.answer(answer);
    QWidget* const parent = reinterpret_cast<QWidget*>(&dialogs); // only compared, never used
    FolderCopyOptions options;
    options.title = QStringLiteral("Backup");
    options.dialogParent = parent;

    const FolderCopyResult result = copyFolder(tmp.file("src"), tmp.file("dst"), options);

    const QList<ScriptedDialogs::Asked> messages = dialogs.messages();
    QCOMPARE(messages.size(), asked);
    // The first question is about a.txt in every row, so one set of expectations serves them all.
    const platform::MessageRequest& m = messages.first().message;
    QCOMPARE(m.title, QStringLiteral("Backup"));
    QCOMPARE(m.text, QStringLiteral("The file a.txt already exists in the destination. Replace it?"));
    QCOMPARE(m.icon, platform::MessageIcon::Question);
    QCOMPARE(m.buttons, platform::button::Yes | platform::button::YesToAll | platform::button::No |
                            platform::button::Cancel);
    QCOMPARE(m.parent, parent);

    QCOMPARE(readFile(tmp.file("dst/a.txt")), a);
    QCOMPARE(QFileInfo::exists(tmp.file("dst/b.txt")), bCopied);
    QCOMPARE(readFile(tmp.file("dst/c.txt")), c);
    const bool cancelled = answers.first() == platform::button::Cancel;
    QCOMPARE(result.cancelled, cancelled);
    // The total covers all three source files even when the copy is cancelled before the first.
    QCOMPARE(result.filesTotal, 3);
    // Looking at the first answer is enough, because no row says No to the second question. For
    // "no, yes" this gives 1 kept and 3 - 1 = 2 copied.
    QCOMPARE(result.filesKept, answers.first() == platform::button::No ? 1 : 0);
    QCOMPARE(result.filesCopied, cancelled ? 0 : 3 - result.filesKept);
}

void FolderCopyTest::replacesALinkWithoutWritingThroughIt() {
    testsupport::TempFolder tmp;
    ScriptedDialogs dialogs;
    writeFile(tmp.file("src/a.txt"), "new");
    writeFile(tmp.file("elsewhere.txt"), "elsewhere");
    QDir().mkpath(tmp.file("dst"));
    fs::create_symlink(path(tmp.file("elsewhere.txt")), path(tmp.file("dst/a.txt")));
    dialogs.answer(platform::button::Yes);

    QVERIFY(copyFolder(tmp.file("src"), tmp.file("dst")).succeeded());

    // Reading dst/a.txt would give "new" even through a surviving link, so the entry itself is
    // checked first, and the link's old target afterwards.
    QVERIFY(!fs::is_symlink(fs::symlink_status(path(tmp.file("dst/a.txt")))));
    QCOMPARE(readFile(tmp.file("dst/a.txt")), QByteArray("new"));
    QCOMPARE(readFile(tmp.file("elsewhere.txt")), QByteArray("elsewhere"));
}

void FolderCopyTest::neverWritesThroughALinkInTheDestination() {
    testsupport::TempFolder tmp;
    ScriptedDialogs dialogs;
    writeFile(tmp.file("src/sub/inner.txt"), "inner");
    writeFile(tmp.file("src/top.txt"), "top");
    QDir().mkpath(tmp.file("elsewhere"));
    QDir().mkpath(tmp.file("dst"));
    // Left by an earlier backup of a folder whose "sub" was a link.
    fs::create_symlink(path(tmp.file("elsewhere")), path(tmp.file("dst/sub")));

    // No answer is queued, as nothing here should need one: the link standing where the folder
    // "sub" belongs is reported as an error, and the copy continues with top.txt.
    const FolderCopyResult result = copyFolder(tmp.file("src"), tmp.file("dst"));

    QVERIFY(QDir(tmp.file("elsewhere")).isEmpty());
    QCOMPARE(readFile(tmp.file("dst/top.txt")), QByteArray("top"));
    QCOMPARE(result.errors.size(), 2); // the folder, and the file that would have gone into it
    QVERIFY(result.errors.first().startsWith("sub: "));
    // Both errors are gathered into a single message at the end.
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY(dialogs.messages().first().message.text.startsWith("Some files could not be copied:\nsub: "));
}

void FolderCopyTest::cancelStopsInTheMiddleOfAFile() {
    testsupport::TempFolder tmp;
    ScriptedDialogs dialogs;
    ProgramFolder program(tmp.path());
    const QString dest = tmp.file("backup");
    FolderCopyOptions options;
    // -1 means that no report for the big file has come yet; 0 could be a real byte count.
    qint64 bytesBeforeBig = -1;
    options.progress = [&](const FolderCopyProgress& p) {
        if (p.current != "sub/b.bin")
            return true;
        // The first report for the big file fixes the starting count and lets the copy go on. If
        // that is 13, reports of 13 return true and the first higher one returns false, with most
        // of the 3 MiB still to come.
        if (bytesBeforeBig < 0)
            bytesBeforeBig = p.bytesDone;
        return p.bytesDone == bytesBeforeBig; // cancel after its first chunk
    };

    const FolderCopyResult result = copyFolder(program.root, dest, options);

    QVERIFY(result.cancelled);
    QVERIFY(!result.succeeded());
    QVERIFY(QFileInfo::exists(dest + "/kestrova"));
    // Neither the half-copied file nor its temporary file is left, and nothing after it is copied.
    QCOMPARE(QDir(dest + "/sub").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    QVERIFY(dialogs.asked().isEmpty());
}

void FolderCopyTest::copiesTheOpenDatabaseConsistently() {
    testsupport::TempFolder tmp;
    ScriptedDialogs dialogs;
    const QString db = tmp.file("program/sqlite.db");
    QDir().mkpath(tmp.file("program"));
    writeFile(tmp.file("program/Kestrova.INI"), "[Language]\nLanguage=English\n");

    auto exec = [](sqlite3* c, const char* sql) { return sqlite3_exec(c, sql, nullptr, nullptr, nullptr); };
    sqlite3* setup = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &setup), SQLITE_OK);
    QCOMPARE(exec(setup, "CREATE TABLE a(id INTEGER PRIMARY KEY, v TEXT);"
                         "CREATE TABLE b(id INTEGER PRIMARY KEY, v TEXT);"),
             SQLITE_OK);
    // Fills both tables with the same 3000 rows in one transaction. From here on, equal row counts
    // in a and b are the sign of a consistent state.
    QCOMPARE(
        exec(
            setup,
            "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000) "
            "INSERT INTO a(v) SELECT hex(randomblob(100)) FROM n; INSERT INTO b(v) SELECT v FROM a; COMMIT;"),
        SQLITE_OK);
    sqlite3_close(setup);

    // Another window writes all the time: each of its transactions adds one row to both tables.
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    std::atomic<bool> writerFailed{false};
    // The writer opens its own connection, so it meets the copy through SQLite's file locks as
    // another program would.
    std::thread writer([&] {
        sqlite3* c = nullptr;
        if (sqlite3_open(QFile::encodeName(db).constData(), &c) != SQLITE_OK) {
            writerFailed = true;
            return;
        }
        // Waits up to two seconds for a lock before a statement fails as busy.
        sqlite3_busy_timeout(c, 2000);
        while (!stop) {
            // The UPDATE rewrites a random row among ids 1 to 3000, so changes fall across the
            // file and not just at its end. sqlite3_exec stops at the first error, which can leave
            // the transaction open; the ROLLBACK clears it so that the next BEGIN can work.
            if (exec(c, "BEGIN IMMEDIATE; INSERT INTO a(v) VALUES (hex(randomblob(500)));"
                        "UPDATE a SET v = hex(randomblob(100)) WHERE id = abs(random()) % 3000 + 1;"
                        "INSERT INTO b(v) VALUES ('x'); COMMIT;") == SQLITE_OK)
                ++commits;
            else
                exec(c, "ROLLBACK;");
        }
        sqlite3_close(c);
    });
    // Makes sure the writer is busy before the copy starts. The failure flag ends the wait if the
    // database could not be opened, since commits would then stay at 0.
    while (commits < 20 && !writerFailed)
        std::this_thread::yield();

    FolderCopyOptions options;
    options.databaseFile = "sqlite.db";
    const FolderCopyResult result = copyFolder(tmp.file("program"), tmp.file("backup"), options);
    const int commitsDuringCopy = commits;
    // Stopped and joined before any check: a failing check returns from the test, and destroying a
    // thread that is still joinable terminates the program.
    stop = true;
    writer.join();

    QVERIFY(!writerFailed);
    QVERIFY(commitsDuringCopy >= 20);
    QVERIFY2(result.succeeded(), qPrintable(result.errors.join('\n')));
    QVERIFY(result.databaseBackedUp);
    QCOMPARE(result.filesCopied, 2);
    QVERIFY(!QFileInfo::exists(tmp.file("backup/sqlite.db-journal")));

    sqlite3* copy = nullptr;
    // Read-only, so that the checks cannot alter the copy.
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(tmp.file("backup/sqlite.db")).constData(), &copy,
                             SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    // Gives the first column of the first row as text, or an empty string if the query fails,
    // which toInt() turns into 0.
    auto single = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        QString out;
        if (sqlite3_prepare_v2(copy, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    };
    QCOMPARE(single("PRAGMA integrity_check"), QStringLiteral("ok"));
    const int rowsA = single("SELECT count(*) FROM a").toInt();
    QCOMPARE(single("SELECT count(*) FROM b").toInt(), rowsA); // one state of the database, not a mix
    // The 3000 initial rows plus the 20 commits awaited before the copy began; later commits may
    // add more.
    QVERIFY(rowsA >= 3000 + 20);
    sqlite3_close(copy);
}

void FolderCopyTest::aDatabaseNameThatIsNoDatabaseIsCopiedAsItIs() {
    testsupport::TempFolder tmp;
    ScriptedDialogs dialogs;
    // Longer than the 16-byte signature that begins an SQLite file, but without it, so the content
    // and not the size shows that this is no database.
    writeFile(tmp.file("program/sqlite.db"),
              "not a database at all, just text that is long enough to look at");
    FolderCopyOptions options;
    options.databaseFile = "sqlite.db";

    const FolderCopyResult result = copyFolder(tmp.file("program"), tmp.file("backup"), options);

    QVERIFY(result.succeeded());
    QVERIFY(!result.databaseBackedUp);
    QCOMPARE(readFile(tmp.file("backup/sqlite.db")), readFile(tmp.file("program/sqlite.db")));
}

// No GUI application is created, so nothing in these tests may need a real widget.
QTEST_GUILESS_MAIN(FolderCopyTest)
#include "FolderCopyTest.moc"
