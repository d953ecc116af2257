#include "inventory/PrintLog.h"

#include "dictionary/Dictionary.h"
#include "platform/data/Connection.h"
#include "platform/data/View.h"
#include "platform/image/ImageFit.h"
#include "platform/report/NumericStep.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/RecordProcessor.h"
#include "platform/report/Report.h"
#include "platform/report/ReportManager.h"
#include "platform/report/WindowPosition.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/DayNumber.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ThreadContext.h"
#include "platform/ui/WindowFont.h"
#include "resources/Resources.h"
#include "shell/Globals.h"

#include <QLabel>
#include <malloc.h>
#include <memory>
#include <optional>

namespace {

using platform::ReportBandKind;
using platform::ReportControl;
using platform::ReportControlKind;
using platform::ReportFont;

// Report controls by the numbers the code uses.
namespace ctl {
constexpr int ReportTitle = 2;
constexpr int Detail = 24;
constexpr int NoteBand = 46;
constexpr int PhotoBand = 48;
constexpr int Image = 49;
constexpr int DateStamp = 52;
constexpr int TimeStamp = 54;
} // namespace ctl

// The photograph frame, in thousandths of an inch.
constexpr int kFrameWidth = 2500;
constexpr int kFrameHeight = 2000;

const QString kProcedure = QStringLiteral("PrintLog");
const QString kSection = QStringLiteral("PrintLog");
const QString kPreviewSection = QStringLiteral("PrintLog Preview");

// The columns from left to right: the header title and the detail field of each.
struct Column {
    int title; // control number of the title
    const char* titleName;
    const char* text;
    int width; // thousandths of an inch: the ten make the 10.4 inches of a band, each wide enough
               // for its title in either language
    int field; // control number of the field
    const char* fieldName;
    Qt::Alignment alignment;
};

// clang-format off
const Column kColumns[] = {
    {12, "?HEADERTITLE:1",  "Buy Date",                   880, 34, "?LOG:BUYDATE",                  Qt::AlignRight},
    {13, "?HEADERTITLE:2",  "Type",                       830, 35, "?LOG:TYPE",                     Qt::AlignLeft},
    {14, "?HEADERTITLE:3",  "Make",                      1050, 36, "?LOG:MAKE",                     Qt::AlignLeft},
    {15, "?HEADERTITLE:4",  "Model",                     1050, 37, "?LOG:MODEL",                    Qt::AlignLeft},
    {19, "?HEADERTITLE:9",  "Color",                      700, 41, "?LOG:COLOR",                    Qt::AlignLeft},
    {20, "?HEADERTITLE:10", "Size / Caliber",            1110, 42, "?LOG:CALIBER",                  Qt::AlignLeft},
    {18, "?HEADERTITLE:11", "Store Purchased",           1100, 38, "?LOG:BOUGHTWHERE",              Qt::AlignLeft},
    {22, "?HEADERTITLE:12", "Owner Applied Identifiers", 1670, 43, "?LOG:OWNERAPPLIEDINDENTIFIERS", Qt::AlignLeft},
    {16, "?HEADERTITLE:7",  "Serial #",                  1110, 39, "?LOG:SERIAL",                   Qt::AlignLeft},
    {17, "?HEADERTITLE:8",  "Purchase $",                 900, 40, "?LOG:PRICE",                    Qt::AlignRight},
};
// clang-format on

// Room between a column's rules and its texts.
constexpr int kPadding = 30;

// The rules between the columns: header lines 1 to 9; in the detail band lines 1 to 8 and 10, and
// line 0 at the row's left edge.
const int kHeaderLines[] = {4, 5, 6, 7, 8, 9, 10, 11, 21};
const int kDetailLines[] = {26, 27, 28, 29, 30, 31, 32, 33, 44};
const int kDetailLineSuffix[] = {1, 2, 3, 4, 5, 6, 7, 8, 10};

// The title and the ten column titles, in the order in which they are translated one by one.
const int kTranslatedOneByOne[] = {2, 12, 13, 14, 15, 16, 17, 19, 20, 18, 22};

bool isBlank(const QString& text) {
    for (const QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

// The report "resource": its bands and controls, the fields bound to the thread's record buffers.
void buildReport(platform::Report& report, dictionary::Tables& t) {
    report.setJobName(QStringLiteral("LogData Report"));
    // Where a font is not installed, the font system stands in the nearest one it has.
    report.setDefaultFont({QStringLiteral("Microsoft Sans Serif"), 8, false});
    const ReportFont arial{QStringLiteral("Arial"), 0, false};

    // The title and the column titles in one frame, the column titles in a frame of their own on
    // which the first row stands.
    auto& header = report.addBand(ReportBandKind::PageHeader, 1, QStringLiteral("?HEADER"), 670);
    header
        .addString(ctl::ReportTitle, QStringLiteral("?REPORTTITLE"), {0, 80, 10400, 260},
                   QStringLiteral("Inventory List Report"))
        .setFont({{}, 12, true})
        .setAlignment(Qt::AlignHCenter);
    header.addBox(3, QStringLiteral("?HEADERBOX"), {0, 420, 10400, 250});
    header.addBox(23, QStringLiteral("?HEADERBOX:3"), {0, 0, 10400, 670});

    auto& detail = report.addBand(ReportBandKind::Detail, ctl::Detail, QStringLiteral("?DETAIL"), 312);
    detail.addBox(45, QStringLiteral("?HEADERBOX:2"), {0, 0, 10400, 312});
    detail.addLine(25, QStringLiteral("?DETAILLINE:0"), {0, 0, 0, 312});

    const dictionary::LogDataRecord& log = t.LogData.record;
    const std::function<QString()> values[] = {
        [&log] { return platform::formatDate(log.BUYDATE, QStringLiteral("@d17")); },
        [&log] { return log.TYPE.str(); },
        [&log] { return log.MAKE.str(); },
        [&log] { return log.MODEL.str(); },
        [&log] { return log.COLOR.str(); },
        [&log] { return log.CALIBER.str(); },
        [&log] { return log.BOUGHTWHERE.str(); },
        [&log] { return log.OWNERAPPLIEDINDENTIFIERS.str(); },
        [&log] { return log.SERIAL.str(); },
        [&log] {
            return platform::formatNumber(log.PRICE.get().hundredths(), platform::Decimal::Places,
                                          QStringLiteral("@n-14.2"));
        },
    };

    int x = 0;
    int rule = 0;
    for (int c = 0; c < 10; ++c) {
        const Column& col = kColumns[c];
        if (c > 0) {
            header.addLine(kHeaderLines[rule], QStringLiteral("?HEADERLINE:%1").arg(rule + 1),
                           {x, 420, 0, 250});
            detail.addLine(kDetailLines[rule], QStringLiteral("?DETAILLINE:%1").arg(kDetailLineSuffix[rule]),
                           {x, 0, 0, 312});
            ++rule;
        }
        header
            .addString(col.title, QString::fromLatin1(col.titleName),
                       {x + kPadding, 420, col.width - 2 * kPadding, 250}, QString::fromLatin1(col.text))
            .setBold(true)
            .setAlignment(col.alignment);
        detail
            .addString(col.field, QString::fromLatin1(col.fieldName),
                       {x + kPadding, 40, col.width - 2 * kPadding, 232})
            .setFont(arial)
            .setAlignment(col.alignment)
            .bind(values[c]);
        x += col.width;
    }

    auto& notes = report.addBand(ReportBandKind::Detail, ctl::NoteBand, QStringLiteral("?DETAIL2"), 167);
    const dictionary::LogDataNotesRecord& note = t.LogDataNotes.record;
    notes.addTextBox(47, QStringLiteral("?LOGN:NOTE"), {292, 20, 9833, 0}).bind([&note] {
        return note.NOTE.str();
    });

    auto& photos = report.addBand(ReportBandKind::Detail, ctl::PhotoBand, QStringLiteral("?DETAIL1"), 2094);
    photos.addImage(ctl::Image, QStringLiteral("?IMAGE1"), {10, 31, kFrameWidth, kFrameHeight});

    auto& footer = report.addBand(ReportBandKind::PageFooter, 50, QStringLiteral("?FOOTER"), 300);
    footer.setFont({QStringLiteral("Arial"), 8, false});
    footer.addString(51, QStringLiteral("?REPORTDATEPROMPT:2"), {0, 80, 400, 190}, QStringLiteral("Date:"));
    footer.addString(ctl::DateStamp, QStringLiteral("?REPORTDATESTAMP:2"), {420, 80, 1300, 190},
                     QStringLiteral("<-- Date Stamp -->"));
    footer.addString(53, QStringLiteral("?REPORTTIMEPROMPT:2"), {1900, 80, 400, 190},
                     QStringLiteral("Time:"));
    footer.addString(ctl::TimeStamp, QStringLiteral("?REPORTTIMESTAMP:2"), {2320, 80, 1300, 190},
                     QStringLiteral("<-- Time Stamp -->"));
    footer
        .addPageNumber(55, QStringLiteral("?PAGECOUNT:2"), {9000, 80, 1400, 190}, QStringLiteral("Page <n>"))
        .setAlignment(Qt::AlignRight);
}

// The report as the translator sees a window: its title is the job name, its controls the
// report's controls by number.
class ReportWindow final : public platform::TranslatableWindow {
public:
    explicit ReportWindow(platform::Report& report) : m_report(report) {}

    QString title() const override { return m_report.jobName(); }
    void setTitle(const QString& title) override { m_report.setJobName(title); }
    QList<int> controls() const override {
        QList<int> numbers;
        for (const ReportControl* c : m_report.controls())
            numbers << c->number();
        return numbers;
    }
    platform::ControlKind controlKind(int control) const override {
        const ReportControl* c = m_report.control(control);
        if (!c)
            return platform::ControlKind::Other;
        switch (c->kind()) {
        case ReportControlKind::String:
        case ReportControlKind::PageNumber:
            return platform::ControlKind::String;
        case ReportControlKind::TextBox:
            return platform::ControlKind::TextBox;
        default:
            return platform::ControlKind::Other;
        }
    }
    QString controlText(int control, platform::ControlText which, int) const override {
        return which == platform::ControlText::Text ? m_report.text(control) : QString();
    }
    void setControlText(int control, platform::ControlText which, const QString& text, int) override {
        if (which == platform::ControlText::Text && controlKind(control) != platform::ControlKind::Other)
            m_report.setText(control, text);
    }

private:
    platform::Report& m_report;
};

// The thread's views of the report, bound to its tables the first time it prints.
struct PrintLogViews {
    std::unique_ptr<platform::View> items;
    std::unique_ptr<platform::View> notes;
    std::unique_ptr<platform::View> photos;
};

PrintLogViews& BindViewToThread(platform::ThreadContext& ctx) {
    PrintLogViews& v = ctx.local<PrintLogViews>();
    if (!v.items) {
        dictionary::Tables& t = dictionary::tables(ctx);
        v.items = std::make_unique<platform::View>(t.LogData);
        v.items->setOrder(platform::Order::byKey(t.LogData.key(dictionary::LogDataKeys::LOG_ID)));
        v.notes = std::make_unique<platform::View>(t.LogDataNotes);
        v.notes->setOrder(
            platform::Order::byKey(t.LogDataNotes.key(dictionary::LogDataNotesKeys::LOGN_LOGID)));
        v.photos = std::make_unique<platform::View>(t.LogDataImages);
        v.photos->setOrder(
            platform::Order::byKey(t.LogDataImages.key(dictionary::LogDataImagesKeys::LOGN_LOGID)));
    }
    return v;
}

// Reads the items and prints, for each, its line, its notes and its photographs.
class LogProcessor final : public platform::RecordProcessor {
public:
    LogProcessor(dictionary::Tables& tables, PrintLogViews& views, platform::Report& report)
        : m_tables(tables), m_views(views), m_report(report) {}

    int takeRecord() override;

private:
    // Hands each row of the current item in view's order to each, the row in the table's buffer;
    // a failed read is reported and ends the rows.
    template <class Each>
    void readItemRows(platform::View& view, platform::FileManager& access, int linkField, Each each);

    dictionary::Tables& m_tables;
    PrintLogViews& m_views;
    platform::Report& m_report;
};

template <class Each>
void LogProcessor::readItemRows(platform::View& view, platform::FileManager& access, int linkField,
                                Each each) {
    // The rows of this item from its number on, and no further: the next item's first row, with its
    // photograph, is not read for nothing.
    view.setFilter(platform::Filter::fieldEquals(linkField, m_tables.LogData.record.ID.get()));
    const int read = view.readAll([&](const platform::Record&, const platform::Position&) {
        each();
        return true;
    });
    if (read < 0) {
        view.table().setError(view.error());
        access.report(1);
    }
}

int LogProcessor::takeRecord() {
    const int level = RecordProcessor::takeRecord();
    platform::ReportManager& run = *report();
    run.printBand(ctl::Detail);
    ReportControl& image = *m_report.control(ctl::Image);
    image.setText(QString());

    const dictionary::LogDataNotesRecord& note = m_tables.LogDataNotes.record;
    readItemRows(*m_views.notes, *m_tables.Access_LogDataNotes,
                 dictionary::LogDataNotesRecord::Fields::LOG_ID, [&] {
                     if (!isBlank(note.NOTE.str()))
                         run.printBand(ctl::NoteBand);
                 });

    const dictionary::LogDataImagesRecord& photo = m_tables.LogDataImages.record;
    readItemRows(*m_views.photos, *m_tables.Access_LogDataImages,
                 dictionary::LogDataImagesRecord::Fields::LOG_ID, [&] {
                     if (photo.IMG.length() < 1)
                         return;
                     // The picture's own size first, then the frame's rule: the width to 2.5 inches,
                     // and then the height to 2.0 inches, each keeping the proportions.
                     image.setImageData(photo.IMG.bytes());
                     const QSize natural = image.naturalImageSize();
                     const QSize fitted =
                         platform::fitInside(natural.width(), natural.height(), kFrameWidth, kFrameHeight);
                     image.setSize(fitted.width(), fitted.height());
                     image.setVisible(true);
                     run.printBand(ctl::PhotoBand);
                 });
    return level;
}

// The report's window object: its init, kill and open-report steps.
class LogReport final : public platform::ReportManager {
public:
    LogReport(platform::ThreadContext& ctx, platform::Report& report, LogProcessor& processor,
              platform::PrintPreview& preview)
        : m_ctx(ctx), m_tables(dictionary::tables(ctx)), m_report(report), m_processor(processor),
          m_preview(preview) {}

    int init() override;
    int kill() override;
    int openReport() override;

    std::uint8_t REQUEST = 0;
    std::int32_t* VCRREQUEST = nullptr;
    platform::ErrorClass* errors = nullptr;
    int FIRSTFIELD = 0;
    bool FILESOPENED = false;

private:
    platform::ThreadContext& m_ctx;
    dictionary::Tables& m_tables;
    platform::Report& m_report;
    LogProcessor& m_processor;
    platform::PrintPreview& m_preview;
    platform::Position m_last;
    std::optional<platform::Connection::ReadsWithoutMap> m_readsWithoutMap;
};

int LogReport::init() {
    AppErrors.setProcedureName(kProcedure);
    REQUEST = m_ctx.ThreadRequest;
    if (const int level = ReportManager::init(); level != platform::level::Benign)
        return level;
    FIRSTFIELD = 1;
    VCRREQUEST = &m_ctx.ThreadVCRRequest;
    errors = &AppErrors;
    m_ctx.ThreadRequest = 0;
    m_ctx.ThreadResponse = 0;

    m_tables.Relate_LogData->setOpenRelated(true);
    m_tables.Relate_LogData->open();
    m_tables.Access_LogDataNotes->SetUpKeys(platform::keyuse::Uses);
    m_tables.Access_LogDataImages->SetUpKeys(platform::keyuse::Uses);
    FILESOPENED = true;
    // Every photograph is read once, into the pages' own file: read through the database's map,
    // they would all stay in memory with it.
    if (platform::Connection* c = m_tables.LogDataImages.connection())
        m_readsWithoutMap.emplace(*c);

    platform::ProgressWindow& progress = progressWindow();
    progress.setWindowTitle(QStringLiteral("Report LogData"));
    progress.setFont(platform::ui::windowFont(QStringLiteral("Microsoft Sans Serif"), 8));
    AppTranslator.TranslateWholeWindow(static_cast<QWidget&>(progress));
    openWindow();
    platform::WindowPosition::restore(progress, AppIni, kSection);

    // The progress runs on LOG:ID, from the first item's number to the last one's.
    PrintLogViews& views = BindViewToThread(m_ctx);
    platform::View& items = *views.items;
    const dictionary::LogDataRecord& log = m_tables.LogData.record;
    double limits[2] = {0, 0};
    for (int end = 0; end < 2; ++end)
        items.read({}, end == 0 ? platform::View::Direction::Forward : platform::View::Direction::Backward, 1,
                   [&](const platform::Record&, const platform::Position&) {
                       limits[end] = log.ID.get();
                       return false;
                   });
    platform::NumericStep step([&log] { return double(log.ID.get()); }, limits[0], limits[1]);
    m_last = {};
    m_processor.init(
        [this, &items] {
            bool got = false;
            const int read = items.read(m_last, platform::View::Direction::Forward, 1,
                                        [&](const platform::Record&, const platform::Position& at) {
                                            m_last = at;
                                            got = true;
                                            return true;
                                        });
            if (read < 0) {
                // Reported, and the run ends as cancelled: a report cut short is not a whole one.
                m_tables.LogData.setError(items.error());
                m_tables.Access_LogData->report(1);
                Q_EMIT progressWindow().cancelRequested();
                return false;
            }
            return got;
        },
        step);

    initReport(m_processor, m_report, &m_preview);
    progress.userString()->setText(QString());
    m_tables.Relate_LogData->setQuickScan(true);
    setTimer(10);
    SKIPPREVIEW = false;
    m_preview.setSettings(&AppIni, kPreviewSection);
    m_preview.ALLOWUSERZOOM = true;
    m_preview.setTranslator([](const QString& text) { return AppTranslator.TranslateText(text); });
    m_preview.MAXIMIZE = true;
    m_preview.action(QStringLiteral("?PREVIEW:PRINT"))
        ->setIcon(kestrovaIcon(QStringLiteral("Icons\\printer.ico")));
    if (const PrintLogWatch& watch = printLogWatch(m_ctx); watch.initialised)
        watch.initialised(*this);
    return platform::level::Benign;
}

int LogReport::openReport() {
    const int level = ReportManager::openReport();
    ReportWindow window(m_report);
    for (int control : kTranslatedOneByOne)
        AppTranslator.TranslateOneControl(control, window);
    if (level == platform::level::Benign) {
        AppTranslator.TranslateWholeWindow(window);
        m_report.setText(ctl::DateStamp,
                         platform::formatDate(platform::clock().today(), QStringLiteral("@D17")));
        m_report.setText(ctl::TimeStamp,
                         platform::formatTime(platform::clock().timeOfDay(), QStringLiteral("@T7")));
    }
    return level;
}

int LogReport::kill() {
    if (const int level = ReportManager::kill(); level != platform::level::Benign)
        return level;
    if (FILESOPENED) {
        m_readsWithoutMap.reset();
        m_tables.Relate_LogData->close();
        FILESOPENED = false;
    }
    if (opened())
        platform::WindowPosition::save(progressWindow(), AppIni, kSection);
    AppErrors.popProcedureName();
    return platform::level::Benign;
}

} // namespace

PrintLogWatch& printLogWatch(platform::ThreadContext& ctx) {
    return ctx.local<PrintLogWatch>();
}

void PrintLog(platform::ThreadContext& ctx) {
    {
        dictionary::Tables& t = dictionary::tables(ctx);
        platform::Report report;
        buildReport(report, t);
        PrintLogViews& views = BindViewToThread(ctx);
        LogProcessor processor(t, views, report);
        platform::PrintPreview preview;
        LogReport window(ctx, report, processor, preview);
        ctx.ThreadResponse = std::uint8_t(window.run());
        if (const PrintLogWatch& watch = printLogWatch(ctx); watch.finished)
            watch.finished(window.document());
    }
    // What the run held (its pages, the photographs read and decoded on the way) goes back to the system
    // once freed rather than stay with the allocator.
    malloc_trim(0);
}
