/*
 * Splits the span of an integer key into stretches of key values and reads each on a thread and a
 * pooled connection of its own. read() measures the span with keySpan(), calls prepare, starts the
 * threads and joins them before it returns. A result of 0 can also come after some ranges were
 * read, so the caller must then drop what prepare and read built up.
 */
#include "platform/data/RangeReads.h"

#include "platform/data/Connection.h"
#include "platform/data/ReaderPool.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <sqlite3.h>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {
std::atomic<unsigned> g_maxReaders{8};
} // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> keySpan(Connection& connection, const QString& table,
                                                             const QString& column) {
    // Each of min() and max() alone is read from an end of the key; together they would scan.
    Statement s = connection.statement(QStringLiteral("SELECT (SELECT min(") + column +
                                       QStringLiteral(") FROM ") + table + QStringLiteral("), (SELECT max(") +
                                       column + QStringLiteral(") FROM ") + table + u')');
    // An empty table still yields one row, with two NULLs, so the column type is tested as well as
    // next().
    if (!s.valid() || !s.next() || sqlite3_column_type(s.handle(), 0) == SQLITE_NULL)
        return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>(sqlite3_column_int64(s.handle(), 0),
                                                 sqlite3_column_int64(s.handle(), 1));
}

void RangeReads::setMaxReaders(unsigned readers) {
    g_maxReaders = std::max(1u, readers);
}

int RangeReads::read(Connection& connection, const QString& table, const QString& key, const QString& sql,
                     const QVariantList& values, const std::function<void(int ranges)>& prepare,
                     const std::function<bool(Statement& statement, int range)>& read) {
    // hardware_concurrency() may give 0 for unknown; that counts as 1 and ends in the return
    // below.
    const int readers = int(std::min(g_maxReaders.load(), std::max(1u, std::thread::hardware_concurrency())));
    if (readers < 2 || connection.inTransaction())
        return 0;
    const auto span = keySpan(connection, table, key);
    // The span counts key values, not rows: keys 1 and 20000 alone span 20000 and are read in
    // ranges.
    if (!span || span->second - span->first + 1 < ParallelFrom)
        return 0;
    const auto [first, last] = *span;
    prepare(readers);
    const QString path = connection.path();
    // One char a range: threads may write neighbouring chars at once, which the packed bits of
    // vector<bool> would not allow.
    std::vector<char> done(std::size_t(readers), 0);
    const auto readRange = [&](int k) {
        const std::int64_t count = last - first + 1;
        DriverError error;
        const ReaderPool::Lease c = ReaderPool::take(path, error);
        if (!c)
            return;
        Statement s = c->statement(sql);
        if (!s.valid())
            return;
        for (int i = 0; i < int(values.size()); ++i)
            s.bind(i + 1, values[i]);
        // With keys 1 to 100000 and 4 readers, range 1 is 25001 to 50000; each range ends just
        // before the next begins, whatever the rounding.
        s.bind(int(values.size()) + 1, qint64(first + count * k / readers));
        s.bind(int(values.size()) + 2, qint64(first + count * (k + 1) / readers - 1));
        done[std::size_t(k)] = read(s, k);
    };
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(readers));
    try {
        for (int k = 0; k < readers; ++k)
            threads.emplace_back(readRange, k);
    } catch (const std::system_error&) {
        // A range whose thread could not be started stays unread.
    }
    // Needed after a failed start too: the running threads use this call's locals, and destroying
    // an unjoined std::thread ends the program.
    for (std::thread& t : threads)
        t.join();
    return std::all_of(done.begin(), done.end(), [](char d) { return d != 0; }) ? readers : 0;
}

} // namespace platform
