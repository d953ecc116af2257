/*
 * Converts between in-memory values and the text inside spreadsheet parts, and wraps pugixml for
 * reading, editing and writing those parts. The append functions add to the end of a caller's
 * string, so a long part can be built in one buffer. Column and row numbers are 0-based in memory,
 * and the shift by one happens only here. Elements are looked up by local name, since a part may
 * put any prefix on its elements; prefixOf and prefixInScope supply the prefix needed when new
 * ones are named.
 */
#include "platform/workbook/XmlText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>
#include <set>

namespace platform::workbook {

// Column letters are base 26 without a zero digit, hence the c - 1 before each remainder and
// division. Column 27 gives c = 28: remainder 1 is 'B', then c = 1 gives 'A', and the reversed
// buffer reads "AB". A negative column appends nothing.
void appendColumnName(std::string& out, int column) {
    char buf[4];
    int n = 0;
    int c = column + 1;
    while (c > 0 && n < 4) {
        int rem = (c - 1) % 26;
        buf[n++] = char('A' + rem);
        c = (c - 1) / 26;
    }
    while (n > 0)
        out.push_back(buf[--n]);
}

void appendCellRef(std::string& out, int row, int column) {
    appendColumnName(out, column);
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, row + 1);
    out.append(buf, end);
}

// The inverse of appendColumnName, taking either letter case: "AB" is 1 * 26 + 2 = 28, so 27.
int parseColumnLetters(std::string_view ref, std::size_t* used) {
    std::size_t i = 0;
    long column = 0;
    // Four letters are enough to exceed MaxColumns, so stopping there rejects longer runs without
    // letting column overflow.
    while (i < ref.size() && i < 4) {
        char ch = ref[i];
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z')
            break;
        column = column * 26 + (ch - 'A' + 1);
        ++i;
    }
    // Set before the range check, so the caller gets the letter count even when the result is -1.
    if (used)
        *used = i;
    if (i == 0 || column > MaxColumns)
        return -1;
    return int(column - 1);
}

// Accepts absolute markers too, so "$B$3" and "B3" both give row 2, column 1.
std::optional<CellRef> parseCellRef(std::string_view ref) {
    if (!ref.empty() && ref.front() == '$')
        ref.remove_prefix(1);
    std::size_t used = 0;
    int column = parseColumnLetters(ref, &used);
    if (column < 0)
        return std::nullopt;
    ref.remove_prefix(used);
    if (!ref.empty() && ref.front() == '$')
        ref.remove_prefix(1);
    long row = 0;
    auto [ptr, ec] = std::from_chars(ref.data(), ref.data() + ref.size(), row);
    // The whole rest must be digits of the row: "B3:C4" fails because parsing stops at the colon,
    // and "B" because no number follows.
    if (ec != std::errc() || ptr != ref.data() + ref.size() || row < 1 || row > MaxRows)
        return std::nullopt;
    return CellRef{int(row - 1), column};
}

void appendNumber(std::string& out, double value) {
    char buf[32];
    // Infinity and NaN have no numeric form in a cell, so they are written as 0.
    if (!std::isfinite(value))
        value = 0;
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

namespace {

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Writes four hex digits, highest first: code 13 becomes _x000D_.
void appendHexEscape(std::string& out, unsigned code) {
    static const char digits[] = "0123456789ABCDEF";
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(digits[(code >> shift) & 0xF]);
    out.push_back('_');
}

} // namespace

void appendEscapedText(std::string& out, std::string_view s) {
    const std::size_t n = s.size();
    std::size_t plain = 0; // start of the run not yet copied
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, because where char is signed the bytes of multi-byte UTF-8 characters would be
        // negative and pass the < 0x20 test.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const char* replacement = nullptr;
        // For a literal "_x0041_" only the first underscore is replaced. Its closing underscore is
        // examined again later, as it may open another such sequence.
        unsigned escapeCode = 0;
        std::size_t skip = 1;
        if (c == '&')
            replacement = "&amp;";
        else if (c == '<')
            replacement = "&lt;";
        else if (c == '>')
            replacement = "&gt;";
        else if (c < 0x20 && c != '\t' && c != '\n')
            escapeCode = c;
        else if (c == '_' && i + 6 < n && s[i + 1] == 'x' && isHex(s[i + 2]) && isHex(s[i + 3]) &&
                 isHex(s[i + 4]) && isHex(s[i + 5]) && s[i + 6] == '_')
            escapeCode = '_';
        else if (c == 0xEF && i + 2 < n && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
                 (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE) {
            escapeCode = 0xFF00u | static_cast<unsigned char>(s[i + 2]);
            skip = 3;
        } else
            continue;
        out.append(s.data() + plain, i - plain);
        if (replacement)
            out += replacement;
        else
            appendHexEscape(out, escapeCode);
        // The loop's own ++i steps over the last replaced byte.
        i += skip - 1;
        plain = i + 1;
    }
    out.append(s.data() + plain, n - plain);
}

// Tab and line breaks become character references because an XML parser turns the raw characters
// in an attribute into spaces.
void appendEscapedAttribute(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out.push_back(c);
        }
    }
}

bool needsPreserve(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return !s.empty() && (blank(s.front()) || blank(s.back()));
}

// The result points into qualifiedName and must not outlive it.
std::string_view localName(const char* qualifiedName) {
    const char* colon = std::strchr(qualifiedName, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(qualifiedName);
}

std::string prefixOf(const char* qualifiedName) {
    const char* colon = std::strchr(qualifiedName, ':');
    return colon ? std::string(qualifiedName, std::size_t(colon - qualifiedName + 1)) : std::string();
}

// Walks from node outwards, looking at xmlns:prefix declarations.
std::optional<std::string> prefixInScope(pugi::xml_node node, const char* namespaceUri) {
    std::set<std::string> seen;
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
        for (pugi::xml_attribute a : n.attributes()) {
            std::string_view name = a.name();
            if (name.substr(0, 6) != "xmlns:")
                continue;
            std::string prefix(name.substr(6));
            // An inner declaration hides an outer one of the same prefix, so a prefix already met
            // is not considered again, even if its outer binding matches.
            if (!seen.insert(prefix).second)
                continue;
            if (std::strcmp(a.value(), namespaceUri) == 0)
                return prefix + ':';
        }
    }
    return std::nullopt;
}

// The nearest declaration wins; the result is empty when no ancestor binds the prefix.
std::string namespaceOf(pugi::xml_node node) {
    const std::string prefix = prefixOf(node.name());
    const std::string attr =
        prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix.substr(0, prefix.size() - 1);
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent())
        if (pugi::xml_attribute a = n.attribute(attr.c_str()))
            return a.value();
    return {};
}

bool parseXml(pugi::xml_document& doc, const std::string& text) {
    // The flags beyond parse_default keep nodes that pugixml would otherwise drop and a later save
    // would lose.
    constexpr unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype |
                               pugi::parse_pi | pugi::parse_comments | pugi::parse_ws_pcdata;
    const pugi::xml_parse_result result =
        doc.load_buffer(text.data(), text.size(), flags, pugi::encoding_auto);
    if (!result || !doc.document_element())
        return false;
    // The text is saved as UTF-8 whatever it was read as.
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_declaration)
            if (pugi::xml_attribute enc = n.attribute("encoding"))
                enc.set_value("UTF-8");
    return true;
}

namespace {
// Pugixml may deliver its output in several pieces, so each is appended; out must be set first.
struct StringWriter final : pugi::xml_writer {
    std::string* out;
    void write(const void* data, std::size_t size) override {
        out->append(static_cast<const char*>(data), size);
    }
};
} // namespace

void appendNodeXml(std::string& out, pugi::xml_node node) {
    StringWriter writer;
    writer.out = &out;
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
}

std::string saveXml(const pugi::xml_document& doc) {
    std::string out;
    StringWriter writer;
    writer.out = &out;
    // The flag only stops pugixml from adding a declaration; one kept by parseXml is a node of the
    // tree and is still printed.
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out;
}

pugi::xml_node childNamed(pugi::xml_node parent, std::string_view local) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && localName(n.name()) == local)
            return n;
    return {};
}

// With the order fonts, fills, borders, a missing fills goes before the first borders, or at the
// end if there is none. A name absent from order is also appended last. An existing child keeps
// its own prefix.
pugi::xml_node ensureChild(pugi::xml_node parent, std::string_view local, const std::string& prefix,
                           std::initializer_list<std::string_view> order) {
    if (pugi::xml_node existing = childNamed(parent, local))
        return existing;
    // Children that must come after the new one, by the order given.
    bool after = false;
    std::set<std::string_view> later;
    for (std::string_view name : order) {
        if (after)
            later.insert(name);
        if (name == local)
            after = true;
    }
    const std::string name = prefix + std::string(local);
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && later.count(localName(n.name())))
            return parent.insert_child_before(name.c_str(), n);
    return parent.append_child(name.c_str());
}

std::string toStd(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // The explicit size keeps embedded null characters.
    return std::string(utf8.constData(), std::size_t(utf8.size()));
}

QString fromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace platform::workbook
