#pragma once
// The per-thread dictionary: the twenty-two managers of a thread's eleven tables, created and
// initialised when the thread starts and torn down when it ends. Include this header to use the
// tables: it brings the records, the tables and the managers.

#include "dictionary/DatabaseOwner.h"
#include "dictionary/TableManagers.h"
#include "dictionary/Tables.h"

namespace platform {
class ErrorClass;
}

namespace dictionary {

// The error object every manager reports through: the program's AppErrors, which the shell binds
// once at start-up (until then, and in tests that bind none, one of the dictionary's own).
void BindErrorObject(platform::ErrorClass& errors);
platform::ErrorClass& ErrorObject();

// CreateTableManagers, then InitTableManagers, for the context. Opens no table.
void InitDictionary(platform::ThreadContext& ctx);
// DisposeTableManagers for the context.
void KillDictionary(platform::ThreadContext& ctx);

void CreateTableManagers(platform::ThreadContext& ctx);
void InitTableManagers(platform::ThreadContext& ctx);
void DisposeTableManagers(platform::ThreadContext& ctx);

// The thread-start and thread-end steps for the shell's handlers.
// CreateThreadTables: the context's table instances, in TableId order.
void CreateThreadTables(platform::ThreadContext& ctx);
// The construction of ThreadDictionary: InitDictionary on every context but thread 1, whose
// dictionary StartApplication sets up.
void InitThreadDictionary(platform::ThreadContext& ctx);
// The destruction of ThreadDictionary: KillDictionary on every context.
void KillThreadDictionary(platform::ThreadContext& ctx);
// The last step of a thread's end: its table instances go, in the reverse order.
void DestroyThreadTables(platform::ThreadContext& ctx);

// How often InitDictionary and KillDictionary ran for the context with this number (for tests).
struct DictionaryRuns {
    int inits = 0;
    int kills = 0;
};
DictionaryRuns dictionaryRuns(int contextNumber);

} // namespace dictionary
