/*
 * Describes the tables to the table layer in two steps. Each record's layout() ties its members to
 * column names, and each declaration function joins that layout with a label, a table name, a
 * prefix and the keys. Keys name their field by number, so the numbers in Fields have to keep step
 * with the order of the add calls. All descriptions are function-local statics: built once on
 * first use, even with several threads, and then shared by reference for the rest of the run.
 */
#include "dictionary/Records.h"

#include "dictionary/DatabaseOwner.h"

namespace dictionary {

using platform::Key;
using platform::RecordLayout;
using platform::TableDeclaration;

// The layout is the same object for every record, so it can be asked of a temporary record and
// kept after that record is gone.
const RecordLayout& LogDataRecord::layout() const {
    using R = LogDataRecord;
    static const RecordLayout l = RecordLayout::Builder<R>()
                                      .add<&R::ID>("ID")
                                      .add<&R::BUYDATE>("BUYDATE")
                                      .add<&R::TYPE>("TYPE")
                                      .add<&R::MAKE>("MAKE")
                                      .add<&R::MODEL>("MODEL")
                                      .add<&R::COLOR>("COLOR")
                                      .add<&R::CALIBER>("CALIBER")
                                      .add<&R::BOUGHTWHERE>("BOUGHTWHERE")
                                      .add<&R::OWNERAPPLIEDINDENTIFIERS>("OWNERAPPLIEDINDENTIFIERS")
                                      .add<&R::SERIAL>("SERIAL")
                                      .add<&R::PRICE>("PRICE")
                                      .build();
    return l;
}

const RecordLayout& LogDataImagesRecord::layout() const {
    using R = LogDataImagesRecord;
    // LOG_ID holds the number of the item that the photo belongs to; ID is the photo's own number.
    static const RecordLayout l = RecordLayout::Builder<R>()
                                      .add<&R::ID>("ID")
                                      .add<&R::LOG_ID>("LOG_ID")
                                      .add<&R::FILENAME>("FILENAME")
                                      .add<&R::IMG>("IMG")
                                      .build();
    return l;
}

const RecordLayout& LogDataNotesRecord::layout() const {
    using R = LogDataNotesRecord;
    // As with the photos, LOG_ID ties the note to its item and ID numbers the note itself.
    static const RecordLayout l =
        RecordLayout::Builder<R>().add<&R::ID>("ID").add<&R::LOG_ID>("LOG_ID").add<&R::NOTE>("NOTE").build();
    return l;
}

const RecordLayout& ImagesTempRecord::layout() const {
    using R = ImagesTempRecord;
    // Has no LOG_ID, so a row here is not tied to an item.
    static const RecordLayout l = RecordLayout::Builder<R>()
                                      .add<&R::ID>("ID")
                                      .add<&R::FILENAME>("FILENAME")
                                      .add<&R::IMG>("IMG")
                                      .build();
    return l;
}

const RecordLayout& ConfigRecord::layout() const {
    using R = ConfigRecord;
    // ID comes last here: counting from 0, COMPANY is field 0 and ID is field 5. Code must
    // therefore use Fields::ID and not assume that the number is the first field.
    static const RecordLayout l = RecordLayout::Builder<R>()
                                      .add<&R::COMPANY>("COMPANY")
                                      .add<&R::ADDRESS>("ADDRESS")
                                      .add<&R::CITY>("CITY")
                                      .add<&R::STATE>("STATE")
                                      .add<&R::ZIP>("ZIP")
                                      .add<&R::ID>("ID")
                                      .build();
    return l;
}

const RecordLayout& TypeRecord::layout() const {
    // The only column is field 0. pickList builds its key on that position, so a column added in
    // front would move the key to the wrong field.
    static const RecordLayout l = RecordLayout::Builder<TypeRecord>().add<&TypeRecord::TYPE>("TYPE").build();
    return l;
}

const RecordLayout& MakeRecord::layout() const {
    static const RecordLayout l = RecordLayout::Builder<MakeRecord>().add<&MakeRecord::MAKE>("MAKE").build();
    return l;
}

const RecordLayout& ModelRecord::layout() const {
    static const RecordLayout l =
        RecordLayout::Builder<ModelRecord>().add<&ModelRecord::MODEL>("MODEL").build();
    return l;
}

const RecordLayout& CaliberRecord::layout() const {
    static const RecordLayout l =
        RecordLayout::Builder<CaliberRecord>().add<&CaliberRecord::CALIBER>("CALIBER").build();
    return l;
}

const RecordLayout& BoughtWhereRecord::layout() const {
    // An item stores the chosen text itself in its own BOUGHTWHERE column, not a reference to a
    // row of this list.
    static const RecordLayout l = RecordLayout::Builder<BoughtWhereRecord>()
                                      .add<&BoughtWhereRecord::BOUGHTWHERE>("BOUGHTWHERE")
                                      .build();
    return l;
}

const RecordLayout& ColorRecord::layout() const {
    static const RecordLayout l =
        RecordLayout::Builder<ColorRecord>().add<&ColorRecord::COLOR>("COLOR").build();
    return l;
}

namespace {

// A primary key is marked unique as well. autoNumber is true for the ID keys, and false where the
// text itself is the key.
Key primary(const char* name, const char* label, int field, bool autoNumber) {
    Key k;
    k.name = QString::fromLatin1(name);
    k.label = QString::fromLatin1(label);
    k.field = field;
    k.primary = true;
    k.unique = true;
    k.autoNumber = autoNumber;
    return k;
}

// Sets neither primary nor unique nor autoNumber, so these stay at the defaults of Key; used for
// columns in which many rows share a value.
Key duplicates(const char* name, const char* label, int field) {
    Key k;
    k.name = QString::fromLatin1(name);
    k.label = QString::fromLatin1(label);
    k.field = field;
    return k;
}

// Keeps the address of the layout, not a copy, so the layout must live as long as the declaration.
// The static ones returned by layout() do.
TableDeclaration declare(const char* label, const char* name, const char* prefix, const RecordLayout& layout,
                         QVector<Key> keys) {
    TableDeclaration d;
    d.label = QString::fromLatin1(label);
    d.name = QString::fromLatin1(name);
    d.prefix = QString::fromLatin1(prefix);
    d.layout = &layout;
    d.keys = std::move(keys);
    // The address is stored rather than the text, so a declaration built before the file name is
    // set still sees the name later.
    d.owner = &DatabaseOwner;
    return d;
}

// The one-text pick lists: one field, one key, primary, not auto-numbered.
template <class R>
const TableDeclaration& pickList(const char* label, const char* prefix, const char* key,
                                 const char* keyLabel) {
    // Each record type has its own static, and the arguments count only in the first call for that
    // type. A record type must therefore serve a single pick list. The label doubles as the table
    // name.
    static const TableDeclaration d =
        declare(label, label, prefix, R().layout(), {primary(key, keyLabel, 0, false)});
    return d;
}

} // namespace

const TableDeclaration& LogDataDeclaration() {
    using F = LogDataRecord::Fields;
    // The primary key comes first and has index 0. Callers and relation declarations pick keys by
    // index, so a new key belongs at the end; inserting one in the middle would shift those after
    // it. The other keys allow duplicates, since many items share a type or a make.
    static const TableDeclaration d =
        declare("LogData", "LogData", "LOG", LogDataRecord().layout(),
                {primary("LOG:LOG_ID", "Log:log_id", F::ID, true),
                 duplicates("LOG:LOG_BOUGHTWHERE", "Log:log_boughtwhere", F::BOUGHTWHERE),
                 duplicates("LOG:LOG_TYPE", "Log:log_type", F::TYPE),
                 duplicates("LOG:LOG_MODEL", "Log:log_model", F::MODEL),
                 duplicates("LOG:LOG_MAKE", "Log:log_make", F::MAKE),
                 duplicates("LOG:LOG_CALIBER", "Log:log_caliber", F::CALIBER),
                 duplicates("LOG:LOG_COLOR", "Log:log_color", F::COLOR)});
    return d;
}

const TableDeclaration& LogDataImagesDeclaration() {
    using F = LogDataImagesRecord::Fields;
    // The LOG_ID key, index 1, finds all photos of one item. It must allow duplicates, because an
    // item can have several.
    static const TableDeclaration d =
        declare("LogDataImages", "LogDataImages", "LOGI", LogDataImagesRecord().layout(),
                {primary("LOGI:LOGI_PK", "LogI:logi_pk", F::ID, true),
                 duplicates("LOGI:LOGN_LOGID", "LogI:logn_logid", F::LOG_ID)});
    return d;
}

const TableDeclaration& LogDataNotesDeclaration() {
    using F = LogDataNotesRecord::Fields;
    // Same shape as the photo table: index 0 is the note's number, index 1 the item it belongs to.
    static const TableDeclaration d =
        declare("LogDataNotes", "LogDataNotes", "LOGN", LogDataNotesRecord().layout(),
                {primary("LOGN:LOGN_PK", "LogN:logn_pk", F::ID, true),
                 duplicates("LOGN:LOGN_LOGID", "LogN:logn_logid", F::LOG_ID)});
    return d;
}

const TableDeclaration& ImagesTempDeclaration() {
    // The number is the only key, so rows can be ordered or looked up by nothing else through a
    // key.
    static const TableDeclaration d =
        declare("ImagesTemp", "ImagesTemp", "IMATEMP", ImagesTempRecord().layout(),
                {primary("IMATEMP:IMATEMP_PK", "ImaTemp:ImaTemp_pk", ImagesTempRecord::Fields::ID, true)});
    return d;
}

const TableDeclaration& ConfigDeclaration() {
    // The label and the table name differ here in the case of the first letter, so the two
    // arguments are not interchangeable.
    static const TableDeclaration d =
        declare("Config", "config", "CFG", ConfigRecord().layout(),
                {primary("CFG:CFG_PK", "Cfg:cfg_pk", ConfigRecord::Fields::ID, true)});
    return d;
}

const TableDeclaration& TypeDeclaration() {
    // The text is a unique key, so the list can hold each type only once.
    return pickList<TypeRecord>("Type", "TYP", "TYP:TYP_DESC", "Typ:typ_desc");
}

const TableDeclaration& MakeDeclaration() {
    return pickList<MakeRecord>("Make", "MAK", "MAK:MAK_DESC", "Mak:mak_desc");
}

const TableDeclaration& ModelDeclaration() {
    return pickList<ModelRecord>("Model", "MOD", "MOD:MOD_DESC", "Mod:mod_desc");
}

const TableDeclaration& CaliberDeclaration() {
    return pickList<CaliberRecord>("Caliber", "CAL", "CAL:CAL_DESC", "Cal:cal_desc");
}

const TableDeclaration& BoughtWhereDeclaration() {
    return pickList<BoughtWhereRecord>("BoughtWhere", "BOU", "BOU:BOU_DESC", "Bou:bou_desc");
}

const TableDeclaration& ColorDeclaration() {
    // Even with a single text column, the list needs its own record type, because pickList keeps
    // one declaration per type.
    return pickList<ColorRecord>("Color", "COL", "COL:COL_DESC", "Col:col_desc");
}

} // namespace dictionary
