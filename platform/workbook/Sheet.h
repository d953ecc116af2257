#pragma once
// One worksheet of a workbook, for writing: text and number cells, column widths and formats.
// The sheet's rows are never held: when the sheet is taken only what precedes its rows is read (and
// parsed); when it is saved the part is streamed again, its rows checked and copied as they are read,
// the new rows spliced in among them. An existing row is rewritten only when a new cell falls into it
// or when a shared formula its cells use lost its master; a cell written into an array formula fails
// the save, leaving the file as it was.

#include "platform/workbook/LoadError.h"
#include "platform/workbook/Styles.h"

#include <functional>
#include <map>
#include <memory>

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace platform::workbook {

class PartStream;

class Sheet {
public:
    const QString& name() const { return m_name; }

    // Rows and columns are 0-based. A write outside the sheet (1,048,576 rows, 16,384 columns)
    // returns false. Without a format a cell takes its column's format, as a typed cell would.
    bool writeText(int row, int column, const QString& text, const Format* format = nullptr);
    bool writeNumber(int row, int column, double value, const Format* format = nullptr);
    // Width in characters of columns first..last; a negative width keeps their widths and a null
    // format keeps their formats. Existing column ranges are split and merged so they never overlap.
    bool setColumn(int first, int last, double width, const Format* format = nullptr);
    // The column's width in characters.
    double columnWidth(int column) const;

    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;
    ~Sheet();

private:
    friend class Workbook;
    using PartSource = std::function<std::unique_ptr<PartStream>(LoadError*)>;
    explicit Sheet(const QString& name);
    // Reads the part through a stream from source, holding at most maxInMemory of it at once.
    LoadError load(PartSource source, std::size_t maxInMemory);
    bool changed() const { return m_changed; }
    bool replacedFormula() const { return m_replacedFormula; }
    // True when a save failed on a sheet whose rows or closing markup are damaged.
    bool damaged() const { return m_damaged; }
    // Writes the whole changed part to out, reading the existing rows from the source again.
    bool serialize(std::FILE* out, QString* error);

    struct Cell {
        std::uint64_t key; // row << 44 | column << 30 | order of writing
        union {
            double number;
            struct {
                std::uint32_t offset;
                std::uint32_t length;
            } text;
        };
        std::int32_t style;
        bool isText;
        int row() const { return int(key >> 44); }
        int column() const { return int((key >> 30) & 0x3FFF); }
    };
    struct ColRange {
        int min = 0; // 0-based, inclusive
        int max = 0;
        std::vector<std::pair<std::string, std::string>> attrs; // all but min and max
        double exactChars = NAN;                                // the width given in this session, as given
    };
    struct Range {
        int firstRow, firstColumn, lastRow, lastColumn; // 0-based, inclusive
        bool contains(int row, int column) const {
            return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
        }
    };
    // The master of a shared formula: the cell whose formula text its group shares.
    struct SharedMaster {
        int row, column;
        Range range;
        std::string text;
    };
    // A cell element of a parsed row, with its column.
    struct RowCell {
        int column;
        pugi::xml_node node;
    };
    // The cells of a parsed row with their columns (a cell without r follows the one before it), and
    // its other children; false when a cell names another row or a column out of order.
    static bool rowCells(pugi::xml_node row, int number, std::vector<RowCell>& cells,
                         std::vector<pugi::xml_node>* others);
    bool addCell(int row, int column, const Format* format, Cell& cell);
    int columnStyle(int column) const;
    std::string_view cellText(const Cell& c) const;
    void appendCell(std::string& out, const Cell& c) const;
    bool mergeRow(std::string& out, std::string_view rowXml, int number, const Cell* first, const Cell* last,
                  std::map<std::string, SharedMaster>& orphans, bool* malformed, QString* error);
    // The new cells first..last of one row that are written: the last write of each cell. False, with
    // the reason, when one would break an array formula.
    bool cellsToWrite(const Cell* first, const Cell* last, std::vector<const Cell*>& out,
                      QString* error) const;
    // Notes the array formulas and the masters of shared formulas in a parsed row.
    void noteFormulas(pugi::xml_node row, int number);
    void noteFormulas(const std::vector<RowCell>& cells, int number);
    // Why writing the cell would break an array formula noted so far; empty when it would not.
    QString arrayConflict(int row, int column) const;
    void sortCells();
    void splitColumnsAt(int column);
    void updateDom();
    double defaultChars() const;
    std::string defaultStoredWidth() const;

    QString m_name;
    PartSource m_source;
    std::size_t m_maxInMemory = 0;
    std::string m_dataName;   // of sheetData, with its prefix
    std::size_t m_rowsAt = 0; // offset in the part just after <sheetData> (or <sheetData/>)
    bool m_emptyData = false; // <sheetData/>
    bool m_damaged = false;   // found while saving
    std::map<std::string, SharedMaster> m_shared; // by si, as the rows were read
    std::vector<Range> m_arrays;
    pugi::xml_document m_dom; // the part without its rows, a placeholder where they go
    std::string m_prefix;     // of the sheet's element names ("" or "x:")
    std::vector<ColRange> m_cols;
    double m_defaultColWidth = -1; // stored width from sheetFormatPr, or -1
    int m_baseColWidth = 8;
    std::vector<Cell> m_cells;
    std::vector<std::string> m_textBlocks;
    std::uint64_t m_order = 0;
    bool m_changed = false;
    bool m_sorted = true;
    bool m_replacedFormula = false;
};

} // namespace platform::workbook
