/*
 * Looks up and changes single INI entries by working on the file's lines. Nothing is cached: each
 * get() or put() reads the file afresh, so edits made elsewhere are seen at the next call. fetch()
 * and update() add the remembered path and the lock to the static get() and put(), which take no
 * lock themselves.
 */
#include "platform/runtime/IniFile.h"

#include <QFile>
#include <QSaveFile>

namespace platform {
namespace {

// Settings files are small; anything much larger is not ours and is left alone.
constexpr qint64 kMaxIniBytes = 1 << 20;

// A missing, unopenable or oversized file gives the same empty list as an empty one, so a caller
// that must tell them apart has to check first, as put() does for the size.
QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxIniBytes)
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text ending in a newline splits into one extra empty string. Keeping it would make the file
    // grow by a blank line at each put().
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Spaces inside the brackets are dropped too: "[ Main ]" gives "Main".
bool isSection(const QString& line, QString* name) {
    QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

bool isEntry(const QString& line, QString* name, QString* value) {
    QString t = line.trimmed();
    if (t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return false;
    int eq = t.indexOf(QLatin1Char('='));
    // Refuses a line without "=" and one with nothing before it. The first "=" divides, so "a=b=c"
    // is the entry "a" with the value "b=c".
    if (eq <= 0)
        return false;
    if (name)
        *name = t.left(eq).trimmed();
    if (value)
        *value = t.mid(eq + 1).trimmed();
    return true;
}

} // namespace

void IniFile::init(const QString& path) {
    std::lock_guard guard(m_lock);
    m_path = path;
}

void IniFile::kill() {
    std::lock_guard guard(m_lock);
    m_path.clear();
}

QString IniFile::path() const {
    std::lock_guard guard(m_lock);
    return m_path;
}

QString IniFile::fetch(const QString& section, const QString& entry, const QString& def) const {
    std::lock_guard guard(m_lock);
    return get(m_path, section, entry, def);
}

bool IniFile::update(const QString& section, const QString& entry, const QString& value) {
    std::lock_guard guard(m_lock);
    return put(m_path, section, entry, value);
}

// The first match wins. Lines above the first header never match, and a repeated section is
// searched as well if the earlier one lacks the entry.
QString IniFile::get(const QString& path, const QString& section, const QString& entry, const QString& def) {
    if (path.isEmpty())
        return def;
    bool inSection = false;
    for (const QString& line : readLines(path)) {
        QString name, value;
        if (isSection(line, &name))
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
        else if (inSection && isEntry(line, &name, &value) && name.compare(entry, Qt::CaseInsensitive) == 0)
            return value;
    }
    return def;
}

bool IniFile::put(const QString& path, const QString& section, const QString& entry, const QString& value) {
    if (path.isEmpty())
        return false;
    // readLines() returns no lines for an oversized file, and writing from that would replace its
    // whole content with one entry.
    QFile existing(path);
    if (existing.exists() && existing.size() > kMaxIniBytes)
        return false;
    QStringList lines = readLines(path);
    const QString newLine = entry + QLatin1Char('=') + value;
    int sectionAt = -1, insertAt = -1;
    bool inSection = false, done = false;
    for (int i = 0; i < lines.size() && !done; ++i) {
        QString name;
        if (isSection(lines[i], &name)) {
            // The next header ends the search, leaving insertAt inside the section that was found.
            if (inSection)
                break;
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                sectionAt = insertAt = i + 1;
        } else if (inSection) {
            if (isEntry(lines[i], &name, nullptr) && name.compare(entry, Qt::CaseInsensitive) == 0) {
                lines[i] = newLine;
                done = true;
            } else if (!lines[i].trimmed().isEmpty()) {
                // Moves past non-blank lines only, so a new entry lands before the blank lines
                // that separate sections. With "[A]", "x=1", "", "[B]" insertAt goes from 1 to 2,
                // and the entry goes right below "x=1".
                insertAt = i + 1;
            }
        }
    }
    if (!done) {
        if (sectionAt < 0) {
            // A blank line sets the new section off, unless the file is empty or already ends with
            // one.
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines.append(QString());
            lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
            lines.append(newLine);
        } else {
            lines.insert(insertAt, newLine);
        }
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(lines.join(QStringLiteral("\r\n")).toUtf8());
    out.write("\r\n");
    // QSaveFile remembers a failed write and makes commit() return false, so the two writes above
    // need no check of their own.
    return out.commit();
}

} // namespace platform
