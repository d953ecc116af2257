#pragma once
// The rows of a table sorted once in memory, for an order that no index of the table holds: the
// rowids in order, taken from one read of the order's columns and sorted as SQLite's ORDER BY sorts
// (NULL first, then numbers by value, then text by bytes or without regard to ASCII case, then
// binary objects by bytes). A view then reads a page by rowid, whatever the order.
//
// Reading the columns of a large table costs far more than sorting them, so a large table is read
// in ranges of rowids on several threads (RangeReads), each range sorted there; the sorted ranges
// are then merged.
//
// Besides the order, it keeps which neighbours are equal in the order's leading columns (all but
// the last, which closes the order), one bit a row: the order with those columns reversed and the
// closing column as it was is then the runs of equal rows in reverse, made without reading again.
// Rowids are held in 32 bits while every rowid fits.

#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Connection;
struct DriverError;

class SortedRows {
public:
    struct Column {
        bool descending = false;
        bool noCase = false; // text compared as SQLite's NOCASE compares it
        // Text given without the blanks that pad it to the column's width, compared as if it had
        // them (for values from order(), not from a read).
        bool padded = false;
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
    // This order made from `other`, sorted on the same columns with the leading ones reversed.
    void reverseOf(const SortedRows& other);
    void clear();

    std::int64_t rowid(std::size_t i) const { return m_wide.empty() ? std::int64_t(m_narrow[i]) : m_wide[i]; }
    std::size_t size() const { return m_wide.empty() ? m_narrow.size() : m_wide.size(); }
    // Whether row i equals row i - 1 in the leading columns.
    bool tiesWithPrevious(std::size_t i) const { return (m_ties[i / 64] >> (i % 64)) & 1; }
    // The memory held.
    std::size_t bytes() const;

    // The comparison values of rows held in memory (a value a row and column, as SQLite holds them:
    // null, integer, double, text or binary object), made once, so that every order of the same
    // columns over the same rows compares them without converting them again. Its values point
    // into its own texts, so it is neither copied nor moved.
    class RowValues {
    public:
        explicit RowValues(const std::vector<Column>& columns);
        RowValues(std::size_t rows, const std::vector<Column>& columns,
                  const std::function<const QVariant&(std::size_t row, std::size_t column)>& valueOf);
        ~RowValues();
        // Adds the next row, its value in column c being valueOf(c).
        void add(const std::function<const QVariant&(std::size_t column)>& valueOf);
        RowValues(const RowValues&) = delete;
        RowValues& operator=(const RowValues&) = delete;
        std::size_t rows() const;
        // Whether it serves orders on these columns: the ones it was made for, in any direction.
        bool serves(const std::vector<Column>& columns) const;

    private:
        friend class SortedRows;
        struct Data;
        // Its data, the values pointing into its texts.
        Data& data() const;
        std::unique_ptr<Data> m_data;
    };

    // Sorts rows held, as build() sorts what it reads: the rows in order, by their numbers in
    // `values`. `given` is the order they stand in now (row given[i] at place i; empty: their own
    // numbers' order): most often an order of the same columns, or that one with the leading
    // columns reversed (a reversing click), either of which is put in order in one pass.
    static std::vector<std::uint32_t> order(const RowValues& values, const std::vector<Column>& columns,
                                            const std::vector<std::uint32_t>& given = {});
    // The same for rows given by their values (one list a row, a value per column).
    static std::vector<std::uint32_t> order(const std::vector<QVariantList>& rows,
                                            const std::vector<Column>& columns);
    // The first of `count` rows already in that order whose leading values (as many as `values`
    // holds; `leadingOf` gives a row's) are at or after `values`: a binary search.
    static std::size_t lowerBound(std::size_t count,
                                  const std::function<QVariantList(std::size_t)>& leadingOf,
                                  const QVariantList& values, const std::vector<Column>& columns);

private:
    void assign(const std::vector<std::int64_t>& rowids);

    std::vector<std::uint32_t> m_narrow;
    std::vector<std::int64_t> m_wide;
    std::vector<std::uint64_t> m_ties;
};

} // namespace platform
