#pragma once
// The styles part of a workbook: the fonts and cell formats it holds, and those added in this session,
// which are appended to it when the workbook is saved. Existing fonts and formats are never changed.

#include <QString>
#include <deque>
#include <pugixml.hpp>
#include <string>

namespace platform::workbook {

enum class HAlign { General = 0, Left = 1, Center = 2, Right = 3 };

class Font {
public:
    void setName(const QString& name) { m_name = name; }
    void setSize(double points) { m_size = points; }
    void setBold(bool bold) { m_bold = bold; }
    const QString& name() const { return m_name; }
    double size() const { return m_size; }
    bool bold() const { return m_bold; }
    // Its position among the workbook's fonts.
    int index() const { return m_index; }

private:
    friend class Styles;
    QString m_name;
    double m_size = 11;
    bool m_bold = false;
    int m_index = 0;
};

class Format {
public:
    void setFont(const Font* font) { m_font = font; }
    // A built-in number format: 1 "0", 4 "#,##0.00", 14 short date, 20 "h:mm", 0 General.
    void setNumFormat(int id) { m_numFormat = id; }
    void setAlignH(HAlign align) { m_align = align; }
    const Font* font() const { return m_font; }
    int numFormat() const { return m_numFormat; }
    HAlign alignH() const { return m_align; }
    // Its position among the workbook's cell formats (the s of a cell, the style of a column).
    int index() const { return m_index; }

private:
    friend class Styles;
    const Font* m_font = nullptr;
    int m_numFormat = 0;
    HAlign m_align = HAlign::General;
    int m_index = 0;
};

class Styles {
public:
    // False when the part is not a well-formed style sheet.
    bool parse(const std::string& xml);
    // A new font like the workbook's default one, and a new format of defaults.
    Font* addFont();
    Format* addFormat();
    bool changed() const { return !m_fonts.empty() || !m_formats.empty(); }
    std::string serialize();

private:
    pugi::xml_document m_doc;
    std::string m_prefix;
    int m_fontCount = 0;
    int m_formatCount = 0;
    QString m_defaultName = QStringLiteral("Calibri");
    double m_defaultSize = 11;
    std::deque<Font> m_fonts; // deque: handles stay valid as more are added
    std::deque<Format> m_formats;
};

} // namespace platform::workbook
