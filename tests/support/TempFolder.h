#pragma once
// Gives a test its own empty current folder, so that "sqlite.db" and "Kestrova.INI" are its own.
// The previous current folder comes back, and the folder is removed, when the object goes.

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

} // namespace testsupport
