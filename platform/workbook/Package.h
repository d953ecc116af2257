#pragma once
// The zip package of a workbook: the parts it holds, read with limits (whole, or as a stream for the
// large ones), and the parts changed, added or removed. Saving writes a complete new archive beside
// the target, copying every part that was not changed as it is, and only then puts it in the
// target's place (see save()).

#include "platform/workbook/LoadError.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace platform::workbook {

// The bytes of one part, read in order; read() gives 0 at the end and -1 when the part is damaged
// (shorter or longer than declared, or not what its CRC says).
class PartStream {
public:
    virtual ~PartStream() = default;
    virtual long long read(char* data, std::size_t size) = 0;
};

class Package {
public:
    Package();
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // Opens an existing archive for reading. Nothing is written to it until save().
    LoadError open(const QString& path, const ReadLimits& limits);
    // Starts an empty package held in memory.
    void openEmpty();

    // What the package reads with (the defaults for an empty one).
    const ReadLimits& limits() const { return m_limits; }
    bool contains(const std::string& name) const;
    // Reads a part whole (at most its declared size, checked against its CRC, refused beyond what may
    // be held in memory); nothing when it is missing, and then error says why (None for a missing
    // part).
    std::optional<std::string> read(const std::string& name, LoadError* error) const;
    // The part as a stream, for parts too large to hold; null when it is missing or unreadable.
    std::unique_ptr<PartStream> stream(const std::string& name, LoadError* error) const;
    void write(const std::string& name, std::string content);
    // The part's new content is the whole of file, which the package closes when it is done.
    void writeFile(const std::string& name, std::FILE* file);
    void remove(const std::string& name);

    // Writes the package to path, or, when path is a symbolic link, to the file it leads to. The new
    // archive is made complete beside that file first. An existing file keeps its mode and, where the
    // process may give it, its owner; it is refused, untouched, when this user may not write it. A
    // file with one name is then replaced by a rename; a file with several hard links is written over
    // in place, so that every name still shows the same file. error describes a failure. The package
    // cannot be used afterwards.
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
    // The stored part of an entry read from the archive, as a stream, with its declared size; null when
    // it cannot be opened (Damaged) or is larger than maxSize (TooLarge).
    std::unique_ptr<PartStream> openStored(const Entry& e, std::uint64_t maxSize, std::uint64_t* size,
                                           LoadError* error) const;
    bool writeArchive(const std::string& tempPath, QString* error);
    void closeFiles();

    std::vector<Entry> m_entries;
    std::map<std::string, std::size_t> m_byName; // lower-case name -> entry
    zip* m_zip = nullptr;
    ReadLimits m_limits;
    bool m_done = false;
};

} // namespace platform::workbook
