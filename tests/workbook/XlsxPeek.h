#pragma once
// Reads .xlsx files for tests, independently of the workbook layer (libzip and QXmlStreamReader),
// writes small zip fixtures, and runs openpyxl scripts when python3-openpyxl is installed.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace xlsxpeek {

QStringList entryNames(const QString& path);
// The uncompressed content of an entry; found says whether it exists.
QByteArray entry(const QString& path, const QString& name, bool* found = nullptr);
// Writes a zip with these entries in this order, deflated.
bool writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts);

struct Cell {
    QString type;  // the t attribute ("" for a number)
    QString value; // the text of a string (shared strings resolved, _xHHHH_ undone), else <v>
    int style = 0;
};
struct Column {
    int min = 0;
    int max = 0;
    double width = 0;
    bool hasWidth = false;
    bool customWidth = false;
    int style = 0;
    bool hasStyle = false;
};
struct Sheet {
    bool ok = false;
    QString part;
    QString dimension;
    QMap<QString, Cell> cells; // by reference, "B3"
    QStringList cellOrder;     // references in document order
    QList<int> rowOrder;       // row numbers in document order
    QList<Column> cols;
};
struct Style {
    int numFmtId = 0;
    QString fontName;
    double fontSize = 0;
    bool bold = false;
    QString horizontal;
};

using Parts = QList<QPair<QString, QByteArray>>;
// A small hand-made workbook: sheet "Data" (xl/worksheets/sheet1.xml, given), styles, shared strings
// "first" and "second", a calculation chain naming C3 and the defined name "Keep".
Parts handMadeParts(const QByteArray& sheetXml);
void setPart(Parts& parts, const QString& name, const QByteArray& data);
bool writeZip(const QString& path, const Parts& parts, bool stored);

QStringList sheetNames(const QString& path);
Sheet readSheet(const QString& path, const QString& sheetName);
Style style(const QString& path, int xfIndex);
// The width of a column as stored (its <col>), or -1 when no <col> covers it.
double storedWidth(const Sheet& sheet, int column1);

// True when /usr/bin/python3 can import openpyxl.
bool haveOpenpyxl();
struct PythonResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
PythonResult runPython(const QString& script, const QStringList& args = {});
// The workbook as openpyxl reads it: {"epoch1904", "names": {name: text}, "sheets": [{"name",
// "cells": {ref: {"value", "format", "font", "size", "bold", "align"}}, "widths": {letter: {min, max,
// width}}, "merged": [...]}]}; dates come as ISO text. An empty object when openpyxl failed.
QJsonObject openpyxlDump(const QString& path, QByteArray* error = nullptr);
// The sheet of that name in a dump.
QJsonObject dumpSheet(const QJsonObject& dump, const QString& name);

} // namespace xlsxpeek
