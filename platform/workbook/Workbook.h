#pragma once
// A spreadsheet workbook (.xlsx) to create, or to load and add to: fonts, cell formats, sheets,
// cells and column widths, and a save that keeps every part it was not asked to change. A new
// workbook is a small built-in package that goes through the same code as a loaded one.

#include "platform/workbook/LoadError.h"
#include "platform/workbook/Sheet.h"
#include "platform/workbook/Styles.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace platform::workbook {

class Package;

class Workbook {
public:
    // A new workbook without sheets; nothing when it cannot be set up.
    static std::unique_ptr<Workbook> create();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Replaces this workbook with the one in the file at path, read within limits. On an error the
    // workbook is left empty and the file is not touched.
    LoadError load(const QString& path, const ReadLimits& limits = {});

    // Fonts and formats added here are written into the workbook when it is saved.
    Font* addFont();
    Format* addFormat();

    int sheetCount() const { return int(m_sheets.size()); }
    // The name of the sheet at index (0-based); empty when there is none.
    QString sheetName(int index) const;
    // The sheet at index to write into; null when there is none, when it is not a worksheet (a chart
    // sheet) or when its part is damaged (then lastError() says so).
    Sheet* sheet(int index);
    // A new worksheet after the others; null when the name breaks the rules (why says which).
    Sheet* addSheet(const QString& name, QString* why = nullptr);

    bool date1904() const { return m_date1904; }
    // The serial of a date and time in this workbook's date system (see dateSerial).
    std::optional<double> datePack(int year, int month, int day, int hour, int minute, int second) const;

    // Writes the workbook to path through a temporary file and a rename. Once only.
    bool save(const QString& path, QString* error = nullptr);

    LoadError lastError() const { return m_lastError; }

private:
    Workbook();
    LoadError initialise();
    LoadError readXml(const std::string& part, pugi::xml_document& doc, bool* missing);
    void dropCalcChain();
    std::string relsPartOf(const std::string& part) const;
    std::string addRelationship(const std::string& type, const std::string& target);
    void addOverride(const std::string& part, const char* contentType);
    void reset();
    Sheet::PartSource partSource(const std::string& part) const;

    struct SheetEntry {
        QString name;
        std::string part;
        bool worksheet = false;
        std::unique_ptr<Sheet> sheet;
    };

    std::unique_ptr<Package> m_package;
    std::string m_workbookPart;
    std::string m_folder; // of the workbook part, with its final '/'
    pugi::xml_document m_types;
    pugi::xml_document m_workbook;
    pugi::xml_document m_rels;
    bool m_structureChanged = false;
    std::unique_ptr<Styles> m_styles;
    std::string m_stylesPart;
    std::vector<SheetEntry> m_sheets;
    bool m_date1904 = false;
    LoadError m_lastError = LoadError::None;
};

} // namespace platform::workbook
