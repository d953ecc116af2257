/*
 * Runs SQL against a database file directly through the SQLite library, on a connection that is
 * opened and closed within each call, so no lock outlives it. scalar() builds on query(), while
 * execute() also creates a missing file and reports errors as text.
 */
#include "tests/dictionary/SqliteProbe.h"

#include <sqlite3.h>

namespace testsupport {

QList<QStringList> query(const QString& path, const QString& sql) {
    QList<QStringList> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite normally hands out a handle even when opening fails, and it has to be closed as
        // well.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
                // A null pointer stands for SQL NULL; the byte count keeps text after an embedded
                // zero.
                row << (text ? QString::fromUtf8(text, sqlite3_column_bytes(s, i)) : QString());
            }
            rows << row;
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

QString scalar(const QString& path, const QString& sql) {
    const QList<QStringList> rows = query(path, sql);
    return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first();
}

QString execute(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    QString error;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        char* message = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
            error = QString::fromUtf8(message ? message : "failed");
        sqlite3_free(message);
    } else {
        // Read before the close below, because the message belongs to the connection.
        error = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_close(db);
    return error;
}

} // namespace testsupport
