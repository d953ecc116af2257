#include "platform/data/ReaderPool.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace platform {

namespace {

struct Idle {
    QString path;
    ReaderPool::FileId file;
    std::shared_ptr<Connection> connection;
};

struct Pool {
    std::mutex lock;
    std::deque<Idle> idle; // the one given back longest ago first
    std::size_t capacity = std::max(1u, std::thread::hardware_concurrency());
};

Pool& pool() {
    static Pool p;
    return p;
}

// Whether the connection is as a new one would be: no transaction open, no statement part-way.
bool atRest(Connection& c) {
    sqlite3* db = c.handle();
    if (!sqlite3_get_autocommit(db))
        return false;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        if (sqlite3_stmt_busy(s))
            return false;
    return true;
}

} // namespace

ReaderPool::FileId ReaderPool::fileAt(const QString& path) {
    struct stat st {};
    if (::stat(path.toUtf8().constData(), &st) != 0)
        return {};
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), true};
}

ReaderPool::Lease ReaderPool::take(const QString& path, DriverError& error) {
    const FileId file = fileAt(path);
    std::vector<std::shared_ptr<Connection>> stale; // closed outside the lock
    {
        Pool& p = pool();
        std::lock_guard guard(p.lock);
        for (auto it = p.idle.begin(); it != p.idle.end();) {
            if (it->path != path) {
                ++it;
            } else if (!file.known || it->file != file) {
                stale.push_back(std::move(it->connection));
                it = p.idle.erase(it);
            } else {
                // The one given back last: its pages are the likeliest still in memory.
                auto last = std::find_if(p.idle.rbegin(), p.idle.rend(),
                                         [&](const Idle& i) { return i.path == path && i.file == file; });
                Lease lease(std::move(last->connection), path, file);
                p.idle.erase(std::next(last).base());
                error = {};
                return lease;
            }
        }
    }
    stale.clear();
    std::shared_ptr<Connection> c = Connection::openReadOnly(path, error);
    if (!c)
        return {};
    // A reader kept reads through the system's file cache into a small page cache of its own, not
    // through a map of the file: a map kept open keeps every page read through it in the process's
    // memory, one copy a connection, and once the file has grown the next read maps it afresh
    // (slower than a new connection). A range's pages are read once, so a larger cache would hold
    // nothing that the next read uses; 256 KiB keeps the inner pages of the tree.
    DriverError ignored;
    c->execute(QStringLiteral("PRAGMA mmap_size=0; PRAGMA cache_size=-256"), ignored);
    // Kept only when the path named the same file before and after the open: then that is the
    // file the connection has open.
    const FileId opened = fileAt(path);
    return Lease(std::move(c), path, opened == file ? file : FileId{});
}

ReaderPool::Lease& ReaderPool::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        giveBack();
        m_connection = std::move(other.m_connection);
        m_path = std::move(other.m_path);
        m_file = other.m_file;
    }
    return *this;
}

ReaderPool::Lease::~Lease() {
    giveBack();
}

void ReaderPool::Lease::giveBack() {
    if (!m_connection)
        return;
    std::shared_ptr<Connection> closed; // outside the lock
    if (m_file.known && m_connection.use_count() == 1 && atRest(*m_connection)) {
        Pool& p = pool();
        std::lock_guard guard(p.lock);
        p.idle.push_back({std::move(m_path), m_file, std::move(m_connection)});
        if (p.idle.size() > p.capacity) {
            closed = std::move(p.idle.front().connection);
            p.idle.pop_front();
        }
    }
    m_connection.reset();
}

std::size_t ReaderPool::capacity() {
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    return p.capacity;
}

void ReaderPool::setCapacity(std::size_t connections) {
    std::vector<std::shared_ptr<Connection>> closed;
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    p.capacity = connections;
    while (p.idle.size() > p.capacity) {
        closed.push_back(std::move(p.idle.front().connection));
        p.idle.pop_front();
    }
}

std::size_t ReaderPool::idle(const QString& path) {
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    return std::size_t(std::count_if(p.idle.begin(), p.idle.end(),
                                     [&](const Idle& i) { return path.isEmpty() || i.path == path; }));
}

void ReaderPool::clear() {
    std::deque<Idle> closed;
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    closed.swap(p.idle);
}

} // namespace platform
