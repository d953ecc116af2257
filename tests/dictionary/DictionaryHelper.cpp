// A second program on the same database, for the tests that need one:
//   insert <folder> <count> <tag> <total>  numbers and writes <count> items, then reads until it sees <total>
//   lock <folder>                          holds a write lock until its standard input closes
//   delete-loop <folder>                   deletes items with their notes and photos, one by one

#include "dictionary/Dictionary.h"
#include "platform/data/View.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "tests/dictionary/DictionaryFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <sqlite3.h>

namespace {

void say(const QString& line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

int insertItems(int count, const QString& tag, int total) {
    platform::ScriptedDialogs dialogs;
    int retries = 0;
    testsupport::TestContext c;
    dictionary::Tables& t = c.t();
    if (t.Relate_LogData->open() != platform::level::Benign)
        return 2;
    for (int i = 0; i < count; ++i) {
        // Message 38 (three numbering attempts failed in a row): try again.
        dialogs.answerWith([&](const platform::ScriptedDialogs::Asked&) {
            ++retries;
            return QVariant(platform::button::Yes);
        });
        if (t.Access_LogData->primeRecord() != platform::level::Benign)
            return 3;
        t.LogData.record.TYPE = tag;
        t.LogData.record.SERIAL = QString::number(i);
        if (t.Access_LogData->insert() != platform::level::Benign)
            return 4;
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

} // namespace

int main(int argc, char** argv) {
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
    return 1;
}
