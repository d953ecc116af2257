/*
 * Reads the style sheet into a DOM, counts the fonts and cell formats it already holds, and hands
 * out new ones numbered after them. Saving appends the new entries in the order they were added,
 * which is what makes an index given out earlier match the place its entry takes in the part.
 * Parsing has to come before adding, because the counts and the default font are taken from it.
 */
#include "platform/workbook/Styles.h"

#include "platform/workbook/XmlText.h"

namespace platform::workbook {
namespace {

// The schema makes styleSheet's children a fixed sequence; ensureChild gets this list along with
// the name of the element wanted.
const std::initializer_list<std::string_view> StyleSheetOrder = {
    "numFmts",    "fonts", "fills",       "borders", "cellStyleXfs", "cellXfs",
    "cellStyles", "dxfs",  "tableStyles", "colors",  "extLst"};

// A null pugixml node has no children, so a style sheet without fonts or cellXfs counts as 0 here.
int countChildren(pugi::xml_node parent, std::string_view local) {
    int n = 0;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == local)
            ++n;
    return n;
}

std::string number(double value) {
    std::string s;
    appendNumber(s, value);
    return s;
}

} // namespace

bool Styles::parse(const std::string& xml) {
    if (!parseXml(m_doc, xml))
        return false;
    pugi::xml_node root = m_doc.document_element();
    if (localName(root.name()) != "styleSheet")
        return false;
    m_prefix = prefixOf(root.name());
    pugi::xml_node fonts = childNamed(root, "fonts");
    m_fontCount = countChildren(fonts, "font");
    m_formatCount = countChildren(childNamed(root, "cellXfs"), "xf");
    // Font 0 serves as the workbook's default. Without a name or sz element the members keep their
    // initial Calibri and 11.
    if (pugi::xml_node first = childNamed(fonts, "font")) {
        if (pugi::xml_node name = childNamed(first, "name"))
            m_defaultName = QString::fromUtf8(name.attribute("val").value());
        if (pugi::xml_node size = childNamed(first, "sz"))
            m_defaultSize = size.attribute("val").as_double(11);
    }
    return true;
}

Font* Styles::addFont() {
    Font& f = m_fonts.emplace_back();
    f.m_name = m_defaultName;
    f.m_size = m_defaultSize;
    // With 3 fonts in the part the first one added gets 3 + 1 - 1 = 3, the next free 0-based
    // place.
    f.m_index = m_fontCount + int(m_fonts.size()) - 1;
    return &f;
}

Format* Styles::addFormat() {
    Format& f = m_formats.emplace_back();
    f.m_index = m_formatCount + int(m_formats.size()) - 1;
    return &f;
}

std::string Styles::serialize() {
    pugi::xml_node root = m_doc.document_element();
    const std::string p = m_prefix;
    if (!m_fonts.empty()) {
        pugi::xml_node fonts = ensureChild(root, "fonts", p, StyleSheetOrder);
        for (const Font& f : m_fonts) {
            pugi::xml_node font = fonts.append_child((p + "font").c_str());
            // CT_Font's children come in a fixed order: b before sz before name.
            if (f.bold())
                font.append_child((p + "b").c_str());
            font.append_child((p + "sz").c_str()).append_attribute("val").set_value(number(f.size()).c_str());
            font.append_child((p + "name").c_str())
                .append_attribute("val")
                .set_value(f.name().toUtf8().constData());
        }
        // Counted from the children rather than raised by the number added, so a wrong or absent
        // count in the file is not carried on.
        fonts.remove_attribute("count");
        fonts.prepend_attribute("count").set_value(countChildren(fonts, "font"));
    }
    if (!m_formats.empty()) {
        pugi::xml_node xfs = ensureChild(root, "cellXfs", p, StyleSheetOrder);
        for (const Format& f : m_formats) {
            pugi::xml_node xf = xfs.append_child((p + "xf").c_str());
            xf.append_attribute("numFmtId").set_value(f.numFormat());
            // A format without a font points at font 0, and applyFont is then left out below.
            xf.append_attribute("fontId").set_value(f.font() ? f.font()->index() : 0);
            xf.append_attribute("fillId").set_value(0);
            xf.append_attribute("borderId").set_value(0);
            xf.append_attribute("xfId").set_value(0);
            if (f.numFormat() != 0)
                xf.append_attribute("applyNumberFormat").set_value(1);
            if (f.font())
                xf.append_attribute("applyFont").set_value(1);
            // General writes no alignment at all. The names are indexed by the enum's value, so
            // their order must stay that of HAlign.
            if (f.alignH() != HAlign::General) {
                static const char* const names[] = {"general", "left", "center", "right"};
                xf.append_attribute("applyAlignment").set_value(1);
                xf.append_child((p + "alignment").c_str())
                    .append_attribute("horizontal")
                    .set_value(names[int(f.alignH())]);
            }
        }
        xfs.remove_attribute("count");
        xfs.prepend_attribute("count").set_value(countChildren(xfs, "xf"));
    }
    return saveXml(m_doc);
}

} // namespace platform::workbook
