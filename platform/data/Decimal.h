#pragma once
// An exact signed decimal with two places (the decimal(11,2) field kind): a count of hundredths,
// so sums and comparisons never pick up binary rounding. Eleven digits in all, nine before the point.

#include <QMetaType>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

class Decimal {
public:
    static constexpr int Digits = 11;
    static constexpr int Places = 2;
    static constexpr std::int64_t Scale = 100;
    static constexpr std::int64_t MaxHundredths = 99'999'999'999; // 999,999,999.99

    constexpr Decimal() = default;
    static constexpr Decimal fromHundredths(std::int64_t h) { return Decimal(clamp(h)); }
    static constexpr Decimal fromInt(std::int64_t units) { return fromHundredths(units * Scale); }
    // The nearest value with two places (half away from zero).
    static Decimal fromDouble(double d);
    // "1234.5", "-0.07", "1,234.50" (thousands separators are ignored); nothing for anything else.
    static std::optional<Decimal> parse(const QString& text);

    constexpr std::int64_t hundredths() const { return m_hundredths; }
    double toDouble() const { return double(m_hundredths) / double(Scale); }
    // Always two places, no separators: "1234.50", "-0.07", "0.00".
    QString toString() const;
    // The same text appended to out, straight from the number.
    void appendTo(std::string& out) const;
    constexpr bool isZero() const { return m_hundredths == 0; }

    friend constexpr Decimal operator+(Decimal a, Decimal b) {
        return fromHundredths(a.m_hundredths + b.m_hundredths);
    }
    friend constexpr Decimal operator-(Decimal a, Decimal b) {
        return fromHundredths(a.m_hundredths - b.m_hundredths);
    }
    friend constexpr bool operator==(Decimal a, Decimal b) = default;
    friend constexpr auto operator<=>(Decimal a, Decimal b) = default;

private:
    constexpr explicit Decimal(std::int64_t h) : m_hundredths(h) {}
    // Values beyond eleven digits cannot be held: they stop at the largest one instead of wrapping.
    static constexpr std::int64_t clamp(std::int64_t h) {
        return h > MaxHundredths ? MaxHundredths : (h < -MaxHundredths ? -MaxHundredths : h);
    }

    std::int64_t m_hundredths = 0;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Decimal)
