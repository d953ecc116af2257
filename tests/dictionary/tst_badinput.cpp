// Bad input and hard conditions: a file that is not a database, tables whose columns differ from
// the declaration, a read-only file, a lock held by another program, a program killed mid-delete,
// numbers another program stored that the fields cannot hold.

#include "dictionary/Dictionary.h"
#include "platform/data/View.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "tests/dictionary/DictionaryFixture.h"
#include "tests/dictionary/HelperProcess.h"
#include "tests/dictionary/SqliteProbe.h"
#include "tests/support/TempFolder.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtTest>

using namespace dictionary;
using platform::ScriptedDialogs;
using testsupport::execute;
using testsupport::query;
using testsupport::scalar;
using testsupport::TestContext;

namespace {

// A relative name, so it means the file in the current folder. The helper program changes to the
// folder it is given and uses the same name there.
const QString Db = QStringLiteral("sqlite.db");

// Hashes the whole content, so a digest taken before and one taken after also differ when bytes
// changed but the size did not.
QByteArray digest(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Makes a file immutable for as long as it lives (root ignores file modes, not this).
class Immutable {
public:
    // Only exit code 0 counts as success. QProcess::execute gives a negative number when chattr
    // cannot be started or crashes, so that case leaves m_on false too.
    explicit Immutable(const QString& path) : m_path(path) {
        m_on = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
    }
    // The flag is taken off only if this object set it. While it is on, the file cannot be
    // deleted, not even with its folder.
    ~Immutable() {
        if (m_on)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    }
    bool on() const { return m_on; }

private:
    QString m_path;
    bool m_on = false;
};

// Numbers a new item, sets its TYPE and writes it. The ID is read from the record after the
// insert, so the caller gets the number the row was written under, or -1 if the insert failed.
int addItem(Tables& t, const QString& type) {
    t.Access_LogData->primeRecord();
    t.LogData.record.TYPE = type;
    return t.Access_LogData->insert() == platform::level::Benign ? t.LogData.record.ID.get() : -1;
}

// The column check derives variants from this text by replacing ", PRIMARY KEY" and by lowering
// its case. If that exact piece, with its one space, were no longer in the text, the replacement
// would do nothing and the extra column would silently be missing from the test.
const char* LogDataStatement =
    "CREATE TABLE LogData (ID INTEGER,BUYDATE INTEGER,TYPE CHAR(80),MAKE CHAR(80),MODEL CHAR(80),COLOR "
    "CHAR(40),CALIBER CHAR(60),BOUGHTWHERE CHAR(80),OWNERAPPLIEDINDENTIFIERS CHAR(100),SERIAL CHAR(20),PRICE "
    "NUMBER(11,2), PRIMARY KEY(ID ))";

} // namespace

// Each test makes its TempFolder before it touches Db, then drives the table layer through a
// TestContext. What ended up on disk is checked by other means, a digest or a separate SQLite
// connection, so a wrong belief held by the layer itself cannot hide a change.
class BadInputTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the tests, so DatabaseOwner names the file before a table is
    // opened.
    void initTestCase() {
        testsupport::installThreadHandlers();
        DatabaseOwner = Db;
    }

    void notADatabase() {
        testsupport::TempFolder folder;
        {
            // The inner block closes the file, and so flushes it, before its digest is taken. The
            // fixed text at the front means the file can never begin with SQLite's own header,
            // whatever the random bytes after it are.
            QFile f(Db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray junk = "Kestrova inventory, exported by hand\n";
            for (int i = 0; i < 8192; ++i)
                junk += char(QRandomGenerator::global()->bounded(256));
            f.write(junk);
        }
        const QByteArray before = digest(Db);
        const qint64 size = QFileInfo(Db).size();
        ScriptedDialogs dialogs;
        TestContext c;
        // The counter runs for the whole process, so the test compares with its value from just
        // before the open instead of with zero.
        const int fatal = testsupport::fatalCount();
        QCOMPARE(c.t().Relate_Config->open(), platform::level::Fatal);
        QCOMPARE(testsupport::fatalCount(), fatal + 1);
        QCOMPARE(dialogs.messages().size(), 1);
        const platform::MessageRequest m = dialogs.messages().first().message;
        QCOMPARE(m.title, QStringLiteral("File Access Error"));
        QCOMPARE(m.text,
                 QStringLiteral("File Config could not be opened.  Error: file is not a database.  Press OK "
                                "to end this application"));
        QCOMPARE(m.icon, platform::MessageIcon::Hand);
        c.t().Relate_Config->close();
        c.end();
        // Checked after the close and after the end handlers have run, so that a write made while
        // shutting down would show as well.
        QCOMPARE(QFileInfo(Db).size(), size);
        QCOMPARE(digest(Db), before);
        QVERIFY(!QFile::exists(Db + QStringLiteral("-journal")));
    }

    void columnCheck_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("table");
        QTest::addColumn<QString>("missing"); // empty: the open succeeds
        QTest::newRow("extra column")
            << QString::fromLatin1(LogDataStatement).replace(", PRIMARY KEY", ",EXTRA TEXT, PRIMARY KEY")
            << int(TableId::LogData) << QString();
        // SQLite compares table and column names without regard to case. The lowered statement
        // changes both, and the open has to accept them.
        QTest::newRow("names in other case")
            << QString::fromLatin1(LogDataStatement).toLower() << int(TableId::LogData) << QString();
        QTest::newRow("no column for the photo bytes")
            << QStringLiteral("CREATE TABLE LogDataImages (ID INTEGER,LOG_ID INTEGER,FILENAME CHAR(256), "
                              "PRIMARY KEY(ID ))")
            << int(TableId::LogDataImages) << QString();
        // MAKE, MODEL and all later columns are absent here. The message is expected to name just
        // MAKE, the first of them in the order of the full statement.
        QTest::newRow("declared column missing")
            << QStringLiteral(
                   "CREATE TABLE LogData (ID INTEGER,BUYDATE INTEGER,TYPE CHAR(80), PRIMARY KEY(ID ))")
            << int(TableId::LogData) << QStringLiteral("MAKE");
    }

    void columnCheck() {
        QFETCH(QString, statement);
        QFETCH(int, table);
        QFETCH(QString, missing);
        testsupport::TempFolder folder;
        const QString name =
            table == int(TableId::LogData) ? QStringLiteral("LogData") : QStringLiteral("LogDataImages");
        // The row with ID 5 goes in together with the table. It fixes the next number for the
        // successful cases and is the content that must survive in the failing one.
        QCOMPARE(execute(Db, statement + QStringLiteral("; INSERT INTO ") + name +
                                 QStringLiteral(" (ID) VALUES (5)")),
                 QString());
        // sqlite_master keeps the text of each CREATE statement, so an added or converted column
        // would change this result.
        const QList<QStringList> schemaBefore =
            query(Db, QStringLiteral("SELECT type, name, sql FROM sqlite_master"));
        ScriptedDialogs dialogs;
        TestContext c;
        // Working through the base class lets the same steps serve both tables; the record is then
        // reached by field position, where field 0 is the ID.
        platform::FileManager& fm = *c.t().access(TableId(table));
        const int level = fm.open();
        if (missing.isEmpty()) {
            QCOMPARE(level, platform::level::Benign);
            QCOMPARE(dialogs.messages().size(), 0);
            if (table != int(TableId::LogData)) {
                fm.close();
                return; // the open does not look at binary objects; what is missing stays missing
            }
            QCOMPARE(fm.primeRecord(), platform::level::Benign);
            // The highest stored ID is 5, so numbering gives 5 + 1 = 6, also with an extra column
            // or with names in another case.
            QCOMPARE(fm.record->field(0).value().toInt(), 6);
            QCOMPARE(fm.insert(), platform::level::Benign);
            QCOMPARE(scalar(Db, QStringLiteral("SELECT count(*) FROM ") + name), QStringLiteral("2"));
        } else {
            QCOMPARE(level, platform::level::Fatal);
            QCOMPARE(dialogs.messages().size(), 1);
            QCOMPARE(dialogs.messages().first().message.text,
                     QStringLiteral(
                         "File LogData could not be opened.  Error: the table has no column %1.  Press OK "
                         "to end this application")
                         .arg(missing));
            // Never altered, extended or converted.
            QCOMPARE(query(Db, QStringLiteral("SELECT type, name, sql FROM sqlite_master")), schemaBefore);
            // The result "5" stands for exactly one row: a second one would give a list such as
            // "5,6", and none would give a null string.
            QCOMPARE(scalar(Db, QStringLiteral("SELECT group_concat(ID) FROM LogData")), QStringLiteral("5"));
        }
        fm.close();
    }

    void readOnlyFile() {
        testsupport::TempFolder folder;
        int item = 0;
        {
            // The file and its one item have to be made while writing is still possible, and this
            // context ends before the file becomes immutable.
            TestContext c;
            QCOMPARE(c.t().Relate_LogData->open(), platform::level::Benign);
            item = addItem(c.t(), QStringLiteral("Kept"));
            c.t().Relate_LogData->close();
        }
        // Declared after the folder and therefore destroyed before it, which makes the file
        // removable again by the time the folder goes.
        Immutable guard(folder.file(Db));
        if (!guard.on())
            QSKIP("chattr +i is not permitted here");
        ScriptedDialogs dialogs;
        TestContext c;
        Tables& t = c.t();
        // The open still returns Benign: falling back to reading only is reported by a message and
        // by the readOnly flag, not by the level.
        QCOMPARE(t.Relate_LogData->open(), platform::level::Benign);
        QCOMPARE(dialogs.messages().size(), 1);
        QCOMPARE(dialogs.messages().first().message.title, QStringLiteral("Access Denied"));
        QCOMPARE(dialogs.messages().first().message.text,
                 QStringLiteral("Could not get write access to LogData so trying read-only."));
        QVERIFY(t.Access_LogData->readOnly);
        // Reading works...
        t.LogData.record.ID = item;
        // Key 0 looks the row up by the ID placed in the record just before.
        QCOMPARE(t.Access_LogData->tryFetch(0), platform::level::Benign);
        QCOMPARE(t.LogData.record.TYPE.str(), QStringLiteral("Kept"));
        // ... writing is refused, with the numbering's question, and changes nothing.
        dialogs.answer(platform::button::No);
        // The question comes up inside this call, which is why its answer was queued beforehand.
        // No ends the attempts, and the call returns Notify.
        QCOMPARE(t.Access_LogData->primeRecord(), platform::level::Notify);
        QCOMPARE(dialogs.messages().last().message.title, QStringLiteral("Auto Increment Error"));
        QVERIFY(dialogs.messages().last().message.text.contains(QStringLiteral("Key: Log:log_id")));
        QCOMPARE(scalar(Db, QStringLiteral("SELECT count(*) FROM LogData")), QStringLiteral("1"));
        t.Relate_LogData->close();
    }

    void lockedBeyondTheTimeOut() {
        testsupport::TempFolder folder;
        ScriptedDialogs dialogs;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_LogData->open(), platform::level::Benign);
        const int item = addItem(t, QStringLiteral("Original"));
        t.Access_LogDataNotes->primeRecord();
        t.LogDataNotes.record.LOG_ID = item;
        QCOMPARE(t.Access_LogDataNotes->insert(), platform::level::Benign);
        // A UNION needs the same number of columns on both sides. LogData has 11, so the 3 columns
        // of a note are filled up with 8 zeros.
        const QList<QStringList> before =
            query(Db, QStringLiteral("SELECT * FROM LogData UNION ALL SELECT ID, LOG_ID, "
                                     "NOTE, 0, 0, 0, 0, 0, 0, 0, 0 FROM LogDataNotes"));

        auto helper = testsupport::startHelper({QStringLiteral("lock"), folder.path()});
        // The helper prints this line only after its BEGIN IMMEDIATE has succeeded. Without the
        // wait, the update below could run before the lock is held. Such a lock keeps out other
        // writers but still lets readers in.
        QVERIFY(testsupport::waitForLine(*helper, QStringLiteral("locked")));

        t.LogData.record.ID = item;
        QCOMPARE(t.Access_LogData->tryFetch(0), platform::level::Benign); // reading is not blocked
        t.LogData.record.TYPE = QStringLiteral("Changed");
        // Both calls fail while starting their transaction, before a row is touched, which gives
        // one message each. The record keeps "Changed", and the update at the end of the test
        // relies on that.
        QCOMPARE(t.Relate_LogData->update(), platform::level::Notify);
        QCOMPARE(t.Relate_LogData->deleteRecord(false), platform::level::Notify);
        QCOMPARE(dialogs.messages().size(), 2);
        for (const auto& a : dialogs.messages()) {
            QCOMPARE(a.message.title, QStringLiteral("Transaction cancelled"));
            QCOMPARE(a.message.text,
                     QStringLiteral(
                         "Error: (database is locked) attempting to frame the transaction on LogData."));
        }
        // A transaction left open after the failures would get in the way of the later update on
        // this same connection.
        QVERIFY(!t.LogData.connection()->inTransaction());

        // Closing its input ends the helper's readAll(); it then rolls back, closes the database
        // and exits with 0.
        helper->closeWriteChannel();
        QVERIFY(helper->waitForFinished());
        QCOMPARE(helper->exitCode(), 0);
        QCOMPARE(query(Db, QStringLiteral(
                               "SELECT * FROM LogData UNION ALL SELECT ID, LOG_ID, NOTE, 0, 0, 0, 0, 0, "
                               "0, 0, 0 FROM LogDataNotes")),
                 before);
        // Once the lock is gone the same change goes through.
        QCOMPARE(t.Relate_LogData->update(), platform::level::Benign);
        QCOMPARE(scalar(Db, QStringLiteral("SELECT trim(TYPE) FROM LogData")), QStringLiteral("Changed"));
        t.Relate_LogData->close();
    }

    // Another program stored numbers beyond 32 bits. They are never cut to their low bits: the
    // rows that hold them are left out of lists and lookups, and no write reaches a row through
    // a cut number.
    void numbersBeyondTheFields() {
        testsupport::TempFolder folder;
        ScriptedDialogs dialogs;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_LogData->open(), platform::level::Benign);
        const int item = addItem(t, QStringLiteral("Mine"));
        QCOMPARE(item, 1);
        t.Access_LogDataNotes->primeRecord();
        t.LogDataNotes.record.LOG_ID = item;
        t.LogDataNotes.record.NOTE = QStringLiteral("mine");
        QCOMPARE(t.Access_LogDataNotes->insert(), platform::level::Benign);
        // 4294967297 is 2^32 + 1 and would become 1, the number of the item above, if cut to 32
        // bits; 4294967298 would become 2. -2147483649 is one below the lowest 32-bit value. These
        // rows are written by plain SQL because the record's fields could not carry such numbers.
        QCOMPARE(execute(Db, QStringLiteral(
                                 "INSERT INTO LogData (ID, TYPE) VALUES (4294967297, 'Alias');"
                                 "INSERT INTO LogData (ID, BUYDATE, TYPE) VALUES (2, -2147483649, 'Date');"
                                 "INSERT INTO LogDataNotes VALUES (4294967298, 1, 'alias id');"
                                 "INSERT INTO LogDataNotes VALUES (5, 4294967297, 'alias item')")),
                 QString());

        platform::View items(t.LogData);
        QStringList listed;
        items.readAll([&](const platform::Record&, const platform::Position& p) {
            listed << p.primary().toString() + u' ' + t.LogData.record.TYPE.str();
            return true;
        });
        QCOMPARE(listed, QStringList{"1 Mine"});
        // LogData holds three rows: 1 is listed, 4294967297 is left out for its ID, and 2 for its
        // BUYDATE. One unfit field is enough to drop the whole row.
        QCOMPARE(items.rowsLeftOut(), 2);
        platform::View notes(t.LogDataNotes);
        notes.setFilter(platform::Filter::fieldEquals(LogDataNotesRecord::Fields::LOG_ID, item));
        QStringList itemNotes;
        notes.readAll([&](const platform::Record&, const platform::Position&) {
            itemNotes << t.LogDataNotes.record.NOTE.str();
            return true;
        });
        QCOMPARE(itemNotes, QStringList{"mine"});
        // Two notes have LOG_ID 1: "mine", and the one whose own ID does not fit, which is the row
        // counted here. Note 5 belongs to 4294967297, so the filter does not match it and it is
        // not counted.
        QCOMPARE(notes.rowsLeftOut(), 1);
        // A lookup by key finds no row whose numbers do not fit, and leaves the record as it was.
        t.LogData.record.ID = 2;
        t.LogData.record.TYPE = QStringLiteral("kept");
        // Row 2 does exist, but its BUYDATE does not fit, so the lookup answers as if there were
        // no such row.
        QCOMPARE(t.Access_LogData->tryFetch(0), platform::level::Notify);
        QCOMPARE(t.LogData.record.TYPE.str(), QStringLiteral("kept"));

        // Deleting item 1 takes its own notes (also one whose own number is beyond 32 bits, named
        // whole) and nothing of the rows that a cut number would name.
        t.LogData.record.ID = item;
        QCOMPARE(t.Access_LogData->tryFetch(0), platform::level::Benign);
        QCOMPARE(t.Relate_LogData->deleteRecord(false), platform::level::Benign);
        // Row 4294967297 would have gone too if its ID had been cut to 1. Of the two rows left, 2
        // is the highest ID that fits, which is why the item added below gets 3, although row 2
        // itself cannot be read into the record.
        QCOMPARE(query(Db, QStringLiteral("SELECT ID FROM LogData ORDER BY ID")),
                 (QList<QStringList>{{"2"}, {"4294967297"}}));
        // Notes 1 and 4294967298 went with their item; note 5 stays, since its LOG_ID only looks
        // like 1 when cut.
        QCOMPARE(query(Db, QStringLiteral("SELECT ID FROM LogDataNotes ORDER BY ID")),
                 QList<QStringList>{{"5"}});
        // New numbers follow the highest one the field holds.
        QCOMPARE(addItem(t, QStringLiteral("Next")), 3);
        t.Relate_LogData->close();
    }

    // At the highest number the field holds, numbering stops with message 38 rather than going on
    // from the lowest; nothing is written.
    void numberingAtTheTop() {
        testsupport::TempFolder folder;
        ScriptedDialogs dialogs;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_LogData->open(), platform::level::Benign);
        // 2147483647 is 2^31 - 1, the highest signed 32-bit value, so the next number would no
        // longer fit the field.
        QCOMPARE(execute(Db, QStringLiteral("INSERT INTO LogData (ID, TYPE) VALUES (2147483647, 'Top')")),
                 QString());
        dialogs.answer(platform::button::Yes); // try again: still nothing left
        dialogs.answer(platform::button::No);
        QCOMPARE(t.Access_LogData->primeRecord(), platform::level::Notify);
        // One message for each queued answer: Yes led to another round that failed in the same
        // way, and No ended it.
        QCOMPARE(dialogs.messages().size(), 2);
        QCOMPARE(dialogs.messages()[0].message.title, QStringLiteral("Auto Increment Error"));
        QVERIFY(dialogs.messages()[0].message.text.contains(QStringLiteral("Key: Log:log_id")));
        QCOMPARE(scalar(Db, QStringLiteral("SELECT group_concat(ID) FROM LogData")),
                 QStringLiteral("2147483647"));
        // A reservation still marked here would claim a blank row that was never written.
        QVERIFY(!t.Access_LogData->numberReserved);
        t.Relate_LogData->close();
    }

    // Stops a deleting program abruptly and checks that each item is either wholly there or wholly
    // gone, notes and photos included. The rows get IDs that cannot collide: notes use ID * 3 + k
    // and photos ID * 2 + k, so item 1 has notes 3, 4, 5 and photos 2, 3, while item 2 has notes
    // 6, 7, 8 and photos 4, 5.
    void killedInTheMiddleOfDeletes() {
        testsupport::TempFolder folder;
        {
            // Opening the tables once creates them, and the plain INSERT statements below need
            // them to exist.
            TestContext c;
            QCOMPARE(c.t().Relate_LogData->open(), platform::level::Benign);
            c.t().Access_LogDataNotes->open();
            c.t().Access_LogDataImages->open();
            c.t().Access_LogDataImages->close();
            c.t().Access_LogDataNotes->close();
            c.t().Relate_LogData->close();
        }
        // 2,000 items with three notes and two photos each, written in one go.
        QCOMPARE(
            execute(
                Db,
                QStringLiteral(
                    "BEGIN;"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                    "INSERT INTO LogData (ID, TYPE) SELECT i, 'Item ' || i FROM n;"
                    "INSERT INTO LogDataNotes (ID, LOG_ID, NOTE) SELECT ID * 3 + k, ID, 'note' FROM LogData, "
                    "(SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2);"
                    "INSERT INTO LogDataImages (ID, LOG_ID, FILENAME, IMG) SELECT ID * 2 + k, ID, 'p.jpg', "
                    "randomblob(2000) FROM LogData, (SELECT 0 AS k UNION ALL SELECT 1);"
                    "COMMIT;")),
            QString());
        auto helper = testsupport::startHelper({QStringLiteral("delete-loop"), folder.path()});
        // Each line is printed after its delete has returned, so at least 50 items are gone, while
        // plenty of the 2,000 remain to keep the helper busy when it is stopped.
        for (int i = 0; i < 50; ++i)
            QVERIFY(testsupport::waitForLine(*helper, QStringLiteral("deleted")));
        helper->kill(); // SIGKILL, wherever it is
        QVERIFY(helper->waitForFinished());
        // CrashExit shows that the signal ended the helper; had it finished its loop first, the
        // status would be NormalExit and the test would prove nothing.
        QCOMPARE(helper->exitStatus(), QProcess::CrashExit);

        // This is the first connection after the kill. If a journal was left behind, SQLite rolls
        // the unfinished transaction back here, and the counts below see the result.
        QCOMPARE(scalar(Db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        const int items = scalar(Db, QStringLiteral("SELECT count(*) FROM LogData")).toInt();
        // With at least 50 items deleted, at most 1,950 can be left, hence the bound of 1,951. The
        // exact number depends on how far the helper got.
        QVERIFY(items < 2000 - 50 + 1);
        // Notes whose item is gone would mean that an item and its notes were not deleted in one
        // transaction.
        QCOMPARE(
            scalar(Db, QStringLiteral(
                           "SELECT count(*) FROM LogDataNotes WHERE LOG_ID NOT IN (SELECT ID FROM LogData)")),
            QStringLiteral("0"));
        QCOMPARE(
            scalar(Db,
                   QStringLiteral(
                       "SELECT count(*) FROM LogDataImages WHERE LOG_ID NOT IN (SELECT ID FROM LogData)")),
            QStringLiteral("0"));
        // And every item left still has all of its notes and photos.
        QCOMPARE(scalar(Db, QStringLiteral("SELECT count(*) FROM LogDataNotes")).toInt(), items * 3);
        // No item had more than two photos and none are orphaned, so the total can match only if
        // each remaining item kept both: 1,900 items need 3,800 photos.
        QCOMPARE(scalar(Db, QStringLiteral("SELECT count(*) FROM LogDataImages")).toInt(), items * 2);
    }
};

// Creates a QCoreApplication without a GUI, which startHelper() relies on to find the program's
// folder.
QTEST_GUILESS_MAIN(BadInputTest)
#include "tst_badinput.moc"
