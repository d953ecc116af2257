#pragma once
// Reads the records of a report one at a time from the caller's reader, keeps the progress bar and
// the percentage text up to date through a numeric step, and hands each record to takeRecord(),
// which a report overrides to print its bands.

#include "platform/report/NumericStep.h"

#include <QPointer>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;

namespace platform {

class ReportManager;

class RecordProcessor {
public:
    // Reads the next record into the caller's buffers, in the order of the run; false at the end.
    using Reader = std::function<bool()>;

    RecordProcessor() = default;
    virtual ~RecordProcessor() = default;
    RecordProcessor(const RecordProcessor&) = delete;
    RecordProcessor& operator=(const RecordProcessor&) = delete;

    void init(Reader reader, NumericStep step = {});
    // Where the progress shows; the report manager points these at its progress window.
    void setDisplay(QProgressBar* thermometer, QLabel* percentText);

    // Called once for each record read. Level 0 goes on; Cancelled (4) or Fatal (3) ends the run
    // as cancelled; any other level goes on with the next record.
    virtual int takeRecord();

    // The report manager running this processor, from report init on.
    ReportManager* report() const { return m_report; }

    int recordsRead() const { return m_recordsRead; }
    int percent() const { return m_percent; }
    QString percentText() const;

    // The steps of the run, called by the report manager: reads one record and moves the progress
    // on (false at the end); and marks the run as read to the end.
    bool next();
    void complete();

private:
    friend class ReportManager;
    void show();

    Reader m_reader;
    NumericStep m_step;
    ReportManager* m_report = nullptr;
    QPointer<QProgressBar> m_thermometer;
    QPointer<QLabel> m_percentText;
    int m_recordsRead = 0;
    int m_percent = 0;
};

} // namespace platform
