/*
 * Finds a context's Tables, turns a runtime TableId into the matching table or manager by walking
 * forEachTable, and holds the list of parent-child relations.
 */
#include "dictionary/Tables.h"

#include "dictionary/TableManagers.h"
#include "platform/runtime/ThreadContext.h"

namespace dictionary {

Tables& tables(platform::ThreadContext& ctx) {
    return ctx.local<Tables>();
}

// id must be a TableId enumerator: out starts null, is set by the one matching type and is then
// dereferenced.
platform::Table& Tables::table(TableId id) {
    platform::Table* out = nullptr;
    forEachTable([&]<class T>() {
        if (T::id == id)
            out = &Slots<T>::table(*this);
    });
    return *out;
}

// Null while the reference is unset. Converting to the base pointer needs the full manager
// template, hence the TableManagers.h include.
platform::FileManager* Tables::access(TableId id) {
    platform::FileManager* out = nullptr;
    forEachTable([&]<class T>() {
        if (T::id == id)
            out = Slots<T>::access(*this);
    });
    return out;
}

platform::RelationManager* Tables::relate(TableId id) {
    platform::RelationManager* out = nullptr;
    forEachTable([&]<class T>() {
        if (T::id == id)
            out = Slots<T>::relate(*this);
    });
    return out;
}

const QVector<RelationDeclaration>& relationDeclarations() {
    // Built once, on the first call. Both rows join LogData field 0 to child field 1 through child
    // key 1.
    static const QVector<RelationDeclaration> r = {
        {TableId::LogData, TableId::LogDataImages, LogDataRecord::Fields::ID,
         LogDataImagesRecord::Fields::LOG_ID, LogDataImagesKeys::LOGN_LOGID},
        {TableId::LogData, TableId::LogDataNotes, LogDataRecord::Fields::ID,
         LogDataNotesRecord::Fields::LOG_ID, LogDataNotesKeys::LOGN_LOGID},
    };
    return r;
}

} // namespace dictionary
