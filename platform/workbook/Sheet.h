#pragma once
// One worksheet of a workbook, for writing: text and number cells, column widths and formats.
// The sheet's part is kept as text; only what lies around its rows is parsed, and at save the new
// rows are spliced in among the existing ones, which are copied as they are unless a new cell
// falls into them.

#include "platform/workbook/LoadError.h"
#include "platform/workbook/Styles.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace platform::workbook {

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
    explicit Sheet(const QString& name);
    LoadError load(std::string xml);
    bool changed() const { return m_changed; }
    bool replacedFormula() const { return m_replacedFormula; }
    // Writes the whole changed part to out.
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
    struct ExistingRow {
        int number; // 0-based
        std::size_t begin;
        std::size_t end;
    };

    bool addCell(int row, int column, const Format* format, Cell& cell);
    int columnStyle(int column) const;
    std::string_view cellText(const Cell& c) const;
    void appendCell(std::string& out, const Cell& c) const;
    bool mergeRow(std::string& out, const ExistingRow& row, const Cell* first, const Cell* last,
                  QString* error);
    void splitColumnsAt(int column);
    void updateDom();
    double defaultChars() const;
    std::string defaultStoredWidth() const;

    QString m_name;
    std::string m_xml; // the part as read
    std::size_t m_rowsBegin = 0;
    std::size_t m_rowsEnd = 0;
    std::vector<ExistingRow> m_rows;
    pugi::xml_document m_dom; // the part without its rows, a placeholder where they go
    std::string m_prefix;     // of the sheet's element names ("" or "x:")
    std::vector<ColRange> m_cols;
    double m_defaultColWidth = -1; // stored width from sheetFormatPr, or -1
    int m_baseColWidth = 8;
    std::vector<Cell> m_cells;
    std::vector<std::string> m_textBlocks;
    std::uint64_t m_order = 0;
    bool m_changed = false;
    bool m_replacedFormula = false;
};

} // namespace platform::workbook
