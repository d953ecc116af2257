#pragma once
// The system's date and time values and their pictures.
// A day number counts days so that 61,730 is 1 January 1970 (day 0 is 28 December 1800, a Sunday,
// so a day number modulo 7 is 0 on a Sunday); 0 means no date. A time value is the time of day in
// hundredths of a second since midnight; 0 means no time.

#include <QDate>
#include <QString>
#include <QTime>

namespace platform {

constexpr int DayNumber1970 = 61730;

QDate dateFromDayNumber(int day); // invalid for 0 and below
int dayNumberFromDate(const QDate& date); // 0 for an invalid date
QTime timeFromValue(int hundredths);
int timeValueFromTime(const QTime& time);
int weekdayOfDayNumber(int day); // 0 Sunday .. 6 Saturday

// Date pictures: "@d1" mm/dd/yy, "@D4" the long date with the month's name ("December 18, 2026"),
// "@d17"/"D17" the user's short date. Day number 0 shows blank.
QString formatDate(int day, const QString& picture);
// The inverse of formatDate for entry: 0 when the text is blank, -1 when it is not a date.
int parseDate(const QString& text, const QString& picture);
// The short date format used to show and enter dates ("@d17").
QString shortDateFormat();

// Time pictures: "@T1" hh:mm, "@T3" h:mmAM, "@T7" the user's short time.
QString formatTime(int hundredths, const QString& picture);

// Number pictures such as "@n-14.2": an optional minus sign, a width, and the decimals, with
// thousands separators. value is a scaled integer with `places` decimals (12345 and 2 is 123.45).
QString formatNumber(long long scaled, int places, const QString& picture);

} // namespace platform
