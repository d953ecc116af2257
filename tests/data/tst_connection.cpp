// The database connection's reads without the file's map: what a bulk read of binary objects leaves
// resident in the process, told from the system's own account of its mappings.

#include "platform/data/Connection.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <optional>
#include <sqlite3.h>

using namespace platform;

namespace {

constexpr int kRows = 24;
constexpr int kBlobBytes = 512 * 1024; // 12 MiB in all

// The resident size, in KiB, of every mapping of the file in this process.
qint64 residentOfMapsOf(const QString& path) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray file = " " + QFileInfo(path).canonicalFilePath().toUtf8();
    qint64 kib = 0;
    bool inFile = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        if (!line.contains(':') || line.indexOf(' ') < line.indexOf(':')) // a mapping's first line
            inFile = line.endsWith(file);
        else if (inFile && line.startsWith("Rss:"))
            kib += line.mid(4).trimmed().split(' ').first().toLongLong();
    }
    return kib;
}

// Reads every object through the connection; the number of bytes read.
qint64 readAll(Connection& c) {
    Statement s = c.statement(QStringLiteral("SELECT b FROM t ORDER BY id"));
    qint64 bytes = 0;
    while (s.next())
        bytes += sqlite3_column_bytes(s.handle(), 0);
    return bytes;
}

} // namespace

class ConnectionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_folder = std::make_unique<testsupport::TempFolder>();
        m_path = m_folder->file(QStringLiteral("sqlite.db"));
        DriverError error;
        std::shared_ptr<Connection> c = Connection::open(m_path, true, error);
        QVERIFY(c);
        QVERIFY(c->execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, b BLOB)"), error));
        QVERIFY(c->execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                          "WHERE i < %1) INSERT INTO t SELECT i, randomblob(%2) FROM n")
                               .arg(kRows)
                               .arg(kBlobBytes),
                           error));
    }
    void cleanupTestCase() { m_folder.reset(); }

    void bulkReadsLeaveTheMapEmpty_data() {
        QTest::addColumn<bool>("withoutMap");
        QTest::newRow("through the map") << false;
        QTest::newRow("without the map") << true;
    }
    void bulkReadsLeaveTheMapEmpty() {
        QFETCH(bool, withoutMap);
        DriverError error;
        std::shared_ptr<Connection> c = Connection::open(m_path, false, error);
        QVERIFY(c);
        QCOMPARE(readAll(*c), qint64(kRows) * kBlobBytes); // the map holds them now
        const qint64 mapped = residentOfMapsOf(m_path);
        QVERIFY2(mapped > kRows * kBlobBytes / 1024 / 2, qPrintable(QString::number(mapped)));

        std::shared_ptr<Connection> fresh = Connection::open(m_path, false, error);
        QVERIFY(fresh);
        c.reset();
        const qint64 before = residentOfMapsOf(m_path);
        {
            std::optional<Connection::ReadsWithoutMap> without;
            if (withoutMap)
                without.emplace(*fresh);
            for (int round = 0; round < 2; ++round)
                QCOMPARE(readAll(*fresh), qint64(kRows) * kBlobBytes);
            const qint64 grown = residentOfMapsOf(m_path) - before;
            if (withoutMap)
                QVERIFY2(grown < kBlobBytes / 1024, qPrintable(QString::number(grown)));
            else
                QVERIFY2(grown > kRows * kBlobBytes / 1024 / 2, qPrintable(QString::number(grown)));
        }
        // Once it goes, reads use the map again.
        QCOMPARE(readAll(*fresh), qint64(kRows) * kBlobBytes);
        QVERIFY(residentOfMapsOf(m_path) > kRows * kBlobBytes / 1024 / 2);
    }

private:
    std::unique_ptr<testsupport::TempFolder> m_folder;
    QString m_path;
};

QTEST_GUILESS_MAIN(ConnectionTest)
#include "tst_connection.moc"
