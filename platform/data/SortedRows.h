#pragma once
// The rows of a table sorted once in memory, for an order that no index of the table holds: the
// rowids in order, taken from one read of the order's columns and sorted as SQLite's ORDER BY sorts
// (NULL first, then numbers by value, then text by bytes or without regard to ASCII case, then
// binary objects by bytes). A view then reads a page by rowid, whatever the order.
//
// Reading the columns of a large table costs far more than sorting them, so a large table is read
// in ranges of rowids on several threads (RangeReads), each range sorted there; the sorted ranges
// are then merged.

#include <QString>
#include <QVariantList>
#include <cstdint>
#include <vector>

namespace platform {

class Connection;
struct DriverError;

class SortedRows {
public:
    struct Column {
        bool descending = false;
        bool noCase = false; // text compared as SQLite's NOCASE compares it
    };

    // What to read: a statement whose first column is the rowid, then one column per sort column
    // in the order's sequence; whole (`all`), and over a range of rowids (`range`, whose last two
    // parameters are the range's first and last rowid). `values` are bound first in both.
    struct Query {
        QString all;
        QString range;
        QString table; // the table's name as SQL, for the range of its rowids
        QVariantList values;
    };

    // Reads and sorts; false with the driver's error when the read failed.
    bool build(Connection& connection, const Query& query, const std::vector<Column>& columns,
               DriverError& error);
    void clear();

    const std::vector<std::int64_t>& rowids() const { return m_rowids; }
    std::size_t size() const { return m_rowids.size(); }

private:
    std::vector<std::int64_t> m_rowids;
};

} // namespace platform
