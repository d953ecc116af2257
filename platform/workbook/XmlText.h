#pragma once
// Small text helpers of the spreadsheet format: cell references, numbers and escaped cell text.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include <initializer_list>
#include <pugixml.hpp>

namespace platform::workbook {

constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;
constexpr int MaxCellChars = 32767;

// "A" for 0, "XFD" for 16383.
void appendColumnName(std::string& out, int column);
// "B3" for row 2, column 1 (both 0-based).
void appendCellRef(std::string& out, int row, int column);
struct CellRef {
    int row = 0;
    int column = 0;
};
// Parses "B3" (0-based result); nothing for a malformed or out-of-range reference.
std::optional<CellRef> parseCellRef(std::string_view ref);
// Parses the leading column letters only ("B" of "B3"); -1 when there are none.
int parseColumnLetters(std::string_view ref, std::size_t* used = nullptr);

// The shortest text that reads back as the same double.
void appendNumber(std::string& out, double value);

// Appends text as the content of a <t> element: & < > escaped, characters XML cannot carry
// written as _xHHHH_ (and a literal "_xHHHH_" protected as _x005F_xHHHH_).
void appendEscapedText(std::string& out, std::string_view utf8);
// Appends an attribute value with & < > " and white-space controls escaped.
void appendEscapedAttribute(std::string& out, std::string_view value);
// Appends a node as XML, unindented.
void appendNodeXml(std::string& out, pugi::xml_node node);
// True when the text needs xml:space="preserve" (leading or trailing white space).
bool needsPreserve(std::string_view utf8);

// The local part of an element name ("row" of "x:row"), and its prefix with the colon ("x:").
std::string_view localName(const char* qualifiedName);
std::string prefixOf(const char* qualifiedName);

// The prefix bound to a namespace where node stands ("" for the default one); nothing when unbound.
std::optional<std::string> prefixInScope(pugi::xml_node node, const char* namespaceUri);
// The namespace of node's own name.
std::string namespaceOf(pugi::xml_node node);

// Parses a part, keeping everything a save must give back (declaration, comments, white space).
bool parseXml(pugi::xml_document& doc, const std::string& text);
// The part as text, in UTF-8, with its own declaration only (never a second one).
std::string saveXml(const pugi::xml_document& doc);
// The first child element of that local name.
pugi::xml_node childNamed(pugi::xml_node parent, std::string_view local);
// That child, added (named with prefix) where order puts it among the others when it is missing.
pugi::xml_node ensureChild(pugi::xml_node parent, std::string_view local, const std::string& prefix,
                           std::initializer_list<std::string_view> order);

std::string toStd(const QString& text);
QString fromStd(std::string_view text);

} // namespace platform::workbook
