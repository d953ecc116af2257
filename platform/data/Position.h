#pragma once
// Where a row stands: the values of the order it was read in, closed by its primary key value.
// A position read from a file manager holds the primary key alone. Rows are read again by it, and
// a view continues "after" or "before" it even when the row itself has gone meanwhile.

#include <QVariant>
#include <QVariantList>

namespace platform {

struct Position {
    QVariantList values; // the order's values as Field::value() gives them; primary key last

    static Position ofPrimary(const QVariant& primary) { return Position{{primary}}; }
    bool isNull() const { return values.isEmpty(); }
    QVariant primary() const { return values.isEmpty() ? QVariant() : values.last(); }
    friend bool operator==(const Position& a, const Position& b) { return a.values == b.values; }
};

} // namespace platform
