/*
 * Creates, connects and tears down the file and relation managers of each thread context.
 * ManagerSlots owns them, while the context's Tables hold plain pointers to them for callers. All
 * managers are created before the first is initialised, because relations refer to other tables'
 * managers. On the way down each relation manager ends and frees its file manager, and the tables
 * must still exist then, since the pointers in them are cleared. The error object and the run
 * counts are shared by all contexts.
 */
#include "dictionary/Dictionary.h"

#include "platform/runtime/ErrorClass.h"
#include "platform/runtime/ThreadContext.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>

namespace dictionary {
namespace {

// The owning slots of a context's manager objects.
struct ManagerSlots {
    std::array<std::unique_ptr<platform::FileManager>, TableCount> fileManagers;
    std::array<std::unique_ptr<platform::RelationManager>, TableCount> relationManagers;
};

// The first call for a context creates the slots.
ManagerSlots& slots(platform::ThreadContext& ctx) {
    return ctx.local<ManagerSlots>();
}

// Not owned. Atomic because contexts on several threads may read it while it is being bound.
std::atomic<platform::ErrorClass*> g_errors{nullptr};

std::mutex g_runsLock;
std::map<int, DictionaryRuns> g_runs;

} // namespace

// The object must outlive the managers. A manager keeps the pointer it got in InitFileManager, so
// binding later does not reach managers already initialised.
void BindErrorObject(platform::ErrorClass& errors) {
    g_errors = &errors;
}

platform::ErrorClass& ErrorObject() {
    static platform::ErrorClass own;
    // Loaded once, so that the test and the dereference see the same pointer.
    platform::ErrorClass* e = g_errors.load();
    return e ? *e : own;
}

// --- the managers

template <class T> T& TableFileManager<T>::tableInstance() const {
    return Slots<T>::table(tables(context()));
}

// setUp is cleared first so that the next SetUpKeys adds the keys. The manager appears in the
// context's tables only after initManager has run.
template <class T> void TableFileManager<T>::InitFileManager() {
    setUp = false;
    T& t = tableInstance();
    record = &t.rec();
    name = t.label();
    errors = &ErrorObject();
    table = &t;
    initManager();
    Slots<T>::access(tables(context())) = this;
}

template <class T> void TableFileManager<T>::KillFileManager() {
    killManager();
    Slots<T>::access(tables(context())) = nullptr;
}

// Any other use first runs the Initialise step by calling itself once, so callers need no separate
// set-up call. The setUp test keeps the keys from being added twice.
template <class T> int TableFileManager<T>::SetUpKeys(int use) {
    if (use != platform::keyuse::Initialise)
        SetUpKeys(platform::keyuse::Initialise);
    if (use == platform::keyuse::Initialise && !setUp) {
        inUse = true;
        T& t = tableInstance();
        bindTable(t, ErrorObject());
        create = 1;
        lockRecover = 10;
        for (const platform::Key& k : t.declaration().keys)
            addKey(k, k.label, k.autoNumber);
    }
    return keySetUp(use);
}

// The slot must already be filled by CreateTableManagers; it is dereferenced unchecked.
template <class T> void TableRelationManager<T>::InitRelationManager() {
    platform::FileManager& fm = *slots(context()).fileManagers[int(T::id)];
    fm.InitFileManager();
    initRelations(fm, true);
}

// The order matters: the file manager is ended while it still exists, then the pointers to it are
// dropped, and the slot frees it last. A null file means there is no file manager to end.
template <class T> void TableRelationManager<T>::KillRelationManager() {
    ManagerSlots& s = slots(context());
    if (file)
        file->KillFileManager();
    killRelations();
    Slots<T>::relate(tables(context())) = nullptr;
    file = nullptr;
    s.fileManagers[int(T::id)].reset();
}

// Looks at each relation from this table's side. As parent it registers the child with the key and
// field pair to follow, cascading both ways of change; as child it registers only the parent. It
// needs the relate pointers of the other tables to be set.
template <class T> void TableRelationManager<T>::SetUpRelations() {
    Tables& t = tables(context());
    for (const RelationDeclaration& r : relationDeclarations()) {
        if (r.parent == T::id) {
            const platform::Key& childKey = t.table(r.child).declaration().keys[r.childKey];
            addRelation(*t.relate(r.child), platform::RelationMode::Cascade, platform::RelationMode::Cascade,
                        childKey, {{r.parentField, r.childField}});
        } else if (r.child == T::id) {
            addRelation(*t.relate(r.parent));
        }
    }
    platform::RelationManager::SetUpRelations();
}

// --- the dictionary steps

void CreateTableManagers(platform::ThreadContext& ctx) {
    ManagerSlots& s = slots(ctx);
    Tables& t = tables(ctx);
    forEachTable([&]<class T>() {
        s.fileManagers[int(T::id)] = std::make_unique<TableFileManager<T>>(ctx);
        auto rm = std::make_unique<TableRelationManager<T>>(ctx);
        rm->relationsSetUp = false;
        s.relationManagers[int(T::id)] = std::move(rm);
    });
    // The slots hold the base type; the cast holds because slot T::id was filled with exactly this
    // class above. After this pass every table can reach its relatives, whatever the table order.
    forEachTable([&]<class T>() {
        Slots<T>::relate(t) = static_cast<TableRelationManager<T>*>(s.relationManagers[int(T::id)].get());
    });
}

void InitTableManagers(platform::ThreadContext& ctx) {
    ManagerSlots& s = slots(ctx);
    forEachTable([&]<class T>() {
        static_cast<TableRelationManager<T>*>(s.relationManagers[int(T::id)].get())->InitRelationManager();
    });
}

// Can be called twice or for a context without managers: the check avoids creating slots just to
// destroy them.
void DisposeTableManagers(platform::ThreadContext& ctx) {
    if (!ctx.hasLocal<ManagerSlots>())
        return;
    ManagerSlots& s = slots(ctx);
    forEachTable([&]<class T>() {
        auto& rm = s.relationManagers[int(T::id)];
        if (!rm)
            return;
        rm->KillRelationManager();
        rm.reset();
    });
    ctx.releaseLocal<ManagerSlots>();
}

void InitDictionary(platform::ThreadContext& ctx) {
    CreateTableManagers(ctx);
    InitTableManagers(ctx);
    std::lock_guard guard(g_runsLock);
    ++g_runs[ctx.number()].inits;
}

// Counts a run even when there was nothing to dispose of.
void KillDictionary(platform::ThreadContext& ctx) {
    DisposeTableManagers(ctx);
    std::lock_guard guard(g_runsLock);
    ++g_runs[ctx.number()].kills;
}

// Uses find, so asking about an unknown context returns zeros and adds no entry.
DictionaryRuns dictionaryRuns(int contextNumber) {
    std::lock_guard guard(g_runsLock);
    auto it = g_runs.find(contextNumber);
    return it == g_runs.end() ? DictionaryRuns{} : it->second;
}

void CreateThreadTables(platform::ThreadContext& ctx) {
    // The call is made for its effect: the first use builds the tables.
    tables(ctx);
}

void InitThreadDictionary(platform::ThreadContext& ctx) {
    if (ctx.number() != 1)
        InitDictionary(ctx);
}

void KillThreadDictionary(platform::ThreadContext& ctx) {
    KillDictionary(ctx);
}

// Run this after KillDictionary, which still writes to the tables.
void DestroyThreadTables(platform::ThreadContext& ctx) {
    ctx.releaseLocal<Tables>();
}

// The member definitions are in this source file, so each table needs an instantiation here and
// one in the list below.
template class TableFileManager<BoughtWhereTable>;
template class TableFileManager<LogDataTable>;
template class TableFileManager<MakeTable>;
template class TableFileManager<ModelTable>;
template class TableFileManager<TypeTable>;
template class TableFileManager<ConfigTable>;
template class TableFileManager<LogDataNotesTable>;
template class TableFileManager<LogDataImagesTable>;
template class TableFileManager<ImagesTempTable>;
template class TableFileManager<CaliberTable>;
template class TableFileManager<ColorTable>;

template class TableRelationManager<BoughtWhereTable>;
template class TableRelationManager<LogDataTable>;
template class TableRelationManager<MakeTable>;
template class TableRelationManager<ModelTable>;
template class TableRelationManager<TypeTable>;
template class TableRelationManager<ConfigTable>;
template class TableRelationManager<LogDataNotesTable>;
template class TableRelationManager<LogDataImagesTable>;
template class TableRelationManager<ImagesTempTable>;
template class TableRelationManager<CaliberTable>;
template class TableRelationManager<ColorTable>;

} // namespace dictionary
