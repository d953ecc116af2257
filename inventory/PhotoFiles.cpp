#include "inventory/PhotoFiles.h"

#include "platform/data/Field.h"
#include "platform/os/ProgramPaths.h"
#include "platform/runtime/ThreadContext.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The thread's two byte files are distinct types, so that each is made on its first use alone.
struct OutFileSlot {
    photofile::ByteFile file;
};
struct InFileSlot {
    photofile::ByteFile file;
};

photofile::ByteFile& prepared(photofile::ByteFile& file, const QString& name) {
    if (file.BUFFER.size() != photofile::PieceSize)
        file.BUFFER = QByteArray(photofile::PieceSize, '\0');
    file.name = name;
    file.pieces = 0;
    file.option.clear();
    return file;
}

// Names come from fixed-length text fields: their trailing blanks are padding.
QString clipped(const QString& name) {
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == QLatin1Char(' '))
        --end;
    return name.left(end);
}

std::int32_t codeOf(int error) {
    switch (error) {
    case ENOENT:
        return photofile::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return photofile::PathNotFound;
    case EMFILE:
    case ENFILE:
        return photofile::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return photofile::AccessDenied;
    default:
        return photofile::FileSystemError;
    }
}

// The system call's form of a name; empty for one that it would read otherwise than it stands
// (an embedded NUL ends a path there).
QByteArray systemName(const QString& name) {
    if (name.contains(QChar(u'\0')))
        return {};
    return QFile::encodeName(name);
}

int openFile(const QByteArray& path, int flags) {
    int fd;
    do
        fd = ::open(path.constData(), flags | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Appends all of bytes, as far as the file system takes them; 0 or the error.
std::int32_t writeAll(int fd, const char* bytes, qsizetype count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(count));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return codeOf(errno);
        }
        if (written == 0)
            return photofile::FileSystemError;
        bytes += written;
        count -= written;
    }
    return photofile::NoError;
}

// Reads count bytes from offset; a file that ends before them is a failed read.
std::int32_t readAll(int fd, char* bytes, qsizetype count, off_t offset) {
    while (count > 0) {
        const ssize_t got = ::pread(fd, bytes, size_t(count), offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return codeOf(errno);
        }
        if (got == 0)
            return photofile::FileSystemError;
        bytes += got;
        count -= got;
        offset += got;
    }
    return photofile::NoError;
}

} // namespace

namespace photofile {

const ByteFile* outFile(platform::ThreadContext& ctx) {
    return ctx.hasLocal<OutFileSlot>() ? &ctx.local<OutFileSlot>().file : nullptr;
}

const ByteFile* inFile(platform::ThreadContext& ctx) {
    return ctx.hasLocal<InFileSlot>() ? &ctx.local<InFileSlot>().file : nullptr;
}

std::int64_t fileBufferBlocks(std::int64_t bytes) {
    return bytes <= 0 ? 0 : (bytes + 256) / 512;
}

QString fileBuffersOption(std::int64_t bytes) {
    return QStringLiteral("FILEBUFFERS=") + QString::number(fileBufferBlocks(bytes));
}

} // namespace photofile

std::int32_t CopyBlobToFile(platform::ThreadContext& ctx, const platform::BlobField& blob,
                            const QString& fileName) {
    const QString name = clipped(fileName);
    if (name.isEmpty())
        return photofile::NothingToCopy;
    const qsizetype size = blob.length();
    if (size == 0)
        return photofile::NoError;

    photofile::ByteFile& out = prepared(ctx.local<OutFileSlot>().file, name);
    const QByteArray path = systemName(name);
    if (path.isEmpty())
        return photofile::PathNotFound;
    // The bytes go to a new file of this user's alone (mode 0600) beside the target, which then takes
    // the target's name: whatever stood there before (a file, or a link planted to make the write land
    // elsewhere) is replaced as an entry, never written through. A write that fails leaves the target
    // as it was.
    // mkostemp creates with O_EXCL, which never follows a link.
    QByteArray scratch = QFile::encodeName(QFileInfo(name).path()) + "/.kestrova-XXXXXX";
    const int fd = ::mkostemp(scratch.data(), O_CLOEXEC);
    if (fd < 0) {
        // A file that is being created is missing only when its folder is.
        return errno == ENOENT ? photofile::PathNotFound : codeOf(errno);
    }
    out.option = photofile::fileBuffersOption(size);

    std::int32_t result = photofile::NoError;
    qsizetype position = 0;
    qsizetype remaining = size;
    while (remaining != 0) {
        const qsizetype piece = std::min<qsizetype>(photofile::PieceSize, remaining);
        const QByteArray bytes = blob.range(position, position + piece - 1);
        std::copy(bytes.begin(), bytes.end(), out.BUFFER.begin());
        ++out.pieces;
        result = writeAll(fd, out.BUFFER.constData(), piece);
        if (result != photofile::NoError)
            break;
        position += piece;
        remaining -= piece;
    }
    if (::close(fd) != 0 && result == photofile::NoError && errno != EINTR)
        result = codeOf(errno);
    if (result == photofile::NoError && ::rename(scratch.constData(), path.constData()) != 0)
        result = codeOf(errno);
    if (result != photofile::NoError)
        ::unlink(scratch.constData());
    return result;
}

std::int32_t LoadFileIntoBlob(platform::ThreadContext& ctx, platform::BlobField& blob,
                              const QString& fileName) {
    const QString name = clipped(fileName);
    if (name.isEmpty())
        return photofile::NothingToCopy;

    photofile::ByteFile& in = prepared(ctx.local<InFileSlot>().file, name);
    const QByteArray path = systemName(name);
    if (path.isEmpty())
        return photofile::PathNotFound;
    const int fd = openFile(path, O_RDONLY);
    if (fd < 0)
        return codeOf(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const std::int32_t code = codeOf(errno);
        ::close(fd);
        return code;
    }
    // A folder or a device opens for reading here, but is no file to load.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return photofile::AccessDenied;
    }
    const qsizetype size = qsizetype(info.st_size);
    if (size == 0) {
        ::close(fd);
        return photofile::NothingToCopy;
    }
    in.option = photofile::fileBuffersOption(size);
    blob.resize(size);

    std::int32_t result = photofile::NoError;
    qsizetype position = 0;
    qsizetype remaining = size;
    while (remaining != 0) {
        const qsizetype piece = std::min<qsizetype>(photofile::PieceSize, remaining);
        ++in.pieces;
        result = readAll(fd, in.BUFFER.data(), piece, off_t(position));
        if (result != photofile::NoError)
            break;
        blob.store(position, QByteArray::fromRawData(in.BUFFER.constData(), piece));
        position += piece;
        remaining -= piece;
    }
    ::close(fd);
    return result;
}

QString TempFolderPath() {
    return platform::os::temporaryFolder();
}

QString TempFileFor(const QString& storedName) {
    QString name = clipped(storedName);
    // Names stored on other systems may use either separator.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1);
    const QString folder = TempFolderPath();
    // Without the private folder there is nowhere to put it: the current folder is not a place for
    // photographs written out for a while.
    if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QChar(u'\0')))
        return {};
    return folder + name;
}
