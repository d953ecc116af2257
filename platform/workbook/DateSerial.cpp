/*
 * Counts days as a difference of Julian day numbers and adds the time as a fraction, after
 * answering the two accepted inputs that QDate would reject.
 */
#include "platform/workbook/DateSerial.h"

#include <QDate>

namespace platform::workbook {

std::optional<double> dateSerial(bool date1904, int year, int month, int day, int hour, int minute,
                                 int second) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
    if (year == 0 && month == 0 && day == 0)
        return fraction;
    if (!date1904 && year == 1900 && month == 2 && day == 29)
        return 60 + fraction;
    const QDate date(year, month, day);
    if (!date.isValid() || year > 9999)
        return std::nullopt;
    double days;
    if (date1904) {
        days = double(date.toJulianDay() - QDate(1904, 1, 1).toJulianDay());
        if (days < 0)
            return std::nullopt;
    } else {
        // 1 January 1900 is 2 days after this base and becomes 1 below; 1 March 1900 is 61 days
        // after it and stays 61, which leaves 60 free.
        days = double(date.toJulianDay() - QDate(1899, 12, 30).toJulianDay());
        if (date < QDate(1900, 3, 1))
            days -= 1; // the serials before the fictitious 29 February
        // 31 December 1899 comes to 0 and is refused.
        if (days < 1)
            return std::nullopt;
    }
    return days + fraction;
}

} // namespace platform::workbook
