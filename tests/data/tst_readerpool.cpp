// The pool of reader connections: what a connection taken again sees after another connection
// committed, a file replaced under its name, and the cap on the connections kept.

#include "platform/data/RangeReads.h"
#include "platform/data/ReaderPool.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <numeric>
#include <sqlite3.h>
#include <vector>

using namespace platform;

namespace {

// A database at path with a table t(id, v) of `rows` rows; ids spread over [1, 30000] so that
// it is read in ranges.
std::shared_ptr<Connection> makeDatabase(const QString& path, int rows, int value) {
    DriverError error;
    std::shared_ptr<Connection> c = Connection::open(path, true, error);
    if (!c || !c->execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER)"), error) ||
        !c->execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO t SELECT 1 + i * 29999 / max(%1 - 1, 1), %2 FROM n WHERE i < %1")
                .arg(rows)
                .arg(value),
            error))
        return {};
    return c;
}

// The count and the sum of v of the rows, read through a pooled connection; `used` tells which.
std::pair<qint64, qint64> readThroughPool(const QString& path, Connection** used = nullptr) {
    DriverError error;
    ReaderPool::Lease c = ReaderPool::take(path, error);
    if (!c)
        return {-1, -1};
    if (used)
        *used = c.get();
    Statement s = c->statement(QStringLiteral("SELECT count(*), total(v) FROM t"));
    if (!s.next())
        return {-1, -1};
    return {sqlite3_column_int64(s.handle(), 0), sqlite3_column_int64(s.handle(), 1)};
}

// The same, read in ranges on several threads.
std::pair<qint64, qint64> readInRanges(Connection& c) {
    std::vector<qint64> counts, sums;
    const int ranges = RangeReads::read(
        c, QStringLiteral("t"), QStringLiteral("id"),
        QStringLiteral("SELECT v FROM t WHERE id BETWEEN ?1 AND ?2"), {},
        [&](int n) {
            counts.assign(std::size_t(n), 0);
            sums.assign(std::size_t(n), 0);
        },
        [&](Statement& s, int k) {
            while (s.next()) {
                ++counts[std::size_t(k)];
                sums[std::size_t(k)] += sqlite3_column_int64(s.handle(), 0);
            }
            return !s.error().failed();
        });
    if (ranges == 0)
        return {-1, -1};
    return {std::accumulate(counts.begin(), counts.end(), qint64(0)),
            std::accumulate(sums.begin(), sums.end(), qint64(0))};
}

} // namespace

class ReaderPoolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        ReaderPool::clear();
        ReaderPool::setCapacity(8);
        RangeReads::setMaxReaders(4);
        m_folder = std::make_unique<testsupport::TempFolder>();
        m_path = m_folder->file(QStringLiteral("sqlite.db"));
    }
    void cleanup() {
        ReaderPool::clear();
        m_folder.reset();
    }

    // Each change is committed by another connection between two reads through the same pooled
    // connections.
    void readsSeeWhatOthersCommitted_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("sum");
        QTest::newRow("a row added") << "INSERT INTO t VALUES (15000, 5)" << qint64(101) << qint64(105);
        QTest::newRow("a value changed in place")
            << "UPDATE t SET v = 3 WHERE id = 1" << qint64(100) << qint64(102);
        QTest::newRow("the file grown")
            << "INSERT INTO t SELECT id + 30000, 1 FROM t; CREATE TABLE b AS SELECT randomblob(20000) FROM t"
            << qint64(200) << qint64(200);
        QTest::newRow("a row removed") << "DELETE FROM t WHERE id = 30000" << qint64(99) << qint64(99);
        QTest::newRow("every row, in a transaction")
            << "BEGIN; UPDATE t SET v = 2; INSERT INTO t VALUES (29999, 7); COMMIT" << qint64(101)
            << qint64(207);
        QTest::newRow("the table rebuilt")
            << "DROP TABLE t; CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER); "
               "INSERT INTO t VALUES (1, 4), (30000, 6)"
            << qint64(2) << qint64(10);
    }
    void readsSeeWhatOthersCommitted() {
        QFETCH(QString, change);
        QFETCH(qint64, count);
        QFETCH(qint64, sum);
        const std::shared_ptr<Connection> writer = makeDatabase(m_path, 100, 1);
        QVERIFY(writer);
        DriverError error;
        const std::shared_ptr<Connection> list = Connection::open(m_path, false, error);
        QVERIFY(list);
        QCOMPARE(readInRanges(*list), std::make_pair(qint64(100), qint64(100)));
        Connection* before = nullptr;
        QCOMPARE(readThroughPool(m_path, &before), std::make_pair(qint64(100), qint64(100)));

        QVERIFY2(writer->execute(change, error), qPrintable(error.text));
        Connection* after = nullptr;
        QCOMPARE(readThroughPool(m_path, &after), std::make_pair(count, sum));
        QCOMPARE(after, before); // the same connection, with its statement, taken again
        QCOMPARE(readInRanges(*list), std::make_pair(count, sum));
        QVERIFY(ReaderPool::idle(m_path) <= 4); // one a reader at most
    }

    // The path names another file than the pooled connections have open: they are closed, and the
    // read is from the file now there.
    void aFileReplacedIsReadAfresh_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("another file renamed over it") << "renamed";
        QTest::newRow("removed and written again") << "rewritten";
        QTest::newRow("removed") << "removed";
    }
    void aFileReplacedIsReadAfresh() {
        QFETCH(QString, how);
        QVERIFY(makeDatabase(m_path, 100, 1));
        QCOMPARE(readThroughPool(m_path), std::make_pair(qint64(100), qint64(100)));
        QCOMPARE(ReaderPool::idle(m_path), std::size_t(1));

        if (how == QLatin1String("renamed")) {
            const QString other = m_folder->file(QStringLiteral("backup.db"));
            QVERIFY(makeDatabase(other, 10, 3));
            QCOMPARE(::rename(other.toUtf8().constData(), m_path.toUtf8().constData()), 0);
        } else {
            QVERIFY(QFile::remove(m_path));
            if (how == QLatin1String("rewritten"))
                QVERIFY(makeDatabase(m_path, 10, 3));
        }
        DriverError error;
        if (how == QLatin1String("removed")) {
            QVERIFY(!ReaderPool::take(m_path, error));
            QVERIFY(error.failed());
            QCOMPARE(ReaderPool::idle(m_path), std::size_t(0));
            return;
        }
        QCOMPARE(readThroughPool(m_path), std::make_pair(qint64(10), qint64(30)));
        QCOMPARE(ReaderPool::idle(m_path), std::size_t(1)); // the old one closed, the new one kept
    }

    // More readers at once than the pool keeps: each gets a connection of its own, and only the
    // cap's number stay, those given back last.
    void moreReadersThanTheCap() {
        QVERIFY(makeDatabase(m_path, 10, 1));
        const QString other = m_folder->file(QStringLiteral("other.db"));
        QVERIFY(makeDatabase(other, 10, 2));
        ReaderPool::setCapacity(2);
        DriverError error;
        std::vector<ReaderPool::Lease> leases;
        for (int i = 0; i < 3; ++i) {
            leases.push_back(ReaderPool::take(m_path, error));
            QVERIFY(leases.back());
        }
        QVERIFY(leases[0].get() != leases[1].get() && leases[1].get() != leases[2].get() &&
                leases[0].get() != leases[2].get());
        Connection* const last = leases[2].get();
        leases.clear(); // given back in order: the third is the last one kept
        QCOMPARE(ReaderPool::idle(), std::size_t(2));
        QCOMPARE(ReaderPool::take(m_path, error).get(), last);

        // Another file's reader given back takes the place of the one given back longest ago.
        QCOMPARE(readThroughPool(other), std::make_pair(qint64(10), qint64(20)));
        QCOMPARE(ReaderPool::idle(other), std::size_t(1));
        QCOMPARE(ReaderPool::idle(m_path), std::size_t(1));

        // Capacity 0 keeps nothing; the readers still read.
        ReaderPool::setCapacity(0);
        QCOMPARE(ReaderPool::idle(), std::size_t(0));
        QCOMPARE(readThroughPool(m_path), std::make_pair(qint64(10), qint64(10)));
        QCOMPARE(ReaderPool::idle(), std::size_t(0));
    }

    // A connection given back with a read part-way or a transaction open is closed, not kept.
    void onlyConnectionsAtRestAreKept() {
        QVERIFY(makeDatabase(m_path, 10, 1));
        DriverError error;
        {
            ReaderPool::Lease c = ReaderPool::take(m_path, error);
            QVERIFY(c);
            QVERIFY(c->execute(QStringLiteral("BEGIN"), error));
        }
        QCOMPARE(ReaderPool::idle(m_path), std::size_t(0));
        {
            ReaderPool::Lease c = ReaderPool::take(m_path, error);
            QVERIFY(c);
            Statement s = c->statement(QStringLiteral("SELECT v FROM t"));
            QVERIFY(s.next());
            ReaderPool::Lease moved = std::move(c); // the statement still holds the connection
            moved = {};
        }
        QCOMPARE(ReaderPool::idle(m_path), std::size_t(0));
    }

private:
    std::unique_ptr<testsupport::TempFolder> m_folder;
    QString m_path;
};

QTEST_GUILESS_MAIN(ReaderPoolTest)
#include "tst_readerpool.moc"
