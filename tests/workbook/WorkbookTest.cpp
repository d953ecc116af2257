// The workbook layer: new workbooks, sheet names, date serials, column widths, rows spliced into
// existing sheets, text escaping, and untrusted archives refused.

#include "platform/workbook/Workbook.h"
#include "platform/workbook/ColumnWidth.h"
#include "platform/workbook/XmlText.h"
#include "tests/support/TempFolder.h"
#include "tests/workbook/XlsxPeek.h"

#include <QFile>
#include <QJsonArray>
#include <QXmlStreamReader>
#include <QtTest>

using namespace platform::workbook;

namespace {

// The XML declaration has to be the very first thing in a part, so the hand-made parts below are
// built by appending to this. spliceRows later counts it to make sure that saving a part leaves
// exactly one.
const QByteArray Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// A sheet with rows 1, 3 and 5: row 3 holds a shared string, a formula and a stale spans hint, row 5
// holds cells without references. With a prefix the sheet names its elements "x:".
QByteArray rowsSheet(bool prefixed) {
    // The text is a template: {p} stands before element names and {ns} is the attribute that
    // declares the main namespace. Attribute names carry no placeholder, because a prefix in this
    // format belongs to the elements. The string indexes 0 and 1 resolve to "first" and "second",
    // which spliceRows checks after saving.
    QByteArray xml = Decl +
                     "<{p}worksheet {ns}=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                     "<{p}dimension ref=\"A1:C5\"/><{p}sheetData>\n"
                     "<{p}row r=\"1\"><{p}c r=\"A1\" t=\"s\"><{p}v>0</{p}v></{p}c></{p}row>\n"
                     "<{p}row r=\"3\" spans=\"1:3\"><{p}c r=\"A3\" t=\"s\"><{p}v>1</{p}v></{p}c>"
                     "<{p}c r=\"C3\"><{p}f>1+1</{p}f><{p}v>2</{p}v></{p}c></{p}row>\n"
                     "<{p}row r=\"5\"><{p}c><{p}v>5</{p}v></{p}c><{p}c><{p}v>6</{p}v></{p}c></{p}row>\n"
                     "</{p}sheetData><{p}mergeCells count=\"1\"><{p}mergeCell ref=\"A1:B1\"/></{p}mergeCells>"
                     "<{p}pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                     "footer=\"0.3\"/>"
                     "</{p}worksheet>";
    // With the prefix, {p}row becomes x:row and {ns} becomes xmlns:x, so the elements and the
    // declaration match. Without it, {p} vanishes and the namespace is the default one. Both calls
    // must agree on the flag, or the elements would fall outside the spreadsheet namespace.
    xml.replace("{p}", prefixed ? "x:" : "");
    xml.replace("{ns}", prefixed ? "xmlns:x" : "xmlns");
    return xml;
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller that must
// tell them apart has to check for existence itself.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed, and so flushed, when f goes out of scope, which is why callers can load the
// path as soon as this returns.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    // QVERIFY leaves only the function it stands in. A failed open marks the test as failed and
    // returns from this helper, while the calling test runs on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Every element of the part is in the spreadsheet namespace.
bool allInMainNamespace(const QByteArray& xml) {
    // The test is on the namespace URI and not on the prefix, so <row> under a default namespace
    // and <x:row> under a declared prefix both pass, while a bare <row> spliced into a prefixed
    // sheet fails.
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() &&
            r.namespaceUri() != QLatin1String("http://schemas.openxmlformats.org/spreadsheetml/2006/main"))
            return false;
    }
    // The loop also ends at a parse error, so without this a part broken halfway would pass on the
    // strength of its first half.
    return !r.hasError();
}

// The formulas of a sheet part by cell: "t si|text" as the part holds them.
QMap<QString, QString> formulasOf(const QByteArray& xml) {
    // A cell without an f element gets no entry. That lets a test tell a removed formula (no key)
    // from a shared member that merely has no text of its own (an entry ending in the bar).
    QMap<QString, QString> out;
    QXmlStreamReader r(xml);
    QString cell;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        // The reference of the latest c element is remembered because the f element nested in it
        // does not name its cell.
        if (r.name() == QLatin1String("c"))
            cell = r.attributes().value(QLatin1String("r")).toString();
        else if (r.name() == QLatin1String("f")) {
            // The attributes are copied to a string before readElementText, which moves the reader
            // on to the closing tag. For example, <f t="shared" si="0"/> in C2 gives "shared 0|",
            // a plain <f>B2*2</f> gives "|B2*2", and an array formula without si gives "array|"
            // and its text, since trimming drops the blank.
            const QString kind = r.attributes().value(QLatin1String("t")).toString() + QLatin1Char(' ') +
                                 r.attributes().value(QLatin1String("si")).toString();
            out[cell] = kind.trimmed() + QLatin1Char('|') + r.readElementText();
        }
    }
    return out;
}

// Shared formulas in C1:C3 and D1:E2 whose masters get written over, one in G1:G2 whose master stays,
// and an array formula in H1:H2.
QByteArray formulaSheet() {
    // One formula gathers the cases a shift must tell apart: an absolute reference that stays,
    // relative ones that move, references to other sheets with and without a quoted name, a string
    // literal that only looks like a cell, a function name that looks like one too (LOG10), and
    // whole columns and rows. The ampersands are escaped here because this is XML text; the
    // expected values in the test use plain ones.
    const QByteArray d =
        "$B$1+B1+Sheet2!A1+'My sheet'!B2&amp;\"B1\"&amp;SUM(B1:B2)+LOG10(A1)+SUM(A:A)+SUM(1:1)";
    // Only the master of a shared group holds the formula text. The other members carry just the
    // si number, and their formula is the master's moved by their distance from it, so C2 means
    // B2*2. Once a master is overwritten, its members have nothing left to refer to unless they
    // get formulas of their own.
    return Decl +
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
           "<row r=\"1\"><c r=\"C1\"><f t=\"shared\" ref=\"C1:C3\" si=\"0\">B1*2</f><v>2</v></c>"
           "<c r=\"D1\"><f t=\"shared\" ref=\"D1:E2\" si=\"1\">" +
           d +
           "</f></c>"
           "<c r=\"E1\"><f t=\"shared\" si=\"1\"/></c>"
           "<c r=\"G1\"><f t=\"shared\" ref=\"G1:G2\" si=\"2\">A1+1</f></c>"
           "<c r=\"H1\"><f t=\"array\" ref=\"H1:H2\">A1:A2*2</f><v>2</v></c></row>"
           "<row r=\"2\"><c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>4</v></c>"
           "<c r=\"D2\"><f t=\"shared\" si=\"1\"/></c><c r=\"E2\"><f t=\"shared\" si=\"1\"/></c>"
           "<c r=\"G2\"><f t=\"shared\" si=\"2\"/></c><c r=\"H2\"><v>4</v></c></row>"
           "<row r=\"3\"><c r=\"C3\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>"
           "</sheetData></worksheet>";
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order declared. A slot
// whose name ends in _data fills the table for the slot of the same name, which then runs once per
// row. The tests share no members: workbooks and folders are locals, so a failed row leaves
// nothing behind for the next.
class WorkbookTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newWorkbook();
    void sheetNames_data();
    void sheetNames();
    void dateSerials_data();
    void dateSerials();
    void widthRule_data();
    void widthRule();
    void columnRangesMerge();
    void spliceRows_data();
    void spliceRows();
    void textEscaping();
    void loadErrors_data();
    void loadErrors();
    void foreignLayout();
    void sharedFormulaMasterWrittenOver();
    void arrayFormulaKeptWhole();
    void rowsStreamedNotHeld();
    void untouchedPartsKept_data();
    void untouchedPartsKept();
};

// Builds a workbook from nothing, saves it and looks at the file with two independent readers:
// first the test's own parser for the exact XML values, then openpyxl for what another program
// makes of them. Cells are addressed from zero when writing, so (0, 1) is B1 and (3, 0) is A4.
void WorkbookTest::newWorkbook() {
    testsupport::TempFolder folder;
    auto book = Workbook::create();
    QVERIFY(book);
    QCOMPARE(book->sheetCount(), 0);
    Font* font = book->addFont();
    font->setName(QStringLiteral("Arial"));
    font->setSize(12);
    font->setBold(true);
    Format* title = book->addFormat();
    title->setFont(font);
    Format* date = book->addFormat();
    // 14 is a built-in date format and 4 the built-in "#,##0.00". Built-in numbers need no format
    // string in the file, so the checks below look for the same ids in the cell styles.
    date->setNumFormat(14);
    Format* right = book->addFormat();
    right->setAlignH(HAlign::Right);
    Format* money = book->addFormat();
    money->setNumFormat(4);

    Sheet* sheet = book->addSheet(QStringLiteral("Sheet 1"));
    QVERIFY(sheet);
    QCOMPARE(book->sheetCount(), 1);
    QCOMPARE(book->sheetName(0), QStringLiteral("Sheet 1"));
    QVERIFY(sheet->writeText(0, 1, QStringLiteral("first"), title));
    QVERIFY(sheet->writeText(0, 1, QStringLiteral("Title"), title)); // the last write wins
    // Row 4 is written before row 3 on purpose. Rows must stand in ascending order in a sheet, and
    // the row and cell order checked below shows that saving sorts them.
    QVERIFY(sheet->writeNumber(3, 0, *book->datePack(1970, 1, 1, 0, 0, 0), date));
    QVERIFY(sheet->writeNumber(2, 0, 1234.5, money));
    // A width of -1 leaves the width alone and sets only the format, so the saved column must have
    // a style but no custom width.
    QVERIFY(sheet->setColumn(2, 2, -1, right));
    // No format is passed here, so the cell has to take the right alignment from its column. In
    // the file a cell without a style of its own would not inherit the column's, hence the check
    // of C5 below.
    QVERIFY(sheet->writeText(4, 2, QStringLiteral("aligned")));
    QVERIFY(sheet->setColumn(0, 0, 13.2));
    // Before saving, the width comes back as it was given. Only the stored form loses precision:
    // 13.2 is written as 13.9140625, which reads back as 13.14 (see widthRule_data).
    QCOMPARE(sheet->columnWidth(0), 13.2);
    QCOMPARE(sheet->columnWidth(1), 8.43);
    // Indexes start at zero, so MaxRows and MaxColumns are themselves the first positions outside
    // the sheet. The refused writes must leave no trace, which the list of cells below confirms.
    QVERIFY(!sheet->writeText(MaxRows, 0, QStringLiteral("beyond")));
    QVERIFY(!sheet->writeNumber(0, MaxColumns, 1));
    QString error;
    QVERIFY2(book->save(folder.file(QStringLiteral("new.xlsx")), &error), qPrintable(error));

    const QString path = folder.file(QStringLiteral("new.xlsx"));
    // The content types part is expected at the head of the archive. Using value(0) makes an
    // unreadable archive fail the comparison instead of indexing into an empty list.
    QCOMPARE(xlsxpeek::entryNames(path).value(0), QStringLiteral("[Content_Types].xml"));
    QCOMPARE(xlsxpeek::sheetNames(path), QStringList{QStringLiteral("Sheet 1")});
    const xlsxpeek::Sheet s = xlsxpeek::readSheet(path, QStringLiteral("Sheet 1"));
    QVERIFY(s.ok);
    QCOMPARE(s.rowOrder, (QList<int>{1, 3, 4, 5}));
    QCOMPARE(s.cellOrder, (QStringList{"B1", "A3", "A4", "C5"}));
    // The dimension is the box around the written cells and not the first and last cell. It begins
    // at A1, which is empty, because row 1 holds B1 and column A holds A3.
    QCOMPARE(s.dimension, QStringLiteral("A1:C5"));
    QCOMPARE(s.cells["B1"].type, QStringLiteral("inlineStr"));
    QCOMPARE(s.cells["B1"].value, QStringLiteral("Title"));
    QCOMPARE(s.cells["A3"].value, QStringLiteral("1234.5"));
    QCOMPARE(s.cells["A4"].value, QStringLiteral("25569"));
    const xlsxpeek::Style titleStyle = xlsxpeek::style(path, s.cells["B1"].style);
    QCOMPARE(titleStyle.fontName, QStringLiteral("Arial"));
    QCOMPARE(titleStyle.fontSize, 12.0);
    QVERIFY(titleStyle.bold);
    QCOMPARE(xlsxpeek::style(path, s.cells["A4"].style).numFmtId, 14);
    QCOMPARE(xlsxpeek::style(path, s.cells["A3"].style).numFmtId, 4);
    QCOMPARE(xlsxpeek::style(path, s.cells["C5"].style).horizontal, QStringLiteral("right")); // the column's
    // The reader counts columns from one, as the file does: 1 is the column given 13.2 and 3 the
    // one given only a format. The latter still stores a width, the default of 9.140625.
    QCOMPARE(xlsxpeek::storedWidth(s, 1), 13.9140625);
    QCOMPARE(xlsxpeek::storedWidth(s, 3), 9.140625);
    // The second entry is column C, since column B was never set and has no entry of its own.
    QVERIFY(!s.cols[0].hasStyle);
    QVERIFY(s.cols[1].hasStyle && !s.cols[1].customWidth);

    // The skip comes after the checks that need nothing but Qt, so a machine without openpyxl
    // still runs those and reports only this last part as skipped.
    if (!xlsxpeek::haveOpenpyxl())
        QSKIP("python3-openpyxl is not installed");
    QByteArray pyError;
    const QJsonObject dump = xlsxpeek::openpyxlDump(path, &pyError);
    QVERIFY2(!dump.isEmpty(), pyError.constData());
    const QJsonObject cells = xlsxpeek::dumpSheet(dump, QStringLiteral("Sheet 1")).value("cells").toObject();
    QCOMPARE(cells["B1"].toObject()["value"].toString(), QStringLiteral("Title"));
    QCOMPARE(cells["B1"].toObject()["font"].toString(), QStringLiteral("Arial"));
    QVERIFY(cells["B1"].toObject()["bold"].toBool());
    // The cell holds the bare number 25569. It comes back as a date only if its style leads to a
    // date format, so this checks the serial and the style together.
    QCOMPARE(cells["A4"].toObject()["value"].toString(), QStringLiteral("1970-01-01T00:00:00"));
    QCOMPARE(cells["A3"].toObject()["format"].toString(), QStringLiteral("#,##0.00"));
    QCOMPARE(cells["C5"].toObject()["align"].toString(), QStringLiteral("right"));
}

// The length limit of 31 counts UTF-16 units, and names are compared without regard to case. The
// rows named "duplicate" depend on the two sheets that sheetNames adds beforehand, "Existing" and
// "ärger".
void WorkbookTest::sheetNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "Inventory" << true;
    QTest::newRow("31 characters") << QString(31, QLatin1Char('a')) << true;
    QTest::newRow("32 characters") << QString(32, QLatin1Char('a')) << false;
    QTest::newRow("31 units, accents") << QString(31, QChar(0xE9)) << true;
    // Thirty letters and one character outside the basic plane look like 31 characters, but that
    // character takes a surrogate pair, which makes 32 units and one too many.
    QTest::newRow("32 units, one astral char")
        << (QString(30, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600", 1)) << false;
    for (const char* c : {":", "\\", "/", "?", "*", "[", "]"})
        QTest::newRow(c) << (QStringLiteral("a") + QLatin1String(c) + QStringLiteral("b")) << false;
    QTest::newRow("leading apostrophe") << "'a" << false;
    QTest::newRow("trailing apostrophe") << "a'" << false;
    QTest::newRow("inner apostrophe") << "O'Brien" << true;
    // The name History is reserved in any case of letters, but only as the whole name: "Histories"
    // has to pass.
    QTest::newRow("History") << "History" << false;
    QTest::newRow("history") << "hISTORY" << false;
    QTest::newRow("Histories") << "Histories" << true;
    QTest::newRow("duplicate") << "existing" << false;
    QTest::newRow("duplicate, case") << "EXISTING" << false;
    // Folding only the letters A to Z would let this one through, as Ä and ä would count as
    // different.
    QTest::newRow("duplicate, accented case") << QString::fromUtf8("ÄRGER") << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("control character") << "a\tb" << false;
}

void WorkbookTest::sheetNames() {
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    auto book = Workbook::create();
    QVERIFY(book->addSheet(QStringLiteral("Existing")));
    QVERIFY(book->addSheet(QString::fromUtf8("ärger")));
    QString why;
    // Acceptance and the reason must go together: a sheet comes with an empty reason, and a null
    // pointer with some text. The count then shows that a refused name has left no half-added
    // sheet behind.
    QCOMPARE(book->addSheet(name, &why) != nullptr, accepted);
    QCOMPARE(why.isEmpty(), accepted);
    QCOMPARE(book->sheetCount(), accepted ? 3 : 2);
}

// The 1900 system counts a 29 February 1900 that never existed, so serials from 1 March 1900 on
// are one higher than a true count of days: 28 February is 59, the invented day 60 and 1 March 61.
// The 1904 system starts at 0 and has no such day; the two differ by 1462, as 25569 and 24107 for
// 1970-01-01 show.
void WorkbookTest::dateSerials_data() {
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QList<int>>("parts"); // year, month, day, hour, minute, second
    QTest::addColumn<double>("serial");    // -1: none
    QTest::newRow("1900-01-01") << false << QList<int>{1900, 1, 1, 0, 0, 0} << 1.0;
    QTest::newRow("1900-02-28") << false << QList<int>{1900, 2, 28, 0, 0, 0} << 59.0;
    QTest::newRow("1900-02-29, fictitious") << false << QList<int>{1900, 2, 29, 0, 0, 0} << 60.0;
    QTest::newRow("1900-03-01") << false << QList<int>{1900, 3, 1, 0, 0, 0} << 61.0;
    QTest::newRow("1970-01-01") << false << QList<int>{1970, 1, 1, 0, 0, 0} << 25569.0;
    QTest::newRow("noon on 2000-01-01") << false << QList<int>{2000, 1, 1, 12, 0, 0} << 36526.5;
    // A date of all zeros means a time without a day, and the serial is just the fraction of the
    // day: 18 of 24 hours is 0.75.
    QTest::newRow("time only") << false << QList<int>{0, 0, 0, 18, 0, 0} << 0.75;
    QTest::newRow("1904 system, first day") << true << QList<int>{1904, 1, 1, 0, 0, 0} << 0.0;
    QTest::newRow("1904 system, 1970") << true << QList<int>{1970, 1, 1, 0, 0, 0} << 24107.0;
    // Zero is a real serial in the 1904 system, so the mark for "no serial" in this table has to
    // be negative.
    QTest::newRow("before 1900") << false << QList<int>{1899, 12, 31, 0, 0, 0} << -1.0;
    QTest::newRow("before 1904") << true << QList<int>{1903, 12, 31, 0, 0, 0} << -1.0;
    QTest::newRow("month 13") << false << QList<int>{2000, 13, 1, 0, 0, 0} << -1.0;
    QTest::newRow("hour 24") << false << QList<int>{0, 0, 0, 24, 0, 0} << -1.0;
}

void WorkbookTest::dateSerials() {
    QFETCH(bool, date1904);
    QFETCH(QList<int>, parts);
    QFETCH(double, serial);
    testsupport::TempFolder folder;
    auto book = Workbook::create();
    // The date system belongs to the workbook and comes in with load, so the file has to be made
    // and loaded before datePack is called.
    if (date1904) { // a workbook of the 1904 system, as a Mac program writes it ("true", not "1")
        xlsxpeek::Parts p = xlsxpeek::handMadeParts(rowsSheet(false));
        // Entry 2 of the hand-made parts is xl/workbook.xml. The replacement does nothing if the
        // text is not found, and the check of date1904 after loading would then fail.
        QByteArray workbook = p[2].second;
        workbook.replace("<workbookPr/>", "<workbookPr date1904=\"true\"/>");
        xlsxpeek::setPart(p, QStringLiteral("xl/workbook.xml"), workbook);
        QVERIFY(xlsxpeek::writeZip(folder.file("mac.xlsx"), p));
        QCOMPARE(book->load(folder.file("mac.xlsx")), LoadError::None);
        QVERIFY(book->date1904());
    }
    // The result is an optional, empty for a date or time that has no serial. Below, value_or
    // turns an unexpected empty result into an ordinary mismatch with -1, so it is never
    // dereferenced.
    const std::optional<double> got =
        book->datePack(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
    if (serial < 0)
        QVERIFY(!got);
    else
        QCOMPARE(got.value_or(-1), serial);
}

// The numbers fit digits 7 pixels wide with 5 pixels of padding. Storing cuts to 1/256: 13.2 gives
// (13.2 * 7 + 5) / 7 = 13.91428..., stored as 3562/256 = 13.9140625. Reading back rounds to whole
// pixels: 13.9140625 * 7 is about 97, and (97 - 5) / 7 = 13.14. The two are therefore not exact
// inverses.
void WorkbookTest::widthRule_data() {
    QTest::addColumn<double>("chars");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("shown");
    QTest::newRow("22 characters") << 22.0 << 22.7109375 << 22.0;
    QTest::newRow("13.2 characters") << 13.2 << 13.9140625 << 13.14;
    QTest::newRow("default 8.43") << 8.43 << 9.140625 << 8.43;
    QTest::newRow("0") << 0.0 << 0.7109375 << 0.0;
}

void WorkbookTest::widthRule() {
    QFETCH(double, chars);
    QFETCH(double, stored);
    QFETCH(double, shown);
    QCOMPARE(storedWidthFromChars(chars), stored);
    QCOMPARE(charsFromStoredWidth(stored), shown);
    // The base width of 8 digits is 8 * 7 + 5 = 61 pixels, which goes up to the next multiple of
    // 8, 64. Without the padding that leaves 59 / 7, or 8.43, the same default as in the table.
    QCOMPARE(charsFromBaseWidth(8), 8.43);
}

// Changes columns that a loaded sheet already describes by ranges. Ranges may not overlap in the
// file, so a change to part of one has to split it, and the pieces must keep what was not changed.
// The file counts columns from one, the calls from zero.
void WorkbookTest::columnRangesMerge() {
    testsupport::TempFolder folder;
    QByteArray sheetXml =
        Decl + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
               "<sheetFormatPr defaultRowHeight=\"15\"/>"
               "<cols><col min=\"1\" max=\"5\" width=\"20.7109375\" customWidth=\"1\" outlineLevel=\"1\"/>"
               "<col min=\"8\" max=\"8\" width=\"30.7109375\" customWidth=\"1\" hidden=\"1\"/></cols>"
               "<sheetData/></worksheet>";
    QVERIFY(xlsxpeek::writeZip(folder.file("cols.xlsx"), xlsxpeek::handMadeParts(sheetXml)));
    auto book = Workbook::create();
    QCOMPARE(book->load(folder.file("cols.xlsx")), LoadError::None);
    Format* centre = book->addFormat();
    centre->setAlignH(HAlign::Center);
    Sheet* sheet = book->sheet(0);
    QVERIFY(sheet);
    // Index 2 is column 3, inside the range 1 to 5. Index 7 is column 8, and index 5 is column 6,
    // which lies in the gap and so has the default width.
    QCOMPARE(sheet->columnWidth(2), 20.0); // from the existing range
    QCOMPARE(sheet->columnWidth(7), 30.0);
    QCOMPARE(sheet->columnWidth(5), 8.43);
    QVERIFY(sheet->setColumn(2, 2, 12, nullptr)); // inside a range: split in three
    QVERIFY(sheet->setColumn(4, 6, -1, centre));  // across the end of a range and a gap
    QVERIFY(sheet->writeText(0, 0, QStringLiteral("x")));
    QCOMPARE(sheet->columnWidth(2), 12.0);
    // The format was set on this column with a width of -1, so it must still report the 20 it had
    // from the range.
    QCOMPARE(sheet->columnWidth(4), 20.0);
    QVERIFY(book->save(folder.file("cols.xlsx")));

    const xlsxpeek::Sheet s = xlsxpeek::readSheet(folder.file("cols.xlsx"), QStringLiteral("Data"));
    QVERIFY(s.ok);
    QList<QPair<int, int>> ranges;
    for (const auto& c : s.cols)
        ranges.append({c.min, c.max});
    // Setting column 3 splits 1-5 into 1-2, 3 and 4-5. Setting 5 to 7 then cuts 4-5 into 4 and 5,
    // and fills the gap with 6-7, which stays one range because both columns are alike. Column 8
    // is not touched.
    QCOMPARE(ranges, (QList<QPair<int, int>>{{1, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 7}, {8, 8}}));
    QCOMPARE(s.cols[0].width, 20.7109375);
    QCOMPARE(s.cols[1].width, storedWidthFromChars(12));
    QCOMPARE(s.cols[3].width, 20.7109375);
    QVERIFY(s.cols[3].hasStyle && s.cols[4].hasStyle && !s.cols[2].hasStyle);
    // Columns 6 and 7 had no entry before and got only a format. The range still needs a width, so
    // the default is stored, without the flag that would make it look chosen by the user.
    QCOMPARE(s.cols[4].width, 9.140625);
    QVERIFY(!s.cols[4].customWidth);
    QVERIFY(s.cols[5].width == 30.7109375 && !s.cols[5].hasStyle);
    const QByteArray part =
        xlsxpeek::entry(folder.file("cols.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"));
    // The four pieces are 1-2, 3, 4 and 5. Attributes the calls know nothing about, such as the
    // outline level, have to be copied to the pieces and must not spread to the gap or to column
    // 8.
    QCOMPARE(part.count("outlineLevel=\"1\""), 4); // each part of the split range keeps it
    QCOMPARE(part.count("hidden=\"1\""), 1);
    // The existing cols element has to be replaced, since a sheet may hold only one.
    QCOMPARE(part.count("<cols>"), 1);
}

void WorkbookTest::spliceRows_data() {
    QTest::addColumn<bool>("prefixed");
    QTest::newRow("default namespace") << false;
    QTest::newRow("prefixed namespace") << true;
}

// Writes into a sheet that already has rows and checks that new cells land in order among the old
// ones, which stay as they were. It runs with and without an element prefix, because the spliced
// elements must take the naming of the sheet around them.
void WorkbookTest::spliceRows() {
    QFETCH(bool, prefixed);
    testsupport::TempFolder folder;
    const QString path = folder.file("rows.xlsx");
    QVERIFY(xlsxpeek::writeZip(path, xlsxpeek::handMadeParts(rowsSheet(prefixed))));
    auto book = Workbook::create();
    QCOMPARE(book->load(path), LoadError::None);
    Sheet* sheet = book->sheet(0);
    QVERIFY(sheet);
    QVERIFY(sheet->writeText(2, 1, QStringLiteral("between"))); // B3, inside an existing row
    QVERIFY(sheet->writeNumber(2, 2, 7));                       // C3 replaces the formula
    QVERIFY(sheet->writeText(3, 0, QStringLiteral("row 4")));   // a new row between two
    QVERIFY(sheet->writeText(4, 1, QStringLiteral("b5")));      // row 5, whose cells have no r
    QVERIFY(sheet->writeText(6, 0, QStringLiteral("row 7")));   // after the last row
    QVERIFY(book->save(path));

    const xlsxpeek::Sheet s = xlsxpeek::readSheet(path, QStringLiteral("Data"));
    QVERIFY(s.ok);
    QCOMPARE(s.rowOrder, (QList<int>{1, 3, 4, 5, 7}));
    // The cells of row 5 have no reference, so their place follows from their order: the 5 is A5
    // and the 6 is B5. Writing B5 must therefore replace the 6 and not add a third cell.
    QCOMPARE(s.cellOrder, (QStringList{"A1", "A3", "B3", "C3", "A4", "A5", "B5", "A7"}));
    QCOMPARE(s.cells["A1"].value, QStringLiteral("first"));
    QCOMPARE(s.cells["A3"].value, QStringLiteral("second"));
    QCOMPARE(s.cells["B3"].value, QStringLiteral("between"));
    QCOMPARE(s.cells["C3"].value, QStringLiteral("7"));
    QCOMPARE(s.cells["A5"].value, QStringLiteral("5"));
    QCOMPARE(s.cells["B5"].value, QStringLiteral("b5"));
    // The sheet declared A1:C5 and the new last row is 7, so the dimension has to grow downwards
    // while keeping its columns.
    QCOMPARE(s.dimension, QStringLiteral("A1:C7"));
    const QByteArray part = xlsxpeek::entry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(allInMainNamespace(part));
    QVERIFY(!part.contains("spans="));
    QVERIFY(!part.contains("<f>") && !part.contains("<x:f>"));
    QVERIFY(part.contains("mergeCell ref=\"A1:B1\""));
    QCOMPARE(part.count("<?xml"), 1);
    // The formula is gone, so the calculation chain that named it goes too.
    QVERIFY(!xlsxpeek::entryNames(path).contains(QStringLiteral("xl/calcChain.xml")));
    // The chain is named in three places: the archive, the relationships of the workbook and the
    // content types. They must go together, as a leftover entry would point to a part that is no
    // longer there.
    QVERIFY(!xlsxpeek::entry(path, QStringLiteral("xl/_rels/workbook.xml.rels")).contains("calcChain"));
    QVERIFY(!xlsxpeek::entry(path, QStringLiteral("[Content_Types].xml")).contains("calcChain"));

    if (!xlsxpeek::haveOpenpyxl())
        QSKIP("python3-openpyxl is not installed");
    QByteArray pyError;
    const QJsonObject dump = xlsxpeek::openpyxlDump(path, &pyError);
    QVERIFY2(!dump.isEmpty(), pyError.constData());
    const QJsonObject data = xlsxpeek::dumpSheet(dump, QStringLiteral("Data"));
    QCOMPARE(data["cells"].toObject()["B3"].toObject()["value"].toString(), QStringLiteral("between"));
    QCOMPARE(data["cells"].toObject()["A3"].toObject()["value"].toString(), QStringLiteral("second"));
    QCOMPARE(data["merged"].toArray().first().toString(), QStringLiteral("A1:B1"));
    // The defined name and the merged range are things the calls above never touch; they have to
    // survive the rewriting of the sheet around them.
    QCOMPARE(dump["names"].toObject()["Keep"].toString(), QStringLiteral("Data!$A$1"));
}

// The texts are ones that plain XML would lose or change. Markup characters need escaping, a
// leading blank needs to be marked as significant, a bell character is not allowed in XML 1.0, and
// a parser turns a bare carriage return into a line feed. A literal "_x0041_" has the form this
// format uses for escaped characters, so unless it is escaped itself it would be read as "A".
void WorkbookTest::textEscaping() {
    testsupport::TempFolder folder;
    const QStringList texts = {QStringLiteral("a & b < c > d"), QStringLiteral(" leading blank"),
                               QStringLiteral("bell\x07here"),  QStringLiteral("_x0041_ is literal"),
                               QStringLiteral("line\nbreak"),   QStringLiteral("carriage\rreturn"),
                               QString::fromUtf8("Ñandú €"),    QString(40000, QLatin1Char('z'))};
    auto book = Workbook::create();
    Sheet* sheet = book->addSheet(QStringLiteral("Texts"));
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY(sheet->writeText(i, 0, texts[i]));
    QVERIFY(book->save(folder.file("texts.xlsx")));
    const xlsxpeek::Sheet s = xlsxpeek::readSheet(folder.file("texts.xlsx"), QStringLiteral("Texts"));
    QVERIFY(s.ok);
    // The last text is left out because it is longer than a cell can hold and cannot come back
    // unchanged. Its write succeeds all the same, and only its length is checked, in A8.
    for (int i = 0; i < texts.size() - 1; ++i)
        QCOMPARE(s.cells[QStringLiteral("A%1").arg(i + 1)].value, texts[i]);
    QCOMPARE(s.cells["A8"].value.size(), 32767); // the most a cell holds
}

// Each kind selects a branch in loadErrors that prepares the input, so a new row here needs a
// branch of the same name there. The expected values also fix which error wins: a file that starts
// like an archive but is broken is Damaged, while a readable archive with other contents is
// NotWorkbook.
void WorkbookTest::loadErrors_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<LoadError>("expected");
    QTest::newRow("text file") << "text" << LoadError::NotWorkbook;
    QTest::newRow("empty file") << "empty" << LoadError::NotWorkbook;
    QTest::newRow("compound file") << "cfb" << LoadError::Encrypted;
    QTest::newRow("truncated zip") << "truncated" << LoadError::Damaged;
    QTest::newRow("bad CRC") << "crc" << LoadError::Damaged;
    QTest::newRow("zip of something else") << "foreign" << LoadError::NotWorkbook;
    QTest::newRow("too many entries") << "entries" << LoadError::TooLarge;
    QTest::newRow("compression bomb") << "bomb" << LoadError::TooLarge;
    QTest::newRow("many small bombs") << "smallBombs" << LoadError::TooLarge;
    QTest::newRow("a part too large to hold") << "limit" << LoadError::TooLarge;
    QTest::newRow("strict relationships") << "strictRels" << LoadError::Strict;
    QTest::newRow("strict workbook") << "strictWorkbook" << LoadError::Strict;
    QTest::newRow("workbook not well-formed") << "badWorkbook" << LoadError::Damaged;
    QTest::newRow("binary workbook") << "binary" << LoadError::NotWorkbook;
    QTest::newRow("directory") << "directory" << LoadError::Unreadable;
}

// Prepares one bad input, loads it and checks three things: the error is the expected one, the
// workbook has no sheets afterwards, and the input file is unchanged.
void WorkbookTest::loadErrors() {
    QFETCH(QString, kind);
    QFETCH(LoadError, expected);
    testsupport::TempFolder folder;
    const QString path = folder.file("input.xlsx");
    xlsxpeek::Parts parts = xlsxpeek::handMadeParts(rowsSheet(false));
    // The default limits apply to all kinds except "limit", which lowers one of them. The kinds
    // that expect TooLarge from their contents therefore depend on the defaults.
    ReadLimits limits;
    if (kind == "text")
        writeFile(path, "hello, this is not a workbook");
    else if (kind == "empty")
        writeFile(path, "");
    else if (kind == "cfb")
        writeFile(path, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    else if (kind == "truncated") {
        // A zip archive keeps its directory at the end. The first half still begins like an
        // archive but has lost the directory.
        QVERIFY(xlsxpeek::writeZip(path, parts));
        const QByteArray whole = readAll(path);
        writeFile(path, whole.left(whole.size() / 2));
    } else if (kind == "crc") {
        // The text looked for next can be found and altered only where it stands as plain bytes in
        // the archive, which compressed data would not offer.
        QVERIFY(xlsxpeek::writeZip(path, parts, true));
        QByteArray whole = readAll(path);
        const qsizetype at = whole.indexOf("application/xml");
        // indexOf gives -1 when nothing is found, and that must not be used as an index below.
        QVERIFY(at > 0);
        // One byte is exchanged for another, so sizes and offsets in the archive still hold and
        // only the checksum can give the change away.
        whole[at] = 'A'; // still well-formed, but not what the CRC says
        writeFile(path, whole);
    } else if (kind == "foreign")
        QVERIFY(xlsxpeek::writeZip(path, {{QStringLiteral("notes.txt"), "just a zip"}}));
    else if (kind == "entries") {
        for (int i = 0; i < 1000; ++i)
            parts.append({QStringLiteral("extra/%1.txt").arg(i), "x"});
        QVERIFY(xlsxpeek::writeZip(path, parts));
    } else if (kind == "bomb") {
        // 30 MiB of zeros shrink to a tiny fraction of that, so this single entry has an extreme
        // ratio of unpacked to packed size.
        parts.append({QStringLiteral("xl/media/zeros.bin"), QByteArray(30 << 20, '\0')});
        QVERIFY(xlsxpeek::writeZip(path, parts));
    } else if (kind == "smallBombs") {
        // Each below the size at which one entry's ratio is checked; together far beyond the archive.
        const QByteArray zeros((1 << 20) - 1, '\0');
        // The hundred parts of 1,048,575 bytes come to nearly 100 MiB, so only a check over the
        // whole archive can catch them.
        for (int i = 0; i < 100; ++i)
            parts.append({QStringLiteral("xl/media/zeros%1.bin").arg(i), zeros});
        QVERIFY(xlsxpeek::writeZip(path, parts));
    } else if (kind == "limit") {
        // At 100 bytes even the small hand-made parts are too large to be held, although the
        // archive itself is sound.
        limits.maxInMemory = 100;
        QVERIFY(xlsxpeek::writeZip(path, parts));
    } else if (kind == "strictRels") {
        // Entry 1 is _rels/.rels, where the package names its main document. The strict variant of
        // the format uses other URIs for the same things, here in the relationship type and in the
        // next kind in the namespace of the workbook.
        QByteArray rels = parts[1].second;
        rels.replace("http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
                     "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument");
        xlsxpeek::setPart(parts, QStringLiteral("_rels/.rels"), rels);
        QVERIFY(xlsxpeek::writeZip(path, parts));
    } else if (kind == "strictWorkbook") {
        QByteArray workbook = parts[2].second;
        workbook.replace("http://schemas.openxmlformats.org/spreadsheetml/2006/main",
                         "http://purl.oclc.org/ooxml/spreadsheetml/main");
        xlsxpeek::setPart(parts, QStringLiteral("xl/workbook.xml"), workbook);
        QVERIFY(xlsxpeek::writeZip(path, parts));
    } else if (kind == "badWorkbook") {
        // The two elements are never closed, so the part ends too early for a parser while the
        // archive around it is intact.
        xlsxpeek::setPart(parts, QStringLiteral("xl/workbook.xml"), "<workbook><sheets>");
        QVERIFY(xlsxpeek::writeZip(path, parts));
    } else if (kind == "binary") {
        QByteArray types = parts[0].second;
        types.replace("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                      "application/vnd.ms-excel.sheet.binary.macroEnabled.main");
        xlsxpeek::setPart(parts, QStringLiteral("[Content_Types].xml"), types);
        // The length is given because the data holds a zero byte, at which a plain C string would
        // end after two bytes.
        xlsxpeek::setPart(parts, QStringLiteral("xl/workbook.xml"), QByteArray("\x83\x01\x00\x9c", 4));
        QVERIFY(xlsxpeek::writeZip(path, parts));
    } else if (kind == "directory")
        QVERIFY(QDir(folder.path()).mkdir("input.xlsx"));
    // A directory has no contents to compare, so the comparison before and after is limited to
    // real files.
    const QByteArray before = QFileInfo(path).isFile() ? readAll(path) : QByteArray();
    auto book = Workbook::create();
    QCOMPARE(book->load(path, limits), expected);
    QCOMPARE(book->sheetCount(), 0); // left empty
    if (QFileInfo(path).isFile())
        QCOMPARE(readAll(path), before);
}

void WorkbookTest::foreignLayout() {
    // Absolute targets, the relationships prefix declared on each sheet element (as openpyxl
    // writes), an empty self-closing sheetData, no styles part, and a chart sheet among the sheets.
    testsupport::TempFolder folder;
    const QString path = folder.file("foreign.xlsx");
    xlsxpeek::Parts parts = xlsxpeek::handMadeParts(
        Decl +
        "<worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>");
    // The order of the sheet elements gives the order of the sheets, not the relationship ids:
    // Chart comes first although it is rId9. The prefix "rel" is declared on the sheet elements
    // themselves, so the id has to be found by its namespace and not by the usual "r:id".
    xlsxpeek::setPart(
        parts, QStringLiteral("xl/workbook.xml"),
        Decl + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets>"
               "<sheet xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
               "name=\"Chart\" sheetId=\"4\" rel:id=\"rId9\"/>"
               "<sheet xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
               "name=\"Data\" sheetId=\"2\" rel:id=\"rId1\"/></sheets></workbook>");
    // A target with a leading slash counts from the root of the package. Taken as relative to the
    // folder of the workbook, it would lead to xl/xl/worksheets and find nothing.
    xlsxpeek::setPart(
        parts, QStringLiteral("xl/_rels/workbook.xml.rels"),
        Decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
               "Target=\"/xl/worksheets/sheet1.xml\"/>"
               "<Relationship Id=\"rId9\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet\" "
               "Target=\"/xl/chartsheets/sheet1.xml\"/>"
               "</Relationships>");
    // Without a styles part there is nothing to add the bold format to, so saving has to create
    // one for the check of B2 to succeed.
    parts.removeIf([](const auto& p) { return p.first == QLatin1String("xl/styles.xml"); });
    parts.append({QStringLiteral("xl/chartsheets/sheet1.xml"), Decl + "<chartsheet/>"});
    QVERIFY(xlsxpeek::writeZip(path, parts));

    auto book = Workbook::create();
    QCOMPARE(book->load(path), LoadError::None);
    QCOMPARE(book->sheetCount(), 2);
    QCOMPARE(book->sheetName(0), QStringLiteral("Chart"));
    // The chart sheet still counts and keeps index 0. Callers that go through the sheets must
    // therefore expect a null pointer for an index in range.
    QVERIFY(!book->sheet(0)); // a chart sheet holds no cells
    Sheet* data = book->sheet(1);
    QVERIFY(data);
    Format* bold = book->addFormat();
    Font* font = book->addFont();
    font->setBold(true);
    bold->setFont(font);
    QVERIFY(data->writeText(1, 1, QStringLiteral("here"), bold));
    Sheet* added = book->addSheet(QStringLiteral("Added"));
    QVERIFY(added);
    QVERIFY(added->writeNumber(0, 0, 1));
    QString error;
    QVERIFY2(book->save(path, &error), qPrintable(error));

    QCOMPARE(xlsxpeek::sheetNames(path), (QStringList{"Chart", "Data", "Added"}));
    const xlsxpeek::Sheet s = xlsxpeek::readSheet(path, QStringLiteral("Data"));
    QCOMPARE(s.cells["B2"].value, QStringLiteral("here"));
    QVERIFY(xlsxpeek::style(path, s.cells["B2"].style).bold);
    QCOMPARE(xlsxpeek::readSheet(path, QStringLiteral("Added")).cells["A1"].value, QStringLiteral("1"));
    // The ids in use are 4 and 2, so the new sheet gets one above the highest. Counting the sheets
    // instead would give 3, and could in other files hit an id already taken.
    QVERIFY(xlsxpeek::entry(path, QStringLiteral("xl/workbook.xml")).contains("sheetId=\"5\""));
    // The part name is chosen by what is free in the worksheets folder, where sheet1.xml exists.
    // The chart sheet's part has the same file name but lies in another folder.
    QVERIFY(xlsxpeek::entryNames(path).contains(QStringLiteral("xl/worksheets/sheet2.xml")));
}

// Overwrites the masters of two shared groups and checks that the remaining members keep their
// meaning as formulas of their own. It compares the text in the part with values worked out by
// hand, then openpyxl's reading before and after.
void WorkbookTest::sharedFormulaMasterWrittenOver() {
    testsupport::TempFolder folder;
    const QString path = folder.file("shared.xlsx");
    QVERIFY(xlsxpeek::writeZip(path, xlsxpeek::handMadeParts(formulaSheet())));
    // This has to be read before the workbook is saved, because saving writes over the same path.
    QJsonObject before;
    if (xlsxpeek::haveOpenpyxl())
        before =
            xlsxpeek::dumpSheet(xlsxpeek::openpyxlDump(path), QStringLiteral("Data"))["cells"].toObject();
    auto book = Workbook::create();
    QCOMPARE(book->load(path), LoadError::None);
    Sheet* sheet = book->sheet(0);
    QVERIFY(sheet->writeText(0, 2, QStringLiteral("C1 new"))); // both masters
    QVERIFY(sheet->writeText(0, 3, QStringLiteral("D1 new")));
    QVERIFY(book->save(path));

    const QMap<QString, QString> f =
        formulasOf(xlsxpeek::entry(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    // D2 is one row below the master D1: B1 becomes B2 and 1:1 becomes 2:2, while A:A stays
    // because no column changes. E1 is one column to the right, so A:A becomes B:B and 1:1 stays.
    // E2 moves both ways. In all three $B$1, the text "B1" and the name LOG10 remain.
    const QString d2 = "$B$1+B2+Sheet2!A2+'My sheet'!B3&\"B1\"&SUM(B2:B3)+LOG10(A2)+SUM(A:A)+SUM(2:2)";
    const QString e1 = "$B$1+C1+Sheet2!B1+'My sheet'!C2&\"B1\"&SUM(C1:C2)+LOG10(B1)+SUM(B:B)+SUM(1:1)";
    const QString e2 = "$B$1+C2+Sheet2!B2+'My sheet'!C3&\"B1\"&SUM(C2:C3)+LOG10(B2)+SUM(B:B)+SUM(2:2)";
    // Nothing before the bar means that the element has neither a type nor a group number, so the
    // formula has become an ordinary one.
    QCOMPARE(f.value("C2"), QStringLiteral("|B2*2"));
    QCOMPARE(f.value("C3"), QStringLiteral("|B3*2"));
    QCOMPARE(f.value("D2"), "|" + d2);
    QCOMPARE(f.value("E1"), "|" + e1);
    QCOMPARE(f.value("E2"), "|" + e2);
    QVERIFY(!f.contains("C1") && !f.contains("D1"));
    QCOMPARE(f.value("G1"), QStringLiteral("shared 2|A1+1")); // a group whose master stays is left alone
    QCOMPARE(f.value("G2"), QStringLiteral("shared 2|"));
    QCOMPARE(f.value("H1"), QStringLiteral("array|A1:A2*2"));

    // The object is empty when openpyxl was not there to fill it, so this needs no second question
    // whether it is installed.
    if (before.isEmpty())
        QSKIP("python3-openpyxl is not installed");
    // What a reader made of each cell that was not written is what it makes of it now.
    const QJsonObject after =
        xlsxpeek::dumpSheet(xlsxpeek::openpyxlDump(path), QStringLiteral("Data"))["cells"].toObject();
    // openpyxl works out the formulas of shared members itself, so the two readings are comparable
    // although the file now spells them out. C1 and D1 are missing from the list because they were
    // written.
    for (const char* ref : {"C2", "C3", "D2", "E1", "E2", "G2"})
        QCOMPARE(after[ref].toObject()["value"].toString(), before[ref].toObject()["value"].toString());
    QCOMPARE(after["E2"].toObject()["value"].toString(), "=" + e2);
}

// An array formula belongs to its whole range, and writing one cell of it would break the rest.
// The write itself is accepted; it is save that refuses, with a message naming the cell, and the
// file must then stay as it was.
void WorkbookTest::arrayFormulaKeptWhole() {
    testsupport::TempFolder folder;
    const QString path = folder.file("array.xlsx");
    QVERIFY(xlsxpeek::writeZip(path, xlsxpeek::handMadeParts(formulaSheet())));
    const QByteArray original = readAll(path);
    // Column index 7 is H. Row 0 hits H1, which holds the formula, and row 1 hits H2, which holds
    // only a value and belongs to the array just by the ref of H1. The second case is found only
    // if the range is looked at.
    for (int row : {0, 1}) { // the array's own cell and another cell of its range
        auto book = Workbook::create();
        QCOMPARE(book->load(path), LoadError::None);
        QVERIFY(book->sheet(0)->writeNumber(row, 7, 1));
        QVERIFY(book->sheet(0)->writeNumber(5, 7, 1)); // below the range: harmless
        QString error;
        QVERIFY(!book->save(path, &error));
        QCOMPARE(error,
                 QStringLiteral("cell H%1 lies in the array formula of H1:H2, which writing it would break")
                     .arg(row + 1));
        // The save was aimed at the loaded file itself, so equal bytes show that the refusal came
        // before the target was replaced.
        QCOMPARE(readAll(path), original);
    }
    auto book = Workbook::create();
    QCOMPARE(book->load(path), LoadError::None);
    // H3 is the first cell below the range, so this fixes its lower edge: one row further down,
    // saving works.
    QVERIFY(book->sheet(0)->writeNumber(2, 7, 1)); // H3
    QVERIFY(book->save(path));
}

// A sheet far larger than may be held at once is appended to, its rows crossing every boundary of
// what is read at a time, and comes out whole.
void WorkbookTest::rowsStreamedNotHeld() {
    testsupport::TempFolder folder;
    const QString path = folder.file("large.xlsx");
    ReadLimits limits;
    // This is 65,536 bytes. The size check below asks for a sheet part more than twenty times as
    // large, 1,310,720 bytes, so that it cannot pass by fitting into memory.
    limits.maxInMemory = 64 << 10;
    const int rows = 30000;
    {
        auto book = Workbook::create();
        Sheet* sheet = book->addSheet(QStringLiteral("Big"));
        for (int r = 0; r < rows; ++r) {
            QVERIFY(sheet->writeText(r, 0, QStringLiteral("row %1 text that takes some room").arg(r + 1)));
            QVERIFY(sheet->writeNumber(r, 2, r + 1));
        }
        QVERIFY(book->save(path));
    }
    // This guards the test itself: if the sheet became smaller, the passes below would still
    // succeed but would no longer show anything about streaming.
    QVERIFY(xlsxpeek::entry(path, QStringLiteral("xl/worksheets/sheet1.xml")).size() >
            qsizetype(20 * limits.maxInMemory));
    // The second pass loads what the first one saved, so a sheet that has already been spliced is
    // spliced again. Pass 0 writes A30001 and B12345, pass 1 A30002 and B12346.
    for (int pass = 0; pass < 2; ++pass) {
        auto book = Workbook::create();
        QCOMPARE(book->load(path, limits), LoadError::None);
        Sheet* sheet = book->sheet(0);
        QVERIFY(sheet);
        QVERIFY(sheet->writeText(rows + pass, 0, QStringLiteral("appended %1").arg(pass)));
        QVERIFY(sheet->writeText(12344 + pass, 1, QStringLiteral("between"))); // inside an existing row
        QVERIFY(book->save(path));
    }
    const xlsxpeek::Sheet s = xlsxpeek::readSheet(path, QStringLiteral("Big"));
    QVERIFY(s.ok);
    // Only the two appended rows are new. The cells in column B go into rows that exist, so a
    // higher count would mean that such a row was written twice.
    QCOMPARE(s.rowOrder.size(), rows + 2);
    QCOMPARE(s.cells["A1"].value, QStringLiteral("row 1 text that takes some room"));
    QCOMPARE(s.cells["C30000"].value, QStringLiteral("30000"));
    QCOMPARE(s.cells["A30001"].value, QStringLiteral("appended 0"));
    QCOMPARE(s.cells["A30002"].value, QStringLiteral("appended 1"));
    QCOMPARE(s.cells["B12345"].value, QStringLiteral("between"));
    QCOMPARE(s.cells["B12346"].value, QStringLiteral("between"));
    // The neighbours of the inserted cells are checked as well, since a row cut at the edge of a
    // block would most likely lose or garble them.
    QCOMPARE(s.cells["A12345"].value, QStringLiteral("row 12345 text that takes some room"));
    QCOMPARE(s.cells["C12346"].value, QStringLiteral("12346"));
    QCOMPARE(s.dimension, QStringLiteral("A1:C30002"));
}

void WorkbookTest::untouchedPartsKept_data() {
    QTest::addColumn<bool>("samePath");
    QTest::newRow("saved over itself") << true;
    QTest::newRow("saved elsewhere") << false;
}

// Adds a sheet and checks that parts which have nothing to do with it come out with the same
// contents, even one of an unknown kind. It does so for saving over the loaded file and for saving
// to another path, where the source must not change either.
void WorkbookTest::untouchedPartsKept() {
    QFETCH(bool, samePath);
    testsupport::TempFolder folder;
    const QString source = folder.file("keep.xlsx");
    const QString path = samePath ? source : folder.file("copy.xlsx");
    xlsxpeek::Parts parts = xlsxpeek::handMadeParts(rowsSheet(false));
    parts.append({QStringLiteral("xl/unknown/custom.bin"), QByteArray("\x01\x02\x03 anything", 12)});
    QVERIFY(xlsxpeek::writeZip(source, parts));
    const QByteArray original = readAll(source);
    auto book = Workbook::create();
    QCOMPARE(book->load(source), LoadError::None);
    QVERIFY(book->addSheet(QStringLiteral("New"))->writeText(0, 0, QStringLiteral("n")));
    QVERIFY(book->save(path));
    if (!samePath)
        QCOMPARE(readAll(source), original);
    // The parts that a new sheet has to change, such as the workbook and the content types, are
    // not in this list. The calculation chain is, because no formula is overwritten here;
    // spliceRows covers the case where it has to go.
    for (const QString& name :
         {QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("xl/sharedStrings.xml"),
          QStringLiteral("xl/calcChain.xml"), QStringLiteral("xl/unknown/custom.bin"),
          QStringLiteral("xl/styles.xml"), QStringLiteral("_rels/.rels")}) {
        bool found = false;
        const QByteArray now = xlsxpeek::entry(path, name, &found);
        QVERIFY2(found, qPrintable(name));
        for (const auto& p : parts)
            if (p.first == name)
                QCOMPARE(now, p.second);
    }
    QCOMPARE(xlsxpeek::entryNames(path).value(0), QStringLiteral("[Content_Types].xml"));
    // The workbook part had to change to name the new sheet, so it is not compared as a whole,
    // only for the defined name it must still carry.
    QVERIFY(xlsxpeek::entry(path, QStringLiteral("xl/workbook.xml"))
                .contains("<definedName name=\"Keep\">Data!$A$1</definedName>"));
}

// The guiless main sets up only a core application, so the tests run without a display. The moc
// output is included in this source because the class with Q_OBJECT is declared here and not in a
// header.
QTEST_GUILESS_MAIN(WorkbookTest)
#include "WorkbookTest.moc"
