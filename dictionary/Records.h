/*
 * Gives each table a typed buffer struct and numbers its fields and keys, so other code can name a
 * column as a member or as an int. Each struct passes itself to platform::RecordOf and overrides
 * layout() to supply its RecordLayout. Fields values feed the relation list in Tables.cpp, Keys
 * values index a declaration's keys, and the declaration functions become template arguments of
 * TableInstance in Tables.h.
 */
#pragma once
// The record buffers of the eleven tables, with their fields in declaration order, and the tables'
// declarations: names, prefixes, keys (with labels and flags) and the database file they name.

#include "platform/data/Record.h"
#include "platform/data/StoredLayout.h"

namespace dictionary {

using platform::BlobField;
using platform::DecimalField;
using platform::IntegerField;
using platform::LongText;
using platform::Text;

struct LogDataRecord final : platform::RecordOf<LogDataRecord> {
    // The enum sits in its own struct because an unscoped enumerator ID would clash with the
    // member ID. Values count from 0 in member order, so ID is 0 and PRICE is 10; a member
    // inserted between them needs an enumerator at the same place and shifts the later numbers.
    struct Fields {
        enum {
            ID,
            BUYDATE,
            TYPE,
            MAKE,
            MODEL,
            COLOR,
            CALIBER,
            BOUGHTWHERE,
            OWNERAPPLIEDINDENTIFIERS,
            SERIAL,
            PRICE
        };
    };
    // Parent side of both declared relations: LOG_ID in the images and notes records is matched
    // against it.
    IntegerField ID;
    IntegerField BUYDATE; // a day number
    Text<80> TYPE;
    Text<80> MAKE;
    Text<80> MODEL;
    Text<40> COLOR;
    Text<60> CALIBER;
    Text<80> BOUGHTWHERE;
    Text<100> OWNERAPPLIEDINDENTIFIERS;
    Text<20> SERIAL;
    DecimalField PRICE;
    const platform::RecordLayout& layout() const override;
};

struct LogDataImagesRecord final : platform::RecordOf<LogDataImagesRecord> {
    struct Fields {
        enum { ID, LOG_ID, FILENAME, IMG };
    };
    IntegerField ID;
    IntegerField LOG_ID;
    Text<256> FILENAME;
    BlobField IMG;
    const platform::RecordLayout& layout() const override;
};

struct LogDataNotesRecord final : platform::RecordOf<LogDataNotesRecord> {
    struct Fields {
        enum { ID, LOG_ID, NOTE };
    };
    IntegerField ID;
    IntegerField LOG_ID;
    LongText<1024> NOTE;
    const platform::RecordLayout& layout() const override;
};

struct ImagesTempRecord final : platform::RecordOf<ImagesTempRecord> {
    struct Fields {
        enum { ID, FILENAME, IMG };
    };
    IntegerField ID;
    Text<256> FILENAME;
    BlobField IMG;
    const platform::RecordLayout& layout() const override;
};

struct ConfigRecord final : platform::RecordOf<ConfigRecord> {
    struct Fields {
        // ID comes last here, so Fields::ID is 5 for this table and not 0 as in the four records
        // above.
        enum { COMPANY, ADDRESS, CITY, STATE, ZIP, ID };
    };
    Text<40> COMPANY;
    Text<30> ADDRESS;
    Text<20> CITY;
    Text<2> STATE;
    Text<10> ZIP;
    IntegerField ID;
    const platform::RecordLayout& layout() const override;
};

struct TypeRecord final : platform::RecordOf<TypeRecord> {
    struct Fields {
        enum { TYPE };
    };
    // As wide as LogDataRecord::TYPE. The five single-column records below match their LogData
    // columns too, so a width changed on one side must change on the other to keep values
    // interchangeable.
    Text<80> TYPE;
    const platform::RecordLayout& layout() const override;
};

struct MakeRecord final : platform::RecordOf<MakeRecord> {
    struct Fields {
        enum { MAKE };
    };
    Text<80> MAKE;
    const platform::RecordLayout& layout() const override;
};

struct ModelRecord final : platform::RecordOf<ModelRecord> {
    struct Fields {
        enum { MODEL };
    };
    Text<80> MODEL;
    const platform::RecordLayout& layout() const override;
};

struct CaliberRecord final : platform::RecordOf<CaliberRecord> {
    struct Fields {
        enum { CALIBER };
    };
    Text<60> CALIBER;
    const platform::RecordLayout& layout() const override;
};

struct BoughtWhereRecord final : platform::RecordOf<BoughtWhereRecord> {
    struct Fields {
        enum { BOUGHTWHERE };
    };
    Text<80> BOUGHTWHERE;
    const platform::RecordLayout& layout() const override;
};

struct ColorRecord final : platform::RecordOf<ColorRecord> {
    struct Fields {
        enum { COLOR };
    };
    Text<40> COLOR;
    const platform::RecordLayout& layout() const override;
};

// Key numbers, in declaration order (index into the declaration's keys).
struct LogDataKeys {
    // This is not the field order: LOG_BOUGHTWHERE is key 1 while BOUGHTWHERE is field 7.
    enum { LOG_ID, LOG_BOUGHTWHERE, LOG_TYPE, LOG_MODEL, LOG_MAKE, LOG_CALIBER, LOG_COLOR };
};
struct LogDataImagesKeys {
    // LOGN_LOGID is 1 here and in LogDataNotesKeys; the enclosing structs keep the equal names
    // apart, and the relation list passes each as its child key.
    enum { LOGI_PK, LOGN_LOGID };
};
struct LogDataNotesKeys {
    enum { LOGN_PK, LOGN_LOGID };
};

// TableInstance takes these as function pointers of one exact type, so all keep an empty parameter
// list and a const reference result.
const platform::TableDeclaration& LogDataDeclaration();
const platform::TableDeclaration& LogDataImagesDeclaration();
const platform::TableDeclaration& LogDataNotesDeclaration();
const platform::TableDeclaration& ImagesTempDeclaration();
const platform::TableDeclaration& ConfigDeclaration();
const platform::TableDeclaration& TypeDeclaration();
const platform::TableDeclaration& MakeDeclaration();
const platform::TableDeclaration& ModelDeclaration();
const platform::TableDeclaration& CaliberDeclaration();
const platform::TableDeclaration& BoughtWhereDeclaration();
const platform::TableDeclaration& ColorDeclaration();

} // namespace dictionary
