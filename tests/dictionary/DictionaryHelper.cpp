// A second program on the same database, for the tests that need one:
//   insert <folder> <count> <tag> <total>  numbers and writes <count> items, then reads until it sees <total>
//   lock <folder>                          holds a write lock until its standard input closes
//   delete-loop <folder>                   deletes items with their notes and photos, one by one
//   keep-writing <folder> <ms>             commits one change after another to item 1 for <ms>
//   take-numbers <folder> <count> <tag>    once a file "go" exists, adds <count> items with two notes
//                                          each (text <tag>), and between the notes deletes every
//                                          blank (reserved) item not its own, as a careless program would

#include "dictionary/Dictionary.h"
#include "platform/data/View.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "tests/dictionary/DictionaryFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <sqlite3.h>

namespace {

QElapsedTimer g_running; // since the program started, for the reports of a failure

void say(const QString& line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// Tells on standard error why a step failed: the driver's last error and the messages shown, so
// that a test that sees this program end early can report the cause.
int failed(int code, const QString& step, platform::ThreadContext& ctx,
           const platform::ScriptedDialogs& dialogs) {
    const platform::ErrorStatus* e = ctx.ThreadErrorStatus.get();
    std::fprintf(stderr, "%s\n",
                 qPrintable(QStringLiteral("helper: %1 failed (exit %2) after %6 ms: error %3 \"%4\" on %5")
                                .arg(step)
                                .arg(code)
                                .arg(e ? e->errorCode : 0)
                                .arg(e ? e->errorText : QString(), e ? e->fileLabel : QString())
                                .arg(g_running.elapsed())));
    for (const platform::ScriptedDialogs::Asked& a : dialogs.asked())
        if (a.kind == platform::ScriptedDialogs::Kind::Message)
            std::fprintf(stderr, "helper: message \"%s\"\n", qPrintable(a.message.text));
    std::fflush(stderr);
    return code;
}

int insertItems(int count, const QString& tag, int total) {
    platform::ScriptedDialogs dialogs;
    int retries = 0;
    testsupport::TestContext c;
    dictionary::Tables& t = c.t();
    if (t.Relate_LogData->open() != platform::level::Benign)
        return failed(2, QStringLiteral("open"), c.ctx(), dialogs);
    for (int i = 0; i < count; ++i) {
        // Message 38 (three numbering attempts failed in a row): try again.
        dialogs.answerWith([&](const platform::ScriptedDialogs::Asked&) {
            ++retries;
            return QVariant(platform::button::Yes);
        });
        if (t.Access_LogData->primeRecord() != platform::level::Benign)
            return failed(3, QStringLiteral("numbering"), c.ctx(), dialogs);
        t.LogData.record.TYPE = tag;
        t.LogData.record.SERIAL = QString::number(i);
        if (t.Access_LogData->insert() != platform::level::Benign)
            return failed(4, QStringLiteral("insert"), c.ctx(), dialogs);
        say(QStringLiteral("n %1").arg(t.LogData.record.ID.get()));
        dialogs.clear();
    }
    platform::View view(t.LogData);
    int seen = 0;
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        seen = view.readAll([](const platform::Record&, const platform::Position&) { return true; });
        if (seen >= total)
            break;
        QThread::msleep(20);
    }
    say(QStringLiteral("seen %1").arg(seen));
    say(QStringLiteral("asked %1").arg(retries));
    t.Relate_LogData->close();
    return 0;
}

int holdLock() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2("sqlite.db", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 2;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return 3;
    say(QStringLiteral("locked"));
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    in.readAll(); // until the test closes our input
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

// Like a program writing row after row: one commit right after the other, each holding the lock
// through its syncs, so that another connection finds the file free only between two of them.
int keepWriting(int milliseconds) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2("sqlite.db", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 2;
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* change = nullptr;
    if (sqlite3_prepare_v2(db, "UPDATE LogData SET PRICE = ?1 WHERE ID = 1", -1, &change, nullptr) !=
        SQLITE_OK)
        return 3;
    const QDeadlineTimer deadline(milliseconds);
    int commits = 0;
    while (!deadline.hasExpired()) {
        sqlite3_bind_int(change, 1, commits);
        const int rc = sqlite3_step(change);
        sqlite3_reset(change);
        if (rc != SQLITE_DONE)
            return 4;
        if (commits++ == 0)
            say(QStringLiteral("writing"));
    }
    sqlite3_finalize(change);
    sqlite3_close(db);
    say(QStringLiteral("commits %1").arg(commits));
    return 0;
}

int deleteLoop() {
    testsupport::TestContext c;
    dictionary::Tables& t = c.t();
    if (t.Relate_LogData->open() != platform::level::Benign)
        return 2;
    platform::View view(t.LogData);
    for (;;) {
        platform::Position first;
        view.read({}, platform::View::Direction::Forward, 1,
                  [&](const platform::Record&, const platform::Position& p) {
                      first = p;
                      return true;
                  });
        if (first.isNull())
            break;
        if (t.Access_LogData->reget(first) != platform::level::Benign ||
            t.Relate_LogData->deleteRecord(false) != platform::level::Benign)
            return 3;
        say(QStringLiteral("deleted %1").arg(first.primary().toInt()));
    }
    t.Relate_LogData->close();
    return 0;
}

int takeNumbers(int count, const QString& tag) {
    platform::ScriptedDialogs dialogs;
    testsupport::TestContext c;
    dictionary::Tables& t = c.t();
    if (t.Relate_LogData->open() != platform::level::Benign)
        return failed(2, QStringLiteral("open"), c.ctx(), dialogs);
    auto addNote = [&] {
        t.Access_LogDataNotes->primeRecord();
        t.LogDataNotes.record.LOG_ID = t.LogData.record.ID.get();
        t.LogDataNotes.record.NOTE = tag;
        return t.Relate_LogData->keepReservation([&] { return t.Relate_LogDataNotes->insert(); });
    };
    platform::View blanks(t.LogData);
    blanks.setFilter(platform::Filter::fieldEquals(dictionary::LogDataRecord::Fields::TYPE, QString()));
    // All programs start together, when the test says so.
    for (const QDeadlineTimer wait(30000); !QFile::exists(QStringLiteral("go")) && !wait.hasExpired();)
        QThread::msleep(5);
    for (int i = 0; i < count; ++i) {
        if (t.Access_LogData->primeRecord() != platform::level::Benign)
            return failed(3, QStringLiteral("numbering"), c.ctx(), dialogs);
        if (addNote() != platform::level::Benign)
            return failed(4, QStringLiteral("first note"), c.ctx(), dialogs);
        QVector<platform::Position> others;
        const std::unique_ptr<platform::Record> mine = t.LogData.record.clone();
        const QVariant mineAt = t.LogData.position();
        blanks.readAll([&](const platform::Record& r, const platform::Position& p) {
            if (r.field(0).value() != mine->field(0).value())
                others.append(p);
            return true;
        });
        for (const platform::Position& p : others) {
            // Gone already, or saved meanwhile.
            if (t.Access_LogData->reget(p) != platform::level::Benign ||
                !t.LogData.record.TYPE.str().isEmpty())
                continue;
            // A row gone meanwhile is not deleted again.
            dialogs.answer(platform::button::No);
            t.Relate_LogData->deleteRecord(false);
            dialogs.clear();
        }
        t.LogData.record.assign(*mine);
        t.LogData.setPosition(mineAt);
        if (addNote() != platform::level::Benign)
            return failed(5, QStringLiteral("second note"), c.ctx(), dialogs);
        t.LogData.record.TYPE = tag;
        if (t.Relate_LogData->insert() != platform::level::Benign)
            return failed(6, QStringLiteral("insert"), c.ctx(), dialogs);
    }
    int renumbered = 0;
    for (const platform::ScriptedDialogs::Asked& a : dialogs.asked())
        renumbered += a.message.title == QLatin1String("Record Renumbered");
    say(QStringLiteral("renumbered %1").arg(renumbered));
    t.Relate_LogData->close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    g_running.start();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || !QDir::setCurrent(args[2]))
        return 1;
    DatabaseOwner = QStringLiteral("sqlite.db");
    if (args[1] == u"insert" && args.size() == 6)
        return insertItems(args[3].toInt(), args[4], args[5].toInt());
    if (args[1] == u"lock")
        return holdLock();
    if (args[1] == u"delete-loop")
        return deleteLoop();
    if (args[1] == u"keep-writing" && args.size() == 4)
        return keepWriting(args[3].toInt());
    if (args[1] == u"take-numbers" && args.size() == 5)
        return takeNumbers(args[3].toInt(), args[4]);
    return 1;
}
