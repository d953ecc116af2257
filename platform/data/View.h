#pragma once
// Reading a table as a list: in a key's order or an order of fields, with an optional filter, or
// over an explicit sequence of primary keys (a ranked search result). Rows are read into the
// table's record buffer and handed to a sink with their positions.
//
// How it reads an order of a table (plan()):
//   - Index: an index holds the order (the primary key, or a key's field with the primary key
//     closing it in the same direction); a page is a keyset read on that index.
//   - ByValue: a key's field with the primary key closing it in the other direction (a descending
//     column, equal values by ascending number). SQLite would sort each run of equal values for
//     every page; the view walks the index value by value instead, each value's rows in primary
//     key order, so a page still costs its rows.
//   - Memory: no index holds the order (a column without a key, or several columns). The rowids
//     are sorted once, from one read of the order's columns, and pages are read by rowid; the sort
//     is made again when the database has changed. Walks of the whole order (count < 0) are one
//     sorted statement instead. The orders sorted so are held while the database is unchanged,
//     so that going back to one costs no read, and the reverse of one is made from it; together
//     they hold at most kHeldBytesPerRow bytes a row, the least recently used going first.
//     releaseHeldOrders() frees them (a window that closes).
//
// How a browse uses it:
//   - page-loaded list: read(Position(), Forward, n) for the first page; read(lastShown, Forward, n)
//     and read(firstShown, Backward, n) to scroll; read(Position(), Backward, n) for the last page.
//     Each call costs its page only (keyset reads on an index), whatever the size of the table.
//   - file-loaded list, export and report walks: readAll(), or read() in chunks so that no read
//     lock is held across the user's time.
//   - "from this value on" (select mode's starting row, one item's notes): readFrom({value}, n).
//   - the highlighted row again (before a change or delete): fetch(position).
// Every read is a fixed statement built from the order and filter, values bound as parameters.

#include "platform/data/Position.h"
#include "platform/data/Table.h"

#include "platform/data/Connection.h"
#include "platform/data/SortedRows.h"

#include <QHash>
#include <QSet>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

struct OrderField {
    int field = 0;
    bool descending = false;
};

// An order: components compared in turn, text without regard to case; the primary key closes it.
class Order {
public:
    Order() = default;
    static Order byKey(const Key& key);
    static Order byFields(const QVector<OrderField>& fields);
    const QVector<OrderField>& fields() const { return m_fields; }
    bool isKey() const { return m_key != nullptr; }
    const Key* key() const { return m_key; }

private:
    QVector<OrderField> m_fields;
    const Key* m_key = nullptr;
    bool m_noCase = true;
    friend class View;
};

// Rows whose fields equal values (text compared without regard to case), and that a predicate
// accepts. Both parts are optional.
struct Filter {
    QVector<QPair<int, QVariant>> equal; // field number, value as Field::setValue takes it
    std::function<bool(const Record&)> accept;

    static Filter fieldEquals(int field, const QVariant& value) { return Filter{{{field, value}}, {}}; }
    bool isEmpty() const { return equal.isEmpty() && !accept; }
};

class View {
public:
    enum class Direction { Forward, Backward };
    enum class Plan { Index, ByValue, Memory };
    // Takes each row read; return false to stop.
    using Sink = std::function<bool(const Record&, const Position&)>;

    explicit View(Table& table);
    ~View();

    Table& table() const { return m_table; }
    void setOrder(const Order& order);
    const Order& order() const { return m_order; }
    void setFilter(const Filter& filter);
    const Filter& filter() const { return m_filter; }
    // Reads the rows of these primary keys in this order instead of an order of the table.
    void setSequence(const QVector<QVariant>& primaries);
    void clearSequence();
    bool inSequence() const { return m_sequenceOn; }
    // Whether rows come with their binary objects (on by default).
    void setBlobs(bool on) { m_blobs = on; }

    // Up to count rows (count < 0: all) after `from` (Forward) or before it (Backward), nearest
    // first; a null position starts at the beginning (Forward) or the end (Backward). Returns the
    // number of rows handed to the sink, or -1 when the read failed (error()).
    int read(const Position& from, Direction direction, int count, const Sink& sink);
    int readAll(const Sink& sink) { return read({}, Direction::Forward, -1, sink); }
    // Up to count rows from the first row whose leading order values are at or after `leading`
    // (values as Field::setValue takes them).
    int readFrom(const QVariantList& leading, int count, const Sink& sink);
    // Where a position stands between the first row (0) and the last (1), and up to count rows
    // from such a place on: for a scroll bar. Only an order held in memory and a sequence can
    // tell exactly; an order of an integer primary key alone tells from the span of its numbers
    // (about right while the numbers are about evenly spread); otherwise nothing (and -1 rows).
    std::optional<double> fractionOf(const Position& position);
    int readNear(double fraction, int count, const Sink& sink);
    // Reads the row at a position into the record: Found, NotFound or Failed.
    Table::Read fetch(const Position& position);
    // The position of the record buffer's row in this view's order.
    Position positionOfRecord() const;

    const DriverError& error() const { return m_error; }
    Plan plan() const { return m_plan; }
    // How many rows the reads have left out because a number in them is beyond its field's range.
    int rowsLeftOut() const { return int(m_leftOut.size()); }

    // The order as it compares: a field and how, for each component, the primary key last.
    struct OrderColumn {
        int field;
        SortedRows::Column column;
    };
    std::vector<OrderColumn> orderColumns() const;

    static constexpr std::size_t kHeldBytesPerRow = 24;
    // Frees the orders held in memory.
    void releaseHeldOrders();
    // What they hold, and how often an order was read from the table to be sorted.
    std::size_t heldOrders() const { return m_held.size(); }
    std::size_t heldBytes() const;
    int sortsRead() const { return m_sortsRead; }

private:
    struct Component {
        int field;
        bool descending;
        bool noCase;
        friend bool operator==(const Component&, const Component&) = default;
    };
    // An order sorted in memory: for these components over the rows that these equalities keep.
    struct HeldOrder {
        QVector<Component> components;
        QVariantList filterValues;
        SortedRows rows;
        std::uint64_t lastUse = 0;
    };
    void rebuild();
    // Appends the record's order values to p.
    void fillPosition(Position& p) const;
    // Hands the record's row to the sink with its position, made in `row` (a read's one list);
    // what the sink returned.
    bool hand(const Sink& sink, Position& row) const;
    bool accepts(const Record& r, bool checkEqual) const;
    QVariantList storedFilterValues() const;
    QString whereFilter(int& parameter) const;
    QString keyset(int firstParameter, int count, bool backward, bool inclusive) const;
    QString orderBy(bool backward) const;
    // A position's order values as the table holds them, for binding.
    QVariantList storedValues(const Position& p) const;
    // Fills in the order values of a position that holds a primary key alone.
    bool complete(Position& p);
    int readSequence(const Position& from, Direction direction, int count, const Sink& sink);
    bool indexHolds(const Component& c) const;
    QString filterAnd(QVariantList& values) const;
    // Walks the first component's values from `value` on (its rows after the primary key value
    // `after` when given), or from the first value of the walk when there is none.
    int readByValue(const std::optional<QVariant>& value, const std::optional<QVariant>& after, bool backward,
                    int count, const Sink& sink);
    // The first value of the first component after `value` in the walk's direction (at it when
    // inclusive), or the first of the walk when there is no value. Stored values; an invalid
    // QVariant is the NULL value. Nothing when there is none, or the read failed (m_error).
    std::optional<QVariant> nextValue(const std::optional<QVariant>& value, bool down, bool inclusive);
    bool sortInMemory();
    // Holds an order just made as the current one, letting go of the least recently used others
    // beyond the budget.
    void hold(std::unique_ptr<HeldOrder> order);
    // The lowest and highest number of an order of an integer primary key alone, without filter.
    std::optional<std::pair<std::int64_t, std::int64_t>> numberSpan();
    int readSorted(std::size_t at, bool backward, int count, const Sink& sink);
    // The first place in the sorted rows whose row comes after the position (at or after it when
    // inclusive), comparing the leading `components` values; -1 when a read failed.
    std::ptrdiff_t placeAfter(const QVariantList& storedValues, int components, bool inclusive);
    int run(const QString& sql, const QVariantList& values, int count, const Sink& sink);

    Table& m_table;
    Order m_order;
    Filter m_filter;
    QVariantList m_filterValues; // as Field::value() gives them
    QVector<Component> m_components;
    bool m_blobs = true;
    bool m_sequenceOn = false;
    QVector<QVariant> m_sequence;
    QHash<QString, int> m_sequenceIndex;
    Plan m_plan = Plan::Index;
    std::vector<std::unique_ptr<HeldOrder>> m_held;
    const SortedRows* m_sorted = nullptr; // the current order's, once sortInMemory() made it
    Connection::ChangeStamp m_heldStamp;
    std::uint64_t m_useClock = 0;
    int m_sortsRead = 0;
    DriverError m_error;
    mutable QSet<QString> m_leftOut; // the primary key values of the rows left out
    std::unique_ptr<Record> m_scratch;
};

} // namespace platform
