#include "platform/data/View.h"

namespace platform {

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

void View::setFilter(const Filter& filter) {
    m_filter = filter;
    m_filterValues.clear();
    for (const auto& [field, value] : m_filter.equal) {
        m_scratch->field(field).setValue(value);
        m_filterValues << m_scratch->field(field).value();
    }
}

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

void View::rebuild() {
    const TableDeclaration& d = m_table.declaration();
    const int pk = d.primaryKey().field;
    m_components.clear();
    bool closed = false;
    for (const OrderField& f : m_order.fields()) {
        const FieldKind kind = d.layout->columns()[f.field].kind;
        const bool noCase =
            m_order.isKey() ? m_order.m_noCase : kind == FieldKind::Text || kind == FieldKind::LongText;
        const bool exact = !sql::comparesWithoutCase(d, f.field, noCase);
        m_components.append({f.field, f.descending, !exact});
        if (f.field == pk && exact)
            closed = true;
    }
    if (!closed)
        m_components.append({pk, false, false});
}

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

QString View::whereFilter(int& parameter) const {
    QStringList terms;
    for (const auto& [field, value] : m_filter.equal) {
        Q_UNUSED(value);
        terms << m_table.column(field) + QStringLiteral(" = ") + m_table.valueTerm(parameter++, field, true);
    }
    return terms.join(QStringLiteral(" AND "));
}

bool View::accepts(const Record& r, bool checkEqual) const {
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
    const QVector<FieldInfo>& columns = m_table.declaration().layout->columns();
    Record& r = m_table.rec();
    for (const Component& c : m_components)
        p.values.append(columns[c.field].access(r).value());
    return p;
}

bool View::complete(Position& p) {
    if (p.isNull() || p.values.size() == m_components.size())
        return true;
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
    while ((count < 0 || handed < count) && s.next()) {
        m_table.loadRow(s, m_blobs);
        const Record& r = m_table.rec();
        if (!accepts(r, false)) // the statement applied the equalities already
            continue;
        ++handed;
        if (!sink(r, positionOfRecord()))
            break;
    }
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
    int parameter = 1;
    QStringList where;
    QVariantList values;
    if (const QString f = whereFilter(parameter); !f.isEmpty()) {
        where << f;
        values += storedFilterValues();
    }
    if (!start.isNull()) {
        where << keyset(parameter, int(m_components.size()), backward, false);
        for (int i = 0; i < int(m_components.size()); ++i)
            values << m_table.stored(m_components[i].field, start.values[i]);
    }
    const QString sql =
        sql::selectColumns(m_table.declaration(), m_blobs) +
        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))) +
        orderBy(backward);
    return run(sql, values, count, sink);
}

int View::readFrom(const QVariantList& leading, int count, const Sink& sink) {
    m_error = {};
    if (m_sequenceOn || leading.isEmpty())
        return read({}, Direction::Forward, count, sink);
    const int n = std::min(int(leading.size()), int(m_components.size()));
    QVariantList bound;
    for (int i = 0; i < n; ++i)
        bound << m_table.stored(m_components[i].field, leading[i]);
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

Table::Read View::fetch(const Position& position) {
    m_error = {};
    const Table::Read r = m_table.fetch(position.primary());
    if (r == Table::Read::Failed)
        m_error = m_table.error();
    return r;
}

} // namespace platform
