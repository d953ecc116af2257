#pragma once
// The one clock of the program: today's date and the time of day. Tests set it; nothing else
// reads the system clock directly.

#include <QDateTime>

namespace platform {

class Clock {
public:
    QDateTime now() const;
    int today() const;     // day number
    int timeOfDay() const; // hundredths of a second since midnight
    int weekday() const;   // 0 Sunday .. 6 Saturday

    void setFixed(const QDateTime& at) { m_fixed = at; }
    void clearFixed() { m_fixed = {}; }

private:
    QDateTime m_fixed;
};

Clock& clock();

} // namespace platform
