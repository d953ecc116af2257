// The per-thread dictionary: set up once when a context starts, torn down once when it ends.

#include "dictionary/Dictionary.h"
#include "platform/runtime/Levels.h"
#include "tests/dictionary/DictionaryFixture.h"
#include "tests/support/TempFolder.h"

#include <QtTest>

using namespace dictionary;
using testsupport::TestContext;

// Checks the life of each thread context's dictionary by counting set-ups and tear-downs per
// context number and by looking at the managers in its tables. A TestContext brings its own
// dictionary up when constructed and takes it down at the end of its scope, so the inner blocks
// decide when a tear-down happens. The main context, number 1, outlives the single tests, and
// whatever a test changes there has to be put back.
class ThreadDictionaryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        testsupport::installThreadHandlers();
        DatabaseOwner = QStringLiteral("sqlite.db");
    }

    void onceAtStartOnceAtEnd() {
        // Declared outside the block because the run counts are looked up by number after the
        // context itself is gone.
        int number = 0;
        {
            TestContext c;
            number = c.number();
            QVERIFY(number != 1);
            QCOMPARE(dictionaryRuns(number).inits, 1);
            QCOMPARE(dictionaryRuns(number).kills, 0);
            Tables& t = c.t();
            for (int i = 0; i < TableCount; ++i) {
                QVERIFY(t.access(TableId(i)));
                QVERIFY(t.relate(TableId(i)));
                QCOMPARE(t.relate(TableId(i))->file, t.access(TableId(i)));
                QCOMPARE(t.access(TableId(i))->table, &t.table(TableId(i)));
                // The managers exist from the start, but their keys and relations are filled in
                // later: opening LogData turns both flags true in freshManagersAfterAThreadEnds.
                QVERIFY(!t.access(TableId(i))->setUp);
                QVERIFY(!t.relate(TableId(i))->relationsSetUp);
                QCOMPARE(t.relate(TableId(i))->transactionTimeout, 2);
                QVERIFY(t.relate(TableId(i))->useTransactions);
            }
            QCOMPARE(t.Access_Config->name, QStringLiteral("Config"));
            QCOMPARE(t.Access_LogDataImages->name, QStringLiteral("LogDataImages"));
        }
        QCOMPARE(dictionaryRuns(number).inits, 1);
        QCOMPARE(dictionaryRuns(number).kills, 1);
    }

    void threadOneIsSetUpByTheProgram() {
        platform::ThreadContext& main = platform::ThreadContext::main();
        QCOMPARE(main.number(), 1);
        QCOMPARE(dictionaryRuns(1).inits, 1); // the fixture's start-up did it, as StartApplication does
        // A repeated call for a context that is already set up must change nothing, so the count
        // stays at 1.
        InitThreadDictionary(main);
        QCOMPARE(dictionaryRuns(1).inits, 1);
        QVERIFY(tables(main).Access_LogData);
    }

    void killEmptiesTheReferences() {
        TestContext c;
        // This reference is used across the kill and the new set-up: the Tables object stays in
        // place while its manager pointers are emptied and filled again.
        Tables& t = c.t();
        QVERIFY(t.Access_LogData && t.Relate_LogData);
        KillDictionary(c.ctx());
        for (int i = 0; i < TableCount; ++i) {
            QVERIFY(!t.access(TableId(i)));
            QVERIFY(!t.relate(TableId(i)));
        }
        InitDictionary(c.ctx());
        QVERIFY(t.Access_LogData && t.Relate_LogData);
        // One set-up came from the constructor and one from the call above, giving 2; the
        // context's own tear-down has not run yet, so kills is still 1.
        QCOMPARE(dictionaryRuns(c.number()).inits, 2);
        QCOMPARE(dictionaryRuns(c.number()).kills, 1);
    }

    void freshManagersAfterAThreadEnds() {
        // Declared before both contexts, so it is destroyed after them and outlasts the table left
        // open in the first one.
        testsupport::TempFolder folder;
        {
            TestContext c;
            QCOMPARE(c.t().Relate_LogData->open(), platform::level::Benign);
            QVERIFY(c.t().Access_LogData->setUp);
            QVERIFY(c.t().Relate_LogData->relationsSetUp);
            QCOMPARE(c.t().Relate_LogData->relations.size(), 2);
            QCOMPARE(c.t().Relate_LogData->relations[0].other, c.t().relate(TableId::LogDataImages));
            QCOMPARE(c.t().Relate_LogData->relations[1].other, c.t().relate(TableId::LogDataNotes));
            // Left open on purpose: the end of the thread closes it.
        }
        TestContext next;
        QVERIFY(!next.t().Access_LogData->setUp);
        QCOMPARE(next.t().Access_LogData->openCount, 0);
        QCOMPARE(next.t().Relate_LogData->open(), platform::level::Benign);
        QCOMPARE(next.t().Access_LogData->keys.size(), 7);
        QCOMPARE(next.t().Access_LogData->keys[2].label, QStringLiteral("Log:log_type"));
        QVERIFY(next.t().Access_LogData->keys[0].autoNumber);
        QVERIFY(!next.t().Access_LogData->keys[1].autoNumber);
        next.t().Relate_LogData->close();
    }

    void freshContextStartsWithRequestsAtZero() {
        platform::ThreadContext& main = platform::ThreadContext::main();
        // Nonzero values here make the zero checks below meaningful: a new context that took over
        // the main one's state would show them.
        main.ThreadRequest = platform::request::Delete;
        main.ThreadResponse = platform::response::Cancelled;
        main.ThreadVCRRequest = 7;
        TestContext c;
        QCOMPARE(int(c.ctx().ThreadRequest), 0);
        QCOMPARE(int(c.ctx().ThreadResponse), 0);
        QCOMPARE(c.ctx().ThreadVCRRequest, 0);
        main.ThreadRequest = main.ThreadResponse = 0;
        main.ThreadVCRRequest = 0;
    }
};

QTEST_GUILESS_MAIN(ThreadDictionaryTest)
#include "tst_threaddictionary.moc"
