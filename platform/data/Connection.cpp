/*
 * Lends prepared SQLite statements, which a caller binds and steps and which then go back to the
 * connection for the next use of the same SQL. A lent statement shares ownership of its
 * connection, which therefore outlives it. Failures become a DriverError, kept in the statement or
 * written to the caller's error argument. Write transactions nest by a depth counter: the
 * outermost begin and commit reach the database, and the busy handler paces the waits for locks.
 */
#include "platform/data/Connection.h"

#include <QRandomGenerator>

#include <algorithm>
#include <filesystem>
#include <sqlite3.h>
#include <thread>

namespace platform {

// --- DriverError

bool DriverError::isBusy() const {
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool DriverError::isDuplicate() const {
    return extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE;
}

bool DriverError::isReadOnly() const {
    return code == SQLITE_READONLY;
}

// A missing table has no result code of its own in SQLite, so the start of the message decides.
bool DriverError::isMissingTable() const {
    return code == SQLITE_ERROR && text.startsWith(QStringLiteral("no such table"));
}

// Both are the driver's "not found" code; the changed row has an extended code of its own.
constexpr int RowChangedCode = SQLITE_NOTFOUND | (1 << 8);

// The extended code separates the two cases: a vanished row carries plain 12, a changed one 12 |
// 256 = 268.
bool DriverError::isRowGone() const {
    return code == SQLITE_NOTFOUND && extended != RowChangedCode;
}

bool DriverError::isRowChanged() const {
    return extended == RowChangedCode;
}

DriverError DriverError::rowGone() {
    return of(SQLITE_NOTFOUND, QStringLiteral("the record is no longer in the table"));
}

DriverError DriverError::rowChanged() {
    return {SQLITE_NOTFOUND, RowChangedCode,
            QStringLiteral("the record was changed by another window or program")};
}

// The low byte of an extended code is its primary code: 2067, a unique index violation, gives 19,
// the general constraint code.
DriverError DriverError::of(int code, const QString& text) {
    return {code & 0xff, code, text};
}

// Reads the connection's latest failure, so it must run before another call on db replaces it.
DriverError DriverError::of(sqlite3* db, int code) {
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return {code & 0xff, db ? sqlite3_extended_errcode(db) : code, QString::fromUtf8(text)};
}

// --- Statement

Statement::Statement(Statement&& other) noexcept
    : m_owner(std::move(other.m_owner)), m_sql(std::move(other.m_sql)), m_statement(other.m_statement),
      m_error(std::move(other.m_error)) {
    other.m_statement = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The old statement goes back first, while m_sql still names the idle list it belongs in.
        giveBack();
        m_owner = std::move(other.m_owner);
        m_sql = std::move(other.m_sql);
        m_statement = other.m_statement;
        m_error = std::move(other.m_error);
        other.m_statement = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    giveBack();
}

// Files the statement in its connection's idle list, or finalizes it when there is no owner. The
// owner is released last: if this was the final reference, the connection's destructor runs here
// and finalizes this statement with the other idle ones.
void Statement::giveBack() {
    if (m_statement && m_owner)
        m_owner->takeBack(m_sql, m_statement);
    else if (m_statement)
        sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_owner.reset();
}

std::string_view Statement::text(int column) const {
    // The text is fetched before its length, because fetching may convert the value to UTF-8 and
    // change the byte count.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return bytes ? std::string_view(bytes, std::size_t(sqlite3_column_bytes(m_statement, column)))
                 : std::string_view();
}

// The variant's type picks the SQLite type; one without a case here, such as a string, is bound as
// text.
void Statement::bind(int index, const QVariant& value) {
    if (!m_statement)
        return;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        sqlite3_bind_null(m_statement, index);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        sqlite3_bind_int64(m_statement, index, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(m_statement, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        sqlite3_bind_blob64(m_statement, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        sqlite3_bind_text64(m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

// The end and a failure both reset the statement, which lets go of its read lock; a further call
// would start again at the first row.
bool Statement::next() {
    if (!m_statement)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_error = DriverError::of(sqlite3_db_handle(m_statement), rc);
    sqlite3_reset(m_statement);
    return false;
}

bool Statement::run() {
    if (!m_statement)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        m_error = DriverError::of(sqlite3_db_handle(m_statement), rc);
    sqlite3_reset(m_statement);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

void Statement::reset() {
    if (m_statement)
        sqlite3_reset(m_statement);
}

// --- Connection

namespace {
// Reads go through a memory map of the file (up to 1 GiB of it): a list read in a key's order
// visits the table's pages out of order, and a system call per page would cost more than the row.
constexpr const char* kMapOn = "PRAGMA mmap_size=1073741824";
constexpr const char* kMapOff = "PRAGMA mmap_size=0";
} // namespace

Connection::ReadsWithoutMap::ReadsWithoutMap(Connection& connection) : m_connection(connection) {
    if (m_connection.m_mapPaused++ == 0)
        sqlite3_exec(m_connection.m_db, kMapOff, nullptr, nullptr, nullptr);
}

Connection::ReadsWithoutMap::~ReadsWithoutMap() {
    if (--m_connection.m_mapPaused == 0)
        sqlite3_exec(m_connection.m_db, kMapOn, nullptr, nullptr, nullptr);
}

std::shared_ptr<Connection> Connection::openWith(const QString& path, int flags, DriverError& error) {
    sqlite3* db = nullptr;
    // A connection belongs to one thread context, and contexts do not share their objects
    // between system threads: SQLite's own locking of each call is not needed.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails: the message is read from it
        // first, and then it still has to be closed.
        error = DriverError::of(db, rc);
        sqlite3_close_v2(db);
        return {};
    }
    std::shared_ptr<Connection> c(new Connection(path, db));
    c->m_file = std::filesystem::path(path.toStdU16String());
    // From here on result codes arrive in extended form, which is why DriverError masks out the
    // primary code.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_handler(db, &Connection::waitForLock, c.get());
    sqlite3_exec(db, kMapOn, nullptr, nullptr, nullptr);
    error = {};
    return c;
}

Connection::ChangeStamp Connection::changeStamp() {
    ChangeStamp stamp;
    if (Statement s = statement(QStringLiteral("PRAGMA data_version")); s.next())
        stamp.data = sqlite3_column_int64(s.handle(), 0);
    stamp.changes = sqlite3_total_changes64(m_db);
    stamp.rollbacks = m_rollbacks;
    return stamp;
}

// Two clocks can end the wait. With a limit of 2000 ms, a lock whose file stamp stays the same
// fails 2 seconds after the last change seen, and one behind a steadily committing program after
// 30 seconds. A limit of 0 gives up at the first call; one above BusyLimitMs stretches the second
// clock to match.
int Connection::waitForLock(void* connection, int attempt) {
    using namespace std::chrono;
    auto* c = static_cast<Connection*>(connection);
    const auto now = steady_clock::now();
    const auto stamp = c->fileStamp();
    // SQLite numbers the calls of one statement's step on: a call long after the last one is the
    // first of a new wait (for another lock of the same step).
    if (attempt == 0 || now - c->m_lastLook > milliseconds(250)) {
        c->m_waitStarted = c->m_lastProgress = now;
        c->m_stampSeen = stamp;
    } else if (stamp != c->m_stampSeen) {
        c->m_stampSeen = stamp; // another connection committed: it is moving, not stuck
        c->m_lastProgress = now;
    }
    if (now - c->m_lastProgress >= milliseconds(c->m_waitLimitMs) ||
        now - c->m_waitStarted >= milliseconds(std::max(c->m_waitLimitMs, BusyLimitMs)))
        return 0;
    // Short, and of varying length: the moments between two commits of another program are short,
    // and a waiter on a fixed beat could keep missing them in step with that program.
    std::this_thread::sleep_for(microseconds(QRandomGenerator::global()->bounded(200, 1200)));
    c->m_lastLook = steady_clock::now();
    return 1;
}

// A failed look at the time returns zeros, so repeated failures compare equal and do not count as
// progress.
std::pair<std::int64_t, std::uintmax_t> Connection::fileStamp() const {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(m_file, error);
    if (error)
        return {};
    const std::uintmax_t size = std::filesystem::file_size(m_file, error);
    return {std::int64_t(written.time_since_epoch().count()), error ? 0 : size};
}

std::shared_ptr<Connection> Connection::open(const QString& path, bool create, DriverError& error) {
    return openWith(path, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), error);
}

std::shared_ptr<Connection> Connection::openReadOnly(const QString& path, DriverError& error) {
    return openWith(path, SQLITE_OPEN_READONLY, error);
}

// No statement is still lent here, since a lent one keeps the connection alive. The idle ones are
// finalized before the close, and a transaction left open is undone.
Connection::~Connection() {
    for (const auto& list : std::as_const(m_idle))
        for (sqlite3_stmt* s : list)
            sqlite3_finalize(s);
    if (m_depth > 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
}

bool Connection::readOnly() const {
    return sqlite3_db_readonly(m_db, "main") == 1;
}

DriverError Connection::lastError(int code) const {
    return DriverError::of(m_db, code);
}

// Reuses an idle statement of the same text or compiles a new one. A statement in use is not in
// the list, so two nested loops over the same SQL each get their own.
Statement Connection::statement(const QString& sql) {
    auto it = m_idle.find(sql);
    if (it != m_idle.end() && !it->isEmpty())
        return Statement(shared_from_this(), sql, it->takeLast());
    sqlite3_stmt* s = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc =
        sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    Statement out(shared_from_this(), sql, s);
    if (rc != SQLITE_OK) {
        out.m_error = DriverError::of(m_db, rc);
        sqlite3_finalize(s);
        out.m_statement = nullptr;
    }
    return out;
}

// The reset ends the statement's hold on the database; clearing the bindings keeps the next
// borrower from running with old values.
void Connection::takeBack(const QString& sql, sqlite3_stmt* s) {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    m_idle[sql].append(s);
}

bool Connection::execute(const QString& sql, DriverError& error) {
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        error = DriverError::of(m_db, rc);
        if (message)
            error.text = QString::fromUtf8(message);
    }
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

std::optional<bool> Connection::hasTable(const QString& name) {
    Statement s = statement(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    s.bind(1, name);
    if (s.next()) {
        s.reset();
        return true;
    }
    // A failed read must not pass for a missing table, so running out of rows means "no" just when
    // the statement compiled and reported no error.
    if (s.error().failed() || !s.valid())
        return std::nullopt;
    return false;
}

// A nested call ignores timeoutMs and joins the open transaction. The outermost lends its limit to
// the busy handler for this one statement, then restores the default, on failure too.
bool Connection::begin(int timeoutMs, DriverError& error) {
    if (m_depth > 0) {
        ++m_depth;
        return true;
    }
    m_waitLimitMs = timeoutMs;
    const bool ok = execute(QStringLiteral("BEGIN IMMEDIATE"), error);
    m_waitLimitMs = BusyTimeoutMs;
    if (ok) {
        m_depth = 1;
        m_failed = false;
    }
    return ok;
}

// The depth drops whatever the outcome, so a caller whose outermost commit failed has nothing left
// to roll back. After begin, begin, rollback, commit, the last call finds m_failed set, undoes
// everything and returns false.
bool Connection::commit(DriverError& error) {
    if (m_depth == 0)
        return true;
    if (--m_depth > 0)
        return true;
    if (m_failed) {
        undo();
        error = DriverError::of(SQLITE_ABORT, QStringLiteral("the transaction was rolled back"));
        return false;
    }
    if (execute(QStringLiteral("COMMIT"), error))
        return true;
    // A COMMIT refused for a lock leaves the transaction open: end it, nothing half-done stays.
    if (!sqlite3_get_autocommit(m_db))
        undo();
    return false;
}

void Connection::rollback() {
    if (m_depth == 0)
        return;
    if (--m_depth > 0) {
        // An inner level cannot undo its own part alone, so it condemns the whole transaction.
        m_failed = true;
        return;
    }
    // SQLite rolls back by itself after some severe errors; autocommit is then on again and there
    // is nothing to undo.
    if (!sqlite3_get_autocommit(m_db))
        undo();
}

void Connection::undo() {
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    ++m_rollbacks;
}

} // namespace platform
