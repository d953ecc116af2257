/*
 * Converts doubles and text to an amount held as a whole number of hundredths, and that amount
 * back to text with integer arithmetic alone, so no binary fraction creeps into the output.
 */
#include "platform/data/Decimal.h"

#include <charconv>

#include <cmath>

namespace platform {

Decimal Decimal::fromDouble(double d) {
    if (std::isnan(d))
        return {};
    // An exact half goes away from zero: 0.125 becomes 13 hundredths. The limits are tested before
    // the cast, which is undefined for a double beyond the integer's range.
    const double h = std::round(d * double(Scale));
    if (h >= double(MaxHundredths))
        return fromHundredths(MaxHundredths);
    if (h <= -double(MaxHundredths))
        return fromHundredths(-MaxHundredths);
    return fromHundredths(std::int64_t(h));
}

// Commas are skipped before the point and refused after it, like a second point. In "1,234.565"
// units become 1234 and fraction 56, and the third decimal, 5, rounds the result up to 123457;
// later decimals are checked but do not count.
std::optional<Decimal> Decimal::parse(const QString& text) {
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    std::int64_t units = 0;
    std::int64_t fraction = 0;
    int fractionDigits = 0;
    bool digits = false;
    bool point = false;
    bool roundUp = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u',' && !point)
            continue;
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
        digits = true;
        const int d = c.unicode() - '0';
        if (!point) {
            if (units > MaxHundredths) // far beyond the range already; keep it from overflowing
                continue;
            units = units * 10 + d;
        } else if (fractionDigits < Places) {
            fraction = fraction * 10 + d;
            ++fractionDigits;
        } else if (fractionDigits == Places) {
            roundUp = d >= 5;
            ++fractionDigits;
        }
    }
    if (!digits)
        return std::nullopt;
    // Pads a short fraction: in "0.5" the 5 becomes 50.
    while (fractionDigits < Places) {
        fraction *= 10;
        ++fractionDigits;
    }
    std::int64_t h = (units > MaxHundredths ? MaxHundredths : units * Scale) + fraction + (roundUp ? 1 : 0);
    return fromHundredths(negative ? -h : h);
}

QString Decimal::toString() const {
    std::string s;
    appendTo(s);
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

void Decimal::appendTo(std::string& out) const {
    // The sign is written separately because the whole part can be zero: -5 hundredths prints as
    // "-0.05".
    const std::int64_t a = m_hundredths < 0 ? -m_hundredths : m_hundredths;
    if (m_hundredths < 0)
        out += '-';
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, a / Scale).ptr;
    out.append(digits, std::size_t(end - digits));
    out += '.';
    out += char('0' + a % Scale / 10);
    out += char('0' + a % 10);
}

} // namespace platform
