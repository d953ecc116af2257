/*
 * Converts column widths between characters and stored units by way of pixels, cutting fractions
 * at fixed steps.
 */
#include "platform/workbook/ColumnWidth.h"

#include <cmath>

namespace platform::workbook {

double storedWidthFromChars(double chars) {
    if (chars < 0)
        chars = 0;
    if (chars > 255)
        chars = 255;
    // 8.43 characters give 64.01 / 7 = 9.144, cut to 2340 / 256 = 9.140625.
    return std::trunc((chars * MaxDigitWidth + 5) / MaxDigitWidth * 256) / 256;
}

double charsFromStoredWidth(double stored) {
    const double pixels =
        std::trunc((256 * stored + std::trunc(128.0 / MaxDigitWidth)) / 256 * MaxDigitWidth);
    const double chars = std::trunc((pixels - 5) / MaxDigitWidth * 100 + 0.5) / 100;
    return chars < 0 ? 0 : chars;
}

double charsFromBaseWidth(int baseColumnWidth) {
    const int pixels = baseColumnWidth * MaxDigitWidth + 5;
    // A base of 8 gives 61 pixels, rounded up to 64, so 8.43 characters.
    const int rounded = (pixels + 7) / 8 * 8;
    return std::trunc(double(rounded - 5) / MaxDigitWidth * 100 + 0.5) / 100;
}

} // namespace platform::workbook
