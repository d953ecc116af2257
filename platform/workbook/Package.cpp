/*
 * Keeps the parts of a zip archive as a list of entries, found through an index of lower-case
 * names. Opening checks the directory and the declared sizes before any part is unpacked. Changes
 * are held in the entries as text or as an open file, while untouched parts stay in the source
 * archive and are read from it on demand. Saving works once: writeArchive builds a complete new
 * archive beside the target, the source is closed, and the new file then takes the target's place.
 */
#include "platform/workbook/Package.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace platform::workbook {
namespace {

// Fast deflate: the parts are XML that compresses well at any level, and the time of a large save
// goes mostly into compression.
constexpr zip_uint32_t CompressionLevel = 1;

// Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 names stay intact.
// m_byName is filled and searched with this form.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Codes not listed count as damage to the archive.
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
    // The text is copied before zip_error_fini, which may free it.
    QString text = zipErrorText(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace

Package::Package() = default;

Package::~Package() {
    closeFiles();
    // Closes the source without writing to it.
    if (m_zip)
        zip_discard(m_zip);
}

void Package::closeFiles() {
    for (Entry& e : m_entries)
        if (e.file) {
            std::fclose(e.file);
            // Cleared because save and the destructor may both come here, and a file must be
            // closed once.
            e.file = nullptr;
        }
}

void Package::openEmpty() {
    m_entries.clear();
    m_byName.clear();
}

// The first bytes are looked at before libzip is called, so that a compound file is reported as
// Encrypted and not as a bad zip. The package takes over the archive at the very end, after every
// entry has passed.
LoadError Package::open(const QString& path, const ReadLimits& limits) {
    std::uint64_t archiveSize = 0;
    {
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            return LoadError::Unreadable;
        archiveSize = std::uint64_t(file.size());
        const QByteArray head = file.read(8);
        if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
            return LoadError::Encrypted;
        if (!head.startsWith("PK"))
            return LoadError::NotWorkbook;
    }
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CHECKCONS | ZIP_RDONLY, &code);
    if (!za) // a file that starts as a zip but has no readable directory is a damaged one
        return code == ZIP_ER_NOZIP ? LoadError::Damaged : openError(code);
    // The archive is still held by the local za, so each failure from here on must discard it; the
    // entries gathered so far are dropped too.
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
    // Each entry, and all of them together, may expand to at most maxRatio times what they take in
    // the archive: a real workbook of any size passes, a bomb of any size does not.
    const std::uint64_t maxTotal = std::max(limits.ratioFloor, limits.maxRatio * archiveSize);
    // With the default limits an archive of 5,000 bytes may expand to the floor of 1,048,576
    // bytes, and one of 1,000,000 bytes to 100,000,000.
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
        // Both tests are needed: a huge st.size could make the sum wrap round to a small number,
        // but is then caught by itself.
        if (st.size > maxTotal || total > maxTotal)
            return fail(LoadError::TooLarge);
        // A compressed size of 0 counts as 1, to avoid a division by zero.
        const std::uint64_t compressed = st.comp_size ? st.comp_size : 1;
        // With the default limits, 2,000,000 bytes from 20,000 give 100 and pass; from 19,000 they
        // give 105 and are refused.
        if (st.size >= limits.ratioFloor && st.size / compressed > limits.maxRatio)
            return fail(LoadError::TooLarge);
        Entry e;
        e.name = st.name;
        e.index = i;
        // The index is the place the entry gets in the push_back below, so the two steps must stay
        // together. Names that differ just in ASCII case collide here.
        if (!m_byName.emplace(lower(e.name), m_entries.size()).second)
            return fail(LoadError::Damaged); // two parts of one name: which one counts is unclear
        m_entries.push_back(std::move(e));
    }
    // From here the destructor or save closes the archive.
    m_zip = za;
    m_limits = limits;
    return LoadError::None;
}

// A removed entry counts as absent, though its slot and its name in the index remain.
Package::Entry* Package::find(const std::string& name) {
    auto it = m_byName.find(lower(name));
    if (it == m_byName.end() || m_entries[it->second].removed)
        return nullptr;
    return &m_entries[it->second];
}

const Package::Entry* Package::find(const std::string& name) const {
    // The lookup changes nothing, so it can serve const callers.
    return const_cast<Package*>(this)->find(name);
}

bool Package::contains(const std::string& name) const {
    return find(name) != nullptr;
}

// Brings a removed entry back, or adds a new one at the end. An existing entry keeps its place and
// the spelling of its name; the caller then gives it its new content.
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

namespace {

// An entry of the opened archive, read up to its declared size; reading past it must give the end
// of the entry, which is also where libzip checks the CRC.
class ZipPartStream final : public PartStream {
public:
    // Takes over the opened entry and closes it in the destructor. It reads from the package's
    // archive, so it is for use while that archive is open.
    ZipPartStream(zip_file_t* file, std::uint64_t size) : m_file(file), m_left(size) {}
    ~ZipPartStream() override { zip_fclose(m_file); }
    long long read(char* data, std::size_t size) override {
        if (m_failed)
            return -1;
        if (m_left == 0) {
            char extra;
            // One byte beyond the declared size is asked for: 1 means the entry is longer than
            // declared, a negative result a failed check. m_ended keeps later calls from asking
            // again.
            if (!m_ended && zip_fread(m_file, &extra, 1) != 0)
                m_failed = true;
            m_ended = true;
            return m_failed ? -1 : 0;
        }
        // An entry that ends early counts as damaged. So would a request for 0 bytes while some
        // are left, so callers must ask for at least one until then.
        const zip_int64_t n = zip_fread(m_file, data, std::min<std::uint64_t>(size, m_left));
        if (n <= 0) {
            m_failed = true;
            return -1;
        }
        m_left -= std::uint64_t(n);
        return n;
    }

private:
    zip_file_t* m_file;
    std::uint64_t m_left;
    bool m_failed = false;
    bool m_ended = false;
};

class MemoryPartStream final : public PartStream {
public:
    explicit MemoryPartStream(std::string data) : m_data(std::move(data)) {}
    // Gives 0 once all is read, the same sign of the end as the archive's stream.
    long long read(char* data, std::size_t size) override {
        const std::size_t n = std::min(size, m_data.size() - m_at);
        std::memcpy(data, m_data.data() + m_at, n);
        m_at += n;
        return (long long)n;
    }

private:
    std::string m_data;
    std::size_t m_at = 0;
};

} // namespace

// Opens an entry that is still in the source archive. The size is tested before the entry is
// opened, and error is set on failure alone. An entry replaced by writeFile cannot be read back
// and gives Damaged.
std::unique_ptr<PartStream> Package::openStored(const Entry& e, std::uint64_t maxSize, std::uint64_t* size,
                                                LoadError* error) const {
    zip_stat_t st;
    zip_stat_init(&st);
    zip_file_t* zf = nullptr;
    if (!e.file && e.index >= 0 && m_zip && zip_stat_index(m_zip, zip_uint64_t(e.index), 0, &st) == 0) {
        if (st.size > maxSize) {
            if (error)
                *error = LoadError::TooLarge;
            return nullptr;
        }
        zf = zip_fopen_index(m_zip, zip_uint64_t(e.index), 0);
    }
    if (!zf) {
        if (error)
            *error = LoadError::Damaged;
        return nullptr;
    }
    if (size)
        *size = st.size;
    return std::make_unique<ZipPartStream>(zf, st.size);
}

// A null result with error None means there is no such part; with another value, that it could not
// be opened. Changed content is copied into the stream, so a later write does not affect it.
std::unique_ptr<PartStream> Package::stream(const std::string& name, LoadError* error) const {
    if (error)
        *error = LoadError::None;
    const Entry* e = find(name);
    if (!e)
        return nullptr;
    if (e->content)
        return std::make_unique<MemoryPartStream>(*e->content);
    // No limit on the size, because a streamed part need not be held whole.
    return openStored(*e, UINT64_MAX, nullptr, error);
}

std::optional<std::string> Package::read(const std::string& name, LoadError* error) const {
    if (error)
        *error = LoadError::None;
    const Entry* e = find(name);
    if (!e)
        return std::nullopt;
    if (e->content)
        return e->content;
    std::uint64_t size = 0;
    // The size is held to maxInMemory here, before the string for it is allocated.
    std::unique_ptr<PartStream> in = openStored(*e, m_limits.maxInMemory, &size, error);
    if (!in)
        return std::nullopt;
    std::string data;
    data.resize(std::size_t(size));
    std::size_t got = 0;
    for (;;) {
        // When all bytes are in, the loop calls once more with a length of 0. That call makes the
        // stream check the end of the entry, and data is returned only if it gives 0.
        const long long n = in->read(data.data() + got, data.size() - got);
        if (n <= 0) {
            if (n == 0 && got == data.size())
                return data;
            break;
        }
        got += std::size_t(n);
    }
    if (error)
        *error = LoadError::Damaged;
    return std::nullopt;
}

// Replaces whatever the part held, including a file from writeFile, and creates the part if there
// is none.
void Package::write(const std::string& name, std::string content) {
    Entry& e = entryFor(name);
    if (e.file) {
        std::fclose(e.file);
        e.file = nullptr;
    }
    e.content = std::move(content);
}

// Takes over the open file: it is closed when the part is replaced or removed, by closeFiles, or
// by libzip once the archive is written.
void Package::writeFile(const std::string& name, std::FILE* file) {
    Entry& e = entryFor(name);
    if (e.file)
        std::fclose(e.file);
    e.content.reset();
    // Text still in the stream's buffer must reach the file before it is read.
    std::fflush(file);
    std::rewind(file); // libzip reads the file from where it stands
    e.file = file;
}

void Package::remove(const std::string& name) {
    if (Entry* e = find(name)) {
        // Marked and not erased, since erasing would shift the positions held in m_byName. Unsaved
        // content is released at once.
        e->removed = true;
        e->content.reset();
        if (e->file) {
            std::fclose(e->file);
            e->file = nullptr;
        }
    }
}

namespace {

zip_source_t* sourceFor(zip_t* za, std::string* content, std::FILE** file) {
    // The final 0 leaves the buffer with the entry. libzip reads it when the archive is closed, so
    // the content must stay unchanged until then.
    if (content)
        return zip_source_buffer(za, content->data(), content->size(), 0);
    zip_source_t* src = zip_source_filep(za, *file, 0, -1);
    if (src)
        *file = nullptr; // the source closes it
    return src;
}

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The file a path finally names, through any symbolic links (which may lead to a file yet to be made).
QString linkTarget(const QString& path) {
    QString p = path;
    // A rename onto a link would replace the link itself, so the links are followed first. The
    // count ends the walk in a loop of links.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(p);
        if (!info.isSymLink())
            return p;
        p = info.symLinkTarget();
    }
    return p; // a loop: the save fails on it with the system's reason
}

bool syncFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // fsync flushes the data of the file whichever descriptor wrote it, so a new one opened for
    // reading will do.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Writes the content of from over the file at to, in place.
bool copyOver(const QByteArray& from, const QByteArray& to, int* code) {
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *code = errno;
        return false;
    }
    // The old content is gone from this call on. The file must exist already, as there is no
    // O_CREAT.
    const int out = ::open(to.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        *code = errno;
        ::close(in);
        return false;
    }
    std::vector<char> buf(1u << 20);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // A write may take less than it is given: if 1,000,000 of 1,048,576 bytes are taken, the
        // next round offers the other 48,576.
        for (ssize_t done = 0; done < n && ok;) {
            const ssize_t w = ::write(out, buf.data() + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
        if (!ok)
            break;
    }
    if (!ok)
        *code = errno;
    if (ok && ::fsync(out) != 0) {
        *code = errno;
        ok = false;
    }
    ::close(in);
    // Closing can report a write that failed late. An earlier error is kept, as it tells more.
    if (::close(out) != 0 && ok) {
        *code = errno;
        ok = false;
    }
    return ok;
}

} // namespace

// Up to the rename or the copy the target is untouched, so a failure before that leaves the old
// workbook as it was.
bool Package::save(const QString& path, QString* error) {
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        closeFiles();
        return false;
    };
    if (m_done)
        return fail(QStringLiteral("the workbook was saved already"));
    // Set before the work starts, so a failed save cannot be repeated either: its files are closed
    // and the source archive may be gone.
    m_done = true;

    const QByteArray target = QFile::encodeName(linkTarget(path));
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    // ENOENT means a new file; another error, such as a folder that may not be entered, ends the
    // save.
    if (!exists && errno != ENOENT)
        return fail(systemError(errno));
    if (exists && !S_ISREG(old.st_mode))
        return fail(QStringLiteral("it is not a plain file"));
    // What a normal write would refuse is refused here, before anything is written.
    if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        return fail(systemError(errno));

    // The new archive, complete beside the target before the target changes.
    const qsizetype slash = target.lastIndexOf('/');
    // A short name of its own: the target's name may already be nearly as long as a name can be.
    QByteArray temp = (slash >= 0 ? target.left(slash + 1) : QByteArray()) + ".~workbook.XXXXXX";
    // Creates the file and puts its unique name into temp. Just the name is used from here, as
    // libzip opens by path. Lying in the target's folder, it can be renamed without crossing file
    // systems.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(systemError(errno));
    ::close(fd);
    // To be used instead of fail once the temporary file exists. The caller's error text is made
    // before unlink can change errno.
    auto discardTemp = [&](const QString& text) {
        ::unlink(temp.constData());
        return fail(text);
    };
    // Sets error itself, so fail, which would overwrite the text, is not called.
    if (!writeArchive(temp.toStdString(), error)) {
        ::unlink(temp.constData());
        closeFiles();
        return false;
    }
    if (m_zip) { // the source is read whole by now; the target may be written over
        zip_discard(m_zip);
        m_zip = nullptr;
    }
    if (exists) {
        // The mask drops the file type and keeps the permission bits: 0100644 gives 0644.
        if (::chmod(temp.constData(), old.st_mode & 07777) != 0)
            return discardTemp(systemError(errno));
        // The owner where this process may give it (root); otherwise at least the group, if it may.
        if (::chown(temp.constData(), old.st_uid, old.st_gid) != 0 &&
            ::chown(temp.constData(), uid_t(-1), old.st_gid) != 0) {
            // The file becomes this user's own, as any other program's save would make it.
        }
    } else {
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // the new file 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::chmod(temp.constData(), 0666 & ~mask) != 0)
            return discardTemp(systemError(errno));
    }
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on an incomplete file.
    if (!syncFile(temp))
        return discardTemp(systemError(errno));

    // A rename would give the new content to this name alone and leave the other hard links with
    // the old one, so the shared file is overwritten in place.
    if (exists && old.st_nlink > 1) {
        int code = 0;
        // The target may be half written by now, so the temporary file is kept as the one complete
        // copy.
        if (!copyOver(temp, target, &code))
            return fail(systemError(code) + QStringLiteral("; the complete workbook is kept as ") +
                        QFile::decodeName(temp));
        ::unlink(temp.constData());
        return true;
    }
    // Replaces the target in one step: a reader finds the old file or the new one.
    if (::rename(temp.constData(), target.constData()) != 0)
        return discardTemp(systemError(errno));
    return true;
}

// Adds the entries in their list order. Adding merely registers a source; the reading and
// compressing happen in zip_close, so m_zip and the changed contents must last until it returns.
bool Package::writeArchive(const std::string& tempPath, QString* error) {
    int code = 0;
    zip_t* dst = zip_open(tempPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!dst) {
        if (error)
            *error = zipErrorText(code);
        return false;
    }
    auto fail = [&]() {
        if (error)
            *error = zipErrorText(zip_get_error(dst));
        zip_discard(dst);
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
        // The archive owns the source once it has been added; after a failure it is still ours to
        // free.
        if (index < 0) {
            zip_source_free(src);
            return fail();
        }
        if (changed) // untouched parts keep their compressed data
            zip_set_file_compression(dst, zip_uint64_t(index), ZIP_CM_DEFLATE, CompressionLevel);
    }
    // When closing fails dst stays open, so fail can still take its error text and must discard
    // it.
    if (zip_close(dst) != 0)
        return fail();
    return true;
}

} // namespace platform::workbook
