/*
 * Follows the package structure of an .xlsx file from the root relationships to the workbook part,
 * then to a sheet's part, and turns the XML found there into plain structs that tests can compare.
 * Lookups by path keep no open archive between them: each one reopens the zip through entry(), so
 * they can be called in any order and see the file as it is on disk at that moment. A second group
 * builds packages from in-memory part lists, and a third runs Python in a child process and hands
 * its JSON back as a dump.
 */
#include "tests/workbook/XlsxPeek.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QXmlStreamReader>
#include <zip.h>

namespace xlsxpeek {
namespace {

// The sheet's id attribute is looked up by this namespace rather than by the prefix "r", because a
// workbook may bind the namespace to another prefix.
const QString RelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Turns a relationship target into a zip entry name. With folder "xl/", "worksheets/sheet1.xml"
// becomes "xl/worksheets/sheet1.xml", while "/xl/styles.xml" counts from the package root and
// becomes "xl/styles.xml". With folder "xl/worksheets/", "../media/a.png" becomes
// "xl/media/a.png".
QString resolve(const QString& folder, const QString& target) {
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : folder + target;
    QStringList out;
    for (const QString& s : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (s == QLatin1String(".."))
            out.removeLast();
        else if (s != QLatin1String("."))
            out.append(s);
    }
    return out.join(QLatin1Char('/'));
}

// Keeps the trailing slash, since resolve() and relsOf() append to the result directly:
// "xl/workbook.xml" gives "xl/". A part at the root gives an empty string.
QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// The relationships of a part sit in a _rels folder beside it, so "xl/workbook.xml" maps to
// "xl/_rels/workbook.xml.rels".
QString relsOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return folderOf(part) + QLatin1String("_rels/") + part.mid(slash + 1) + QLatin1String(".rels");
}

// Maps relationship id to entry name. Targets are relative to the folder of the part that owns
// them, not to the folder of the .rels file. If an id is repeated, the last one wins.
QMap<QString, QString> relationships(const QString& path, const QString& part) {
    QMap<QString, QString> out;
    QXmlStreamReader xml(entry(path, relsOf(part)));
    // atEnd() also turns true after a parse error, so a missing or malformed part ends the loop
    // with whatever was collected up to then. The other reader loops depend on this too.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship"))
            out[xml.attributes().value(QLatin1String("Id")).toString()] =
                resolve(folderOf(part), xml.attributes().value(QLatin1String("Target")).toString());
    }
    return out;
}

// Finds the workbook through the package relationships instead of assuming "xl/workbook.xml". Only
// the tail of Type is compared, so the namespace in front of it does not matter. The result is
// empty when no relationship matches.
QString workbookPart(const QString& path) {
    QXmlStreamReader xml(entry(path, QStringLiteral("_rels/.rels")));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") &&
            xml.attributes().value(QLatin1String("Type")).endsWith(QLatin1String("/officeDocument")))
            return resolve(QString(), xml.attributes().value(QLatin1String("Target")).toString());
    }
    return {};
}

// name -> relationship id
QList<QPair<QString, QString>> sheetList(const QString& path) {
    // A list rather than a map, so the order of the workbook's sheet elements and any repeated
    // names survive.
    QList<QPair<QString, QString>> out;
    QXmlStreamReader xml(entry(path, workbookPart(path)));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("sheet"))
            out.append({xml.attributes().value(QLatin1String("name")).toString(),
                        xml.attributes().value(RelNs, QLatin1String("id")).toString()});
    }
    return out;
}

// Undoes the _xHHHH_ escapes of the spreadsheet format.
QString unescape(const QString& s) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // An escape takes seven characters, from i to i + 6, so i + 6 must still be a valid index
        // before the closing underscore is checked.
        if (s.at(i) == QLatin1Char('_') && i + 6 < s.size() && s.at(i + 1) == QLatin1Char('x') &&
            s.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const uint code = s.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out.append(QChar(char16_t(code)));
                // Together with the loop's own ++i this moves seven characters on. Decoded text is
                // not scanned again: "_x005F_x000A_" yields "_" and then the literal "x000A_",
                // which gives the text "_x000A_" and not a line break.
                i += 6;
                continue;
            }
        }
        // Anything that is not a complete escape with a hexadecimal code is copied unchanged, so a
        // lone underscore stays as it is.
        out.append(s.at(i));
    }
    return out;
}

// The position in the result is the index that cells of type "s" store, so an entry is appended
// for each closing si, even an empty one. Rich text splits a string into several t elements, which
// are joined before unescaping. A workbook without this part gives an empty list.
QStringList sharedStrings(const QString& path) {
    QStringList out;
    bool found = false;
    QXmlStreamReader xml(entry(path, QStringLiteral("xl/sharedStrings.xml"), &found));
    QString current;
    while (found && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            current.clear();
        else if (xml.isStartElement() && xml.name() == QLatin1String("t"))
            current += xml.readElementText();
        else if (xml.isEndElement() && xml.name() == QLatin1String("si"))
            out.append(unescape(current));
    }
    return out;
}

} // namespace

// Names come in the order of the archive's directory. An archive that cannot be opened gives an
// empty list, the same as one without entries.
QStringList entryNames(const QString& path) {
    QStringList out;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (!za)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        out.append(QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0)));
    // Closes the archive without writing anything back, which is all a read-only handle needs.
    zip_discard(za);
    return out;
}

// The name is matched without regard to case. found becomes true only after the full uncompressed
// size has been read, so it is also false when the archive cannot be opened or the read falls
// short; a zero-length entry counts as found.
QByteArray entry(const QString& path, const QString& name, bool* found) {
    if (found)
        *found = false;
    QByteArray out;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (!za)
        return out;
    zip_stat_t st;
    if (zip_stat(za, name.toUtf8().constData(), ZIP_FL_NOCASE, &st) == 0) {
        if (zip_file_t* f = zip_fopen_index(za, st.index, 0)) {
            out.resize(qsizetype(st.size));
            if (zip_fread(f, out.data(), st.size) == zip_int64_t(st.size) && found)
                *found = true;
            zip_fclose(f);
        }
    }
    zip_discard(za);
    return out;
}

// Passing false leaves libzip's default compression method in place.
bool writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts) {
    return writeZip(path, parts, false);
}

bool writeZip(const QString& path, const Parts& parts, bool stored) {
    QFile::remove(path);
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    if (!za)
        return false;
    // zip_source_buffer() does not copy its data, and the entries are compressed and written only
    // in zip_close(). These references keep the bytes alive until then. Growing the list moves the
    // QByteArray objects but not the character data they point to.
    QList<QByteArray> keep = {};
    for (const auto& [name, data] : parts) {
        keep.append(data);
        zip_source_t* src =
            zip_source_buffer(za, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        // On success the archive takes ownership of the source. On failure it still belongs to the
        // caller, which is why the error branch frees it before discarding the archive.
        const zip_int64_t index = zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        if (stored)
            zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // The file is actually written here, so a full disk or an unwritable folder shows up as a
    // failure at this point.
    return zip_close(za) == 0;
}

Parts handMadeParts(const QByteArray& sheetXml) {
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    return {
        {QStringLiteral("[Content_Types].xml"),
         decl +
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
             "<Override PartName=\"/xl/calcChain.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
             "</Types>"},
        {QStringLiteral("_rels/.rels"),
         decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                "Target=\"xl/workbook.xml\"/>"
                "</Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         decl +
             "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><workbookPr/>"
             "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
             "<definedNames><definedName name=\"Keep\">Data!$A$1</definedName></definedNames><calcPr "
             "calcId=\"0\"/></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet1.xml\"/>"
                "<Relationship Id=\"rId2\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                "Target=\"styles.xml\"/>"
                "<Relationship Id=\"rId3\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                "Target=\"sharedStrings.xml\"/>"
                "<Relationship Id=\"rId4\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain\" "
                "Target=\"calcChain.xml\"/>"
                "</Relationships>"},
        {QStringLiteral("xl/styles.xml"),
         decl + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
                "patternType=\"gray125\"/></fill></fills>"
                "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                "borderId=\"0\"/></cellStyleXfs>"
                "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
                "xfId=\"0\"/></cellXfs>"
                "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
                "builtinId=\"0\"/></cellStyles></styleSheet>"},
        {QStringLiteral("xl/sharedStrings.xml"),
         decl + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\" "
                "uniqueCount=\"2\">"
                "<si><t>first</t></si><si><t>second</t></si></sst>"},
        {QStringLiteral("xl/calcChain.xml"),
         decl + "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><c r=\"C3\" "
                "i=\"1\"/></calcChain>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml},
    };
}

// Replaces the first part with exactly this name where it stands, so the entry order of the
// written zip does not change. An unknown name is added at the end, without touching content types
// or relationships.
void setPart(Parts& parts, const QString& name, const QByteArray& data) {
    for (auto& part : parts)
        if (part.first == name) {
            part.second = data;
            return;
        }
    parts.append({name, data});
}

// Names in workbook order; empty when the workbook part cannot be read.
QStringList sheetNames(const QString& path) {
    QStringList out;
    for (const auto& s : sheetList(path))
        out.append(s.first);
    return out;
}

// Goes from sheet name to relationship id to part, then reads that part in one pass. ok stays
// false when the name is unknown, its id has no relationship or the entry cannot be read; in the
// last case part is still filled in.
Sheet readSheet(const QString& path, const QString& sheetName) {
    Sheet sheet;
    const QString wb = workbookPart(path);
    const QMap<QString, QString> rels = relationships(path, wb);
    for (const auto& s : sheetList(path))
        if (s.first == sheetName)
            sheet.part = rels.value(s.second);
    if (sheet.part.isEmpty())
        return sheet;
    bool found = false;
    QXmlStreamReader xml(entry(path, sheet.part, &found));
    if (!found)
        return sheet;
    const QStringList shared = sharedStrings(path);
    // These hold the cell being read. They are reset at each opening c element and stored at its
    // closing one, because type and style come from attributes while the text arrives later from
    // child elements.
    Cell cell;
    QString ref, text;
    bool inCell = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto a = xml.attributes();
            if (xml.name() == QLatin1String("dimension"))
                sheet.dimension = a.value(QLatin1String("ref")).toString();
            else if (xml.name() == QLatin1String("col")) {
                // One col element can span several columns. hasWidth and hasStyle tell a missing
                // attribute from a stored 0, as both convert to 0.
                Column c;
                c.min = a.value(QLatin1String("min")).toInt();
                c.max = a.value(QLatin1String("max")).toInt();
                c.hasWidth = a.hasAttribute(QLatin1String("width"));
                c.width = a.value(QLatin1String("width")).toDouble();
                c.customWidth = a.value(QLatin1String("customWidth")) == QLatin1String("1");
                c.hasStyle = a.hasAttribute(QLatin1String("style"));
                c.style = a.value(QLatin1String("style")).toInt();
                sheet.cols.append(c);
            } else if (xml.name() == QLatin1String("row"))
                sheet.rowOrder.append(a.value(QLatin1String("r")).toInt());
            else if (xml.name() == QLatin1String("c")) {
                inCell = true;
                cell = Cell();
                text.clear();
                ref = a.value(QLatin1String("r")).toString();
                cell.type = a.value(QLatin1String("t")).toString();
                cell.style = a.value(QLatin1String("s")).toInt();
            } else if (inCell && (xml.name() == QLatin1String("t") || xml.name() == QLatin1String("v")))
                text += xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
            inCell = false;
            // For type "s" the text is an index into the shared strings: "1" in the
            // handMadeParts() workbook gives "second". An index past the end gives an empty
            // string. Other types, such as numbers, keep the raw text of v.
            if (cell.type == QLatin1String("s"))
                cell.value = shared.value(text.toInt());
            else if (cell.type == QLatin1String("inlineStr"))
                cell.value = unescape(text);
            else
                cell.value = text;
            // If a reference occurs twice, the map keeps the later cell while cellOrder lists
            // both, so comparing their sizes reveals duplicates.
            sheet.cells.insert(ref, cell);
            sheet.cellOrder.append(ref);
        }
    }
    // A parse error leaves the cells read before it in place, so check ok before relying on the
    // contents.
    sheet.ok = !xml.hasError();
    return sheet;
}

// xfIndex counts from 0 within cellXfs and is the same number as Cell::style. The result joins the
// number format and alignment of that xf with the font it refers to. An index out of range gives a
// default Style.
Style style(const QString& path, int xfIndex) {
    Style out;
    QXmlStreamReader xml(entry(path, QStringLiteral("xl/styles.xml")));
    QList<Style> fonts;
    QList<QPair<int, int>> xfs; // numFmtId, fontId
    QStringList aligns;
    // The enclosing list being read. Element names repeat across the stylesheet: xf also occurs in
    // cellStyleXfs and font also in dxfs, and counting those would shift the indexes that cells
    // and formats use.
    QString section;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto a = xml.attributes();
            const auto name = xml.name();
            if (name == QLatin1String("fonts") || name == QLatin1String("cellXfs") ||
                name == QLatin1String("cellStyleXfs") || name == QLatin1String("dxfs"))
                section = name.toString();
            else if (section == QLatin1String("fonts") && name == QLatin1String("font"))
                fonts.append(Style());
            else if (section == QLatin1String("fonts") && name == QLatin1String("b"))
                fonts.last().bold = a.value(QLatin1String("val")) != QLatin1String("0");
            else if (section == QLatin1String("fonts") && name == QLatin1String("sz"))
                fonts.last().fontSize = a.value(QLatin1String("val")).toDouble();
            else if (section == QLatin1String("fonts") && name == QLatin1String("name"))
                fonts.last().fontName = a.value(QLatin1String("val")).toString();
            else if (section == QLatin1String("cellXfs") && name == QLatin1String("xf")) {
                // xfs and aligns grow together so that one index serves both. The alignment is a
                // child element that may be absent, so an empty entry is added first and filled in
                // if the element follows.
                xfs.append(
                    {a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("fontId")).toInt()});
                aligns.append(QString());
            } else if (section == QLatin1String("cellXfs") && name == QLatin1String("alignment"))
                aligns.last() = a.value(QLatin1String("horizontal")).toString();
        } else if (xml.isEndElement() && xml.name().toString() == section)
            section.clear();
    }
    if (xfIndex < 0 || xfIndex >= xfs.size())
        return out;
    // value() gives a default Style when the font id is out of range. The font must be copied
    // before the next two fields are set, as the assignment overwrites the whole struct.
    const Style font = fonts.value(xfs[xfIndex].second);
    out = font;
    out.numFmtId = xfs[xfIndex].first;
    out.horizontal = aligns[xfIndex];
    return out;
}

// column1 counts from 1 and both ends of a span are included: min 2 and max 4 cover columns B to
// D. The first span that matches decides, and one without a width attribute also gives -1.
double storedWidth(const Sheet& sheet, int column1) {
    for (const Column& c : sheet.cols)
        if (c.min <= column1 && column1 <= c.max)
            return c.hasWidth ? c.width : -1;
    return -1;
}

bool haveOpenpyxl() {
    // The check runs once per process and its answer is kept, so starting Python is paid for only
    // on the first call. A failed start or more than 60 seconds counts as not available.
    static const bool have = [] {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }();
    return have;
}

// With -c, Python puts the first of args in sys.argv[1]. A failed start or a run of more than four
// minutes gives exitCode -1 and no output; a crash also gives -1 but keeps what was printed. The
// call blocks until the process ends or the time is up.
PythonResult runPython(const QString& script, const QStringList& args) {
    PythonResult r;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(240000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace xlsxpeek

namespace xlsxpeek {

// The workbook is loaded with its formulas, so a formula cell shows its formula text and not the
// cached result. Cells without a value are left out even if they are styled. Dates and times are
// turned into text because JSON has no type for them, and merged ranges are sorted to give a
// stable order.
QJsonObject openpyxlDump(const QString& path, QByteArray* error) {
    static const QString script = QStringLiteral(R"PY(
import sys, json, datetime, openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
wb = openpyxl.load_workbook(sys.argv[1])
out = {"epoch1904": wb.epoch == CALENDAR_MAC_1904, "names": {}, "sheets": []}
for dn in wb.defined_names.definedName:
    out["names"][dn.name] = dn.attr_text
for ws in wb.worksheets:
    s = {"name": ws.title, "cells": {}, "widths": {}, "merged": sorted(str(r) for r in ws.merged_cells.ranges)}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            v = c.value
            if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
                v = v.isoformat()
            s["cells"][c.coordinate] = {"value": v, "format": c.number_format, "font": c.font.name,
                                        "size": c.font.sz, "bold": bool(c.font.b), "align": c.alignment.horizontal}
    for k, d in ws.column_dimensions.items():
        s["widths"][k] = {"min": d.min, "max": d.max, "width": d.width}
    out["sheets"].append(s)
print(json.dumps(out))
)PY");
    const PythonResult r = runPython(script, {path});
    // error receives what Python wrote to standard error, which is empty after a timeout. On
    // success it is left untouched.
    if (r.exitCode != 0) {
        if (error)
            *error = r.err;
        return {};
    }
    return QJsonDocument::fromJson(r.out).object();
}

// Returns the first sheet whose name matches exactly, or an empty object when there is none, which
// is also the result for the empty dump of a failed run.
QJsonObject dumpSheet(const QJsonObject& dump, const QString& name) {
    for (const QJsonValue& v : dump.value(QLatin1String("sheets")).toArray())
        if (v.toObject().value(QLatin1String("name")).toString() == name)
            return v.toObject();
    return {};
}

} // namespace xlsxpeek
