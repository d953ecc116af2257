#pragma once
// Stand-ins for xdg-open and xdg-mime, written into a test's folder and installed as the shell-open
// commands while the object lives: the opener records its arguments, the MIME query answers from a
// fixed list of associated types.

#include "platform/os/ShellOpen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTest>

namespace testsupport {

class FakeShellCommands {
public:
    FakeShellCommands(const QString& folder, const QStringList& associatedTypes) {
        QDir dir(folder);
        m_record = dir.filePath(QStringLiteral("opened.args"));
        m_opener = dir.filePath(QStringLiteral("fake-xdg-open"));
        m_query = dir.filePath(QStringLiteral("fake-xdg-mime"));
        // NUL-separated, so that any argument comes back exactly; written aside and renamed, so that the
        // record appears whole.
        writeScript(m_opener,
                    QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$@\" > '%1.part'\nmv '%1.part' '%1'\n")
                        .arg(m_record));
        QString cases;
        if (!associatedTypes.isEmpty())
            cases = QStringLiteral("  %1) echo kestrova-test.desktop ;;\n")
                        .arg(associatedTypes.join(QLatin1Char('|')));
        writeScript(m_query,
                    QStringLiteral("#!/bin/sh\n[ \"$1\" = query ] && [ \"$2\" = default ] || exit 1\n"
                                   "case \"$3\" in\n%1esac\nexit 0\n")
                        .arg(cases));
        m_previous = platform::os::setShellCommands({m_opener, m_query});
    }
    ~FakeShellCommands() { platform::os::setShellCommands(m_previous); }
    FakeShellCommands(const FakeShellCommands&) = delete;
    FakeShellCommands& operator=(const FakeShellCommands&) = delete;

    QString opener() const { return m_opener; }
    QString query() const { return m_query; }

    // The arguments of the opener's run, once it has run (the opener is started detached); the record
    // is removed, ready for the next run. Empty when the opener never ran.
    QStringList openedArguments() {
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(m_record) && waited.elapsed() < 60000)
            QTest::qWait(10);
        QFile f(m_record);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QByteArray data = f.readAll();
        f.close();
        f.remove();
        if (data.endsWith('\0'))
            data.chop(1);
        QStringList args;
        for (const QByteArray& part : data.split('\0'))
            args.append(QString::fromUtf8(part));
        return args;
    }

    bool opened() const { return QFile::exists(m_record); }

private:
    static void writeScript(const QString& path, const QString& text) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QString m_record;
    QString m_opener;
    QString m_query;
    platform::os::ShellCommands m_previous;
};

} // namespace testsupport
