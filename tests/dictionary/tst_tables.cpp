// The eleven tables through their managers: the stored layout, numbering and reserved rows,
// duplicate keys, key orders, cascades.

#include "dictionary/Dictionary.h"
#include "platform/data/View.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "tests/dictionary/DictionaryFixture.h"
#include "tests/dictionary/SqliteProbe.h"
#include "tests/support/TempFolder.h"

#include <QtTest>
#include <sqlite3.h>

using namespace dictionary;
using platform::ScriptedDialogs;
using testsupport::query;
using testsupport::scalar;
using testsupport::TestContext;

namespace {

// A relative name, so it means the file in whichever folder is current. It serves both the
// managers and the probe functions.
const QString Db = QStringLiteral("sqlite.db");

// The names come from SQLite's own catalogue through the probe, so asking does not itself make a
// manager create a table. SQLite sorts them by byte value: capitals come before small letters.
QStringList tableNames() {
    QStringList out;
    for (const QStringList& row :
         query(Db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
        out << row.first();
    return out;
}

// The table name is joined into the statement as it is, so pass plain literals. Text that is not a
// number turns into 0, so a count of 0 does not prove that the table exists; use tableNames for
// that.
int rowCount(const QString& table) {
    return scalar(Db, QStringLiteral("SELECT count(*) FROM ") + table).toInt();
}

// Numbers, reserves and writes an item; returns its number.
int addItem(Tables& t, const QString& type) {
    // Both failures, reserving the number and writing the row, come back as -1, which no real
    // number equals since numbering starts at 1. Afterwards the new item is still in
    // LogData.record.
    if (t.Access_LogData->primeRecord() != platform::level::Benign)
        return -1;
    t.LogData.record.TYPE = type;
    return t.Access_LogData->insert() == platform::level::Benign ? t.LogData.record.ID.get() : -1;
}

// The note gets its own number from primeRecord, and LOG_ID ties it to the item. Nothing checks
// that the item exists: tablesAppearWhenFirstUsed adds a note for item 1 while LogData is empty
// and expects success.
int addNote(Tables& t, int item, const QString& text) {
    t.Access_LogDataNotes->primeRecord();
    t.LogDataNotes.record.LOG_ID = item;
    t.LogDataNotes.record.NOTE = text;
    return t.Access_LogDataNotes->insert() == platform::level::Benign ? t.LogDataNotes.record.ID.get() : -1;
}

// Works like addNote, with the picture bytes stored as a blob. The file name is the same for all
// photos, as the tests tell them apart by number or count.
int addPhoto(Tables& t, int item, const QByteArray& bytes) {
    t.Access_LogDataImages->primeRecord();
    t.LogDataImages.record.LOG_ID = item;
    t.LogDataImages.record.FILENAME = QStringLiteral("photo.jpg");
    t.LogDataImages.record.IMG = bytes;
    return t.Access_LogDataImages->insert() == platform::level::Benign ? t.LogDataImages.record.ID.get() : -1;
}

// A plain global that carries over from one data row to the next, so a test has to set it to 0
// before it installs the hook.
int commits = 0;
// SQLite calls this just before a commit takes effect. The result must be 0: any other value would
// turn the commit into a rollback.
int countCommit(void*) {
    ++commits;
    return 0;
}

// Plays another program that takes the number the manager is about to write: just before the
// manager's insert starts, a row with that number is written through a connection of its own.
struct Thief {
    // Gives access to the live record, whose ID is the number to be stolen.
    Tables* t = nullptr;
    // How many more numbers to take. At 0 the callback stays installed but lets inserts through.
    int remaining = 0;
};
// SQLite calls this when a statement starts to run on the traced connection, before it has changed
// anything. The context is the Thief given at registration. Its own insert runs on another
// connection, which is not traced, so it does not call itself.
int stealNumber(unsigned, void* context, void* statement, void*) {
    auto* thief = static_cast<Thief*>(context);
    const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
    // The blank after the table name matters: without it, inserts into LogDataNotes and
    // LogDataImages would match as well.
    if (thief->remaining > 0 && sql.startsWith(QStringLiteral("INSERT INTO LogData "))) {
        --thief->remaining;
        // By the time the insert starts, the manager has already put the chosen number in the
        // record, so this takes exactly that one and the manager's row then breaks the unique key.
        testsupport::execute(Db, QStringLiteral("INSERT INTO LogData (ID, TYPE) VALUES (%1, 'taken')")
                                     .arg(thief->t->LogData.record.ID.get()));
    }
    return 0;
}

} // namespace

// The tests act through the managers and check the result with direct SQL on the same file, so a
// manager cannot confirm its own mistakes. Declare the folder first, then the scripted dialogs,
// then the context: they are destroyed in reverse, so the context goes while the other two still
// exist. A slot whose name ends in _data supplies the rows for the test of the same name, which
// then runs once for each row.
class TablesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        testsupport::installThreadHandlers();
        // Has to be set before any test opens a table, and stays the same for all of them, since a
        // new folder already gives each test a new file.
        DatabaseOwner = Db;
    }

    void firstUseCreatesConfigOnly() {
        testsupport::TempFolder folder;
        TestContext c;
        // Making the context touches nothing on disk; the file appears with the first open.
        QVERIFY(!QFile::exists(Db));
        QCOMPARE(c.t().Relate_Config->open(), platform::level::Benign);
        QVERIFY(QFile::exists(Db));
        QCOMPARE(tableNames(), QStringList{QStringLiteral("config")});
        c.t().Relate_Config->close();
    }

    void tablesAppearWhenFirstUsed() {
        testsupport::TempFolder folder;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_LogData->open(), platform::level::Benign);
        // The related tables are counted open, but cost nothing until they are used.
        QCOMPARE(tableNames(), QStringList{QStringLiteral("LogData")});
        // The six are the indexes the dictionary names. The primary key adds none, because an
        // INTEGER primary key is SQLite's own row number and needs no separate index.
        QCOMPARE(
            scalar(Db,
                   QStringLiteral(
                       "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'LogData'")),
            QStringLiteral("6"));
        // Two separate states: openCount rises when a parent is opened, while used becomes true
        // when the table is first really needed. Only the second creates it.
        QCOMPARE(t.Access_LogDataNotes->openCount, 1);
        QVERIFY(!t.Access_LogDataNotes->used);
        // The first write to the notes creates their table. The images stay unused, so they are
        // still absent from the list below.
        QVERIFY(addNote(t, 1, QStringLiteral("first use")) > 0);
        QCOMPARE(tableNames(), (QStringList{QStringLiteral("LogData"), QStringLiteral("LogDataNotes")}));
        t.Relate_LogData->close();
        // Closing the parent also gives back the opens it made on its related tables, and with the
        // last one used falls back to false.
        QCOMPARE(t.Access_LogDataNotes->openCount, 0);
        QVERIFY(!t.Access_LogData->used);
        QVERIFY(!t.Access_LogDataNotes->used);
    }

    void statementsAreTheStoredLayout() {
        testsupport::TempFolder folder;
        TestContext c;
        Tables& t = c.t();
        // The order of this list decides the order in which the tables are created, and so the
        // order of the expected statements. Opening LogData does not create its related tables;
        // their own open does that.
        for (TableId id : {TableId::LogData, TableId::LogDataImages, TableId::LogDataNotes,
                           TableId::ImagesTemp, TableId::Config, TableId::Type, TableId::Make, TableId::Model,
                           TableId::Caliber, TableId::BoughtWhere, TableId::Color})
            QCOMPARE(t.relate(id)->open(), platform::level::Benign);
        QStringList stored;
        // SQLite makes an index of its own for a text primary key, as in Type or Make, and lists
        // it with a NULL statement. The condition leaves those out, and sorting by rowid gives the
        // order of creation.
        for (const QStringList& row :
             query(Db, QStringLiteral("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid")))
            stored << row.first();
        // SQLite keeps the statement text as it was given, so the comparison covers blanks too,
        // such as the one in "KEY(ID )". A change of spacing in the generated SQL fails here even
        // though the table would behave the same.
        const QStringList expected = {
            "CREATE TABLE LogData (ID INTEGER,BUYDATE INTEGER,TYPE CHAR(80),MAKE CHAR(80),MODEL "
            "CHAR(80),COLOR "
            "CHAR(40),CALIBER CHAR(60),BOUGHTWHERE CHAR(80),OWNERAPPLIEDINDENTIFIERS CHAR(100),SERIAL "
            "CHAR(20),PRICE NUMBER(11,2), PRIMARY KEY(ID ))",
            "CREATE INDEX LOG_LOG_BOUGHTWHERE ON LogData (BOUGHTWHERE COLLATE NOCASE )",
            "CREATE INDEX LOG_LOG_TYPE ON LogData (TYPE COLLATE NOCASE )",
            "CREATE INDEX LOG_LOG_MODEL ON LogData (MODEL COLLATE NOCASE )",
            "CREATE INDEX LOG_LOG_MAKE ON LogData (MAKE COLLATE NOCASE )",
            "CREATE INDEX LOG_LOG_CALIBER ON LogData (CALIBER COLLATE NOCASE )",
            "CREATE INDEX LOG_LOG_COLOR ON LogData (COLOR COLLATE NOCASE )",
            "CREATE TABLE LogDataImages (ID INTEGER,LOG_ID INTEGER,FILENAME CHAR(256),IMG BLOB, PRIMARY "
            "KEY(ID ))",
            "CREATE INDEX LOGI_LOGN_LOGID ON LogDataImages (LOG_ID COLLATE NOCASE )",
            "CREATE TABLE LogDataNotes (ID INTEGER,LOG_ID INTEGER,NOTE VARCHAR(1023), PRIMARY KEY(ID ))",
            "CREATE INDEX LOGN_LOGN_LOGID ON LogDataNotes (LOG_ID COLLATE NOCASE )",
            "CREATE TABLE ImagesTemp (ID INTEGER,FILENAME CHAR(256),IMG BLOB, PRIMARY KEY(ID ))",
            "CREATE TABLE config (COMPANY CHAR(40),ADDRESS CHAR(30),CITY CHAR(20),STATE CHAR(2),ZIP "
            "CHAR(10),ID "
            "INTEGER, PRIMARY KEY(ID ))",
            "CREATE TABLE Type (TYPE CHAR(80), PRIMARY KEY(TYPE ))",
            "CREATE TABLE Make (MAKE CHAR(80), PRIMARY KEY(MAKE ))",
            "CREATE TABLE Model (MODEL CHAR(80), PRIMARY KEY(MODEL ))",
            "CREATE TABLE Caliber (CALIBER CHAR(60), PRIMARY KEY(CALIBER ))",
            "CREATE TABLE BoughtWhere (BOUGHTWHERE CHAR(80), PRIMARY KEY(BOUGHTWHERE ))",
            "CREATE TABLE Color (COLOR CHAR(40), PRIMARY KEY(COLOR ))",
        };
        QCOMPARE(stored, expected);
        // The related tables were counted open twice (once for themselves, once through LogData).
        for (TableId id : {TableId::LogData, TableId::LogDataImages, TableId::LogDataNotes,
                           TableId::ImagesTemp, TableId::Config, TableId::Type, TableId::Make, TableId::Model,
                           TableId::Caliber, TableId::BoughtWhere, TableId::Color})
            t.relate(id)->close();
        // Each of these three needs both closes to reach 0: LogData's related tables lose one
        // count through their own close and one through LogData's.
        for (TableId id : {TableId::LogData, TableId::LogDataImages, TableId::LogDataNotes})
            QCOMPARE(t.access(id)->openCount, 0);
    }

    void numbering_data() {
        QTest::addColumn<QList<int>>("existing");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty table") << QList<int>{} << 1;
        // The next number is the highest plus one: 1, 2, 7 gives 8, although 3 to 6 are free.
        QTest::newRow("gaps are not reused") << QList<int>{1, 2, 7} << 8;
        QTest::newRow("one row") << QList<int>{41} << 42;
    }

    void numbering() {
        QFETCH(QList<int>, existing);
        QFETCH(int, expected);
        testsupport::TempFolder folder;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_LogData->open(), platform::level::Benign);
        // The rows arrive through another connection after the table was opened, so a number
        // worked out at opening time would be wrong. Numbering has to look at the file when it is
        // asked.
        for (int id : existing)
            QCOMPARE(testsupport::execute(Db, QStringLiteral("INSERT INTO LogData (ID) VALUES (%1)").arg(id)),
                     QString());
        QCOMPARE(t.Access_LogData->primeRecord(), platform::level::Benign);
        QCOMPARE(t.LogData.record.ID.get(), expected);
        QVERIFY(t.Access_LogData->numberReserved);
        // The reserved row is already in the table: three existing rows make four before anything
        // has been inserted by the user.
        QCOMPARE(rowCount(QStringLiteral("LogData")), existing.size() + 1);
        t.Relate_LogData->close();
    }

    void numberingRetries_data() {
        QTest::addColumn<int>("taken");  // numbers taken by the other program in a row
        QTest::addColumn<int>("answer"); // to message 38, when it comes
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("number");
        // Item 1 exists in all four cases, so the first number tried is 2. With one taken, 2 is
        // lost and 3 succeeds.
        QTest::newRow("taken once: the next number") << 1 << 0 << 0 << 3;
        QTest::newRow("taken twice") << 2 << 0 << 0 << 4;
        // 2, 3 and 4 are taken, which uses up the three silent attempts. After Yes the next try
        // finds 5 free.
        QTest::newRow("three times: asked, Yes tries again") << 3 << int(platform::button::Yes) << 0 << 5;
        // The same three losses, but No ends it: a level other than 0 comes back and the record
        // keeps number 0.
        QTest::newRow("three times: asked, No gives up") << 3 << int(platform::button::No) << 5 << 0;
    }

    void numberingRetries() {
        QFETCH(int, taken);
        QFETCH(int, answer);
        QFETCH(int, level);
        QFETCH(int, number);
        testsupport::TempFolder folder;
        ScriptedDialogs dialogs;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_LogData->open(), platform::level::Benign);
        QCOMPARE(addItem(t, QStringLiteral("first")), 1);
        // The record is filled before numbering, other than in addItem, to show that the entered
        // text survives the failed attempts.
        t.LogData.record.clear();
        t.LogData.record.TYPE = QStringLiteral("kept on failure");
        Thief thief{&t, taken};
        // From here on, every statement that starts on the manager's connection passes through
        // stealNumber. The mask asks for statement starts alone.
        sqlite3_trace_v2(t.LogData.connection()->handle(), SQLITE_TRACE_STMT, stealNumber, &thief);
        if (answer)
            dialogs.answer(answer);
        // numberRecord is called directly and not through primeRecord, so it works on the record
        // as it stands and writes its fields along with the number.
        QCOMPARE(t.Access_LogData->numberRecord(), level);
        // An empty mask ends the tracing, so the statements run after this no longer reach the
        // thief.
        sqlite3_trace_v2(t.LogData.connection()->handle(), 0, nullptr, nullptr);
        // An answer of 0 in the data row stands for no question at all, so the first two cases
        // must go through without any message.
        QCOMPARE(dialogs.messages().size(), answer ? 1 : 0);
        if (answer) {
            const platform::MessageRequest m = dialogs.messages().first().message;
            QCOMPARE(m.title, QStringLiteral("Auto Increment Error"));
            // The Error part is SQLite's own wording for the broken key, passed on unchanged; the
            // rest is the program's text.
            QCOMPARE(
                m.text,
                QStringLiteral("Attempts to automatically number this record have failed.\nFile: LogData\n"
                               "Key: Log:log_id\nError: UNIQUE constraint failed: LogData.ID.\nTry Again?"));
            QCOMPARE(m.buttons, platform::button::Yes | platform::button::No);
        }
        if (level == 0) {
            QCOMPARE(t.LogData.record.ID.get(), number);
            QVERIFY(t.Access_LogData->numberReserved);
            QCOMPARE(scalar(Db, QStringLiteral("SELECT trim(TYPE) FROM LogData WHERE ID = %1").arg(number)),
                     QStringLiteral("kept on failure"));
        } else {
            // A failed numbering leaves the record as it was.
            QCOMPARE(t.LogData.record.ID.get(), 0);
            QCOMPARE(t.LogData.record.TYPE.str(), QStringLiteral("kept on failure"));
            QVERIFY(!t.Access_LogData->numberReserved);
        }
        // The first item, the stolen rows and, on success, the new one. Yes after three losses
        // gives 1 + 3 + 1 = 5; No gives 4, as a failed attempt leaves no row behind.
        QCOMPARE(rowCount(QStringLiteral("LogData")), 1 + taken + (level == 0 ? 1 : 0));
        t.Relate_LogData->close();
    }

    // In SQLite an index name is unique in the whole database and not per table, so an index
    // called LOG_LOG_TYPE on any other table stands in the way of the one LogData needs.
    void existingIndexNameIsMadeAgain() {
        testsupport::TempFolder folder;
        // An index of that name on something else (left by another tool) is dropped and created again.
        QCOMPARE(testsupport::execute(
                     Db, QStringLiteral("CREATE TABLE Other (X CHAR(10)); CREATE INDEX LOG_LOG_TYPE ON "
                                        "Other (X)")),
                 QString());
        TestContext c;
        QCOMPARE(c.t().Relate_LogData->open(), platform::level::Benign);
        QCOMPARE(scalar(Db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'LOG_LOG_TYPE'")),
                 QStringLiteral("CREATE INDEX LOG_LOG_TYPE ON LogData (TYPE COLLATE NOCASE )"));
        // Still the full six: meeting the foreign index does not stop the remaining ones from
        // being created.
        QCOMPARE(
            scalar(Db,
                   QStringLiteral(
                       "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'LogData'")),
            QStringLiteral("6"));
        c.t().Relate_LogData->close();
    }

    void reservedRowLivesWhileInsertIsOpen() {
        testsupport::TempFolder folder;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_LogData->open(), platform::level::Benign);
        QCOMPARE(t.Access_LogData->primeRecord(), platform::level::Benign);
        const int id = t.LogData.record.ID;
        // The reserved row: its number, every other field empty.
        const QList<QStringList> reserved =
            query(Db, QStringLiteral("SELECT ID, trim(TYPE), BUYDATE, PRICE FROM LogData"));
        // The number and date fields hold 0, not NULL. TYPE is compared after trim, so padding
        // blanks do not count.
        QCOMPARE(reserved, (QList<QStringList>{{QString::number(id), QString(), "0", "0"}}));
        // OK writes the entered values over it.
        t.LogData.record.TYPE = QStringLiteral("Rifle");
        // 123456 hundredths is 1234.56, the form in which the price is read back from the file.
        t.LogData.record.PRICE = platform::Decimal::fromHundredths(123456);
        QCOMPARE(t.Access_LogData->insert(), platform::level::Benign);
        // The insert clears this flag, and with it the claim on the row. It is what keeps the
        // cancel below from deleting an item that has been saved.
        QVERIFY(!t.Access_LogData->numberReserved);
        QCOMPARE(query(Db, QStringLiteral("SELECT ID, trim(TYPE), PRICE FROM LogData")),
                 (QList<QStringList>{{QString::number(id), "Rifle", "1234.56"}}));
        // Cancelling after a completed insert deletes nothing.
        QCOMPARE(t.Relate_LogData->cancelReservedNumber(), platform::level::Benign);
        QCOMPARE(rowCount(QStringLiteral("LogData")), 1);
        t.Relate_LogData->close();
    }

    void abandonedInsertTakesItsNotesAndPhotos() {
        testsupport::TempFolder folder;
        ScriptedDialogs dialogs;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_LogData->open(), platform::level::Benign);
        const int kept = addItem(t, QStringLiteral("Kept"));
        QVERIFY(addNote(t, kept, QStringLiteral("stays")) > 0);
        QCOMPARE(t.Access_LogData->primeRecord(), platform::level::Benign);
        // Keep the number now: the notes and photos need it as their LOG_ID, and the cancel
        // removes the row it belongs to.
        const int abandoned = t.LogData.record.ID;
        QVERIFY(addNote(t, abandoned, QStringLiteral("typed while the form was open")) > 0);
        QVERIFY(addPhoto(t, abandoned, QByteArray(500, 'x')) > 0);
        QVERIFY(addPhoto(t, abandoned, QByteArray(700, 'y')) > 0);
        // Before this call the file holds two items, two notes and two photos. Cancelling takes
        // away the reserved item and everything linked to it, leaving the kept item with its one
        // note.
        QCOMPARE(t.Relate_LogData->cancelReservedNumber(), platform::level::Benign);
        QVERIFY(!t.Access_LogData->numberReserved);
        QCOMPARE(query(Db, QStringLiteral("SELECT ID FROM LogData")),
                 (QList<QStringList>{{QString::number(kept)}}));
        QCOMPARE(query(Db, QStringLiteral("SELECT LOG_ID FROM LogDataNotes")),
                 (QList<QStringList>{{QString::number(kept)}}));
        QCOMPARE(rowCount(QStringLiteral("LogDataImages")), 0);
        QVERIFY2(dialogs.messages().isEmpty(), "an abandoned insert asks nothing");
        t.Relate_LogData->close();
    }

    void duplicatePickListText() {
        testsupport::TempFolder folder;
        ScriptedDialogs dialogs;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_Type->open(), platform::level::Benign);
        auto add = [&](const QString& text) {
            t.Access_Type->primeRecord();
            t.Type.record.TYPE = text;
            // The insert goes through the relation manager, and a refusal shows up both as the
            // returned level and as a scripted message.
            return t.Relate_Type->insert();
        };
        QCOMPARE(add(QStringLiteral("Rifle")), platform::level::Benign);
        QCOMPARE(dialogs.messages().size(), 0);
        // The same text in the same case breaks the primary key. The user is told, the level is
        // Notify, and no second row is written.
        QCOMPARE(add(QStringLiteral("Rifle")), platform::level::Notify);
        QCOMPARE(dialogs.messages().size(), 1);
        const platform::MessageRequest m = dialogs.messages().first().message;
        QCOMPARE(m.title, QStringLiteral("Duplicate Key Error"));
        QCOMPARE(m.text,
                 QStringLiteral("Adding this record creates a duplicate entry for the key: Typ:typ_desc"));
        QCOMPARE(m.icon, platform::MessageIcon::Information);
        // Uniqueness follows the stored key, which compares exactly, so a text that differs in
        // case alone is a new entry. Three rows result, and the message count stays at 1.
        QCOMPARE(add(QStringLiteral("RIFLE")), platform::level::Benign);
        QCOMPARE(add(QStringLiteral("rifle")), platform::level::Benign);
        QCOMPARE(dialogs.messages().size(), 1);
        QCOMPARE(rowCount(QStringLiteral("Type")), 3);
        t.Relate_Type->close();
    }

    void keyOrderIgnoresCase() {
        testsupport::TempFolder folder;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_Make->open(), platform::level::Benign);
        // Spelled and ordered so that a plain byte sort would be noticed: it would give Apple,
        // Cherry, apple, banana, with capitals first. These tables have a text key and no number,
        // so the rows go in without priming.
        for (const char* text : {"Cherry", "banana", "Apple", "apple"}) {
            t.Make.record.MAKE = QString::fromLatin1(text);
            QCOMPARE(t.Relate_Make->insert(), platform::level::Benign);
        }
        platform::View view(t.Make);
        view.setOrder(platform::Order::byKey(t.Make.key(0)));
        QStringList order;
        // readAll gives back the number of rows it delivered, here all four.
        QCOMPARE(view.readAll([&](const platform::Record&, const platform::Position&) {
            order << t.Make.record.MAKE.str();
            return true;
        }),
                 4);
        // Upper-cased form first; texts equal but for case follow the stored key's own order.
        QCOMPARE(order, (QStringList{"Apple", "apple", "banana", "Cherry"}));
        t.Relate_Make->close();
    }

    // A key lookup finds a text whatever the case of any of its letters, not only the ASCII ones;
    // letters that differ otherwise (an accent) still differ.
    void keyLookupFoldsEveryLetter_data() {
        QTest::addColumn<QString>("looked");
        QTest::addColumn<QString>("found"); // empty: not found
        QTest::newRow("ASCII letters") << "zETA"
                                       << "Zeta";
        QTest::newRow("accented capital") << "éMILE"
                                          << "Émile";
        // A capital in the search against a small letter in the table; the row before tries the
        // opposite direction.
        QTest::newRow("accented small") << "ÉCLAIR"
                                        << "éclair";
        QTest::newRow("tilde") << "ñANDU"
                               << "Ñandu";
        // Upper-casing ß gives SS, so the two texts match although they differ in length. Folding
        // one letter into one letter would miss this.
        QTest::newRow("one letter becomes two") << "STRASSE"
                                                << "Straße";
        QTest::newRow("Greek") << "ΣΟΦΊΑ"
                               << "σοφία";
        // Folding must not go as far as dropping accents: E and É are different letters, so
        // nothing is found.
        QTest::newRow("an accent is not a case") << "Emile"
                                                 << "";
        QTest::newRow("exactly") << "Émile"
                                 << "Émile";
    }
    void keyLookupFoldsEveryLetter() {
        QFETCH(QString, looked);
        QFETCH(QString, found);
        testsupport::TempFolder folder;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_Make->open(), platform::level::Benign);
        // All six texts are present in every run, so a lookup has to pick the right row and not
        // just the only one there.
        for (const QString& text :
             {QStringLiteral("Émile"), QStringLiteral("éclair"), QStringLiteral("Ñandu"),
              QStringLiteral("Straße"), QStringLiteral("σοφία"), QStringLiteral("Zeta")}) {
            t.Make.record.MAKE = text;
            QCOMPARE(t.Relate_Make->insert(), platform::level::Benign);
        }
        // The text to look for goes into the key field of the record itself, which a successful
        // fetch then overwrites with the stored spelling.
        t.Make.record.MAKE = looked;
        QCOMPARE(t.Access_Make->tryFetch(0),
                 found.isEmpty() ? platform::level::Notify : platform::level::Benign);
        // A miss returns Notify and leaves the field alone, so the caller still has what was
        // typed.
        QCOMPARE(t.Make.record.MAKE.str(), found.isEmpty() ? looked : found);
        t.Relate_Make->close();
    }

    void deleteWithCascade_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("rowsLeft");
        // What stays is the other item with its one note and one photo, 3 rows.
        QTest::newRow("Yes deletes the item, its notes and photos")
            << platform::button::Yes << 0 << 1 + 1 + 1;
        // Adds the six rows of the item that was to go: itself, three notes and two photos, 9 in
        // all.
        QTest::newRow("No deletes nothing") << platform::button::No << 4 << 1 + 1 + 1 + 6;
    }

    void deleteWithCascade() {
        QFETCH(int, answer);
        QFETCH(int, level);
        QFETCH(int, rowsLeft);
        testsupport::TempFolder folder;
        ScriptedDialogs dialogs;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_LogData->open(), platform::level::Benign);
        // A second item with a note and a photo of its own shows that the cascade stops at rows
        // linked to the deleted number.
        const int other = addItem(t, QStringLiteral("Other"));
        addNote(t, other, QStringLiteral("other's note"));
        addPhoto(t, other, "other's photo");
        const int item = addItem(t, QStringLiteral("Doomed"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(addNote(t, item, QStringLiteral("note %1").arg(i)) > 0);
        for (int i = 0; i < 2; ++i)
            QVERIFY(addPhoto(t, item, QByteArray(1000, char('a' + i))) > 0);

        t.LogData.record.ID = item;
        // Names the key by its enumerator where other tests pass 0. The fetch loads the full row
        // that deleteRecord then works on.
        QCOMPARE(t.Access_LogData->tryFetch(t.LogData.key(LogDataKeys::LOG_ID)), platform::level::Benign);
        dialogs.answer(answer);
        // Reset and hook come after the set-up, whose own inserts commit as well and would
        // otherwise be counted.
        commits = 0;
        sqlite3_commit_hook(t.LogData.connection()->handle(), countCommit, nullptr);
        QCOMPARE(t.Relate_LogData->deleteRecord(true), level);
        sqlite3_commit_hook(t.LogData.connection()->handle(), nullptr, nullptr);

        QCOMPARE(dialogs.messages().size(), 1);
        QCOMPARE(dialogs.messages().first().message.title, QStringLiteral("Confirm Delete"));
        QCOMPARE(dialogs.messages().first().message.text,
                 QStringLiteral("Are you sure you want to delete the highlighted record?"));
        QCOMPARE(rowCount("LogData") + rowCount("LogDataNotes") + rowCount("LogDataImages"), rowsLeft);
        // Six rows go in a single commit, so another program sees the item complete or not at all.
        // After No, nothing is committed.
        QCOMPARE(commits, level == 0 ? 1 : 0);
        QCOMPARE(scalar(Db, QStringLiteral("SELECT count(*) FROM LogData WHERE ID = %1").arg(other)),
                 QStringLiteral("1"));
        t.Relate_LogData->close();
    }

    void deleteBeforeTheChildTablesExist() {
        testsupport::TempFolder folder;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_LogData->open(), platform::level::Benign);
        const int item = addItem(t, QStringLiteral("Alone"));
        // Confirms the starting point: neither related table exists when the cascade has to look
        // for children.
        QCOMPARE(tableNames(), QStringList{QStringLiteral("LogData")});
        t.LogData.record.ID = item;
        QCOMPARE(t.Access_LogData->tryFetch(0), platform::level::Benign);
        QCOMPARE(t.Relate_LogData->deleteRecord(false), platform::level::Benign);
        // Tables that are not there hold no children: the cascade does not create them.
        QCOMPARE(tableNames(), QStringList{QStringLiteral("LogData")});
        QCOMPARE(rowCount(QStringLiteral("LogData")), 0);
        t.Relate_LogData->close();
    }

    void failedDeleteRollsBackAndAsks() {
        testsupport::TempFolder folder;
        ScriptedDialogs dialogs;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_LogData->open(), platform::level::Benign);
        const int item = addItem(t, QStringLiteral("Stubborn"));
        for (int i = 0; i < 3; ++i)
            addNote(t, item, QStringLiteral("note %1").arg(i));
        addPhoto(t, item, "first");
        // This number goes into the trigger below, which lets the notes and the first photo be
        // deleted and refuses this photo alone.
        const int second = addPhoto(t, item, "second");
        // The second photo cannot be deleted: by then the first one has gone, in the transaction.
        QCOMPARE(testsupport::execute(
                     Db, QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON LogDataImages WHEN "
                                        "old.ID = %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                             .arg(second)),
                 QString());
        t.LogData.record.ID = item;
        QCOMPARE(t.Access_LogData->tryFetch(0), platform::level::Benign);
        // Answers are used up in the order given, one for each message: confirm, then a second
        // attempt that fails like the first, then the end.
        dialogs.answer(platform::button::Yes); // message 11
        dialogs.answer(platform::button::Yes); // message 39: try again
        dialogs.answer(platform::button::No);  // message 39: give up
        QCOMPARE(t.Relate_LogData->deleteRecord(true), platform::level::Notify);
        QStringList titles;
        for (const auto& a : dialogs.messages())
            titles << a.message.title;
        QCOMPARE(titles, (QStringList{"Confirm Delete", "Record Delete Error", "Record Delete Error"}));
        QCOMPARE(
            dialogs.messages().last().message.text,
            QStringLiteral(
                "An error was experienced deleting this record. Do you want to try to delete it again?"));
        // One item, three notes and two photos, all back after two failed attempts.
        QCOMPARE(rowCount("LogData") + rowCount("LogDataNotes") + rowCount("LogDataImages"), 6);
        // The trigger's own text reaches the thread's error status, so the cause is still known
        // after the rollback.
        QCOMPARE(c.ctx().ThreadErrorStatus->errorText, QStringLiteral("refused"));
        // A transaction left open here could keep the file locked, and the DROP TRIGGER below
        // comes from another connection.
        QVERIFY(!t.LogData.connection()->inTransaction());

        QCOMPARE(testsupport::execute(Db, QStringLiteral("DROP TRIGGER refuse")), QString());
        // With the trigger gone the same delete goes through, which shows that the failure left
        // the managers usable. The row is fetched afresh first.
        t.LogData.record.ID = item;
        QCOMPARE(t.Access_LogData->tryFetch(0), platform::level::Benign);
        QCOMPARE(t.Relate_LogData->deleteRecord(false), platform::level::Benign);
        QCOMPARE(rowCount("LogData") + rowCount("LogDataNotes") + rowCount("LogDataImages"), 0);
        t.Relate_LogData->close();
    }

    void changedLinkCascades() {
        testsupport::TempFolder folder;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_LogData->open(), platform::level::Benign);
        const int item = addItem(t, QStringLiteral("Renumbered"));
        addNote(t, item, QStringLiteral("a"));
        addPhoto(t, item, "b");
        const int other = addItem(t, QStringLiteral("Untouched"));
        addNote(t, other, QStringLiteral("c"));
        t.LogData.record.ID = item;
        // The fetch has to come before the new number is set: update takes no arguments, and the
        // old number, by which the notes and photos are found, is no longer in the record by then.
        QCOMPARE(t.Access_LogData->tryFetch(0), platform::level::Benign);
        t.LogData.record.ID = 90;
        t.LogData.record.MAKE = QStringLiteral("Changed");
        QCOMPARE(t.Relate_LogData->update(), platform::level::Benign);
        // Sorted by number, the untouched item 2 comes first and the renumbered one, now 90, last.
        QCOMPARE(query(Db, QStringLiteral("SELECT ID, trim(MAKE) FROM LogData ORDER BY ID")),
                 (QList<QStringList>{{QString::number(other), ""}, {"90", "Changed"}}));
        // The notes are sorted by their own numbers, which do not change. The first now points to
        // 90, and the second still points to item 2.
        QCOMPARE(query(Db, QStringLiteral("SELECT LOG_ID FROM LogDataNotes ORDER BY ID")),
                 (QList<QStringList>{{"90"}, {QString::number(other)}}));
        QCOMPARE(scalar(Db, QStringLiteral("SELECT LOG_ID FROM LogDataImages")), QStringLiteral("90"));
        t.Relate_LogData->close();
    }

    void textsKeepTheirWidth() {
        testsupport::TempFolder folder;
        TestContext c;
        Tables& t = c.t();
        QCOMPARE(t.Relate_LogData->open(), platform::level::Benign);
        t.Access_LogData->primeRecord();
        t.LogData.record.SERIAL = QStringLiteral("AB12");
        t.LogData.record.TYPE = QStringLiteral("Æble – ünïcode");
        QCOMPARE(t.Access_LogData->insert(), platform::level::Benign);
        addNote(t, t.LogData.record.ID, QStringLiteral("short note"));
        // SERIAL is CHAR(20): four characters and sixteen blanks.
        QCOMPARE(scalar(Db, QStringLiteral("SELECT SERIAL FROM LogData")),
                 QStringLiteral("AB12") + QString(16, u' '));
        // SQLite's length counts characters of a text and not bytes, so the accented letters and
        // the dash do not alter the 80, though they take more room in UTF-8.
        QCOMPARE(scalar(Db, QStringLiteral("SELECT length(TYPE) FROM LogData")), QStringLiteral("80"));
        // NOTE is a VARCHAR column and is stored without padding.
        QCOMPARE(scalar(Db, QStringLiteral("SELECT NOTE FROM LogDataNotes")), QStringLiteral("short note"));
        // Empty values read back empty.
        t.LogData.record.ID = 1;
        QCOMPARE(t.Access_LogData->tryFetch(0), platform::level::Benign);
        // Reading takes the padding off again, so the program never has to deal with the blanks in
        // the file.
        QCOMPARE(t.LogData.record.SERIAL.str(), QStringLiteral("AB12"));
        QCOMPARE(t.LogData.record.TYPE.str(), QStringLiteral("Æble – ünïcode"));
        QVERIFY(t.LogData.record.MAKE.isEmpty());
        QVERIFY(t.LogData.record.PRICE.isEmpty());
        QCOMPARE(t.LogData.record.BUYDATE.get(), 0);
        t.Relate_LogData->close();
    }

    void useBeforeOpenIsFatal() {
        testsupport::TempFolder folder;
        ScriptedDialogs dialogs;
        TestContext c;
        // The count runs on for the whole program, so the test compares with its value before the
        // call.
        const int before = testsupport::fatalCount();
        c.t().Type.record.TYPE = QStringLiteral("Rifle");
        // Type was never opened. The handlers installed at the start count the fatal error, and
        // control comes back here with Notify, so the checks below can still run.
        QCOMPARE(c.t().Access_Type->tryFetch(0), platform::level::Notify);
        QCOMPARE(testsupport::fatalCount(), before + 1);
        QCOMPARE(dialogs.messages().first().message.title, QStringLiteral("File Usage Error"));
        QCOMPARE(dialogs.messages().first().message.text,
                 QStringLiteral(
                     "Attempt to use file (Type) before it was opened  Press OK to end this application"));
        // The use is refused before the database is touched, so not even an empty file is left
        // behind.
        QVERIFY(!QFile::exists(Db));
    }
};

QTEST_GUILESS_MAIN(TablesTest)
#include "tst_tables.moc"
