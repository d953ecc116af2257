#pragma once
// A Windows INI settings file: [Section] lines and Entry=Value lines, names compared without regard
// to case. Lines it does not understand are kept as they are, so a file edited by hand, or holding
// nonsense, is never destroyed by a write. Guarded by its own lock.

#include <QString>
#include <QStringList>
#include <mutex>

namespace platform {

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QString& path) { init(path); }

    void init(const QString& path);
    void kill();
    QString path() const;

    // The value, or def when the file, the section or the entry is missing or unreadable.
    QString fetch(const QString& section, const QString& entry, const QString& def = {}) const;
    // Writes at once (through a temporary file and a rename). Returns false when the file
    // could not be written; the old file then stays as it was.
    bool update(const QString& section, const QString& entry, const QString& value);

    // Reads one value of any INI file without keeping an object.
    static QString get(const QString& path, const QString& section, const QString& entry, const QString& def = {});
    static bool put(const QString& path, const QString& section, const QString& entry, const QString& value);

private:
    mutable std::mutex m_lock;
    QString m_path;
};

} // namespace platform
