/*
 * Moves the relative references of a formula in one pass from left to right, without parsing its
 * grammar. Quoted text and bracketed parts are copied whole, other characters one by one, and each
 * run of name characters is taken as a token. What follows a token decides whether it can be a
 * reference at all; if so, it is split into Parts, shifted and written again. Anything that does
 * not fit the pattern of a reference goes out unchanged.
 */
#include "platform/workbook/FormulaShift.h"

#include "platform/workbook/XmlText.h"

#include <cctype>

namespace platform::workbook {
namespace {

// Bytes from 0x80 up belong to non-ASCII letters in UTF-8, so a name with such letters stays one
// token. The cast is needed because isalnum is undefined for negative values.
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' || c == '\\' ||
           static_cast<unsigned char>(c) >= 0x80;
}

struct Part {
    bool absolute = false;
    int value = -1; // 0-based column or row; -1 when absent
};

// "$AB" or "AB": a column; "$12" or "12": a row. Whole token only.
bool columnPart(std::string_view s, Part& p) {
    p.absolute = !s.empty() && s.front() == '$';
    if (p.absolute)
        s.remove_prefix(1);
    std::size_t used = 0;
    p.value = parseColumnLetters(s, &used);
    return p.value >= 0 && used == s.size() && used <= 3;
}

bool rowPart(std::string_view s, Part& p) {
    p.absolute = !s.empty() && s.front() == '$';
    if (p.absolute)
        s.remove_prefix(1);
    // At most seven digits, so the sum below cannot overflow even a 32-bit long.
    if (s.empty() || s.size() > 7)
        return false;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > MaxRows)
        return false;
    // "12" is kept as 11; appendRow adds the 1 back.
    p.value = int(v - 1);
    return true;
}

// A cell reference "A1", "$A$1": its column part and row part.
bool cellParts(std::string_view s, Part& column, Part& row) {
    // The token must not be empty, since front() is read unchecked; the scan in shiftFormula gives
    // at least one character. "$AB$12" is split into "$AB" and "$12".
    std::size_t i = s.front() == '$' ? 1 : 0;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])))
        ++i;
    return i < s.size() && columnPart(s.substr(0, i), column) && rowPart(s.substr(i), row);
}

// False when the part leaves the sheet. Its value is then out of range and must not be written;
// the callers put #REF! instead.
bool shift(Part& p, int by, int limit) {
    if (p.absolute)
        return true;
    p.value += by;
    return p.value >= 0 && p.value < limit;
}

void appendColumn(std::string& out, const Part& p) {
    if (p.absolute)
        out += '$';
    appendColumnName(out, p.value);
}

void appendRow(std::string& out, const Part& p) {
    if (p.absolute)
        out += '$';
    out += std::to_string(p.value + 1);
}

} // namespace

std::string shiftFormula(std::string_view f, int rows, int columns) {
    std::string out;
    out.reserve(f.size() + 8);
    const std::size_t n = f.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = f[i];
        if (c == '"' || c == '\'') { // a text, or a quoted sheet name: up to its closing quote
            std::size_t j = i + 1;
            // A doubled quote stands for one quote inside the text, so both are stepped over:
            // "a""b" is one text. Without a closing quote the rest of the formula is copied.
            while (j < n && !(f[j] == c && (j + 1 >= n || f[j + 1] != c)))
                j += f[j] == c ? 2 : 1;
            j = std::min(n, j + 1);
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (c == '[') { // a workbook index or a table's column: not references to move
            std::size_t depth = 0, j = i;
            for (; j < n; ++j) {
                depth += f[j] == '[' ? 1 : 0;
                // Brackets nest, as in Table1[[#All],[Price]]; the part ends where the depth is
                // back to 0.
                if (f[j] == ']' && --depth == 0)
                    break;
            }
            j = std::min(n, j + 1);
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (!isNameChar(c)) {
            out += c;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && isNameChar(f[j]))
            ++j;
        const std::string_view token = f.substr(i, j - i);
        const char next = j < n ? f[j] : 0;
        // Must come before the reference tests: LOG10 in front of a bracket would otherwise read
        // as column LOG, row 10. For Sheet2!A1 just the sheet name is copied here, and A1 is
        // shifted in a later round.
        if (next == '(' || next == '!') { // a function, or the sheet a reference is on
            out.append(token);
            i = j;
            continue;
        }
        Part col, row, col2, row2;
        // A range of whole columns (A:C) or rows (2:5).
        if (next == ':' && j + 1 < n) {
            std::size_t k = j + 1;
            while (k < n && isNameChar(f[k]))
                ++k;
            const std::string_view second = f.substr(j + 1, k - j - 1);
            const char after = k < n ? f[k] : 0;
            // Both sides must match, because A or 5 alone is a name or a number. In A1:B2 neither
            // test holds, so each corner is handled as a cell of its own.
            const bool columnsRange = columnPart(token, col) && columnPart(second, col2);
            const bool rowsRange = !columnsRange && rowPart(token, row) && rowPart(second, row2);
            if ((columnsRange || rowsRange) && after != '(' && after != '!') {
                // Moved down by 1, 2:$5 becomes 3:$5. If either side leaves the sheet, one #REF!
                // replaces the whole range.
                const bool ok = columnsRange
                                    ? shift(col, columns, MaxColumns) && shift(col2, columns, MaxColumns)
                                    : shift(row, rows, MaxRows) && shift(row2, rows, MaxRows);
                if (!ok)
                    out += "#REF!";
                else if (columnsRange) {
                    appendColumn(out, col);
                    out += ':';
                    appendColumn(out, col2);
                } else {
                    appendRow(out, row);
                    out += ':';
                    appendRow(out, row2);
                }
                i = k;
                continue;
            }
        }
        if (cellParts(token, col, row)) {
            // B$2 moved by 3 rows and 1 column becomes C$2.
            if (shift(col, columns, MaxColumns) && shift(row, rows, MaxRows)) {
                appendColumn(out, col);
                appendRow(out, row);
            } else
                out += "#REF!";
        } else
            out.append(token); // a number, a defined name, TRUE
        i = j;
    }
    return out;
}

} // namespace platform::workbook
