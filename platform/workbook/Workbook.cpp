/*
 * Ties the parts of a workbook package together: the content types, the relationships, the
 * workbook part, the styles and the sheets. Opening follows the package relationships to the
 * workbook part, then that part's own relationships to the styles and each sheet; a sheet's part
 * is read only when it is first asked for. A new workbook takes the same path from built-in parts,
 * so both kinds end up in the same state. Changes gather in the DOMs, the styles and the sheets,
 * and reach the package, and then the file, only in save.
 */
#include "platform/workbook/Workbook.h"

#include "platform/workbook/DateSerial.h"
#include "platform/workbook/Package.h"
#include "platform/workbook/SheetName.h"
#include "platform/workbook/XmlText.h"

#include <cstring>
#include <map>

namespace platform::workbook {
namespace {

const char* const MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Strict files use their own namespaces for the main part and the relationships. They are
// recognised only to be refused with LoadError::Strict instead of a vaguer error.
const char* const StrictMainNs = "http://purl.oclc.org/ooxml/spreadsheetml/main";
const char* const RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string RelType = std::string(RelNs) + '/';
const std::string StrictRelType = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
const char* const WorksheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const char* const StylesType = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

// The order the schema gives the children of workbook, handed to ensureChild with the name of the
// element wanted.
const std::initializer_list<std::string_view> WorkbookOrder = {"fileVersion",    "fileSharing",
                                                               "workbookPr",     "workbookProtection",
                                                               "bookViews",      "sheets",
                                                               "functionGroups", "externalReferences",
                                                               "definedNames",   "calcPr",
                                                               "oleSize",        "customWorkbookViews",
                                                               "pivotCaches",    "smartTagPr",
                                                               "smartTagTypes",  "webPublishing",
                                                               "fileRecoveryPr", "webPublishObjects",
                                                               "extLst"};

// The built-in package of a new workbook: the smallest set of parts spreadsheet programs open.
const char* const NewContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";
const char* const NewPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
// The empty sheets element has to be here: initialise treats a workbook without one as damaged. No
// sheet is listed, so save refuses a new workbook until one is added.
const char* const NewWorkbook =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<workbookPr/><bookViews><workbookView/></bookViews><sheets></sheets></workbook>";
const char* const NewWorkbookRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";
// Stands in for an absent relationships part, giving addRelationship a root element to append to.
const char* const EmptyRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>";
// Holds one font and one cell format, both at index 0, so the first ones added to a new workbook
// get index 1.
const char* const NewStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";
const char* const NewSheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
    "</worksheet>";

// The -1 for a character that is no hex digit lets resolvePart tell a real escape from a stray
// percent sign.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The part a relationship target names, relative to the folder of the part that holds it.
std::string resolvePart(const std::string& folder, const std::string& target) {
    // Percent escapes are decoded first, so "my%20sheet.xml" becomes "my sheet.xml"; a % without
    // two hex digits after it is kept as it is.
    std::string decoded;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size() && hexValue(target[i + 1]) >= 0 &&
            hexValue(target[i + 2]) >= 0) {
            decoded.push_back(char(hexValue(target[i + 1]) * 16 + hexValue(target[i + 2])));
            i += 2;
        } else
            decoded.push_back(target[i]);
    }
    // A leading slash means the target starts at the package root, so the folder is left out. The
    // folder must end in a slash or be empty, as it is simply put in front.
    const std::string path = !decoded.empty() && decoded[0] == '/' ? decoded.substr(1) : folder + decoded;
    std::vector<std::string> segments;
    std::size_t start = 0;
    // With folder "xl/" the target "../docs/a.xml" gives "xl/../docs/a.xml": xl is pushed, ".."
    // takes it off again, and "docs/a.xml" remains. Empty and "." segments are dropped, and a ".."
    // with nothing left to take off is ignored, so the result never climbs above the root.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string segment = path.substr(start, slash - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".")
            segments.push_back(segment);
        start = slash + 1;
    }
    std::string out;
    for (const std::string& s : segments) {
        if (!out.empty())
            out += '/';
        out += s;
    }
    return out;
}

// The namespace bound to prefix (without colon) where node stands.
std::string namespaceOfPrefix(pugi::xml_node node, const std::string& prefix) {
    const std::string attr = "xmlns:" + prefix;
    // Walks outwards from the node, so the nearest declaration wins, as XML scoping asks. The walk
    // ends at the document node, which is not an element; an undeclared prefix gives an empty
    // string.
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent())
        if (pugi::xml_attribute a = n.attribute(attr.c_str()))
            return a.value();
    return {};
}

// The relationship id of a <sheet>: its id attribute in the relationships namespace, whatever the
// prefix and wherever that prefix is declared.
std::string sheetRelId(pugi::xml_node sheet) {
    for (pugi::xml_attribute a : sheet.attributes()) {
        const std::string_view name = a.name();
        const std::size_t colon = name.find(':');
        // The plain sheetId attribute has no colon and falls out here; only prefixed names such as
        // r:id go on.
        if (colon == std::string_view::npos || name.substr(colon + 1) != "id")
            continue;
        const std::string prefix(name.substr(0, colon));
        // xmlns:id would pass the test above, but it declares a namespace and is not an id.
        if (prefix != "xmlns" && namespaceOfPrefix(sheet, prefix) == RelNs)
            return a.value();
    }
    return {};
}

} // namespace

Workbook::Workbook() : m_package(std::make_unique<Package>()), m_styles(std::make_unique<Styles>()) {}
Workbook::~Workbook() = default;

std::unique_ptr<Workbook> Workbook::create() {
    std::unique_ptr<Workbook> book(new Workbook);
    book->reset();
    // initialise reads the parts that reset has just written, so a built-in package goes through
    // the same checks as a loaded one.
    if (book->initialise() != LoadError::None)
        return nullptr;
    return book;
}

// Puts back the state of a new workbook but parses nothing: the DOMs stay empty until initialise
// runs, so the two are called as a pair. The sheets and styles are destroyed here, which ends the
// life of every Sheet, Font and Format pointer handed out before.
void Workbook::reset() {
    m_package = std::make_unique<Package>();
    m_package->openEmpty();
    m_package->write("[Content_Types].xml", NewContentTypes);
    m_package->write("_rels/.rels", NewPackageRels);
    m_package->write("xl/workbook.xml", NewWorkbook);
    m_package->write("xl/_rels/workbook.xml.rels", NewWorkbookRels);
    m_package->write("xl/styles.xml", NewStyles);
    m_types.reset();
    m_workbook.reset();
    m_rels.reset();
    m_styles = std::make_unique<Styles>();
    m_sheets.clear();
    m_structureChanged = false;
    m_date1904 = false;
}

LoadError Workbook::load(const QString& path, const ReadLimits& limits) {
    auto package = std::make_unique<Package>();
    LoadError error = package->open(path, limits);
    // The new package is opened on the side and takes the place of the built-in one only after
    // reset, which clears the sheets, since their sources point at the package being replaced.
    if (error == LoadError::None) {
        reset();
        m_package = std::move(package);
        error = initialise();
    }
    // initialise can stop halfway with some sheets already listed, so after any failure the object
    // is made a new empty workbook again. The one that was open before is not kept.
    if (error != LoadError::None) {
        reset();
        initialise();
    }
    m_lastError = error;
    return error;
}

LoadError Workbook::readXml(const std::string& part, pugi::xml_document& doc, bool* missing) {
    *missing = false;
    LoadError error = LoadError::None;
    // Absence and failure are told apart: no data with no error sets missing and returns None, and
    // doc is then left alone. Callers therefore have to look at missing even when the result is
    // None.
    const std::optional<std::string> data = m_package->read(part, &error);
    if (!data) {
        *missing = error == LoadError::None;
        return error;
    }
    return parseXml(doc, *data) ? LoadError::None : LoadError::Damaged;
}

std::string Workbook::relsPartOf(const std::string& part) const {
    // The relationships of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels"; for a part at
    // the root the folder is empty and the name starts with "_rels/".
    const std::size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

// Fills the DOMs, the sheet list and the styles from whatever package is in place. The order
// matters: the content types are needed for the binary check, the workbook part gives the folder
// that its relationship targets are resolved against, and those relationships must be mapped
// before a sheet or the styles can be found. It appends to m_sheets, so it relies on reset having
// emptied it.
LoadError Workbook::initialise() {
    bool missing = false;
    LoadError error = readXml("[Content_Types].xml", m_types, &missing);
    if (error != LoadError::None)
        return error;
    if (missing || localName(m_types.document_element().name()) != "Types")
        return LoadError::NotWorkbook;

    pugi::xml_document packageRels;
    error = readXml("_rels/.rels", packageRels, &missing);
    if (error != LoadError::None)
        return error;
    if (missing)
        return LoadError::NotWorkbook;
    std::string target;
    for (pugi::xml_node r : packageRels.document_element().children()) {
        if (localName(r.name()) != "Relationship")
            continue;
        const std::string type = r.attribute("Type").value();
        // The first relationship of either kind decides, as both branches end the search.
        if (type == StrictRelType + "officeDocument")
            return LoadError::Strict;
        if (type == RelType + "officeDocument") {
            target = r.attribute("Target").value();
            break;
        }
    }
    if (target.empty())
        return LoadError::NotWorkbook;
    m_workbookPart = resolvePart("", target);
    // Keeps the trailing slash, as in "xl/" for "xl/workbook.xml", because targets and new part
    // names are joined straight onto it.
    const std::size_t slash = m_workbookPart.rfind('/');
    m_folder = slash == std::string::npos ? std::string() : m_workbookPart.substr(0, slash + 1);

    // A binary workbook (.xlsb) names its main part in the same way, but it is not XML.
    for (pugi::xml_node o : m_types.document_element().children())
        if (localName(o.name()) == "Override" && ('/' + m_workbookPart) == o.attribute("PartName").value() &&
            std::strstr(o.attribute("ContentType").value(), "binary"))
            return LoadError::NotWorkbook;
    error = readXml(m_workbookPart, m_workbook, &missing);
    if (error != LoadError::None)
        return error;
    if (missing)
        return LoadError::NotWorkbook;
    pugi::xml_node root = m_workbook.document_element();
    const std::string ns = namespaceOf(root);
    if (ns == StrictMainNs)
        return LoadError::Strict;
    if (localName(root.name()) != "workbook" || ns != MainNs)
        return LoadError::NotWorkbook;

    error = readXml(relsPartOf(m_workbookPart), m_rels, &missing);
    if (error != LoadError::None)
        return error;
    if (missing) {
        // Marking the structure as changed gets the made-up part written at the next save.
        parseXml(m_rels, EmptyRels);
        m_structureChanged = true;
    }
    struct Rel {
        std::string type;
        std::string part;
    };
    std::map<std::string, Rel> rels;
    for (pugi::xml_node r : m_rels.document_element().children()) {
        // An external target is an address outside the package, so it must not be resolved to a
        // part name.
        if (localName(r.name()) != "Relationship" ||
            std::strcmp(r.attribute("TargetMode").value(), "External") == 0)
            continue;
        // Keyed by id for the sheet lookup below; if an id occurs twice the later one wins.
        rels[r.attribute("Id").value()] = {r.attribute("Type").value(),
                                           resolvePart(m_folder, r.attribute("Target").value())};
    }

    if (pugi::xml_node pr = childNamed(root, "workbookPr")) {
        const std::string_view v = pr.attribute("date1904").value();
        // An XML boolean may be written either way; anything else, or no attribute, leaves the
        // 1900 date system.
        m_date1904 = v == "1" || v == "true";
    }

    pugi::xml_node sheets = childNamed(root, "sheets");
    if (!sheets)
        return LoadError::Damaged;
    for (pugi::xml_node s : sheets.children()) {
        if (s.type() != pugi::node_element || localName(s.name()) != "sheet")
            continue;
        // A sheet whose id leads to no relationship makes the whole workbook damaged, as its part
        // cannot be found.
        auto rel = rels.find(sheetRelId(s));
        if (rel == rels.end())
            return LoadError::Damaged;
        SheetEntry entry;
        entry.name = QString::fromUtf8(s.attribute("name").value());
        entry.part = rel->second.part;
        // Other kinds of sheet, such as chart sheets, are listed too, so that indexes and names
        // agree with the workbook; sheet() returns null for them.
        entry.worksheet = rel->second.type == RelType + "worksheet";
        m_sheets.push_back(std::move(entry));
    }

    m_stylesPart.clear();
    // The map runs in order of id, so with several styles relationships the one with the last id
    // in string order is taken.
    for (const auto& [id, rel] : rels)
        if (rel.type == RelType + "styles")
            m_stylesPart = rel.part;
    if (!m_stylesPart.empty()) {
        LoadError readError = LoadError::None;
        const std::optional<std::string> data = m_package->read(m_stylesPart, &readError);
        if (readError != LoadError::None)
            return readError;
        if (data && !m_styles->parse(*data))
            return LoadError::Damaged;
        // A relationship may name a part the package does not hold; clearing the name sends it
        // through the default branch below.
        if (!data)
            m_stylesPart.clear();
    }
    if (m_stylesPart.empty()) {
        // A workbook without styles gets the default ones, so that new formats have a place.
        int n = 1;
        m_stylesPart = m_folder + "styles.xml";
        // Tries styles.xml, then styles2.xml, styles3.xml and so on, so that no part already in
        // the package is overwritten.
        while (m_package->contains(m_stylesPart))
            m_stylesPart = m_folder + "styles" + std::to_string(++n) + ".xml";
        m_styles->parse(NewStyles);
        m_package->write(m_stylesPart, NewStyles);
        // The target is stored relative to the workbook's folder: "xl/styles.xml" loses "xl/" and
        // becomes "styles.xml".
        addRelationship(RelType + "styles", m_stylesPart.substr(m_folder.size()));
        addOverride(m_stylesPart, StylesType);
        m_structureChanged = true;
    }
    return LoadError::None;
}

std::string Workbook::addRelationship(const std::string& type, const std::string& target) {
    pugi::xml_node root = m_rels.document_element();
    std::string id;
    // Takes the lowest free number: with rId1 and rId3 in use the new id is rId2. Each candidate
    // is compared with all ids, as they need not be in order or of this form.
    for (int n = 1;; ++n) {
        id = "rId" + std::to_string(n);
        bool used = false;
        for (pugi::xml_node r : root.children())
            if (id == r.attribute("Id").value())
                used = true;
        if (!used)
            break;
    }
    // The root's own prefix is reused so that the new element falls into the same namespace as its
    // siblings.
    pugi::xml_node r = root.append_child((prefixOf(root.name()) + "Relationship").c_str());
    r.append_attribute("Id").set_value(id.c_str());
    r.append_attribute("Type").set_value(type.c_str());
    r.append_attribute("Target").set_value(target.c_str());
    return id;
}

void Workbook::addOverride(const std::string& part, const char* contentType) {
    pugi::xml_node root = m_types.document_element();
    pugi::xml_node o = root.append_child((prefixOf(root.name()) + "Override").c_str());
    // Part names in the content types start with a slash, while the package's names here have
    // none.
    o.append_attribute("PartName").set_value(('/' + part).c_str());
    o.append_attribute("ContentType").set_value(contentType);
}

Font* Workbook::addFont() {
    return m_styles->addFont();
}

Format* Workbook::addFormat() {
    return m_styles->addFormat();
}

QString Workbook::sheetName(int index) const {
    if (index < 0 || index >= sheetCount())
        return {};
    return m_sheets[std::size_t(index)].name;
}

Sheet* Workbook::sheet(int index) {
    if (index < 0 || index >= sheetCount())
        return nullptr;
    SheetEntry& entry = m_sheets[std::size_t(index)];
    if (!entry.worksheet)
        return nullptr;
    // Loaded on first use and kept, so later calls return the same pointer. A failed load stores
    // nothing: the error goes to m_lastError and the next call tries again.
    if (!entry.sheet) {
        std::unique_ptr<Sheet> sheet(new Sheet(entry.name));
        const LoadError error = sheet->load(partSource(entry.part), m_package->limits().maxInMemory);
        if (error != LoadError::None) {
            m_lastError = error;
            return nullptr;
        }
        entry.sheet = std::move(sheet);
    }
    return entry.sheet.get();
}

Sheet::PartSource Workbook::partSource(const std::string& part) const {
    // The source holds a bare pointer to the package and may be called long after this returns, as
    // a sheet streams its part again when it is saved. The package must not be replaced while such
    // a sheet lives.
    const Package* package = m_package.get();
    return [package, part](LoadError* error) { return package->stream(part, error); };
}

Sheet* Workbook::addSheet(const QString& name, QString* why) {
    QStringList names;
    for (const SheetEntry& e : m_sheets)
        names.append(e.name);
    const QString problem = sheetNameError(name, names);
    if (!problem.isEmpty()) {
        if (why)
            *why = problem;
        return nullptr;
    }
    std::string part;
    for (int n = 1;; ++n) {
        part = m_folder + "worksheets/sheet" + std::to_string(n) + ".xml";
        // Both places are checked, because the workbook may list a sheet whose part is not in the
        // package.
        bool used = m_package->contains(part);
        for (const SheetEntry& e : m_sheets)
            used = used || e.part == part;
        if (!used)
            break;
    }
    // The part is written first because the sheet loads itself from the package like any other.
    // Until that has worked no DOM is touched, so on failure removing the part is enough to undo
    // everything.
    m_package->write(part, NewSheet);
    std::unique_ptr<Sheet> sheet(new Sheet(name));
    if (sheet->load(partSource(part), m_package->limits().maxInMemory) != LoadError::None) {
        m_package->remove(part);
        return nullptr;
    }
    const std::string id = addRelationship(RelType + "worksheet", part.substr(m_folder.size()));

    pugi::xml_node root = m_workbook.document_element();
    const std::string prefix = prefixOf(root.name());
    pugi::xml_node sheets = ensureChild(root, "sheets", prefix, WorkbookOrder);
    // Sheet ids must be unique but need not be consecutive: with 1 and 5 in use the new one is 6.
    // A missing attribute reads as 0, so the first sheet gets 1.
    unsigned maxId = 0;
    for (pugi::xml_node s : sheets.children())
        if (s.type() == pugi::node_element)
            maxId = std::max(maxId, s.attribute("sheetId").as_uint());
    pugi::xml_node node = sheets.append_child((prefix + "sheet").c_str());
    node.append_attribute("name").set_value(name.toUtf8().constData());
    node.append_attribute("sheetId").set_value(maxId + 1);
    // A prefix already bound to the relationships namespace is reused, colon included; otherwise r
    // is declared on the new element itself. sheetRelId accepts both forms.
    std::optional<std::string> relPrefix = prefixInScope(sheets, RelNs);
    if (!relPrefix) {
        node.append_attribute("xmlns:r").set_value(RelNs);
        relPrefix = "r:";
    }
    node.append_attribute((*relPrefix + "id").c_str()).set_value(id.c_str());
    addOverride(part, WorksheetType);
    m_structureChanged = true;

    SheetEntry entry;
    entry.name = name;
    entry.part = part;
    entry.worksheet = true;
    // The entry already owns its loaded sheet, so sheet() will not read the part again.
    entry.sheet = std::move(sheet);
    m_sheets.push_back(std::move(entry));
    // The Sheet lives on the heap behind the entry's pointer, so the returned handle stays valid
    // when later sheets make the list grow.
    return m_sheets.back().sheet.get();
}

std::optional<double> Workbook::datePack(int year, int month, int day, int hour, int minute,
                                         int second) const {
    // The same day has a different serial number in the 1900 and 1904 systems, so the result
    // belongs only to workbooks that share this one's setting.
    return dateSerial(m_date1904, year, month, day, hour, minute, second);
}

void Workbook::dropCalcChain() {
    // Spreadsheet programs rebuild the calculation chain; a stale one naming a cell that no longer
    // holds a formula makes them report the workbook as damaged.
    pugi::xml_node root = m_rels.document_element();
    for (pugi::xml_node r = root.first_child(); r;) {
        // Taken before r may be removed, since a removed node no longer leads to its sibling.
        pugi::xml_node next = r.next_sibling();
        if (RelType + "calcChain" == r.attribute("Type").value()) {
            // The part name is worked out while the relationship still exists; it is needed again
            // for the content type override.
            const std::string part = resolvePart(m_folder, r.attribute("Target").value());
            m_package->remove(part);
            root.remove_child(r);
            pugi::xml_node types = m_types.document_element();
            for (pugi::xml_node o = types.first_child(); o;) {
                pugi::xml_node nextOverride = o.next_sibling();
                if (('/' + part) == o.attribute("PartName").value())
                    types.remove_child(o);
                o = nextOverride;
            }
            // The relationships and content types now differ from the package, and this flag is
            // what makes save write them.
            m_structureChanged = true;
        }
        r = next;
    }
}

// Brings the package up to date and writes it to path as the last step, so a sheet that cannot be
// serialized stops the save before the target is reached. Only changed sheets are written anew,
// and the remaining parts are touched only when their own content changed.
bool Workbook::save(const QString& path, QString* error) {
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (m_sheets.empty())
        return fail(QStringLiteral("a workbook holds at least one sheet"));
    bool replacedFormula = false;
    for (SheetEntry& entry : m_sheets) {
        // A sheet never asked for has no object, and one that was only read has not changed; the
        // parts of both stay as they are in the package.
        if (!entry.sheet || !entry.sheet->changed())
            continue;
        // The sheet reads its existing rows from its current part while it writes, so the output
        // needs a file of its own and replaces the part only once it is complete.
        std::FILE* file = std::tmpfile();
        if (!file)
            return fail(QStringLiteral("no temporary file can be made"));
        QString problem;
        if (!entry.sheet->serialize(file, &problem)) {
            std::fclose(file);
            // Tells damage in the sheet's stored rows or closing markup apart from other failures,
            // such as a write into an array formula, which leave m_lastError as it was.
            if (entry.sheet->damaged())
                m_lastError = LoadError::Damaged;
            return fail(problem);
        }
        replacedFormula = replacedFormula || entry.sheet->replacedFormula();
        // The open file is handed to the package here; it is closed in this function only when
        // serializing failed.
        m_package->writeFile(entry.part, file);
    }
    // Has to come before the structure is written below, as it edits the relationships and content
    // types and may set m_structureChanged itself.
    if (replacedFormula)
        dropCalcChain();
    if (m_styles->changed())
        m_package->write(m_stylesPart, m_styles->serialize());
    if (m_structureChanged) {
        m_package->write(m_workbookPart, saveXml(m_workbook));
        m_package->write(relsPartOf(m_workbookPart), saveXml(m_rels));
        m_package->write("[Content_Types].xml", saveXml(m_types));
    }
    return m_package->save(path, error);
}

} // namespace platform::workbook
