#pragma once
// A thread's instance of a table: its declaration, its record buffer, its open state and current
// position, and the SQLite driver's work on single rows. Windows do not call it directly: they go
// through the table's file and relation managers, and read lists through a View.

#include "platform/data/Connection.h"
#include "platform/data/StoredLayout.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

class DataContext;

class Table {
public:
    enum class OpenResult { Opened, NotFound, AccessDenied, Failed };
    enum class Read { Found, NotFound, Failed };
    // What the database holds at a row, against what this instance last read or wrote there.
    enum class Check { Same, Changed, Gone, Failed };

    Table(const TableDeclaration& declaration, Record& record);
    virtual ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const TableDeclaration& declaration() const { return m_decl; }
    const QString& label() const { return m_decl.label; }
    Record& rec() { return m_record; }
    const Record& rec() const { return m_record; }

    // The context whose connection this instance uses; set by the manager that binds it.
    void attach(DataContext& data) { m_data = &data; }
    bool attached() const { return m_data != nullptr; }

    // The ordinary open: the database file must exist and hold the table with every declared
    // column. readOnly asks for reading only; otherwise a file that cannot be written gives
    // AccessDenied.
    OpenResult open(bool readOnly);
    // Creates the database file when it is missing, then the table and its indexes, as one
    // transaction. A table that exists already is left as it is (and true returned).
    bool create();
    void close();
    bool isOpen() const { return m_open; }
    bool isReadOnly() const { return m_readOnly; }
    // Driver commands ("Recover=10", "QUICKSCAN=on"): the SQLite driver accepts and ignores them.
    void send(const QString& command);
    // The absolute path of the database file the owner string names now.
    QString databasePath() const;

    // The failure of the last operation (code 0 when it succeeded).
    const DriverError& error() const { return m_error; }
    void setError(const DriverError& e) { m_error = e; }
    Connection* connection() const { return m_connection.get(); }
    std::shared_ptr<Connection> sharedConnection() const { return m_connection; }

    // Rows. Reads load the record and make the row the current position.
    bool insert();
    // Writes the record over the row of this primary key, only while the database still holds
    // that row as this instance last read or wrote it; otherwise fails with rowChanged() (or
    // rowGone()) and writes nothing. Run it inside a write transaction, so that nothing can come
    // between the comparison and the write.
    bool update(const QVariant& primary);
    // With `into`, the stored row is read into it as well.
    Check checkStored(const QVariant& primary, Record* into = nullptr);
    // checkStored() as a condition: true when Same, otherwise false with rowChanged(), rowGone()
    // or the driver's error.
    bool storedAsKnown(const QVariant& primary, Record* into = nullptr);
    // The write of update() without its comparison: for a caller that has just had
    // storedAsKnown() true for this row in the same write transaction.
    bool writeOver(const QVariant& primary);
    // The rows this instance inserted or updated, by primary key value, in no particular order.
    QVector<QVariant> rowsWritten() const;
    // What this instance learns of rows during a write transaction is journalled from mark on: a
    // transaction that is rolled back never wrote anything, so undoKnown() forgets what it taught.
    // Every mark ends in keepKnown() or undoKnown(), innermost first.
    int markKnown();
    void keepKnown(int mark);
    void undoKnown(int mark);
    bool remove(const QVariant& primary);
    Read fetch(const QVariant& primary);
    // The first row, in the key's order, whose key value equals value; for a key without regard
    // to case, one that equals it with every letter folded, not only the ASCII ones.
    Read fetchByKey(const Key& key, const QVariant& value);
    // The value of the key's last entry (its highest value); the record is left alone.
    Read lastValue(const Key& key, QVariant& value);
    // Whether a row with this key value exists; Failed when the read failed.
    Read exists(const Key& key, const QVariant& value);
    // The primary keys of the rows whose fields equal the values, in the order of `order`.
    bool primariesWhere(const QVector<QPair<int, QVariant>>& equal, const Key& order, QVector<QVariant>& out);

    // The primary key value of the record buffer (as Field::value() gives it).
    QVariant primaryOfRecord() const;
    // A field's value as the database holds it (text padded to its width, ...).
    QVariant stored(int field, const QVariant& value) const;
    // The row last read or written: its primary key value (as Field::value() gives it), or null.
    // fetch, update and remove take primary key values in the same form.
    const QVariant& position() const { return m_position; }
    void setPosition(const QVariant& p) { m_position = p; }

    // For views: loads the current row of a statement whose columns are selectColumns(blobs).
    void loadRow(const Statement& s, bool blobs);
    // "COL" or "COL COLLATE NOCASE" for ORDER BY; "?n" or "?n COLLATE NOCASE" for comparisons.
    QString orderTerm(int field, bool noCase) const;
    QString valueTerm(int parameter, int field, bool noCase) const;
    QString column(int field) const;

    // A digest of a row as a record holds it.
    struct Fingerprint {
        std::uint64_t low = 0, high = 0;
        friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
    };

private:
    bool usable();
    bool bindRecord(Statement& s, int from = 1);
    bool fail(const Statement& s);
    struct KnownRow {
        QVariant primary;
        Fingerprint fingerprint;
        bool written = false;
    };
    struct KnownChange {
        QString key;
        std::optional<KnownRow> before;
    };
    void journal(const QString& key);
    void remember(const QVariant& primary, bool written);
    // A text key's lookup that NOCASE missed, tried again with every letter folded.
    Read fetchByFolding(const Key& key, const QVariant& value);
    void forget(const QVariant& primary);

    const TableDeclaration& m_decl;
    Record& m_record;
    DataContext* m_data = nullptr;
    std::shared_ptr<Connection> m_connection;
    QString m_openPath; // the file the table is open on, counted in openTables
    bool m_open = false;
    bool m_readOnly = false;
    DriverError m_error;
    QVariant m_position;
    QHash<QString, KnownRow> m_known; // by the primary key value's text
    QVector<KnownChange> m_journal;
    int m_journalDepth = 0;

    QString m_select, m_selectNoBlobs, m_insert, m_update, m_delete, m_fetch;
    mutable std::unique_ptr<Record> m_scratch; // for converting values
};

template <class R> struct RecordHolder { R record; };

// A table instance with its typed record: the dictionary's tables are TableOf<LogDataRecord>, ...
// (The record is a base, so it exists before the Table part refers to it.)
template <class R> class TableOf : private RecordHolder<R>, public Table {
public:
    explicit TableOf(const TableDeclaration& d) : RecordHolder<R>(), Table(d, this->record) {}
    using RecordHolder<R>::record;
};

} // namespace platform
