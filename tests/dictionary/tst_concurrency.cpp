// Two connections to one file numbering and writing at once: two thread contexts of one program,
// and two programs.

#include "dictionary/Dictionary.h"
#include "platform/data/Connection.h"
#include "platform/data/View.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "tests/dictionary/DictionaryFixture.h"
#include "tests/dictionary/HelperProcess.h"
#include "tests/dictionary/SqliteProbe.h"
#include "tests/support/TempFolder.h"

#include <QSet>
#include <QtTest>
#include <memory>
#include <vector>

using namespace dictionary;
using testsupport::TestContext;

namespace {

// The view reads each row into LogData's own record buffer, and the callback takes the text from
// there, ignoring both of its arguments. Whatever the caller had in LogData.record is therefore
// gone afterwards; set the fields again before using it. Returning true keeps the reading going.
QStringList typesSeen(Tables& t) {
    platform::View view(t.LogData);
    QStringList out;
    view.readAll([&](const platform::Record&, const platform::Position&) {
        out << t.LogData.record.TYPE.str();
        return true;
    });
    return out;
}

} // namespace

// Each test declares its TempFolder before it opens anything, because the database is reached by a
// relative name. What a test expects of the file is often asked through testsupport::scalar, apart
// from the managers, so an error in a manager's own reading cannot hide a wrong row.
class ConcurrencyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        testsupport::installThreadHandlers();
        // QtTest runs initTestCase once, before the first test, so the name is in place before any
        // context opens a table. It has no folder part.
        DatabaseOwner = QStringLiteral("sqlite.db");
    }

    void twoContexts() {
        testsupport::TempFolder folder;
        TestContext a;
        TestContext b;
        QCOMPARE(a.t().Relate_LogData->open(), platform::level::Benign);
        QCOMPARE(b.t().Relate_LogData->open(), platform::level::Benign);
        // If both contexts shared one connection, neither could get in the other's way and the
        // rest of this test would prove nothing.
        QVERIFY(a.t().LogData.connection() != b.t().LogData.connection());
        // Both forms open for an insert at the same time.
        QCOMPARE(a.t().Access_LogData->primeRecord(), platform::level::Benign);
        QCOMPARE(b.t().Access_LogData->primeRecord(), platform::level::Benign);
        // Priming writes a reserved row at once, not at the insert. That is why b, primed second,
        // already finds number 1 in the file and takes 2.
        QCOMPARE(a.t().LogData.record.ID.get(), 1);
        QCOMPARE(b.t().LogData.record.ID.get(), 2);
        b.t().LogData.record.TYPE = QStringLiteral("from b");
        // The inserts run in the opposite order to the numbering. Each fills the row its own
        // context reserved, so the lists below still come out in number order: 1 "from a", 2 "from
        // b".
        QCOMPARE(b.t().Access_LogData->insert(), platform::level::Benign);
        a.t().LogData.record.TYPE = QStringLiteral("from a");
        QCOMPARE(a.t().Access_LogData->insert(), platform::level::Benign);
        QCOMPARE(typesSeen(a.t()), (QStringList{"from a", "from b"}));
        QCOMPARE(typesSeen(b.t()), (QStringList{"from a", "from b"}));
        // A note written by one context belongs to the item the other deletes.
        b.t().Access_LogDataNotes->primeRecord();
        b.t().LogDataNotes.record.LOG_ID = 1;
        QCOMPARE(b.t().Access_LogDataNotes->insert(), platform::level::Benign);
        // typesSeen has left the record on another row, so the number is set again and the row
        // fetched before the delete. The false passed to deleteRecord leaves out the confirming
        // question, which no script here would answer.
        a.t().LogData.record.ID = 1;
        QCOMPARE(a.t().Access_LogData->tryFetch(0), platform::level::Benign);
        QCOMPARE(a.t().Relate_LogData->deleteRecord(false), platform::level::Benign);
        // Context a never read or wrote this note, so the cascade has to find it in the file and
        // not in anything a remembers.
        QCOMPARE(testsupport::scalar(QStringLiteral("sqlite.db"),
                                     QStringLiteral("SELECT count(*) FROM LogDataNotes")),
                 QStringLiteral("0"));
        QCOMPARE(typesSeen(b.t()), QStringList{"from b"});
        a.t().Relate_LogData->close();
        b.t().Relate_LogData->close();
    }

    // Another program committing one change after another, for longer than the busy time-out:
    // opening, numbering and writing here wait their turn between its commits and go through.
    void behindAProgramThatKeepsWriting() {
        testsupport::TempFolder folder;
        {
            // This row is number 1 and counts as the sixth row further down. The inner block ends
            // the context before the helper starts, so the set-up does not compete with it.
            TestContext c;
            QCOMPARE(c.t().Relate_LogData->open(), platform::level::Benign);
            c.t().Access_LogData->primeRecord();
            c.t().LogData.record.TYPE = QStringLiteral("changed by the other program");
            QCOMPARE(c.t().Access_LogData->insert(), platform::level::Benign);
            QCOMPARE(c.t().LogData.record.ID.get(), 1);
            c.t().Relate_LogData->close();
        }
        // The helper is told to run for three times the busy time-out, so work here cannot succeed
        // merely by outlasting it within one wait.
        auto writer = testsupport::startHelper({QStringLiteral("keep-writing"), folder.path(),
                                                QString::number(3 * platform::Connection::BusyTimeoutMs)},
                                               true);
        // Without this wait the opening below could be over before the helper's first commit, and
        // the test would pass without any contention.
        QVERIFY(testsupport::waitForLine(*writer, QStringLiteral("writing")));
        platform::ScriptedDialogs dialogs;
        TestContext c;
        QCOMPARE(c.t().Relate_LogData->open(), platform::level::Benign);
        // A round writes twice, once to reserve the number and once to fill the row, so five
        // rounds have to get in between the helper's commits at least ten times.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(c.t().Access_LogData->primeRecord(), platform::level::Benign);
            c.t().LogData.record.TYPE = QStringLiteral("written meanwhile");
            QCOMPARE(c.t().Access_LogData->insert(), platform::level::Benign);
        }
        // One row from the set-up and five from the loop.
        QCOMPARE(typesSeen(c.t()).size(), 6);
        c.t().Relate_LogData->close();
        QVERIFY(dialogs.messages().isEmpty());
        QVERIFY(writer->waitForFinished(120000));
        QVERIFY2(writer->exitStatus() == QProcess::NormalExit && writer->exitCode() == 0,
                 qPrintable(QString::fromUtf8(writer->readAllStandardError())));
        // TYPE is stored padded with blanks to 80 characters, so the comparison needs trim to
        // match the bare text.
        QCOMPARE(testsupport::scalar(
                     QStringLiteral("sqlite.db"),
                     QStringLiteral("SELECT count(*) FROM LogData WHERE trim(TYPE) = 'written meanwhile'")),
                 QStringLiteral("5"));
    }

    void twoPrograms() {
        testsupport::TempFolder folder;
        const int each = 150;
        // Both start on a folder without a database: they also race to create it.
        const QStringList tags{QStringLiteral("first"), QStringLiteral("second")};
        // The helpers are started in a loop without waiting in between, so they run side by side.
        // Each is also given the total, 2 * 150 = 300, which it must report having seen at the
        // end.
        std::vector<std::unique_ptr<QProcess>> helpers;
        for (const QString& tag : tags)
            helpers.push_back(
                testsupport::startHelper({QStringLiteral("insert"), folder.path(), QString::number(each), tag,
                                          QString::number(2 * each)},
                                         true));
        // Both have ended (or been given up on) before anything is judged, and a failure tells
        // what each of them did: a program that stops early leaves the other waiting for its rows.
        struct Outcome {
            // This is kept apart from the exit status, since a helper killed after the time-out
            // would otherwise be reported as crashed.
            bool finished = false;
            QProcess::ExitStatus status = QProcess::NormalExit;
            int code = -1;
            QStringList lines;
            QString errors;
        };
        std::vector<Outcome> outcomes(helpers.size());
        for (std::size_t i = 0; i < helpers.size(); ++i) {
            QProcess& p = *helpers[i];
            Outcome& o = outcomes[i];
            o.finished = p.waitForFinished(180000);
            if (!o.finished) {
                p.kill();
                // kill() only asks for the end. The second wait lets the process finish, so that
                // the status and output read below are final.
                p.waitForFinished();
            }
            o.status = p.exitStatus();
            o.code = p.exitCode();
            o.lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            o.errors = QString::fromUtf8(p.readAllStandardError()).trimmed();
        }
        QString report;
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            const Outcome& o = outcomes[i];
            QStringList others; // the output apart from the numbers
            int mine = 0;
            for (const QString& l : o.lines) {
                if (l.startsWith(QStringLiteral("n ")))
                    ++mine;
                else
                    others << l;
            }
            // The last two texts go in with a single arg call, so a percent sign followed by a
            // digit in a helper's output is not taken for a place marker.
            report += QStringLiteral("\n  %1: %2, %3 numbers, output [%4], errors [%5]")
                          .arg(tags[int(i)], !o.finished ? QStringLiteral("did not end")
                                             : o.status == QProcess::CrashExit
                                                 ? QStringLiteral("crashed")
                                                 : QStringLiteral("exit %1").arg(o.code))
                          .arg(mine)
                          .arg(others.join(QStringLiteral("; ")), o.errors);
        }
        for (const Outcome& o : outcomes)
            QVERIFY2(o.finished && o.status == QProcess::NormalExit && o.code == 0, qPrintable(report));
        // A set drops repeats: had both programs been given 17, it would hold 299 numbers and not
        // 300.
        QSet<int> numbers;
        for (const Outcome& o : outcomes) {
            int mine = 0;
            for (const QString& l : o.lines) {
                if (l.startsWith(QStringLiteral("n "))) {
                    numbers.insert(l.mid(2).toInt());
                    ++mine;
                }
            }
            QVERIFY2(mine == each, qPrintable(report));
            QVERIFY2(o.lines.contains(QStringLiteral("seen %1").arg(2 * each)), qPrintable(report));
        }
        QCOMPARE(numbers.size(), 2 * each);
        const QString db = QStringLiteral("sqlite.db");
        QCOMPARE(testsupport::scalar(db, QStringLiteral("SELECT count(*) FROM LogData")),
                 QString::number(2 * each));
        QCOMPARE(testsupport::scalar(db, QStringLiteral("SELECT count(*) FROM LogData WHERE TYPE = ''")),
                 QStringLiteral("0"));
        // With 300 rows and 300 different numbers counted from 1, a highest number of 300 also
        // shows that no number was skipped.
        QCOMPARE(testsupport::scalar(db, QStringLiteral("SELECT max(ID) FROM LogData")),
                 QString::number(2 * each));
    }
};

// The class with Q_OBJECT lives in this source file, so its moc output has to be included after
// it.
QTEST_GUILESS_MAIN(ConcurrencyTest)
#include "tst_concurrency.moc"
