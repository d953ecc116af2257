#pragma once
// A large table read in ranges of an integer key on several system threads at once, each over a
// read-only connection of its own (from the ReaderPool): SQLite spends longer taking a table's rows apart than the work
// done with them afterwards, and one connection reads on one thread only. While the calling
// connection has a transaction open the ranges are not read this way (other connections would not
// see its changes); the caller then reads on its own connection.

#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace platform {

class Connection;
class Statement;

// The lowest and highest value of an integer column (the rowid or an integer key), each read from
// an end of its index; nothing for an empty table or a failed read.
std::optional<std::pair<std::int64_t, std::int64_t>> keySpan(Connection& connection, const QString& table,
                                                             const QString& column);

class RangeReads {
public:
    // Tables whose keys span fewer values than this are read on the caller's connection.
    static constexpr std::int64_t ParallelFrom = 20000;
    // The most reading threads (8 unless set); 1 reads every table on the caller's connection.
    static void setMaxReaders(unsigned readers);

    // Runs `sql` once per range of the key's span, each on a thread of its own, with `values`
    // bound first and then the range's first and last key value. prepare(ranges) is called before
    // the threads start, read(statement, range) on range's thread takes its rows. Returns the
    // number of ranges read, 0 when they were not read this way or a read returned false.
    static int read(Connection& connection, const QString& table, const QString& key, const QString& sql,
                    const QVariantList& values, const std::function<void(int ranges)>& prepare,
                    const std::function<bool(Statement& statement, int range)>& read);
};

} // namespace platform
