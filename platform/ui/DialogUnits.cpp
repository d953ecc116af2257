/*
 * Measures a font once on construction and scales dialog units by the two stored sizes, so a later
 * font change needs a new object.
 */
#include "platform/ui/DialogUnits.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

namespace platform::ui {
namespace {

// value * numerator / denominator, rounded half away from zero.
int mulDiv(int value, int numerator, int denominator) {
    long long product = static_cast<long long>(value) * numerator;
    // The half takes the product's sign because integer division truncates toward zero: 14 / 4
    // gives 4 and -14 / 4 gives -4.
    long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

} // namespace

DialogUnits::DialogUnits(const QFont& font) {
    QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 first leaves twice the average, so adding 1 before halving rounds it: 340
    // pixels give 13, then 7.
    m_baseWidth = std::max(1, (letters / 26 + 1) / 2);
    m_baseHeight = std::max(1, metrics.height());
}

DialogUnits::DialogUnits(const QWidget& widget) : DialogUnits(widget.font()) {}

int DialogUnits::x(int du) const {
    return mulDiv(du, m_baseWidth, 4);
}

int DialogUnits::y(int du) const {
    return mulDiv(du, m_baseHeight, 8);
}

} // namespace platform::ui
