#pragma once
// Column widths as the format stores them. A width in characters is a number of maximum digit widths
// of the Normal font; the stored width adds the cell padding and is truncated to 1/256.

namespace platform::workbook {

// The maximum digit width in pixels of the Normal fonts in use (Calibri 11, Arial 10): both 7.
constexpr int MaxDigitWidth = 7;

double storedWidthFromChars(double chars);
// Characters shown for a stored width, to two decimals, as spreadsheet programs show it.
double charsFromStoredWidth(double stored);
// Characters of a column without its own width: from the sheet's base column width (8 by default),
// its padding rounded up to whole 8-pixel steps.
double charsFromBaseWidth(int baseColumnWidth);

} // namespace platform::workbook
