/*
 * Turns a table declaration into SQLite statement texts and answers which comparisons may ignore
 * case. The builders only concatenate strings: names go through identifier(), and the columns come
 * from the declaration's layout in layout order. That order is the contract with Table, which
 * prepares these texts, binds parameters by position and reads result columns by position. The
 * layout pointer must therefore be set, and the keys must hold a primary key, before a builder
 * that uses them is called.
 */
#include "platform/data/StoredLayout.h"

#include <QSet>

namespace platform {

// A linear scan that ignores case, so "bytype" finds a key named "ByType". If two names differ
// only in case, the earlier key wins. The result is -1 when nothing matches, so test it before
// using it as an index.
int TableDeclaration::keyIndex(const QString& keyName) const {
    for (int i = 0; i < int(keys.size()); ++i)
        if (keys[i].name.compare(keyName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace sql {
namespace {

// SQLite's keywords that a column or table name could collide with.
const QSet<QString>& keywords() {
    // The set is built on the first call and shared from then on; C++ guarantees that the
    // initialization of a local static runs once, even when several threads arrive together.
    // Entries must be in upper case, because identifier() looks names up in that form.
    static const QSet<QString> k = [] {
        QSet<QString> s;
        for (const char* w : {"ABORT",
                              "ACTION",
                              "ADD",
                              "AFTER",
                              "ALL",
                              "ALTER",
                              "ALWAYS",
                              "ANALYZE",
                              "AND",
                              "AS",
                              "ASC",
                              "ATTACH",
                              "AUTOINCREMENT",
                              "BEFORE",
                              "BEGIN",
                              "BETWEEN",
                              "BY",
                              "CASCADE",
                              "CASE",
                              "CAST",
                              "CHECK",
                              "COLLATE",
                              "COLUMN",
                              "COMMIT",
                              "CONFLICT",
                              "CONSTRAINT",
                              "CREATE",
                              "CROSS",
                              "CURRENT",
                              "CURRENT_DATE",
                              "CURRENT_TIME",
                              "CURRENT_TIMESTAMP",
                              "DATABASE",
                              "DEFAULT",
                              "DEFERRABLE",
                              "DEFERRED",
                              "DELETE",
                              "DESC",
                              "DETACH",
                              "DISTINCT",
                              "DO",
                              "DROP",
                              "EACH",
                              "ELSE",
                              "END",
                              "ESCAPE",
                              "EXCEPT",
                              "EXCLUDE",
                              "EXCLUSIVE",
                              "EXISTS",
                              "EXPLAIN",
                              "FAIL",
                              "FILTER",
                              "FIRST",
                              "FOLLOWING",
                              "FOR",
                              "FOREIGN",
                              "FROM",
                              "FULL",
                              "GENERATED",
                              "GLOB",
                              "GROUP",
                              "GROUPS",
                              "HAVING",
                              "IF",
                              "IGNORE",
                              "IMMEDIATE",
                              "IN",
                              "INDEX",
                              "INDEXED",
                              "INITIALLY",
                              "INNER",
                              "INSERT",
                              "INSTEAD",
                              "INTERSECT",
                              "INTO",
                              "IS",
                              "ISNULL",
                              "JOIN",
                              "KEY",
                              "LAST",
                              "LEFT",
                              "LIKE",
                              "LIMIT",
                              "MATCH",
                              "MATERIALIZED",
                              "NATURAL",
                              "NO",
                              "NOT",
                              "NOTHING",
                              "NOTNULL",
                              "NULL",
                              "NULLS",
                              "OF",
                              "OFFSET",
                              "ON",
                              "OR",
                              "ORDER",
                              "OTHERS",
                              "OUTER",
                              "OVER",
                              "PARTITION",
                              "PLAN",
                              "PRAGMA",
                              "PRECEDING",
                              "PRIMARY",
                              "QUERY",
                              "RAISE",
                              "RANGE",
                              "RECURSIVE",
                              "REFERENCES",
                              "REGEXP",
                              "REINDEX",
                              "RELEASE",
                              "RENAME",
                              "REPLACE",
                              "RESTRICT",
                              "RETURNING",
                              "RIGHT",
                              "ROLLBACK",
                              "ROW",
                              "ROWS",
                              "SAVEPOINT",
                              "SELECT",
                              "SET",
                              "TABLE",
                              "TEMP",
                              "TEMPORARY",
                              "THEN",
                              "TIES",
                              "TO",
                              "TRANSACTION",
                              "TRIGGER",
                              "UNBOUNDED",
                              "UNION",
                              "UNIQUE",
                              "UPDATE",
                              "USING",
                              "VACUUM",
                              "VALUES",
                              "VIEW",
                              "VIRTUAL",
                              "WHEN",
                              "WHERE",
                              "WINDOW",
                              "WITH",
                              "WITHOUT"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return k;
}

// The index is not range-checked: field must lie from 0 to columnCount() - 1. The reference points
// into the layout, so it stays good only as long as the layout's columns do.
const FieldInfo& column(const TableDeclaration& t, int field) {
    return t.layout->columns()[field];
}

} // namespace

// The lookup ignores case but the name keeps its own spelling: "Order" becomes "Order" in double
// quotes, while "config" comes back bare. A name that is not a keyword gets no quoting, so it must
// already be valid as a bare SQL name.
QString identifier(const QString& name) {
    if (keywords().contains(name.toUpper()))
        return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
    return name;
}

// Binary object columns are included here. There is no IF NOT EXISTS: Table::create() recognises a
// table that is already there by the "already exists" error, and then returns without touching the
// indexes.
QString createTable(const TableDeclaration& t) {
    QStringList defs;
    for (const FieldInfo& f : t.layout->columns())
        defs << identifier(f.name) + u' ' + columnType(f.kind, f.size);
    return QStringLiteral("CREATE TABLE ") + identifier(t.name) + QStringLiteral(" (") + defs.join(u',') +
           QStringLiteral(", PRIMARY KEY(") + identifier(column(t, t.primaryKey().field).name) +
           QStringLiteral(" ))");
}

// The index gets NOCASE whatever k.noCase says. SQLite uses an index for a text search only when
// the collations agree, which is why Table::valueTerm() puts the same collation on the parameter.
// An index of the same name makes this statement fail, and Table::create() answers that by
// dropping the old one and running it again.
QString createIndex(const TableDeclaration& t, const Key& k) {
    return (k.unique ? QStringLiteral("CREATE UNIQUE INDEX ") : QStringLiteral("CREATE INDEX ")) +
           identifier(k.indexName()) + QStringLiteral(" ON ") + identifier(t.name) + QStringLiteral(" (") +
           identifier(column(t, k.field).name) + QStringLiteral(" COLLATE NOCASE )");
}

QStringList createIndexes(const TableDeclaration& t) {
    QStringList out;
    // The primary key is left out because the PRIMARY KEY clause in createTable() already gives
    // SQLite a way to search by it.
    for (const Key& k : t.keys)
        if (!k.primary)
            out << createIndex(t, k);
    return out;
}

// SQLite index names are unique within a database, not within a table, so no table name is needed.
QString dropIndex(const Key& k) {
    return QStringLiteral("DROP INDEX ") + identifier(k.indexName());
}

// The condition is false for all rows, yet the prepared statement still carries the column names,
// which Table::open() reads without stepping it. Preparing it also fails when the table is
// missing, and open() reports that as NotFound.
QString columnCheck(const TableDeclaration& t) {
    return QStringLiteral("SELECT * FROM ") + identifier(t.name) + QStringLiteral(" WHERE 0 = 1");
}

QString columnList(const TableDeclaration& t, bool blobs) {
    QStringList names;
    // Cutting the list at fieldCount() relies on the binary objects standing last in the layout.
    // Table::loadRow() uses the same split: it reads column i into field i up to that count and
    // clears the rest.
    const int n = blobs ? t.layout->columnCount() : t.layout->fieldCount();
    for (int i = 0; i < n; ++i)
        names << identifier(column(t, i).name);
    return names.join(QStringLiteral(", "));
}

// The text ends after the table name so that callers can append their own WHERE and ORDER BY.
QString selectColumns(const TableDeclaration& t, bool blobs) {
    return QStringLiteral("SELECT ") + columnList(t, blobs) + QStringLiteral(" FROM ") + identifier(t.name);
}

QString insertRow(const TableDeclaration& t) {
    QStringList marks;
    // One mark per column, matching the full columnList() below: three columns A, B, C give "(A,
    // B, C) VALUES (?, ?, ?)". Both must cover the same columns or the statement will not prepare.
    for (int i = 0; i < t.layout->columnCount(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO ") + identifier(t.name) + QStringLiteral(" (") + columnList(t) +
           QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + u')';
}

// SQLite numbers plain marks from left to right, so with three columns the SET values are
// parameters 1 to 3 and the WHERE value is 4, which Table::writeOver() binds as columnCount() + 1.
// The primary key is also among the columns set, so a row can change its key while being found by
// the old one. Matching no row is not an SQL error; writeOver() checks the change count for that.
QString updateRow(const TableDeclaration& t) {
    QStringList sets;
    for (const FieldInfo& f : t.layout->columns())
        sets << identifier(f.name) + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE ") + identifier(t.name) + QStringLiteral(" SET ") +
           sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
           identifier(column(t, t.primaryKey().field).name) + QStringLiteral(" = ?");
}

// Deleting a key that is not stored succeeds without changing anything.
QString deleteRow(const TableDeclaration& t) {
    return QStringLiteral("DELETE FROM ") + identifier(t.name) + QStringLiteral(" WHERE ") +
           identifier(column(t, t.primaryKey().field).name) + QStringLiteral(" = ?");
}

bool comparesWithoutCase(const TableDeclaration& t, int field, bool noCase) {
    if (!noCase)
        return false;
    // Both conditions must hold: a text primary key still compares without case, and so does an
    // integer column that is not the primary key, where the collation has no effect on numbers.
    // Callers that need to know whether the column holds text must therefore check its kind
    // themselves, as Table::fetchByKey() does before folding.
    const bool integerPrimary = field == t.primaryKey().field && column(t, field).kind == FieldKind::Integer;
    return !integerPrimary;
}

} // namespace sql
} // namespace platform
