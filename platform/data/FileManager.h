#pragma once
// Single-row work on one table of one thread context: open (counted, opened in fact lazily at
// first use), read by key, number and reserve new rows, insert, update, delete, close. Failures are
// reported through the error object's numbered messages; operations return levels (Levels.h).
// A table's own manager derives from this and overrides InitFileManager, KillFileManager and
// SetUpKeys.

#include "platform/data/Position.h"
#include "platform/data/Table.h"

#include <QString>
#include <QVector>
#include <functional>

namespace platform {

class ErrorClass;
class ThreadContext;

// What the key set-up is asked for.
namespace keyuse {
constexpr int Uses = 2;       // before every read, write, numbering and delete: opens the table in fact
constexpr int Returns = 3;    // a form, before it primes its record
constexpr int Initialise = 5; // registers the keys
} // namespace keyuse

struct RegisteredKey {
    const Key* key = nullptr;
    QString label; // up to 80 characters
    bool autoNumber = false;
    bool duplicates = true;
    bool noCase = true;
    int component = 0; // field number
    // The label messages show: the registered one, or the key's own when that is blank.
    QString shownLabel() const { return label.trimmed().isEmpty() ? key->label : label; }
};

class FileManager {
public:
    explicit FileManager(ThreadContext& ctx);
    virtual ~FileManager();
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    // Overridden by each table's manager; the base forms are the platform's own steps.
    virtual void InitFileManager();
    virtual void KillFileManager();
    virtual int SetUpKeys(int use);

    ThreadContext& context() const { return m_ctx; }

    // --- opening
    void countOpen() { ++openCount; }
    // Counts an open and opens the table in fact at once.
    int open();
    // Counts a close; the table is closed in fact when the count reaches zero.
    void close();
    // The driver command after a refused open; with SQLite it has no effect.
    void sendToDriver(const QString& command);

    // --- reading
    // Reads the row whose value of key equals the record's: 0 when found, 5 when not.
    int tryFetch(const Key& key);
    int tryFetch(int registeredKey);
    // The current row (the one last read or written), to read again later.
    Position position() const;
    // Reads the row at a position again: 0 found, 5 not (no message).
    int reget(const Position& position);

    // --- writing
    // Clears the record; for a table with an auto-numbered key, numbers and reserves a new row.
    int primeRecord();
    // Numbers the record and inserts it as the reserved row.
    int numberRecord();
    // Over the reserved row when a number is reserved: while that row is still the one reserved
    // here. When another window or program removed it or wrote over it, the record gets a new
    // number instead (renumberedFrom); the caller says so with reportRenumbered().
    int insert();
    // Writes the record over the row last read, while the database still holds it as it was read
    // (or last written here); otherwise message 31 says it was changed or removed meanwhile. The
    // reserved row is written as insert() writes it, and stays reserved.
    int update();
    // Before a form writes rows under the reserved number (notes or photographs of an item not
    // saved yet): the reserved row is checked as insert() checks it, and reserved again under a
    // new number, with the record left as it is but for that number, when it is not ours any more.
    int keepReservation();
    // The notice that the record was given a new number, once, after the write that gave it.
    void reportRenumbered();
    // Deletes the row last read (no cascade, no question; the relation manager adds those).
    int deleteRecord();

    // Reports a failure of this table through the error object and the thread's error status;
    // returns the message's level.
    int report(int messageId, const QString& key = {}, const QString& message = {});
    // Records the table's last failure in the thread's error status without a message.
    void noteError();

    // --- state
    Record* record = nullptr;
    QString name; // the table's label
    ErrorClass* errors = nullptr;
    Table* table = nullptr;
    int create = 0;
    int lockRecover = 0;
    bool inUse = false;
    bool setUp = false;
    bool lazyOpen = false;
    int openCount = 0;
    bool used = false; // open in fact
    bool readOnly = false;
    bool killed = false;
    QVector<RegisteredKey> keys;
    bool hasAutoNumber = false;
    bool numberReserved = false;
    Position reserved;       // the reserved row while numberReserved
    QVariant renumberedFrom; // the reserved number given up by the last write, until reported

protected:
    // The platform's manager init: open count 0, lazy-open on, entry in the thread's list.
    void initManager();
    // The platform's manager kill: acts once.
    void killManager();
    // Binds table and error object; sets the open mode, create flag 1, lock-recover 10, set-up flag.
    void bindTable(Table& t, ErrorClass& e);
    void addKey(const Key& key, const QString& label, bool autoNumber);
    // The platform's key set-up.
    int keySetUp(int use);

private:
    int openInFact();
    int duplicateOrFailure(int otherwise);
    // Writes the record over the reserved row (or, with !values, only checks it), numbering a new
    // row when the reservation was lost; inside a write transaction of its own or the caller's.
    bool writeReserved(bool values);
    bool inWriteTransaction(const std::function<bool()>& work);

    ThreadContext& m_ctx;
};

} // namespace platform
