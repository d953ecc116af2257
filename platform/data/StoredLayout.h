#pragma once
// A table's declaration and the texts of the statements that the SQLite driver builds from it.
// Every statement is fixed by the declaration alone; values always travel as bound parameters.

#include "platform/data/Key.h"
#include "platform/data/Record.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace platform {

struct TableDeclaration {
    QString label;  // "LogData", "Config"
    QString name;   // the name in the database: "LogData", "config"
    QString prefix; // "LOG"
    const RecordLayout* layout = nullptr;
    QVector<Key> keys; // in declaration order; keys[0] is the primary key
    // The database file every instance opens, relative to the current folder; read at each open.
    const QString* owner = nullptr;

    const Key& primaryKey() const { return keys.front(); }
    int keyIndex(const QString& keyName) const;
    // "LOG:TYPE" for field 2.
    QString fieldName(int field) const { return prefix + u':' + layout->columns()[field].name; }
};

namespace sql {

// A column or table name as SQL: bare, or in double quotes when it is an SQL keyword.
QString identifier(const QString& name);

// The stored layout: the table statement and, in key order, one statement per secondary key.
QString createTable(const TableDeclaration& t);
QString createIndex(const TableDeclaration& t, const Key& k);
QStringList createIndexes(const TableDeclaration& t);
QString dropIndex(const Key& k);
// "SELECT * FROM t WHERE 0 = 1": the column check at open.
QString columnCheck(const TableDeclaration& t);

// Every column of the record, in layout order (without the binary objects when blobs is false).
QString columnList(const TableDeclaration& t, bool blobs = true);
QString selectColumns(const TableDeclaration& t, bool blobs = true);
QString insertRow(const TableDeclaration& t);
// Writes every column over the row whose primary key equals the last parameter.
QString updateRow(const TableDeclaration& t);
QString deleteRow(const TableDeclaration& t);

// How a component of an order is compared: "COL COLLATE NOCASE" sorts text without regard to
// case; the integer primary key is left bare so its own order is used.
bool comparesWithoutCase(const TableDeclaration& t, int field, bool noCase);

} // namespace sql
} // namespace platform
