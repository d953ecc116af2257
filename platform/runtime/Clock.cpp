/*
 * Tells the current moment, either the fixed one or the system's local time; day, time and weekday
 * all derive from now().
 */
#include "platform/runtime/Clock.h"

#include "platform/runtime/DayNumber.h"

namespace platform {

QDateTime Clock::now() const {
    return m_fixed.isValid() ? m_fixed : QDateTime::currentDateTime();
}

int Clock::today() const {
    return dayNumberFromDate(now().date());
}

int Clock::timeOfDay() const {
    return timeValueFromTime(now().time());
}

int Clock::weekday() const {
    return weekdayOfDayNumber(today());
}

Clock& clock() {
    static Clock c;
    return c;
}

} // namespace platform
