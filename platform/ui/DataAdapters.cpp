/*
 * Connects forms and browses to the data layer: one adapter passes a form's work to a relation,
 * the other reads a view into plain rows for a list. The view's reads run through the table's
 * single record buffer, so they are wrapped in a guard that puts the buffer and the current row
 * back; load() and primeRecord() go without it. setOrder() comes first, as later reads, positions
 * and order values depend on it. For a list that holds its rows, readHeld() keeps comparison
 * values beside them, arrange() sorts with these, and firstFrom() searches the result.
 */
#include "platform/ui/DataAdapters.h"

#include "platform/data/FileManager.h"
#include "platform/data/RelationManager.h"
#include "platform/runtime/Levels.h"

#include <memory>

namespace platform::ui {
namespace {

using RecordCopy = std::shared_ptr<const Record>;

// A read of the view goes through the table's record buffer; the buffer (the row a form or a
// lookup works on) and the table's current row are put back afterwards.
class BufferKept {
public:
    // The copy is a clone, so reads that overwrite the buffer do not reach it.
    explicit BufferKept(Table& table)
        : m_table(table), m_copy(table.rec().clone()), m_position(table.position()) {}
    // Runs on every way out of the scope, early returns included. Whatever is wanted from the
    // buffer must be copied out before then.
    ~BufferKept() {
        m_table.rec().assign(*m_copy);
        m_table.setPosition(m_position);
    }

private:
    Table& m_table;
    std::unique_ptr<Record> m_copy;
    QVariant m_position;
};

struct SavedRecord {
    std::shared_ptr<const Record> record;
    QVariant position;
};

// The result is for display and may be less exact than the decimal itself.
QVariant shown(const Field& f) {
    // Lists show decimals through number pictures, which take plain numbers.
    if (f.kind() == FieldKind::Decimal)
        return static_cast<const DecimalField&>(f).get().toDouble();
    return f.value();
}

} // namespace

// --- RelationFormFile

Record& RelationFormFile::record() const {
    return *m_relation.file->record;
}

int RelationFormFile::prepare() {
    return m_relation.file->SetUpKeys(keyuse::Returns);
}

int RelationFormFile::insert() {
    if (m_parent)
        return m_parent->keepReservation([this] { return m_relation.insert(); });
    return m_relation.insert();
}

int RelationFormFile::update() {
    return m_relation.update();
}

int RelationFormFile::deleteRecord(bool ask) {
    return m_relation.deleteRecord(ask);
}

int RelationFormFile::cancelReservedNumber() {
    return m_relation.cancelReservedNumber();
}

// A shared pointer is used because std::any takes only copyable contents, which a unique pointer
// is not.
std::any RelationFormFile::copyRecord() const {
    return RecordCopy(record().clone());
}

// A missing copy, or one of another type, counts as a difference.
bool RelationFormFile::differsFrom(const std::any& copy) const {
    const auto* saved = std::any_cast<RecordCopy>(&copy);
    return !saved || !*saved || !record().sameValues(**saved);
}

// Field numbers start at 1 here and at 0 in the record, so number 1 restores field 0; numbers
// outside the record are ignored. Without a usable copy the field is cleared.
void RelationFormFile::restoreField(int number, const std::any& copy) {
    const int i = number - 1;
    if (i < 0 || i >= record().columnCount())
        return;
    const auto* saved = std::any_cast<RecordCopy>(&copy);
    if (saved && *saved)
        record().field(i).assign((*saved)->field(i));
    else
        record().field(i).clear();
}

// --- ViewBrowseSource

ViewBrowseSource::ViewBrowseSource(View& view, FileManager& file) : m_view(view), m_file(file) {}

// The function is kept, not its result: setOrder() calls it each time, so values it reads when
// called are current then, and later changes wait for the next setOrder(). Names are held in upper
// case to match in any case.
void ViewBrowseSource::addFilter(const QString& name, std::function<Filter()> filter) {
    m_filters.insert(name.toUpper(), std::move(filter));
}

void ViewBrowseSource::addNamedOrder(const QString& name, std::function<void(View&)> install) {
    m_namedOrders.insert(name.toUpper(), std::move(install));
}

QStringList ViewBrowseSource::fields() const {
    const TableDeclaration& d = m_view.table().declaration();
    QStringList out;
    for (int i = 0; i < d.layout->fieldCount(); ++i)
        out.append(d.fieldName(i));
    return out;
}

// The prefix is dropped and not checked, so "LOG:TYPE" is looked up as "TYPE". Callers take a
// negative result as an unknown field.
int ViewBrowseSource::fieldNumber(const QString& name) const {
    const QString bare = name.mid(name.indexOf(QLatin1Char(':')) + 1);
    return m_view.table().rec().indexOf(bare);
}

// A named order is used only when the order has exactly one field and that field carries its name;
// it then goes before the key. Otherwise a known key decides, then the fields. Unknown fields are
// skipped, and if none is left the primary key gives the order.
void ViewBrowseSource::setOrder(const ListOrder& order) {
    m_order = order;
    const TableDeclaration& d = m_view.table().declaration();
    if (order.fields.size() == 1 && m_namedOrders.contains(order.fields.first().field.toUpper())) {
        m_namedOrders.value(order.fields.first().field.toUpper())(m_view);
    } else {
        // A sequence left by an earlier named order would otherwise stay in force.
        m_view.clearSequence();
        const int key = order.key.isEmpty() ? -1 : d.keyIndex(order.key);
        if (key >= 0) {
            m_view.setOrder(Order::byKey(d.keys[key]));
        } else {
            QVector<OrderField> fields;
            for (const SortField& f : order.fields)
                if (const int n = fieldNumber(f.field); n >= 0)
                    fields.append({n, f.descending});
            m_view.setOrder(fields.isEmpty() ? Order::byKey(d.primaryKey()) : Order::byFields(fields));
        }
    }
    // A name that was not registered, the empty one included, gives an empty function and so no
    // filter.
    const auto filter = m_filters.value(order.filter.toUpper());
    m_view.setFilter(filter ? filter() : Filter{});
}

// The values go through shown(), but the position is kept as the view gave it, so a decimal in it
// is not turned into a plain number.
SourceRow ViewBrowseSource::rowOf(const Record& r, const Position& p) const {
    SourceRow row;
    row.values.reserve(r.fieldCount());
    for (int i = 0; i < r.fieldCount(); ++i)
        row.values.append(shown(r.field(i)));
    row.position = p.values;
    return row;
}

// The callback copies each row while it is in the buffer and never asks to stop, so the count or
// the end of the rows ends the read.
std::vector<SourceRow> ViewBrowseSource::read(const QVariantList& from, Direction direction, int count) {
    std::vector<SourceRow> rows;
    BufferKept kept(m_view.table());
    m_view.read(Position{from},
                direction == Direction::Forward ? View::Direction::Forward : View::Direction::Backward, count,
                [&](const Record& r, const Position& p) {
                    rows.push_back(rowOf(r, p));
                    return true;
                });
    return rows;
}

std::optional<double> ViewBrowseSource::fractionOf(const QVariantList& position) {
    BufferKept kept(m_view.table());
    return m_view.fractionOf(Position{position});
}

std::vector<SourceRow> ViewBrowseSource::readNear(double fraction, int count) {
    std::vector<SourceRow> rows;
    BufferKept kept(m_view.table());
    m_view.readNear(fraction, count, [&](const Record& r, const Position& p) {
        rows.push_back(rowOf(r, p));
        return true;
    });
    return rows;
}

// The three numbers make one mark, so a change in a single one makes the lists unequal. Without a
// connection there is no mark.
std::optional<QVariant> ViewBrowseSource::changeMark() {
    Connection* c = m_view.table().connection();
    if (!c)
        return std::nullopt;
    const Connection::ChangeStamp s = c->changeStamp();
    return QVariantList{qint64(s.data), qint64(s.changes), qint64(s.rollbacks)};
}

// Tells whether the held rows can be sorted without a new read, and by which columns. Sorting
// cannot leave rows out, so a filter rules it out, as does a sequence. One decimal field in the
// order is enough for nothing to be returned.
std::optional<std::vector<View::OrderColumn>> ViewBrowseSource::columnsInMemory() const {
    if (m_view.inSequence() || !m_view.filter().isEmpty())
        return std::nullopt;
    std::vector<View::OrderColumn> columns = m_view.orderColumns();
    const TableDeclaration& d = m_view.table().declaration();
    for (const View::OrderColumn& c : columns) {
        // A row's values are as Field::value() gives them, which are also the values of its
        // position, for these kinds (decimals are shown as plain numbers).
        const FieldKind kind = d.layout->columns()[c.field].kind;
        if (kind != FieldKind::Integer && kind != FieldKind::Text && kind != FieldKind::LongText)
            return std::nullopt;
    }
    return columns;
}

// Reads all rows in the current order. The fields of the positions are noted even when the order
// cannot be compared in memory, so that arrange() can later tell whether the positions still fit.
HeldRows ViewBrowseSource::readHeld() {
    HeldRows held;
    auto kept = std::make_shared<HeldComparison>();
    for (const View::OrderColumn& c : m_view.orderColumns())
        kept->positionFields.push_back(c.field);
    // The comparison values for orders of the fields read in (a reversing click, the key's order
    // again), made while each row is at hand.
    std::vector<SortedRows::Column> compare;
    if (const auto columns = columnsInMemory()) {
        for (const View::OrderColumn& c : *columns)
            compare.push_back(c.column);
        kept->valueFields = kept->positionFields;
        kept->values = std::make_unique<SortedRows::RowValues>(compare);
    }
    {
        BufferKept buffer(m_view.table());
        m_view.read({}, View::Direction::Forward, -1, [&](const Record& r, const Position& p) {
            held.rows.push_back(rowOf(r, p));
            // The row must be appended first: the values are taken by reference from the last held
            // row.
            if (kept->values)
                kept->values->add([&](std::size_t c) -> const QVariant& {
                    return held.rows.back().values[qsizetype(kept->valueFields[c])];
                });
            return true;
        });
    }
    held.kept = std::move(kept);
    return held;
}

// Changes the places and, where needed, the positions; the rows stay where they are stored. False
// means the caller has to read again, and the rows are then untouched.
bool ViewBrowseSource::arrange(HeldRows& held, bool& positionsChanged) {
    const auto columns = columnsInMemory();
    if (!columns)
        return false;
    auto* kept = std::any_cast<std::shared_ptr<HeldComparison>>(&held.kept);
    if (!kept || !*kept) {
        // Rows this source did not read: what their positions hold is not known.
        held.kept = std::make_shared<HeldComparison>();
        // The fresh comparison has no position fields, so the positions are rebuilt below for any
        // order that has fields.
        kept = std::any_cast<std::shared_ptr<HeldComparison>>(&held.kept);
    }
    HeldComparison& comparison = **kept;
    std::vector<int> fields;
    std::vector<SortedRows::Column> compare;
    for (const View::OrderColumn& c : *columns) {
        fields.push_back(c.field);
        compare.push_back(c.column);
    }
    // The rows' comparison values are made once, for every order of the same fields.
    if (!comparison.values || comparison.valueFields != fields || !comparison.values->serves(compare)) {
        // Static because the function below returns a reference, which must outlive the call.
        static const QVariant none;
        const std::vector<SourceRow>& rows = held.rows;
        // The old values are freed before the new ones are built, so both sets are never in memory
        // together.
        comparison.values.reset();
        comparison.values = std::make_unique<SortedRows::RowValues>(
            rows.size(), compare, [&](std::size_t r, std::size_t c) -> const QVariant& {
                const QVariantList& values = rows[r].values;
                const int field = fields[c];
                return field >= 0 && field < values.size() ? values[field] : none;
            });
        comparison.valueFields = fields;
    }
    held.places = SortedRows::order(*comparison.values, compare, held.places);
    // A position holds the values of the order's fields, the primary key last.
    positionsChanged = comparison.positionFields != fields;
    if (positionsChanged) {
        for (SourceRow& row : held.rows) {
            QVariantList position;
            position.reserve(qsizetype(fields.size()));
            for (int field : fields)
                position.append(row.values.value(field));
            row.position = std::move(position);
        }
        comparison.positionFields = fields;
    }
    return true;
}

// Compares against the rows' positions, so these must belong to the current order, as they do
// after readHeld() or a successful arrange(). Only as many columns are compared as there are
// leading values: one value in an order of three columns compares the first alone, and surplus
// values are ignored.
std::optional<std::size_t> ViewBrowseSource::firstFrom(const HeldRows& held, const QVariantList& leading) {
    const auto columns = columnsInMemory();
    if (!columns || leading.isEmpty())
        return std::nullopt;
    std::vector<SortedRows::Column> compare;
    QVariantList wanted;
    {
        // The values as the fields hold them (a text cut at the field's width), set in the buffer.
        BufferKept kept(m_view.table());
        Record& scratch = m_view.table().rec();
        for (std::size_t c = 0; c < columns->size() && c < std::size_t(leading.size()); ++c) {
            compare.push_back((*columns)[c].column);
            Field& f = scratch.field((*columns)[c].field);
            f.setValue(leading[qsizetype(c)]);
            wanted.append(f.value());
        }
    }
    // The search runs over places, so each one goes through rowAt() to its stored row.
    const auto leadingOf = [&](std::size_t place) { return held.rows[held.rowAt(place)].position; };
    return SortedRows::lowerBound(held.rows.size(), leadingOf, wanted, compare);
}

std::vector<SourceRow> ViewBrowseSource::readFrom(const QVariantList& leading, int count) {
    std::vector<SourceRow> rows;
    BufferKept kept(m_view.table());
    m_view.readFrom(leading, count, [&](const Record& r, const Position& p) {
        rows.push_back(rowOf(r, p));
        return true;
    });
    return rows;
}

// Tests a row already read against the view's filter: all the equal values must match before the
// filter's own function is asked. Without either, the row is accepted.
bool ViewBrowseSource::filterAccepts(const Record& r) const {
    const Filter& f = m_view.filter();
    for (const auto& [field, value] : f.equal) {
        // The wanted value is set in a copy of the record, so it takes the field's own form before
        // the texts are compared; "ab" matches "AB".
        std::unique_ptr<Record> probe = r.clone();
        probe->field(field).setValue(value);
        if (probe->field(field).text().compare(r.field(field).text(), Qt::CaseInsensitive) != 0)
            return false;
    }
    return !f.accept || f.accept(r);
}

// A row found by its position is still checked against the filter. The new position is taken from
// the buffer, so it fits the current order even if the one passed in was older.
std::optional<SourceRow> ViewBrowseSource::fetch(const QVariantList& position) {
    BufferKept kept(m_view.table());
    if (m_view.fetch(Position{position}) != Table::Read::Found)
        return std::nullopt;
    const Record& r = m_view.table().rec();
    if (!filterAccepts(r))
        return std::nullopt;
    return rowOf(r, m_view.positionOfRecord());
}

// No guard here: the row found has to stay in the record buffer for the caller to work on.
bool ViewBrowseSource::load(const QVariantList& position) {
    return m_view.fetch(Position{position}) == Table::Read::Found;
}

QVariantList ViewBrowseSource::positionOfRecord() {
    return m_view.positionOfRecord().values;
}

// A key order gives one value, that of the key's field. Otherwise unknown fields are skipped just
// as in setOrder(), so the values line up with the fields the view sorts by.
QVariantList ViewBrowseSource::recordOrderValues() {
    QVariantList out;
    const Record& r = m_view.table().rec();
    const TableDeclaration& d = m_view.table().declaration();
    const int key = m_order.key.isEmpty() ? -1 : d.keyIndex(m_order.key);
    if (key >= 0) {
        out.append(r.field(d.keys[key].field).value());
        return out;
    }
    for (const SortField& f : m_order.fields)
        if (const int n = fieldNumber(f.field); n >= 0)
            out.append(r.field(n).value());
    return out;
}

QString ViewBrowseSource::tableLabel() const {
    return m_view.table().label();
}

int ViewBrowseSource::primeRecord() {
    return m_file.primeRecord();
}

// The table's position is saved with the values, since putting back the values alone would leave
// another row current.
std::any ViewBrowseSource::saveRecord() {
    return SavedRecord{std::shared_ptr<const Record>(m_view.table().rec().clone()),
                       m_view.table().position()};
}

// A value that did not come from saveRecord() is ignored and the buffer stays as it is. The saved
// copy is only read, so it can be restored more than once.
void ViewBrowseSource::restoreRecord(const std::any& saved) {
    const auto* s = std::any_cast<SavedRecord>(&saved);
    if (!s || !s->record)
        return;
    m_view.table().rec().assign(*s->record);
    m_view.table().setPosition(s->position);
}

} // namespace platform::ui
