/*
 * Keeps one current connection per database file in a thread context and counts open tables across
 * the process. The connection map belongs to its context and takes no lock, whereas the table
 * counts are shared by the contexts and guarded by a mutex.
 */
#include "platform/data/DataContext.h"

#include "platform/runtime/ThreadContext.h"

#include <mutex>

namespace platform {

DataContext& DataContext::of(ThreadContext& ctx) {
    return ctx.local<DataContext>();
}

std::shared_ptr<Connection> DataContext::existing(const QString& path) const {
    auto it = m_connections.find(path);
    return it == m_connections.end() ? nullptr : it->second;
}

std::shared_ptr<Connection> DataContext::connect(const QString& path, bool create, DriverError& error) {
    // A connection already there is returned whatever its mode; create and error then go unused.
    if (auto c = existing(path))
        return c;
    auto c = Connection::open(path, create, error);
    if (c)
        m_connections[path] = c;
    return c;
}

std::shared_ptr<Connection> DataContext::connectReadOnly(const QString& path, DriverError& error) {
    // A writable connection does not serve here: a read-only one is opened and takes its place in
    // the map.
    if (auto c = existing(path); c && c->readOnly())
        return c;
    auto c = Connection::openReadOnly(path, error);
    if (c)
        m_connections[path] = c; // tables still holding the old connection keep it until they close
    return c;
}

namespace openTables {
namespace {
std::mutex g_lock;
std::map<std::pair<QString, QString>, int> g_open;
} // namespace

int opened(const QString& path, const QString& table) {
    std::lock_guard guard(g_lock);
    // A new entry starts at zero and the increment comes after the read: the first open returns 0,
    // the second 1.
    return g_open[{path, table.toLower()}]++;
}

void closed(const QString& path, const QString& table) {
    std::lock_guard guard(g_lock);
    auto it = g_open.find({path, table.toLower()});
    if (it != g_open.end() && --it->second <= 0)
        g_open.erase(it);
}

int count(const QString& path, const QString& table) {
    std::lock_guard guard(g_lock);
    auto it = g_open.find({path, table.toLower()});
    return it == g_open.end() ? 0 : it->second;
}

} // namespace openTables
} // namespace platform
