#include "platform/os/ProgramPaths.h"

#include "platform/os/PrivateTempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform::os {

QString temporaryFolder() {
    // Made at the first call and removed when the program ends, as statics are destroyed.
    static const PrivateTempFolder folder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath());
    return folder.path();
}

QString programPath() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Before the application object exists the kernel still knows which file is running.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString programFolder() {
    return QFileInfo(programPath()).absolutePath();
}

} // namespace platform::os
