#pragma once
// The file and relation managers of the dictionary's tables. One template serves all eleven
// tables: each manager learns its table's record, keys, label and relations from the table's
// declaration, so LogDataFileManager, TypeRelationManager, ... differ only in their table.

#include "dictionary/Tables.h"
#include "platform/data/RelationManager.h"

namespace dictionary {

template <class T> class TableFileManager final : public platform::FileManager {
public:
    explicit TableFileManager(platform::ThreadContext& ctx) : platform::FileManager(ctx) {}

    // Binds the manager to this thread's table and error object and sets the thread's reference.
    void InitFileManager() override;
    // The platform's kill, then clears the thread's reference.
    void KillFileManager() override;
    // Registers the table's keys once (use 5), then the platform's key set-up for use.
    int SetUpKeys(int use) override;

    T& tableInstance() const;
};

template <class T> class TableRelationManager final : public platform::RelationManager {
public:
    explicit TableRelationManager(platform::ThreadContext& ctx) : platform::RelationManager(ctx) {}

    // Initialises the table's file manager, then the platform's relation init with transactions.
    void InitRelationManager();
    // Kills the file manager, then the relation part; clears the references and frees the file manager.
    void KillRelationManager() override;
    // Registers the table's relations (LogData: to LogDataImages and LogDataNotes; the two
    // children: to LogData), then the platform's step.
    void SetUpRelations() override;
};

} // namespace dictionary
