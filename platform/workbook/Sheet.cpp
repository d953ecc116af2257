/*
 * Reads a worksheet part up to its rows, collects new cells and column settings in memory, and
 * later writes the part again with them merged in. load() keeps what precedes the rows as a small
 * document with a placeholder for them, and the write and column methods add to the cell list, the
 * text blocks and the column ranges. serialize() then opens the part a second time and streams it,
 * copying untouched rows as text and parsing those that need a change or hold array or shared
 * formulas. load() has to come first, and serialize() comes last because it gives up the collected
 * cells.
 */
#include "platform/workbook/Sheet.h"

#include "platform/workbook/ColumnWidth.h"
#include "platform/workbook/FormulaShift.h"
#include "platform/workbook/MarkupReader.h"
#include "platform/workbook/XmlText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace platform::workbook {
namespace {

// Stands where the rows go while the rest of the part is a small document of its own.
constexpr std::string_view RowsPlaceholder = "<?kestrova-sheet-rows?>";
// A text's position within its block takes the low 20 bits of its offset, so this size and the
// shifts and masks in writeText() and cellText() have to change together.
constexpr std::size_t TextBlockSize = 1u << 20;
// Output gathers in a buffer and goes to the file once it reaches about this size, so small cells
// do not cost a write of their own.
constexpr std::size_t FlushAt = 1u << 20;

// The order in which the worksheet schema wants its child elements. updateDom() hands it to
// ensureChild() when it puts the column list back.
const std::initializer_list<std::string_view> WorksheetOrder = {"sheetPr",
                                                                "dimension",
                                                                "sheetViews",
                                                                "sheetFormatPr",
                                                                "cols",
                                                                "sheetData",
                                                                "sheetCalcPr",
                                                                "sheetProtection",
                                                                "protectedRanges",
                                                                "scenarios",
                                                                "autoFilter",
                                                                "sortState",
                                                                "dataConsolidate",
                                                                "customSheetViews",
                                                                "mergeCells",
                                                                "phoneticPr",
                                                                "conditionalFormatting",
                                                                "dataValidations",
                                                                "hyperlinks",
                                                                "printOptions",
                                                                "pageMargins",
                                                                "pageSetup",
                                                                "headerFooter",
                                                                "rowBreaks",
                                                                "colBreaks",
                                                                "customProperties",
                                                                "cellWatches",
                                                                "ignoredErrors",
                                                                "smartTags",
                                                                "drawing",
                                                                "legacyDrawing",
                                                                "legacyDrawingHF",
                                                                "picture",
                                                                "oleObjects",
                                                                "controls",
                                                                "webPublishItems",
                                                                "tableParts",
                                                                "extLst"};

// The 0-based number of a row: its r, or the one after the previous row when it has none.
bool rowNumber(std::string_view attrs, int previous, int& number) {
    if (auto r = attrValue(attrs, "r")) {
        long value = 0;
        auto [ptr, ec] = std::from_chars(r->data(), r->data() + r->size(), value);
        // The whole attribute has to be a number from 1 up to MaxRows, so trailing characters, as
        // in "12a", are refused as well as 0.
        if (ec != std::errc() || ptr != r->data() + r->size() || value < 1 || value > MaxRows)
            return false;
        number = int(value - 1);
    } else
        number = previous + 1;
    // Rows must strictly ascend, since serialize() merges them in one pass. With previous 4, a row
    // without r becomes 5, while r="5" gives 4 again and is refused.
    return number > previous && number < MaxRows;
}

// Starts inside out, with the first values at their maximum and the last ones at -1, so the first
// add() sets all four sides.
struct Bounds {
    int firstRow = MaxRows, firstColumn = MaxColumns, lastRow = -1, lastColumn = -1;
    void add(int row, int column) {
        firstRow = std::min(firstRow, row);
        lastRow = std::max(lastRow, row);
        firstColumn = std::min(firstColumn, column);
        lastColumn = std::max(lastColumn, column);
    }
    bool empty() const { return lastRow < 0; }
};

} // namespace

Sheet::Sheet(const QString& name) : m_name(name) {}
Sheet::~Sheet() = default;

namespace {

// The rows of sheetData as they stream past: each whole row, and the text between rows, at hand.
// next() gives 1 for a row (its text and number), 0 at </sheetData> (gapEnd where it begins), -1
// when the rows are malformed or the part cannot be read.
class RowReader {
public:
    // from is the offset just after the start tag of sheetData. Keeping the text from there on
    // lets gap() return what stands before the first row.
    RowReader(MarkupReader& reader, std::string_view dataName, std::size_t from)
        : m_r(reader), m_dataName(dataName), m_gapBegin(from) {
        m_r.keepFrom(from);
    }
    // Tracks how deep the current tag lies, with depth 0 meaning between rows. Tag names are
    // matched here because most rows are copied as text and no parser would notice a wrong
    // nesting. A missing closing tag of sheetData and a failed read both end in -1.
    int next() {
        Tag t;
        int depth = 0;
        std::size_t begin = 0;
        int result;
        while ((result = m_r.next(t)) == 1) {
            if (t.kind == Tag::Other)
                continue;
            // A closing tag outside a row can only be that of the rows' parent; another name means
            // broken nesting.
            if (depth == 0 && t.kind == Tag::End) {
                if (t.name != m_dataName)
                    return -1;
                gapEnd = t.begin;
                return 0;
            }
            if (depth == 0) {
                // Only row elements may stand directly between the sheetData tags. rowNumber()
                // also sets number, which the caller reads after a result of 1.
                if (localOf(t.name) != "row" || !rowNumber(t.attrs, m_previous, number))
                    return -1;
                begin = t.begin;
                if (t.kind == Tag::Empty)
                    return found(begin, t.end);
                // Starts the stack of open names afresh with the row itself, so that its own
                // closing tag is matched like those inside it.
                m_names.assign(1, std::string(t.name));
                depth = 1;
                continue;
            }
            if (t.kind == Tag::Start) {
                m_names.emplace_back(t.name);
                ++depth;
            } else if (t.kind == Tag::End) {
                if (m_names.back() != t.name)
                    return -1;
                m_names.pop_back();
                if (--depth == 0)
                    return found(begin, t.end);
            }
        }
        return -1;
    }
    // The text before the row just found, since the previous one (white space, comments).
    std::string_view gap() const { return m_r.text(m_gapBegin, rowBegin); }
    std::string_view row() const { return m_r.text(rowBegin, rowEnd); }
    // Done with the row and the gap before it.
    void release() {
        // Must follow each row once its text is used: gap() starts at m_gapBegin, so without this
        // the next gap would contain the row just handled and it would be written twice. It also
        // lets the reader drop the text before this point.
        m_gapBegin = rowEnd;
        m_r.keepFrom(rowEnd);
    }
    std::string_view gapBeforeEnd() const { return m_r.text(m_gapBegin, gapEnd); }

    int number = 0;
    std::size_t rowBegin = 0, rowEnd = 0, gapEnd = 0;

private:
    int found(std::size_t begin, std::size_t end) {
        rowBegin = begin;
        rowEnd = end;
        m_previous = number;
        return 1;
    }
    MarkupReader& m_r;
    std::string m_dataName;
    std::size_t m_gapBegin;
    // Starting at -1 makes a first row without r number 0.
    int m_previous = -1;
    std::vector<std::string> m_names;
};

// Goes by the byte order mark, in either byte order; a head of fewer than two bytes counts as not
// UTF-16.
bool isUtf16(std::string_view head) {
    return head.size() >= 2 &&
           ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'));
}

} // namespace

// Scans tags until the opening sheetData directly under the root, then builds a closed document
// from the text up to there and takes the column ranges and default widths from it. The source is
// kept because serialize() calls it again for a second reading.
LoadError Sheet::load(PartSource source, std::size_t maxInMemory) {
    m_source = std::move(source);
    m_maxInMemory = maxInMemory;
    LoadError error = LoadError::None;
    std::unique_ptr<PartStream> in = m_source(&error);
    if (!in)
        return error == LoadError::None ? LoadError::Damaged : error;
    // Only what precedes the rows is read now; the rows and what follows them are read, checked and
    // copied when the sheet is saved.
    MarkupReader r(*in, maxInMemory);
    Tag t;
    // Names of the elements open at this point. It serves to match closing tags, and its size
    // tells how deep the scan is.
    std::vector<std::string> open;
    std::string rest; // the part up to its rows, the placeholder in their place, closed
    int result;
    bool first = true;
    while ((result = r.next(t)) == 1) {
        if (first && isUtf16(r.text(0, std::min<std::size_t>(2, t.end))))
            return LoadError::Damaged; // a UTF-16 part: the rows could not be copied as they are
        first = false;
        if (t.kind == Tag::Other)
            continue;
        if (t.kind == Tag::End) {
            if (open.empty() || open.back() != t.name)
                return LoadError::Damaged;
            open.pop_back();
            continue;
        }
        // A size of 1 means that just the root is open, so an element of this name nested deeper
        // is not taken for the rows. The break leaves t on the tag, which the code after the loop
        // uses.
        if (open.size() == 1 && localOf(t.name) == "sheetData")
            break;
        if (t.kind == Tag::Empty) {
            // An empty element with nothing open is the root itself, and such a sheet has no place
            // for rows.
            if (open.empty())
                return LoadError::Damaged;
            continue;
        }
        open.emplace_back(t.name);
    }
    // Any result but 1 means that the part ended or failed before sheetData was found.
    if (result != 1)
        return r.overLimit() ? LoadError::TooLarge : LoadError::Damaged;
    m_dataName = std::string(t.name);
    // The offset just after the sheetData tag. serialize() must meet a tag that ends at exactly
    // this point in its second reading, or it treats the sheet as damaged.
    m_rowsAt = t.end;
    m_emptyData = t.kind == Tag::Empty;
    if (m_emptyData) {
        const std::string_view tag = r.text(t.begin, t.end);
        rest.append(r.text(0, t.begin));
        // Cuts the empty tag at its last slash, the one that closes it, and makes it an opening
        // tag, so that rows can follow. serialize() then has to write the closing tag itself.
        rest.append(tag.substr(0, tag.rfind('/')));
        rest += '>';
    } else
        rest.append(r.text(0, t.end));
    rest.append(RowsPlaceholder);
    // Just the root is still open here, so closing sheetData and then open.front() completes the
    // document.
    rest += "</" + m_dataName + "></" + open.front() + '>';
    // New elements take the namespace prefix that sheetData has, so that they land in the same
    // namespace as the existing ones.
    m_prefix = prefixOf(m_dataName.c_str());
    if (!parseXml(m_dom, rest))
        return LoadError::Damaged;
    pugi::xml_node root = m_dom.document_element();
    if (localName(root.name()) != "worksheet")
        return LoadError::Damaged;

    for (pugi::xml_node cols = root.first_child(); cols; cols = cols.next_sibling()) {
        if (cols.type() != pugi::node_element || localName(cols.name()) != "cols")
            continue;
        for (pugi::xml_node col = cols.first_child(); col; col = col.next_sibling()) {
            if (col.type() != pugi::node_element || localName(col.name()) != "col")
                continue;
            ColRange range;
            // The file counts columns from 1 and the ranges here from 0: min="2" max="4" becomes 1
            // to 3. A missing attribute reads as 0, becomes -1 and is refused below.
            range.min = col.attribute("min").as_int(0) - 1;
            range.max = col.attribute("max").as_int(0) - 1;
            if (range.min < 0 || range.max < range.min || range.max >= MaxColumns)
                return LoadError::Damaged;
            // The other attributes are kept as text, known or not, so updateDom() can write them
            // back.
            for (pugi::xml_attribute a : col.attributes()) {
                const std::string_view name = a.name();
                if (name != "min" && name != "max")
                    range.attrs.emplace_back(a.name(), a.value());
            }
            m_cols.push_back(std::move(range));
        }
    }
    // setColumn() finds the gaps between ranges in one walk, which needs them ordered by first
    // column.
    std::stable_sort(m_cols.begin(), m_cols.end(),
                     [](const ColRange& a, const ColRange& b) { return a.min < b.min; });
    if (pugi::xml_node format = childNamed(root, "sheetFormatPr")) {
        // A value of -1 marks a missing default width; defaultChars() and defaultStoredWidth()
        // then go by the base width.
        m_defaultColWidth = format.attribute("defaultColWidth").as_double(-1);
        m_baseColWidth = format.attribute("baseColWidth").as_int(8);
        if (m_baseColWidth < 0 || m_baseColWidth > 255)
            m_baseColWidth = 8;
    }
    return LoadError::None;
}

// Packs row, column and a running count into one key, so that sorting by key gives rows, then
// columns, then the order of writing. A cell at row 2, column 3, written as number 5, has the key
// (2 << 44) | (3 << 30) | 5. False means a position outside the sheet or a used-up count.
bool Sheet::addCell(int row, int column, const Format* format, Cell& cell) {
    // The count has 30 bits below the column; a larger one would run into the column's bits and
    // move the cell.
    if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns || m_order >= (1u << 30))
        return false;
    cell.key = (std::uint64_t(row) << 44) | (std::uint64_t(column) << 30) | m_order++;
    // Without a format of its own the cell takes the style its column has at this moment; a later
    // setColumn() does not change it.
    cell.style = format ? format->index() : columnStyle(column);
    // Compared before the cell is added, while back() is still the previous one. Cells written row
    // by row from left to right keep this true and spare the sort.
    m_sorted = m_sorted && (m_cells.empty() || m_cells.back().key < cell.key);
    m_cells.push_back(cell);
    m_changed = true;
    return true;
}

bool Sheet::writeText(int row, int column, const QString& text, const Format* format) {
    QStringView view(text);
    if (view.size() > MaxCellChars) // the most a cell holds; never split a surrogate pair
        view = view.left(view.at(MaxCellChars - 1).isHighSurrogate() ? MaxCellChars - 1 : MaxCellChars);
    const QByteArray utf8 = view.toUtf8();
    const std::size_t length = std::size_t(utf8.size());
    // A text stays whole within one block, so that cellText() can return it as a single view. When
    // it does not fit in the rest of the last block, a new one is begun.
    if (m_textBlocks.empty() || m_textBlocks.back().size() + length > TextBlockSize) {
        // The 32-bit offset leaves 12 bits for the block number, hence at most 4096 blocks of 1
        // MiB.
        if (m_textBlocks.size() >= 4096)
            return false;
        m_textBlocks.emplace_back().reserve(TextBlockSize);
    }
    std::string& block = m_textBlocks.back();
    Cell cell;
    cell.isText = true;
    // The block number goes above bit 20 and the position below it. Position 100 in the third
    // block gives (2 << 20) | 100 = 2097252, which cellText() splits into 2 and 100 again.
    cell.text.offset = std::uint32_t(((m_textBlocks.size() - 1) << 20) | block.size());
    cell.text.length = std::uint32_t(length);
    if (!addCell(row, column, format, cell))
        return false;
    // The bytes are added after the cell is accepted, so a refused cell leaves no text behind. The
    // offset above is the block's size before this line.
    block.append(utf8.constData(), length);
    return true;
}

bool Sheet::writeNumber(int row, int column, double value, const Format* format) {
    if (!std::isfinite(value))
        return false; // a workbook cannot hold it
    Cell cell;
    cell.isText = false;
    cell.number = value;
    return addCell(row, column, format, cell);
}

// The view points into the text block, so it should not be kept across a later writeText() or past
// the end of serialize().
std::string_view Sheet::cellText(const Cell& c) const {
    const std::string& block = m_textBlocks[c.text.offset >> 20];
    return std::string_view(block).substr(c.text.offset & 0xFFFFF, c.text.length);
}

// Gives -1 when no range covers the column or its style is missing, unreadable or 0. appendCell()
// then leaves out the style attribute.
int Sheet::columnStyle(int column) const {
    for (const ColRange& r : m_cols) {
        if (column < r.min || column > r.max)
            continue;
        for (const auto& [name, value] : r.attrs)
            if (name == "style") {
                int style = 0;
                std::from_chars(value.data(), value.data() + value.size(), style);
                return style > 0 ? style : -1;
            }
    }
    return -1;
}

double Sheet::defaultChars() const {
    return m_defaultColWidth >= 0 ? charsFromStoredWidth(m_defaultColWidth)
                                  : charsFromBaseWidth(m_baseColWidth);
}

std::string Sheet::defaultStoredWidth() const {
    std::string s;
    appendNumber(s, m_defaultColWidth >= 0 ? m_defaultColWidth
                                           : storedWidthFromChars(charsFromBaseWidth(m_baseColWidth)));
    return s;
}

// Makes column the start of a range if it lies inside one: 2 to 6 split at 4 becomes 2 to 3 and 4
// to 6, both with the same attributes. A range that already starts there stays as it is.
void Sheet::splitColumnsAt(int column) {
    for (std::size_t i = 0; i < m_cols.size(); ++i) {
        ColRange& r = m_cols[i];
        if (r.min < column && column <= r.max) {
            // The copy has to be taken before r is shortened, and r must not be used after the
            // insert, which may move the vector's elements.
            ColRange upper = r;
            upper.min = column;
            r.max = column - 1;
            m_cols.insert(m_cols.begin() + std::ptrdiff_t(i) + 1, std::move(upper));
            return;
        }
    }
}

// Cuts existing ranges at both edges, fills uncovered columns with new ranges, then sets the
// attributes on those inside. With 1 to 4 present, setting 3 to 5 leaves 1 to 2 alone, changes 3
// to 4 and adds 5. A negative width keeps the present width, and a null format keeps the present
// style.
bool Sheet::setColumn(int first, int last, double width, const Format* format) {
    if (first < 0 || last < first || last >= MaxColumns)
        return false;
    splitColumnsAt(first);
    splitColumnsAt(last + 1);
    // Gaps are collected apart, since adding to m_cols during the walk would invalidate the loop
    // over it.
    std::vector<ColRange> gaps;
    int next = first;
    for (const ColRange& r : m_cols) {
        if (r.max < first || r.min > last)
            continue;
        if (r.min > next) {
            ColRange gap;
            gap.min = next;
            gap.max = r.min - 1;
            gaps.push_back(std::move(gap));
        }
        // next is the first column not yet covered; what remains from it up to last after the walk
        // is the final gap.
        next = std::max(next, r.max + 1);
    }
    if (next <= last) {
        ColRange gap;
        gap.min = next;
        gap.max = last;
        gaps.push_back(std::move(gap));
    }
    for (ColRange& gap : gaps) {
        gap.attrs.emplace_back("width", defaultStoredWidth()); // programs take a missing width as 0
        m_cols.push_back(std::move(gap));
    }
    std::stable_sort(m_cols.begin(), m_cols.end(),
                     [](const ColRange& a, const ColRange& b) { return a.min < b.min; });

    auto setAttr = [](ColRange& r, const char* name, const std::string& value) {
        for (auto& [n, v] : r.attrs)
            if (n == name) {
                v = value;
                return;
            }
        r.attrs.emplace_back(name, value);
    };
    std::string stored;
    if (width >= 0)
        appendNumber(stored, storedWidthFromChars(width));
    for (ColRange& r : m_cols) {
        // After the two splits a range lies either wholly inside first to last or wholly outside,
        // so this test cannot skip one that overlaps in part.
        if (r.min < first || r.max > last)
            continue;
        if (width >= 0) {
            setAttr(r, "width", stored);
            setAttr(r, "customWidth", "1");
            // Remembers the width as it was asked for, up to 255, so that columnWidth() returns it
            // without a conversion to the stored form and back.
            r.exactChars = std::min(width, 255.0);
        }
        if (format)
            setAttr(r, "style", std::to_string(format->index()));
    }
    m_changed = true;
    return true;
}

// Takes the width set by setColumn() if there is one, then the stored attribute, then the sheet's
// default. NaN in exactChars means that none was set.
double Sheet::columnWidth(int column) const {
    for (const ColRange& r : m_cols) {
        if (column < r.min || column > r.max)
            continue;
        if (!std::isnan(r.exactChars))
            return r.exactChars;
        for (const auto& [name, value] : r.attrs)
            if (name == "width") {
                double stored = 0;
                std::from_chars(value.data(), value.data() + value.size(), stored);
                return charsFromStoredWidth(stored);
            }
        break;
    }
    return defaultChars();
}

// Brings the document in line with the column ranges and widens the sheet's stated extent to take
// in the new cells. serialize() calls it before it turns the document into text.
void Sheet::updateDom() {
    pugi::xml_node root = m_dom.document_element();
    for (pugi::xml_node n = root.first_child(); n;) {
        // The next sibling is fetched first, because n can no longer be followed once it is
        // removed.
        pugi::xml_node next = n.next_sibling();
        if (n.type() == pugi::node_element && localName(n.name()) == "cols")
            root.remove_child(n);
        n = next;
    }
    // The old column lists are gone by now and m_cols holds their content, so they are rebuilt as
    // a single element; with no ranges none is written.
    if (!m_cols.empty()) {
        pugi::xml_node cols = ensureChild(root, "cols", m_prefix, WorksheetOrder);
        const std::string colName = m_prefix + "col";
        for (const ColRange& r : m_cols) {
            pugi::xml_node col = cols.append_child(colName.c_str());
            col.append_attribute("min").set_value(r.min + 1);
            col.append_attribute("max").set_value(r.max + 1);
            for (const auto& [name, value] : r.attrs)
                col.append_attribute(name.c_str()).set_value(value.c_str());
        }
    }
    pugi::xml_node dimension = childNamed(root, "dimension");
    // An extent is not added to a sheet that has none, and without new cells the present one
    // stays.
    if (!dimension || m_cells.empty())
        return;
    Bounds bounds;
    for (const Cell& c : m_cells)
        bounds.add(c.row(), c.column());
    const std::string_view ref = dimension.attribute("ref").value();
    const std::size_t colon = ref.find(':');
    const auto from = parseCellRef(ref.substr(0, colon));
    const auto to = colon == std::string_view::npos ? from : parseCellRef(ref.substr(colon + 1));
    if (!ref.empty() && (!from || !to))
        return; // not ours to guess
    if (from && to) {
        // The old extent is added to that of the new cells, so it can grow but not shrink: A1:C5
        // with a new cell in E2 becomes A1:E5.
        bounds.add(from->row, from->column);
        bounds.add(to->row, to->column);
    }
    std::string text;
    appendCellRef(text, bounds.firstRow, bounds.firstColumn);
    // A single cell is written as A1 rather than A1:A1.
    if (bounds.lastRow != bounds.firstRow || bounds.lastColumn != bounds.firstColumn) {
        text += ':';
        appendCellRef(text, bounds.lastRow, bounds.lastColumn);
    }
    if (pugi::xml_attribute a = dimension.attribute("ref"))
        a.set_value(text.c_str());
    else
        dimension.append_attribute("ref").set_value(text.c_str());
}

// Writes text as an inline string, so the workbook's shared string table needs no new entry. The
// prefix goes on each element name, closing ones included.
void Sheet::appendCell(std::string& out, const Cell& c) const {
    const std::string& p = m_prefix;
    out += '<';
    out += p;
    out += "c r=\"";
    appendCellRef(out, c.row(), c.column());
    out += '"';
    if (c.style >= 0) {
        char buf[16];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, c.style);
        out += " s=\"";
        out.append(buf, end);
        out += '"';
    }
    if (c.isText) {
        const std::string_view text = cellText(c);
        out += " t=\"inlineStr\"><";
        out += p;
        out += "is><";
        out += p;
        // Without this attribute, programs may drop white space at the ends of the text.
        out += needsPreserve(text) ? "t xml:space=\"preserve\">" : "t>";
        appendEscapedText(out, text);
        out += "</";
        out += p;
        out += "t></";
        out += p;
        out += "is></";
    } else {
        out += "><";
        out += p;
        out += "v>";
        appendNumber(out, c.number);
        out += "</";
        out += p;
        out += "v></";
    }
    out += p;
    out += "c>";
}

namespace {

// The parser drops white space between tags, comments and processing instructions by default. They
// are kept so that an existing cell passing through mergeRow() comes out with them.
constexpr unsigned RowParseFlags =
    pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;

// A reference without a colon is a range of one cell, so B2 gives B2 twice. Corners in reverse
// order are refused.
std::optional<std::pair<CellRef, CellRef>> parseRange(std::string_view ref) {
    const std::size_t colon = ref.find(':');
    const auto from = parseCellRef(ref.substr(0, colon));
    const auto to = colon == std::string_view::npos ? from : parseCellRef(ref.substr(colon + 1));
    if (!from || !to || to->row < from->row || to->column < from->column)
        return std::nullopt;
    return std::make_pair(*from, *to);
}

} // namespace

// Lists the row's cells with their columns. A cell without r stands one after the cell before it:
// in row 4, a cell marked C5 followed by an unmarked one gives columns 2 and 3. A reference to
// another row, or a column past the last, makes the row fail.
bool Sheet::rowCells(pugi::xml_node row, int number, std::vector<RowCell>& cells,
                     std::vector<pugi::xml_node>* others) {
    int column = -1;
    for (pugi::xml_node n = row.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (localName(n.name()) != "c") {
            if (others)
                others->push_back(n);
            continue;
        }
        if (pugi::xml_attribute r = n.attribute("r")) {
            const auto ref = parseCellRef(r.value());
            if (!ref || ref->row != number)
                return false;
            column = ref->column;
        } else
            ++column;
        if (column >= MaxColumns)
            return false;
        cells.push_back({column, n});
    }
    return true;
}

void Sheet::noteFormulas(pugi::xml_node row, int number) {
    std::vector<RowCell> cells;
    if (rowCells(row, number, cells, nullptr))
        noteFormulas(cells, number);
}

// Remembers the ranges of array formulas, which new cells may not touch, and the masters of shared
// formulas, whose text the rest of the group depends on.
void Sheet::noteFormulas(const std::vector<RowCell>& cells, int number) {
    for (const RowCell& c : cells) {
        pugi::xml_node f = childNamed(c.node, "f");
        const std::string_view type = f.attribute("t").value();
        // A cell without a formula gives an empty node here, whose attributes read as empty, so it
        // is passed over too.
        if (type != "array" && type != "shared")
            continue;
        const auto range = parseRange(f.attribute("ref").value());
        if (!range)
            continue;
        const Range r{range->first.row, range->first.column, range->second.row, range->second.column};
        // A shared formula counts as a master if it has a range, a group number and text; the
        // other cells of a group name just the number. A later master with the same number takes
        // the earlier one's place.
        if (type == "array")
            m_arrays.push_back(r);
        else if (f.attribute("si") && *f.child_value())
            m_shared[f.attribute("si").value()] = SharedMaster{number, c.column, r, f.child_value()};
    }
}

// Knows just the arrays noted so far. That is enough because an array's range is stated at its top
// left cell, whose row is read before the others it covers. An empty result means no conflict.
QString Sheet::arrayConflict(int row, int column) const {
    for (const Range& a : m_arrays) {
        if (!a.contains(row, column))
            continue;
        std::string cell, range;
        appendCellRef(cell, row, column);
        appendCellRef(range, a.firstRow, a.firstColumn);
        range += ':';
        appendCellRef(range, a.lastRow, a.lastColumn);
        return QStringLiteral("cell %1 lies in the array formula of %2, which writing it would break")
            .arg(fromStd(cell), fromStd(range));
    }
    return {};
}

bool Sheet::cellsToWrite(const Cell* first, const Cell* last, std::vector<const Cell*>& out,
                         QString* error) const {
    out.clear();
    for (const Cell* c = first; c < last; ++c) {
        // Shifting out the 30 bits of the count leaves row and column, so equal values are writes
        // to the same cell. They are neighbours only in sorted order, with the latest last.
        if (c + 1 < last && (c[1].key >> 30) == (c->key >> 30))
            continue; // the last write of a cell wins
        if (QString conflict = arrayConflict(c->row(), c->column()); !conflict.isEmpty()) {
            *error = std::move(conflict);
            return false;
        }
        out.push_back(c);
    }
    return true;
}

// The running count makes the keys unique, so the sort need not be stable.
void Sheet::sortCells() {
    if (!m_sorted)
        std::sort(m_cells.begin(), m_cells.end(), [](const Cell& a, const Cell& b) { return a.key < b.key; });
    m_sorted = true;
}

// Parses one existing row and merges it with the new cells from first up to last. On failure,
// malformed tells a broken row from a new cell that would break an array formula; serialize()
// marks the sheet as damaged only for the former.
bool Sheet::mergeRow(std::string& out, std::string_view rowXml, int number, const Cell* first,
                     const Cell* last, std::map<std::string, SharedMaster>& orphans, bool* malformed,
                     QString* error) {
    pugi::xml_document doc;
    if (!doc.load_buffer(rowXml.data(), rowXml.size(), RowParseFlags, pugi::encoding_utf8)) {
        *malformed = true;
        *error = QStringLiteral("a row of the sheet is not well-formed");
        return false;
    }
    pugi::xml_node element = doc.document_element();
    std::vector<RowCell> existing;
    std::vector<pugi::xml_node> others;
    if (!rowCells(element, number, existing, &others)) {
        *malformed = true;
        *error = QStringLiteral("a cell of the sheet has a wrong reference");
        return false;
    }
    // This has to come before cellsToWrite(), so that an array formula starting in this very row
    // is already known when the new cells are checked.
    noteFormulas(existing, number);
    std::vector<const Cell*> added;
    if (!cellsToWrite(first, last, added, error))
        return false;

    out += '<';
    out += element.name();
    for (pugi::xml_attribute a : element.attributes()) {
        if (std::strcmp(a.name(), "spans") == 0) // a hint that the new cells may make wrong
            continue;
        out += ' ';
        out += a.name();
        out += "=\"";
        appendEscapedAttribute(out, a.value());
        out += '"';
    }
    out += '>';
    std::size_t e = 0, a = 0;
    std::string ref;
    while (e < existing.size() || a < added.size()) {
        // Both lists advance by column, and a new cell goes first on a tie. Existing columns 0, 2,
        // 4 with new 2, 3 give 0, new 2, new 3, 4.
        if (a < added.size() && (e == existing.size() || added[a]->column() <= existing[e].column)) {
            // The existing cell is left out whole, so its style, value and formula do not carry
            // over to the new one.
            if (e < existing.size() && existing[e].column == added[a]->column()) {
                if (pugi::xml_node f = childNamed(existing[e].node, "f")) {
                    m_replacedFormula = true;
                    // A shared formula's master written over leaves its group to its dependants.
                    auto master = m_shared.find(f.attribute("si").value());
                    // Dependants carry the same group number, so the position has to match as
                    // well. Writing over a dependant does not orphan its group.
                    if (std::string_view(f.attribute("t").value()) == "shared" && master != m_shared.end() &&
                        master->second.row == number && master->second.column == existing[e].column)
                        orphans.insert(*master);
                }
                ++e;
            }
            appendCell(out, *added[a++]);
            continue;
        }
        pugi::xml_node node = existing[e].node;
        ref.clear();
        appendCellRef(ref, number, existing[e].column);
        // The reference is written out because an unmarked cell takes its place from the one
        // before it, and a new cell put in between would shift it.
        if (pugi::xml_attribute r = node.attribute("r"))
            r.set_value(ref.c_str());
        else
            node.prepend_attribute("r").set_value(ref.c_str());
        // A cell of a shared formula whose master was written over gets the formula as its own.
        pugi::xml_node f = childNamed(node, "f");
        if (f && std::string_view(f.attribute("t").value()) == "shared") {
            auto orphan = orphans.find(f.attribute("si").value());
            // The range is checked too, so that a cell elsewhere with the same group number is not
            // given this formula.
            if (orphan != orphans.end() && orphan->second.range.contains(number, existing[e].column)) {
                const SharedMaster& m = orphan->second;
                // The master's text is moved by the distance between the cells: a master in row 1
                // and a dependant in row 4 of the same column give 3 rows and 0 columns.
                const std::string own = shiftFormula(m.text, number - m.row, existing[e].column - m.column);
                f.remove_attribute("t");
                f.remove_attribute("si");
                f.remove_attribute("ref");
                while (f.first_child())
                    f.remove_child(f.first_child());
                f.append_child(pugi::node_pcdata).set_value(own.c_str());
            }
        }
        appendNodeXml(out, node);
        ++e;
    }
    // The row's other elements follow the cells, as the schema wants for its extension list.
    for (pugi::xml_node n : others)
        appendNodeXml(out, n);
    out += "</";
    out += element.name();
    out += '>';
    return true;
}

// Writes the document's text up to the placeholder, then the old and new rows merged in one pass,
// then the rest of the part as it was. The new cells are released on success, so it is meant to
// run once.
bool Sheet::serialize(std::FILE* out, QString* error) {
    updateDom();
    const std::string frame = saveXml(m_dom);
    // Only the text before the placeholder is used. What follows the rows comes from the part
    // itself, so a change to the document after sheetData would not reach the output.
    const std::size_t at = frame.find(RowsPlaceholder);
    if (at == std::string::npos) {
        *error = QStringLiteral("the sheet lost its rows");
        return false;
    }
    // Grouping by row and dropping overwritten cells both compare neighbours, so the cells must be
    // in key order from here on.
    sortCells();
    auto damaged = [&] {
        m_damaged = true;
        *error = QStringLiteral("the sheet is damaged");
        return false;
    };
    // Groups of shared formulas whose master cell was written over, found as the rows go by (a
    // master comes before the rest of its group).
    std::map<std::string, SharedMaster> orphans;

    std::string buf;
    buf.reserve(FlushAt + 65536);
    // The result of fwrite() is not looked at here; the stream's error flag stays set and is
    // tested after the last flush.
    auto flush = [&] {
        if (!buf.empty())
            std::fwrite(buf.data(), 1, buf.size(), out);
        buf.clear();
    };
    auto put = [&](std::string_view text) {
        if (text.size() > FlushAt) {
            // The buffer has to go out first, or the large text would land ahead of what was put
            // before it.
            flush();
            std::fwrite(text.data(), 1, text.size(), out);
        } else
            buf.append(text);
    };
    const std::size_t n = m_cells.size();
    std::size_t i = 0; // the next new cell
    const std::string rowOpen = '<' + m_prefix + "row r=\"";
    const std::string rowClose = "</" + m_prefix + "row>";
    // Gives the index just past the last new cell in the row of cell from, which must be a valid
    // index.
    auto cellsOfRow = [&](std::size_t from) {
        std::size_t k = from;
        while (k < n && m_cells[k].row() == m_cells[from].row())
            ++k;
        return k;
    };
    // New rows before row `before` (all of them when it is MaxRows); false on a cell that would break
    // an array formula.
    std::vector<const Cell*> written; // of the new row at hand
    auto newRowsBefore = [&](int before) {
        while (i < n && m_cells[i].row() < before) {
            const std::size_t k = cellsOfRow(i);
            if (!cellsToWrite(m_cells.data() + i, m_cells.data() + k, written, error))
                return false;
            buf += rowOpen;
            char digits[16];
            auto [end, ec] = std::to_chars(digits, digits + sizeof digits, m_cells[i].row() + 1);
            buf.append(digits, end);
            buf += "\">";
            for (const Cell* c : written)
                appendCell(buf, *c);
            buf += rowClose;
            if (buf.size() >= FlushAt)
                flush();
            i = k;
        }
        return true;
    };

    LoadError readError = LoadError::None;
    std::unique_ptr<PartStream> in = m_source(&readError);
    if (!in)
        return damaged();
    MarkupReader r(*in, m_maxInMemory);
    Tag t;
    int result;
    // Skips what load() has already taken into the document, letting the reader drop it on the
    // way.
    while ((result = r.next(t)) == 1 && t.end < m_rowsAt)
        r.keepFrom(t.end);
    // The second reading must arrive at the same tag end as load() did; otherwise the offsets no
    // longer fit the part.
    if (result != 1 || t.end != m_rowsAt)
        return damaged();

    buf.append(frame, 0, at);
    // After an empty sheetData the tail starts right behind its tag. Otherwise it is moved below
    // to where the closing tag begins, so that tag is copied along with the tail.
    std::size_t tailBegin = m_rowsAt; // the part from here on follows the rows
    if (!m_emptyData) {
        RowReader rows(r, m_dataName, m_rowsAt);
        while ((result = rows.next()) == 1) {
            put(rows.gap());
            if (!newRowsBefore(rows.number))
                return false;
            // k stays equal to i when this row gets no new cells, which the test below relies on.
            const std::size_t k = i < n && m_cells[i].row() == rows.number ? cellsOfRow(i) : i;
            const std::string_view xml = rows.row();
            // A row is merged when it gets new cells or may depend on an orphaned shared formula.
            // The text search is a cheap first test: a cell that merely contains the word costs a
            // needless parse and nothing else.
            if (k > i || (!orphans.empty() && xml.find("shared") != std::string_view::npos)) {
                bool malformed = false;
                if (!mergeRow(buf, xml, rows.number, m_cells.data() + i, m_cells.data() + k, orphans,
                              &malformed, error))
                    return malformed ? damaged() : false;
                i = k;
            } else {
                // Arrays and masters are noted for the rows that follow.
                if (xml.find("shared") != std::string_view::npos ||
                    xml.find("array") != std::string_view::npos) {
                    // The row is parsed just to note its formulas; the original text is what gets
                    // written.
                    pugi::xml_document doc;
                    if (!doc.load_buffer(xml.data(), xml.size(), RowParseFlags, pugi::encoding_utf8))
                        return damaged();
                    noteFormulas(doc.document_element(), rows.number);
                }
                put(xml);
            }
            if (buf.size() >= FlushAt)
                flush();
            // Comes last in the loop, as the gap and the row are views into text that the reader
            // may drop after this.
            rows.release();
        }
        if (result < 0)
            return damaged();
        put(rows.gapBeforeEnd());
        tailBegin = rows.gapEnd;
    }
    // Writes the new rows that lie below the last existing one, or all of them when the sheet had
    // none.
    if (!newRowsBefore(MaxRows))
        return false;
    // The part's own tag was an empty one, so its tail holds no closing tag for the opening one
    // written from the frame.
    if (m_emptyData)
        buf += "</" + m_dataName + '>';
    // The rest of the part as it is, once its markup is checked: it closes the sheet and nothing more.
    r.keepFrom(tailBegin);
    // sheetData is closed on both paths by now, so just the root remains to be closed. Keeping the
    // text from tailBegin on lets the whole tail be checked before it is written.
    int depth = 1; // the worksheet element is open
    while ((result = r.next(t)) == 1) {
        if (t.kind != Tag::Other && t.kind != Tag::End && depth == 0)
            return damaged(); // a second root
        if (t.kind == Tag::Start)
            ++depth;
        else if (t.kind == Tag::End && --depth < 0)
            return damaged();
    }
    if (result < 0 || depth != 0)
        return damaged();
    put(r.text(tailBegin, r.end()));
    flush();
    // Flushing brings out errors still hidden in the stream's buffer, and ferror() catches those
    // of the earlier writes.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        *error = QStringLiteral("the sheet could not be written to a temporary file");
        return false;
    }
    // A sheet is saved once; what it held is not needed while the archive is written.
    std::vector<Cell>().swap(m_cells);
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<std::string>().swap(m_textBlocks);
    return true;
}

} // namespace platform::workbook
