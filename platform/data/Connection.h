#pragma once
// One SQLite connection of a thread context, shared by that context's tables, with its prepared
// statements kept for reuse. Write transactions begin with BEGIN IMMEDIATE so that the busy
// time-out applies to them (a deferred transaction that reads and then writes fails at once).
//
// While another connection holds the lock a statement needs, the connection's own busy handler
// waits for it. It looks again after a short sleep of varying length: a program committing one
// row after another holds the lock for all but a few microseconds of each commit (the journal and
// the file are synced under it), and SQLite's own sqlite3_busy_timeout, which looks less and less
// often (at last every 100 ms), hardly ever finds the file free then. And the time-out counts the
// time in which no other connection committed anything: a lock that is held and going nowhere
// fails after it, while waiting behind another program that is writing goes on (up to
// BusyLimitMs), since that program's rows are going in and its lock comes free between them.

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// What the driver reported for the last failure.
struct DriverError {
    int code = 0;     // SQLite's primary result code, 0 when nothing failed
    int extended = 0; // its extended code
    QString text;     // the driver's own text, "database is locked"

    bool failed() const { return code != 0; }
    bool isBusy() const;
    bool isDuplicate() const; // a primary key or unique index refused the row
    bool isReadOnly() const;
    bool isMissingTable() const; // "no such table"
    bool isRowGone() const;      // an update found no row to write over
    bool isRowChanged() const;   // the row no longer holds what was read or written there
    static DriverError of(int code, const QString& text);
    static DriverError rowGone();
    static DriverError rowChanged();
    static DriverError of(sqlite3* db, int code);
};

class Connection;

// A prepared statement lent by its connection; it goes back, reset, when the object goes.
class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    bool valid() const { return m_statement != nullptr; }
    sqlite3_stmt* handle() const { return m_statement; }
    // Binds a value as the driver holds it (see Field::sqlValue); index counts from 1.
    void bind(int index, const QVariant& value);
    // A column of the current row as the UTF-8 bytes the driver holds (empty for NULL), valid until
    // the next step.
    std::string_view text(int column) const;
    // true while there is a row; on the end or a failure false (see error()).
    bool next();
    // Runs a statement that returns no rows; false on failure.
    bool run();
    void reset();
    const DriverError& error() const { return m_error; }

private:
    friend class Connection;
    Statement(std::shared_ptr<Connection> owner, QString sql, sqlite3_stmt* s)
        : m_owner(std::move(owner)), m_sql(std::move(sql)), m_statement(s) {}
    void giveBack();

    std::shared_ptr<Connection> m_owner;
    QString m_sql;
    sqlite3_stmt* m_statement = nullptr;
    DriverError m_error;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    static constexpr int BusyTimeoutMs = 2000;
    // The longest wait for one lock, however busy the other connections are.
    static constexpr int BusyLimitMs = 30000;

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the database file for reading and writing; create permits creating a missing file.
    // A file the system will not let us write opens read-only (readOnly() tells).
    static std::shared_ptr<Connection> open(const QString& path, bool create, DriverError& error);
    static std::shared_ptr<Connection> openReadOnly(const QString& path, DriverError& error);

    const QString& path() const { return m_path; }
    sqlite3* handle() const { return m_db; }
    bool readOnly() const;

    // A prepared statement of this text; when the text fails to compile the statement is not
    // valid and carries the error.
    Statement statement(const QString& sql);
    bool execute(const QString& sql, DriverError& error);
    // Whether the database holds a table of this name; nothing when the read failed.
    std::optional<bool> hasTable(const QString& name);

    // BEGIN IMMEDIATE, waiting up to timeoutMs for other connections. Nested calls count.
    bool begin(int timeoutMs, DriverError& error);
    bool commit(DriverError& error);
    void rollback();
    bool inTransaction() const { return m_depth > 0; }

    DriverError lastError(int code) const;

    // What tells whether the database changed since it was last looked at: the data version (it
    // moves when another connection commits), this connection's own count of changed rows, and
    // its count of rollbacks (which take changes back without counting them).
    struct ChangeStamp {
        std::int64_t data = -1;
        std::int64_t changes = -1;
        std::int64_t rollbacks = -1;
        friend bool operator==(const ChangeStamp&, const ChangeStamp&) = default;
    };
    ChangeStamp changeStamp();

    // Reads go through a map of the file, and every page read through it stays in the process's
    // memory while the map lasts. While an object of this class lives, the connection reads a page
    // at a time into its own small cache instead, and lets go of the map: a bulk read of binary
    // objects (a report's photographs) leaves nothing resident. The map comes back for the reads
    // after the last such object goes. Made while a statement of the connection is part-way through
    // its rows, it changes nothing (SQLite keeps a map that a read holds pages of, and reads through
    // it).
    class ReadsWithoutMap {
    public:
        explicit ReadsWithoutMap(Connection& connection);
        ~ReadsWithoutMap();
        ReadsWithoutMap(const ReadsWithoutMap&) = delete;
        ReadsWithoutMap& operator=(const ReadsWithoutMap&) = delete;

    private:
        Connection& m_connection;
    };

private:
    friend class Statement;
    Connection(QString path, sqlite3* db) : m_path(std::move(path)), m_db(db) {}
    static std::shared_ptr<Connection> openWith(const QString& path, int flags, DriverError& error);
    // The busy handler: non-zero to have SQLite try again, 0 to give up with SQLITE_BUSY.
    static int waitForLock(void* connection, int attempt);
    // The time and size of the database file's last write, which every commit changes. (Taken
    // from the file's directory entry: a handle of our own on the file would, once closed, drop
    // the locks this process holds on it.)
    std::pair<std::int64_t, std::uintmax_t> fileStamp() const;
    void takeBack(const QString& sql, sqlite3_stmt* s);
    void undo(); // ROLLBACK, counted

    QString m_path;
    sqlite3* m_db = nullptr;
    QHash<QString, QVector<sqlite3_stmt*>> m_idle;
    int m_depth = 0;
    std::int64_t m_rollbacks = 0;
    bool m_failed = false; // an inner level failed: the outermost commit rolls back instead
    int m_mapPaused = 0;   // ReadsWithoutMap objects alive
    // The busy handler's state: its time-out, and the wait in progress.
    int m_waitLimitMs = BusyTimeoutMs;
    std::chrono::steady_clock::time_point m_waitStarted, m_lastProgress, m_lastLook;
    std::pair<std::int64_t, std::uintmax_t> m_stampSeen;
    std::filesystem::path m_file;
};

} // namespace platform
