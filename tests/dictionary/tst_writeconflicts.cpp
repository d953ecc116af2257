// Writes that another window (a second thread context) or another program (a connection of its
// own, as sqlite3 would write) made meanwhile: a row is written over only while it is still the
// row as read, and a reserved number only while it is still this window's reservation.

#include "dictionary/Dictionary.h"
#include "platform/data/Connection.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "tests/dictionary/DictionaryFixture.h"
#include "tests/dictionary/HelperProcess.h"
#include "tests/dictionary/SqliteProbe.h"
#include "tests/support/TempFolder.h"

#include <QtTest>
#include <memory>
#include <sqlite3.h>
#include <vector>

using namespace dictionary;
using platform::level::Benign;
using platform::level::Notify;
using testsupport::scalar;
using testsupport::TestContext;

namespace {

const QString Db = QStringLiteral("sqlite.db");

int addItem(Tables& t, const QString& type) {
    t.Access_LogData->primeRecord();
    t.LogData.record.TYPE = type;
    return t.Access_LogData->insert() == Benign ? t.LogData.record.ID.get() : -1;
}

void readItem(Tables& t, int id) {
    t.LogData.record.ID = id;
    QCOMPARE(t.Access_LogData->tryFetch(0), Benign);
}

// The other side of a conflict: a second window of this program, or another program.
void otherSides() {
    QTest::addColumn<bool>("otherProgram");
    QTest::newRow("another window") << false;
    QTest::newRow("another program") << true;
}

} // namespace

class WriteConflictsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        testsupport::installThreadHandlers();
        DatabaseOwner = QStringLiteral("sqlite.db");
    }

    // Two forms open on one item: the second to save must not undo the first one's change.
    void changedMeanwhile_data() { otherSides(); }
    void changedMeanwhile() {
        QFETCH(bool, otherProgram);
        testsupport::TempFolder folder;
        platform::ScriptedDialogs dialogs;
        TestContext a;
        TestContext b;
        QCOMPARE(a.t().Relate_LogData->open(), Benign);
        const int item = addItem(a.t(), QStringLiteral("Rifle"));
        readItem(a.t(), item);
        if (otherProgram) {
            QCOMPARE(testsupport::execute(Db, QStringLiteral("UPDATE LogData SET PRICE = 950.0")), QString());
        } else {
            QCOMPARE(b.t().Relate_LogData->open(), Benign);
            readItem(b.t(), item);
            b.t().LogData.record.PRICE = platform::Decimal::fromInt(950);
            QCOMPARE(b.t().Relate_LogData->update(), Benign);
            b.t().Relate_LogData->close();
        }
        a.t().LogData.record.SERIAL = QStringLiteral("S-1");
        // Trying again (the form's Yes) does not write blindly either.
        for (int attempt = 0; attempt < 2; ++attempt) {
            dialogs.clear();
            QCOMPARE(a.t().Relate_LogData->update(), Notify);
            QCOMPARE(dialogs.messages().size(), 1);
            QCOMPARE(dialogs.messages()[0].message.title, QStringLiteral("Record was not updated"));
            QCOMPARE(dialogs.messages()[0].message.text,
                     QStringLiteral("An error (the record was changed by another window or program) was "
                                    "experienced when making changes to the LogData file."));
        }
        QVERIFY(!a.t().LogData.connection()->inTransaction());
        QCOMPARE(scalar(Db, QStringLiteral("SELECT PRICE || '|' || trim(SERIAL) FROM LogData")),
                 QStringLiteral("950|"));
        // Read again, the change goes through over the other one's.
        readItem(a.t(), item);
        a.t().LogData.record.SERIAL = QStringLiteral("S-1");
        QCOMPARE(a.t().Relate_LogData->update(), Benign);
        QCOMPARE(scalar(Db, QStringLiteral("SELECT PRICE || '|' || trim(SERIAL) FROM LogData")),
                 QStringLiteral("950|S-1"));
        a.t().Relate_LogData->close();
    }

    // Another program's change that leaves the row as long as it was, and even its bytes but for
    // their places, is a change all the same.
    void changedKeepingItsLength_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("photo");
        QTest::addColumn<QString>("stored");
        const QString item =
            QStringLiteral("SELECT trim(TYPE) || '|' || trim(MAKE) || '|' || trim(MODEL) || '|' || "
                           "PRICE FROM LogData");
        QTest::newRow("a text moved into its neighbour")
            << "UPDATE LogData SET MAKE = 'a', MODEL = 'bc'" << false << item;
        QTest::newRow("a letter's case") << "UPDATE LogData SET TYPE = 'rifle'" << false << item;
        QTest::newRow("a cent") << "UPDATE LogData SET PRICE = 900.01" << false << item;
        QTest::newRow("a photograph's last byte") << "UPDATE LogDataImages SET IMG = x'627974657a'" << true
                                                  << "SELECT CAST(IMG AS TEXT) FROM LogDataImages";
    }
    void changedKeepingItsLength() {
        QFETCH(QString, change);
        QFETCH(bool, photo);
        QFETCH(QString, stored);
        testsupport::TempFolder folder;
        platform::ScriptedDialogs dialogs;
        TestContext a;
        Tables& t = a.t();
        QCOMPARE(t.Relate_LogData->open(), Benign);
        t.Access_LogData->primeRecord();
        t.LogData.record.TYPE = QStringLiteral("Rifle");
        t.LogData.record.MAKE = QStringLiteral("ab");
        t.LogData.record.MODEL = QStringLiteral("c");
        t.LogData.record.PRICE = platform::Decimal::fromInt(900);
        QCOMPARE(t.Access_LogData->insert(), Benign);
        const int item = t.LogData.record.ID.get();
        t.Access_LogDataImages->primeRecord();
        t.LogDataImages.record.LOG_ID = item;
        t.LogDataImages.record.IMG = QByteArray("bytes");
        QCOMPARE(t.Access_LogDataImages->insert(), Benign);
        readItem(t, item);

        QCOMPARE(testsupport::execute(Db, change), QString());
        const QString theirs = scalar(Db, stored);
        if (photo) {
            t.LogDataImages.record.FILENAME = QStringLiteral("mine.jpg");
            QCOMPARE(t.Access_LogDataImages->update(), Notify);
        } else {
            t.LogData.record.SERIAL = QStringLiteral("S-1");
            QCOMPARE(t.Relate_LogData->update(), Notify);
        }
        QCOMPARE(scalar(Db, stored), theirs);
        QCOMPARE(scalar(Db, QStringLiteral("SELECT count(*) FROM LogData WHERE trim(SERIAL) <> ''")),
                 QStringLiteral("0"));
        QCOMPARE(scalar(Db, QStringLiteral("SELECT count(*) FROM LogDataImages WHERE FILENAME LIKE 'mine%'")),
                 QStringLiteral("0"));
        t.Relate_LogData->close();
    }

    // A write whose transaction could not commit (a reader kept the file) never happened: trying
    // again is not taken for a change made meanwhile.
    void rolledBackWriteIsNotAChangeMeanwhile() {
        testsupport::TempFolder folder;
        platform::ScriptedDialogs dialogs;
        TestContext a;
        QCOMPARE(a.t().Relate_LogData->open(), Benign);
        const int item = addItem(a.t(), QStringLiteral("Rifle"));
        readItem(a.t(), item);
        sqlite3* reader = nullptr;
        QCOMPARE(sqlite3_open_v2("sqlite.db", &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* reading = nullptr;
        QCOMPARE(sqlite3_prepare_v2(reader, "SELECT ID FROM LogData", -1, &reading, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(reading), SQLITE_ROW); // holds the file's shared lock while it is open
        a.t().LogData.record.SERIAL = QStringLiteral("S-1");
        QCOMPARE(a.t().Relate_LogData->update(), Notify);
        QVERIFY(!dialogs.messages()[0].message.text.contains(QStringLiteral("changed by another")));
        sqlite3_finalize(reading);
        sqlite3_close(reader);
        dialogs.clear();
        QCOMPARE(a.t().Relate_LogData->update(), Benign);
        QVERIFY(dialogs.messages().isEmpty());
        QCOMPARE(scalar(Db, QStringLiteral("SELECT trim(SERIAL) FROM LogData")), QStringLiteral("S-1"));
        a.t().Relate_LogData->close();
    }

    // Every table's writes take the same check: a note, a photograph through the file manager,
    // and a pick-list text (whose text is its key).
    void changedMeanwhileInOtherTables() {
        testsupport::TempFolder folder;
        platform::ScriptedDialogs dialogs;
        TestContext a;
        Tables& t = a.t();
        QCOMPARE(t.Relate_LogData->open(), Benign);
        QCOMPARE(t.Relate_Type->open(), Benign);
        const int item = addItem(t, QStringLiteral("Rifle"));
        t.Access_LogDataNotes->primeRecord();
        t.LogDataNotes.record.LOG_ID = item;
        t.LogDataNotes.record.NOTE = QStringLiteral("first");
        QCOMPARE(t.Access_LogDataNotes->insert(), Benign);
        t.Access_LogDataImages->primeRecord();
        t.LogDataImages.record.LOG_ID = item;
        t.LogDataImages.record.IMG = QByteArray("bytes");
        QCOMPARE(t.Access_LogDataImages->insert(), Benign);
        t.Type.record.TYPE = QStringLiteral("Pistol");
        QCOMPARE(t.Access_Type->insert(), Benign);

        QCOMPARE(
            testsupport::execute(Db, QStringLiteral("UPDATE LogDataNotes SET NOTE = 'theirs';"
                                                    "UPDATE LogDataImages SET IMG = x'00';"
                                                    "UPDATE Type SET TYPE = 'Pistol' || substr(TYPE, 7)")),
            QString());
        t.LogDataNotes.record.NOTE = QStringLiteral("mine");
        QCOMPARE(t.Relate_LogDataNotes->update(), Notify);
        t.LogDataImages.record.IMG = QByteArray("mine");
        QCOMPARE(t.Access_LogDataImages->update(), Notify);
        QCOMPARE(scalar(Db, QStringLiteral("SELECT NOTE || hex(IMG) FROM LogDataNotes, LogDataImages")),
                 QStringLiteral("theirs00"));
        // The pick-list row was written again with the same text: unchanged as far as a reader can
        // tell, so a change goes through.
        t.Type.record.TYPE = QStringLiteral("Handgun");
        QCOMPARE(t.Relate_Type->update(), Benign);
        QCOMPARE(scalar(Db, QStringLiteral("SELECT trim(TYPE) FROM Type")), QStringLiteral("Handgun"));
        // Removed meanwhile: the removed row's message, nothing written back.
        QCOMPARE(testsupport::execute(Db, QStringLiteral("DELETE FROM Type")), QString());
        dialogs.clear();
        t.Type.record.TYPE = QStringLiteral("Shotgun");
        QCOMPARE(t.Relate_Type->update(), Notify);
        QVERIFY(dialogs.messages()[0].message.text.contains(QStringLiteral("no longer in the table")));
        QCOMPARE(scalar(Db, QStringLiteral("SELECT count(*) FROM Type")), QStringLiteral("0"));
        t.Relate_Type->close();
        t.Relate_LogData->close();
    }

    // A reserves a number for a new item and writes a note under it; the other side removes the
    // blank row and saves an item of its own under that number. A's OK and A's note must not land
    // on it: A's item gets a new number, its note goes along, and A is told.
    void reservationTaken_data() { otherSides(); }
    void reservationTaken() {
        QFETCH(bool, otherProgram);
        testsupport::TempFolder folder;
        platform::ScriptedDialogs dialogs;
        TestContext a;
        TestContext b;
        Tables& t = a.t();
        QCOMPARE(t.Relate_LogData->open(), Benign);
        addItem(t, QStringLiteral("one"));
        addItem(t, QStringLiteral("two"));
        QCOMPARE(t.Access_LogData->primeRecord(), Benign);
        QCOMPARE(t.LogData.record.ID.get(), 3);
        // A note written while the number is still A's.
        QCOMPARE(t.Relate_LogData->keepReservation(), Benign);
        t.Access_LogDataNotes->primeRecord();
        t.LogDataNotes.record.LOG_ID = 3;
        t.LogDataNotes.record.NOTE = QStringLiteral("A's first note");
        QCOMPARE(t.Relate_LogDataNotes->insert(), Benign);

        if (otherProgram) {
            QCOMPARE(
                testsupport::execute(Db, QStringLiteral("DELETE FROM LogData WHERE ID = 3;"
                                                        "DELETE FROM LogDataNotes WHERE LOG_ID = 3;"
                                                        "INSERT INTO LogData (ID, TYPE) VALUES (3, 'B');"
                                                        "INSERT INTO LogDataNotes VALUES (9, 3, 'B''s')")),
                QString());
        } else {
            Tables& o = b.t();
            QCOMPARE(o.Relate_LogData->open(), Benign);
            readItem(o, 3);
            QCOMPARE(o.Relate_LogData->deleteRecord(false), Benign); // A's note goes with it
            QCOMPARE(addItem(o, QStringLiteral("B")), 3);
            o.Access_LogDataNotes->primeRecord();
            o.LogDataNotes.record.LOG_ID = 3;
            o.LogDataNotes.record.NOTE = QStringLiteral("B's");
            QCOMPARE(o.Relate_LogDataNotes->insert(), Benign);
            o.Relate_LogData->close();
        }

        // A's second note checks the reservation first: the item moves to a new number.
        dialogs.clear();
        t.Access_LogDataNotes->primeRecord();
        t.LogDataNotes.record.LOG_ID = 3;
        t.LogDataNotes.record.NOTE = QStringLiteral("A's second note");
        int linkWritten = 0;
        QCOMPARE(t.Relate_LogData->keepReservation([&] {
            linkWritten = t.LogDataNotes.record.LOG_ID.get();
            return t.Relate_LogDataNotes->insert();
        }),
                 Benign);
        QCOMPARE(t.LogData.record.ID.get(), 4);
        QCOMPARE(linkWritten, 4);
        QCOMPARE(dialogs.messages().size(), 1);
        QCOMPARE(dialogs.messages()[0].message.title, QStringLiteral("Record Renumbered"));
        QVERIFY(dialogs.messages()[0].message.text.contains(QStringLiteral("number 3")));
        QVERIFY(dialogs.messages()[0].message.text.contains(QStringLiteral("number 4")));

        // OK: over the new reserved row, which is still A's.
        dialogs.clear();
        t.LogData.record.TYPE = QStringLiteral("A");
        QCOMPARE(t.Relate_LogData->insert(), Benign);
        QVERIFY(dialogs.messages().isEmpty());
        QCOMPARE(testsupport::query(Db, QStringLiteral("SELECT ID, trim(TYPE) FROM LogData ORDER BY ID")),
                 (QList<QStringList>{{"1", "one"}, {"2", "two"}, {"3", "B"}, {"4", "A"}}));
        QCOMPARE(testsupport::query(Db, QStringLiteral("SELECT LOG_ID, NOTE FROM LogDataNotes ORDER BY ID")),
                 (QList<QStringList>{{"3", "B's"}, {"4", "A's second note"}}));
        t.Relate_LogData->close();
    }

    // Taken between the last note and OK: the OK itself gets the new number, and the notes that
    // are still A's (written under the old number, not removed) go with it.
    void reservationTakenBeforeOk() {
        testsupport::TempFolder folder;
        platform::ScriptedDialogs dialogs;
        TestContext a;
        Tables& t = a.t();
        QCOMPARE(t.Relate_LogData->open(), Benign);
        QCOMPARE(t.Access_LogData->primeRecord(), Benign);
        QCOMPARE(t.LogData.record.ID.get(), 1);
        t.Access_LogDataNotes->primeRecord();
        t.LogDataNotes.record.LOG_ID = 1;
        t.LogDataNotes.record.NOTE = QStringLiteral("A's");
        QCOMPARE(t.Relate_LogDataNotes->insert(), Benign);
        // Another program writes over the blank row without removing A's note, and adds its own.
        QCOMPARE(testsupport::execute(Db, QStringLiteral("UPDATE LogData SET TYPE = 'B' WHERE ID = 1;"
                                                         "INSERT INTO LogDataNotes VALUES (7, 1, 'B''s')")),
                 QString());
        t.LogData.record.TYPE = QStringLiteral("A");
        QCOMPARE(t.Relate_LogData->insert(), Benign);
        QCOMPARE(t.LogData.record.ID.get(), 2);
        QCOMPARE(dialogs.messages().size(), 1);
        QCOMPARE(testsupport::query(Db, QStringLiteral("SELECT ID, trim(TYPE) FROM LogData ORDER BY ID")),
                 (QList<QStringList>{{"1", "B"}, {"2", "A"}}));
        QCOMPARE(testsupport::query(Db, QStringLiteral("SELECT LOG_ID, NOTE FROM LogDataNotes ORDER BY ID")),
                 (QList<QStringList>{{"2", "A's"}, {"1", "B's"}}));
        // No reservation is left behind, and cancelling now removes nothing.
        QVERIFY(!t.Access_LogData->numberReserved);
        QCOMPARE(t.Relate_LogData->cancelReservedNumber(), Benign);
        QCOMPARE(scalar(Db, QStringLiteral("SELECT count(*) FROM LogData")), QStringLiteral("2"));
        t.Relate_LogData->close();
    }

    // Three programs add items with notes and delete each other's blank reserved rows meanwhile:
    // every note ends on an item of the program that wrote it, or went with a deleted item.
    void programsTakingEachOthersNumbers() {
        testsupport::TempFolder folder;
        {
            TestContext c; // the tables exist before the programs start
            QCOMPARE(c.t().Relate_LogData->open(), Benign);
            c.t().Relate_LogDataNotes->open();
            c.t().Relate_LogDataNotes->close();
            c.t().Relate_LogData->close();
        }
        const QStringList tags{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")};
        std::vector<std::unique_ptr<QProcess>> helpers;
        for (const QString& tag : tags)
            helpers.push_back(testsupport::startHelper(
                {QStringLiteral("take-numbers"), folder.path(), QStringLiteral("25"), tag}, true));
        QThread::msleep(300); // all three are up and waiting
        QFile go(folder.file(QStringLiteral("go")));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        int renumbered = 0;
        for (auto& p : helpers) {
            QVERIFY(p->waitForFinished(180000));
            const QString out = QString::fromUtf8(p->readAllStandardOutput());
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                     qPrintable(out + QString::fromUtf8(p->readAllStandardError())));
            renumbered += out.section(QStringLiteral("renumbered "), 1).trimmed().toInt();
        }
        // A blank row saved just after a program looked at it may still go (the deletes are careless),
        // and how many go depends on how the programs interleave: only that items were kept is certain.
        QVERIFY(scalar(Db, QStringLiteral("SELECT count(*) FROM LogData WHERE trim(TYPE) <> ''")).toInt() >
                0);
        QCOMPARE(scalar(Db, QStringLiteral("SELECT count(*) FROM LogData WHERE trim(TYPE) = ''")),
                 QStringLiteral("0"));
        QCOMPARE(
            scalar(Db, QStringLiteral("SELECT count(*) FROM LogDataNotes n JOIN LogData l ON l.ID = n.LOG_ID "
                                      "WHERE trim(l.TYPE) <> n.NOTE")),
            QStringLiteral("0"));
        QCOMPARE(scalar(Db, QStringLiteral("SELECT count(*) FROM LogDataNotes WHERE LOG_ID NOT IN "
                                           "(SELECT ID FROM LogData)")),
                 QStringLiteral("0"));
        // Whether the programs lost numbers to each other depends on how they interleave (a slow
        // build may never race); the cases above take a number away for certain.
        if (renumbered == 0)
            qInfo("The programs took none of each other's numbers in this run");
    }

    // The photo form writes its own reserved row at once, under the reserved item: when another
    // program took the photograph's number, the photograph gets a new one and the user is told
    // once, after the write.
    void photoNumberTakenUnderANewItem() {
        testsupport::TempFolder folder;
        platform::ScriptedDialogs dialogs;
        TestContext a;
        Tables& t = a.t();
        QCOMPARE(t.Relate_LogData->open(), Benign);
        QCOMPARE(t.Relate_LogDataImages->open(), Benign);
        QCOMPARE(t.Access_LogData->primeRecord(), Benign);
        QCOMPARE(t.Access_LogDataImages->primeRecord(), Benign);
        QCOMPARE(t.LogDataImages.record.ID.get(), 1);
        t.LogDataImages.record.LOG_ID = t.LogData.record.ID.get();
        QCOMPARE(testsupport::execute(
                     Db, QStringLiteral("DELETE FROM LogDataImages;"
                                        "INSERT INTO LogDataImages VALUES (1, 99, 'theirs.png', x'01')")),
                 QString());
        t.LogDataImages.record.FILENAME = QStringLiteral("mine.png");
        t.LogDataImages.record.IMG = QByteArray("mine");
        QCOMPARE(t.Relate_LogData->keepReservation([&] { return t.Access_LogDataImages->update(); }), Benign);
        QCOMPARE(dialogs.messages().size(), 1);
        QCOMPARE(
            dialogs.messages()[0].message.text,
            QStringLiteral("Another window or program took the number 1 that was reserved for this record in "
                           "the LogDataImages file.\nThe record now has the number 2."));
        dialogs.clear();
        QCOMPARE(t.Relate_LogData->keepReservation([&] { return t.Relate_LogDataImages->insert(); }), Benign);
        QVERIFY(dialogs.messages().isEmpty());
        QCOMPARE(testsupport::query(
                     Db, QStringLiteral("SELECT ID, LOG_ID, trim(FILENAME) FROM LogDataImages ORDER BY ID")),
                 (QList<QStringList>{{"1", "99", "theirs.png"}, {"2", "1", "mine.png"}}));
        t.Relate_LogDataImages->close();
        t.Relate_LogData->close();
    }

    // Removed only: nobody took the number, so the item keeps it and nothing is said.
    void reservationRemovedOnly() {
        testsupport::TempFolder folder;
        platform::ScriptedDialogs dialogs;
        TestContext a;
        Tables& t = a.t();
        QCOMPARE(t.Relate_LogData->open(), Benign);
        QCOMPARE(t.Access_LogData->primeRecord(), Benign);
        QCOMPARE(testsupport::execute(Db, QStringLiteral("DELETE FROM LogData")), QString());
        t.LogData.record.TYPE = QStringLiteral("A");
        QCOMPARE(t.Relate_LogData->insert(), Benign);
        QVERIFY(dialogs.messages().isEmpty());
        QCOMPARE(testsupport::query(Db, QStringLiteral("SELECT ID, trim(TYPE) FROM LogData")),
                 (QList<QStringList>{{"1", "A"}}));
        t.Relate_LogData->close();
    }
};

QTEST_GUILESS_MAIN(WriteConflictsTest)
#include "tst_writeconflicts.moc"
