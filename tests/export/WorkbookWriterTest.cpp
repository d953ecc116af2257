// The export writer: header order, out fields, positions, the path and sheet rules, cell typing,
// column widths, titles, the busy cursor, opening after export, and bad input that loses nothing.

#include "export/WorkbookWriter.h"
#include "platform/os/ShellOpen.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "platform/workbook/ColumnWidth.h"
#include "tests/export/ExportFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/workbook/XlsxPeek.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::ScriptedDialogs;
using platform::workbook::storedWidthFromChars;

namespace {

// A file that can't be opened gives the same empty array as an empty file. forbiddenSheetName
// relies on this to compare a path where no file exists yet, while badInput first checks that the
// bytes are not empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY contains a return without a value, so this helper has to be void. A failure is recorded
// and leaves just this function; the calling test goes on.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// value() gives a default cell when the reference is absent, so a cell that was not written reads
// as an empty text here rather than as an error.
QString cellText(const QString& path, const QString& sheet, const QString& ref) {
    return xlsxpeek::readSheet(path, sheet).cells.value(ref).value;
}

// A workbook with the sheets "Alpha" and "Beta", written by the writer itself, at any path.
void makeTwoSheets(const QString& path) {
    // The export adds ".xlsx" to a new path that lacks it, so the workbook is made under a name
    // that already ends that way and then renamed. That is how pathRules gets a real workbook
    // called "stock.dat".
    const QString made = path + QStringLiteral(".made.xlsx");
    // The first run creates the file, and the second finds it there and adds its sheet. Each sheet
    // holds its own name in A1, which sheetChoice later uses to see that old cells survive.
    for (const char* name : {"Alpha", "Beta"}) {
        ExportFixture f;
        f.setPath(made);
        f.setSheet(QString::fromLatin1(name));
        f.setTitle(name, 1, 1);
        QCOMPARE(f.run(), QString());
    }
    // QFile::rename does not overwrite, so a file already at the path has to go first.
    QFile::remove(path);
    QVERIFY(QFile::rename(made, path));
}

// Exports one row of one column under picture, its heading empty (so its width counter starts at 0).
xlsxpeek::Sheet oneCellSheet(const QString& path, const QByteArray& picture, const QByteArray& text,
                             QString* result) {
    // The heading belongs to row 1 and the data row to row 2, so the cell under test is A2. The
    // outcome goes out through result because the return value is the sheet, which is read back
    // even if the export failed.
    ExportFixture f;
    f.setPath(path);
    f.setData(1, 1);
    f.addHeader(1, "", picture, 0);
    f.addRow({text});
    *result = f.run();
    return xlsxpeek::readSheet(path, QStringLiteral("Sheet 1"));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table whose rows
// the slot of the same name is then run with. The tests share no fields: a test fills an
// ExportFixture, calls run(), which returns an empty string on success or the message, and reads
// the file back through xlsxpeek. Because the check macros return from the function on failure,
// clean-up that must happen stands before them.
class WorkbookWriterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void headerOrder();
    void outFields_data();
    void outFields();
    void firstHeaderPosition();
    void clampedPositions();
    void titles();
    void cancelled_data();
    void cancelled();
    void pathRules_data();
    void pathRules();
    void pathTooLong_data();
    void pathTooLong();
    void sheetChoice_data();
    void sheetChoice();
    void forbiddenSheetName_data();
    void forbiddenSheetName();
    void cellTyping_data();
    void cellTyping();
    void datesBeyondSerials_data();
    void datesBeyondSerials();
    void dates1904();
    void widths_data();
    void widths();
    void noDataRows();
    void openAfterExporting_data();
    void openAfterExporting();
    void openThroughShell();
    void textBytes();
    void badInput_data();
    void badInput();
    void invalidQueues();
    void saveFailure();
    void saveKeepsTheFile_data();
    void saveKeepsTheFile();
    void longestName();
    void unwritableRefused_data();
    void unwritableRefused();
    void appendToOpenpyxlWorkbook();
};

// Entries are added with the numbers 3, 1, 2, 2 and come out as 1, 2, 2, 3. The number only ranks
// an entry: "Three" has number 3 but is fourth in the order, so it lands in column D.
void WorkbookWriterTest::headerOrder() {
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    ExportFixture f;
    f.setPath(folder.file("order.xlsx"));
    f.setData(1, 1);
    f.addHeader(3, "Three", "@S80", 0);
    f.addHeader(1, "One", "@S80", 0);
    f.addHeader(2, "Two", "@S80", 0);
    f.addHeader(2, "Two again", "@S80", 0); // equal numbers keep their order
    f.addRow({"f1", "f2", "f3", "f4"});
    QCOMPARE(f.run(), QString());
    // The sort is done in the caller's own queue, so the new order can be seen in the fixture's
    // entries after the run and not just in the file.
    QCOMPARE(f.headers[0].LXLHL_COLNUMBER, 1);
    QCOMPARE(QByteArray(f.headers[0].LXLHL_HEADERTEXT), QByteArray("One"));
    QCOMPARE(QByteArray(f.headers[1].LXLHL_HEADERTEXT), QByteArray("Two"));
    QCOMPARE(QByteArray(f.headers[2].LXLHL_HEADERTEXT), QByteArray("Two again"));
    QCOMPARE(QByteArray(f.headers[3].LXLHL_HEADERTEXT), QByteArray("Three"));
    const xlsxpeek::Sheet s = xlsxpeek::readSheet(folder.file("order.xlsx"), QStringLiteral("Sheet 1"));
    QCOMPARE(s.cells["A1"].value, QStringLiteral("One"));
    QCOMPARE(s.cells["A2"].value, QStringLiteral("f1")); // data field 1, whatever it was meant for
    QCOMPARE(s.cells["D1"].value, QStringLiteral("Three"));
    // Data fields go by position after the sort. "Three" was added first, yet it stands fourth and
    // therefore takes field 4.
    QCOMPARE(s.cells["D2"].value, QStringLiteral("f4"));
}

// Both out values point one past what was used. With entries to write, the last row is heading row
// + data rows + 1 and the last column is entries + 1: heading row 3 with 12 rows and nine entries
// gives 16 and 10. With none to write, they are the heading row and first position themselves,
// after raising anything below 1 to 1.
void WorkbookWriterTest::outFields_data() {
    QTest::addColumn<int>("headers");
    QTest::addColumn<int>("firstColumn");
    QTest::addColumn<int>("headingRow");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("lastRow");
    QTest::addColumn<int>("lastCol");
    QTest::newRow("nine entries, twelve rows") << 9 << 1 << 3 << 12 << 16 << 10;
    QTest::newRow("nine entries, no rows") << 9 << 1 << 3 << 0 << 4 << 10;
    QTest::newRow("empty header queue") << 0 << 1 << 3 << 0 << 3 << 1;
    // The five data rows do not count here: without a header entry no column is written, so the
    // result equals that of the row above.
    QTest::newRow("empty header queue, rows") << 0 << 1 << 3 << 5 << 3 << 1;
    QTest::newRow("first position 3 of five") << 5 << 3 << 1 << 2 << 4 << 6;
    // Position 7 lies past the five entries, so this acts like an empty queue and gives back the
    // starting point, row 2 and column 7.
    QTest::newRow("first position beyond the entries") << 5 << 7 << 2 << 2 << 2 << 7;
    QTest::newRow("heading row 0 acts as 1") << 2 << 1 << 0 << 3 << 5 << 3;
    // A negative row is raised to 1 before the sum, so three data rows give 1 + 3 + 1 = 5.
    QTest::newRow("heading row -4 acts as 1") << 2 << 1 << -4 << 3 << 5 << 3;
    QTest::newRow("first position 0 acts as 1") << 2 << 0 << 1 << 1 << 3 << 3;
    QTest::newRow("first position -9, no entries") << 0 << -9 << 2 << 0 << 2 << 1;
}

// The same fixture is filled from the table's counts. Header numbers run from 1 upwards, so the
// sort leaves them as they were and the counts alone decide the out fields.
void WorkbookWriterTest::outFields() {
    QFETCH(int, headers);
    QFETCH(int, firstColumn);
    QFETCH(int, headingRow);
    QFETCH(int, rows);
    QFETCH(int, lastRow);
    QFETCH(int, lastCol);
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    ExportFixture f;
    f.setPath(folder.file("out.xlsx"));
    f.setTitle("Title", 1, 1);
    f.setData(headingRow, firstColumn);
    for (int k = 1; k <= headers; ++k)
        f.addHeader(k, "H" + QByteArray::number(k), "@S80", 1);
    for (int r = 0; r < rows; ++r)
        f.addRow({r == 1 ? "" : "x", "y", "z"}); // a row that gives no cell still counts
    QCOMPARE(f.run(), QString());
    QCOMPARE(f.group.POUT_LASTDATAROW, lastRow);
    QCOMPARE(f.group.POUT_LASTDATACOL, lastCol);
    QCOMPARE(f.group.PIN_DATAROWINITIAL, headingRow); // the group keeps what the caller gave
    QCOMPARE(f.group.PIN_DATACOLUMNINITIAL, firstColumn);
}

// The first position selects both the entry and the sheet column. Starting at 3, entries 1 and 2
// are skipped, and entry 3 goes to column C with data field 3; nothing is moved left to column A.
void WorkbookWriterTest::firstHeaderPosition() {
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    ExportFixture f;
    f.setPath(folder.file("third.xlsx"));
    f.setData(2, 3);
    for (int k = 1; k <= 5; ++k)
        f.addHeader(k, "H" + QByteArray::number(k), "@S80", 0);
    f.addRow({"d1", "d2", "d3", "d4", "d5"});
    QCOMPARE(f.run(), QString());
    // The out column counts from the whole queue, 5 + 1 = 6, not from the three entries that were
    // written.
    QCOMPARE(f.group.POUT_LASTDATACOL, 6);
    const xlsxpeek::Sheet s = xlsxpeek::readSheet(folder.file("third.xlsx"), QStringLiteral("Sheet 1"));
    // Comparing the full list of cells also shows that A and B stay empty in both rows.
    QCOMPARE(s.cellOrder, (QStringList{"C2", "D2", "E2", "C3", "D3", "E3"}));
    QCOMPARE(s.cells["C2"].value, QStringLiteral("H3"));
    QCOMPARE(s.cells["C3"].value, QStringLiteral("d3"));
    QCOMPARE(s.cells["E3"].value, QStringLiteral("d5"));
}

// A title position below 1 is raised to 1 on each axis, so row 0 and column -5 lead to A1. There
// are no headers or rows, so an export of a title alone has to succeed as well.
void WorkbookWriterTest::clampedPositions() {
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    ExportFixture f;
    f.setPath(folder.file("clamp.xlsx"));
    f.setTitle("Title", 0, -5);
    QCOMPARE(f.run(), QString());
    const QString path = folder.file("clamp.xlsx");
    const xlsxpeek::Sheet s = xlsxpeek::readSheet(path, QStringLiteral("Sheet 1"));
    QCOMPARE(s.cellOrder, QStringList{QStringLiteral("A1")});
    QCOMPARE(s.cells["A1"].value, QStringLiteral("Title"));
    // The clamped values are used for writing but not handed back: the group still holds 0 and -5.
    QCOMPARE(f.group.PIN_TITLEROW, 0);
    QCOMPARE(f.group.PIN_TITLECOL, -5);
}

// Positions are given as row, then column: 1, 2 is B1 and 2, 3 is C2. Title and subtitles are
// placed independently of the heading row.
void WorkbookWriterTest::titles() {
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    ExportFixture f;
    const QString path = folder.file("titles.xlsx");
    f.setPath(path);
    f.setTitle("Inventory List - 05/02/24 - 10:30", 1, 2);
    f.setSubtitles("First subtitle   ", 2, 3, "", 2, 1); // the second is blank: not written
    f.setData(4, 1);
    f.addHeader(1, "Type", "@S80", 1);
    QCOMPARE(f.run(), QString());
    const xlsxpeek::Sheet s = xlsxpeek::readSheet(path, QStringLiteral("Sheet 1"));
    // The blank second subtitle was meant for A2. Its absence from this list shows that no empty
    // cell is left there.
    QCOMPARE(s.cellOrder, (QStringList{"B1", "C2", "A4"}));
    QCOMPARE(s.cells["B1"].value, QStringLiteral("Inventory List - 05/02/24 - 10:30"));
    // The three trailing blanks of the subtitle are dropped before writing.
    QCOMPARE(s.cells["C2"].value, QStringLiteral("First subtitle"));
    const xlsxpeek::Style title = xlsxpeek::style(path, s.cells["B1"].style);
    QCOMPARE(title.fontName, QStringLiteral("Arial"));
    QCOMPARE(title.fontSize, 12.0);
    QVERIFY(title.bold);
    // A subtitle and a column heading share one look, Arial 10 bold, while the title is two points
    // larger.
    for (const char* ref : {"C2", "A4"}) {
        const xlsxpeek::Style heading = xlsxpeek::style(path, s.cells[QLatin1String(ref)].style);
        QCOMPARE(heading.fontName, QStringLiteral("Arial"));
        QCOMPARE(heading.fontSize, 10.0);
        QVERIFY(heading.bold);
    }
}

// A dialog that was dismissed and one confirmed with nothing but blanks must lead to the same
// outcome.
void WorkbookWriterTest::cancelled_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("cancelled") << QString();
    QTest::newRow("blank name confirmed") << QStringLiteral("   ");
}

// The group has no path, so the export has to ask for one. The question comes before any other
// work, which is why a cancelled export can leave the group, the header queue and the cursor as
// they were.
void WorkbookWriterTest::cancelled() {
    QFETCH(QString, answer);
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    dialogs.answer(answer);
    ExportFixture f;
    f.setTitle("Title", 1, 1);
    f.setData(3, 1);
    // The entries are added out of order on purpose: if the sort ran before the dialog, the header
    // bytes compared below would differ.
    f.addHeader(2, "B", "@S80", 1);
    f.addHeader(1, "A", "@S80", 1);
    f.addRow({"a", "b"});
    const QByteArray group = f.groupBytes();
    const QByteArray headers = f.headerBytes();
    QCOMPARE(f.run(), QStringLiteral("Cancelled"));
    QCOMPARE(f.groupBytes(), group);
    QCOMPARE(f.headerBytes(), headers); // nothing else was done
    // The busy cursor is switched on after the dialog is answered, so a cancelled run never
    // touches it.
    QCOMPARE(dialogs.busyChanges(), 0);
    QCOMPARE(dialogs.asked().size(), 1);
    QCOMPARE(int(dialogs.asked()[0].kind), int(ScriptedDialogs::Kind::SaveFile));
    // The dialog opens with no suggested name and a filter for .xlsx files alone.
    QCOMPARE(dialogs.asked()[0].file.title, QStringLiteral("Save As ..."));
    QCOMPARE(dialogs.asked()[0].file.initialName, QString());
    QCOMPARE(dialogs.asked()[0].file.filter, QStringLiteral("Excel *.xlsx|*.xlsx"));
    QVERIFY(QDir(folder.path()).isEmpty());
}

// Two rules meet here. A path in the group gets ".xlsx" unless it ends that way in any case or
// names an existing file, and an existing workbook is added to. A path chosen in the dialog always
// means a new workbook, whatever stood there.
void WorkbookWriterTest::pathRules_data() {
    QTest::addColumn<QString>("given");    // in the group; empty: asked
    QTest::addColumn<QString>("chosen");   // answered in the dialog
    QTest::addColumn<QString>("existing"); // made before: "" none, "workbook", "text"
    QTest::addColumn<QString>("written");  // the path that comes back
    QTest::addColumn<bool>("appended");
    QTest::newRow("no extension") << "report"
                                  << ""
                                  << ""
                                  << "report.xlsx" << false;
    QTest::newRow("extension in mixed case") << "Report.XlSx"
                                             << ""
                                             << ""
                                             << "Report.XlSx" << false;
    // The ending is added, not exchanged, so "report.xls" becomes "report.xls.xlsx".
    QTest::newRow("another extension") << "report.xls"
                                       << ""
                                       << ""
                                       << "report.xls.xlsx" << false;
    // The ending ".xlsx" is five characters long, so a test of a name's last five must cope with a
    // name of one.
    QTest::newRow("shorter than five") << "x"
                                       << ""
                                       << ""
                                       << "x.xlsx" << false;
    // A file that exists is taken exactly as named. Adding the ending here would start a second
    // file, "stock.dat.xlsx", instead of appending to the one meant.
    QTest::newRow("existing without extension") << "stock.dat"
                                                << ""
                                                << "workbook"
                                                << "stock.dat" << true;
    QTest::newRow("chosen without extension") << ""
                                              << "chosen"
                                              << ""
                                              << "chosen.xlsx" << false;
    // The blanks have to go before the ending is tested; otherwise the name would not end in
    // ".xlsx" and would get a second one.
    QTest::newRow("chosen with trailing blanks") << ""
                                                 << "chosen.xlsx  "
                                                 << ""
                                                 << "chosen.xlsx" << false;
    QTest::newRow("chosen replaces a workbook") << ""
                                                << "old.xlsx"
                                                << "workbook"
                                                << "old.xlsx" << false;
    // A chosen file is not loaded first, so even plain text is replaced. The same kind of file
    // named in the group is refused, as badInput shows.
    QTest::newRow("chosen replaces any file") << ""
                                              << "old.xlsx"
                                              << "text"
                                              << "old.xlsx" << false;
}

// The sheet is called "New", which neither Alpha nor Beta matches. The sheet list then tells the
// cases apart: three names mean the workbook was added to, one means it was created or replaced.
void WorkbookWriterTest::pathRules() {
    QFETCH(QString, given);
    QFETCH(QString, chosen);
    QFETCH(QString, existing);
    QFETCH(QString, written);
    QFETCH(bool, appended);
    testsupport::TempFolder folder;
    // The blanks are trimmed so that the file made beforehand has the name the export will arrive
    // at.
    const QString existingPath = folder.file(given.isEmpty() ? chosen.trimmed() : given);
    if (existing == QLatin1String("workbook"))
        makeTwoSheets(existingPath);
    else if (existing == QLatin1String("text"))
        writeFile(existingPath, "not a workbook");
    // Created after makeTwoSheets, whose own exports switch the busy cursor too. The count of 2
    // checked below must come from this run alone.
    ScriptedDialogs dialogs;
    if (!chosen.isEmpty())
        dialogs.answer(folder.file(chosen));
    ExportFixture f;
    if (!given.isEmpty())
        f.setPath(folder.file(given));
    f.setSheet(QStringLiteral("New"));
    f.setTitle("T", 1, 1);
    QCOMPARE(f.run(), QString());
    // The path finally used is written back to the group, with the ending added and the blanks
    // gone.
    QCOMPARE(f.path(), folder.file(written));
    QCOMPARE(xlsxpeek::sheetNames(folder.file(written)),
             appended ? (QStringList{"Alpha", "Beta", "New"}) : QStringList{QStringLiteral("New")});
    // One change switches the cursor on and one switches it off.
    QCOMPARE(dialogs.busyChanges(), 2);
    QVERIFY(!dialogs.busy());
}

// The limit is 255 bytes for the finished path, so it has to be tested after the ending is added.
void WorkbookWriterTest::pathTooLong_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("bytes"); // of the whole path as given
    QTest::addColumn<bool>("extended");
    // 253 bytes fit as given, but 253 + 5 = 258 do not.
    QTest::newRow("short enough until .xlsx is added") << "" << 253 << true;
    QTest::newRow("too long with its own extension") << ".xlsx" << 256 << false;
    // The upper-case ending counts as the extension, so nothing is added. At 555 bytes the path is
    // too long to quote whole in the message, which must therefore be shortened.
    QTest::newRow("far too long") << ".XLSX" << 255 + 300 << false;
}

// The path is refused before anything is written, and the message has to say how long it is and
// still show which file is meant.
void WorkbookWriterTest::pathTooLong() {
    QFETCH(QString, ending);
    QFETCH(int, bytes);
    QFETCH(bool, extended);
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    ExportFixture f;
    const QString stem = folder.file(QString());
    // The run of "n" fills whatever the folder, the four letters of "name" and the ending leave
    // over. With a 30-byte folder part, 256 bytes and ".xlsx" that is 256 - 30 - 5 - 4 = 217. The
    // length check after it guards this sum.
    const QString path = stem + QString(bytes - stem.size() - ending.size() - 4, QLatin1Char('n')) +
                         QStringLiteral("name") + ending;
    QCOMPARE(path.size(), bytes);
    // A path the group cannot hold whole is named through the dialog.
    if (bytes > 255)
        dialogs.answer(path);
    else
        f.setPath(path);
    const QByteArray group = f.groupBytes();
    const QString result = f.run();
    QVERIFY2(result.startsWith(QLatin1String("Error when creating Excel file: the path is ")),
             qPrintable(result));
    // The limit is in bytes, so the UTF-8 form is measured and not the number of characters.
    QVERIFY(result.toUtf8().size() <= LIBXLEXPORT_RESULT_MAX);
    // The length reported is that of the finished path: 258 in the first row, while the other two
    // keep 256 and 555.
    QVERIFY2(result.contains(QStringLiteral(" %1 bytes long").arg(bytes + (extended ? 5 : 0))),
             qPrintable(result));
    QCOMPARE(result.contains(QLatin1String("once \".xlsx\" is added")), extended);
    // Which file it is: where the path starts and how it ends.
    QVERIFY2(result.contains(folder.path().left(8)), qPrintable(result));
    // The end of the path must survive the shortening, because it carries the file's own name and
    // the ending.
    QVERIFY2(
        result.endsWith(QStringLiteral("name") + ending + (extended ? QStringLiteral(".xlsx") : QString())),
        qPrintable(result));
    // The path with the ending added is not written back when it is refused.
    QCOMPARE(f.groupBytes(), group);
    QVERIFY(QDir(folder.path()).isEmpty());
}

// Sheet names are matched without regard to case or trailing blanks. A name that matches nothing
// adds a sheet, and a blank name takes the first sheet, or "Sheet 1" in a new workbook.
void WorkbookWriterTest::sheetChoice_data() {
    QTest::addColumn<bool>("append");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target"); // the sheet written
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<QString>("nameAfter"); // PINOUT_SHEETNAME afterwards
    const QStringList two = {"Alpha", "Beta"};
    // The match decides where to write but does not correct the caller's spelling: the group keeps
    // "BETA" though the sheet is "Beta".
    QTest::newRow("case differs") << true << "BETA"
                                  << "Beta" << two << "BETA";
    QTest::newRow("trailing blanks") << true << "beta    "
                                     << "Beta" << two << "beta";
    QTest::newRow("no match adds") << true << "Gamma"
                                   << "Gamma" << QStringList{"Alpha", "Beta", "Gamma"} << "Gamma";
    // Only a blank name is filled in, so that the caller learns which sheet was used.
    QTest::newRow("blank takes the first") << true << ""
                                           << "Alpha" << two << "Alpha";
    QTest::newRow("new, blank") << false << ""
                                << "Sheet 1" << QStringList{"Sheet 1"} << "Sheet 1";
    QTest::newRow("new, named") << false << "Inventory"
                                << "Inventory" << QStringList{"Inventory"} << "Inventory";
}

// The target and the name left in the group are checked separately, since they differ when the
// match ignored case.
void WorkbookWriterTest::sheetChoice() {
    QFETCH(bool, append);
    QFETCH(QString, name);
    QFETCH(QString, target);
    QFETCH(QStringList, sheets);
    QFETCH(QString, nameAfter);
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    const QString path = folder.file("sheets.xlsx");
    if (append)
        makeTwoSheets(path);
    ExportFixture f;
    f.setPath(path);
    f.setSheet(name);
    // Row 3 keeps the heading clear of A1, where makeTwoSheets put the sheet's name.
    f.setData(3, 1);
    f.addHeader(1, "Heading", "@S80", 0);
    QCOMPARE(f.run(), QString());
    QCOMPARE(xlsxpeek::sheetNames(path), sheets);
    QCOMPARE(cellText(path, target, "A3"), QStringLiteral("Heading"));
    // Gamma is left out because the export has just added it, so it has no earlier A1 to keep.
    if (append && target != QLatin1String("Gamma"))
        QCOMPARE(cellText(path, target, "A1"), target); // the sheet's own cells are kept
    QCOMPARE(f.sheet(), nameAfter);
}

// These follow Excel's own rules: no slash, colon or square bracket, no apostrophe at either end,
// and not the reserved word "History". Accents and an apostrophe inside the name are fine.
void WorkbookWriterTest::forbiddenSheetName_data() {
    QTest::addColumn<bool>("append");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("slash") << false << "a/b" << false;
    QTest::newRow("colon, appending") << true << "x:y" << false;
    QTest::newRow("brackets") << false << "[list]" << false;
    QTest::newRow("History") << false << "History" << false;
    QTest::newRow("apostrophes") << false << "'quoted'" << false;
    QTest::newRow("accents and an apostrophe inside") << false << QString::fromUtf8("Señal d'año") << true;
}

// A name that breaks the rules must be refused before the file is touched, for a new workbook as
// well as for an existing one.
void WorkbookWriterTest::forbiddenSheetName() {
    QFETCH(bool, append);
    QFETCH(QString, name);
    QFETCH(bool, allowed);
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    const QString path = folder.file("names.xlsx");
    if (append)
        makeTwoSheets(path);
    // For a new workbook there is no file yet and this is empty. The later comparison then expects
    // it still to be empty, and for an existing workbook it expects the same bytes.
    const QByteArray before = readAll(path);
    ExportFixture f;
    f.setPath(path);
    f.setTitle("T", 1, 1);
    f.setSheet(name);
    if (allowed) {
        QCOMPARE(f.run(), QString());
        QCOMPARE(xlsxpeek::sheetNames(path), QStringList{name});
        return;
    }
    const QByteArray group = f.groupBytes();
    // When appending, makeTwoSheets has already run two exports under the same dialogs object, so
    // the counter does not start at 0 and the difference is what counts.
    const int busyBefore = dialogs.busyChanges();
    QCOMPARE(f.run(), QStringLiteral("Error when creating Excel sheet."));
    QCOMPARE(f.groupBytes(), group);
    QCOMPARE(readAll(path), before); // nothing written, an existing workbook untouched
    // The cursor is switched off again on this failure path too; leaving early without that would
    // keep it busy.
    QCOMPARE(dialogs.busyChanges() - busyBefore, 2);
    QVERIFY(!dialogs.busy());
}

// The picture's letter, in either case, picks the type: @N number, @D day, @T time, @S text. The
// candidate is the character count this cell offers for the column width. Format 1 is a whole
// number, 4 has separators and two decimals, 14 is a date and 20 is hours and minutes.
void WorkbookWriterTest::cellTyping_data() {
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("type"); // "-" no cell, "n" number, "inlineStr" text
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("numFmt");
    QTest::addColumn<int>("candidate");
    QTest::newRow("@N two decimals") << QByteArray("@N-14.2") << QByteArray("1234.5") << "n" << 1234.5 << 4
                                     << 11;
    QTest::newRow("@N whole") << QByteArray("@N9") << QByteArray("17") << "n" << 17.0 << 1 << 2;
    QTest::newRow("@n lower case, negative")
        << QByteArray("@n9") << QByteArray("-1234567") << "n" << -1234567.0 << 1 << 10;
    // A zero gives no cell at all, in any notation, and so does text that is not a number. The
    // column stays blank there instead of showing 0.
    QTest::newRow("@N 0") << QByteArray("@N-14.2") << QByteArray("0") << "-" << 0.0 << 0 << 0;
    QTest::newRow("@N 0.00") << QByteArray("@N-14.2") << QByteArray("0.00") << "-" << 0.0 << 0 << 0;
    QTest::newRow("@N empty") << QByteArray("@N-14.2") << QByteArray("") << "-" << 0.0 << 0 << 0;
    QTest::newRow("@N letters") << QByteArray("@N-14.2") << QByteArray("abc") << "-" << 0.0 << 0 << 0;
    // The whole text has to parse as a number; the leading 12 is not picked out of "12abc".
    QTest::newRow("@N half a number") << QByteArray("@N9") << QByteArray("12abc") << "-" << 0.0 << 0 << 0;
    // The caller's day count runs 36161 ahead of Excel's serials: 61730 - 36161 = 25569, which is
    // 1 January 1970.
    QTest::newRow("@D day 61730") << QByteArray("@D17") << QByteArray("61730") << "n" << 25569.0 << 14 << 10;
    QTest::newRow("@d lower case") << QByteArray("@d1") << QByteArray("61731") << "n" << 25570.0 << 14 << 10;
    QTest::newRow("@D 0") << QByteArray("@D17") << QByteArray("0") << "-" << 0.0 << 0 << 0;
    // Under @D, text that is not a day number is kept as it is, whereas under @N it would be
    // dropped.
    QTest::newRow("@D with slashes") << QByteArray("@D17") << QByteArray("12/05/2023") << "inlineStr" << 0.0
                                     << 0 << 10;
    // The earliest day written as a serial: 36222 - 36161 = 61. Excel counts a 29 February 1900
    // that never existed as 60, so the fixed offset is right only from 1 March on.
    QTest::newRow("@D 1 March 1900") << QByteArray("@D17") << QByteArray("36222") << "n" << 61.0 << 14 << 10;
    // Times come in hundredths of a second. 4500000 is 45000 seconds, and 45000 / 86400 of a day
    // is 0.5208333.
    QTest::newRow("@T 12:30") << QByteArray("@T4") << QByteArray("4500000") << "n" << 0.5208333333333334 << 20
                              << 5;
    // The remaining 99 hundredths are cut off, not rounded, so the result is that of 12:30
    // exactly.
    QTest::newRow("@T hundredths dropped")
        << QByteArray("@T4") << QByteArray("4500099") << "n" << 0.5208333333333334 << 20 << 5;
    // Whole seconds do count: 4500500 is 45005 seconds, or 0.5208912 of a day, though the format
    // shows hours and minutes alone.
    QTest::newRow("@T with seconds") << QByteArray("@t1") << QByteArray("4500500") << "n"
                                     << 0.5208912037037037 << 20 << 5;
    QTest::newRow("@T 0") << QByteArray("@T4") << QByteArray("0") << "-" << 0.0 << 0 << 0;
    // No time of day is negative, so the text is written as it came and its two characters are the
    // candidate.
    QTest::newRow("@T negative") << QByteArray("@T4") << QByteArray("-5") << "inlineStr" << 0.0 << 0 << 2;
    QTest::newRow("@S text") << QByteArray("@S80") << QByteArray("Hello") << "inlineStr" << 0.0 << 0 << 5;
    // Leading zeros would be lost in a number, so under @S "0012" stays text.
    QTest::newRow("@S number text stays text")
        << QByteArray("@S80") << QByteArray("0012") << "inlineStr" << 0.0 << 0 << 4;
    QTest::newRow("@S empty") << QByteArray("@S80") << QByteArray("") << "-" << 0.0 << 0 << 0;
    QTest::newRow("@S only blanks") << QByteArray("@S80") << QByteArray("    ") << "-" << 0.0 << 0 << 0;
    // The point is the twelfth character of this picture, too far along to be taken into account,
    // so the cell gets the whole-number format.
    QTest::newRow("point after nine characters")
        << QByteArray("@N123456789.2") << QByteArray("5") << "n" << 5.0 << 1 << 1;
}

// The heading is empty, so the width found must come from the one cell: the candidate times 1.2,
// so 11 characters give 13.2.
void WorkbookWriterTest::cellTyping() {
    QFETCH(QByteArray, picture);
    QFETCH(QByteArray, text);
    QFETCH(QString, type);
    QFETCH(double, value);
    QFETCH(int, numFmt);
    QFETCH(int, candidate);
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    const QString path = folder.file("typed.xlsx");
    QString result;
    const xlsxpeek::Sheet s = oneCellSheet(path, picture, text, &result);
    QCOMPARE(result, QString());
    QVERIFY(s.ok);
    if (type == QLatin1String("-")) {
        QVERIFY(!s.cells.contains("A2"));
        // -1 means that the column has no stored width. A skipped value must not widen the column
        // or set it.
        QCOMPARE(xlsxpeek::storedWidth(s, 1), -1.0); // no cell, no width
        return;
    }
    const xlsxpeek::Cell cell = s.cells.value("A2");
    if (type == QLatin1String("n")) {
        // In the sheet's XML a number cell carries no type attribute, so the type reads as empty.
        // Text is stored in the cell itself as inlineStr.
        QCOMPARE(cell.type, QString());
        // QCOMPARE allows doubles a tiny relative difference, which the day fractions of the @T
        // rows need.
        QCOMPARE(cell.value.toDouble(), value);
        QCOMPARE(xlsxpeek::style(path, cell.style).numFmtId, numFmt);
    } else {
        QCOMPARE(cell.type, type);
        QCOMPARE(cell.value, QString::fromLatin1(text));
        QCOMPARE(xlsxpeek::style(path, cell.style).numFmtId, 0);
    }
    QCOMPARE(xlsxpeek::storedWidth(s, 1), storedWidthFromChars(1.2 * candidate));
}

// Excel's serials run from day 1 to 2958465, the last day of 9999, and a time of day stays below
// 1. Values outside, or before 1 March 1900, become text formatted by the picture.
void WorkbookWriterTest::datesBeyondSerials_data() {
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("shown"); // the text cell written
    QTest::newRow("before 1900") << QByteArray("@d1") << QByteArray("36000") << "07/22/99";
    // This day would come out as 36221 - 36161 = 60, the serial Excel shows as 29 February, so it
    // is written as text.
    QTest::newRow("28 February 1900") << QByteArray("@D1") << QByteArray("36221") << "02/28/00";
    // 2994627 - 36161 = 2958466, one more than the largest serial.
    QTest::newRow("after 9999") << QByteArray("@D4") << QByteArray("2994627") << "January 1, 10000";
    // A negative day has no date to show, so its digits are kept; the same goes for the negative
    // time in the last row.
    QTest::newRow("a day before day 1") << QByteArray("@d1") << QByteArray("-3") << "-3";
    QTest::newRow("24 hours") << QByteArray("@T1") << QByteArray("8640000") << "00:00";
    // 9180000 hundredths are 91800 seconds. Taking off one day of 86400 leaves 5400 seconds, which
    // is 1:30.
    QTest::newRow("25 and a half hours") << QByteArray("@t3") << QByteArray("9180000") << "1:30AM";
    QTest::newRow("negative time") << QByteArray("@T1") << QByteArray("-5") << "-5";
}

// A day or time no serial can hold is written as the program shows it, never as bare digits.
void WorkbookWriterTest::datesBeyondSerials() {
    QFETCH(QByteArray, picture);
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    const QString path = folder.file("typed.xlsx");
    QString result;
    const xlsxpeek::Sheet s = oneCellSheet(path, picture, text, &result);
    QCOMPARE(result, QString());
    QCOMPARE(s.cells.value("A2").type, QStringLiteral("inlineStr"));
    QCOMPARE(s.cells.value("A2").value, shown);
    // The width comes from the text as shown and not from the digits given: "January 1, 10000" has
    // 16 characters and gives 19.2, where "2994627" would give 8.4.
    QCOMPARE(xlsxpeek::storedWidth(s, 1), storedWidthFromChars(1.2 * shown.size()));
}

// A workbook may count its days from 1904, which makes its serials 1462 smaller. Day 61730 is
// 25569 in the usual system, so here it must be 25569 - 1462 = 24107, or the date would show four
// years late.
void WorkbookWriterTest::dates1904() {
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    const QString path = folder.file("mac.xlsx");
    xlsxpeek::Parts parts = xlsxpeek::handMadeParts(
        "<worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>");
    // The third part of the hand-made workbook is xl/workbook.xml, which the setPart call below
    // puts back. If the order of the parts changes, this index must change with it.
    QByteArray workbook = parts[2].second;
    workbook.replace("<workbookPr/>", "<workbookPr date1904=\"1\"/>");
    xlsxpeek::setPart(parts, QStringLiteral("xl/workbook.xml"), workbook);
    QVERIFY(xlsxpeek::writeZip(path, parts));
    ExportFixture f;
    f.setPath(path);
    f.setData(1, 1);
    f.addHeader(1, "Bought", "@D17", 0);
    f.addRow({"61730"});
    QCOMPARE(f.run(), QString());
    QCOMPARE(cellText(path, "Data", "A2"), QStringLiteral("24107"));
}

// The width counter starts at the heading's length and grows with each longer cell. The first data
// row sets the width outright if it gives a cell; later rows can only make the column wider than
// it already is.
void WorkbookWriterTest::widths_data() {
    QTest::addColumn<QByteArray>("heading");
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QList<QByteArray>>("texts");
    QTest::addColumn<double>("existing"); // stored width of column A before, -1 none
    QTest::addColumn<double>("stored");   // stored width afterwards, -1 none
    // The heading offers 5 and the first cell 11, so 11 x 1.2 = 13.2; the "17" after it changes
    // nothing.
    QTest::newRow("heading 5, candidate 11: 13.2")
        << QByteArray("Price") << QByteArray("@N-14.2") << QList<QByteArray>{"1234.5", "17"} << -1.0
        << storedWidthFromChars(13.2);
    QTest::newRow("heading wider than cells")
        << QByteArray("Long heading") << QByteArray("@S80") << QList<QByteArray>{"ab"} << -1.0
        << storedWidthFromChars(14.4);
    QTest::newRow("never shrinks") << QByteArray("") << QByteArray("@S80")
                                   << QList<QByteArray>{"ABCDEFGHIJ", "AB"} << -1.0
                                   << storedWidthFromChars(12);
    // The first row gives no cell, so nothing is set outright. The heading's 5 characters would
    // make 6, which is narrower than a default column, and no width is stored.
    QTest::newRow("first row empty: below the default")
        << QByteArray("Price") << QByteArray("@N9") << QList<QByteArray>{"", "12"} << -1.0 << -1.0;
    QTest::newRow("first row empty: grows past the default")
        << QByteArray("") << QByteArray("@S80") << QList<QByteArray>{"", "123456789012"} << -1.0
        << storedWidthFromChars(14.4);
    // 20 characters ask for 24, less than the 30 the column already has, so it stays.
    QTest::newRow("first row empty: existing wider column kept")
        << QByteArray("") << QByteArray("@S80") << QList<QByteArray>{"", "12345678901234567890"} << 30.7109375
        << 30.7109375;
    // "abc" stands in the first data row, so 3 x 1.2 = 3.6 replaces even the wider column found in
    // the file.
    QTest::newRow("first row sets even a narrower width")
        << QByteArray("") << QByteArray("@S80") << QList<QByteArray>{"abc"} << 30.7109375
        << storedWidthFromChars(3.6);
}

// Rows with a width to start from use a hand-made workbook whose one sheet is "Data"; the blank
// sheet name makes the export write there. The others start from no file and get "Sheet 1".
void WorkbookWriterTest::widths() {
    QFETCH(QByteArray, heading);
    QFETCH(QByteArray, picture);
    QFETCH(QList<QByteArray>, texts);
    QFETCH(double, existing);
    QFETCH(double, stored);
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    const QString path = folder.file("widths.xlsx");
    if (existing >= 0) {
        const QByteArray sheet =
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<cols><col min=\"1\" max=\"1\" width=\"" +
            QByteArray::number(existing, 'g', 12) + "\" customWidth=\"1\"/></cols><sheetData/></worksheet>";
        QVERIFY(xlsxpeek::writeZip(path, xlsxpeek::handMadeParts(sheet)));
    }
    ExportFixture f;
    f.setPath(path);
    f.setData(1, 1);
    f.addHeader(1, heading, picture, 0);
    for (const QByteArray& t : texts)
        f.addRow({t});
    QCOMPARE(f.run(), QString());
    const xlsxpeek::Sheet s =
        xlsxpeek::readSheet(path, existing >= 0 ? QStringLiteral("Data") : QStringLiteral("Sheet 1"));
    QCOMPARE(xlsxpeek::storedWidth(s, 1), stored);
}

// The alignment codes are 1 left, 2 centre and 3 right, and they are applied to the whole column.
// Widths come from data rows, so without rows the columns carry a format and nothing else.
void WorkbookWriterTest::noDataRows() {
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    const QString path = folder.file("headings.xlsx");
    ExportFixture f;
    f.setPath(path);
    f.setData(3, 1);
    f.addHeader(1, "Type", "@S80", 1);
    f.addHeader(2, "Size", "@S80", 2);
    f.addHeader(3, "Price", "@N-14.2", 3);
    f.addHeader(4, "Notes", "@S80", 0);
    QCOMPARE(f.run(), QString());
    const xlsxpeek::Sheet s = xlsxpeek::readSheet(path, QStringLiteral("Sheet 1"));
    QCOMPARE(s.cellOrder, (QStringList{"A3", "B3", "C3", "D3"}));
    QCOMPARE(s.cols.size(), 3); // D's alignment code 0 leaves it alone
    const QStringList aligns = {"left", "center", "right"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(s.cols[i].min, i + 1);
        QVERIFY(!s.cols[i].customWidth); // no width set, only the format
        QCOMPARE(xlsxpeek::style(path, s.cols[i].style).horizontal, aligns[i]);
    }
}

// The flag is compared with 1 and not merely with zero, which is why 2 does not open the file.
void WorkbookWriterTest::openAfterExporting_data() {
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("opened");
    QTest::newRow("1 opens") << 1 << true;
    QTest::newRow("0 does not") << 0 << false;
    QTest::newRow("2 does not") << 2 << false;
}

// The window lookup and the opener are passed in as functions, so the call can be recorded without
// starting a program.
void WorkbookWriterTest::openAfterExporting() {
    QFETCH(int, flag);
    QFETCH(bool, opened);
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    ExportFixture f;
    f.setPath(folder.file("open"));
    f.group.PIN_OPENAFTEREXPORTING = std::uint8_t(flag);
    QStringList calls;
    taburex::ExportServices services;
    services.currentWindow = [] { return std::uintptr_t(0x2a); };
    services.openDocument = [&](std::uintptr_t window, const QString& name) {
        calls.append(QString::number(window) + QLatin1Char(' ') + name);
        // The export must still report success: the file is written by then, and a failure to open
        // it does not undo that.
        return QStringLiteral("File not found"); // ignored
    };
    QCOMPARE(f.run(services), QString());
    // 0x2a is 42, so the first word shows that the current window reaches the opener. The path is
    // the finished one, with ".xlsx" added.
    QCOMPARE(calls, opened ? QStringList{QStringLiteral("42 ") + folder.file("open.xlsx")} : QStringList());
}

void WorkbookWriterTest::openThroughShell() {
    // The shell-open procedure itself, with recorders for the desktop's opener and MIME query.
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    const QString opened = folder.file("opened.txt");
    // The opener writes its first argument to a file, which is how the test learns what name it
    // was given. printf leaves out the newline that would spoil the comparison.
    writeFile(folder.file("opener.sh"), "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.toUtf8() + "'\n");
    writeFile(folder.file("mime.sh"), "#!/bin/sh\necho calc.desktop\n");
    // The scripts are run as commands and so need the execute right, which a newly written file
    // does not have.
    for (const char* script : {"opener.sh", "mime.sh"})
        QVERIFY(QFile::setPermissions(folder.file(QLatin1String(script)),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The commands are set for the whole process, so the old ones are kept and put back. That
    // happens before the first check, since a failing check returns at once and would leave the
    // recorders in place for later tests.
    const platform::os::ShellCommands previous =
        platform::os::setShellCommands({folder.file("opener.sh"), folder.file("mime.sh")});
    ExportFixture f;
    // The path is a bare name, yet the opener is expected to receive the full path in the
    // temporary folder.
    f.setPath(QStringLiteral("shown"));
    f.setTitle("T", 1, 1);
    f.group.PIN_OPENAFTEREXPORTING = 1;
    const QString result = f.run();
    platform::os::setShellCommands(previous);
    QCOMPARE(result, QString());
    // The opener runs as a process of its own and may finish after the export returns, so the file
    // is polled for up to 20 seconds. Until it exists, readAll gives an empty text.
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(readAll(opened)), folder.file("shown.xlsx"), 20000);
}

// Text may arrive as UTF-8 or Windows-1252. Bytes that form valid UTF-8 are read as such and the
// rest as Windows-1252. When adding samples, note that a \x escape in C++ swallows any hex digits
// that follow it.
void WorkbookWriterTest::textBytes() {
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    const QString path = folder.file("bytes.xlsx");
    ExportFixture f;
    f.setPath(path);
    f.setSheet(QString::fromUtf8("Señal"));
    f.setTitle("Caf\xc3\xa9 \xe2\x82\xac", 1, 1); // UTF-8
    f.setData(2, 1);
    f.addHeader(1, "A\xf1o", "@S80", 0); // Windows-1252 "Año"
    f.addRow({"\x80 5 \x96 caf\xe9"});   // Windows-1252 "€ 5 – café"
    // Both encodings stand in one text: the pair C3 A9 and the single byte E9 each give é. The
    // choice is therefore made piece by piece and not once for the whole text.
    f.addRow({"mixed \xc3\xa9 and \xe9"});
    QCOMPARE(f.run(), QString());
    const xlsxpeek::Sheet s = xlsxpeek::readSheet(path, QString::fromUtf8("Señal"));
    QCOMPARE(s.cells["A1"].value, QString::fromUtf8("Café €"));
    QCOMPARE(s.cells["A2"].value, QString::fromUtf8("Año"));
    QCOMPARE(s.cells["A3"].value, QString::fromUtf8("€ 5 – café"));
    QCOMPARE(s.cells["A4"].value, QString::fromUtf8("mixed é and é"));
}

// Each kind fails while the existing workbook is being loaded, hence the shared prefix. The rest
// of the message tells the user which trouble it is.
void WorkbookWriterTest::badInput_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("result");
    const QString prefix = QString::fromLatin1(taburex::result::LoadPrefix);
    QTest::newRow("text file") << "text" << prefix + "the file is not an .xlsx workbook.";
    QTest::newRow("truncated workbook") << "truncated" << prefix + "the workbook is damaged.";
    // Encrypted workbooks and the old .xls format both use this container, so one message names
    // both.
    QTest::newRow("compound file") << "cfb"
                                   << prefix + "the workbook is encrypted or in the old .xls format.";
    QTest::newRow("compression bomb") << "bomb" << prefix + "the workbook is too large.";
    // The number of entries has a limit of its own: these are tiny, but there are 1200 of them.
    QTest::newRow("too many entries") << "entries" << prefix + "the workbook is too large.";
    QTest::newRow("strict") << "strict" << prefix + "Strict Open XML workbooks are not supported.";
    QTest::newRow("damaged sheet") << "sheet" << prefix + "the workbook is damaged.";
    // The rows of a sheet must ascend. This one is well-formed XML, so it is the order of its rows
    // that has to be checked.
    QTest::newRow("rows out of order") << "order" << prefix + "the workbook is damaged.";
}

// A path in the group that names an existing file means appending, so a file that can't be loaded
// must stop the export. Saving a fresh workbook there would destroy what the user had.
void WorkbookWriterTest::badInput() {
    QFETCH(QString, kind);
    QFETCH(QString, result);
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    const QString path = folder.file("precious.xlsx");
    // The common starting point: the kinds built as a zip below each add to it or change one part.
    xlsxpeek::Parts parts = xlsxpeek::handMadeParts(
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>");
    if (kind == "text")
        writeFile(path, "my notes, not a workbook");
    else if (kind == "truncated") {
        makeTwoSheets(path);
        // A zip file keeps its directory at the end, so the first 300 bytes still look like a
        // workbook but can't be read as one.
        writeFile(path, readAll(path).left(300));
    } else if (kind == "cfb")
        writeFile(path, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(1024, '\x01'));
    else if (kind == "bomb") {
        // 40 MiB of one letter shrink to very little in the zip, so the size must be judged by the
        // unpacked data and not by the file.
        parts.append({QStringLiteral("xl/media/image1.bin"), QByteArray(40 << 20, 'a')});
        QVERIFY(xlsxpeek::writeZip(path, parts));
    } else if (kind == "entries") {
        for (int i = 0; i < 1200; ++i)
            parts.append({QStringLiteral("customXml/item%1.xml").arg(i), "<a/>"});
        QVERIFY(xlsxpeek::writeZip(path, parts));
    } else if (kind == "strict") {
        // The second part is _rels/.rels. Strict workbooks are recognised by the address of the
        // relationship that leads to the main document.
        QByteArray rels = parts[1].second;
        rels.replace("http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
                     "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument");
        xlsxpeek::setPart(parts, QStringLiteral("_rels/.rels"), rels);
        QVERIFY(xlsxpeek::writeZip(path, parts));
    } else if (kind == "sheet") {
        xlsxpeek::setPart(parts, QStringLiteral("xl/worksheets/sheet1.xml"),
                          "<worksheet><sheetData><row r=\"1\">");
        QVERIFY(xlsxpeek::writeZip(path, parts));
    } else if (kind == "order") {
        xlsxpeek::setPart(
            parts, QStringLiteral("xl/worksheets/sheet1.xml"),
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
            "<row r=\"5\"/><row r=\"2\"/></sheetData></worksheet>");
        QVERIFY(xlsxpeek::writeZip(path, parts));
    }
    const QByteArray before = readAll(path);
    // If the preparation had failed, both readings would be empty and the comparison below would
    // pass without proving anything.
    QVERIFY(!before.isEmpty());
    ExportFixture f;
    f.setPath(path);
    f.setData(3, 1);
    f.addHeader(1, "Type", "@S80", 1);
    f.addRow({"x"});
    const QByteArray group = f.groupBytes();
    QCOMPARE(f.run(), result);
    QCOMPARE(readAll(path), before); // never saved over
    QCOMPARE(f.groupBytes(), group);
    // Nothing may be left beside the file either, such as a temporary file from a save that was
    // begun.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("precious.xlsx")});
    QVERIFY(!dialogs.busy());
}

// The queues are built by hand and passed straight to writeWorkbook, because the fixture's run()
// would describe them correctly. A description that does not fit its entries must be turned down
// before a byte is read through it.
void WorkbookWriterTest::invalidQueues() {
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    ExportFixture f;
    f.setPath(folder.file("never.xlsx"));
    f.addHeader(1, "A", "@S80", 0);
    f.addRow({"a"});
    const QByteArray group = f.groupBytes();
    const QString invalid = QString::fromLatin1(taburex::result::InvalidParameters);
    // A field table that reaches past the entry.
    static const LIBXLEXPORT_FIELD wide[] = {{0, 2, LIBXLEXPORT_FIELD_SHORT},
                                             {2, 100, LIBXLEXPORT_FIELD_CTEXT},
                                             {102, 20, LIBXLEXPORT_FIELD_CTEXT},
                                             {122, 2, LIBXLEXPORT_FIELD_SHORT}};
    // A queue gives the number of entries, the size of one, the entries, the number of fields and
    // the field table. Here the table alone is wrong; the data queue after it is sound, so the
    // refusal must come from the header.
    LIBXLEXPORT_QUEUE headers{1, sizeof(LIBXLEXPORT_HEADERENTRY), f.headers.data(), 4, wide};
    LIBXLEXPORT_QUEUE data{1, sizeof(LIBXLEXPORT_DATAENTRY), f.rows.data(), LIBXLEXPORT_DATA_FIELD_COUNT,
                           ExportFixture::dataFields};
    QCOMPARE(taburex::writeWorkbook(&f.group, &headers, &data), invalid);
    // More header entries than data fields to read from.
    LIBXLEXPORT_QUEUE fewFields{1, sizeof(LIBXLEXPORT_DATAENTRY), f.rows.data(), 0, nullptr};
    LIBXLEXPORT_QUEUE goodHeaders{1, sizeof(LIBXLEXPORT_HEADERENTRY), f.headers.data(), 4,
                                  ExportFixture::headerFields};
    QCOMPARE(taburex::writeWorkbook(&f.group, &goodHeaders, &fewFields), invalid);
    // Entries missing.
    LIBXLEXPORT_QUEUE noEntries{3, sizeof(LIBXLEXPORT_DATAENTRY), nullptr, LIBXLEXPORT_DATA_FIELD_COUNT,
                                ExportFixture::dataFields};
    QCOMPARE(taburex::writeWorkbook(&f.group, &goodHeaders, &noEntries), invalid);
    QCOMPARE(taburex::writeWorkbook(nullptr, &goodHeaders, &data), invalid);
    // The refusal comes before any change, so after four calls the group is still as it was and no
    // file exists.
    QCOMPARE(f.groupBytes(), group);
    QVERIFY(QDir(folder.path()).isEmpty());
}

// The folder does not exist and the export does not create it, so the failure comes as late as the
// save, when the workbook is already built. The path already ends in ".xlsx" and is expected back
// unchanged.
void WorkbookWriterTest::saveFailure() {
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    ExportFixture f;
    f.setPath(folder.file("missing/folder/out.xlsx"));
    f.setTitle("T", 1, 1);
    const QString result = f.run();
    QVERIFY2(result.startsWith(QLatin1String(taburex::result::SavePrefix)), qPrintable(result));
    QCOMPARE(f.group.POUT_LASTDATAROW, 0); // out fields only on success
    QCOMPARE(f.path(), folder.file("missing/folder/out.xlsx"));
    QVERIFY(!dialogs.busy());
}

// A save that put a new file in the old one's place would turn a link into a plain file, part hard
// links, or reset mode and owner. Each row guards one of these.
void WorkbookWriterTest::saveKeepsTheFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("appended through a symbolic link") << "symlink";
    QTest::newRow("replaced through a symbolic link") << "symlinkChosen";
    QTest::newRow("a link to a link") << "symlinkTwice";
    QTest::newRow("hard link") << "hardlink";
    // The mode used, 0604, is one that a newly created file would hardly get by itself, so finding
    // it afterwards shows that it was carried over.
    QTest::newRow("mode") << "mode";
    QTest::newRow("owner") << "owner";
}

// A save goes to the file the user named, whatever name it has, and leaves it the file it was.
void WorkbookWriterTest::saveKeepsTheFile() {
    QFETCH(QString, kind);
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    const QString target = folder.file("target.xlsx");
    makeTwoSheets(target);
    const QString link = folder.file("link.xlsx");
    QString named = target;
    if (kind.startsWith(QLatin1String("symlink"))) {
        // QFile::link makes a symbolic link. For "symlinkTwice" the chain is second.xlsx,
        // link.xlsx, target.xlsx, and the save has to follow it to the end.
        QVERIFY(QFile::link(target, link));
        named = link;
        if (kind == QLatin1String("symlinkTwice")) {
            named = folder.file("second.xlsx");
            QVERIFY(QFile::link(link, named));
        }
    } else if (kind == QLatin1String("hardlink"))
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    else if (kind == QLatin1String("mode"))
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0604), 0);
    else if (kind == QLatin1String("owner")) {
        // Only root may give a file away, so this row is skipped for ordinary users.
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
    }
    // Read after the mode or owner has been changed, so it holds the state that the save must
    // keep.
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);

    ExportFixture f;
    if (kind == QLatin1String("symlinkChosen"))
        dialogs.answer(named); // a chosen path is a new workbook in the file it names
    else
        f.setPath(named);
    f.setSheet(QStringLiteral("Beta"));
    // Headings in row 5 put the data row in row 6, clear of the sheet's own title in A1.
    f.setData(5, 1);
    f.addHeader(1, "Type", "@S80", 0);
    f.addRow({"Rifle"});
    QCOMPARE(f.run(), QString());

    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(cellText(target, "Beta", "A6"), QStringLiteral("Rifle"));
    QCOMPARE(xlsxpeek::sheetNames(target), kind == QLatin1String("symlinkChosen")
                                               ? QStringList{QStringLiteral("Beta")}
                                               : (QStringList{"Alpha", "Beta"}));
    if (kind.startsWith(QLatin1String("symlink"))) {
        // isSymLink looks at the name itself, so this fails if the save replaced the link with a
        // file instead of writing to what it points at.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo(named).isSymLink());
    }
    if (kind == QLatin1String("hardlink")) {
        struct stat other {};
        QCOMPARE(::stat(QFile::encodeName(link).constData(), &other), 0);
        // The inode number is the file's identity. Had a new file been renamed over target.xlsx,
        // the number would differ and link.xlsx would still show the old contents.
        QCOMPARE(other.st_ino, before.st_ino); // both names still show one file, now the new one
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, nlink_t(2));
    }
    // Nothing left beside it.
    QStringList expected{QStringLiteral("target.xlsx")};
    // exists() follows a link and is false when its target is gone, so the second test is needed
    // to count a dangling link as well.
    if (QFileInfo::exists(link) || QFileInfo(link).isSymLink())
        expected << QStringLiteral("link.xlsx");
    if (kind == QLatin1String("symlinkTwice"))
        expected << QStringLiteral("second.xlsx");
    // Hidden takes in temporary files whose names start with a dot, and System takes in dangling
    // links; a plain listing would pass over both.
    QStringList present = QDir(folder.path()).entryList(QDir::Files | QDir::System | QDir::Hidden);
    present.sort();
    expected.sort();
    QCOMPARE(present, expected);
}

// A name nearly as long as a folder entry's name may be, in a path of 255 bytes: the save's temporary
// file beside it must not take a name longer than that.
void WorkbookWriterTest::longestName() {
    // The file is made directly in /tmp because the path of a temporary folder would use up part
    // of the 255 bytes. The name is 245 characters plus ".xlsx", so 250, and "/tmp/" brings the
    // path to 255.
    ScriptedDialogs dialogs;
    // The process number keeps two test runs at the same time from using one file.
    const QString unique = QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-');
    const QString name = unique + QString(245 - unique.size(), QLatin1Char('k')) + QStringLiteral(".xlsx");
    const QString path = QStringLiteral("/tmp/") + name;
    QCOMPARE(path.size(), 255);
    ExportFixture f;
    f.setPath(path);
    f.setTitle("T", 1, 1);
    const QString result = f.run();
    // Looked up and removed before the checks, since a failing check returns at once and would
    // leave the file in /tmp.
    const bool written = QFileInfo::exists(path);
    QFile::remove(path);
    QCOMPARE(result, QString());
    QVERIFY(written);
}

void WorkbookWriterTest::unwritableRefused_data() {
    QTest::addColumn<bool>("own"); // the file is the exporting user's own, made read-only
    QTest::newRow("read-only file of one's own") << true;
    QTest::newRow("another user's file") << false;
}

// A file the user may not write is refused as a normal save would be, and stays exactly as it was,
// though its folder would let a new file take its place.
void WorkbookWriterTest::unwritableRefused() {
    QFETCH(bool, own);
    const bool root = ::geteuid() == 0;
    if (!root && !own)
        QSKIP("a file of another user's needs root to make");
    testsupport::TempFolder folder;
    const QString path = folder.file("kept.xlsx");
    makeTwoSheets(path);
    const QByteArray cpath = QFile::encodeName(path);
    // The folder is open to everyone, so the refusal must come from the file's own rights and not
    // from a folder in which nothing can be created.
    QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    if (own) {
        // The file becomes read-only, and under root it is also given to the user the child
        // process will become. It is then that user's own file, as the row says.
        QCOMPARE(::chmod(cpath.constData(), 0444), 0);
        if (root)
            QCOMPARE(::chown(cpath.constData(), 65534, 65534), 0);
    }
    const QByteArray before = readAll(path);
    // The dialogs and the fixture are created inside, so they belong to the process that does the
    // export, be it this one or the child.
    auto exportAs = [&] {
        ScriptedDialogs dialogs;
        ExportFixture f;
        f.setPath(path);
        f.setData(5, 1);
        f.addHeader(1, "Type", "@S80", 0);
        f.addRow({"Rifle"});
        return f.run();
    };
    QString result;
    if (!root)
        result = exportAs();
    else {
        // As an ordinary user, which root is not: in a child process.
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        // The child can't report through the check macros, as their results would stay in its own
        // copy of the test. It sends the message through the pipe and ends with _exit, which skips
        // the exit handlers and buffers inherited from the parent.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            int rc = 1;
            // The group has to be changed first: once the user is no longer root, the right to
            // change it is gone.
            if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
                const QByteArray text = exportAs().toUtf8();
                // The exit code is 0 only if the whole message went into the pipe, so a short
                // write is not taken for a result.
                rc = ::write(fds[1], text.constData(), std::size_t(text.size())) == text.size() ? 0 : 1;
            }
            ::_exit(rc);
        }
        ::close(fds[1]);
        QByteArray text;
        char buf[512];
        // Reading ends when the last writing end is closed. The parent has closed its own just
        // above, or this loop would wait for ever after the child is done.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            text.append(buf, n);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Tells a child that crashed or could not change its user apart from one that reported an
        // unexpected message.
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        result = QString::fromUtf8(text);
    }
    // The system's own wording for "permission denied" is looked up here rather than spelled out,
    // since it depends on the system and its language.
    QCOMPARE(result, QStringLiteral("Error when saving Excel file: ") +
                         QString::fromLocal8Bit(std::strerror(EACCES)) + QLatin1Char('.'));
    QCOMPARE(readAll(path), before);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("kept.xlsx")});
}

// Appends to a workbook written by another program, holding things the export knows nothing about:
// a chart, a merged range, a defined name, fills and a second sheet. They must survive, and an
// independent reader must accept the result.
void WorkbookWriterTest::appendToOpenpyxlWorkbook() {
    if (!xlsxpeek::haveOpenpyxl())
        QSKIP("python3-openpyxl is not installed");
    testsupport::TempFolder folder;
    ScriptedDialogs dialogs;
    const QString path = folder.file("foreign.xlsx");
    const xlsxpeek::PythonResult made = xlsxpeek::runPython(QStringLiteral(R"PY(
import sys, openpyxl
from openpyxl.styles import Font, PatternFill
from openpyxl.chart import BarChart, Reference
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Stock"
ws["A1"] = "Kept title"
ws["A1"].font = Font(name="Verdana", bold=True, italic=True, size=14)
ws["A1"].fill = PatternFill("solid", fgColor="FFFF00")
ws.merge_cells("A1:C1")
for i in range(2, 7):
    ws.cell(row=i, column=1, value=i * 10)
    ws.cell(row=i, column=2, value="item %d" % i)
ws.column_dimensions["H"].width = 25
chart = BarChart()
chart.add_data(Reference(ws, min_col=1, min_row=2, max_row=6))
ws.add_chart(chart, "E2")
notes = wb.create_sheet("Notes")
notes["B2"] = 3.25
notes["B2"].number_format = "0.000"
wb.defined_names.append(DefinedName("Items", attr_text="Stock!$A$2:$A$6"))
wb.save(sys.argv[1])
)PY"),
                                                            {path});
    // On failure the script's own error output is shown, which says more than the exit code.
    QVERIFY2(made.exitCode == 0, made.err.constData());
    const QStringList entriesBefore = xlsxpeek::entryNames(path);
    QMap<QString, QByteArray> before;
    for (const QString& name : entriesBefore)
        before[name] = xlsxpeek::entry(path, name);

    ExportFixture f;
    f.setPath(path);
    // Lower case on purpose: it must find "Stock". A sheet added under this name would show up as
    // an extra part in the comparison below.
    f.setSheet(QStringLiteral("stock"));
    // The script fills rows 1 to 6, so headings in row 9 and data in rows 10 and 11 overwrite
    // nothing.
    f.setData(9, 1);
    f.addHeader(1, "Type", "@S80", 1);
    f.addHeader(2, "Bought", "@D17", 2);
    f.addHeader(3, "Price", "@N-14.2", 3);
    f.addRow({"Rifle", "61730", "1234.5"});
    // The two zeros must leave B11 and C11 without cells, which is checked near the end.
    f.addRow({"Scope", "0", "0"});
    QCOMPARE(f.run(), QString());

    // Every part but the sheet written and the styles is byte for byte what it was.
    QStringList entriesAfter = xlsxpeek::entryNames(path);
    // Sorted because the order of entries within the zip does not matter here, only which ones
    // there are.
    entriesAfter.sort();
    QStringList sortedBefore = entriesBefore;
    sortedBefore.sort();
    QCOMPARE(entriesAfter, sortedBefore);
    for (const QString& name : entriesBefore) {
        // These two must change: the sheet gains cells, and its new fonts and formats are kept in
        // the styles. Shared strings stay the same because new text is stored in the cells
        // themselves.
        if (name == QLatin1String("xl/worksheets/sheet1.xml") || name == QLatin1String("xl/styles.xml"))
            continue;
        QVERIFY2(xlsxpeek::entry(path, name) == before[name], qPrintable(name));
    }
    // Makes sure that the chart was among the parts compared; without this the loop could pass
    // with no chart in the file.
    QVERIFY(entriesBefore.contains(QStringLiteral("xl/charts/chart1.xml")));

    QByteArray pyError;
    // The result is opened with openpyxl, not with the test's own reader, so a file that just this
    // project could read would be noticed.
    const QJsonObject dump = xlsxpeek::openpyxlDump(path, &pyError);
    QVERIFY2(!dump.isEmpty(), pyError.constData());
    QCOMPARE(dump["names"].toObject()["Items"].toString(), QStringLiteral("Stock!$A$2:$A$6"));
    const QJsonObject stock = xlsxpeek::dumpSheet(dump, QStringLiteral("Stock"));
    const QJsonObject cells = stock["cells"].toObject();
    QCOMPARE(stock["merged"].toArray(), QJsonArray{QStringLiteral("A1:C1")});
    QCOMPARE(cells["A1"].toObject()["value"].toString(), QStringLiteral("Kept title"));
    // The styles part was rewritten, so the old cell's font must still be found through its old
    // style number.
    QCOMPARE(cells["A1"].toObject()["font"].toString(), QStringLiteral("Verdana"));
    QCOMPARE(cells["A1"].toObject()["size"].toDouble(), 14.0);
    QCOMPARE(cells["B6"].toObject()["value"].toString(), QStringLiteral("item 6"));
    // Row 6 was filled with 6 x 10 = 60 and "item 6", the last of the old rows.
    QCOMPARE(cells["A6"].toObject()["value"].toInt(), 60);
    QCOMPARE(cells["A9"].toObject()["value"].toString(), QStringLiteral("Type"));
    QCOMPARE(cells["A10"].toObject()["value"].toString(), QStringLiteral("Rifle"));
    // 61730 is serial 25569; that the reader returns a date and not a number shows that the date
    // format was applied too.
    QCOMPARE(cells["B10"].toObject()["value"].toString(), QStringLiteral("1970-01-01T00:00:00"));
    QCOMPARE(cells["C10"].toObject()["value"].toDouble(), 1234.5);
    QCOMPARE(cells["C10"].toObject()["format"].toString(), QStringLiteral("#,##0.00"));
    QVERIFY(!cells.contains("B11") && !cells.contains("C11"));
    // Column H lies outside the three exported columns, so its width must come through as the
    // script set it.
    QCOMPARE(stock["widths"].toObject()["H"].toObject()["width"].toDouble(), 25.0);
    const QJsonObject notes = xlsxpeek::dumpSheet(dump, QStringLiteral("Notes"));
    QCOMPARE(notes["cells"].toObject()["B2"].toObject()["format"].toString(), QStringLiteral("0.000"));
    // The caller's spelling stays in the group, though the sheet is called "Stock".
    QCOMPARE(f.sheet(), QStringLiteral("stock"));
}

// The macro supplies main(). The .moc file has to be included after it because a Q_OBJECT class
// defined in a source file needs its generated code in the same unit.
QTEST_MAIN(WorkbookWriterTest)
#include "WorkbookWriterTest.moc"
