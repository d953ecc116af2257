#pragma once
// Runs a report: init, then the records read on a timer while the progress window stays live,
// each handed to the record processor's takeRecord(), where the report prints its bands; then the
// pages shown in the print preview (or, with SKIPPREVIEW, printed straight away), then kill.
// A report derives from it and overrides the steps it needs, calling these first.

#include "platform/report/ProgressWindow.h"
#include "platform/report/ReportComposer.h"
#include "platform/report/ReportDocument.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace platform {

class Fiber;
class PrintPreview;
class RecordProcessor;
class Report;

class ReportManager : public QObject {
    Q_OBJECT
public:
    explicit ReportManager(QObject* parent = nullptr);
    ~ReportManager() override;

    // init, the processing, the preview and kill. Returns response::Completed when the report
    // went through to its end and response::Cancelled when init failed, the open-report step
    // failed, takeRecord() stopped the run or the user cancelled.
    int run();

    // The steps. init() and kill() are called once per run, kill() even after a failed init();
    // openReport() once when the report is opened, before the first record is read.
    virtual int init();
    virtual int kill();
    virtual int openReport();

    // The report to print, the processor reading its records and the preview to show it in (the
    // manager's own when none is given). Points the processor at the progress window.
    void initReport(RecordProcessor& processor, Report& report, PrintPreview* preview = nullptr);
    // Shows the progress window; run() does it itself when init() has not.
    void openWindow();
    bool opened() const { return m_opened; }

    // Prints a detail band of the report at the current place, with the current values.
    bool printBand(const QString& name);
    bool printBand(int number);

    ProgressWindow& progressWindow() { return *m_progress; }
    RecordProcessor* processor() const { return m_processor; }
    Report* report() const { return m_report; }
    PrintPreview* preview() const;

    // The pages of the last run; they stay until the next run or the manager goes.
    const ReportDocument& document() const { return m_document; }
    int pageCount() const { return m_document.pageCount(); }
    bool saveAsPdf(const QString& path) const;
    bool print(QPrinter& printer) const;

    // The timer of the processing, in hundredths of a second; a tick reads records for about as
    // long as that before it lets the window answer the user again.
    void setTimer(int hundredths);
    int timer() const { return m_timerHundredths; }

    // With SKIPPREVIEW the pages are not previewed but printed at once: to outputFileName() as a
    // PDF when one is set, otherwise to the default printer.
    bool SKIPPREVIEW = false;
    void setOutputFileName(const QString& path) { m_outputFileName = path; }
    const QString& outputFileName() const { return m_outputFileName; }

    int response() const { return m_response; }

Q_SIGNALS:
    void finished();

private:
    void tick();
    // The next slice of records may run: the waiting fiber is woken for it.
    void tickIsDue();
    void finish(bool completed);
    void printWithoutPreview();

    std::unique_ptr<ProgressWindow> m_progress;
    mutable std::unique_ptr<PrintPreview> m_ownPreview;
    QPointer<PrintPreview> m_preview;
    RecordProcessor* m_processor = nullptr;
    Report* m_report = nullptr;
    ReportDocument m_document;
    std::unique_ptr<ReportComposer> m_composer;
    QTimer m_timer;
    Fiber* m_fiber = nullptr; // the fiber waiting between ticks
    bool m_tickDue = false;
    QString m_outputFileName;
    int m_timerHundredths = 10;
    int m_response = 0;
    bool m_opened = false;
    bool m_reportOpen = false;
    bool m_processing = false;
    bool m_inTick = false;
    bool m_cancelRequested = false;
    bool m_finished = false;
    bool m_killed = false;
};

} // namespace platform
