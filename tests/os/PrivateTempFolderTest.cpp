// The private temporary folder: where it is made, its mode, and that it goes with everything in it,
// both with its object and when the program ends.

#include "platform/os/PrivateTempFolder.h"
#include "platform/os/ProgramPaths.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using platform::os::PrivateTempFolder;

namespace {

// Started with this variable set, the test program makes the program's folder, writes a file into
// it, prints its path and ends as a program ends.
constexpr char kChildVariable[] = "KESTROVA_TEST_MAKE_TEMP_FOLDER";

// Masking with 07777 keeps the set-user, set-group and sticky bits beside the permissions, so a
// comparison with 0700 also fails on an extra special bit. The -1 for a path that cannot be
// examined equals no real mode. lstat reports on a link itself, but a path that ends in a slash is
// resolved to the folder behind it.
int modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// True when the one byte was accepted; the file is closed as the QFile goes out of scope.
bool writeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

// Qt Test runs the private slots in the order declared and calls whereItIsMade once per row of
// whereItIsMade_data.
class PrivateTempFolderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whereItIsMade_data();
    void whereItIsMade();
    void goesWithEverythingInIt();
    void goesWhenTheProgramEnds();
};

void PrivateTempFolderTest::whereItIsMade_data() {
    QTest::addColumn<QString>("runtime"); // how the runtime folder is given
    QTest::addColumn<bool>("used");
    // The one row that expects the runtime folder to be taken; in the others the folder must end
    // up in the plain temporary folder instead.
    QTest::newRow("own and closed") << "closed" << true;
    QTest::newRow("not set") << "unset" << false;
    QTest::newRow("open to others") << "open" << false;
    QTest::newRow("a link to an own closed folder") << "link" << false;
    QTest::newRow("relative") << "relative" << false;
    QTest::newRow("missing") << "missing" << false;
}

void PrivateTempFolderTest::whereItIsMade() {
    QFETCH(QString, runtime);
    QFETCH(bool, used);
    testsupport::TempFolder base;
    const QString closed = base.file(QStringLiteral("run"));
    const QString temp = base.file(QStringLiteral("tmp"));
    QVERIFY(QDir().mkdir(closed) && QDir().mkdir(temp));
    // mkdir leaves the mode to the process's umask, so the mode is set outright to give the owner
    // alone access.
    QVERIFY(QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Stays a null string in the "unset" row, which matches none of the branches.
    QString given;
    if (runtime == QLatin1String("closed")) {
        given = closed;
    } else if (runtime == QLatin1String("open")) {
        given = base.file(QStringLiteral("open"));
        QVERIFY(QDir().mkdir(given));
        // A umask would take the write bits for others away from mkdir; chmod is not subject to
        // it.
        QVERIFY(::chmod(QFile::encodeName(given).constData(), 0777) == 0);
    } else if (runtime == QLatin1String("link")) {
        given = base.file(QStringLiteral("link"));
        // The target comes first and the link's name second. The target is the folder that the
        // first row accepts, so being a link is the sole reason for refusing this one.
        QVERIFY(QFile::link(closed, given));
    } else if (runtime == QLatin1String("relative")) {
        // The same name as the closed folder, but without its parent it would be looked up from
        // the working directory.
        given = QStringLiteral("run");
    } else if (runtime == QLatin1String("missing")) {
        given = base.file(QStringLiteral("missing"));
    }

    const PrivateTempFolder folder(given, temp);
    const QString path = folder.path();
    QVERIFY(path.endsWith(QLatin1Char('/')));
    // The final slash has to go first: for "/b/run/x/" absolutePath gives "/b/run/x", the folder
    // itself, while for "/b/run/x" it gives the parent "/b/run".
    QCOMPARE(QFileInfo(path.chopped(1)).absolutePath(), used ? closed : temp);
    QCOMPARE(modeOf(path), 0700);
    // Asked without the slash, since with it the question would be about the folder a link leads
    // to.
    QVERIFY(!QFileInfo(path.chopped(1)).isSymLink());

    // Each is a folder of its own, so two programs never share one.
    const PrivateTempFolder second(given, temp);
    // An empty path would also differ from the first one, so the next check proves nothing without
    // this one.
    QVERIFY(!second.path().isEmpty());
    QVERIFY(second.path() != path);
}

void PrivateTempFolderTest::goesWithEverythingInIt() {
    testsupport::TempFolder base;
    const QString outside = base.file(QStringLiteral("outside"));
    QVERIFY(QDir().mkdir(outside));
    QVERIFY(writeFile(outside + QStringLiteral("/keep")));
    QString path;
    {
        // With no runtime folder given, base is where the folder is made. The inner block ends the
        // object's life before the checks that follow.
        const PrivateTempFolder folder(QString(), base.path());
        path = folder.path();
        QVERIFY(writeFile(path + QStringLiteral("photo.jpg")));
        QVERIFY(QDir(path).mkdir(QStringLiteral("inner")));
        QVERIFY(writeFile(path + QStringLiteral("inner/photo.png")));
        // A removal that followed this link would delete outside/keep as well.
        QVERIFY(QFile::link(outside, path + QStringLiteral("link")));
    }
    QVERIFY(!QFileInfo::exists(path));
    // A link inside went as a link: what it pointed to is still there.
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep")));

    // Nowhere to make it: no folder, and nothing to remove.
    const PrivateTempFolder none(QString(), base.file(QStringLiteral("no/such/folder")));
    QVERIFY(none.path().isEmpty());
}

void PrivateTempFolderTest::goesWhenTheProgramEnds() {
    testsupport::TempFolder runtime;
    // Closed to others, as the "own and closed" row requires; otherwise the child would make its
    // folder elsewhere.
    QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess child;
    // The child gets a copy of this process's environment with two variables changed, so that it
    // starts under the same conditions as its parent.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    // main returns 1 in the child when the folder is empty, has another mode or cannot be written
    // to, so 0 covers these checks too.
    QCOMPARE(child.exitCode(), 0);
    // Undoes the local 8-bit encoding of qPrintable and drops the newline that the child prints
    // after the path.
    const QString path = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    // The child may print the runtime folder as it was given or with its links resolved, so both
    // spellings are accepted.
    QVERIFY2(path.startsWith(QDir(runtime.path()).canonicalPath() + QLatin1Char('/')) ||
                 path.startsWith(runtime.path() + QLatin1Char('/')),
             qPrintable(path));
    QVERIFY(!QFileInfo::exists(path));
    // Hidden entries count as well, so a leftover whose name starts with a dot is noticed.
    QVERIFY(QDir(runtime.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Decided before any test runs: a child that went on to qExec would start a child of its own
    // from goesWhenTheProgramEnds.
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        const QString folder = platform::os::temporaryFolder();
        // The order matters: an empty folder name would turn the file's path into a plain
        // "photo.jpg" in the working directory.
        if (folder.isEmpty() || modeOf(folder) != 0700 || !writeFile(folder + QStringLiteral("photo.jpg")))
            return 1;
        // The path is all the child prints, as the parent takes its whole output for the path.
        // Returning from main then ends the process normally, with static destructors and exit
        // handlers run.
        std::printf("%s\n", qPrintable(folder));
        return 0;
    }
    PrivateTempFolderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PrivateTempFolderTest.moc"
