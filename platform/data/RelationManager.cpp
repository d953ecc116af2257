/*
 * Writes and deletes rows of one table together with the rows of related tables that depend on
 * them. A write opens its table, sets up the relations, opens the tables it cascades to, and only
 * then begins a transaction, which ends in a commit or a rollback. The cascades recurse through
 * the relation managers of the children and work on each file manager's single record buffer and
 * its table's position. A helper that fails names the file manager concerned through its failed
 * argument, and the outermost method rolls back and reports.
 */
#include "platform/data/RelationManager.h"

#include "platform/data/DataContext.h"
#include "platform/runtime/ErrorClass.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ThreadContext.h"

#include <functional>
#include <memory>

namespace platform {

namespace {

// Without transactions there is nothing to commit and the answer is true. A failed commit leaves
// the driver's error on the table before the caller reports it.
bool commitOrFail(FileManager& fm, bool transactions) {
    if (!transactions)
        return true;
    DriverError error;
    if (fm.table->connection()->commit(error))
        return true;
    fm.table->setError(error);
    return false;
}

// Does nothing without transactions: rows already written then stay written.
void rollback(FileManager& fm, bool transactions) {
    if (transactions)
        fm.table->connection()->rollback();
}

// What the tables of a write learn of their rows while it runs: a write that is rolled back never
// happened, so what it taught them is forgotten (putBack); otherwise it is kept.
class KnownBefore {
public:
    // Marks the table itself and those of relations with links; a relation without links takes no
    // part in a cascade.
    explicit KnownBefore(const RelationManager& rm) {
        keep(rm.file->table);
        for (const Relation& r : rm.relations)
            if (!r.links.isEmpty())
                keep(r.other->file->table);
    }
    ~KnownBefore() {
        // Marks are released in reverse order, so a table reached through two relations gives up
        // its later mark first.
        for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it)
            m_undo ? it->first->undoKnown(it->second) : it->first->keepKnown(it->second);
    }
    KnownBefore(const KnownBefore&) = delete;
    KnownBefore& operator=(const KnownBefore&) = delete;
    // Only sets a flag; the tables are put back when this object goes, at the end of the write
    // method.
    void putBack() { m_undo = true; }

private:
    void keep(Table* t) {
        if (t)
            m_tables.append({t, t->markKnown()});
    }
    QVector<QPair<Table*, int>> m_tables;
    bool m_undo = false;
};

} // namespace

RelationManager::RelationManager(ThreadContext& ctx) : m_ctx(ctx) {}

RelationManager::~RelationManager() {
    killRelations();
}

void RelationManager::KillRelationManager() {
    killRelations();
}

void RelationManager::SetUpRelations() {
    relationsSetUp = true;
}

void RelationManager::initRelations(FileManager& fm, bool transactions) {
    file = &fm;
    useTransactions = transactions;
    transactionTimeout = TransactionTimeoutSeconds;
    m_killed = false;
    auto& list = DataContext::of(m_ctx).relationManagers;
    if (!list.contains(this))
        list.append(this);
}

void RelationManager::killRelations() {
    // Acts once, so the destructor does nothing more after an explicit kill.
    if (m_killed)
        return;
    m_killed = true;
    relations.clear();
    m_openedRelated.clear();
    m_openSizes.clear();
    // When the thread's data context has already gone, there is no list left to leave.
    if (m_ctx.hasLocal<DataContext>())
        DataContext::of(m_ctx).relationManagers.removeAll(this);
}

// The addresses of other and childKey are kept, so both must outlive the relation.
void RelationManager::addRelation(RelationManager& other, RelationMode update, RelationMode remove,
                                  const Key& childKey, const QVector<LinkPair>& links) {
    relations.append({&other, update, remove, &childKey, links});
}

// A relation without links: open() and close() count the other table along, while the cascades
// pass over it.
void RelationManager::addRelation(RelationManager& other) {
    relations.append({&other, RelationMode::None, RelationMode::None, nullptr, {}});
}

void RelationManager::ensureRelations() {
    if (relationsSetUp)
        return;
    // Set before the call, so that a set-up that leads back here returns at once.
    relationsSetUp = true;
    SetUpRelations();
}

// Related tables are only counted here and open in fact at first use, unless forcingOpen is set; a
// refusal by one of them does not change the level returned.
int RelationManager::open() {
    file->countOpen();
    const int l = file->SetUpKeys(keyuse::Uses);
    int counted = 0;
    if (l == level::Benign) {
        ensureRelations();
        for (const Relation& r : std::as_const(relations)) {
            FileManager* other = r.other->file;
            other->countOpen();
            m_openedRelated.append(other);
            ++counted;
            if (forcingOpen)
                other->SetUpKeys(keyuse::Uses);
        }
    }
    // Remembers how many related tables this open counted, so that close() undoes just that many:
    // 3 for an open with three relations, 0 for a refused one.
    m_openSizes.append(counted);
    return l;
}

void RelationManager::close() {
    if (!m_openSizes.isEmpty()) {
        for (int n = m_openSizes.takeLast(); n > 0 && !m_openedRelated.isEmpty(); --n)
            m_openedRelated.takeLast()->close();
    }
    // Runs after a refused open as well, since open() counts the table before trying it.
    file->close();
}

void RelationManager::setQuickScan(bool on) {
    const QString command = on ? QStringLiteral("QUICKSCAN=on") : QStringLiteral("QUICKSCAN=off");
    file->sendToDriver(command);
    ensureRelations();
    for (const Relation& r : std::as_const(relations))
        r.other->file->sendToDriver(command);
}

// A record without a reserved number has no children written ahead of it, so a plain insert is
// enough; otherwise the insert and the moving of its children share a transaction.
int RelationManager::insert() {
    if (!file->hasAutoNumber || !file->numberReserved)
        return file->insert();
    return reserved([this] { return file->insert(); });
}

// With no number reserved, write runs by itself, outside a transaction begun here; an empty write
// then gives Benign.
int RelationManager::keepReservation(const std::function<int()>& write) {
    if (!file->hasAutoNumber || !file->numberReserved)
        return write ? write() : level::Benign;
    return reserved([this] { return file->keepReservation(); }, write);
}

int RelationManager::beginWrite() {
    if (const int l = file->SetUpKeys(keyuse::Uses); l != level::Benign)
        return l;
    ensureRelations();
    // Must come before the row work: the cascades take a child table that is not open in fact as
    // having no rows, and would leave its rows behind.
    if (const int l = openCascades(); l != level::Benign)
        return l;
    if (!begin()) {
        file->report(27);
        return level::Notify;
    }
    return level::Benign;
}

// Runs write, moves the children if the record got a new number, then runs then, all in one
// transaction. If reserved number 12 was lost and write gave 13, renumberedFrom holds 12 and the
// rows this thread wrote under 12 go to 13.
int RelationManager::reserved(const std::function<int()>& write, const std::function<int()>& then) {
    if (const int l = beginWrite(); l != level::Benign)
        return l;
    KnownBefore known(*this);
    int l = write();
    FileManager* failed = nullptr;
    if (l == level::Benign && file->renumberedFrom.isValid() &&
        !moveOwnChildren(file->renumberedFrom, failed)) {
        // Copied before the rollback and set again after it, so that message 31 concerns the
        // failed write whatever the rollback does to the table's error.
        const DriverError error = failed->table->error();
        rollback(*file, useTransactions);
        known.putBack();
        failed->table->setError(error);
        failed->report(31);
        forgetRenumbered();
        return level::Notify;
    }
    // The child's own write (already reported when it fails) joins the transaction, so that nothing
    // can take the number between the check and the write.
    if (l == level::Benign && then)
        l = then();
    if (l != level::Benign) {
        rollback(*file, useTransactions);
        known.putBack();
        forgetRenumbered();
        return l;
    }
    if (!commitOrFail(*file, useTransactions)) {
        known.putBack();
        file->report(4);
        forgetRenumbered();
        return level::Notify;
    }
    // Said once the write is committed and no lock is held any more (an outer write says it).
    if (!file->table->connection()->inTransaction()) {
        file->reportRenumbered();
        for (const Relation& r : std::as_const(relations))
            if (!r.links.isEmpty())
                r.other->file->reportRenumbered();
    }
    return level::Benign;
}

// A number given in a write that was undone never took effect, so the notice due for it is
// dropped, for linked tables too.
void RelationManager::forgetRenumbered() {
    file->renumberedFrom.clear();
    for (const Relation& r : std::as_const(relations))
        if (!r.links.isEmpty())
            r.other->file->renumberedFrom.clear();
}

bool RelationManager::moveOwnChildren(const QVariant& from, FileManager*& failed) {
    Record& rec = *file->record;
    // The record as it was under the old number: the auto-numbered fields are set back to from,
    // and the children are matched against that.
    std::unique_ptr<Record> old = rec.clone();
    for (const RegisteredKey& k : std::as_const(file->keys))
        if (k.autoNumber)
            old->field(k.component).setValue(from);
    for (const Relation& r : std::as_const(relations)) {
        if (r.update != RelationMode::Cascade || r.links.isEmpty())
            continue;
        FileManager& cf = *r.other->file;
        if (!cf.used)
            continue; // never opened in fact here: this thread wrote nothing into it
        auto under = [&](const Record& child, const Record& parent) {
            for (const LinkPair& p : r.links)
                if (!child.field(p.childField).sameValue(parent.field(p.parentField)))
                    return false;
            return true;
        };
        // The check below reads stored rows into the child's own record, which a form may be
        // using; buffer and position are put back after the loop, on failure too.
        const std::unique_ptr<Record> buffer = cf.record->clone();
        const QVariant position = cf.table->position();
        bool ok = true;
        // Only rows this thread wrote are considered: the old number may belong to another
        // program's row by now, and rows under it may be that program's.
        for (const QVariant& pk : cf.table->rowsWritten()) {
            // Still there as this thread wrote it (read into the buffer on the way), and still under
            // the old number: it moves.
            if (cf.table->checkStored(pk, cf.record) != Table::Check::Same || !under(*cf.record, *old))
                continue;
            for (const LinkPair& p : r.links)
                cf.record->field(p.childField).assign(rec.field(p.parentField));
            if (!cf.table->writeOver(pk)) {
                ok = false;
                break;
            }
        }
        cf.record->assign(*buffer);
        cf.table->setPosition(position);
        if (!ok) {
            failed = &cf;
            return false;
        }
        // A child being written now (its form is open) goes under the new number too.
        if (under(*cf.record, *old))
            for (const LinkPair& p : r.links)
                cf.record->field(p.childField).assign(rec.field(p.parentField));
    }
    return true;
}

int RelationManager::openCascades() {
    for (const Relation& r : std::as_const(relations)) {
        if (r.links.isEmpty() || (r.update == RelationMode::None && r.remove == RelationMode::None))
            continue;
        FileManager& child = *r.other->file;
        // A child table known to be absent from the database is skipped and stays unused, which
        // the cascades read as no children. If the lookup itself gives no answer, the normal
        // opening is tried.
        if (!child.used && child.openCount > 0 && child.table) {
            const std::optional<bool> exists =
                file->table->connection()->hasTable(child.table->declaration().name);
            if (exists && !*exists)
                continue;
        }
        if (const int l = child.SetUpKeys(keyuse::Uses); l != level::Benign)
            return l;
        // Goes on to the children's children. The recursion ends at tables without cascading
        // relations, so these may not lead back in a circle.
        r.other->ensureRelations();
        if (const int l = r.other->openCascades(); l != level::Benign)
            return l;
    }
    return level::Benign;
}

bool RelationManager::begin() {
    if (!useTransactions)
        return true;
    DriverError error;
    if (file->table->connection()->begin(transactionTimeout * 1000, error))
        return true;
    file->table->setError(error);
    return false;
}

// Writes the record over its row, then gives the changed link values to the children, level by
// level. If a link field goes from 5 to 7, before holds 5, by which the children are found, and
// rec holds 7, which they are given.
bool RelationManager::updateWithChildren(FileManager*& failed) {
    Table& t = *file->table;
    Record& rec = *file->record;
    const QVariant old = t.position();
    // The row as stored now: the link values the children hold. The update itself writes only
    // while that is still the row as read here.
    const std::unique_ptr<Record> before = rec.clone();
    if (!t.storedAsKnown(old, before.get()) || !t.writeOver(old)) {
        // The position goes back to the old key, so that a later attempt is aimed at the same row.
        t.setPosition(old);
        failed = file;
        return false;
    }
    for (const Relation& r : std::as_const(relations)) {
        if (r.update != RelationMode::Cascade || r.links.isEmpty())
            continue;
        bool changed = false;
        QVector<QPair<int, QVariant>> equal;
        for (const LinkPair& p : r.links) {
            // Every link goes into equal, changed or not, because the children are found by all of
            // them together.
            changed = changed || !before->field(p.parentField).sameValue(rec.field(p.parentField));
            equal.append({p.childField, before->field(p.parentField).sqlValue()});
        }
        if (!changed)
            continue;
        RelationManager& child = *r.other;
        FileManager& cf = *child.file;
        if (!cf.used)
            continue; // not in the database: no children (see openCascades)
        // The keys are collected before any child is written, as each write changes the very
        // values the children are looked up by.
        QVector<QVariant> rows;
        if (!cf.table->primariesWhere(equal, *r.childKey, rows)) {
            failed = &cf;
            return false;
        }
        child.ensureRelations();
        for (const QVariant& pk : std::as_const(rows)) {
            // Brings the child's row into its record; the recursive call then compares the stored
            // row with the altered record to find what must pass further down.
            if (cf.table->fetch(pk) != Table::Read::Found) {
                failed = &cf;
                return false;
            }
            for (const LinkPair& p : r.links)
                cf.record->field(p.childField).assign(rec.field(p.parentField));
            if (!child.updateWithChildren(failed))
                return false;
        }
    }
    return true;
}

int RelationManager::update() {
    if (const int l = beginWrite(); l != level::Benign)
        return l;
    KnownBefore known(*this);
    FileManager* failed = nullptr;
    if (!updateWithChildren(failed)) {
        const DriverError error = failed->table->error();
        rollback(*file, useTransactions);
        known.putBack();
        failed->table->setError(error);
        // Reported through the manager that failed, so the message concerns the child table when a
        // child stopped the update.
        failed->report(31);
        return level::Notify;
    }
    if (!commitOrFail(*file, useTransactions)) {
        known.putBack();
        file->report(31);
        return level::Notify;
    }
    return level::Benign;
}

// Deletes from the bottom up: the row's children, each with its own children first, and the row
// itself last.
bool RelationManager::deleteWithChildren(FileManager*& failed) {
    Table& t = *file->table;
    const QVariant pk = t.position();
    // Read again so that the link values come from the stored row, not from edits still in the
    // record.
    if (t.fetch(pk) != Table::Read::Found) {
        // A row that is merely missing sets no driver error, so one is supplied for the caller to
        // pass on.
        if (!t.error().failed())
            t.setError(DriverError::rowGone());
        failed = file;
        return false;
    }
    Record& rec = *file->record;
    for (const Relation& r : std::as_const(relations)) {
        if (r.remove != RelationMode::Cascade || r.links.isEmpty())
            continue;
        RelationManager& child = *r.other;
        FileManager& cf = *child.file;
        if (!cf.used)
            continue; // not in the database: no children (see openCascades)
        QVector<QPair<int, QVariant>> equal;
        for (const LinkPair& p : r.links)
            equal.append({p.childField, rec.field(p.parentField).sqlValue()});
        QVector<QVariant> rows;
        if (!cf.table->primariesWhere(equal, *r.childKey, rows)) {
            failed = &cf;
            return false;
        }
        child.ensureRelations();
        for (const QVariant& childPk : std::as_const(rows)) {
            // Setting the position is enough here, since the recursive call fetches the row
            // itself.
            cf.table->setPosition(childPk);
            if (!child.deleteWithChildren(failed))
                return false;
        }
    }
    if (!t.remove(pk)) {
        failed = file;
        return false;
    }
    return true;
}

// One attempt in a transaction of its own. retry becomes true only when message 39 is answered
// with Benign; a transaction that cannot begin is reported and not offered again.
int RelationManager::deleteOnce(bool& retry) {
    retry = false;
    if (!begin()) {
        file->report(27);
        return level::Notify;
    }
    FileManager* failed = nullptr;
    bool ok = deleteWithChildren(failed);
    if (!ok) {
        const DriverError error = failed->table->error();
        rollback(*file, useTransactions);
        failed->table->setError(error);
    } else if (!commitOrFail(*file, useTransactions)) {
        failed = file;
        ok = false;
    }
    if (ok)
        return level::Benign;
    // Recorded before the question is put, and after the rollback, when the saved error is back on
    // the table.
    failed->noteError();
    retry = file->errors && file->errors->throwMessage(39) == level::Benign;
    return level::Notify;
}

int RelationManager::deleteRecord(bool ask) {
    // Without an error object nobody can be asked, and the delete goes ahead.
    if (ask && file->errors && file->errors->throwMessage(11) != level::Benign)
        return level::Cancelled;
    if (const int l = file->SetUpKeys(keyuse::Uses); l != level::Benign)
        return l;
    ensureRelations();
    if (const int l = openCascades(); l != level::Benign)
        return l;
    const QVariant pk = file->table->position();
    for (;;) {
        // Each attempt starts from the same row, wherever the one before left the position.
        file->table->setPosition(pk);
        bool retry = false;
        const int l = deleteOnce(retry);
        if (!retry)
            return l;
    }
}

// Deletes the reserved row without asking, together with children already saved under its number
// where the relation cascades deletes.
int RelationManager::cancelReservedNumber() {
    if (!file->hasAutoNumber || !file->numberReserved)
        return level::Benign;
    file->table->setPosition(file->reserved.primary());
    const int l = deleteRecord(false);
    // Cleared whatever the delete returned, so a second call does nothing; the level still tells
    // the caller of a failure.
    file->numberReserved = false;
    return l;
}

} // namespace platform
