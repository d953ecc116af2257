#pragma once
// Where a browse reads its rows: a view of a table in an order, with an optional named filter, read
// a few rows at a time from a position (so a page costs only its rows, whatever the size of the
// table), and the record buffer behind it (the highlighted row loaded for a change, a new record
// primed for an insert, the buffer saved and restored around a lookup).

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <algorithm>
#include <any>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::ui {

struct SortField {
    QString field; // a field name of the source, "LOG:TYPE"
    bool descending = false;
    friend bool operator==(const SortField&, const SortField&) = default;
};
using SortFields = QVector<SortField>;

// The order of a sort order: a key's order (key names the key, fields are its fields) or an order
// of fields (key empty); and the name of its filter, empty for none.
struct ListOrder {
    QString key;
    SortFields fields;
    QString filter;
};

// One row as read: its values, in the order of the source's fields(), and its position, by which
// it is read again and from which reading goes on.
struct SourceRow {
    QVariantList values;
    QVariantList position;
};

// All the rows of a list that holds them (file-loaded) as they were read, their places in the
// current order, and what the source keeps with them to put them in another order.
struct HeldRows {
    std::vector<SourceRow> rows;
    std::vector<std::uint32_t> places; // place i shows rows[places[i]]; empty: as read
    std::any kept;                     // the source's own
    std::size_t rowAt(std::size_t place) const { return places.empty() ? place : places[place]; }
    std::size_t placeOf(std::size_t row) const {
        return places.empty() ? row
                              : std::size_t(std::find(places.begin(), places.end(), row) - places.begin());
    }
};

class BrowseSource {
public:
    enum class Direction { Forward, Backward };

    virtual ~BrowseSource() = default;

    // The names of the values of a row.
    virtual QStringList fields() const = 0;
    // The order and filter of the reads that follow.
    virtual void setOrder(const ListOrder& order) = 0;

    // Up to count rows (count < 0: all) after `from` (Forward) or before it (Backward), nearest
    // first; an empty position starts at the beginning (Forward) or the end (Backward). A position
    // whose row has gone still marks a place.
    virtual std::vector<SourceRow> read(const QVariantList& from, Direction direction, int count) = 0;
    // Up to count rows from the first whose leading order values are at or after `leading` in the
    // current order (at or below them where the order descends).
    virtual std::vector<SourceRow> readFrom(const QVariantList& leading, int count) = 0;
    // The row at a position again, with its position in the current order; nothing when it has gone
    // or the current filter leaves it out.
    virtual std::optional<SourceRow> fetch(const QVariantList& position) = 0;

    // Where a position stands between the first row (0) and the last (1), and the rows near such a
    // place: for a scroll bar's thumb. A source that cannot tell answers nothing.
    virtual std::optional<double> fractionOf(const QVariantList& position) {
        (void)position;
        return std::nullopt;
    }
    virtual std::vector<SourceRow> readNear(double fraction, int count) {
        (void)fraction;
        (void)count;
        return {};
    }

    // For a list that holds all its rows (file-loaded): a mark that changes whenever the rows may
    // have changed (nothing when the source cannot tell); all rows in the current order; such rows,
    // while the mark stayed the same, put into the current order, their places and, where these
    // change, their positions in it (`positionsChanged`; false when the source cannot); and the
    // first place of such rows in the current order at or after leading order values (nothing
    // when it cannot tell).
    virtual std::optional<QVariant> changeMark() { return std::nullopt; }
    virtual HeldRows readHeld() { return HeldRows{read({}, Direction::Forward, -1), {}, {}}; }
    virtual bool arrange(HeldRows& rows, bool& positionsChanged) {
        (void)rows;
        (void)positionsChanged;
        return false;
    }
    virtual std::optional<std::size_t> firstFrom(const HeldRows& rows, const QVariantList& leading) {
        (void)rows;
        (void)leading;
        return std::nullopt;
    }

    // --- the record buffer
    // Loads the row at a position into the record buffer; false when it has gone.
    virtual bool load(const QVariantList& position) = 0;
    // The position of the record buffer's row in the current order.
    virtual QVariantList positionOfRecord() = 0;
    // The record buffer's values of the current order's fields (the key's value in key order).
    virtual QVariantList recordOrderValues() = 0;
    // Clears the record buffer for an insert; numbers and reserves a new row where the table
    // numbers its rows. A level (0 done).
    virtual int primeRecord() = 0;
    virtual std::any saveRecord() = 0;
    virtual void restoreRecord(const std::any& saved) = 0;
    // How many rows the reads have left out because they hold a value beyond its field's range,
    // and the label of their table.
    virtual int rowsLeftOut() const { return 0; }
    virtual QString tableLabel() const { return {}; }
};

} // namespace platform::ui
