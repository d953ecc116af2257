/*
 * Reads a table's rows in a chosen order, forward or backward from a position, and passes those
 * the filter accepts to a sink until the count is reached or the sink returns false. rebuild()
 * turns the order into components closed by the primary key and picks a plan: one statement, one
 * statement per value, or rowids sorted in memory; a sequence of primary keys, when set, overrides
 * the plan. Rows pass through the table's own record, so reading moves its current row.
 * placeAfter() and readSorted() work on m_sorted, so sortInMemory() must have succeeded first.
 */
#include "platform/data/View.h"

#include "platform/data/RangeReads.h"

#include <sqlite3.h>

namespace platform {

// The order keeps the key's address rather than a copy, so the key must outlive the order and its
// copies.
Order Order::byKey(const Key& key) {
    Order o;
    o.m_fields = {{key.field, false}};
    o.m_key = &key;
    o.m_noCase = key.noCase;
    return o;
}

Order Order::byFields(const QVector<OrderField>& fields) {
    Order o;
    o.m_fields = fields;
    return o;
}

View::View(Table& table) : m_table(table), m_scratch(table.rec().clone()) {
    setOrder(Order::byKey(table.declaration().primaryKey()));
}

View::~View() = default;

void View::setOrder(const Order& order) {
    m_order = order;
    rebuild();
}

// Each value goes into a field of the scratch record and out again, so that accepts() compares it
// with a row's field in the same form. m_filterValues and m_filter.equal are paired by index and
// must stay in step.
void View::setFilter(const Filter& filter) {
    m_filter = filter;
    m_filterValues.clear();
    for (const auto& [field, value] : m_filter.equal) {
        m_scratch->field(field).setValue(value);
        m_filterValues << m_scratch->field(field).value();
    }
    // The current sorted list was chosen under the former filter; a Memory read picks or builds
    // one again through sortInMemory().
    m_sorted = nullptr;
}

// An empty list still switches the sequence on, and reads then hand over nothing until
// clearSequence() is called. The index maps a key value's text to its place, so a read can resume
// from a position without searching the list; a value given twice is indexed at its later place.
void View::setSequence(const QVector<QVariant>& primaries) {
    m_sequenceOn = true;
    m_sequence.clear();
    m_sequenceIndex.clear();
    const int pk = m_table.declaration().primaryKey().field;
    for (const QVariant& v : primaries) {
        m_scratch->field(pk).setValue(v);
        const QVariant value = m_scratch->field(pk).value();
        m_sequenceIndex.insert(value.toString(), int(m_sequence.size()));
        m_sequence << value;
    }
}

void View::clearSequence() {
    m_sequenceOn = false;
    m_sequence.clear();
    m_sequenceIndex.clear();
}

// Components and plan are derived from m_order, so this must run whenever the order changes.
void View::rebuild() {
    const TableDeclaration& d = m_table.declaration();
    const int pk = d.primaryKey().field;
    m_components.clear();
    bool closed = false;
    for (const OrderField& f : m_order.fields()) {
        const FieldKind kind = d.layout->columns()[f.field].kind;
        const bool noCase =
            m_order.isKey() ? m_order.m_noCase : kind == FieldKind::Text || kind == FieldKind::LongText;
        // Only an exact component on the primary key closes the order: compared without case, two
        // different keys such as "ab" and "AB" would tie.
        const bool exact = !sql::comparesWithoutCase(d, f.field, noCase);
        m_components.append({f.field, f.descending, !exact});
        if (f.field == pk && exact)
            closed = true;
    }
    // Without a closing key, rows of equal value have no fixed order, and a read resuming after
    // one of them could skip or repeat others. The key added here is ascending even when the
    // fields before it descend.
    if (!closed)
        m_components.append({pk, false, false});

    // Index entries of equal values follow each other in rowid order: for the primary key to close
    // an order on an index, it must be the rowid.
    const bool pkIsRowid = d.layout->columns()[pk].kind == FieldKind::Integer;
    // An exact primary key in front settles the order alone, whatever follows it. Otherwise, for
    // an indexed field F and an integer key, F ascending with the key ascending is a single index
    // walk, while F descending with the key ascending is not, because walking the index down also
    // yields falling rowids: that case goes value by value. More components, a key that is not an
    // integer or a field without a matching index are sorted in memory.
    const Component& first = m_components.front();
    if (first.field == pk && !first.noCase)
        m_plan = Plan::Index;
    else if (m_components.size() == 2 && m_components[1].field == pk && !m_components[1].noCase &&
             pkIsRowid && indexHolds(first))
        m_plan = first.descending == m_components[1].descending ? Plan::Index : Plan::ByValue;
    else
        m_plan = Plan::Memory;
    m_sorted = nullptr;
}

std::vector<View::OrderColumn> View::orderColumns() const {
    std::vector<OrderColumn> out;
    const QVector<FieldInfo>& columns = m_table.declaration().layout->columns();
    for (const Component& c : m_components)
        out.push_back({c.field, {c.descending, c.noCase, columns[c.field].kind == FieldKind::Text}});
    return out;
}

bool View::indexHolds(const Component& c) const {
    for (const Key& k : m_table.declaration().keys) {
        if (k.field != c.field)
            continue;
        // The primary key's index compares exactly; every other key's index is COLLATE NOCASE,
        // and SQLite walks an index for an order only when the collations agree.
        if (k.primary ? !c.noCase : c.noCase)
            return true;
    }
    return false;
}

// backward flips each component, not just the first, which gives the exact reverse: F DESC, K read
// backward becomes F, K DESC.
QString View::orderBy(bool backward) const {
    QStringList terms;
    for (const Component& c : m_components) {
        const bool desc = c.descending != backward;
        terms << m_table.orderTerm(c.field, c.noCase) + (desc ? QStringLiteral(" DESC") : QString());
    }
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

// The rows after a position in lexicographic order, written out as
// (c1 > ?1) OR (c1 = ?1 AND c2 > ?2) OR ..., each with its direction and collation, which
// SQLite serves from an index whose order matches.
QString View::keyset(int firstParameter, int count, bool backward, bool inclusive) const {
    // For two ascending components, firstParameter 2 and inclusive, the result is ((F > ?2) OR (F
    // = ?2 AND K >= ?3)). Inclusive changes only the last alternative: with >= in the first one
    // too, rows of equal F and a lower K would come in. A numbered placeholder may appear several
    // times and is bound once.
    QStringList alternatives;
    for (int i = 0; i < count; ++i) {
        QStringList terms;
        for (int j = 0; j <= i; ++j) {
            const Component& c = m_components[j];
            const QString value = m_table.valueTerm(firstParameter + j, c.field, c.noCase);
            QString op = QStringLiteral(" = ");
            if (j == i) {
                const bool down = c.descending != backward;
                op = down ? (inclusive && i == count - 1 ? QStringLiteral(" <= ") : QStringLiteral(" < "))
                          : (inclusive && i == count - 1 ? QStringLiteral(" >= ") : QStringLiteral(" > "));
            }
            terms << m_table.column(c.field) + op + value;
        }
        alternatives << u'(' + terms.join(QStringLiteral(" AND ")) + u')';
    }
    return u'(' + alternatives.join(QStringLiteral(" OR ")) + u')';
}

// parameter is moved past the placeholders used, so the caller numbers its own from there. The
// values must be bound in the order of m_filter.equal, which is how storedFilterValues() lists
// them.
QString View::whereFilter(int& parameter) const {
    QStringList terms;
    for (const auto& [field, value] : m_filter.equal) {
        Q_UNUSED(value);
        terms << m_table.column(field) + QStringLiteral(" = ") + m_table.valueTerm(parameter++, field, true);
    }
    return terms.join(QStringLiteral(" AND "));
}

// checkEqual is for rows fetched by primary key, as readSequence() does, where no WHERE clause has
// applied the equalities yet.
bool View::accepts(const Record& r, bool checkEqual) const {
    if (!r.fits()) {
        // A record that does not fit is withheld before the filter's own test sees it, and its
        // primary key is noted in m_leftOut.
        m_leftOut.insert(r.field(m_table.declaration().primaryKey().field).text());
        return false;
    }
    for (int i = 0; checkEqual && i < int(m_filter.equal.size()); ++i) {
        const QVariant have = r.field(m_filter.equal[i].first).value();
        const QVariant& want = m_filterValues[i];
        if (have.typeId() == QMetaType::QString
                ? have.toString().compare(want.toString(), Qt::CaseInsensitive) != 0
                : have != want)
            return false;
    }
    return !m_filter.accept || m_filter.accept(r);
}

QVariantList View::storedFilterValues() const {
    QVariantList out;
    for (int i = 0; i < int(m_filter.equal.size()); ++i)
        out << m_table.stored(m_filter.equal[i].first, m_filterValues[i]);
    return out;
}

Position View::positionOfRecord() const {
    Position p;
    p.values.reserve(m_components.size());
    fillPosition(p);
    return p;
}

// The values are appended, so p.values must be empty on entry, and the table's record must already
// hold the row.
void View::fillPosition(Position& p) const {
    const QVector<FieldInfo>& columns = m_table.declaration().layout->columns();
    Record& r = m_table.rec();
    for (const Component& c : m_components)
        p.values.append(columns[c.field].access(r).value());
}

// The position handed over is emptied right after the call, so a sink that wants to keep it must
// copy it.
bool View::hand(const Sink& sink, Position& row) const {
    fillPosition(row);
    const bool more = sink(m_table.rec(), row);
    // Emptied, its room kept for the next row: and the record's texts are no longer shared with
    // it, so the next row is read into their own buffers.
    row.values.clear();
    return more;
}

QVariantList View::storedValues(const Position& p) const {
    QVariantList out;
    for (int i = 0; i < int(m_components.size()); ++i)
        out << m_table.stored(m_components[i].field, p.values[i]);
    return out;
}

// A position with one value per component is taken as it is, so reading can go on from the place
// of a row deleted since. One with fewer values, such as a primary key alone in an order by
// another field, needs its row to supply the rest and fails with rowGone() when that row no longer
// exists.
bool View::complete(Position& p) {
    if (p.isNull() || p.values.size() == m_components.size())
        return true;
    // fetch() overwrites the table's record and position; both are saved here and put back below,
    // so completing a position does not disturb the caller's current row.
    const std::unique_ptr<Record> keep = m_table.rec().clone();
    const QVariant keepPosition = m_table.position();
    const Table::Read r = m_table.fetch(p.primary());
    if (r == Table::Read::Found)
        p = positionOfRecord();
    else
        m_error = r == Table::Read::Failed ? m_table.error() : DriverError::rowGone();
    m_table.rec().assign(*keep);
    m_table.setPosition(keepPosition);
    return r == Table::Read::Found;
}

// A negative count means no limit. The limit is counted here and not written into the statement,
// because rows turned away by accepts() must not use it up.
int View::run(const QString& sql, const QVariantList& values, int count, const Sink& sink) {
    Connection* c = m_table.connection();
    if (!c) {
        m_error = DriverError::of(21 /* SQLITE_MISUSE */, QStringLiteral("the table is not open"));
        return -1;
    }
    Statement s = c->statement(sql);
    if (!s.valid()) {
        m_error = s.error();
        return -1;
    }
    for (int i = 0; i < int(values.size()); ++i)
        s.bind(i + 1, values[i]);
    int handed = 0;
    Position row;
    row.values.reserve(m_components.size());
    // The count is tested before next(), so no row beyond the last one wanted is loaded into the
    // record.
    while ((count < 0 || handed < count) && s.next()) {
        m_table.loadRow(s, m_blobs);
        if (!accepts(m_table.rec(), false)) // the statement applied the equalities already
            continue;
        ++handed;
        if (!hand(sink, row))
            break;
    }
    // The loop ends alike on the last row and on a failure; the statement's error tells them
    // apart. A failure gives -1 even when rows have already been handed over.
    if (s.error().failed()) {
        m_error = s.error();
        return -1;
    }
    return handed;
}

int View::read(const Position& from, Direction direction, int count, const Sink& sink) {
    m_error = {};
    if (count == 0)
        return 0;
    if (m_sequenceOn)
        return readSequence(from, direction, count, sink);
    Position start = from;
    if (!complete(start))
        return -1;
    const bool backward = direction == Direction::Backward;
    if (m_plan == Plan::ByValue) {
        if (start.isNull())
            return readByValue(std::nullopt, std::nullopt, backward, count, sink);
        return readByValue(m_table.stored(m_components[0].field, start.values[0]),
                           m_table.stored(m_components[1].field, start.values[1]), backward, count, sink);
    }
    // Only a limited read uses the sorted list. With a negative count the read goes on to the
    // statement below, where SQLite does the sorting itself.
    if (m_plan == Plan::Memory && count > 0) {
        if (!sortInMemory())
            return -1;
        std::ptrdiff_t at = backward ? std::ptrdiff_t(m_sorted->size()) - 1 : 0;
        if (!start.isNull()) {
            // Forward needs the first row after the start, backward the last row before it. With
            // rows 10, 20, 30 and start 20, the exclusive search gives place 2 (30); the inclusive
            // one gives place 1 (20), and one less is place 0 (10). Backward from the first row
            // gives -1, for which readSorted() hands over nothing.
            at = placeAfter(storedValues(start), int(m_components.size()), backward);
            if (at < 0)
                return -1;
            if (backward)
                --at;
        }
        return readSorted(std::size_t(at), backward, count, sink);
    }
    int parameter = 1;
    QStringList where;
    QVariantList values;
    // The filter takes the first placeholders and the keyset those after it, so values must be
    // appended in that order: with one equality and two components, ?1 is the filter's and ?2 and
    // ?3 are the position's.
    if (const QString f = whereFilter(parameter); !f.isEmpty()) {
        where << f;
        values += storedFilterValues();
    }
    if (!start.isNull()) {
        where << keyset(parameter, int(m_components.size()), backward, false);
        values += storedValues(start);
    }
    const QString sql =
        sql::selectColumns(m_table.declaration(), m_blobs) +
        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))) +
        orderBy(backward);
    return run(sql, values, count, sink);
}

// Starts at the first row whose leading components equal the given values or come after them.
// Surplus values are ignored. With a sequence, or without values, the read starts at the
// beginning.
int View::readFrom(const QVariantList& leading, int count, const Sink& sink) {
    m_error = {};
    if (m_sequenceOn || leading.isEmpty())
        return read({}, Direction::Forward, count, sink);
    const int n = std::min(int(leading.size()), int(m_components.size()));
    QVariantList bound;
    for (int i = 0; i < n; ++i)
        bound << m_table.stored(m_components[i].field, leading[i]);
    // The value asked for need not be stored, so the nearest one at or after it is looked up
    // first: asked for 5 with 3 and 8 stored in ascending order, v is 8. nextValue() returns
    // nothing both at the end and on failure, hence the look at m_error.
    if (m_plan == Plan::ByValue && n == 1) {
        const std::optional<QVariant> v = nextValue(bound[0], m_components[0].descending, true);
        if (!v)
            return m_error.failed() ? -1 : 0;
        return readByValue(v, std::nullopt, false, count, sink);
    }
    if (m_plan == Plan::Memory && count > 0) {
        if (!sortInMemory())
            return -1;
        // Only the first n components are compared, so the place found is the first of all rows
        // that tie on them.
        const std::ptrdiff_t at = placeAfter(bound, n, true);
        return at < 0 ? -1 : readSorted(std::size_t(at), false, count, sink);
    }
    int parameter = 1;
    QStringList where;
    QVariantList values;
    if (const QString f = whereFilter(parameter); !f.isEmpty()) {
        where << f;
        values += storedFilterValues();
    }
    where << keyset(parameter, n, false, true);
    values += bound;
    const QString sql = sql::selectColumns(m_table.declaration(), m_blobs) + QStringLiteral(" WHERE ") +
                        where.join(QStringLiteral(" AND ")) + orderBy(false);
    return run(sql, values, count, sink);
}

int View::readSequence(const Position& from, Direction direction, int count, const Sink& sink) {
    const int step = direction == Direction::Forward ? 1 : -1;
    int i = direction == Direction::Forward ? 0 : int(m_sequence.size()) - 1;
    if (!from.isNull()) {
        auto it = m_sequenceIndex.constFind(from.primary().toString());
        if (it == m_sequenceIndex.constEnd()) {
            m_error = DriverError::rowGone();
            return -1;
        }
        // One step past the position's own row, which the caller already has. After the last
        // member i equals the size, and the loop ends with 0 rows.
        i = it.value() + step;
    }
    int handed = 0;
    for (; i >= 0 && i < int(m_sequence.size()) && (count < 0 || handed < count); i += step) {
        const Table::Read r = m_table.fetch(m_sequence[i]);
        if (r == Table::Read::Failed) {
            m_error = m_table.error();
            return -1;
        }
        if (r == Table::Read::NotFound || !accepts(m_table.rec(), true))
            continue; // deleted since the sequence was made
        ++handed;
        if (!sink(m_table.rec(), Position::ofPrimary(m_sequence[i])))
            break;
    }
    return handed;
}

namespace {

// A column of the current row as a value to bind again.
QVariant columnValue(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(s, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, i);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                 sqlite3_column_bytes(s, i));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(s, i)), sqlite3_column_bytes(s, i));
    default:
        // NULL becomes an invalid QVariant. nextValue() relies on this to keep a group of rows
        // without a value apart from the end of the walk, which is an empty optional.
        return QVariant();
    }
}

} // namespace

// Placeholders are numbered after the values already in the list. The text ends in AND, so the
// caller must add a condition; where it has none it adds the constant 1.
QString View::filterAnd(QVariantList& values) const {
    int parameter = int(values.size()) + 1;
    const QString f = whereFilter(parameter);
    if (f.isEmpty())
        return {};
    values += storedFilterValues();
    return f + QStringLiteral(" AND ");
}

// Finds the value of the first component that follows the given one in the walk's direction. No
// value given means the start of the walk, an invalid QVariant means NULL. With case ignored, one
// spelling stands for its whole group, and the next comparison passes over the others.
std::optional<QVariant> View::nextValue(const std::optional<QVariant>& value, bool down, bool inclusive) {
    const Component& c = m_components[0];
    const QString table = sql::identifier(m_table.declaration().name);
    const QString column = m_table.column(c.field);
    const QString order = QStringLiteral(" ORDER BY ") + m_table.orderTerm(c.field, c.noCase) +
                          (down ? QStringLiteral(" DESC") : QString()) + QStringLiteral(" LIMIT 1");
    QVariantList values;
    const QString filter = filterAnd(values);
    QString condition = QStringLiteral("1");
    if (value && !value->isValid()) {
        // NULL comes before every value: below it there is nothing, at it the rows without a
        // value, above it the lowest value.
        if (down && !inclusive)
            return std::nullopt;
        if (down)
            condition = column + QStringLiteral(" IS NULL");
        else if (!inclusive)
            condition = column + QStringLiteral(" IS NOT NULL");
    } else if (value) {
        const QString op = down ? (inclusive ? QStringLiteral(" <= ") : QStringLiteral(" < "))
                                : (inclusive ? QStringLiteral(" >= ") : QStringLiteral(" > "));
        condition = column + op + m_table.valueTerm(int(values.size()) + 1, c.field, c.noCase);
        values << *value;
    }
    const QString where = QStringLiteral(" WHERE ") + filter + condition;
    Connection* connection = m_table.connection();
    Statement s = connection->statement(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") +
                                        table + where + order);
    if (!s.valid()) {
        m_error = s.error();
        return std::nullopt;
    }
    for (int i = 0; i < int(values.size()); ++i)
        s.bind(i + 1, values[i]);
    if (s.next())
        return columnValue(s.handle(), 0);
    if (s.error().failed()) {
        m_error = s.error();
        return std::nullopt;
    }
    // Walking down past the lowest value: the rows without a value come last.
    if (down && value && value->isValid()) {
        // In SQL a comparison with NULL is not true, so the query above cannot find these rows.
        // Walking down over 8, 3 and NULL therefore yields 8, 3, an invalid QVariant, and then
        // nothing.
        QVariantList none;
        Statement n =
            connection->statement(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE ") +
                                  filterAnd(none) + column + QStringLiteral(" IS NULL LIMIT 1"));
        for (int i = 0; i < int(none.size()); ++i)
            n.bind(i + 1, none[i]);
        if (n.valid() && n.next())
            return QVariant();
        if (n.error().failed())
            m_error = n.error();
    }
    return std::nullopt;
}

// Reads one group of equal first values after another, each by the primary key in its own
// direction. With F descending, K ascending and rows (5,1), (5,4), (3,2), (3,9), a read after
// (5,1) takes (5,4) from the group of 5, then moves to 3 and takes 2 and 9.
int View::readByValue(const std::optional<QVariant>& value, const std::optional<QVariant>& after,
                      bool backward, int count, const Sink& sink) {
    const Component& c = m_components[0];
    const Component& key = m_components[1];
    const bool down = c.descending != backward;
    const bool keyDown = key.descending != backward;
    std::optional<QVariant> v = value ? value : nextValue(std::nullopt, down, false);
    std::optional<QVariant> from = after;
    const QString head = sql::selectColumns(m_table.declaration(), m_blobs) + QStringLiteral(" WHERE ");
    int handed = 0;
    bool stopped = false;
    // run() sees one group at a time; this wrapper carries the total and the sink's refusal across
    // groups.
    const Sink counted = [&](const Record& r, const Position& p) {
        ++handed;
        stopped = !sink(r, p);
        return !stopped;
    };
    while (v && !stopped && (count < 0 || handed < count)) {
        QVariantList values;
        // IS rather than =, so that a NULL value selects the rows without a value.
        QString sql = head + filterAnd(values) + m_table.column(c.field) + QStringLiteral(" IS ") +
                      m_table.valueTerm(int(values.size()) + 1, c.field, c.noCase);
        values << *v;
        if (from) {
            sql += QStringLiteral(" AND ") + m_table.column(key.field) +
                   (keyDown ? QStringLiteral(" < ?") : QStringLiteral(" > ?")) +
                   QString::number(values.size() + 1);
            values << *from;
        }
        sql += QStringLiteral(" ORDER BY ") + m_table.orderTerm(key.field, key.noCase) +
               (keyDown ? QStringLiteral(" DESC") : QString());
        if (run(sql, values, count < 0 ? -1 : count - handed, counted) < 0)
            return -1;
        // The starting key limits only the group the read began in; later groups are read whole.
        from.reset();
        if (stopped || (count >= 0 && handed >= count))
            break;
        v = nextValue(v, down, false);
        if (m_error.failed())
            return -1;
    }
    return handed;
}

bool View::sortInMemory() {
    Connection* c = m_table.connection();
    if (!c) {
        m_error = DriverError::of(21 /* SQLITE_MISUSE */, QStringLiteral("the table is not open"));
        return false;
    }
    // The stamp is taken before any rows are read, so a change made while the list is being built
    // shows as a different stamp at the next call and the list is dropped.
    const Connection::ChangeStamp stamp = c->changeStamp();
    if (stamp != m_heldStamp) {
        releaseHeldOrders();
        m_heldStamp = stamp;
    }
    const auto matches = [this](const HeldOrder& h) {
        return h.filterValues == m_filterValues && h.components.size() == m_components.size();
    };
    for (const auto& h : m_held)
        if (matches(*h) && h->components == m_components) {
            h->lastUse = ++m_useClock;
            // The lists sit behind unique_ptr, so this address stays good when m_held grows or
            // moves its elements.
            m_sorted = &h->rows;
            return true;
        }
    // The reverse of an order held: its leading components reversed, the closing one as it was.
    QVector<Component> reversed = m_components;
    // The closing component keeps its direction, because rows that tie on the others keep their
    // key order in both lists. A held F, K thus serves F DESC, K without reading the table again.
    for (qsizetype i = 0; i + 1 < reversed.size(); ++i)
        reversed[i].descending = !reversed[i].descending;
    for (const auto& h : m_held)
        if (matches(*h) && h->components == reversed) {
            auto order = std::make_unique<HeldOrder>(HeldOrder{m_components, m_filterValues, {}, 0});
            order->rows.reverseOf(h->rows);
            hold(std::move(order));
            return true;
        }

    // The rowid comes first and the order's columns follow, in the same sequence as sortColumns.
    QStringList columns{QStringLiteral("rowid")};
    std::vector<SortedRows::Column> sortColumns;
    for (const Component& k : m_components) {
        columns << m_table.column(k.field);
        sortColumns.push_back({k.descending, k.noCase});
    }
    SortedRows::Query query;
    query.table = sql::identifier(m_table.declaration().name);
    const QString where = filterAnd(query.values);
    const QString head = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                         QStringLiteral(" FROM ") + query.table + QStringLiteral(" WHERE ") + where;
    query.all = head + QStringLiteral("1");
    const int n = int(query.values.size());
    // The same rows limited to a stretch of rowids. The bounds take the two placeholders after the
    // filter's: with one equality, ?2 and ?3.
    query.range = head + QStringLiteral("rowid BETWEEN ?") + QString::number(n + 1) +
                  QStringLiteral(" AND ?") + QString::number(n + 2);
    auto order = std::make_unique<HeldOrder>(HeldOrder{m_components, m_filterValues, {}, 0});
    ++m_sortsRead;
    if (!order->rows.build(*c, query, sortColumns, m_error))
        return false;
    hold(std::move(order));
    return true;
}

// The budget grows with the row count of the newest list, counted as at least one row. While it is
// exceeded, the list used longest ago goes first. The newest is left out of the search, since
// m_sorted points into it, and stays even when it alone is over the budget.
void View::hold(std::unique_ptr<HeldOrder> order) {
    order->lastUse = ++m_useClock;
    m_sorted = &order->rows;
    const std::size_t budget = kHeldBytesPerRow * std::max<std::size_t>(order->rows.size(), 1);
    m_held.push_back(std::move(order));
    while (m_held.size() > 1 && heldBytes() > budget) {
        auto oldest = std::min_element(m_held.begin(), m_held.end() - 1,
                                       [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
        m_held.erase(oldest);
    }
}

std::size_t View::heldBytes() const {
    std::size_t n = 0;
    for (const auto& h : m_held)
        n += h->rows.bytes();
    return n;
}

void View::releaseHeldOrders() {
    m_held.clear();
    // It points into one of the lists just destroyed.
    m_sorted = nullptr;
}

// Returns a place from 0 to the number of rows, the latter when no row comes after the values, or
// -1 on failure. For rows 10 to 50 in tens and an exclusive 30: place 2 (30) says no, 4 (50) yes,
// 3 (40) yes, so the result is 3.
std::ptrdiff_t View::placeAfter(const QVariantList& storedValues, int components, bool inclusive) {
    // Whether a row comes after the values is asked of SQLite with the very comparison a keyset
    // read makes; the sorted rows are in that order, so the answers go from no to yes once.
    Statement s = m_table.connection()->statement(
        QStringLiteral("SELECT ") + keyset(1, components, false, inclusive) + QStringLiteral(" FROM ") +
        sql::identifier(m_table.declaration().name) + QStringLiteral(" WHERE rowid = ?") +
        QString::number(components + 1));
    if (!s.valid()) {
        m_error = s.error();
        return -1;
    }
    const SortedRows& rows = *m_sorted;
    std::size_t lo = 0, hi = rows.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        s.reset();
        for (int i = 0; i < components; ++i)
            s.bind(i + 1, storedValues[i]);
        s.bind(components + 1, qint64(rows.rowid(mid)));
        // A rowid that no longer has a row gives no answer and counts as not after.
        bool after = false;
        if (s.next())
            after = sqlite3_column_int(s.handle(), 0) != 0;
        else if (s.error().failed()) {
            m_error = s.error();
            return -1;
        }
        if (after)
            hi = mid;
        else
            lo = mid + 1;
    }
    return std::ptrdiff_t(lo);
}

int View::readSorted(std::size_t at, bool backward, int count, const Sink& sink) {
    // This refers into a held list, so the sink must not start another read on this view that
    // could release or replace it.
    const SortedRows& rows = *m_sorted;
    Statement s = m_table.connection()->statement(sql::selectColumns(m_table.declaration(), m_blobs) +
                                                  QStringLiteral(" WHERE rowid = ?1"));
    if (!s.valid()) {
        m_error = s.error();
        return -1;
    }
    int handed = 0;
    Position row;
    row.values.reserve(m_components.size());
    // The index is signed so that stepping back from place 0, or a start of -1 passed through
    // size_t, ends the loop. A negative count hands over nothing here; callers pass a positive
    // one.
    for (std::ptrdiff_t i = std::ptrdiff_t(at); i >= 0 && i < std::ptrdiff_t(rows.size()) && handed < count;
         i += backward ? -1 : 1) {
        s.reset();
        s.bind(1, qint64(rows.rowid(std::size_t(i))));
        if (!s.next()) {
            if (s.error().failed()) {
                m_error = s.error();
                return -1;
            }
            continue; // gone since the sort
        }
        m_table.loadRow(s, m_blobs);
        s.reset(); // no read stays open while the sink works
        if (!accepts(m_table.rec(), false))
            continue;
        ++handed;
        if (!hand(sink, row))
            break;
    }
    return handed;
}

// Gives the place of a row as a fraction from 0.0 for the first to 1.0 for the last. An empty
// result means either that the plan offers no cheap way to tell or that a read failed; m_error is
// set in the second case.
std::optional<double> View::fractionOf(const Position& position) {
    m_error = {};
    if (position.isNull())
        return std::nullopt;
    std::size_t place = 0, size = 0;
    if (m_sequenceOn) {
        const auto it = m_sequenceIndex.constFind(position.primary().toString());
        if (it == m_sequenceIndex.constEnd())
            return std::nullopt;
        place = std::size_t(it.value());
        size = std::size_t(m_sequence.size());
    } else if (m_plan == Plan::Memory) {
        Position p = position;
        if (!complete(p) || !sortInMemory())
            return std::nullopt;
        const std::ptrdiff_t at = placeAfter(storedValues(p), int(m_components.size()), true);
        if (at < 0)
            return std::nullopt;
        place = std::size_t(at);
        size = m_sorted->size();
    } else if (const auto span = numberSpan()) {
        // The place is estimated from the number alone, without counting rows: in a span of 100 to
        // 300, key 150 gives 0.25, or 0.75 when the order descends. A span of one number gives 0.0
        // before that reversal, avoiding a division by zero.
        const double f = span->second > span->first ? double(position.primary().toLongLong() - span->first) /
                                                          double(span->second - span->first)
                                                    : 0.0;
        return std::clamp(m_components[0].descending ? 1.0 - f : f, 0.0, 1.0);
    } else {
        return std::nullopt;
    }
    if (size < 2)
        return 0.0;
    // A position that sorts after the last row has a place equal to size, which would give more
    // than 1.0.
    return std::min(1.0, double(place) / double(size - 1));
}

// The counterpart of fractionOf(), reading forward from the row at a fraction. It returns -1 with
// m_error clear when this order cannot be entered by fraction.
int View::readNear(double fraction, int count, const Sink& sink) {
    m_error = {};
    // Rounds to the nearest place: 0.5 of 4 rows is 1.5 + 0.5, place 2. The size must be at least
    // 1, because size - 1 is unsigned; both callers deal with an empty list first.
    const auto placeIn = [fraction](std::size_t size) {
        return std::size_t(std::clamp(fraction, 0.0, 1.0) * double(size - 1) + 0.5);
    };
    if (m_sequenceOn) {
        if (m_sequence.isEmpty())
            return 0;
        const std::size_t at = placeIn(std::size_t(m_sequence.size()));
        // readSequence() starts after its position, so the member before the wanted one is passed;
        // place 0 has none and uses the null position.
        return at == 0 ? readSequence({}, Direction::Forward, count, sink)
                       : readSequence(Position::ofPrimary(m_sequence[qsizetype(at - 1)]), Direction::Forward,
                                      count, sink);
    }
    if (count <= 0)
        return -1;
    if (m_plan != Plan::Memory) {
        const auto span = numberSpan();
        if (!span)
            return -1;
        // Numbers are about evenly spread: the rows from the number at that fraction of the span on.
        const double f = std::clamp(m_components[0].descending ? 1.0 - fraction : fraction, 0.0, 1.0);
        const qint64 at = span->first + qint64(std::llround(f * double(span->second - span->first)));
        // read() starts after its position, so the number one step earlier is given in order to
        // include at itself. For a span of 100 to 300 and fraction 0.25, at is 150 and the read
        // starts after 149; descending, at is 250 and it starts after 251. In an order by the key
        // alone such a position is already complete, so no row with that number has to exist.
        return read(Position::ofPrimary(m_components[0].descending ? at + 1 : at - 1), Direction::Forward,
                    count, sink);
    }
    if (!sortInMemory())
        return -1;
    if (m_sorted->size() == 0)
        return 0;
    return readSorted(placeIn(m_sorted->size()), false, count, sink);
}

// The lowest and highest key stand for the whole list only when the order runs by an exact integer
// primary key and no filter is set; in other cases the result is empty and the callers do without
// the estimate.
std::optional<std::pair<std::int64_t, std::int64_t>> View::numberSpan() {
    const TableDeclaration& d = m_table.declaration();
    const int pk = d.primaryKey().field;
    if (m_plan != Plan::Index || m_components.front().field != pk || m_components.front().noCase ||
        d.layout->columns()[pk].kind != FieldKind::Integer || !m_filter.isEmpty() || !m_table.connection())
        return std::nullopt;
    return keySpan(*m_table.connection(), sql::identifier(d.name), m_table.column(pk));
}

// Neither the filter nor the sequence is consulted, so this can load a row that the reads would
// leave out. NotFound is not an error and leaves m_error clear.
Table::Read View::fetch(const Position& position) {
    m_error = {};
    const Table::Read r = m_table.fetch(position.primary());
    if (r == Table::Read::Failed)
        m_error = m_table.error();
    return r;
}

} // namespace platform
