#include "platform/workbook/Sheet.h"

#include "platform/workbook/ColumnWidth.h"
#include "platform/workbook/XmlText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace platform::workbook {
namespace {

// Stands where the rows go while the rest of the part is a small document of its own.
constexpr std::string_view RowsPlaceholder = "<?kestrova-sheet-rows?>";
constexpr std::size_t TextBlockSize = 1u << 20;
constexpr std::size_t FlushAt = 1u << 20;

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

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view localOf(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

struct Tag {
    enum Kind { Start, End, Empty, Other } kind = Other;
    std::size_t begin = 0;
    std::size_t end = 0; // one past the '>'
    std::string_view name;
    std::string_view attrs;
};

// The next markup item from pos: 1 a tag, 0 the end of the text, -1 malformed markup. Text between
// tags never holds '<', and a '>' inside a quoted attribute value does not end its tag.
int nextTag(std::string_view s, std::size_t& pos, Tag& t) {
    const char* base = s.data();
    const void* lt = pos < s.size() ? std::memchr(base + pos, '<', s.size() - pos) : nullptr;
    if (!lt) {
        pos = s.size();
        return 0;
    }
    const std::size_t i = std::size_t(static_cast<const char*>(lt) - base);
    t.begin = i;
    auto skipTo = [&](std::string_view terminator, std::size_t from) {
        const std::size_t e = s.find(terminator, from);
        if (e == std::string_view::npos)
            return -1;
        t.kind = Tag::Other;
        t.end = e + terminator.size();
        pos = t.end;
        return 1;
    };
    if (i + 1 >= s.size())
        return -1;
    const char c = s[i + 1];
    if (c == '!') {
        if (s.compare(i, 4, "<!--") == 0)
            return skipTo("-->", i + 4);
        if (s.compare(i, 9, "<![CDATA[") == 0)
            return skipTo("]]>", i + 9);
        int depth = 0; // a document type declaration, maybe with an internal subset
        char quote = 0;
        for (std::size_t j = i + 2; j < s.size(); ++j) {
            const char d = s[j];
            if (quote) {
                if (d == quote)
                    quote = 0;
            } else if (d == '"' || d == '\'')
                quote = d;
            else if (d == '[')
                ++depth;
            else if (d == ']')
                --depth;
            else if (d == '>' && depth <= 0) {
                t.kind = Tag::Other;
                t.end = j + 1;
                pos = t.end;
                return 1;
            }
        }
        return -1;
    }
    if (c == '?')
        return skipTo("?>", i + 2);
    const bool closing = c == '/';
    const std::size_t nameBegin = i + (closing ? 2 : 1);
    std::size_t j = nameBegin;
    while (j < s.size() && !isSpace(s[j]) && s[j] != '>' && s[j] != '/')
        ++j;
    if (j == nameBegin || j >= s.size())
        return -1;
    t.name = s.substr(nameBegin, j - nameBegin);
    const std::size_t attrBegin = j;
    char quote = 0;
    for (; j < s.size(); ++j) {
        const char d = s[j];
        if (quote) {
            if (d == quote)
                quote = 0;
        } else if (d == '"' || d == '\'')
            quote = d;
        else if (d == '>')
            break;
        else if (d == '<')
            return -1;
    }
    if (j >= s.size())
        return -1;
    t.end = j + 1;
    pos = t.end;
    if (closing) {
        t.kind = Tag::End;
        t.attrs = {};
    } else if (s[j - 1] == '/') {
        t.kind = Tag::Empty;
        t.attrs = s.substr(attrBegin, j - 1 - attrBegin);
    } else {
        t.kind = Tag::Start;
        t.attrs = s.substr(attrBegin, j - attrBegin);
    }
    return 1;
}

// The raw value of an attribute in a tag's attribute text; nothing when it is absent.
std::optional<std::string_view> attrValue(std::string_view attrs, std::string_view wanted) {
    std::size_t i = 0;
    const std::size_t n = attrs.size();
    while (i < n) {
        while (i < n && isSpace(attrs[i]))
            ++i;
        const std::size_t nameBegin = i;
        while (i < n && attrs[i] != '=' && !isSpace(attrs[i]))
            ++i;
        const std::string_view name = attrs.substr(nameBegin, i - nameBegin);
        while (i < n && isSpace(attrs[i]))
            ++i;
        if (i >= n || attrs[i] != '=')
            return std::nullopt;
        ++i;
        while (i < n && isSpace(attrs[i]))
            ++i;
        if (i >= n || (attrs[i] != '"' && attrs[i] != '\''))
            return std::nullopt;
        const char quote = attrs[i++];
        const std::size_t valueBegin = i;
        while (i < n && attrs[i] != quote)
            ++i;
        if (i >= n)
            return std::nullopt;
        if (name == wanted)
            return attrs.substr(valueBegin, i - valueBegin);
        ++i;
    }
    return std::nullopt;
}

// The 0-based number of a row: its r, or the one after the previous row when it has none.
bool rowNumber(std::string_view attrs, int previous, int& number) {
    if (auto r = attrValue(attrs, "r")) {
        long value = 0;
        auto [ptr, ec] = std::from_chars(r->data(), r->data() + r->size(), value);
        if (ec != std::errc() || ptr != r->data() + r->size() || value < 1 || value > MaxRows)
            return false;
        number = int(value - 1);
    } else
        number = previous + 1;
    return number > previous && number < MaxRows;
}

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

LoadError Sheet::load(std::string xml) {
    m_xml = std::move(xml);
    if (m_xml.size() >= 2 &&
        ((m_xml[0] == '\xFF' && m_xml[1] == '\xFE') || (m_xml[0] == '\xFE' && m_xml[1] == '\xFF')))
        return LoadError::Damaged; // a UTF-16 part: the rows could not be copied as they are
    const std::string_view s(m_xml);
    std::size_t pos = 0;
    Tag t;
    std::vector<std::string_view> open;
    bool found = false;
    bool emptyData = false;
    std::size_t dataTagBegin = 0, dataTagEnd = 0;
    std::string_view dataName;
    int result;
    while ((result = nextTag(s, pos, t)) == 1) {
        if (t.kind == Tag::Other)
            continue;
        if (t.kind == Tag::End) {
            if (open.empty() || open.back() != t.name)
                return LoadError::Damaged;
            open.pop_back();
            continue;
        }
        const bool isData = open.size() == 1 && localOf(t.name) == "sheetData";
        if (isData && found)
            return LoadError::Damaged;
        if (isData && t.kind == Tag::Empty) {
            found = emptyData = true;
            dataTagBegin = t.begin;
            dataTagEnd = t.end;
            dataName = t.name;
            continue;
        }
        if (t.kind == Tag::Empty) {
            if (open.empty())
                return LoadError::Damaged;
            continue;
        }
        if (!isData) {
            open.push_back(t.name);
            continue;
        }
        // The rows: children of sheetData, indexed by number and position, not parsed.
        found = true;
        dataName = t.name;
        m_rowsBegin = t.end;
        std::vector<std::string_view> inner;
        int previous = -1;
        std::size_t rowBegin = 0;
        int number = 0;
        bool closed = false;
        while (!closed && (result = nextTag(s, pos, t)) == 1) {
            if (t.kind == Tag::Other)
                continue;
            if (t.kind == Tag::Start) {
                if (inner.empty()) {
                    if (localOf(t.name) != "row" || !rowNumber(t.attrs, previous, number))
                        return LoadError::Damaged;
                    rowBegin = t.begin;
                }
                inner.push_back(t.name);
            } else if (t.kind == Tag::Empty) {
                if (inner.empty()) {
                    if (localOf(t.name) != "row" || !rowNumber(t.attrs, previous, number))
                        return LoadError::Damaged;
                    m_rows.push_back({number, t.begin, t.end});
                    previous = number;
                }
            } else if (inner.empty()) {
                if (t.name != dataName)
                    return LoadError::Damaged;
                m_rowsEnd = t.begin;
                closed = true;
            } else {
                if (inner.back() != t.name)
                    return LoadError::Damaged;
                inner.pop_back();
                if (inner.empty()) {
                    m_rows.push_back({number, rowBegin, t.end});
                    previous = number;
                }
            }
        }
        if (!closed)
            return LoadError::Damaged;
    }
    if (result < 0 || !open.empty() || !found)
        return LoadError::Damaged;

    std::string rest;
    if (emptyData) {
        const std::string_view tag = s.substr(dataTagBegin, dataTagEnd - dataTagBegin);
        rest.reserve(s.size() + 64);
        rest.append(s.substr(0, dataTagBegin));
        rest.append(tag.substr(0, tag.rfind('/')));
        rest += '>';
        rest.append(RowsPlaceholder);
        rest += "</";
        rest.append(dataName);
        rest += '>';
        rest.append(s.substr(dataTagEnd));
        m_rowsBegin = m_rowsEnd = 0;
    } else {
        rest.reserve(m_rowsBegin + (s.size() - m_rowsEnd) + RowsPlaceholder.size());
        rest.append(s.substr(0, m_rowsBegin));
        rest.append(RowsPlaceholder);
        rest.append(s.substr(m_rowsEnd));
    }
    m_prefix = prefixOf(std::string(dataName).c_str());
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
            range.min = col.attribute("min").as_int(0) - 1;
            range.max = col.attribute("max").as_int(0) - 1;
            if (range.min < 0 || range.max < range.min || range.max >= MaxColumns)
                return LoadError::Damaged;
            for (pugi::xml_attribute a : col.attributes()) {
                const std::string_view name = a.name();
                if (name != "min" && name != "max")
                    range.attrs.emplace_back(a.name(), a.value());
            }
            m_cols.push_back(std::move(range));
        }
    }
    std::stable_sort(m_cols.begin(), m_cols.end(),
                     [](const ColRange& a, const ColRange& b) { return a.min < b.min; });
    if (pugi::xml_node format = childNamed(root, "sheetFormatPr")) {
        m_defaultColWidth = format.attribute("defaultColWidth").as_double(-1);
        m_baseColWidth = format.attribute("baseColWidth").as_int(8);
        if (m_baseColWidth < 0 || m_baseColWidth > 255)
            m_baseColWidth = 8;
    }
    return LoadError::None;
}

bool Sheet::addCell(int row, int column, const Format* format, Cell& cell) {
    if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns || m_order >= (1u << 30))
        return false;
    cell.key = (std::uint64_t(row) << 44) | (std::uint64_t(column) << 30) | m_order++;
    cell.style = format ? format->index() : columnStyle(column);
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
    if (m_textBlocks.empty() || m_textBlocks.back().size() + length > TextBlockSize) {
        if (m_textBlocks.size() >= 4096)
            return false;
        m_textBlocks.emplace_back().reserve(TextBlockSize);
    }
    std::string& block = m_textBlocks.back();
    Cell cell;
    cell.isText = true;
    cell.text.offset = std::uint32_t(((m_textBlocks.size() - 1) << 20) | block.size());
    cell.text.length = std::uint32_t(length);
    if (!addCell(row, column, format, cell))
        return false;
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

std::string_view Sheet::cellText(const Cell& c) const {
    const std::string& block = m_textBlocks[c.text.offset >> 20];
    return std::string_view(block).substr(c.text.offset & 0xFFFFF, c.text.length);
}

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

void Sheet::splitColumnsAt(int column) {
    for (std::size_t i = 0; i < m_cols.size(); ++i) {
        ColRange& r = m_cols[i];
        if (r.min < column && column <= r.max) {
            ColRange upper = r;
            upper.min = column;
            r.max = column - 1;
            m_cols.insert(m_cols.begin() + std::ptrdiff_t(i) + 1, std::move(upper));
            return;
        }
    }
}

bool Sheet::setColumn(int first, int last, double width, const Format* format) {
    if (first < 0 || last < first || last >= MaxColumns)
        return false;
    splitColumnsAt(first);
    splitColumnsAt(last + 1);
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
        if (r.min < first || r.max > last)
            continue;
        if (width >= 0) {
            setAttr(r, "width", stored);
            setAttr(r, "customWidth", "1");
            r.exactChars = std::min(width, 255.0);
        }
        if (format)
            setAttr(r, "style", std::to_string(format->index()));
    }
    m_changed = true;
    return true;
}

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

void Sheet::updateDom() {
    pugi::xml_node root = m_dom.document_element();
    for (pugi::xml_node n = root.first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (n.type() == pugi::node_element && localName(n.name()) == "cols")
            root.remove_child(n);
        n = next;
    }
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
        bounds.add(from->row, from->column);
        bounds.add(to->row, to->column);
    }
    std::string text;
    appendCellRef(text, bounds.firstRow, bounds.firstColumn);
    if (bounds.lastRow != bounds.firstRow || bounds.lastColumn != bounds.firstColumn) {
        text += ':';
        appendCellRef(text, bounds.lastRow, bounds.lastColumn);
    }
    if (pugi::xml_attribute a = dimension.attribute("ref"))
        a.set_value(text.c_str());
    else
        dimension.append_attribute("ref").set_value(text.c_str());
}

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

bool Sheet::mergeRow(std::string& out, const ExistingRow& row, const Cell* first, const Cell* last,
                     QString* error) {
    pugi::xml_document doc;
    constexpr unsigned flags =
        pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;
    if (!doc.load_buffer(m_xml.data() + row.begin, row.end - row.begin, flags, pugi::encoding_utf8)) {
        *error = QStringLiteral("a row of the sheet is not well-formed");
        return false;
    }
    pugi::xml_node element = doc.document_element();
    struct Item {
        int column;
        pugi::xml_node node;
        const Cell* cell;
    };
    std::vector<Item> existing;
    std::vector<pugi::xml_node> others;
    int column = -1;
    for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (localName(n.name()) != "c") {
            others.push_back(n);
            continue;
        }
        if (pugi::xml_attribute r = n.attribute("r")) {
            const auto ref = parseCellRef(r.value());
            if (!ref || ref->row != row.number) {
                *error = QStringLiteral("a cell of the sheet has a wrong reference");
                return false;
            }
            column = ref->column;
        } else
            ++column;
        existing.push_back({column, n, nullptr});
    }
    std::vector<Item> added;
    for (const Cell* c = first; c < last; ++c)
        if (c + 1 == last || (c[1].key >> 30) != (c->key >> 30)) // the last write of a cell wins
            added.push_back({c->column(), {}, c});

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
        if (a < added.size() && (e == existing.size() || added[a].column <= existing[e].column)) {
            if (e < existing.size() && existing[e].column == added[a].column) {
                if (childNamed(existing[e].node, "f"))
                    m_replacedFormula = true;
                ++e;
            }
            appendCell(out, *added[a++].cell);
        } else {
            pugi::xml_node node = existing[e].node;
            ref.clear();
            appendCellRef(ref, row.number, existing[e].column);
            if (pugi::xml_attribute r = node.attribute("r"))
                r.set_value(ref.c_str());
            else
                node.prepend_attribute("r").set_value(ref.c_str());
            appendNodeXml(out, node);
            ++e;
        }
    }
    for (pugi::xml_node n : others)
        appendNodeXml(out, n);
    out += "</";
    out += element.name();
    out += '>';
    return true;
}

bool Sheet::serialize(std::FILE* out, QString* error) {
    updateDom();
    const std::string frame = saveXml(m_dom);
    const std::size_t at = frame.find(RowsPlaceholder);
    if (at == std::string::npos) {
        *error = QStringLiteral("the sheet lost its rows");
        return false;
    }
    std::sort(m_cells.begin(), m_cells.end(), [](const Cell& a, const Cell& b) { return a.key < b.key; });

    std::string buf;
    buf.reserve(FlushAt + 65536);
    auto flush = [&] {
        if (!buf.empty())
            std::fwrite(buf.data(), 1, buf.size(), out);
        buf.clear();
    };
    auto copy = [&](std::size_t from, std::size_t to) {
        if (to <= from)
            return;
        if (to - from > FlushAt) {
            flush();
            std::fwrite(m_xml.data() + from, 1, to - from, out);
        } else
            buf.append(m_xml, from, to - from);
    };
    buf.append(frame, 0, at);
    std::size_t cursor = m_rowsBegin;
    std::size_t existing = 0;
    const std::size_t n = m_cells.size();
    const std::string rowOpen = '<' + m_prefix + "row r=\"";
    const std::string rowClose = "</" + m_prefix + "row>";
    for (std::size_t i = 0; i < n;) {
        const int row = m_cells[i].row();
        std::size_t k = i;
        while (k < n && m_cells[k].row() == row)
            ++k;
        while (existing < m_rows.size() && m_rows[existing].number < row)
            ++existing;
        const std::size_t until = existing < m_rows.size() ? m_rows[existing].begin : m_rowsEnd;
        copy(cursor, until);
        cursor = until;
        if (existing < m_rows.size() && m_rows[existing].number == row) {
            if (!mergeRow(buf, m_rows[existing], &m_cells[i], &m_cells[k], error))
                return false;
            cursor = m_rows[existing].end;
            ++existing;
        } else {
            buf += rowOpen;
            char digits[16];
            auto [end, ec] = std::to_chars(digits, digits + sizeof digits, row + 1);
            buf.append(digits, end);
            buf += "\">";
            for (std::size_t c = i; c < k; ++c)
                if (c + 1 == k || (m_cells[c + 1].key >> 30) != (m_cells[c].key >> 30))
                    appendCell(buf, m_cells[c]);
            buf += rowClose;
        }
        if (buf.size() >= FlushAt)
            flush();
        i = k;
    }
    copy(cursor, m_rowsEnd);
    buf.append(frame, at + RowsPlaceholder.size());
    flush();
    if (std::fflush(out) != 0 || std::ferror(out)) {
        *error = QStringLiteral("the sheet could not be written to a temporary file");
        return false;
    }
    // A sheet is saved once; what it held is not needed while the archive is written.
    std::string().swap(m_xml);
    std::vector<Cell>().swap(m_cells);
    std::vector<std::string>().swap(m_textBlocks);
    m_rows.clear();
    m_rows.shrink_to_fit();
    return true;
}

} // namespace platform::workbook
