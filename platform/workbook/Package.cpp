#include "platform/workbook/Package.h"

#include <QFile>
#include <QFileInfo>
#include <zip.h>

namespace platform::workbook {
namespace {

// Fast deflate: the parts are XML that compresses well at any level, and the time of a large save
// goes mostly into compression.
constexpr zip_uint32_t CompressionLevel = 1;
// Parts changed in place below this size keep their position in the archive (the content types
// first, where file-type detectors look); zip_file_replace compresses at the default level.
constexpr std::size_t ReplaceInPlaceBelow = 1u << 20;

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

LoadError openError(int code) {
    switch (code) {
    case ZIP_ER_NOZIP:
        return LoadError::NotWorkbook;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_NOENT:
    case ZIP_ER_MEMORY:
        return LoadError::Unreadable;
    case ZIP_ER_ENCRNOTSUPP:
        return LoadError::Encrypted;
    default:
        return LoadError::Damaged;
    }
}

QString zipErrorText(zip_error_t* error) {
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = zipErrorText(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace

Package::Package() = default;

Package::~Package() {
    closeFiles();
    if (m_zip)
        zip_discard(m_zip);
}

void Package::closeFiles() {
    for (Entry& e : m_entries)
        if (e.file) {
            std::fclose(e.file);
            e.file = nullptr;
        }
}

void Package::openEmpty() {
    m_entries.clear();
    m_byName.clear();
}

LoadError Package::open(const QString& path, const ReadLimits& limits) {
    {
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            return LoadError::Unreadable;
        const QByteArray head = file.read(8);
        if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
            return LoadError::Encrypted;
        if (!head.startsWith("PK"))
            return LoadError::NotWorkbook;
    }
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CHECKCONS, &code);
    if (!za) // a file that starts as a zip but has no readable directory is a damaged one
        return code == ZIP_ER_NOZIP ? LoadError::Damaged : openError(code);
    auto fail = [&](LoadError e) {
        zip_discard(za);
        m_entries.clear();
        m_byName.clear();
        return e;
    };
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0)
        return fail(LoadError::Damaged);
    if (std::uint64_t(count) > limits.maxEntries)
        return fail(LoadError::TooLarge);
    std::uint64_t total = 0;
    m_entries.clear();
    m_byName.clear();
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
            return fail(LoadError::Damaged);
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return fail(LoadError::Encrypted);
        total += st.size;
        if (st.size > limits.maxTotalSize || total > limits.maxTotalSize)
            return fail(LoadError::TooLarge);
        const std::uint64_t compressed = st.comp_size ? st.comp_size : 1;
        if (st.size >= limits.ratioFloor && st.size / compressed > limits.maxRatio)
            return fail(LoadError::TooLarge);
        Entry e;
        e.name = st.name;
        e.index = i;
        if (!m_byName.emplace(lower(e.name), m_entries.size()).second)
            return fail(LoadError::Damaged); // two parts of one name: which one counts is unclear
        m_entries.push_back(std::move(e));
    }
    m_zip = za;
    m_path = path;
    return LoadError::None;
}

Package::Entry* Package::find(const std::string& name) {
    auto it = m_byName.find(lower(name));
    if (it == m_byName.end() || m_entries[it->second].removed)
        return nullptr;
    return &m_entries[it->second];
}

const Package::Entry* Package::find(const std::string& name) const {
    return const_cast<Package*>(this)->find(name);
}

bool Package::contains(const std::string& name) const {
    return find(name) != nullptr;
}

Package::Entry& Package::entryFor(const std::string& name) {
    auto it = m_byName.find(lower(name));
    if (it != m_byName.end()) {
        Entry& e = m_entries[it->second];
        e.removed = false;
        return e;
    }
    m_byName.emplace(lower(name), m_entries.size());
    Entry e;
    e.name = name;
    m_entries.push_back(std::move(e));
    return m_entries.back();
}

std::optional<std::string> Package::read(const std::string& name, LoadError* error) const {
    if (error)
        *error = LoadError::None;
    const Entry* e = find(name);
    if (!e)
        return std::nullopt;
    if (e->content)
        return e->content;
    auto damaged = [&]() -> std::optional<std::string> {
        if (error)
            *error = LoadError::Damaged;
        return std::nullopt;
    };
    if (e->file || e->index < 0 || !m_zip)
        return damaged();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, zip_uint64_t(e->index), 0, &st) != 0)
        return damaged();
    zip_file_t* zf = zip_fopen_index(m_zip, zip_uint64_t(e->index), 0);
    if (!zf)
        return damaged();
    std::string data;
    data.resize(std::size_t(st.size));
    std::uint64_t got = 0;
    while (got < st.size) {
        const zip_int64_t n = zip_fread(zf, data.data() + got, st.size - got);
        if (n <= 0)
            break;
        got += std::uint64_t(n);
    }
    char extra;
    // Reading past the declared size must give the end of the entry; that is also where libzip
    // checks the CRC.
    const bool whole = got == st.size && zip_fread(zf, &extra, 1) == 0;
    zip_fclose(zf);
    if (!whole)
        return damaged();
    return data;
}

void Package::write(const std::string& name, std::string content) {
    Entry& e = entryFor(name);
    if (e.file) {
        std::fclose(e.file);
        e.file = nullptr;
    }
    e.content = std::move(content);
}

void Package::writeFile(const std::string& name, std::FILE* file) {
    Entry& e = entryFor(name);
    if (e.file)
        std::fclose(e.file);
    e.content.reset();
    std::fflush(file);
    std::rewind(file); // libzip reads the file from where it stands
    e.file = file;
}

void Package::remove(const std::string& name) {
    if (Entry* e = find(name)) {
        e->removed = true;
        e->content.reset();
        if (e->file) {
            std::fclose(e->file);
            e->file = nullptr;
        }
    }
}

bool Package::save(const QString& path, QString* error) {
    if (m_done) {
        if (error)
            *error = QStringLiteral("the workbook was saved already");
        return false;
    }
    m_done = true;
    bool same = false;
    if (m_zip) {
        const QFileInfo target(path), source(m_path);
        same = target.exists() && source.exists() && target.canonicalFilePath() == source.canonicalFilePath();
    }
    return same ? saveInPlace(error) : saveFresh(path, error);
}

namespace {

zip_source_t* sourceFor(zip_t* za, std::string* content, std::FILE** file) {
    if (content)
        return zip_source_buffer(za, content->data(), content->size(), 0);
    zip_source_t* src = zip_source_filep(za, *file, 0, -1);
    if (src)
        *file = nullptr; // the source closes it
    return src;
}

} // namespace

bool Package::saveInPlace(QString* error) {
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        zip_discard(m_zip);
        m_zip = nullptr;
        closeFiles();
        return false;
    };
    for (Entry& e : m_entries) {
        if (e.removed) {
            if (e.index >= 0 && zip_delete(m_zip, zip_uint64_t(e.index)) != 0)
                return fail(zipErrorText(zip_get_error(m_zip)));
            continue;
        }
        if (!e.changed())
            continue;
        zip_source_t* src = sourceFor(m_zip, e.content ? &*e.content : nullptr, &e.file);
        if (!src)
            return fail(zipErrorText(zip_get_error(m_zip)));
        zip_int64_t index = -1;
        if (e.index >= 0 && e.content && e.content->size() < ReplaceInPlaceBelow) {
            if (zip_file_replace(m_zip, zip_uint64_t(e.index), src, 0) == 0)
                index = e.index;
        } else {
            if (e.index >= 0 && zip_delete(m_zip, zip_uint64_t(e.index)) != 0) {
                zip_source_free(src);
                return fail(zipErrorText(zip_get_error(m_zip)));
            }
            index = zip_file_add(m_zip, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        }
        if (index < 0) {
            zip_source_free(src);
            return fail(zipErrorText(zip_get_error(m_zip)));
        }
        zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, CompressionLevel);
    }
    if (zip_close(m_zip) != 0)
        return fail(zipErrorText(zip_get_error(m_zip)));
    m_zip = nullptr;
    return true;
}

bool Package::saveFresh(const QString& path, QString* error) {
    int code = 0;
    zip_t* dst = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!dst) {
        if (error)
            *error = zipErrorText(code);
        closeFiles();
        return false;
    }
    auto fail = [&]() {
        if (error)
            *error = zipErrorText(zip_get_error(dst));
        zip_discard(dst);
        closeFiles();
        return false;
    };
    for (Entry& e : m_entries) {
        if (e.removed)
            continue;
        zip_source_t* src = nullptr;
        const bool changed = e.changed();
        if (changed)
            src = sourceFor(dst, e.content ? &*e.content : nullptr, &e.file);
        else if (m_zip && e.index >= 0)
            src = zip_source_zip(dst, m_zip, zip_uint64_t(e.index), 0, 0, -1); // copied as it is
        else
            continue;
        if (!src)
            return fail();
        const zip_int64_t index = zip_file_add(dst, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            return fail();
        }
        if (changed) // untouched parts keep their compressed data
            zip_set_file_compression(dst, zip_uint64_t(index), ZIP_CM_DEFLATE, CompressionLevel);
    }
    if (zip_close(dst) != 0)
        return fail();
    if (m_zip) {
        zip_discard(m_zip);
        m_zip = nullptr;
    }
    return true;
}

} // namespace platform::workbook
