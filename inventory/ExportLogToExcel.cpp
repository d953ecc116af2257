#include "inventory/ExportLogToExcel.h"

#include "dictionary/Records.h"
#include "export/LibXLExport.h"
#include "platform/data/View.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/DayNumber.h"
#include "platform/runtime/Dialogs.h"
#include "shell/Globals.h"
#include "shell/ShellExecuteHelper.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

// The result text is kept to this many characters.
constexpr qsizetype kResultChars = 250;

// The total price: a decimal of 13 digits with 2 places, in hundredths. Like the platform's decimals
// it stops at its largest value rather than wrapping.
constexpr std::int64_t kMaxTotalHundredths = 9'999'999'999'999;

struct Heading {
    const char* text; // translated when the entry is made
    const char* picture;
    std::uint8_t align; // 1 left, 3 right
};

constexpr Heading kHeadings[] = {
    {"Type", "@S80", 1},
    {"Make / Manufacturer", "@S80", 1},
    {"Model", "@S80", 1},
    {"Color", "@S80", 1},
    {"Size / Caliber", "@S80", 1},
    {"Store Purchased", "@S80", 1},
    {"Owner Applied Identifiers", "@S80", 1},
    {"Serial", "@S80", 1},
    {"Price", "@N-14.2", 3},
};

// The group and the two queues exist once for the process. Filling them and the library's call are
// one use; a second export must not begin until the first has read its result. Every list window
// runs on the GUI thread, so a second export can only start from inside the first (from the event
// loop of its Save-As dialog), where waiting would never end: it is refused instead. A flag rather
// than a mutex, because trying a mutex again on the thread that holds it is undefined.
std::atomic_flag g_exportInUse; // clear until an export takes it

class ExportUse {
public:
    ExportUse() : m_owned(!g_exportInUse.test_and_set(std::memory_order_acquire)) {}
    ~ExportUse() {
        if (m_owned)
            g_exportInUse.clear(std::memory_order_release);
    }
    ExportUse(const ExportUse&) = delete;
    ExportUse& operator=(const ExportUse&) = delete;
    bool owned() const { return m_owned; }

private:
    bool m_owned;
};

// The number of bytes of utf8 that fit in max bytes without splitting a character.
std::size_t fittingLength(const QByteArray& utf8, std::size_t max) {
    std::size_t n = std::size_t(utf8.size());
    if (n <= max)
        return n;
    n = max;
    while (n > 0 && (static_cast<unsigned char>(utf8[qsizetype(n)]) & 0xC0) == 0x80)
        --n;
    return n;
}

// A fixed text field of the group: UTF-8, padded on the right with spaces.
void setFixedText(char* field, std::size_t size, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::size_t n = fittingLength(utf8, size);
    std::memcpy(field, utf8.constData(), n);
    std::memset(field + n, ' ', size - n);
}

// A NUL-terminated text field of a queue entry: UTF-8, at most size - 1 bytes.
void setCText(char* field, std::size_t size, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::size_t n = fittingLength(utf8, size - 1);
    std::memcpy(field, utf8.constData(), n);
    std::memset(field + n, 0, size - n);
}

template <std::size_t N> void setCText(char (&field)[N], const QString& text) {
    setCText(field, N, text);
}

QString withoutTrailingBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}

// A fixed text field read back: up to a NUL, without its trailing blanks.
QString fixedText(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, 0, size);
    const std::size_t n = nul ? std::size_t(static_cast<const char*>(nul) - field) : size;
    return withoutTrailingBlanks(QString::fromUtf8(field, qsizetype(n)));
}

// Plain number text with two places, as the library reads numbers: "1234.50", "-0.07", "0.00".
QString plainNumber(std::int64_t hundredths) {
    const std::int64_t a = hundredths < 0 ? -hundredths : hundredths;
    const QString s = QString::number(a / 100) + QLatin1Char('.') +
                      QStringLiteral("%1").arg(int(a % 100), 2, 10, QLatin1Char('0'));
    return hundredths < 0 ? QLatin1Char('-') + s : s;
}

std::int64_t addToTotal(std::int64_t total, std::int64_t hundredths) {
    const std::int64_t sum = total + hundredths; // both far from the range of int64
    return sum > kMaxTotalHundredths ? kMaxTotalHundredths
                                     : (sum < -kMaxTotalHundredths ? -kMaxTotalHundredths : sum);
}

QString translate(const char* text) {
    return AppTranslator.TranslateText(QString::fromUtf8(text));
}

// Texts blank, numbers 0.
void clearGroup(LIBXLEXPORTGRP_TYPE& group) {
    std::memset(&group, 0, sizeof group);
    setFixedText(group.PINOUT_XLSFILENAME, sizeof group.PINOUT_XLSFILENAME, QString());
    setFixedText(group.PINOUT_SHEETNAME, sizeof group.PINOUT_SHEETNAME, QString());
    setFixedText(group.PIN_TITLE, sizeof group.PIN_TITLE, QString());
    setFixedText(group.PIN_SUBTITLE, sizeof group.PIN_SUBTITLE, QString());
    setFixedText(group.PIN_SUBTITLE2, sizeof group.PIN_SUBTITLE2, QString());
}

void addHeadings() {
    std::int16_t number = 0;
    for (const Heading& h : kHeadings) {
        ExportHeaderList.clearBuffer();
        LIBXLEXPORT_HEADERENTRY& e = ExportHeaderList.buffer;
        e.LXLHL_COLNUMBER = ++number;
        setCText(e.LXLHL_HEADERTEXT, translate(h.text));
        setCText(e.LXLHL_PICTURE, QString::fromLatin1(h.picture));
        e.LXLHL_ALIGNHORIZ = h.align;
        ExportHeaderList.add();
    }
}

// One data row per item the view gives, from its start in its current order and filter, until a read
// fails (at the end or on an error); then the empty row and the totals row over the rows read.
void addRows(platform::View& view) {
    std::int32_t count = 0;
    std::int64_t total = 0;
    ExportDataList.clearBuffer();
    view.readAll([&](const platform::Record& record, const platform::Position&) {
        const auto& log = static_cast<const dictionary::LogDataRecord&>(record);
        auto& col = ExportDataList.buffer.LXLDL_COL;
        setCText(col[0], log.TYPE.str());
        setCText(col[1], log.MAKE.str());
        setCText(col[2], log.MODEL.str());
        setCText(col[3], log.COLOR.str());
        setCText(col[4], log.CALIBER.str());
        setCText(col[5], log.BOUGHTWHERE.str());
        setCText(col[6], log.OWNERAPPLIEDINDENTIFIERS.str());
        setCText(col[7], log.SERIAL.str());
        setCText(col[8], plainNumber(log.PRICE.get().hundredths()));
        total = addToTotal(total, log.PRICE.get().hundredths());
        ++count;
        ExportDataList.add();
        return true;
    });

    ExportDataList.clearBuffer();
    ExportDataList.add();
    ExportDataList.clearBuffer();
    auto& col = ExportDataList.buffer.LXLDL_COL;
    setCText(col[0], translate("Total records:"));
    setCText(col[1], QString::number(count));
    setCText(col[7], translate("Total Price:"));
    setCText(col[8], plainNumber(total));
    ExportDataList.add();
}

void fillGroup() {
    // One reading of the clock, so that the date and the time belong together.
    const QDateTime now = platform::clock().now();
    const QString title =
        translate("Inventory List") + QStringLiteral(" - ") +
        platform::formatDate(platform::dayNumberFromDate(now.date()), QStringLiteral("@d1")) +
        QStringLiteral(" - ") +
        platform::formatTime(platform::timeValueFromTime(now.time()), QStringLiteral("@T1"));
    setFixedText(XLGRP_1.PINOUT_XLSFILENAME, sizeof XLGRP_1.PINOUT_XLSFILENAME, QString());
    setFixedText(XLGRP_1.PIN_TITLE, sizeof XLGRP_1.PIN_TITLE, title);
    XLGRP_1.PIN_TITLEROW = 1;
    XLGRP_1.PIN_TITLECOL = 2;
    setFixedText(XLGRP_1.PIN_SUBTITLE, sizeof XLGRP_1.PIN_SUBTITLE, QString());
    XLGRP_1.PIN_SUBTITLEROW = 0;
    XLGRP_1.PIN_SUBTITLECOL = 0;
    setFixedText(XLGRP_1.PIN_SUBTITLE2, sizeof XLGRP_1.PIN_SUBTITLE2, QString());
    XLGRP_1.PIN_SUBTITLEROW2 = 0;
    XLGRP_1.PIN_SUBTITLECOL2 = 0;
    XLGRP_1.PIN_DATAROWINITIAL = 3;
    XLGRP_1.PIN_DATACOLUMNINITIAL = 1;
    XLGRP_1.PIN_OPENAFTEREXPORTING = 0; // the command asks the user itself
}

struct Outcome {
    QString result; // blank when the workbook was written
    QString path;   // the path the library wrote
};

// Calls the library with the group and views over the two queues.
Outcome callLibrary() {
    static const LIBXLEXPORT_FIELD headerFields[] = LIBXLEXPORT_HEADER_FIELDS;
    static const LIBXLEXPORT_FIELD dataFields[] = LIBXLEXPORT_DATA_FIELDS;
    LIBXLEXPORT_QUEUE headers{std::uint32_t(ExportHeaderList.entries.size()), sizeof(LIBXLEXPORT_HEADERENTRY),
                              ExportHeaderList.entries.data(), LIBXLEXPORT_HEADER_FIELD_COUNT, headerFields};
    const LIBXLEXPORT_QUEUE data{std::uint32_t(ExportDataList.entries.size()), sizeof(LIBXLEXPORT_DATAENTRY),
                                 ExportDataList.entries.data(), LIBXLEXPORT_DATA_FIELD_COUNT, dataFields};
    char result[LIBXLEXPORT_RESULT_MAX + 1] = {};
    LibXLExportXLS(&XLGRP_1, &headers, &data, result, sizeof result);
    Outcome out;
    out.result = withoutTrailingBlanks(QString::fromUtf8(result).left(kResultChars));
    out.path = fixedText(XLGRP_1.PINOUT_XLSFILENAME, sizeof XLGRP_1.PINOUT_XLSFILENAME);
    return out;
}

} // namespace

void ExportLogToExcel(platform::ThreadContext& /*ctx*/, platform::View& view) {
    Outcome outcome;
    {
        ExportUse use;
        if (!use.owned())
            return; // another export has the group and the queues
        clearGroup(XLGRP_1);
        ExportHeaderList.free();
        ExportDataList.free();
        addHeadings();
        addRows(view);
        fillGroup();
        outcome = callLibrary();
    }

    // "|" starts a new line in the program's own texts only; a path or a result is shown as it is.
    if (!outcome.result.isEmpty()) {
        platform::MessageRequest failed;
        failed.text =
            platform::messageText(translate("Error exporting:")) + QLatin1Char(' ') + outcome.result;
        platform::dialogs().message(failed);
        return;
    }
    platform::MessageRequest question;
    question.text = platform::messageText(translate("File:")) + QLatin1Char(' ') + outcome.path +
                    QLatin1Char(' ') +
                    platform::messageText(translate("was created. |Do you want to open it?"));
    question.title = QStringLiteral("Question");
    question.icon = platform::MessageIcon::Question;
    question.buttons = platform::button::Yes | platform::button::No;
    question.defaultButton = platform::button::Yes;
    if (platform::dialogs().message(question) != platform::button::Yes)
        return;
    // The workbook opens in the program associated with it: the path goes to the opener as one
    // argument, never through a shell. Whether it opened is not checked.
    ShellExecuteHelper(0, outcome.path);
}
