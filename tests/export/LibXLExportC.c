/* LibXLExportXLS called from a plain C program, without any Qt application: it names its file, so no
 * dialog is needed; a blank name with no display to open gives "Cancelled", since no one can be asked. */
#include "export/LibXLExport.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int failures = 0;
/* Reports the failed condition and carries on, so one run shows every failure; the count decides
   the exit code. The do/while makes it a single statement, usable in an unbraced if. */
#define CHECK(cond)                                                                                          \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                         \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)

/* Space-padded with no terminator; text as long as the field fills it completely, and longer text
   is cut. */
static void setFixed(char* field, size_t size, const char* text) {
    size_t n = strlen(text);
    memset(field, ' ', size);
    memcpy(field, text, n < size ? n : size);
}

static void setCText(char* field, size_t size, const char* text) {
    /* Zeroing first and copying at most size - 1 bytes keeps the last byte zero, which strncpy
       alone does not ensure for long text. */
    memset(field, 0, size);
    strncpy(field, text, size - 1);
}

int main(void) {
    /* A writable array, because mkdtemp replaces the X characters in place. */
    char folder[] = "/tmp/taburex-c-XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    char path[200], written[210];
    /* The name is given without an extension; the second string is the name the export should hand
       back. */
    snprintf(path, sizeof path, "%s/from-c", folder);
    snprintf(written, sizeof written, "%s.xlsx", path);

    LIBXLEXPORTGRP_TYPE group;
    /* Leaves the sheet name blank, so the call has to supply one; the numbers are then set one by
       one. */
    memset(&group, ' ', sizeof group);
    group.PIN_TITLEROW = 1;
    group.PIN_TITLECOL = 2;
    group.PIN_SUBTITLEROW = group.PIN_SUBTITLECOL = 0;
    group.PIN_SUBTITLEROW2 = group.PIN_SUBTITLECOL2 = 0;
    group.PIN_DATAROWINITIAL = 3;
    group.PIN_DATACOLUMNINITIAL = 1;
    group.PIN_OPENAFTEREXPORTING = 0;
    group.POUT_LASTDATAROW = group.POUT_LASTDATACOL = 0;
    setFixed(group.PINOUT_XLSFILENAME, sizeof group.PINOUT_XLSFILENAME, path);
    setFixed(group.PIN_TITLE, sizeof group.PIN_TITLE, "Inventory List");

    LIBXLEXPORT_HEADERENTRY headers[2];
    memset(headers, 0, sizeof headers);
    /* Column 2 is deliberately queued before column 1, so the later check can see that the call
       reorders the entries. */
    headers[0].LXLHL_COLNUMBER = 2;
    setCText(headers[0].LXLHL_HEADERTEXT, sizeof headers[0].LXLHL_HEADERTEXT, "Price");
    setCText(headers[0].LXLHL_PICTURE, sizeof headers[0].LXLHL_PICTURE, "@N-14.2");
    headers[0].LXLHL_ALIGNHORIZ = 3;
    headers[1].LXLHL_COLNUMBER = 1;
    setCText(headers[1].LXLHL_HEADERTEXT, sizeof headers[1].LXLHL_HEADERTEXT, "Type");
    setCText(headers[1].LXLHL_PICTURE, sizeof headers[1].LXLHL_PICTURE, "@S80");
    headers[1].LXLHL_ALIGNHORIZ = 1;

    /* Zeroed memory makes every field not set below an empty string. */
    LIBXLEXPORT_DATAENTRY* rows = calloc(3, sizeof *rows);
    for (int r = 0; r < 3; ++r) {
        char price[16];
        snprintf(price, sizeof price, "%d.25", r + 1);
        /* Fields are indexed by column number minus one: index 0 is "Type" and index 1 is "Price",
           whatever the order of the header entries. */
        setCText(rows[r].LXLDL_COL[0], 200, "Rifle");
        setCText(rows[r].LXLDL_COL[1], 200, price);
    }

    static const LIBXLEXPORT_FIELD headerFields[] = LIBXLEXPORT_HEADER_FIELDS;
    static const LIBXLEXPORT_FIELD dataFields[] = LIBXLEXPORT_DATA_FIELDS;
    LIBXLEXPORT_QUEUE headerQueue = {2, sizeof(LIBXLEXPORT_HEADERENTRY), headers,
                                     LIBXLEXPORT_HEADER_FIELD_COUNT, headerFields};
    LIBXLEXPORT_QUEUE dataQueue = {3, sizeof(LIBXLEXPORT_DATAENTRY), rows, LIBXLEXPORT_DATA_FIELD_COUNT,
                                   dataFields};

    char result[LIBXLEXPORT_RESULT_MAX + 1];
    /* Filled with a non-zero byte, so the terminator checked below must have been written by the
       call. */
    memset(result, 'x', sizeof result);
    size_t length = LibXLExportXLS(&group, &headerQueue, &dataQueue, result, sizeof result);
    CHECK(length == 0);
    CHECK(result[0] == '\0');
    CHECK(strncmp(group.PINOUT_XLSFILENAME, written, strlen(written)) == 0);
    /* The returned name is still padded with spaces, not terminated. */
    CHECK(group.PINOUT_XLSFILENAME[strlen(written)] == ' ');
    CHECK(strncmp(group.PINOUT_SHEETNAME, "Sheet 1", 7) == 0);
    /* Headings are in row 3 and the three records in rows 4 to 6, so 7 is the row after the last
       record; likewise 3 is the column after the two used. */
    CHECK(group.POUT_LASTDATAROW == 7);
    CHECK(group.POUT_LASTDATACOL == 3);
    CHECK(headers[0].LXLHL_COLNUMBER == 1 && headers[1].LXLHL_COLNUMBER == 2); /* left ordered */

    FILE* file = fopen(written, "rb");
    CHECK(file != NULL);
    if (file) {
        unsigned char magic[4] = {0};
        CHECK(fread(magic, 1, 4, file) == 4);
        /* An .xlsx workbook is a ZIP package, which starts with these four bytes. */
        CHECK(magic[0] == 'P' && magic[1] == 'K' && magic[2] == 3 && magic[3] == 4);
        fclose(file);
    }

    /* No name, no Qt application and no display: no one to ask, so "Cancelled", and the group is untouched.
     */
    setFixed(group.PINOUT_XLSFILENAME, sizeof group.PINOUT_XLSFILENAME, "");
    /* Taken after the name is blanked, so the comparison covers only what the call itself changes. */
    LIBXLEXPORTGRP_TYPE before = group;
    char small[4];
    length = LibXLExportXLS(&group, &headerQueue, &dataQueue, small, sizeof small);
    /* The full length of "Cancelled" is returned even though four bytes hold just "Can" and the
       terminator; a caller can detect the cut by comparing length with size. */
    CHECK(length == 9);
    CHECK(strcmp(small, "Can") == 0);
    CHECK(memcmp(&before, &group, sizeof group) == 0);
    /* With no buffer and size 0 the call still reports the length. */
    CHECK(LibXLExportXLS(&group, &headerQueue, &dataQueue, NULL, 0) == 9);

    /* A malformed queue is refused, not read. */
    LIBXLEXPORT_QUEUE broken = dataQueue;
    /* The count stays at 3, so the queue claims entries it has no address for. */
    broken.entries = NULL;
    /* The name is set again so that the call cannot end as "Cancelled" for a blank one. */
    setFixed(group.PINOUT_XLSFILENAME, sizeof group.PINOUT_XLSFILENAME, path);
    length = LibXLExportXLS(&group, &headerQueue, &broken, result, sizeof result);
    CHECK(length > 0 && strstr(result, "invalid export parameters") != NULL);

    free(rows);
    /* The workbook goes first, since rmdir removes only an empty folder. */
    unlink(written);
    rmdir(folder);
    if (failures)
        fprintf(stderr, "%d checks failed\n", failures);
    return failures ? 1 : 0;
}
