#pragma once
// Read-only connections to database files kept open between reads, for the readers that take a
// table's rows in ranges on threads of their own. Opening a connection, preparing its statement
// and mapping the file cost a reader more than a range of a few thousand rows; a connection that
// comes back keeps its prepared statements for the next reader. These connections read without a
// map of the file, into a small page cache each (see take()), so that what they keep is small.
//
// Each read is a transaction of its own (a connection given back holds no lock and has no
// transaction open), so a connection taken again sees everything committed meanwhile. A
// connection is lent to one thread at a time. It is taken again only while the path still names
// the file it has open (device and inode): a file replaced under the same name (a backup put
// back) closes the connections to the old one. At most capacity() connections are kept idle,
// over all files; the one given back longest ago goes first. Taking never waits: when none is
// idle, a new one is opened.

#include "platform/data/Connection.h"

#include <QString>
#include <cstddef>
#include <memory>

namespace platform {

class ReaderPool {
public:
    // Where a file is: its device and inode.
    struct FileId {
        unsigned long long device = 0, inode = 0;
        bool known = false;
        friend bool operator==(const FileId&, const FileId&) = default;
    };

    // A connection lent to the thread that holds the object; back to the pool when it goes.
    // Statements of the connection are to go before it.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        explicit operator bool() const { return m_connection != nullptr; }
        Connection& operator*() const { return *m_connection; }
        Connection* operator->() const { return m_connection.get(); }
        Connection* get() const { return m_connection.get(); }

    private:
        friend class ReaderPool;
        Lease(std::shared_ptr<Connection> c, QString path, FileId file)
            : m_connection(std::move(c)), m_path(std::move(path)), m_file(file) {}
        void giveBack();

        std::shared_ptr<Connection> m_connection;
        QString m_path;
        FileId m_file;
    };

    // A read-only connection to the file at path, idle or newly opened; without a connection
    // (and with `error` set) when the file cannot be opened.
    static Lease take(const QString& path, DriverError& error);

    // The most connections kept idle; the system's number of hardware threads unless set.
    static std::size_t capacity();
    static void setCapacity(std::size_t connections);
    // The connections kept idle for this path (every path when empty).
    static std::size_t idle(const QString& path = {});
    // Closes every idle connection.
    static void clear();

    static FileId fileAt(const QString& path);
};

} // namespace platform
