// Runs of a report: the steps in their order, the bands printed for each record, the progress,
// Cancel, the print preview with its zoom, pages, printing and its place in the settings file.

#include "platform/report/PageView.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/ProgressWindow.h"
#include "platform/report/RecordProcessor.h"
#include "platform/report/ReportManager.h"
#include "platform/report/WindowPosition.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/DayNumber.h"
#include "platform/runtime/IniFile.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ThreadContext.h"
#include "tests/report/SampleReport.h"
#include "tests/support/ContextRun.h"
#include "tests/support/TempFolder.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPrintDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace platform;
using testsupport::SampleRecord;
using testsupport::SampleReport;

namespace {

// Prints, for each record, its detail line, its non-blank notes and its non-empty pictures fitted
// into their frame.
class SampleProcessor : public RecordProcessor {
public:
    // The log belongs to the manager and is held here by reference, so the processor's lines and
    // the manager's own steps land in one list in the order they happen.
    SampleProcessor(SampleReport& sample, QStringList& log) : m_sample(sample), m_log(log) {}

    int takeLevel = level::Benign; // returned for the record of takeLevelAt
    // Record ids in these tests start at 1, so 0 here and in waitAt matches no record and leaves
    // the special case off.
    int takeLevelAt = 0;
    int waitAt = 0; // the record whose take step runs an event loop of its own, as a message box does
    // Filled with one entry per taken record, as are the two lists below, so a test can compare
    // the processor's own figure with what the progress window showed at that moment.
    QList<int> percents;
    QList<int> thermometer;
    QStringList percentTexts;

    int takeRecord() override {
        // The base step comes first. The percentage, the thermometer and the text are read after
        // it, so they are the figures for this record: ids 10, 20 and 30 on a step from 10 to 30
        // give 0, 50 and 100.
        const int level = RecordProcessor::takeRecord();
        // A reference to the live record, not a copy. If another record were read before this step
        // ended, r would change under it, and the "done" line and the level test below would use
        // the wrong id.
        const SampleRecord& r = m_sample.current;
        m_log << QStringLiteral("take %1").arg(r.id);
        percents << percent();
        thermometer << report()->progressWindow().thermometer()->value();
        percentTexts << report()->progressWindow().percentText()->text();
        report()->printBand(QStringLiteral("?DETAIL"));
        m_sample.picture().setText(QString());
        for (const QString& note : r.notes) {
            // A note of blanks prints no band at all, so record 2 with its three notes yields two
            // note bands.
            if (note.trimmed().isEmpty())
                continue;
            m_sample.note = note;
            // The band for notes is asked for by number, while the others go by name. In the
            // finished pages it carries the name ?DETAIL2.
            report()->printBand(46);
        }
        for (const QSize& size : r.pictures) {
            const QByteArray bytes = testsupport::pictureBytes(size);
            // An empty size stands for a picture without data. It is skipped, so no empty frame
            // takes up room on the page.
            if (bytes.size() < 1)
                continue;
            // One control serves all pictures of all records. Its data, size and visibility must
            // therefore be set again before each band is printed.
            ReportControl& picture = m_sample.picture();
            picture.setImageData(bytes);
            // The natural size is known once the image data is set, hence the order. A picture of
            // 5000 by 1000 comes out as 2500 by 500, one of 2000 by 1500 keeps its size.
            const QSize fitted = testsupport::fitPicture(picture.naturalImageSize());
            picture.setSize(fitted.width(), fitted.height());
            picture.setVisible(true);
            report()->printBand(QStringLiteral("?DETAIL1"));
        }
        // Waiting here keeps this step on the stack while events, the report's timer among them,
        // are still delivered.
        if (r.id == waitAt)
            QTest::qWait(60);
        m_log << QStringLiteral("done %1").arg(r.id);
        // The chosen level is returned after the bands are printed and "done" is logged, so a
        // record that stops the run still appears complete in the log.
        return r.id == takeLevelAt ? takeLevel : level;
    }

private:
    SampleReport& m_sample;
    QStringList& m_log;
};

// A report manager that logs its steps and plays the user. Tests set the public fields before
// run() and read the log, the counts and the document afterwards. The record list is consumed as
// it is read, so a manager serves one run.
class SampleManager : public ReportManager {
public:
    // Members are built in the order they are declared: log exists before processor takes a
    // reference to it, but m_sample does not yet, which is why processor is given the parameter.
    SampleManager(SampleReport& sample, QList<SampleRecord> records)
        : processor(sample, log), m_sample(sample), m_records(std::move(records)) {
        // Stands in for the user at the preview. The test's hook looks at the open window first,
        // then reject() closes it; without that the run would wait for somebody to close the
        // preview.
        connect(&preview, &PrintPreview::shown, this, [this] {
            log << QStringLiteral("preview");
            if (onPreview)
                onPreview(preview);
            preview.reject();
        });
    }

    QStringList log;
    SampleProcessor processor;
    PrintPreview preview;
    // Not owned, and must outlive the run. While it is null, no window place is restored or saved.
    IniFile* ini = nullptr;
    NumericStep step;
    // When true and no step was set, init() builds one from the record ids. A test that wants its
    // own range, or no step at all, turns this off.
    bool stepOnId = true;
    int initLevel = level::Benign;
    int openLevel = level::Benign;
    // Counts records handed over, which can be one more than the records taken: a run cancelled
    // while record 2 is read ends with 2 reads and 1 take.
    int reads = 0;
    std::function<void(int)> onRead; // before record i (from 0) is handed over
    std::function<void(PrintPreview&)> onPreview;

    // The name is logged before anything can fail, so a failed init still leaves its trace. Both
    // early returns come before the window is opened and before the processor and the report are
    // joined.
    int init() override {
        log << QStringLiteral("init");
        // Any value but zero ends the step here and is passed on. This works because level::Benign
        // is zero.
        if (const int level = ReportManager::init())
            return level;
        if (initLevel)
            return initLevel;
        // The window is opened before its saved place is applied. kill() asks opened() before it
        // saves, so the two belong together.
        openWindow();
        if (ini)
            WindowPosition::restore(progressWindow(), *ini, QStringLiteral("PrintLog"));
        // The range runs from the first id to the last, so the records must be in order of id: 1,
        // 2, 3 gives the range 1 to 3. An empty list gives 0 to 0 rather than reading a first
        // record that is not there.
        if (stepOnId && !step.isSet()) {
            const double low = m_records.isEmpty() ? 0 : m_records.first().id;
            const double high = m_records.isEmpty() ? 0 : m_records.last().id;
            // The function reads the current record each time it is called, so the step follows
            // the records without being told of them.
            step = NumericStep([this] { return double(m_sample.current.id); }, low, high);
        }
        processor.init(
            [this] {
                // Returning false tells the processor that the records are at an end. m_next is
                // never set back, so further calls keep returning false.
                if (m_next >= m_records.size())
                    return false;
                // Counted before the hook runs, so a record during whose reading the test cancels
                // is included in reads.
                ++reads;
                if (onRead)
                    onRead(int(m_next));
                // Copies the record into the shared sample, where the step function and
                // takeRecord() find it.
                m_sample.current = m_records[m_next++];
                return true;
            },
            step);
        initReport(processor, m_sample.report, &preview);
        progressWindow().userString()->setText(QString());
        // The preview gets a section of its own, so its place does not overwrite that of the
        // progress window in the same file.
        if (ini)
            preview.setSettings(ini, QStringLiteral("PrintLog Preview"));
        return level::Benign;
    }

    // Runs after init() and before the first record, so the date and time are in their controls
    // before any band is printed.
    int openReport() override {
        const int level = ReportManager::openReport();
        log << QStringLiteral("open");
        if (level == level::Benign) {
            // Both stamps come from the platform clock, which the tests hold still; the system
            // time would make the footers impossible to compare.
            m_sample.report.setText(52, formatDate(platform::clock().today(), QStringLiteral("@d17")));
            m_sample.report.setText(54, formatTime(platform::clock().timeOfDay(), QStringLiteral("@T7")));
        }
        // A level set by the test wins over that of the base step; with openLevel at zero the base
        // result passes through.
        return openLevel ? openLevel : level;
    }

    // Runs at the end of cancelled and failed runs too. "kill" is logged once the base step has
    // returned zero, so a line in the log means that the base step succeeded.
    int kill() override {
        if (const int level = ReportManager::kill())
            return level;
        log << QStringLiteral("kill");
        // A run that failed in init() never opened the window, and saving then would replace the
        // user's stored place with a meaningless one.
        if (ini && opened())
            WindowPosition::save(progressWindow(), *ini, QStringLiteral("PrintLog"));
        return level::Benign;
    }

private:
    SampleReport& m_sample;
    QList<SampleRecord> m_records;
    qsizetype m_next = 0;
};

// The sentence has 68 characters, so 16 of them make 1088, cut to 1023. The note ends in the
// middle of a word and is long enough to wrap over several lines.
const QString kLongNote =
    QStringLiteral("Trigger job done at the range; shoots a little left at fifty yards. ")
        .repeated(16)
        .left(1023);

// The ids rise from 1, as the step in init() needs. Tests also refer to these records by id and by
// position, so changing the list changes the expected logs, bands and page counts.
QList<SampleRecord> threeRecords() {
    return {
        {1,
         QStringLiteral("01/02/2020"),
         QStringLiteral("Rifle"),
         QStringLiteral("Maker A"),
         QStringLiteral("100.00"),
         {},
         {}},
        {2,
         QStringLiteral("03/04/2021"),
         QStringLiteral("Pistol"),
         QStringLiteral("Maker B"),
         QStringLiteral("200.00"),
         {QStringLiteral("First note"), QStringLiteral("   "), kLongNote},
         {QSize(5000, 1000), QSize(), QSize(1000, 4000)}},
        {3,
         QStringLiteral("05/06/2022"),
         QStringLiteral("Scope"),
         QStringLiteral("Maker C"),
         QStringLiteral("300.00"),
         {QStringLiteral("Short")},
         {QSize(2000, 1500)}},
    };
}

// Collects the names across all pages in printing order. Headers and footers are left out, so a
// page break does not show in the list and the bands can be compared as one sequence.
QStringList detailBands(const ReportDocument& doc) {
    QStringList names;
    for (const ReportPage& page : doc.pages())
        for (const PlacedBand& band : page.bands)
            if (band.name != QStringLiteral("?HEADER") && band.name != QStringLiteral("?FOOTER"))
                names << band.name;
    return names;
}

// Returns -1 when the file cannot be opened, which no expected page count can match.
int countPdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Counts the page objects. The lookahead rejects a following letter, so the "/Type /Pages"
    // entry of the page tree is not counted as a page.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    // Latin-1 maps each byte to one character, so the binary parts of the file cannot break the
    // search.
    return int(QString::fromLatin1(f.readAll()).count(page));
}

} // namespace

// Qt Test calls the private slots by itself: init() and cleanup() around each test function and
// each of its data rows, and a slot ending in _data beforehand to supply the rows.
class TestReportManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void runPrintsTheBandsOfEachRecord();
    void aRecordIsDoneBeforeTheNextIsRead();
    void cancelEndsTheRunAsCancelled_data();
    void cancelEndsTheRunAsCancelled();
    void stepLevels_data();
    void stepLevels();
    void progressReachesTheEnd_data();
    void progressReachesTheEnd();
    void skipPreviewPrintsStraightAway();
    void previewZoomsAndTurnsPages();
    void previewOpensAtTheTopOfTheFirstPage_data();
    void previewOpensAtTheTopOfTheFirstPage();
    void previewPrintsThroughThePrintDialog();
    void windowPlacesAreKept();
    void progressWindowIsSizedInItsFont();
};

void TestReportManager::init() {
    platform::clock().setFixed(QDateTime(QDate(2026, 12, 18), QTime(14, 5)));
}

// Also called after a failed test, so the fixed time does not leak into the next one.
void TestReportManager::cleanup() {
    platform::clock().clearFixed();
}

void TestReportManager::runPrintsTheBandsOfEachRecord() {
    SampleReport sample;
    SampleManager manager(sample, threeRecords());
    int previewPages = 0;
    // The count is taken while the preview is open, because a closed preview reports no pages.
    manager.onPreview = [&](PrintPreview& p) { previewPages = p.pages()->pageCount(); };

    QCOMPARE(testsupport::inFiber([&] { return manager.run(); }), int(response::Completed));
    QCOMPARE(manager.log, (QStringList{"init", "open", "take 1", "done 1", "take 2", "done 2", "take 3",
                                       "done 3", "preview", "kill"}));

    const ReportDocument& doc = manager.document();
    // Record 1 has nothing but its line; record 2 two notes (one is blank) and two pictures (one
    // is empty); record 3 one of each. The last picture no longer fits on the first page.
    QCOMPARE(detailBands(doc), (QStringList{"?DETAIL", "?DETAIL", "?DETAIL2", "?DETAIL2", "?DETAIL1",
                                            "?DETAIL1", "?DETAIL", "?DETAIL2", "?DETAIL1"}));
    QCOMPARE(doc.pageCount(), 2);
    QCOMPARE(previewPages, 2);
    // Index 0 is the page's header, so index 1 is the first band below it: the picture that was
    // moved over.
    QCOMPARE(doc.pages()[1].bands.at(1).name, QStringLiteral("?DETAIL1"));

    QStringList makes;
    QList<QSize> pictures;
    // Every footer on both pages is checked, as the stamps must be repeated on each page.
    for (const ReportPage& page : doc.pages()) {
        for (const PlacedBand& band : page.bands) {
            if (band.name == QStringLiteral("?DETAIL"))
                makes << band.item(QStringLiteral("?MAKE"))->text;
            if (band.name == QStringLiteral("?DETAIL1"))
                pictures << band.item(QStringLiteral("?IMAGE1"))->rect.size();
            if (band.name == QStringLiteral("?FOOTER")) {
                QCOMPARE(band.item(QStringLiteral("?REPORTDATESTAMP:2"))->text,
                         formatDate(dayNumberFromDate(QDate(2026, 12, 18)), QStringLiteral("@d17")));
                QCOMPARE(band.item(QStringLiteral("?REPORTTIMESTAMP:2"))->text,
                         formatTime(timeValueFromTime(QTime(14, 5)), QStringLiteral("@T7")));
            }
        }
    }
    QCOMPARE(makes, (QStringList{"Maker A", "Maker B", "Maker C"}));
    // The first two pictures are halved in both directions and keep their shape; the third fits
    // already.
    QCOMPARE(pictures, (QList<QSize>{{2500, 500}, {500, 2000}, {2000, 1500}}));
    // Index 4 is the long note of record 2: header, line of record 1, line of record 2, first
    // note, long note. A wrapped note has one ?NOTE item for each line.
    QVERIFY(doc.pages()[0].bands.at(4).itemsOf(QStringLiteral("?NOTE")).size() > 1); // the long note wraps
    QVERIFY(!manager.progressWindow().isVisible());
}

void TestReportManager::aRecordIsDoneBeforeTheNextIsRead() {
    // The timer keeps running while a take step waits in an event loop of its own; the next
    // record must still wait for this one.
    SampleReport sample;
    SampleManager manager(sample, threeRecords());
    // With so short an interval the timer is due again during the 60 ms wait of record 1. If it
    // started record 2 there, "take 2" would appear before "done 1".
    manager.setTimer(1);
    manager.processor.waitAt = 1;
    QCOMPARE(testsupport::inFiber([&] { return manager.run(); }), int(response::Completed));
    QCOMPARE(manager.log, (QStringList{"init", "open", "take 1", "done 1", "take 2", "done 2", "take 3",
                                       "done 3", "preview", "kill"}));
}

void TestReportManager::cancelEndsTheRunAsCancelled_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << QStringLiteral("button");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("window closed") << QStringLiteral("close");
}

void TestReportManager::cancelEndsTheRunAsCancelled() {
    QFETCH(QString, how);
    SampleReport sample;
    SampleManager manager(sample, threeRecords());
    // The window and its button exist before the run, so the button can be looked up once and used
    // from the hook.
    QPushButton* cancel =
        manager.progressWindow().findChild<QPushButton*>(QStringLiteral("?PROGRESS:CANCEL"));
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(cancel->toolTip(), QStringLiteral("Cancel Report"));
    // Index 1 is the second record. Cancelling here catches the run between two records: record 1
    // is printed and record 2 is being read.
    manager.onRead = [&](int index) {
        if (index != 1)
            return;
        // A failed check inside a lambda leaves the lambda, not the test. The failure is recorded
        // all the same.
        QVERIFY(manager.progressWindow().isVisible());
        if (how == QStringLiteral("button"))
            QTest::mouseClick(cancel, Qt::LeftButton);
        else if (how == QStringLiteral("escape"))
            QTest::keyClick(&manager.progressWindow(), Qt::Key_Escape);
        else
            manager.progressWindow().close();
    };

    QCOMPARE(testsupport::inFiber([&] { return manager.run(); }), int(response::Cancelled));
    // Record 2 was read but not taken, and no preview is shown. kill still runs.
    QCOMPARE(manager.log, (QStringList{"init", "open", "take 1", "done 1", "kill"}));
    QCOMPARE(manager.reads, 2);
    // Record 1 had already been printed, but a cancelled run keeps no pages.
    QCOMPARE(manager.pageCount(), 0);
    QVERIFY(!manager.progressWindow().isVisible());
}

void TestReportManager::stepLevels_data() {
    QTest::addColumn<int>("initLevel");
    QTest::addColumn<int>("openLevel");
    QTest::addColumn<int>("takeLevel"); // returned for record 2
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("reads");
    QTest::addColumn<int>("response");
    // Plain int copies, because Qt Test requires each value in a row to have exactly the type of
    // its column.
    const int completed = response::Completed, cancelled = response::Cancelled;
    QTest::newRow("init fails: nothing is read, kill still runs")
        << int(level::Fatal) << 0 << 0 << QStringList{"init", "kill"} << 0 << cancelled;
    // The same level ends the run here but not in take-record, as the last row shows.
    QTest::newRow("open-report fails: no record is taken")
        << 0 << int(level::Notify) << 0 << QStringList{"init", "open", "kill"} << 0 << cancelled;
    QTest::newRow("take-record fatal stops the run")
        << 0 << 0 << int(level::Fatal)
        << QStringList{"init", "open", "take 1", "done 1", "take 2", "done 2", "kill"} << 2 << cancelled;
    QTest::newRow("take-record notify goes on")
        << 0 << 0 << int(level::Notify) << QStringList{"init",   "open",   "take 1", "done 1",  "take 2",
                                                       "done 2", "take 3", "done 3", "preview", "kill"}
        << 3 << completed;
}

void TestReportManager::stepLevels() {
    QFETCH(int, initLevel);
    QFETCH(int, openLevel);
    QFETCH(int, takeLevel);
    QFETCH(QStringList, log);
    QFETCH(int, reads);
    QFETCH(int, response);
    SampleReport sample;
    SampleManager manager(sample, threeRecords());
    manager.initLevel = initLevel;
    manager.openLevel = openLevel;
    manager.processor.takeLevel = takeLevel;
    // Set for all rows. Where takeLevel is 0, record 2 simply returns a benign level.
    manager.processor.takeLevelAt = 2;
    QCOMPARE(testsupport::inFiber([&] { return manager.run(); }), response);
    QCOMPARE(manager.log, log);
    QCOMPARE(manager.reads, reads);
}

void TestReportManager::progressReachesTheEnd_data() {
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<bool>("stepped");
    QTest::addColumn<QList<int>>("percents"); // as each record is taken
    QTest::newRow("ascending") << QList<int>{10, 20, 30} << 10.0 << 30.0 << true << QList<int>{0, 50, 100};
    // The range promises records up to 40, but reading ends at 20: (20 - 10) / (40 - 10) gives 33.
    // The bar must still end at 100.
    QTest::newRow("last records gone") << QList<int>{10, 20} << 10.0 << 40.0 << true << QList<int>{0, 33};
    // A range may run downwards: (20 - 30) / (10 - 30) gives 50.
    QTest::newRow("descending") << QList<int>{30, 20, 10} << 30.0 << 10.0 << true << QList<int>{0, 50, 100};
    // With equal limits there is no distance to divide by, and the single record counts as 100.
    QTest::newRow("one record") << QList<int>{7} << 7.0 << 7.0 << true << QList<int>{100};
    QTest::newRow("no step") << QList<int>{1, 2} << 0.0 << 0.0 << false << QList<int>{0, 0};
    QTest::newRow("no records") << QList<int>{} << 0.0 << 0.0 << true << QList<int>{};
}

void TestReportManager::progressReachesTheEnd() {
    QFETCH(QList<int>, ids);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(bool, stepped);
    QFETCH(QList<int>, percents);
    SampleReport sample;
    QList<SampleRecord> records;
    for (int id : ids)
        records.append({id, {}, {}, QStringLiteral("Make %1").arg(id), {}, {}, {}});
    SampleManager manager(sample, records);
    // Keeps init() from building a step from the ids, which would hide the "no step" row and
    // replace the narrower range.
    manager.stepOnId = false;
    if (stepped)
        manager.step = NumericStep([&sample] { return double(sample.current.id); }, low, high);
    // Without a preview the run goes straight to output, and the file name sends that to a PDF in
    // the temporary folder.
    manager.SKIPPREVIEW = true;
    testsupport::TempFolder folder;
    manager.setOutputFileName(folder.file(QStringLiteral("out.pdf")));

    QCOMPARE(testsupport::inFiber([&] { return manager.run(); }), int(response::Completed));
    QCOMPARE(manager.processor.percents, percents);
    QCOMPARE(manager.processor.thermometer, percents);
    QStringList texts;
    for (int p : percents)
        texts << QStringLiteral("%1%").arg(p);
    QCOMPARE(manager.processor.percentTexts, texts);
    QCOMPARE(manager.processor.recordsRead(), int(ids.size()));
    // Checked after the run: the end sets the bar to 100 even where the last record stood at 33 or
    // at 0.
    QCOMPARE(manager.progressWindow().thermometer()->value(), 100);
    QCOMPARE(manager.progressWindow().percentText()->text(), QStringLiteral("100%"));
    QCOMPARE(manager.pageCount(), 1); // with no records too: the header and footer alone
}

void TestReportManager::skipPreviewPrintsStraightAway() {
    testsupport::TempFolder folder;
    SampleReport sample;
    SampleManager manager(sample, threeRecords());
    manager.SKIPPREVIEW = true;
    const QString path = folder.file(QStringLiteral("report.pdf"));
    manager.setOutputFileName(path);
    QCOMPARE(testsupport::inFiber([&] { return manager.run(); }), int(response::Completed));
    QVERIFY(!manager.log.contains(QStringLiteral("preview")));
    QVERIFY(QFile::exists(path));
    QCOMPARE(countPdfPages(path), 2);

    // The pages stay with the manager and can be written again.
    const QString again = folder.file(QStringLiteral("again.pdf"));
    // Unlike a cancelled run, a completed one leaves its document in place, so no record has to be
    // read again.
    QVERIFY(manager.saveAsPdf(again));
    QCOMPARE(countPdfPages(again), 2);
}

void TestReportManager::previewZoomsAndTurnsPages() {
    SampleReport sample;
    SampleManager manager(sample, threeRecords());
    manager.preview.MAXIMIZE = true;
    // One text is translated and all others pass unchanged, which shows that the command's text
    // goes through the translator.
    manager.preview.setTranslator([](const QString& t) {
        return t == QStringLiteral("Next Page") ? QStringLiteral("Página siguiente") : t;
    });
    // Shows that the hook ran at all. If the preview never opened, none of the checks inside it
    // would run and the test would pass.
    bool looked = false;
    manager.onPreview = [&](PrintPreview& p) {
        looked = true;
        QVERIFY(p.isVisible());
        QVERIFY(p.isMaximized());
        PageView* pages = p.pages();
        auto* page = p.findChild<QSpinBox*>(QStringLiteral("?PREVIEW:PAGE"));
        QCOMPARE(pages->pageCount(), 2);
        QCOMPARE(pages->currentPage(), 1);
        QCOMPARE(p.action(QStringLiteral("?PREVIEW:NEXT"))->text(), QStringLiteral("Página siguiente"));
        p.action(QStringLiteral("?PREVIEW:NEXT"))->trigger();
        QCOMPARE(pages->currentPage(), 2);
        QCOMPARE(page->value(), 2);
        p.action(QStringLiteral("?PREVIEW:NEXT"))->trigger(); // already on the last page
        QCOMPARE(pages->currentPage(), 2);
        // The page box works both ways: it followed the view above, and here it moves the view.
        page->setValue(1);
        QCOMPARE(pages->currentPage(), 1);
        p.action(QStringLiteral("?PREVIEW:LAST"))->trigger();
        QCOMPARE(pages->currentPage(), 2);

        QVERIFY(p.action(QStringLiteral("?PREVIEW:ZOOMIN"))->isVisible());
        const qreal before = pages->zoomFactor();
        p.action(QStringLiteral("?PREVIEW:ZOOMIN"))->trigger();
        QVERIFY(pages->zoomFactor() > before);
        p.action(QStringLiteral("?PREVIEW:ZOOMOUT"))->trigger();
        // Zooming out twice is needed: the first undoes the zoom in, and the second must bring the
        // factor below where it began.
        p.action(QStringLiteral("?PREVIEW:ZOOMOUT"))->trigger();
        QVERIFY(pages->zoomFactor() < before);
        p.action(QStringLiteral("?PREVIEW:FITPAGE"))->trigger();
        QCOMPARE(pages->zoomMode(), PageView::FitInView);
        p.action(QStringLiteral("?PREVIEW:FITWIDTH"))->trigger();
        QCOMPARE(pages->zoomMode(), PageView::FitToWidth);
    };
    QCOMPARE(testsupport::inFiber([&] { return manager.run(); }), int(response::Completed));
    QVERIFY(looked);
    // Closed, the preview holds no page drawn.
    QCOMPARE(manager.preview.pages()->pageCount(), 0);
    QCOMPARE(manager.preview.pages()->pagesKept(), 0);

    // Without user zoom the zoom commands are not offered.
    SampleReport other;
    SampleManager second(other, threeRecords());
    second.preview.ALLOWUSERZOOM = false;
    // Starts as false, so a preview that never opens fails the test too.
    bool hidden = false;
    second.onPreview = [&](PrintPreview& p) {
        hidden = !p.action(QStringLiteral("?PREVIEW:ZOOMIN"))->isVisible() &&
                 !p.action(QStringLiteral("?PREVIEW:ZOOMOUT"))->isVisible();
    };
    QCOMPARE(testsupport::inFiber([&] { return second.run(); }), int(response::Completed));
    QVERIFY(hidden);
}

void TestReportManager::previewOpensAtTheTopOfTheFirstPage_data() {
    QTest::addColumn<bool>("maximised");
    QTest::newRow("maximised") << true;
    QTest::newRow("at its own size") << false;
}

void TestReportManager::previewOpensAtTheTopOfTheFirstPage() {
    QFETCH(bool, maximised);
    SampleReport sample;
    SampleManager manager(sample, threeRecords());
    manager.preview.MAXIMIZE = maximised;
    // None of these starting values is an expected result, so a hook that is not called, or that
    // ends early, fails the checks below.
    int top = -1, left = -1, page = 0;
    manager.onPreview = [&](PrintPreview& p) {
        // Whatever the window manager does with the window in the meantime.
        QTest::qWait(50);
        QAbstractScrollArea* area = p.pages();
        // If the page fitted the window, the bar could stand nowhere but at its start, and the
        // test would prove nothing.
        QVERIFY(area->verticalScrollBar()->maximum() > 0); // a page is taller than the window
        // Measured from the bar's minimum, as a scroll range need not begin at 0.
        top = area->verticalScrollBar()->value() - area->verticalScrollBar()->minimum();
        left = area->horizontalScrollBar()->value() - area->horizontalScrollBar()->minimum();
        page = p.pages()->currentPage();
    };
    QCOMPARE(testsupport::inFiber([&] { return manager.run(); }), int(response::Completed));
    QCOMPARE(top, 0);
    QCOMPARE(left, 0);
    QCOMPARE(page, 1);
}

void TestReportManager::previewPrintsThroughThePrintDialog() {
    testsupport::TempFolder folder;
    const QString path = folder.file(QStringLiteral("printed.pdf"));
    SampleReport sample;
    SampleManager manager(sample, threeRecords());
    bool dialogSeen = false;
    bool printed = false;
    connect(&manager.preview, &PrintPreview::printed, this, [&] { printed = true; });
    manager.onPreview = [&](PrintPreview& p) {
        // Output goes to a file, so the test needs no printer.
        p.printer().setOutputFormat(QPrinter::PdfFormat);
        p.printer().setOutputFileName(path);
        // Must be queued before the print command is triggered: the dialog holds that call until
        // it is answered, and the timer fires in the dialog's own event loop. The locals captured
        // by reference are still alive then.
        QTimer::singleShot(0, this, [&] {
            QPrintDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible())
                    dialog = d;
            // Recorded apart from the result, so a preview that printed without asking would be
            // noticed.
            dialogSeen = dialog != nullptr;
            if (dialog)
                dialog->accept();
        });
        // The print button asks with the print dialog; a preview that has printed closes itself
        // (the reject that follows then finds it closed already).
        p.action(QStringLiteral("?PREVIEW:PRINT"))->trigger();
        QTRY_VERIFY(!p.isVisible());
    };
    QCOMPARE(testsupport::inFiber([&] { return manager.run(); }), int(response::Completed));
    QVERIFY(dialogSeen);
    QVERIFY(printed);
    QCOMPARE(countPdfPages(path), 2);
}

void TestReportManager::windowPlacesAreKept() {
    testsupport::TempFolder folder;
    IniFile ini(folder.file(QStringLiteral("Kestrova.INI")));
    const QRect progressPlace(40, 50, 300, 120);
    const QRect previewPlace(60, 70, 500, 400);
    {
        SampleReport sample;
        SampleManager manager(sample, threeRecords());
        manager.ini = &ini;
        manager.onRead = [&](int index) {
            // Moved at the first record, after init() has opened the window, as a user would move
            // it during the run. kill() then saves this place.
            if (index == 0)
                manager.progressWindow().setGeometry(progressPlace);
        };
        // The manager closes the preview right after this hook, so this is the place that gets
        // saved.
        manager.onPreview = [&](PrintPreview& p) { p.setGeometry(previewPlace); };
        QCOMPARE(testsupport::inFiber([&] { return manager.run(); }), int(response::Completed));
    }
    QCOMPARE(ini.fetch(QStringLiteral("PrintLog"), QStringLiteral("XPos")), QStringLiteral("40"));
    QCOMPARE(ini.fetch(QStringLiteral("PrintLog"), QStringLiteral("Width")), QStringLiteral("300"));
    QCOMPARE(ini.fetch(QStringLiteral("PrintLog"), QStringLiteral("Maximize")), QStringLiteral("No"));
    QCOMPARE(ini.fetch(QStringLiteral("PrintLog Preview"), QStringLiteral("YPos")), QStringLiteral("70"));

    SampleReport sample;
    SampleManager manager(sample, threeRecords());
    manager.ini = &ini;
    QRect progressSeen, previewSeen;
    manager.onRead = [&](int index) {
        // Read during the run, after init() has restored the place and before anything else can
        // move the window.
        if (index == 0)
            progressSeen = manager.progressWindow().geometry();
    };
    manager.onPreview = [&](PrintPreview& p) { previewSeen = p.geometry(); };
    QCOMPARE(testsupport::inFiber([&] { return manager.run(); }), int(response::Completed));
    QCOMPARE(progressSeen, progressPlace);
    QCOMPARE(previewSeen, previewPlace);

    // A place off every screen is not taken.
    QVERIFY(ini.update(QStringLiteral("Lost"), QStringLiteral("XPos"), QStringLiteral("-90000")));
    QVERIFY(ini.update(QStringLiteral("Lost"), QStringLiteral("YPos"), QStringLiteral("-90000")));
    QVERIFY(ini.update(QStringLiteral("Lost"), QStringLiteral("Width"), QStringLiteral("100")));
    QVERIFY(ini.update(QStringLiteral("Lost"), QStringLiteral("Height"), QStringLiteral("100")));
    QWidget window;
    // False tells the caller that the window was left alone. A section with no saved values gives
    // the same answer.
    QVERIFY(!WindowPosition::restore(window, ini, QStringLiteral("Lost")));
    QVERIFY(!WindowPosition::restore(window, ini, QStringLiteral("Nothing saved")));
}

void TestReportManager::progressWindowIsSizedInItsFont() {
    ProgressWindow window;
    QFont font = window.font();
    font.setPointSize(8);
    window.setFont(font);
    // Read directly after setFont(), with no event loop in between, so the window must resize
    // itself within that call.
    const QSize small = window.size();
    font.setPointSize(16);
    window.setFont(font);
    // Twice the point size should give about twice the window. Asking for more than one and a half
    // times leaves room for rounding and font metrics.
    QVERIFY2(window.width() > small.width() * 3 / 2 && window.height() > small.height() * 3 / 2,
             qPrintable(QStringLiteral("%1x%2 at 8 points, %3x%4 at 16")
                            .arg(small.width())
                            .arg(small.height())
                            .arg(window.width())
                            .arg(window.height())));
}

// Supplies main() with a QApplication, which the windows need, and runs the slots of the class.
QTEST_MAIN(TestReportManager)
#include "TestReportManager.moc"
