#include "platform/os/PrivateTempFolder.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::os {
namespace {

// A folder that only this user can enter and write, reached without following a link.
bool isOwnClosedFolder(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    return ::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// A new folder of mode 0700 with a name nobody can guess, below base; empty when it cannot be made.
QString makeBelow(const QString& base) {
    if (base.isEmpty())
        return {};
    QByteArray name = QFile::encodeName(base);
    if (!name.endsWith('/'))
        name += '/';
    name += "kestrova-XXXXXX";
    if (!::mkdtemp(name.data()))
        return {};
    return QFile::decodeName(name) + QLatin1Char('/');
}

} // namespace

PrivateTempFolder::PrivateTempFolder(const QString& runtimeDir, const QString& tempDir) {
    if (isOwnClosedFolder(runtimeDir))
        m_path = makeBelow(runtimeDir);
    if (m_path.isEmpty())
        m_path = makeBelow(tempDir);
}

PrivateTempFolder::~PrivateTempFolder() {
    // Links inside are removed as links: what they point to stays.
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

} // namespace platform::os
