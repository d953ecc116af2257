#pragma once
// The text of a formula moved to another cell, as a shared formula reads in each cell of its group.

#include <string>
#include <string_view>

namespace platform::workbook {

// formula (without its leading '=') with every relative reference moved by rows and columns: A1, B$2,
// ranges (A1:B2, A:B, 1:2) and references on other sheets (Sheet2!A1, 'My sheet'!A1) alike. Absolute
// parts ($A, $1), texts in quotes, sheet and workbook names, defined names and function names stay as
// they are; a reference moved off the sheet becomes #REF!.
std::string shiftFormula(std::string_view formula, int rows, int columns);

} // namespace platform::workbook
