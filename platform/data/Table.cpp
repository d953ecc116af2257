#include "platform/data/Table.h"

#include "platform/data/DataContext.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

// The digest's own code, compiled in here: its calls are inlined into the loop over the fields.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace platform {
namespace {

// A digest of every field and binary object as the record holds them, so that a row can be told
// unchanged without keeping a copy of its photographs. 128 bits of XXH3: a changed row goes
// unnoticed only if its digest happens to equal the old one's, a chance of one in 2^128, at a small
// part of the cost of a cryptographic digest (every row a form or a ranked list reads is digested).
Table::Fingerprint fingerprintOf(const Record& r) {
    XXH3_state_t state;
    XXH3_128bits_reset(&state);
    auto add = [&state](const void* bytes, qint64 n) {
        XXH3_128bits_update(&state, &n, sizeof n);
        XXH3_128bits_update(&state, bytes, std::size_t(n));
    };
    for (int i = 0; i < r.columnCount(); ++i) {
        const Field& f = r.field(i);
        switch (f.kind()) {
        case FieldKind::Integer: {
            const qint64 n = f.sqlValue().toLongLong();
            add(&n, sizeof n);
            break;
        }
        case FieldKind::Decimal: {
            const qint64 n = static_cast<const DecimalField&>(f).get().hundredths();
            add(&n, sizeof n);
            break;
        }
        case FieldKind::Text:
        case FieldKind::LongText: {
            const QString t = f.text();
            add(t.constData(), t.size() * qint64(sizeof(QChar)));
            break;
        }
        case FieldKind::Blob: {
            const QByteArray& b = static_cast<const BlobField&>(f).bytes();
            add(b.constData(), b.size());
            break;
        }
        }
    }
    const XXH128_hash_t digest = XXH3_128bits_digest(&state);
    return {digest.low64, digest.high64};
}

// Rows only read are forgotten first when the memory of rows grows this large.
constexpr int KnownRowsKept = 4096;

} // namespace

Table::Table(const TableDeclaration& declaration, Record& record)
    : m_decl(declaration), m_record(record), m_select(sql::selectColumns(declaration)),
      m_selectNoBlobs(sql::selectColumns(declaration, false)), m_insert(sql::insertRow(declaration)),
      m_update(sql::updateRow(declaration)), m_delete(sql::deleteRow(declaration)),
      m_fetch(m_select + QStringLiteral(" WHERE ") +
              sql::identifier(declaration.layout->columns()[declaration.primaryKey().field].name) +
              QStringLiteral(" = ?1")) {}

Table::~Table() {
    close();
}

QString Table::databasePath() const {
    const QString owner = m_decl.owner ? m_decl.owner->trimmed() : QString();
    return owner.isEmpty() ? QString() : QDir::cleanPath(QDir::current().absoluteFilePath(owner));
}

QString Table::column(int field) const {
    return sql::identifier(m_decl.layout->columns()[field].name);
}

QString Table::orderTerm(int field, bool noCase) const {
    return sql::comparesWithoutCase(m_decl, field, noCase) ? column(field) + QStringLiteral(" COLLATE NOCASE")
                                                           : column(field);
}

QString Table::valueTerm(int parameter, int field, bool noCase) const {
    const QString p = u'?' + QString::number(parameter);
    // The collation goes on the parameter: the comparison then takes it, and an index declared
    // COLLATE NOCASE on the column can serve the search.
    return sql::comparesWithoutCase(m_decl, field, noCase) ? p + QStringLiteral(" COLLATE NOCASE") : p;
}

Table::OpenResult Table::open(bool readOnly) {
    m_error = {};
    if (m_open)
        close();
    const QString path = databasePath();
    if (path.isEmpty()) {
        // An empty name would make SQLite open a private temporary database: nothing would be kept.
        m_error = DriverError::of(SQLITE_CANTOPEN, QStringLiteral("no database file is named"));
        return OpenResult::Failed;
    }
    if (!m_data) {
        m_error = DriverError::of(SQLITE_MISUSE, QStringLiteral("the table is not bound to a thread"));
        return OpenResult::Failed;
    }
    std::shared_ptr<Connection> c =
        readOnly ? m_data->connectReadOnly(path, m_error) : m_data->connect(path, false, m_error);
    if (!c) {
        if (!QFileInfo::exists(path))
            return OpenResult::NotFound;
        return (m_error.code == SQLITE_CANTOPEN || m_error.code == SQLITE_PERM) ? OpenResult::AccessDenied
                                                                                : OpenResult::Failed;
    }
    if (openTables::count(path, m_decl.name) == 0) {
        // The column check: every declared field must have its column; extra columns are
        // left alone, binary objects are not checked, and nothing is ever altered.
        Statement s = c->statement(sql::columnCheck(m_decl));
        if (!s.valid()) {
            m_error = s.error();
            return m_error.isMissingTable() ? OpenResult::NotFound : OpenResult::Failed;
        }
        QStringList have;
        for (int i = 0, n = sqlite3_column_count(s.handle()); i < n; ++i)
            have << QString::fromUtf8(sqlite3_column_name(s.handle(), i));
        for (int i = 0; i < m_decl.layout->fieldCount(); ++i) {
            const QString& name = m_decl.layout->columns()[i].name;
            if (!have.contains(name, Qt::CaseInsensitive)) {
                m_error =
                    DriverError::of(SQLITE_ERROR, QStringLiteral("the table has no column %1").arg(name));
                return OpenResult::Failed;
            }
        }
    }
    if (!readOnly && c->readOnly()) {
        m_error = DriverError::of(SQLITE_READONLY, QStringLiteral("attempt to write a readonly database"));
        return OpenResult::AccessDenied;
    }
    m_connection = std::move(c);
    m_openPath = path;
    openTables::opened(path, m_decl.name);
    m_open = true;
    m_readOnly = readOnly;
    return OpenResult::Opened;
}

bool Table::create() {
    m_error = {};
    const QString path = databasePath();
    if (path.isEmpty() || !m_data) {
        m_error = DriverError::of(SQLITE_CANTOPEN, QStringLiteral("no database file is named"));
        return false;
    }
    std::shared_ptr<Connection> c = m_data->connect(path, true, m_error);
    if (!c)
        return false;
    // One transaction, so that a table never appears without its indexes, and so that two
    // programs creating the same table at once take turns. Inside a caller's transaction the
    // statements simply join it.
    const bool own = !c->inTransaction();
    if (own && !c->begin(Connection::BusyTimeoutMs, m_error))
        return false;
    if (!c->execute(sql::createTable(m_decl), m_error)) {
        const bool exists = m_error.text.contains(QStringLiteral("already exists"));
        if (own)
            c->rollback();
        if (exists)
            m_error = {};
        return exists;
    }
    for (const Key& k : m_decl.keys) {
        if (k.primary)
            continue;
        const QString statement = sql::createIndex(m_decl, k);
        if (c->execute(statement, m_error))
            continue;
        if (!m_error.text.contains(QStringLiteral("already exists")) ||
            !c->execute(sql::dropIndex(k), m_error) || !c->execute(statement, m_error)) {
            if (own)
                c->rollback();
            return false;
        }
    }
    return own ? c->commit(m_error) : true;
}

void Table::close() {
    if (!m_open)
        return;
    openTables::closed(m_openPath, m_decl.name);
    m_open = false;
    m_readOnly = false;
    m_connection.reset();
    m_openPath.clear();
}

void Table::send(const QString&) {}

bool Table::usable() {
    if (m_open && m_connection)
        return true;
    m_error = DriverError::of(SQLITE_MISUSE, QStringLiteral("the table is not open"));
    return false;
}

bool Table::fail(const Statement& s) {
    m_error = s.error();
    if (!m_error.failed())
        m_error = DriverError::of(SQLITE_ERROR, QStringLiteral("statement failed"));
    return false;
}

bool Table::bindRecord(Statement& s, int from) {
    for (int i = 0; i < m_record.columnCount(); ++i)
        s.bind(from + i, m_record.field(i).sqlValue());
    return true;
}

QVariant Table::primaryOfRecord() const {
    return m_record.field(m_decl.primaryKey().field).value();
}

QVariant Table::stored(int field, const QVariant& value) const {
    const FieldKind kind = m_decl.layout->columns()[field].kind;
    if (kind == FieldKind::Integer)
        return value.toLongLong(); // the common case, without a scratch record
    if (!m_scratch)
        m_scratch = m_record.clone();
    m_scratch->field(field).setValue(value);
    return m_scratch->field(field).sqlValue();
}

void Table::loadRow(const Statement& s, bool blobs) {
    const QVector<FieldInfo>& columns = m_decl.layout->columns();
    const int n = blobs ? int(columns.size()) : m_decl.layout->fieldCount();
    for (int i = 0; i < n; ++i)
        columns[i].access(m_record).readColumn(s.handle(), i);
    for (int i = n; i < int(columns.size()); ++i)
        columns[i].access(m_record).clear();
    m_position = columns[m_decl.primaryKey().field].access(m_record).value();
}

void Table::journal(const QString& key) {
    if (m_journalDepth == 0)
        return;
    const auto it = m_known.constFind(key);
    m_journal.append({key, it == m_known.cend() ? std::nullopt : std::optional<KnownRow>(*it)});
}

int Table::markKnown() {
    ++m_journalDepth;
    return int(m_journal.size());
}

void Table::keepKnown(int mark) {
    (void)mark;
    if (m_journalDepth > 0 && --m_journalDepth == 0)
        m_journal.clear();
}

void Table::undoKnown(int mark) {
    while (int(m_journal.size()) > mark) {
        KnownChange c = m_journal.takeLast();
        if (c.before)
            m_known.insert(c.key, *c.before);
        else
            m_known.remove(c.key);
    }
    keepKnown(mark);
}

void Table::remember(const QVariant& primary, bool written) {
    if (m_known.size() >= KnownRowsKept && m_journalDepth == 0) {
        for (auto it = m_known.begin(); it != m_known.end();)
            it = it->written ? std::next(it) : m_known.erase(it);
        // An instance that wrote this many rows (a bulk load) keeps none of them: a row not known
        // here is never written over without being read again first.
        if (m_known.size() >= KnownRowsKept / 2)
            m_known.clear();
    }
    const QString key = primary.toString();
    journal(key);
    KnownRow& k = m_known[key];
    const Fingerprint fingerprint = fingerprintOf(m_record);
    // A row read back as this instance wrote it stays its own; read back otherwise, it is not.
    k.written = written || (k.written && k.fingerprint == fingerprint);
    k.primary = primary;
    k.fingerprint = fingerprint;
}

void Table::forget(const QVariant& primary) {
    const QString key = primary.toString();
    if (!m_known.contains(key))
        return;
    journal(key);
    m_known.remove(key);
}

QVector<QVariant> Table::rowsWritten() const {
    QVector<QVariant> out;
    for (const KnownRow& k : m_known)
        if (k.written)
            out.append(k.primary);
    return out;
}

Table::Check Table::checkStored(const QVariant& primary, Record* into) {
    m_error = {};
    if (!usable())
        return Check::Failed;
    Statement s = m_connection->statement(m_fetch);
    if (!s.valid())
        return fail(s), Check::Failed;
    s.bind(1, stored(m_decl.primaryKey().field, primary));
    if (!s.next()) {
        if (s.error().failed())
            return fail(s), Check::Failed;
        return Check::Gone;
    }
    if (!m_scratch)
        m_scratch = m_record.clone();
    const QVector<FieldInfo>& columns = m_decl.layout->columns();
    for (int i = 0; i < int(columns.size()); ++i)
        columns[i].access(*m_scratch).readColumn(s.handle(), i);
    s.reset();
    if (into)
        into->assign(*m_scratch);
    const auto it = m_known.constFind(primary.toString());
    // A row never read or written here cannot be told unchanged: it is not written over blindly.
    return it != m_known.cend() && it->fingerprint == fingerprintOf(*m_scratch) ? Check::Same
                                                                                : Check::Changed;
}

bool Table::insert() {
    m_error = {};
    if (!usable())
        return false;
    Statement s = m_connection->statement(m_insert);
    if (!s.valid())
        return fail(s);
    bindRecord(s);
    if (!s.run())
        return fail(s);
    m_position = primaryOfRecord();
    remember(m_position, true);
    return true;
}

bool Table::storedAsKnown(const QVariant& primary, Record* into) {
    switch (checkStored(primary, into)) {
    case Check::Same:
        return true;
    case Check::Changed:
        m_error = DriverError::rowChanged();
        return false;
    case Check::Gone:
        m_error = DriverError::rowGone();
        return false;
    case Check::Failed:
        break;
    }
    return false;
}

bool Table::update(const QVariant& primary) {
    return storedAsKnown(primary) && writeOver(primary);
}

bool Table::writeOver(const QVariant& primary) {
    m_error = {};
    if (!usable())
        return false;
    Statement s = m_connection->statement(m_update);
    if (!s.valid())
        return fail(s);
    bindRecord(s);
    s.bind(m_record.columnCount() + 1, stored(m_decl.primaryKey().field, primary));
    if (!s.run())
        return fail(s);
    if (sqlite3_changes(m_connection->handle()) == 0) {
        m_error = DriverError::rowGone();
        return false;
    }
    forget(primary);
    m_position = primaryOfRecord();
    remember(m_position, true);
    return true;
}

bool Table::remove(const QVariant& primary) {
    m_error = {};
    if (!usable())
        return false;
    Statement s = m_connection->statement(m_delete);
    if (!s.valid())
        return fail(s);
    s.bind(1, stored(m_decl.primaryKey().field, primary));
    if (!s.run())
        return fail(s);
    forget(primary);
    return true;
}

Table::Read Table::fetch(const QVariant& primary) {
    m_error = {};
    if (!usable())
        return Read::Failed;
    Statement s = m_connection->statement(m_fetch);
    if (!s.valid())
        return fail(s), Read::Failed;
    s.bind(1, stored(m_decl.primaryKey().field, primary));
    if (s.next()) {
        loadRow(s, true);
        remember(m_position, false);
        return Read::Found;
    }
    if (s.error().failed())
        return fail(s), Read::Failed;
    return Read::NotFound;
}

Table::Read Table::fetchByKey(const Key& key, const QVariant& value) {
    // A row with a number its field cannot hold is no row a lookup can find: its number would be
    // cut on the way, and a write back would address another row.
    const std::unique_ptr<Record> kept = m_record.clone();
    const QVariant keptPosition = m_position;
    auto leaveOut = [&] {
        m_record.assign(*kept);
        m_position = keptPosition;
    };
    if (key.primary) {
        // The stored primary key compares exactly; an exact match is the row itself.
        const Read r = fetch(value);
        if (r == Read::Found && !m_record.fits()) {
            leaveOut();
            return Read::NotFound;
        }
        if (r != Read::NotFound || !sql::comparesWithoutCase(m_decl, key.field, key.noCase))
            return r;
    }
    m_error = {};
    if (!usable())
        return Read::Failed;
    const int pk = m_decl.primaryKey().field;
    Statement s = m_connection->statement(m_select + QStringLiteral(" WHERE ") + column(key.field) +
                                          QStringLiteral(" = ") + valueTerm(1, key.field, key.noCase) +
                                          QStringLiteral(" ORDER BY ") + orderTerm(key.field, key.noCase) +
                                          QStringLiteral(", ") + column(pk));
    if (!s.valid())
        return fail(s), Read::Failed;
    s.bind(1, value);
    while (s.next()) {
        loadRow(s, true);
        if (!m_record.fits())
            continue;
        remember(m_position, false);
        return Read::Found;
    }
    if (s.error().failed()) {
        leaveOut();
        return fail(s), Read::Failed;
    }
    s = Statement();
    if (m_decl.layout->columns()[key.field].kind != FieldKind::Integer &&
        sql::comparesWithoutCase(m_decl, key.field, key.noCase)) {
        const Read r = fetchByFolding(key, value);
        if (r == Read::Found)
            return r;
        leaveOut();
        return r;
    }
    leaveOut();
    return Read::NotFound;
}

namespace {

// Full case folding: the upper-case mapping first, for the letters that become two (ß, ŉ, ligatures),
// then the folding of each character.
QString folded(const QString& s) {
    return s.toUpper().toCaseFolded();
}

bool plainAscii(const QString& s) {
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

Table::Read Table::fetchByFolding(const Key& key, const QVariant& value) {
    // The database's NOCASE folds only the ASCII letters. The rows it cannot have compared fully are
    // those with other characters; and for a value with other characters, any row may be its match
    // ("STRASSE" for "Straße"). The pick lists that are looked up this way are small.
    QString wanted = value.toString();
    while (wanted.endsWith(u' '))
        wanted.chop(1);
    const QString target = folded(wanted);
    // The candidates are read without their binary objects; only the row taken is read whole.
    const int pk = m_decl.primaryKey().field;
    Statement s =
        m_connection->statement(m_selectNoBlobs + QStringLiteral(" WHERE ?1 OR ") + column(key.field) +
                                QStringLiteral(" GLOB '*[^ -~]*' ORDER BY ") +
                                orderTerm(key.field, key.noCase) + QStringLiteral(", ") + column(pk));
    if (!s.valid())
        return fail(s), Read::Failed;
    s.bind(1, qint64(plainAscii(wanted) ? 0 : 1));
    while (s.next()) {
        loadRow(s, false);
        if (!m_record.fits() || folded(m_record.field(key.field).text()) != target)
            continue;
        s.reset();
        const QVariant taken = m_position;
        return fetch(taken);
    }
    if (s.error().failed())
        return fail(s), Read::Failed;
    return Read::NotFound;
}

Table::Read Table::lastValue(const Key& key, QVariant& value) {
    m_error = {};
    value.clear();
    if (!usable())
        return Read::Failed;
    const int pk = m_decl.primaryKey().field;
    QString order = orderTerm(key.field, key.noCase) + QStringLiteral(" DESC");
    if (key.field != pk)
        order += QStringLiteral(", ") + column(pk) + QStringLiteral(" DESC");
    // Numbers beyond what the field holds (another program's rows) are not this table's numbering.
    const QString within =
        m_decl.layout->columns()[key.field].kind == FieldKind::Integer
            ? QStringLiteral(" WHERE ") + column(key.field) +
                  QStringLiteral(" BETWEEN %1 AND %2").arg(IntegerField::Lowest).arg(IntegerField::Highest)
            : QString();
    Statement s = m_connection->statement(QStringLiteral("SELECT ") + column(key.field) +
                                          QStringLiteral(" FROM ") + sql::identifier(m_decl.name) + within +
                                          QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT 1"));
    if (!s.valid())
        return fail(s), Read::Failed;
    if (s.next()) {
        value = qint64(sqlite3_column_int64(s.handle(), 0));
        s.reset();
        return Read::Found;
    }
    if (s.error().failed())
        return fail(s), Read::Failed;
    return Read::NotFound;
}

Table::Read Table::exists(const Key& key, const QVariant& value) {
    m_error = {};
    if (!usable())
        return Read::Failed;
    Statement s =
        m_connection->statement(QStringLiteral("SELECT 1 FROM ") + sql::identifier(m_decl.name) +
                                QStringLiteral(" WHERE ") + column(key.field) + QStringLiteral(" = ") +
                                valueTerm(1, key.field, key.noCase) + QStringLiteral(" LIMIT 1"));
    if (!s.valid())
        return fail(s), Read::Failed;
    s.bind(1, value);
    if (s.next())
        return Read::Found;
    if (s.error().failed())
        return fail(s), Read::Failed;
    return Read::NotFound;
}

bool Table::primariesWhere(const QVector<QPair<int, QVariant>>& equal, const Key& order,
                           QVector<QVariant>& out) {
    out.clear();
    m_error = {};
    if (!usable())
        return false;
    const int pk = m_decl.primaryKey().field;
    QStringList where;
    for (int i = 0; i < int(equal.size()); ++i)
        where << column(equal[i].first) + QStringLiteral(" = ") +
                     valueTerm(i + 1, equal[i].first, order.noCase);
    QString orderBy = orderTerm(order.field, order.noCase);
    if (order.field != pk)
        orderBy += QStringLiteral(", ") + column(pk);
    Statement s = m_connection->statement(
        QStringLiteral("SELECT ") + column(pk) + QStringLiteral(" FROM ") + sql::identifier(m_decl.name) +
        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))) +
        QStringLiteral(" ORDER BY ") + orderBy);
    if (!s.valid())
        return fail(s);
    for (int i = 0; i < int(equal.size()); ++i)
        s.bind(i + 1, equal[i].second);
    while (s.next()) {
        switch (sqlite3_column_type(s.handle(), 0)) {
        case SQLITE_INTEGER:
            out << QVariant(qint64(sqlite3_column_int64(s.handle(), 0)));
            break;
        default:
            out << QVariant(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), 0)),
                                  sqlite3_column_bytes(s.handle(), 0)));
        }
    }
    if (s.error().failed())
        return fail(s);
    return true;
}

} // namespace platform
