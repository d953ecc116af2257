/*
 * Controls one table for a thread: opens it when first needed, counts its users, and turns failed
 * operations into messages and result levels. bindTable has to supply the table and addKey its
 * keys before records are handled; then each open is paired with a close. For auto-numbered tables
 * a new record can first exist as a reserved row holding its number, and insert or update later
 * writes the entered values over that row. numberReserved, reserved and renumberedFrom carry this
 * reservation between the calls.
 */
#include "platform/data/FileManager.h"

#include "platform/data/DataContext.h"
#include "platform/runtime/ErrorClass.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ThreadContext.h"

#include <algorithm>
#include <memory>
#include <sqlite3.h>

namespace platform {

FileManager::FileManager(ThreadContext& ctx) : m_ctx(ctx) {}

FileManager::~FileManager() {
    killManager();
}

void FileManager::InitFileManager() {
    initManager();
}

void FileManager::KillFileManager() {
    killManager();
}

int FileManager::SetUpKeys(int use) {
    return keySetUp(use);
}

// Clearing killed lets killManager work again after a restart, and the list check keeps a second
// call from registering the manager twice.
void FileManager::initManager() {
    openCount = 0;
    lazyOpen = true;
    killed = false;
    auto& list = DataContext::of(m_ctx).fileManagers;
    if (!list.contains(this))
        list.append(this);
}

void FileManager::killManager() {
    if (killed)
        return;
    // From here on a further call, such as the destructor's after KillFileManager, returns at
    // once.
    killed = true;
    if (table && used)
        table->close();
    used = false;
    keys.clear();
    hasAutoNumber = false;
    numberReserved = false;
    setUp = false;
    if (m_ctx.hasLocal<DataContext>())
        DataContext::of(m_ctx).fileManagers.removeAll(this);
}

// Only pointers are kept, so the table and the error object must stay alive while the manager uses
// them; killManager may still close the table. record is the table's own buffer.
void FileManager::bindTable(Table& t, ErrorClass& e) {
    table = &t;
    errors = &e;
    record = &t.rec();
    t.attach(DataContext::of(m_ctx));
    readOnly = false;
    create = 1;
    lockRecover = 10;
    setUp = true;
}

// Keeps the address of key, which must therefore stay valid. The order of the calls gives the
// index that tryFetch takes and the order in which duplicateOrFailure searches.
void FileManager::addKey(const Key& key, const QString& label, bool autoNumber) {
    RegisteredKey k;
    k.key = &key;
    k.label = label.left(80);
    k.autoNumber = autoNumber;
    k.duplicates = !key.unique;
    k.noCase = key.noCase;
    k.component = key.field;
    keys.append(k);
    hasAutoNumber = hasAutoNumber || autoNumber;
}

// Opens the table at the first real use. Initialise does not touch the database, and without a
// counted open the call ends in message 45.
int FileManager::keySetUp(int use) {
    if (use == keyuse::Initialise)
        return level::Benign;
    if (openCount <= 0)
        return report(45);
    if (!used)
        return openInFact();
    return level::Benign;
}

void FileManager::noteError() {
    if (m_ctx.ThreadErrorStatus) {
        m_ctx.ThreadErrorStatus->errorCode = table ? table->error().extended : 0;
        m_ctx.ThreadErrorStatus->errorText = table ? table->error().text : QString();
        m_ctx.ThreadErrorStatus->fileLabel = name;
    }
}

// Fills the thread's error status before the message is thrown. The level returned is the error
// object's answer, which numberRecord uses to decide on another round.
int FileManager::report(int messageId, const QString& key, const QString& message) {
    const QString errorText = table ? table->error().text : QString();
    noteError();
    if (!errors)
        return level::Notify;
    return errors->throwMessage(messageId, {name, errorText, key, message});
}

// Each remedy is tried once, which bounds the loop: create a missing table, send the Recover
// command, fall back to read-only. A table that stays denied goes through Recover, then message 2
// and read-only, then message 29.
int FileManager::openInFact() {
    if (!table)
        return report(45);
    bool created = false;
    bool recovered = false;
    for (;;) {
        switch (table->open(readOnly)) {
        case Table::OpenResult::Opened:
            used = true;
            numberReserved = false;
            return level::Benign;
        case Table::OpenResult::NotFound:
            if (create == 1 && !created) {
                created = true;
                if (!table->create())
                    return report(12);
                continue;
            }
            return report(29);
        case Table::OpenResult::AccessDenied:
            if (!recovered) {
                recovered = true;
                sendToDriver(QStringLiteral("Recover=") + QString::number(lockRecover));
                continue;
            }
            if (!readOnly) {
                report(2);
                readOnly = true;
                continue;
            }
            return report(29);
        case Table::OpenResult::Failed:
            return report(29);
        }
    }
}

int FileManager::open() {
    countOpen();
    return SetUpKeys(keyuse::Uses);
}

void FileManager::close() {
    if (openCount <= 0)
        return;
    // After two opens the first close only lowers the count to 1; the second closes the table and
    // drops the reservation mark.
    if (--openCount == 0 && used) {
        table->close();
        used = false;
        numberReserved = false;
    }
}

void FileManager::sendToDriver(const QString& command) {
    if (table)
        table->send(command);
}

// The caller puts the key value into the record's key field first. A missing row and a failed read
// both give Notify.
int FileManager::tryFetch(const Key& key) {
    if (SetUpKeys(keyuse::Uses) != level::Benign)
        return level::Notify;
    return table->fetchByKey(key, record->field(key.field).sqlValue()) == Table::Read::Found ? level::Benign
                                                                                             : level::Notify;
}

int FileManager::tryFetch(int registeredKey) {
    if (SetUpKeys(keyuse::Uses) != level::Benign || registeredKey < 0 || registeredKey >= keys.size())
        return level::Notify;
    return tryFetch(*keys[registeredKey].key);
}

Position FileManager::position() const {
    return table ? Position::ofPrimary(table->position()) : Position();
}

int FileManager::reget(const Position& position) {
    if (SetUpKeys(keyuse::Uses) != level::Benign)
        return level::Notify;
    return table->fetch(position.primary()) == Table::Read::Found ? level::Benign : level::Notify;
}

int FileManager::primeRecord() {
    record->clear();
    if (!hasAutoNumber)
        return level::Benign;
    // Without this, numberRecord could return at once and leave the cleared record without a
    // number.
    numberReserved = false;
    return numberRecord();
}

// Takes the next number by inserting a row with it, so the database itself settles who owns the
// number. If that fails for good, the record gets back the values it had on entry.
int FileManager::numberRecord() {
    if (!hasAutoNumber || numberReserved)
        return level::Benign;
    if (const int l = SetUpKeys(keyuse::Uses); l != level::Benign)
        return l;
    const std::unique_ptr<Record> before = record->clone();
    const QVariant beforePosition = table->position();
    int failures = 0;
    for (;;) {
        const RegisteredKey* failedKey = nullptr;
        bool full = false;
        for (const RegisteredKey& k : std::as_const(keys)) {
            if (!k.autoNumber)
                continue;
            QVariant highest;
            const Table::Read r = table->lastValue(*k.key, highest);
            if (r == Table::Read::Failed) {
                report(1);
                record->assign(*before);
                return level::Notify;
            }
            // A highest value of 41 gives 42, and an empty table gives 1. After 2147483647 an
            // integer field holds 2147483648, fits() is false and full is set.
            record->field(k.component).setValue(r == Table::Read::Found ? highest.toLongLong() + 1 : 1);
            failedKey = &k;
            const Field& number = record->field(k.component);
            if (number.kind() == FieldKind::Integer && !static_cast<const IntegerField&>(number).fits())
                full = true;
        }
        if (full) {
            // The highest number the field holds is taken: no number is left, none is made up.
            table->setError(
                DriverError::of(SQLITE_FULL, QStringLiteral("no number is left for a new record")));
            // Makes the count below reach 3 at once, so the message comes without silent retries.
            failures = 2;
        } else if (table->insert()) {
            numberReserved = true;
            reserved = Position::ofPrimary(table->position());
            return level::Benign;
        }
        // Another connection may have taken the number meanwhile: the database refuses a second
        // row with it, and the highest number is read again.
        if (++failures < 3)
            continue;
        // A Benign answer starts another round of tries; any other restores the record and the
        // position.
        if (report(38, failedKey ? failedKey->shownLabel() : QString()) == level::Benign) {
            failures = 0;
            continue;
        }
        record->assign(*before);
        table->setPosition(beforePosition);
        return level::Notify;
    }
}

bool FileManager::inWriteTransaction(const std::function<bool()>& work) {
    Connection* c = table->connection();
    DriverError error;
    if (!c->begin(Connection::BusyTimeoutMs, error)) {
        table->setError(error);
        return false;
    }
    const int known = table->markKnown();
    if (!work()) {
        // Copied before rollback and undoKnown and put back after them, so callers see why the
        // work failed, not the outcome of the clean-up.
        const DriverError failed = table->error();
        c->rollback();
        table->undoKnown(known);
        table->setError(failed);
        return false;
    }
    if (!c->commit(error)) {
        table->undoKnown(known);
        table->setError(error);
        return false;
    }
    table->keepKnown(known);
    return true;
}

// With values set, writes the record over its reserved row; otherwise only makes sure that a row
// is still reserved. Check and write share one transaction, so both see the same state of the row.
bool FileManager::writeReserved(bool values) {
    return inWriteTransaction([&] {
        const QVariant number = reserved.primary();
        switch (table->checkStored(number)) {
        case Table::Check::Same:
            return !values || table->writeOver(number);
        case Table::Check::Failed:
            return false;
        case Table::Check::Changed:
        case Table::Check::Gone:
            break;
        }
        // The reserved row went, or another window or program wrote its own row under the number
        // meanwhile: the record must not land on that. It gets a number of its own.
        const std::unique_ptr<Record> entered = record->clone();
        if (!values)
            record->clear(); // a reserved row holds the number alone
        numberReserved = false;
        if (numberRecord() != level::Benign) {
            const DriverError failed = table->error();
            // reserved still names the old row, so with the mark set again a later attempt starts
            // from the same state.
            record->assign(*entered);
            numberReserved = true;
            table->setError(failed.failed() ? failed : DriverError::rowChanged());
            return false;
        }
        // numberRecord has already inserted the new row, so only its numbers are carried over to
        // the entered values. If 7 was taken and 9 assigned, the record keeps its contents under
        // 9, and renumberedFrom holds 7 unless an earlier number is still unreported.
        const std::unique_ptr<Record> numbered = record->clone();
        record->assign(*entered);
        for (const RegisteredKey& k : std::as_const(keys))
            if (k.autoNumber)
                record->field(k.component).assign(numbered->field(k.component));
        // A reserved row that was only removed may come back under its own number.
        if (!renumberedFrom.isValid() && number.toString() != table->position().toString())
            renumberedFrom = number;
        return true;
    });
}

int FileManager::keepReservation() {
    if (!hasAutoNumber || !numberReserved)
        return level::Benign;
    if (const int l = SetUpKeys(keyuse::Uses); l != level::Benign)
        return l;
    if (writeReserved(false))
        return level::Benign;
    report(4);
    return level::Notify;
}

void FileManager::reportRenumbered() {
    if (!renumberedFrom.isValid())
        return;
    const QString from = renumberedFrom.toString();
    renumberedFrom.clear();
    QString now;
    for (const RegisteredKey& k : std::as_const(keys))
        if (k.autoNumber)
            now = record->field(k.component).text();
    if (errors)
        errors->throwMessage(60, {name, {}, from, now});
}

// Finds the key behind a duplicate by looking up the record's value in the registered keys in
// turn; the first match is named in message 15. Other errors get the message number in otherwise.
int FileManager::duplicateOrFailure(int otherwise) {
    if (table->error().isDuplicate()) {
        const DriverError refused = table->error();
        for (const RegisteredKey& k : std::as_const(keys)) {
            const Table::Read r = table->exists(*k.key, record->field(k.component).sqlValue());
            if (r == Table::Read::Found) {
                // The lookups may have replaced the table's error, and report reads it, so the
                // original refusal goes back first.
                table->setError(refused);
                report(15, {}, k.shownLabel());
                return level::Notify;
            }
        }
        table->setError(refused);
        return level::Notify;
    }
    report(otherwise);
    return level::Notify;
}

int FileManager::insert() {
    if (const int l = SetUpKeys(keyuse::Uses); l != level::Benign)
        return l;
    bool ok;
    if (!hasAutoNumber) {
        ok = table->insert();
    } else if (numberReserved) {
        ok = writeReserved(true);
    } else {
        // numberRecord inserts the row with the record's present values, so nothing is left to
        // write.
        const int l = numberRecord();
        if (l != level::Benign)
            return l;
        ok = true;
    }
    if (ok) {
        numberReserved = false;
        // Within a surrounding transaction the message is held back; renumberedFrom stays set
        // until reportRenumbered runs.
        if (!table->connection()->inTransaction())
            reportRenumbered();
        return level::Benign;
    }
    return duplicateOrFailure(4);
}

int FileManager::update() {
    if (const int l = SetUpKeys(keyuse::Uses); l != level::Benign)
        return l;
    const QVariant row = table->position();
    // The reserved row goes through the check in writeReserved, since it may have gone or been
    // taken over; other rows are updated directly.
    const bool ok = numberReserved && row == reserved.primary()
                        ? writeReserved(true)
                        : inWriteTransaction([&] { return table->update(row); });
    if (ok) {
        if (!table->connection()->inTransaction())
            reportRenumbered();
        return level::Benign;
    }
    report(31);
    return level::Notify;
}

// Removes the row at the table's current position, so that must be the intended one. A failed
// removal gives Notify without a message from here.
int FileManager::deleteRecord() {
    if (const int l = SetUpKeys(keyuse::Uses); l != level::Benign)
        return l;
    return table->remove(table->position()) ? level::Benign : level::Notify;
}

} // namespace platform
