/*
 * Converts between the system's integer dates and times and Qt's types, and formats or parses them
 * by picture. Dates pass through the Julian day, shifted by the two numbers for 1 January 1970.
 * The formatting functions first normalise the picture with lowerPicture(), and a date or time
 * picture they do not recognise falls back to the user's short format.
 */
#include "platform/runtime/DayNumber.h"

#include <QLocale>
#include <QRegularExpression>
#include <cstdlib>

namespace platform {
namespace {

constexpr qint64 kJulian1970 = 2440588; // QDate(1970, 1, 1).toJulianDay()

// Makes "@D4", "d4" and " @d4 " equal, so that callers compare with one spelling.
QString lowerPicture(const QString& picture) {
    QString p = picture.trimmed().toLower();
    if (p.startsWith(QLatin1Char('@')))
        p.remove(0, 1);
    return p;
}

} // namespace

QDate dateFromDayNumber(int day) {
    if (day <= 0)
        return {};
    // Day 61731 gives 61731 - 61730 + 2440588 = 2440589, which is 2 January 1970.
    return QDate::fromJulianDay(qint64(day) - DayNumber1970 + kJulian1970);
}

int dayNumberFromDate(const QDate& date) {
    if (!date.isValid())
        return 0;
    qint64 n = date.toJulianDay() - kJulian1970 + DayNumber1970;
    // A date on or before day 0, or beyond the range of int, gives 0 like an invalid one.
    return n > 0 && n < (1LL << 31) ? int(n) : 0;
}

QTime timeFromValue(int hundredths) {
    if (hundredths <= 0)
        return {};
    return QTime::fromMSecsSinceStartOfDay(int((qint64(hundredths) * 10) % 86400000));
}

int timeValueFromTime(const QTime& time) {
    if (!time.isValid())
        return 0;
    return time.msecsSinceStartOfDay() / 10 + 1;
}

int weekdayOfDayNumber(int day) {
    // The remainder takes the sign of day in C++: -1 gives -1, which becomes 6, a Saturday. Day
    // 61730 gives 4, a Thursday.
    int w = day % 7;
    return w < 0 ? w + 7 : w;
}

QString shortDateFormat() {
    // One four-digit-year short format of the user's locale, so that entry is never ambiguous.
    QString f = QLocale::system().dateFormat(QLocale::ShortFormat);
    if (!f.contains(QStringLiteral("yyyy")))
        f.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return f;
}

QString formatDate(int day, const QString& picture) {
    QDate d = dateFromDayNumber(day);
    if (!d.isValid())
        return {};
    const QString p = lowerPicture(picture);
    QLocale c = QLocale::c();
    if (p == QLatin1String("d1"))
        return c.toString(d, QStringLiteral("MM/dd/yy"));
    if (p == QLatin1String("d4"))
        return c.toString(d, QStringLiteral("MMMM d, yyyy"));
    return QLocale::system().toString(d, shortDateFormat());
}

int parseDate(const QString& text, const QString& picture) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    const QString p = lowerPicture(picture);
    QDate d;
    if (p == QLatin1String("d1"))
        d = QLocale::c().toDate(t, QStringLiteral("MM/dd/yy"));
    else if (p == QLatin1String("d4"))
        d = QLocale::c().toDate(t, QStringLiteral("MMMM d, yyyy"));
    else {
        d = QLocale::system().toDate(t, shortDateFormat());
        // Text that the user's own format rejects gets a second try as an ISO date such as
        // 2026-12-18.
        if (!d.isValid())
            d = QDate::fromString(t, Qt::ISODate);
    }
    int n = dayNumberFromDate(d);
    // Blank text has already returned 0, so -1 tells the caller that something was typed but is no
    // usable date.
    return n > 0 ? n : -1;
}

QString formatTime(int hundredths, const QString& picture) {
    QTime t = timeFromValue(hundredths);
    if (!t.isValid())
        return {};
    const QString p = lowerPicture(picture);
    if (p == QLatin1String("t1"))
        return QLocale::c().toString(t, QStringLiteral("HH:mm"));
    if (p == QLatin1String("t3"))
        return QLocale::c().toString(t, QStringLiteral("h:mmAP"));
    return QLocale::system().toString(t, QLocale::ShortFormat);
}

QString formatNumber(long long scaled, int places, const QString& picture) {
    static const QRegularExpression re(QStringLiteral("^n(-?)(\\d*)(?:\\.(\\d+))?$"));
    QRegularExpressionMatch m = re.match(lowerPicture(picture));
    // "@n-14.2" gives 2 decimals; a picture without decimals, or one that does not match, gives 0.
    const int decimals = m.hasMatch() && !m.captured(3).isEmpty() ? m.captured(3).toInt() : 0;
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic also works for the lowest long long, whose magnitude does
    // not fit the signed type.
    unsigned long long mag = negative ? 0ULL - (unsigned long long)scaled : (unsigned long long)scaled;
    // Bring the value to the picture's decimals, rounding half away from zero.
    int diff = decimals - places;
    while (diff > 0) {
        mag *= 10;
        --diff;
    }
    while (diff < 0) {
        mag = (mag + 5) / 10;
        ++diff;
    }
    unsigned long long pow10 = 1;
    for (int i = 0; i < decimals; ++i)
        pow10 *= 10;
    QString whole = QString::number(mag / pow10);
    // Works from the right, so earlier insertions do not shift later ones: 1234567 becomes
    // 1234,567 and then 1,234,567. Stopping above 0 avoids a leading comma.
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    QString out = whole;
    // The fraction is padded with zeros: 12305 with 2 decimals gives 123 and 05, not 123.5.
    if (decimals > 0)
        out += QLatin1Char('.') + QStringLiteral("%1").arg(mag % pow10, decimals, 10, QLatin1Char('0'));
    // The sign is added after scaling, so -4 with 3 places shown with 2 decimals reads 0.00
    // without a minus.
    if (negative && mag != 0)
        out.prepend(QLatin1Char('-'));
    return out;
}

} // namespace platform
