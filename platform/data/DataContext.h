#pragma once
// The table layer's share of a thread context: its database connection (one per file, shared by
// the context's tables) and its lists of file and relation managers. Also the process-wide count
// of tables open on any context, which decides whether an open checks the table's columns.

#include "platform/data/Connection.h"

#include <QString>
#include <QVector>
#include <map>
#include <memory>

namespace platform {

class ThreadContext;
class FileManager;
class RelationManager;

class DataContext {
public:
    static DataContext& of(ThreadContext& ctx);

    // The context's connection to the file at `path` (absolute), opening it when there is none.
    // Without create a missing file is not created (the caller tells "not found" from that).
    std::shared_ptr<Connection> connect(const QString& path, bool create, DriverError& error);
    std::shared_ptr<Connection> connectReadOnly(const QString& path, DriverError& error);
    std::shared_ptr<Connection> existing(const QString& path) const;

    QVector<FileManager*> fileManagers;
    QVector<RelationManager*> relationManagers;

private:
    std::map<QString, std::shared_ptr<Connection>> m_connections;
};

// Tables open on some context of the process, by database file and table name.
namespace openTables {
// Counts an open and returns how many there were before it.
int opened(const QString& path, const QString& table);
void closed(const QString& path, const QString& table);
int count(const QString& path, const QString& table);
} // namespace openTables

} // namespace platform
