/* The interface between Kestrova and the export library Taburex: the parameter group, the two queues
 * and the one exported function. Plain C, laid down to the byte, so that any C or C++ caller can use it. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Texts in the group and the queues are bytes. The library reads them as UTF-8; a byte that is not
 * part of a valid UTF-8 sequence is read as Windows-1252, so callers that still hold ANSI texts keep
 * working. Texts the library writes back (path, sheet name) are UTF-8, cut on a character boundary.
 * A fixed text ("text n") is n bytes padded with spaces; the library also stops at a NUL byte. */

#pragma pack(push, 1)

/* The parameter group: 928 bytes, no padding, integers little-endian. Row and column fields are
 * 1-based; the library takes a value below 1 as 1 and leaves the field as the caller set it. */
typedef struct LIBXLEXPORTGRP_TYPE {
    char PINOUT_XLSFILENAME[256]; /* in: workbook path, blank = ask; out: path written */
    char PINOUT_SHEETNAME[31];    /* in: sheet to write; out: see the library's rules */
    char PIN_TITLE[200];
    int32_t PIN_TITLEROW;
    int32_t PIN_TITLECOL;
    char PIN_SUBTITLE[200];
    int32_t PIN_SUBTITLEROW;
    int32_t PIN_SUBTITLECOL;
    char PIN_SUBTITLE2[200];
    int32_t PIN_SUBTITLEROW2;
    int32_t PIN_SUBTITLECOL2;
    int32_t PIN_DATAROWINITIAL;     /* the heading row; data rows follow below it */
    int32_t PIN_DATACOLUMNINITIAL;  /* position of the first header entry written */
    uint8_t PIN_OPENAFTEREXPORTING; /* 1: open the workbook after saving it */
    int32_t POUT_LASTDATAROW;
    int32_t POUT_LASTDATACOL;
} LIBXLEXPORTGRP_TYPE;

/* One header entry (ExportHeaderList, 123 bytes): one per sheet column. */
typedef struct LIBXLEXPORT_HEADERENTRY {
    int16_t LXLHL_COLNUMBER;    /* field 1: sort key of the column */
    char LXLHL_HEADERTEXT[100]; /* field 2: NUL-terminated heading */
    char LXLHL_PICTURE[20];     /* field 3: NUL-terminated picture, e.g. "@S80", "@N-14.2", "@D17" */
    uint8_t LXLHL_ALIGNHORIZ;   /* field 4: 1 left, 2 centre, 3 right, other: leave alone */
} LIBXLEXPORT_HEADERENTRY;

/* One data entry (ExportDataList, 4000 bytes): field k is LXLDL_COL[k - 1], NUL-terminated. */
typedef struct LIBXLEXPORT_DATAENTRY {
    char LXLDL_COL[20][200];
} LIBXLEXPORT_DATAENTRY;

#pragma pack(pop)

/* How a queue field is stored. */
enum {
    LIBXLEXPORT_FIELD_SHORT = 1, /* int16_t */
    LIBXLEXPORT_FIELD_LONG = 2,  /* int32_t */
    LIBXLEXPORT_FIELD_BYTE = 3,  /* uint8_t */
    LIBXLEXPORT_FIELD_CTEXT = 4, /* NUL-terminated text in `size` bytes */
    LIBXLEXPORT_FIELD_TEXT = 5   /* space-padded text of `size` bytes */
};

/* One entry of a field table: where field number i + 1 sits inside an entry. */
typedef struct LIBXLEXPORT_FIELD {
    uint32_t offset;
    uint32_t size;
    uint32_t kind; /* LIBXLEXPORT_FIELD_... */
} LIBXLEXPORT_FIELD;

/* A queue as it crosses the boundary: entryCount entries of entrySize bytes each, one after the
 * other at `entries`, and the table by which the library finds field number n (fields[n - 1]).
 * The library reads the header queue's fields 1 to 4 and data field k for sheet column k. */
typedef struct LIBXLEXPORT_QUEUE {
    uint32_t entryCount;
    uint32_t entrySize;
    void* entries;
    uint32_t fieldCount;
    const LIBXLEXPORT_FIELD* fields;
} LIBXLEXPORT_QUEUE;

/* Field tables of the two entry layouts above, for initialising a static array:
 *   static const LIBXLEXPORT_FIELD headerFields[] = LIBXLEXPORT_HEADER_FIELDS; */
/* clang-format off */
#define LIBXLEXPORT_HEADER_FIELDS                                                                            \
    {{0, 2, LIBXLEXPORT_FIELD_SHORT}, {2, 100, LIBXLEXPORT_FIELD_CTEXT},                                     \
     {102, 20, LIBXLEXPORT_FIELD_CTEXT}, {122, 1, LIBXLEXPORT_FIELD_BYTE}}
#define LIBXLEXPORT_HEADER_FIELD_COUNT 4

#define LIBXLEXPORT_DATA_FIELD(k) {200u * ((k) - 1u), 200u, LIBXLEXPORT_FIELD_CTEXT}
#define LIBXLEXPORT_DATA_FIELDS                                                                              \
    {LIBXLEXPORT_DATA_FIELD(1),  LIBXLEXPORT_DATA_FIELD(2),  LIBXLEXPORT_DATA_FIELD(3),                      \
     LIBXLEXPORT_DATA_FIELD(4),  LIBXLEXPORT_DATA_FIELD(5),  LIBXLEXPORT_DATA_FIELD(6),                      \
     LIBXLEXPORT_DATA_FIELD(7),  LIBXLEXPORT_DATA_FIELD(8),  LIBXLEXPORT_DATA_FIELD(9),                      \
     LIBXLEXPORT_DATA_FIELD(10), LIBXLEXPORT_DATA_FIELD(11), LIBXLEXPORT_DATA_FIELD(12),                     \
     LIBXLEXPORT_DATA_FIELD(13), LIBXLEXPORT_DATA_FIELD(14), LIBXLEXPORT_DATA_FIELD(15),                     \
     LIBXLEXPORT_DATA_FIELD(16), LIBXLEXPORT_DATA_FIELD(17), LIBXLEXPORT_DATA_FIELD(18),                     \
     LIBXLEXPORT_DATA_FIELD(19), LIBXLEXPORT_DATA_FIELD(20)}
/* clang-format on */
#define LIBXLEXPORT_DATA_FIELD_COUNT 20

/* The result text is never longer than this many bytes, so a buffer of LIBXLEXPORT_RESULT_MAX + 1
 * bytes always holds it whole. */
#define LIBXLEXPORT_RESULT_MAX 250

/* The library is built with hidden symbols; this one is exported by name. */
#define LIBXLEXPORT_API __attribute__((visibility("default")))

/* Writes a workbook from the group and the queues. The result text ("" when the workbook was written,
 * "Cancelled", or an error text) is copied into result, cut to resultSize - 1 bytes and always
 * NUL-terminated when resultSize > 0; result may be NULL when resultSize is 0. Returns the length of
 * the whole result text, as snprintf does: 0 means the workbook was written. The header queue is left
 * ordered by its field 1; the data queue is only read. Nothing the library allocates outlives the call,
 * and it keeps no state between calls; calls on one group must not overlap. */
LIBXLEXPORT_API size_t LibXLExportXLS(LIBXLEXPORTGRP_TYPE* group, LIBXLEXPORT_QUEUE* headerQueue,
                                      const LIBXLEXPORT_QUEUE* dataQueue, char* result, size_t resultSize);

/* The layout checks, in both languages. */
#ifdef __cplusplus
#define LIBXLEXPORT_ASSERT(cond, text) static_assert(cond, text)
#else
#define LIBXLEXPORT_ASSERT(cond, text) _Static_assert(cond, text)
#endif

LIBXLEXPORT_ASSERT(sizeof(LIBXLEXPORTGRP_TYPE) == 928, "group size");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, PINOUT_XLSFILENAME) == 0, "PINOUT_XLSFILENAME");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, PINOUT_SHEETNAME) == 256, "PINOUT_SHEETNAME");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, PIN_TITLE) == 287, "PIN_TITLE");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, PIN_TITLEROW) == 487, "PIN_TITLEROW");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, PIN_TITLECOL) == 491, "PIN_TITLECOL");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, PIN_SUBTITLE) == 495, "PIN_SUBTITLE");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, PIN_SUBTITLEROW) == 695, "PIN_SUBTITLEROW");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, PIN_SUBTITLECOL) == 699, "PIN_SUBTITLECOL");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, PIN_SUBTITLE2) == 703, "PIN_SUBTITLE2");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, PIN_SUBTITLEROW2) == 903, "PIN_SUBTITLEROW2");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, PIN_SUBTITLECOL2) == 907, "PIN_SUBTITLECOL2");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, PIN_DATAROWINITIAL) == 911, "PIN_DATAROWINITIAL");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, PIN_DATACOLUMNINITIAL) == 915, "PIN_DATACOLUMNINITIAL");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, PIN_OPENAFTEREXPORTING) == 919, "PIN_OPENAFTEREXPORTING");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, POUT_LASTDATAROW) == 920, "POUT_LASTDATAROW");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORTGRP_TYPE, POUT_LASTDATACOL) == 924, "POUT_LASTDATACOL");

LIBXLEXPORT_ASSERT(sizeof(LIBXLEXPORT_HEADERENTRY) == 123, "header entry size");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORT_HEADERENTRY, LXLHL_COLNUMBER) == 0, "LXLHL_COLNUMBER");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORT_HEADERENTRY, LXLHL_HEADERTEXT) == 2, "LXLHL_HEADERTEXT");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORT_HEADERENTRY, LXLHL_PICTURE) == 102, "LXLHL_PICTURE");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORT_HEADERENTRY, LXLHL_ALIGNHORIZ) == 122, "LXLHL_ALIGNHORIZ");

LIBXLEXPORT_ASSERT(sizeof(LIBXLEXPORT_DATAENTRY) == 4000, "data entry size");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORT_DATAENTRY, LXLDL_COL[0]) == 0, "LXLDL_COL1");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORT_DATAENTRY, LXLDL_COL[1]) == 200, "LXLDL_COL2");
LIBXLEXPORT_ASSERT(offsetof(LIBXLEXPORT_DATAENTRY, LXLDL_COL[19]) == 3800, "LXLDL_COL20");

#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__)
LIBXLEXPORT_ASSERT(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the group's integers are little-endian");
#endif

#undef LIBXLEXPORT_ASSERT

#ifdef __cplusplus
}
#endif
