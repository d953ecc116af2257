/*
 * Drives one report from start to finish on the calling fiber. run() resets the state, calls
 * init() and then loops: it waits for a timer tick or the end of the processing, and lets tick()
 * read a slice of records through the processor. During that time printBand() passes bands to the
 * composer, which was given m_document. Processing ends through finish(), which sets the response
 * and keeps or clears the pages. initReport() must have been called by the end of init(), or no
 * record is read.
 */
#include "platform/report/ReportManager.h"

#include "platform/report/PrintPreview.h"
#include "platform/report/RecordProcessor.h"
#include "platform/report/Report.h"
#include "platform/runtime/Fiber.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ThreadContext.h"
#include "platform/ui/WindowManager.h"

#include <QElapsedTimer>

namespace platform {

ReportManager::ReportManager(QObject* parent)
    : QObject(parent), m_progress(std::make_unique<ProgressWindow>()) {
    m_progress->setWindowTitle(QStringLiteral("Report"));
    connect(&m_timer, &QTimer::timeout, this, &ReportManager::tickIsDue);
    connect(m_progress.get(), &ProgressWindow::cancelRequested, this, [this] {
        if (!m_processing)
            return;
        m_cancelRequested = true;
        // Between ticks nothing is reading, so the run can end now; during one, the tick ends it
        // once the record in hand is done.
        if (!m_inTick)
            finish(false);
    });
}

ReportManager::~ReportManager() = default;

int ReportManager::init() {
    return level::Benign;
}

int ReportManager::kill() {
    // run() resets the flag, so the first call in a run returns Benign and a repeated one Notify.
    if (m_killed)
        return level::Notify;
    m_killed = true;
    return level::Benign;
}

int ReportManager::openReport() {
    return level::Benign;
}

// The processor and the report are kept as plain pointers, so both must outlive the run.
void ReportManager::initReport(RecordProcessor& processor, Report& report, PrintPreview* preview) {
    m_processor = &processor;
    m_report = &report;
    m_preview = preview;
    processor.m_report = this;
    processor.setDisplay(m_progress->thermometer(), m_progress->percentText());
    m_composer = std::make_unique<ReportComposer>(report, m_document);
}

PrintPreview* ReportManager::preview() const {
    // A QPointer turns null when its preview is destroyed, and the manager then makes its own on
    // first need.
    if (m_preview)
        return m_preview;
    if (!m_ownPreview)
        m_ownPreview = std::make_unique<PrintPreview>();
    return m_ownPreview.get();
}

void ReportManager::openWindow() {
    m_progress->show();
    m_opened = true;
}

void ReportManager::setTimer(int hundredths) {
    // At least 1 keeps both the interval and the slice above zero; 25 gives 250 ms. A timer
    // already running is restarted so that the new interval applies at once.
    m_timerHundredths = qMax(1, hundredths);
    if (m_timer.isActive())
        m_timer.start(m_timerHundredths * 10);
}

int ReportManager::run() {
    m_response = response::Cancelled;
    m_finished = false;
    m_killed = false;
    m_cancelRequested = false;
    m_reportOpen = false;
    m_document.clear();
    if (init() == level::Benign) {
        if (!m_processor || !m_report || !m_composer) {
            qWarning("ReportManager::run: init did not give the report and its record processor");
        } else {
            if (!m_opened)
                openWindow();
            m_processing = true;
            m_fiber = Fiber::current();
            if (!m_fiber) {
                qWarning("ReportManager::run: a report runs on its context's fiber");
            } else {
                // The context's windows take no input while the report runs; other contexts' do.
                const ui::WindowManager::ContextBlocked blocked(ThreadContext::current());
                m_timer.start(m_timerHundredths * 10);
                // The first records need not wait for the first tick, only for the window to
                // show; between ticks the fiber waits and the window answers the user (Cancel).
                m_tickDue = false;
                QTimer::singleShot(0, this, &ReportManager::tickIsDue);
                while (m_processing) {
                    m_fiber->waitUntil([this] { return m_tickDue || !m_processing; });
                    // Cleared before the tick, so that a timeout arriving while records are read
                    // still counts for the next wait.
                    m_tickDue = false;
                    tick();
                }
            }
            m_fiber = nullptr;
            // Ends a run that had no fiber to wait on. After the loop m_processing is already
            // false and the call does nothing, so a Completed response stands.
            finish(false);
            if (m_response == response::Completed) {
                m_progress->hide();
                if (SKIPPREVIEW)
                    printWithoutPreview();
                else
                    preview()->display(m_document);
            }
        }
    }
    kill();
    m_progress->hide();
    m_opened = false;
    return m_response;
}

void ReportManager::tickIsDue() {
    m_tickDue = true;
    if (m_fiber)
        m_fiber->wake();
}

void ReportManager::tick() {
    if (!m_processing || m_inTick)
        return;
    m_inTick = true;
    if (!m_reportOpen) {
        m_reportOpen = true;
        m_composer->begin();
        if (openReport() != level::Benign) {
            finish(false);
            m_inTick = false;
            return;
        }
    }
    QElapsedTimer slice;
    slice.start();
    // The time is checked after a record, so even a slow one gets through and each tick makes
    // progress. With the default of 10 a slice lasts about 100 ms.
    do {
        if (m_cancelRequested) {
            finish(false);
            break;
        }
        if (!m_processor->next()) {
            // next() also returns false when the user cancels while it reads, and that must not
            // pass for the end of the records.
            finish(!m_cancelRequested);
            break;
        }
        if (m_cancelRequested) {
            finish(false);
            break;
        }
        const int taken = m_processor->takeRecord();
        if (taken == level::Fatal || taken == level::Cancelled) {
            finish(false);
            break;
        }
    } while (m_processing && slice.elapsed() < m_timerHundredths * 10);
    m_inTick = false;
}

void ReportManager::finish(bool completed) {
    if (!m_processing)
        return;
    // Set first, so that a second call returns at once and printBand() refuses bands from
    // complete() on.
    m_processing = false;
    m_timer.stop();
    if (completed) {
        m_composer->end();
        m_processor->complete();
        m_response = response::Completed;
    } else {
        // A cancelled run leaves no half-made pages behind: pageCount() is then 0.
        m_document.clear();
        m_response = response::Cancelled;
    }
    m_finished = true;
    // The timer has stopped, so after a cancel between ticks this is what wakes run() to leave its
    // loop.
    if (m_fiber)
        m_fiber->wake();
    Q_EMIT finished();
}

bool ReportManager::printBand(const QString& name) {
    if (!m_processing || !m_report || !m_composer)
        return false;
    const ReportBand* band = m_report->band(name);
    return band && m_composer->printBand(*band);
}

bool ReportManager::printBand(int number) {
    if (!m_processing || !m_report || !m_composer)
        return false;
    const ReportBand* band = m_report->band(number);
    return band && m_composer->printBand(*band);
}

bool ReportManager::saveAsPdf(const QString& path) const {
    return m_document.saveAsPdf(path);
}

bool ReportManager::print(QPrinter& printer) const {
    return m_document.print(printer);
}

void ReportManager::printWithoutPreview() {
    if (!m_outputFileName.isEmpty()) {
        saveAsPdf(m_outputFileName);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_document.pageLayout());
    printer.setFullPage(true);
    print(printer);
}

} // namespace platform
