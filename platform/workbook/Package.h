#pragma once
// The zip package of a workbook: the parts it holds, read with limits, and the parts changed, added or
// removed. Saving writes a temporary file and renames it over the target (libzip's zip_close), and
// copies every part that was not changed as it is.

#include "platform/workbook/LoadError.h"

#include <QString>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace platform::workbook {

class Package {
public:
    Package();
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // Opens an existing archive for change. Nothing is written to it until save().
    LoadError open(const QString& path, const ReadLimits& limits);
    // Starts an empty package held in memory.
    void openEmpty();

    bool contains(const std::string& name) const;
    // Reads a part whole (at most its declared size, checked against its CRC); nothing when it is
    // missing, and then error says why (None for a missing part).
    std::optional<std::string> read(const std::string& name, LoadError* error) const;
    void write(const std::string& name, std::string content);
    // The part's new content is the whole of file, which the package closes when it is done.
    void writeFile(const std::string& name, std::FILE* file);
    void remove(const std::string& name);

    // Writes the package to path; error describes a failure. The package cannot be used afterwards.
    bool save(const QString& path, QString* error);

private:
    struct Entry {
        std::string name;
        long long index = -1; // in the opened archive; -1 for a new part
        std::optional<std::string> content;
        std::FILE* file = nullptr;
        bool removed = false;
        bool changed() const { return content.has_value() || file != nullptr; }
    };
    Entry* find(const std::string& name);
    const Entry* find(const std::string& name) const;
    Entry& entryFor(const std::string& name);
    bool saveInPlace(QString* error);
    bool saveFresh(const QString& path, QString* error);
    void closeFiles();

    std::vector<Entry> m_entries;
    std::map<std::string, std::size_t> m_byName; // lower-case name -> entry
    zip* m_zip = nullptr;
    QString m_path;
    bool m_done = false;
};

} // namespace platform::workbook
