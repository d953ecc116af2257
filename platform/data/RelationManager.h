#pragma once
// A table together with its related tables: opens and closes them as a group (related tables open
// in fact at their first use), and inserts, updates and deletes rows with their cascades inside
// one transaction. A table's own relation manager derives from this, overrides KillRelationManager
// and, where the table has relations, SetUpRelations.

#include "platform/data/FileManager.h"

#include <QVector>
#include <functional>

namespace platform {

class RelationManager;

enum class RelationMode { None, Cascade };

struct LinkPair {
    int parentField; // field number in the parent's record
    int childField;  // field number in the child's record
};

struct Relation {
    RelationManager* other = nullptr;
    RelationMode update = RelationMode::None;
    RelationMode remove = RelationMode::None;
    const Key* childKey = nullptr;
    QVector<LinkPair> links; // empty on the child's side of a relation
};

class RelationManager {
public:
    static constexpr int TransactionTimeoutSeconds = 2;

    explicit RelationManager(ThreadContext& ctx);
    virtual ~RelationManager();
    RelationManager(const RelationManager&) = delete;
    RelationManager& operator=(const RelationManager&) = delete;

    virtual void KillRelationManager();
    // Runs once, the first time the relations are needed; a table's override registers its
    // relations and then calls this.
    virtual void SetUpRelations();

    ThreadContext& context() const { return m_ctx; }

    // Counts an open of the table and of each related table; the table opens in fact at once, a
    // related table at its first use (or at once after setOpenRelated()).
    int open();
    // Counts a close of the table and of the related tables this manager's opens counted.
    void close();
    void setOpenRelated(bool on = true) { forcingOpen = on; }

    // Inserts the record (FileManager::insert). When the reserved number had been taken meanwhile
    // and the record got a new one, the children this thread wrote under the old number go with it.
    int insert();
    // Checks the reservation before children are written under the reserved number
    // (FileManager::keepReservation), moving this thread's children along as insert() does; then
    // runs `write` (the child's own write, which takes the number from its buffer) in the same
    // transaction. Without a reservation, `write` alone.
    int keepReservation(const std::function<int()>& write = {});
    // Writes the record over the row last read, while the database still holds that row as it was
    // read, cascading changed link values to the children.
    int update();
    // Deletes the row last read with its children (grandchildren first), in one transaction.
    // With ask, message 11 comes first and No returns 4 with nothing deleted.
    int deleteRecord(bool ask);
    // Deletes the reserved row of an abandoned insert with its cascade, without asking.
    int cancelReservedNumber();
    // "QUICKSCAN=on" / "QUICKSCAN=off" to the driver of the table and its related tables.
    void setQuickScan(bool on);

    // --- state
    FileManager* file = nullptr;
    QVector<Relation> relations;
    bool useTransactions = false;
    bool useTransactionsOnInsert = false;
    int transactionTimeout = 0; // seconds
    bool forcingOpen = false;
    bool relationsSetUp = false;

protected:
    // The platform's relation init and kill.
    void initRelations(FileManager& fm, bool transactions);
    void killRelations();
    void addRelation(RelationManager& other, RelationMode update, RelationMode remove, const Key& childKey,
                     const QVector<LinkPair>& links);
    // The child's side: no modes, no link fields.
    void addRelation(RelationManager& other);

private:
    void ensureRelations();
    // Opens in fact, before the transaction starts, the tables a cascade may reach. A table that
    // is not in the database holds no children and is left uncreated; the cascade passes it by.
    int openCascades();
    bool begin();
    // Opens the table and what a cascade may reach, then starts the write transaction.
    int beginWrite();
    // The work inside a transaction; false with the table's error set on failure.
    bool deleteWithChildren(FileManager*& failed);
    bool updateWithChildren(FileManager*& failed);
    // Gives the children that this thread wrote under the reserved number `from` the record's number.
    bool moveOwnChildren(const QVariant& from, FileManager*& failed);
    int reserved(const std::function<int()>& write, const std::function<int()>& then = {});
    // A rolled-back write renumbered nothing.
    void forgetRenumbered();
    int deleteOnce(bool& retry);

    ThreadContext& m_ctx;
    QVector<FileManager*> m_openedRelated; // the related opens counted, one list per open
    QVector<int> m_openSizes;
    bool m_killed = false;
};

} // namespace platform
