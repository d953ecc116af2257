#pragma once
// Serial numbers of dates and times in a workbook's date system.

#include <optional>

namespace platform::workbook {

// The serial of a date and time of day: days since the system's start, the time as a fraction of a
// day. Year, month and day all 0 give the time of day alone. In the 1900 system serial 60 is the
// fictitious 29 February 1900. Nothing for an impossible date or time, for a date before the
// system's first day (1 January 1900, or 1 January 1904) or after 9999.
std::optional<double> dateSerial(bool date1904, int year, int month, int day, int hour, int minute,
                                 int second);

} // namespace platform::workbook
