#pragma once
// A folder of this user's own for the files the program puts down for a while (photographs written
// out to be shown or opened): made with mode 0700, so nobody else can list, read or plant anything in
// it, and removed with everything in it when the object goes.

#include <QString>

namespace platform::os {

class PrivateTempFolder {
public:
    // Made below runtimeDir (the session's $XDG_RUNTIME_DIR) when that is an absolute path to a
    // folder, not a link, owned by this user and closed to everyone else; otherwise made with a
    // unique name below tempDir. No folder (an empty path) when neither can be made.
    PrivateTempFolder(const QString& runtimeDir, const QString& tempDir);
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    // The folder with its closing separator; empty when none could be made.
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

} // namespace platform::os
