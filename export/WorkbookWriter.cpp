/*
 * Builds or extends an .xlsx workbook from a header queue and a data queue and answers with a
 * result text. writeWorkbook checks both queues, settles the path, sorts the headers, loads or
 * creates the book, writes titles and columns, and saves. The caller's group gets its path and
 * last-position fields only after a successful save. On the way each data text passes through
 * typeCell, which uses the column's picture to choose between a number, a text and no cell. One
 * flag, inside, carries the first failed write through all later steps, so a sheet that did not
 * fit is never saved.
 */
#include "export/WorkbookWriter.h"

#include "export/ExportQueue.h"
#include "export/QueueText.h"
#include "platform/runtime/DayNumber.h"
#include "platform/runtime/Dialogs.h"
#include "platform/workbook/Workbook.h"
#include "platform/workbook/XmlText.h"
#include "shell/ShellExecuteHelper.h"

#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace taburex {

using platform::workbook::Format;
using platform::workbook::HAlign;
using platform::workbook::LoadError;
using platform::workbook::Sheet;
using platform::workbook::Workbook;

namespace {

// Counted in UTF-8 bytes, with an added extension included.
constexpr int MaxPathBytes = 255;

// Field numbers within a header entry, counted from 1, while entries are counted from 0.
// soundQueues confirms these four and their types before they are read.
enum HeaderField : std::uint32_t { ColNumber = 1, HeaderText = 2, Picture = 3, AlignHoriz = 4 };

// The busy cursor from the moment work begins to every return after it.
class BusyCursor {
public:
    BusyCursor() { platform::dialogs().setBusy(true); }
    ~BusyCursor() { platform::dialogs().setBusy(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Pointers obtained from one workbook by createFormats, for use only while that workbook lives.
struct Formats {
    Format* title;
    Format* heading;
    Format* date;
    Format* time;
    Format* left;
    Format* centre;
    Format* right;
    Format* whole;
    Format* twoDecimals;
};

// A text that reads wholly as a decimal number (leading blanks, a sign, digits with an optional
// point and exponent); nothing otherwise.
std::optional<double> numberOf(const QString& text) {
    std::string s;
    s.reserve(std::size_t(text.size()));
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    // Without a digit, texts such as "." or "e" are refused. The flag also guarantees that s is
    // not empty when s[0] is read below.
    bool digit = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E')
            return std::nullopt;
        s.push_back(char(c));
    }
    if (!digit)
        return std::nullopt;
    std::size_t start = 0;
    bool negative = false;
    // std::from_chars takes no leading plus, so the sign is stripped here and put back at the end.
    // It would take a minus, so a second sign has to be refused by hand, or "+-5" would pass.
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        start = 1;
    }
    if (start >= s.size() || s[start] == '+' || s[start] == '-')
        return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(s.data() + start, s.data() + s.size(), value);
    // Parsing must use up the whole text: "1-2" and "1.2.3" stop early and are no numbers. A value
    // too large for a double, such as 1e999, is refused as well. "-1.5e3" gives -1500.
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

// A cell ready to be written, or None when the sheet gets nothing there. candidate is the width in
// characters that it asks of its column; writeWorkbook keeps the largest.
struct TypedCell {
    enum Kind { None, Text, Number } kind = None;
    double number = 0;
    QString text; // of a text cell
    Format* format = nullptr;
    int candidate = 0;
};

TypedCell textCell(const QString& text) {
    TypedCell cell;
    if (!text.isEmpty()) {
        cell.kind = TypedCell::Text;
        cell.text = text;
        cell.candidate = int(text.size());
    }
    return cell;
}

TypedCell numberCell(double value, Format* format, int candidate) {
    TypedCell cell;
    cell.kind = TypedCell::Number;
    cell.number = value;
    cell.format = format;
    cell.candidate = candidate;
    return cell;
}

// What a column's picture makes of its texts: its first two characters, in any letter case.
struct ColumnKind {
    enum Kind { Text, Date, Time, Number } kind = Text;
    bool decimals = false; // a number column whose picture holds a point
};

// "@n10.2" gives a number column with decimals. Any other lead, an empty picture included, leaves
// a text column. The point is noted for all kinds but matters to number columns only.
ColumnKind columnKind(const QString& picture) {
    const QString lead = picture.left(2).toUpper();
    ColumnKind k;
    if (lead == QLatin1String("@D"))
        k.kind = ColumnKind::Date;
    else if (lead == QLatin1String("@T"))
        k.kind = ColumnKind::Time;
    else if (lead == QLatin1String("@N"))
        k.kind = ColumnKind::Number;
    k.decimals = picture.contains(QLatin1Char('.'));
    return k;
}

// A date or time that no cell can hold as one keeps the form the program shows it in: its picture's
// text. A value the picture cannot show either (a negative time, a day beyond the calendar) keeps its
// digits.
TypedCell shownAsText(const ColumnKind& column, int value, const QString& picture, const QString& digits) {
    // Called for date and time columns only, so what is not a date is a time.
    const QString shown = column.kind == ColumnKind::Date ? platform::formatDate(value, picture)
                                                          : platform::formatTime(value, picture);
    return textCell(shown.isEmpty() ? digits : shown);
}

// How a data text becomes a cell.
TypedCell typeCell(const ColumnKind& column, const QString& picture, const QString& text,
                   const Workbook& book, const Formats& f) {
    if (column.kind == ColumnKind::Date || column.kind == ColumnKind::Time) {
        const std::optional<double> value = numberOf(text);
        if (!value)
            return textCell(text);
        // Zero stands for no date or time and leaves the cell empty, while a text that is no
        // number is kept as it is.
        if (*value == 0)
            return {};
        const double whole = std::trunc(*value);
        // Checked before the cast, since converting a double outside the range of int is
        // undefined. The fraction is dropped: 45301.9 counts as 45301.
        if (whole < -2147483647.0 || whole > 2147483647.0)
            return textCell(text);
        const int number = int(whole);
        if (column.kind == ColumnKind::Date) {
            // Serials before 1 March 1900 are read differently by different programs (the fictitious
            // 29 February lies between), so those days are never written as serials.
            const QDate date = platform::dateFromDayNumber(number);
            // A day that fails any of these tests, or that datePack refuses, drops through to
            // shownAsText below.
            if (date.isValid() && (book.date1904() || date >= QDate(1900, 3, 1)))
                if (const auto serial = book.datePack(date.year(), date.month(), date.day(), 0, 0, 0))
                    return numberCell(*serial, f.date, 10);
        } else if (number >= 1) {
            // The value counts hundredths of a second: 4530100 gives 45301 seconds, which is
            // 12:35:01. Values from 1 to 99 give midnight.
            const int seconds = number / 100;
            if (const auto serial = book.datePack(0, 0, 0, seconds / 3600, seconds / 60 % 60, seconds % 60))
                return numberCell(*serial, f.time, 5);
        }
        return shownAsText(column, number, picture, text);
    }
    if (column.kind == ColumnKind::Number) {
        // Unlike in a date column, a text that is no number counts as 0 here, and 0 leaves the
        // cell empty.
        const double value = numberOf(text).value_or(0);
        if (value == 0)
            return {};
        // Leaves room for separators and decimals that the raw text lacks. "1234567" in a column
        // with decimals asks for 7 + 2 + 3 = 12, the length of 1,234,567.00.
        const int length = int(text.size());
        return numberCell(value, column.decimals ? f.twoDecimals : f.whole,
                          length + length / 3 + (column.decimals ? 3 : 0));
    }
    return textCell(text);
}

// Callers give positions from 1 and the sheet counts from 0, so anything lower would turn into a
// negative index once 1 is subtracted.
int atLeastOne(std::int32_t value) {
    return value < 1 ? 1 : value;
}

// Runs after any load, so that the formats join the book that will be saved. When appending they
// are added to whatever formats the file brought with it.
Formats createFormats(Workbook& book) {
    auto font = [&](double size) {
        platform::workbook::Font* f = book.addFont();
        f->setName(QStringLiteral("Arial"));
        f->setSize(size);
        f->setBold(true);
        return f;
    };
    auto format = [&](auto setUp) {
        Format* f = book.addFormat();
        setUp(f);
        return f;
    };
    Formats f{};
    f.title = format([&](Format* x) { x->setFont(font(12)); });
    f.heading = format([&](Format* x) { x->setFont(font(10)); });
    f.date = format([](Format* x) { x->setNumFormat(14); });
    f.time = format([](Format* x) { x->setNumFormat(20); });
    f.left = format([](Format* x) { x->setAlignH(HAlign::Left); });
    f.centre = format([](Format* x) { x->setAlignH(HAlign::Center); });
    f.right = format([](Format* x) { x->setAlignH(HAlign::Right); });
    f.whole = format([](Format* x) { x->setNumFormat(1); });
    f.twoDecimals = format([](Format* x) { x->setNumFormat(4); });
    return f;
}

bool soundQueues(const LIBXLEXPORTGRP_TYPE* group, const LIBXLEXPORT_QUEUE* headers,
                 const LIBXLEXPORT_QUEUE* data) {
    // Both queues must pass isSound before an ExportQueue is made over them. writeWorkbook calls
    // this first, so a refused call has changed nothing in the caller's structures.
    if (!group || !ExportQueue::isSound(headers) || !ExportQueue::isSound(data))
        return false;
    const ExportQueue h(*headers);
    if (h.fieldCount() < 4 || !h.isInteger(ColNumber) || !h.isText(HeaderText) || !h.isText(Picture) ||
        !h.isInteger(AlignHoriz))
        return false;
    // Header entry k reads data field k: every one of them must be there to be read.
    const ExportQueue d(*data);
    // With no data rows no data field is ever read, so an export of headings alone passes whatever
    // its data fields are. Data fields beyond the number of headers are not checked, and not read
    // either.
    if (d.count() > 0)
        for (std::uint32_t k = 1; k <= h.count(); ++k)
            if (!d.isText(k))
                return false;
    return true;
}

} // namespace

QString loadErrorText(LoadError error) {
    // The general reason, kept for Unreadable and for any value the switch does not list.
    const char* why = "the file cannot be read.";
    switch (error) {
    case LoadError::None:
    case LoadError::Unreadable:
        break;
    case LoadError::NotWorkbook:
        why = "the file is not an .xlsx workbook.";
        break;
    case LoadError::Damaged:
        why = "the workbook is damaged.";
        break;
    case LoadError::TooLarge:
        why = "the workbook is too large.";
        break;
    case LoadError::Strict:
        why = "Strict Open XML workbooks are not supported.";
        break;
    case LoadError::Encrypted:
        why = "the workbook is encrypted or in the old .xls format.";
        break;
    }
    return QLatin1String(result::LoadPrefix) + QLatin1String(why);
}

QString pathTooLongText(const QString& path, bool extended) {
    // path already carries the added extension here, so the number reported is the one that was
    // compared with the limit.
    const qsizetype bytes = path.toUtf8().size();
    const QString head =
        QStringLiteral("Error when creating Excel file: the path is %1 bytes long%2, more than "
                       "the %3 a path may hold: ")
            .arg(bytes)
            .arg(extended ? QStringLiteral(" once \".xlsx\" is added") : QString())
            .arg(MaxPathBytes);
    // The start of the path and its end (the file's own name) tell which one it is.
    const qsizetype room = LIBXLEXPORT_RESULT_MAX - head.toUtf8().size();
    QString shown = path;
    if (path.toUtf8().size() > room) {
        const QString ellipsis = QStringLiteral("...");
        // keep counts UTF-16 units but room counts bytes, so this is a first guess that the loop
        // shrinks until the bytes fit. With room for 100 it starts at 48: plain ASCII fits at once
        // with 48 + 3 + 48 = 99, while two-byte characters bring it down to 24.
        qsizetype keep = (room - ellipsis.size()) / 2;
        do {
            shown = path.left(keep) + ellipsis + path.right(keep);
            --keep;
        } while (keep > 0 && shown.toUtf8().size() > room);
    }
    return head + shown;
}

QString writeWorkbook(LIBXLEXPORTGRP_TYPE* group, LIBXLEXPORT_QUEUE* headerQueue,
                      const LIBXLEXPORT_QUEUE* dataQueue, const ExportServices& services) {
    if (!soundQueues(group, headerQueue, dataQueue))
        return QLatin1String(result::InvalidParameters);

    // 1. The path: the one given, appended to when its file exists; otherwise asked for.
    QString path = fieldText(group->PINOUT_XLSFILENAME, sizeof group->PINOUT_XLSFILENAME);
    bool append = false;
    if (!path.isEmpty()) {
        // An existing file is loaded and extended. A path from the dialog leaves append false, so
        // it leads to a new workbook even where a file exists.
        append = QFileInfo::exists(path);
    } else {
        path = withoutTrailingSpaces(platform::dialogs().saveFileName(
            {QStringLiteral("Save As ..."), QString(), QStringLiteral("Excel *.xlsx|*.xlsx")}));
        if (path.isEmpty())
            return QLatin1String(result::Cancelled);
    }
    // 2. The extension of a new workbook.
    const bool extended = !append && path.right(5).compare(QLatin1String(".XLSX"), Qt::CaseInsensitive) != 0;
    // "sales" becomes "sales.xlsx" and "SALES.XLSX" stays. A file being appended to keeps its name
    // whatever its ending.
    if (extended)
        path += QLatin1String(".xlsx");
    // Cutting a longer path would write some other file than the one named.
    if (path.toUtf8().size() > MaxPathBytes)
        return pathTooLongText(path, extended);

    // 3. Busy from here to the return.
    BusyCursor busy;

    // 4. The header queue in column-number order, in place.
    ExportQueue::sortByField(*headerQueue, ColNumber);
    // Made after the sort, so that entries are read in their new order. The caller's header queue
    // stays sorted after the return.
    const ExportQueue headers(*headerQueue);
    const ExportQueue data(*dataQueue);

    // 5. The workbook.
    std::unique_ptr<Workbook> book = Workbook::create();
    if (!book)
        return QLatin1String(result::CreateFailed);
    if (append) {
        // Has to come before the formats and the sheet search, which work on the loaded content.
        const LoadError error = book->load(path, services.limits);
        if (error != LoadError::None)
            return loadErrorText(error); // the file is never saved over
    }

    // 6. The nine formats.
    const Formats formats = createFormats(*book);

    // 7. The sheet.
    QString sheetName = fieldText(group->PINOUT_SHEETNAME, sizeof group->PINOUT_SHEETNAME);
    QString firstSheetName; // written back on success when appending with a blank name
    Sheet* sheet = nullptr;
    if (append) {
        if (!sheetName.isEmpty()) {
            bool found = false;
            for (int i = 0; i < book->sheetCount() && !found; ++i) {
                if (withoutTrailingSpaces(book->sheetName(i)).compare(sheetName, Qt::CaseInsensitive) == 0) {
                    // Set even if sheet(i) then gives null. A damaged sheet thus ends in the error
                    // below, and no second sheet is added under its name. With several matches the
                    // first one wins.
                    found = true;
                    sheet = book->sheet(i);
                }
            }
            if (!found)
                sheet = book->addSheet(sheetName);
        } else {
            sheet = book->sheet(0);
            firstSheetName = withoutTrailingSpaces(book->sheetName(0));
        }
    } else {
        if (sheetName.isEmpty()) {
            sheetName = QStringLiteral("Sheet 1");
            // Written back at once, so the caller sees this name even when a later step fails. The
            // name of an appended book's first sheet waits for the save.
            setFixedText(group->PINOUT_SHEETNAME, sizeof group->PINOUT_SHEETNAME, sheetName);
        }
        sheet = book->addSheet(sheetName);
    }
    if (!sheet) {
        if (book->lastError() != LoadError::None) // the sheet's own part is damaged
            return loadErrorText(book->lastError());
        return QLatin1String(result::SheetFailed);
    }

    // 8. Positions below 1 count as 1.
    const int titleRow = atLeastOne(group->PIN_TITLEROW), titleCol = atLeastOne(group->PIN_TITLECOL);
    const int subRow = atLeastOne(group->PIN_SUBTITLEROW), subCol = atLeastOne(group->PIN_SUBTITLECOL);
    const int sub2Row = atLeastOne(group->PIN_SUBTITLEROW2), sub2Col = atLeastOne(group->PIN_SUBTITLECOL2);
    const int headingRow = atLeastOne(group->PIN_DATAROWINITIAL);
    // Also the first header entry used: with 3, entries 1 and 2 are skipped and the third goes to
    // the sheet's third column. Headers are not shifted to the right.
    const int firstHeader = atLeastOne(group->PIN_DATACOLUMNINITIAL);

    // 9. Title and subtitles.
    bool inside = true;
    auto writeTitle = [&](const char* field, std::size_t size, int row, int col, Format* format) {
        const QString text = fieldText(field, size);
        // An empty title writes nothing, so a cell already in an appended sheet keeps its content.
        // After a failed write the && skips the later ones.
        if (!text.isEmpty())
            inside = inside && sheet->writeText(row - 1, col - 1, text, format);
    };
    writeTitle(group->PIN_TITLE, sizeof group->PIN_TITLE, titleRow, titleCol, formats.title);
    writeTitle(group->PIN_SUBTITLE, sizeof group->PIN_SUBTITLE, subRow, subCol, formats.heading);
    writeTitle(group->PIN_SUBTITLE2, sizeof group->PIN_SUBTITLE2, sub2Row, sub2Col, formats.heading);

    // 10. The columns, each from its header entry and its data field.
    const long long headerCount = headers.count();
    // k is 64 bits wide because the unsigned 32-bit header count may exceed an int. One k serves
    // three numberings: for k = 3 they are header entry 2, sheet column 2 and data field 3. The
    // data field follows the sorted position, not the value held in ColNumber.
    for (long long k = firstHeader; k <= headerCount && inside; ++k) {
        const std::uint32_t entry = std::uint32_t(k - 1);
        const int column = int(k - 1);
        switch (headers.integer(entry, AlignHoriz)) {
        case 1:
            inside = sheet->setColumn(column, column, -1, formats.left);
            break;
        case 2:
            inside = sheet->setColumn(column, column, -1, formats.centre);
            break;
        case 3:
            inside = sheet->setColumn(column, column, -1, formats.right);
            break;
        default:
            break;
        }
        // Only the first nine characters count, so columnKind does not see a point after them.
        const QString picture = withoutTrailingSpaces(headers.text(entry, Picture).left(9));
        const ColumnKind kind = columnKind(picture);
        const QString heading = headers.text(entry, HeaderText);
        inside = inside && sheet->writeText(headingRow - 1, column, heading, formats.heading);
        // The widest text so far, in characters, beginning with the heading.
        double counter = double(heading.size());
        for (std::uint32_t r = 1; r <= data.count() && inside; ++r) {
            const QString text = data.text(r - 1, std::uint32_t(k));
            const TypedCell cell = typeCell(kind, picture, text, *book, formats);
            // With the heading in row 5, the first data row gets index 5, the sixth row of the
            // sheet. Computed in 64 bits because a large heading row plus r could overflow an int.
            const long long row = headingRow - 1LL + r;
            // Comes before the row limit, so empty cells beyond the last row do not fail the
            // export. It also skips the width step below.
            if (cell.kind == TypedCell::None)
                continue;
            if (row >= platform::workbook::MaxRows) {
                inside = false;
                break;
            }
            inside = cell.kind == TypedCell::Text
                         ? sheet->writeText(int(row), column, cell.text)
                         : sheet->writeNumber(int(row), column, cell.number, cell.format);
            counter = std::max(counter, double(cell.candidate));
            // A filled first data cell sets the width outright, even to a smaller one; later cells
            // can only widen it. A heading of 10 characters gives 12, and a cell of 15 further
            // down raises it to 18.
            if (r == 1 || 1.2 * counter > sheet->columnWidth(column))
                inside = inside && sheet->setColumn(column, column, 1.2 * counter);
        }
    }
    // Nothing has been saved yet, so a file being appended to keeps its old content.
    if (!inside)
        return QLatin1String(result::OutOfRange);

    // 11. Save, then the out fields.
    QString problem;
    if (!book->save(path, &problem)) {
        if (book->lastError() != LoadError::None) // a sheet found damaged as its rows were read
            return loadErrorText(book->lastError());
        // This cut counts UTF-16 units; LibXLExportXLS cuts the finished message again by UTF-8
        // bytes.
        return QString(QLatin1String(result::SavePrefix) + problem + QLatin1Char('.'))
            .left(LIBXLEXPORT_RESULT_MAX);
    }
    // Frees the workbook before the document may be opened. sheet and formats must not be used
    // from here on.
    book.reset();
    setFixedText(group->PINOUT_XLSFILENAME, sizeof group->PINOUT_XLSFILENAME, path);
    if (append && fieldText(group->PINOUT_SHEETNAME, sizeof group->PINOUT_SHEETNAME).isEmpty())
        setFixedText(group->PINOUT_SHEETNAME, sizeof group->PINOUT_SHEETNAME, firstSheetName);
    const bool wroteHeaders = firstHeader <= headerCount;
    // Both values point one past the end: a heading in row 5 with 10 data rows fills rows up to 15
    // and gives 16, and 4 headers give column 5. If the first column lies beyond the last header,
    // the starting positions are returned instead.
    group->POUT_LASTDATAROW = wroteHeaders ? std::int32_t(headingRow + data.count() + 1) : headingRow;
    group->POUT_LASTDATACOL = wroteHeaders ? std::int32_t(headerCount + 1) : firstHeader;

    // 12. Open it when asked; what the opener says is not the export's business.
    if (group->PIN_OPENAFTEREXPORTING == 1) {
        // Without a window function the handle is 0. The busy cursor is still on while the
        // document is opened, since it ends with the return.
        const std::uintptr_t window = services.currentWindow ? services.currentWindow() : 0;
        if (services.openDocument)
            services.openDocument(window, path);
        else
            ShellExecuteHelper(window, path);
    }
    return QLatin1String(result::Written);
}

} // namespace taburex
