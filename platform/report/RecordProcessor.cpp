/*
 * Pulls records from the caller's reader one by one and turns their number into a percentage for a
 * bar and a label. init() starts a run from zero, next() advances it and complete() fills it; the
 * display may be attached before or after init().
 */
#include "platform/report/RecordProcessor.h"

#include "platform/runtime/Levels.h"

#include <QLabel>
#include <QProgressBar>

namespace platform {

void RecordProcessor::init(Reader reader, NumericStep step) {
    m_reader = std::move(reader);
    m_step = std::move(step);
    m_recordsRead = 0;
    m_percent = 0;
    show();
}

void RecordProcessor::setDisplay(QProgressBar* thermometer, QLabel* percentText) {
    m_thermometer = thermometer;
    m_percentText = percentText;
    if (m_thermometer)
        m_thermometer->setRange(0, 100);
    show();
}

int RecordProcessor::takeRecord() {
    return level::Benign;
}

QString RecordProcessor::percentText() const {
    return QString::number(m_percent) + QLatin1Char('%');
}

bool RecordProcessor::next() {
    if (!m_reader || !m_reader())
        return false;
    ++m_recordsRead;
    const int before = m_percent;
    m_percent = m_step.percent();
    // The widgets are touched only when the whole percentage changes, not for each record.
    if (m_percent != before)
        show();
    return true;
}

void RecordProcessor::complete() {
    // Set outright, so the bar ends full even where the steps stopped short.
    m_percent = 100;
    show();
}

void RecordProcessor::show() {
    if (m_thermometer)
        m_thermometer->setValue(m_percent);
    if (m_percentText)
        m_percentText->setText(percentText());
}

} // namespace platform
