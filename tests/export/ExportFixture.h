/*
 * Holds one set of export inputs and hands it to taburex::writeWorkbook. The setters fill the
 * fixed-width group, addHeader and addRow append zero-terminated entries to two vectors, and
 * buildQueues describes those vectors by count, entry size, address and field table. The queues
 * only point into the vectors, so buildQueues must follow the last added entry; run does this
 * itself, while a test that passes the queues on directly calls it first.
 */
#pragma once
// Builds the export group and the two queues as a caller does, and runs the writer on them.

#include "export/LibXLExport.h"
#include "export/WorkbookWriter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstring>
#include <vector>

class ExportFixture {
public:
    ExportFixture() {
        std::memset(&group, ' ', sizeof group); // texts blank
        // The fill above also put 0x20 into every byte of the numbers, so each has to be zeroed
        // after it.
        group.PIN_TITLEROW = group.PIN_TITLECOL = 0;
        group.PIN_SUBTITLEROW = group.PIN_SUBTITLECOL = 0;
        group.PIN_SUBTITLEROW2 = group.PIN_SUBTITLECOL2 = 0;
        group.PIN_DATAROWINITIAL = group.PIN_DATACOLUMNINITIAL = 0;
        group.PIN_OPENAFTEREXPORTING = 0;
        group.POUT_LASTDATAROW = group.POUT_LASTDATACOL = 0;
    }

    // Pads with spaces and writes no terminator: "abc" in a 31-byte field leaves 28 spaces. Longer
    // text is cut by bytes, not characters.
    static void setText(char* field, std::size_t size, const QByteArray& bytes) {
        std::memset(field, ' ', size);
        std::memcpy(field, bytes.constData(), std::min<std::size_t>(size, std::size_t(bytes.size())));
    }
    // Copies at most size - 1 bytes, so a zero always remains: a 200-byte field takes 199. The
    // size must be at least 1, or the subtraction wraps.
    static void setCText(char* field, std::size_t size, const QByteArray& bytes) {
        std::memset(field, 0, size);
        std::memcpy(field, bytes.constData(), std::min<std::size_t>(size - 1, std::size_t(bytes.size())));
    }
    // Drops only trailing spaces, so an all-blank field reads as empty and a name that itself ends
    // in a space loses it.
    static QString text(const char* field, std::size_t size) {
        QByteArray b(field, qsizetype(size));
        while (b.endsWith(' '))
            b.chop(1);
        return QString::fromUtf8(b);
    }

    void setPath(const QString& path) { setText(group.PINOUT_XLSFILENAME, 256, path.toUtf8()); }
    void setSheet(const QString& name) { setText(group.PINOUT_SHEETNAME, 31, name.toUtf8()); }
    QString path() const { return text(group.PINOUT_XLSFILENAME, 256); }
    QString sheet() const { return text(group.PINOUT_SHEETNAME, 31); }
    void setTitle(const QByteArray& title, int row, int col) {
        setText(group.PIN_TITLE, 200, title);
        group.PIN_TITLEROW = row;
        group.PIN_TITLECOL = col;
    }
    void setSubtitles(const QByteArray& first, int row, int col, const QByteArray& second, int row2,
                      int col2) {
        setText(group.PIN_SUBTITLE, 200, first);
        group.PIN_SUBTITLEROW = row;
        group.PIN_SUBTITLECOL = col;
        setText(group.PIN_SUBTITLE2, 200, second);
        group.PIN_SUBTITLEROW2 = row2;
        group.PIN_SUBTITLECOL2 = col2;
    }
    // The row is that of the headings, with records starting below: setData(3, 1) puts the first
    // record's first field in A4.
    void setData(int headingRow, int firstColumn) {
        group.PIN_DATAROWINITIAL = headingRow;
        group.PIN_DATACOLUMNINITIAL = firstColumn;
    }

    void addHeader(int number, const QByteArray& heading, const QByteArray& picture, int align) {
        LIBXLEXPORT_HEADERENTRY e;
        std::memset(&e, 0, sizeof e);
        e.LXLHL_COLNUMBER = std::int16_t(number);
        setCText(e.LXLHL_HEADERTEXT, sizeof e.LXLHL_HEADERTEXT, heading);
        setCText(e.LXLHL_PICTURE, sizeof e.LXLHL_PICTURE, picture);
        e.LXLHL_ALIGNHORIZ = std::uint8_t(align);
        headers.push_back(e);
    }
    // Field k of the row is fields[k - 1]; the others stay blank.
    void addRow(const QList<QByteArray>& fields) {
        LIBXLEXPORT_DATAENTRY e;
        std::memset(&e, 0, sizeof e);
        // Fields past the twentieth are dropped, as an entry has no room for them.
        for (int k = 0; k < fields.size() && k < 20; ++k)
            setCText(e.LXLDL_COL[k], 200, fields[k]);
        rows.push_back(e);
    }

    void buildQueues() {
        headerQueue = {std::uint32_t(headers.size()), sizeof(LIBXLEXPORT_HEADERENTRY), headers.data(),
                       LIBXLEXPORT_HEADER_FIELD_COUNT, headerFields};
        dataQueue = {std::uint32_t(rows.size()), sizeof(LIBXLEXPORT_DATAENTRY), rows.data(),
                     LIBXLEXPORT_DATA_FIELD_COUNT, dataFields};
    }
    QString run(const taburex::ExportServices& services = {}) {
        buildQueues();
        return taburex::writeWorkbook(&group, &headerQueue, &dataQueue, services);
    }

    // Copies the bytes, so a snapshot taken before a call can be compared with one taken after it.
    QByteArray groupBytes() const { return QByteArray(reinterpret_cast<const char*>(&group), sizeof group); }
    QByteArray headerBytes() const {
        return QByteArray(reinterpret_cast<const char*>(headers.data()),
                          qsizetype(headers.size() * sizeof(LIBXLEXPORT_HEADERENTRY)));
    }

    LIBXLEXPORTGRP_TYPE group;
    std::vector<LIBXLEXPORT_HEADERENTRY> headers;
    std::vector<LIBXLEXPORT_DATAENTRY> rows;
    LIBXLEXPORT_QUEUE headerQueue{};
    LIBXLEXPORT_QUEUE dataQueue{};
    static constexpr LIBXLEXPORT_FIELD headerFields[] = LIBXLEXPORT_HEADER_FIELDS;
    static constexpr LIBXLEXPORT_FIELD dataFields[] = LIBXLEXPORT_DATA_FIELDS;
};
