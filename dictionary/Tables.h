/*
 * Ties each table's record, declaration and id into one type at compile time, and keeps an
 * instance of each with its two manager pointers in a Tables object per thread context. Code that
 * knows its table uses the named members. Generic code goes through Slots, which maps a table type
 * to its three members, and forEachTable, which visits the types in turn; lookup by a runtime
 * TableId combines the two. A new table needs an enumerator, a higher count, aliases, members, a
 * Slots specialisation and a forEachTable line.
 */
#pragma once
// A thread context's instances of the eleven tables, and the thread's references to their
// managers. Reached as
//     dictionary::Tables& t = dictionary::tables(ctx);
//     t.LogData.record.TYPE = "Rifle";
//     t.Relate_LogData->open();  t.Access_LogData->primeRecord();  t.Access_LogData->insert();

#include "dictionary/Records.h"
#include "platform/data/Table.h"

namespace platform {
class ThreadContext;
class FileManager;
class RelationManager;
} // namespace platform

namespace dictionary {

// The tables in the order the thread creates them and the dictionary sets them up.
enum class TableId {
    BoughtWhere,
    LogData,
    Make,
    Model,
    Type,
    Config,
    LogDataNotes,
    LogDataImages,
    ImagesTemp,
    Caliber,
    Color
};
// Kept by hand: nothing derives it from the enumerators or from forEachTable, so all three must
// change together.
constexpr int TableCount = 11;

// Declare and Id are part of the type, so each table has a type of its own on which Slots can be
// specialised. The base constructor receives the declaration that Declare returns.
template <class R, const platform::TableDeclaration& (*Declare)(), TableId Id>
class TableInstance final : public platform::TableOf<R> {
public:
    static constexpr TableId id = Id;
    TableInstance() : platform::TableOf<R>(Declare()) {}
    // i is a value of the table's Keys enum and must be within the declaration's keys: for
    // LogDataTable, key(LogDataKeys::LOG_TYPE) returns keys[2]. The this-> is needed because the
    // base class depends on R.
    const platform::Key& key(int i) const { return this->declaration().keys[i]; }
};

using BoughtWhereTable = TableInstance<BoughtWhereRecord, &BoughtWhereDeclaration, TableId::BoughtWhere>;
using LogDataTable = TableInstance<LogDataRecord, &LogDataDeclaration, TableId::LogData>;
using MakeTable = TableInstance<MakeRecord, &MakeDeclaration, TableId::Make>;
using ModelTable = TableInstance<ModelRecord, &ModelDeclaration, TableId::Model>;
using TypeTable = TableInstance<TypeRecord, &TypeDeclaration, TableId::Type>;
using ConfigTable = TableInstance<ConfigRecord, &ConfigDeclaration, TableId::Config>;
using LogDataNotesTable = TableInstance<LogDataNotesRecord, &LogDataNotesDeclaration, TableId::LogDataNotes>;
using LogDataImagesTable =
    TableInstance<LogDataImagesRecord, &LogDataImagesDeclaration, TableId::LogDataImages>;
using ImagesTempTable = TableInstance<ImagesTempRecord, &ImagesTempDeclaration, TableId::ImagesTemp>;
using CaliberTable = TableInstance<CaliberRecord, &CaliberDeclaration, TableId::Caliber>;
using ColorTable = TableInstance<ColorRecord, &ColorDeclaration, TableId::Color>;

// Declarations suffice for the pointers in Tables, and TableManagers.h itself includes this
// header. Code that calls a manager or converts its pointer to the platform base must include
// TableManagers.h.
template <class T> class TableFileManager;
template <class T> class TableRelationManager;

using BoughtWhereFileManager = TableFileManager<BoughtWhereTable>;
using LogDataFileManager = TableFileManager<LogDataTable>;
using MakeFileManager = TableFileManager<MakeTable>;
using ModelFileManager = TableFileManager<ModelTable>;
using TypeFileManager = TableFileManager<TypeTable>;
using ConfigFileManager = TableFileManager<ConfigTable>;
using LogDataNotesFileManager = TableFileManager<LogDataNotesTable>;
using LogDataImagesFileManager = TableFileManager<LogDataImagesTable>;
using ImagesTempFileManager = TableFileManager<ImagesTempTable>;
using CaliberFileManager = TableFileManager<CaliberTable>;
using ColorFileManager = TableFileManager<ColorTable>;

using BoughtWhereRelationManager = TableRelationManager<BoughtWhereTable>;
using LogDataRelationManager = TableRelationManager<LogDataTable>;
using MakeRelationManager = TableRelationManager<MakeTable>;
using ModelRelationManager = TableRelationManager<ModelTable>;
using TypeRelationManager = TableRelationManager<TypeTable>;
using ConfigRelationManager = TableRelationManager<ConfigTable>;
using LogDataNotesRelationManager = TableRelationManager<LogDataNotesTable>;
using LogDataImagesRelationManager = TableRelationManager<LogDataImagesTable>;
using ImagesTempRelationManager = TableRelationManager<ImagesTempTable>;
using CaliberRelationManager = TableRelationManager<CaliberTable>;
using ColorRelationManager = TableRelationManager<ColorTable>;

// Owns the tables by value but not the managers: it has no destructor of its own, so the raw
// pointers below are not freed with it.
struct Tables {
    // Constructed in this order and destroyed in the reverse one.
    BoughtWhereTable BoughtWhere;
    LogDataTable LogData;
    MakeTable Make;
    ModelTable Model;
    TypeTable Type;
    ConfigTable Config;
    LogDataNotesTable LogDataNotes;
    LogDataImagesTable LogDataImages;
    ImagesTempTable ImagesTemp;
    CaliberTable Caliber;
    ColorTable Color;

    // The thread's manager references: set while the dictionary is up, empty otherwise.
    BoughtWhereFileManager* Access_BoughtWhere = nullptr;
    LogDataFileManager* Access_LogData = nullptr;
    MakeFileManager* Access_Make = nullptr;
    ModelFileManager* Access_Model = nullptr;
    TypeFileManager* Access_Type = nullptr;
    ConfigFileManager* Access_Config = nullptr;
    LogDataNotesFileManager* Access_LogDataNotes = nullptr;
    LogDataImagesFileManager* Access_LogDataImages = nullptr;
    ImagesTempFileManager* Access_ImagesTemp = nullptr;
    CaliberFileManager* Access_Caliber = nullptr;
    ColorFileManager* Access_Color = nullptr;

    // There is one per table, though relationDeclarations() names only LogData, LogDataNotes and
    // LogDataImages; the other eight have no declared relation.
    BoughtWhereRelationManager* Relate_BoughtWhere = nullptr;
    LogDataRelationManager* Relate_LogData = nullptr;
    MakeRelationManager* Relate_Make = nullptr;
    ModelRelationManager* Relate_Model = nullptr;
    TypeRelationManager* Relate_Type = nullptr;
    ConfigRelationManager* Relate_Config = nullptr;
    LogDataNotesRelationManager* Relate_LogDataNotes = nullptr;
    LogDataImagesRelationManager* Relate_LogDataImages = nullptr;
    ImagesTempRelationManager* Relate_ImagesTemp = nullptr;
    CaliberRelationManager* Relate_Caliber = nullptr;
    ColorRelationManager* Relate_Color = nullptr;

    // Generic access by table.
    platform::Table& table(TableId id);
    // Returns null when the thread's reference is empty, whereas table() returns an object that
    // exists as long as Tables does.
    platform::FileManager* access(TableId id);
    platform::RelationManager* relate(TableId id);
};

// The tables of a context (made on first use: CreateThreadTables makes them at thread start).
Tables& tables(platform::ThreadContext& ctx);

// Where each table and its references live in Tables.
template <class T, T Tables::*TableMember, TableFileManager<T>* Tables::*Access,
          TableRelationManager<T>* Tables::*Relate>
struct SlotsOf {
    static T& table(Tables& t) { return t.*TableMember; }
    // Returns a reference to the pointer itself, so assigning to access(t) sets or clears the
    // member in Tables for every user of that object.
    static TableFileManager<T>*& access(Tables& t) { return t.*Access; }
    static TableRelationManager<T>*& relate(Tables& t) { return t.*Relate; }
};
// Has no general definition, so using a table type without a specialisation below fails to
// compile. The member pointers carry T in their types, so pairing a table with another table's
// manager is rejected too.
template <class T> struct Slots;
// clang-format off
template <> struct Slots<BoughtWhereTable> : SlotsOf<BoughtWhereTable, &Tables::BoughtWhere, &Tables::Access_BoughtWhere, &Tables::Relate_BoughtWhere> {};
template <> struct Slots<LogDataTable> : SlotsOf<LogDataTable, &Tables::LogData, &Tables::Access_LogData, &Tables::Relate_LogData> {};
template <> struct Slots<MakeTable> : SlotsOf<MakeTable, &Tables::Make, &Tables::Access_Make, &Tables::Relate_Make> {};
template <> struct Slots<ModelTable> : SlotsOf<ModelTable, &Tables::Model, &Tables::Access_Model, &Tables::Relate_Model> {};
template <> struct Slots<TypeTable> : SlotsOf<TypeTable, &Tables::Type, &Tables::Access_Type, &Tables::Relate_Type> {};
template <> struct Slots<ConfigTable> : SlotsOf<ConfigTable, &Tables::Config, &Tables::Access_Config, &Tables::Relate_Config> {};
template <> struct Slots<LogDataNotesTable> : SlotsOf<LogDataNotesTable, &Tables::LogDataNotes, &Tables::Access_LogDataNotes, &Tables::Relate_LogDataNotes> {};
template <> struct Slots<LogDataImagesTable> : SlotsOf<LogDataImagesTable, &Tables::LogDataImages, &Tables::Access_LogDataImages, &Tables::Relate_LogDataImages> {};
template <> struct Slots<ImagesTempTable> : SlotsOf<ImagesTempTable, &Tables::ImagesTemp, &Tables::Access_ImagesTemp, &Tables::Relate_ImagesTemp> {};
template <> struct Slots<CaliberTable> : SlotsOf<CaliberTable, &Tables::Caliber, &Tables::Access_Caliber, &Tables::Relate_Caliber> {};
template <> struct Slots<ColorTable> : SlotsOf<ColorTable, &Tables::Color, &Tables::Access_Color, &Tables::Relate_Color> {};
// clang-format on

// Calls f.template operator()<T>() for each table type, in TableId order.
template <class F> void forEachTable(F&& f) {
    // The template keyword is required because F is a dependent type. f takes a template parameter
    // and no arguments, as a []<class T>() lambda does; its result is ignored and there is no
    // early exit, so a lookup visits every type even after its match. f is reused for each call
    // and therefore not forwarded.
    f.template operator()<BoughtWhereTable>();
    f.template operator()<LogDataTable>();
    f.template operator()<MakeTable>();
    f.template operator()<ModelTable>();
    f.template operator()<TypeTable>();
    f.template operator()<ConfigTable>();
    f.template operator()<LogDataNotesTable>();
    f.template operator()<LogDataImagesTable>();
    f.template operator()<ImagesTempTable>();
    f.template operator()<CaliberTable>();
    f.template operator()<ColorTable>();
}

// The relations between tables; the database holds no foreign keys, the managers keep them.
struct RelationDeclaration {
    TableId parent;
    TableId child;
    // Both field numbers come from the Fields enums of the parent and child records. They are
    // plain ints, so a number taken from the wrong record would still compile.
    int parentField;
    int childField;
    int childKey; // key number in the child's declaration
};
const QVector<RelationDeclaration>& relationDeclarations();

} // namespace dictionary
