// Two connections to one file numbering and writing at once: two thread contexts of one program,
// and two programs.

#include "dictionary/Dictionary.h"
#include "platform/data/View.h"
#include "platform/runtime/Levels.h"
#include "tests/dictionary/DictionaryFixture.h"
#include "tests/dictionary/HelperProcess.h"
#include "tests/dictionary/SqliteProbe.h"
#include "tests/support/TempFolder.h"

#include <QSet>
#include <QtTest>

using namespace dictionary;
using testsupport::TestContext;

namespace {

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

class ConcurrencyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        testsupport::installThreadHandlers();
        DatabaseOwner = QStringLiteral("sqlite.db");
    }

    void twoContexts() {
        testsupport::TempFolder folder;
        TestContext a;
        TestContext b;
        QCOMPARE(a.t().Relate_LogData->open(), platform::level::Benign);
        QCOMPARE(b.t().Relate_LogData->open(), platform::level::Benign);
        QVERIFY(a.t().LogData.connection() != b.t().LogData.connection());
        // Both forms open for an insert at the same time.
        QCOMPARE(a.t().Access_LogData->primeRecord(), platform::level::Benign);
        QCOMPARE(b.t().Access_LogData->primeRecord(), platform::level::Benign);
        QCOMPARE(a.t().LogData.record.ID.get(), 1);
        QCOMPARE(b.t().LogData.record.ID.get(), 2);
        b.t().LogData.record.TYPE = QStringLiteral("from b");
        QCOMPARE(b.t().Access_LogData->insert(), platform::level::Benign);
        a.t().LogData.record.TYPE = QStringLiteral("from a");
        QCOMPARE(a.t().Access_LogData->insert(), platform::level::Benign);
        QCOMPARE(typesSeen(a.t()), (QStringList{"from a", "from b"}));
        QCOMPARE(typesSeen(b.t()), (QStringList{"from a", "from b"}));
        // A note written by one context belongs to the item the other deletes.
        b.t().Access_LogDataNotes->primeRecord();
        b.t().LogDataNotes.record.LOG_ID = 1;
        QCOMPARE(b.t().Access_LogDataNotes->insert(), platform::level::Benign);
        a.t().LogData.record.ID = 1;
        QCOMPARE(a.t().Access_LogData->tryFetch(0), platform::level::Benign);
        QCOMPARE(a.t().Relate_LogData->deleteRecord(false), platform::level::Benign);
        QCOMPARE(testsupport::scalar(QStringLiteral("sqlite.db"),
                                     QStringLiteral("SELECT count(*) FROM LogDataNotes")),
                 QStringLiteral("0"));
        QCOMPARE(typesSeen(b.t()), QStringList{"from b"});
        a.t().Relate_LogData->close();
        b.t().Relate_LogData->close();
    }

    void twoPrograms() {
        testsupport::TempFolder folder;
        const int each = 150;
        // Both start on a folder without a database: they also race to create it.
        auto first = testsupport::startHelper({QStringLiteral("insert"), folder.path(), QString::number(each),
                                               QStringLiteral("first"), QString::number(2 * each)});
        auto second =
            testsupport::startHelper({QStringLiteral("insert"), folder.path(), QString::number(each),
                                      QStringLiteral("second"), QString::number(2 * each)});
        QSet<int> numbers;
        for (QProcess* p : {first.get(), second.get()}) {
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
            const QStringList lines =
                QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            int mine = 0;
            for (const QString& l : lines) {
                if (l.startsWith(QStringLiteral("n "))) {
                    numbers.insert(l.mid(2).toInt());
                    ++mine;
                }
            }
            QCOMPARE(mine, each);
            QVERIFY2(lines.contains(QStringLiteral("seen %1").arg(2 * each)), qPrintable(lines.join(u' ')));
        }
        QCOMPARE(numbers.size(), 2 * each);
        const QString db = QStringLiteral("sqlite.db");
        QCOMPARE(testsupport::scalar(db, QStringLiteral("SELECT count(*) FROM LogData")),
                 QString::number(2 * each));
        QCOMPARE(testsupport::scalar(db, QStringLiteral("SELECT count(*) FROM LogData WHERE TYPE = ''")),
                 QStringLiteral("0"));
        QCOMPARE(testsupport::scalar(db, QStringLiteral("SELECT max(ID) FROM LogData")),
                 QString::number(2 * each));
    }
};

QTEST_GUILESS_MAIN(ConcurrencyTest)
#include "tst_concurrency.moc"
