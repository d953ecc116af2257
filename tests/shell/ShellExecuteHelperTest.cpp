/*
 * Checks what ShellExecuteHelper returns for a name and what it passes on to be opened. Each test
 * makes a temporary folder, sets up FakeShellCommands on it with the file types that have a
 * program, writes the files it needs and then makes the call. An empty result text means the name
 * was opened, and the fake's recorded arguments show with what. The fake has to be in place before
 * the call, since the checks read the opening from it.
 */
#include "shell/ShellExecuteHelper.h"
#include "tests/os/FakeShellCommands.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

void writeFile(const QString& path, const QByteArray& data) {
    // Creates missing parent folders first, which the long names with a slash in them rely on.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

class ShellExecuteHelperTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resultTexts_data();
    void resultTexts();
    void trailingBlanksAreDropped();
    void aLongNameIsCutTo255Characters();
    void theCutNeverSplitsACharacter();
};

void ShellExecuteHelperTest::resultTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("opened"); // what the opener gets; "" when not run

    QTest::newRow("missing help document") << "KestrovaHelp.pdf"
                                           << "File not found"
                                           << "";
    // Differs from the row above in that the folder is missing too: no test file is written under
    // docs, and the text names the path instead of the file.
    QTest::newRow("missing folder") << "docs/KestrovaHelp.pdf"
                                    << "Path not found"
                                    << "";
    // This file does exist, but the fake is set up for application/pdf only.
    QTest::newRow("no associated program") << "archive.kestrova-unknown"
                                           << "No program associated with this file"
                                           << "";
    QTest::newRow("help document") << "Manual.pdf"
                                   << ""
                                   << "Manual.pdf";
    QTest::newRow("contact page") << "https://www.example.com/contact"
                                  << ""
                                  << "https://www.example.com/contact";
}

void ShellExecuteHelperTest::resultTexts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, opened);
    testsupport::TempFolder folder;
    testsupport::FakeShellCommands commands(folder.path(), {"application/pdf"});
    writeFile(folder.file("Manual.pdf"), "%PDF-1.4\n%%EOF\n");
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    writeFile(folder.file("archive.kestrova-unknown"), QByteArray("\x00\x01\x02\xff", 4));

    QCOMPARE(ShellExecuteHelper(0, name), text);
    if (opened.isEmpty()) {
        QVERIFY(!commands.opened());
    } else {
        // A name with a colon is a web address and must arrive unchanged; any other must arrive as
        // the file's path in the folder.
        const QString expected = opened.contains(':') ? opened : folder.file(opened);
        QCOMPARE(commands.openedArguments(), QStringList{expected});
    }
}

void ShellExecuteHelperTest::trailingBlanksAreDropped() {
    testsupport::TempFolder folder;
    testsupport::FakeShellCommands commands(folder.path(), {"application/pdf"});
    writeFile(folder.file("KestrovaHelp.pdf"), "%PDF-1.4\n%%EOF\n");

    // The five blanks must be gone before the file is looked up. The nonzero first argument,
    // unlike the 0 elsewhere, must make no difference to the result.
    QCOMPARE(ShellExecuteHelper(0x1234, "KestrovaHelp.pdf     "), QString());
    QCOMPARE(commands.openedArguments(), QStringList{folder.file("KestrovaHelp.pdf")});
}

void ShellExecuteHelperTest::aLongNameIsCutTo255Characters() {
    testsupport::TempFolder folder;
    testsupport::FakeShellCommands commands(folder.path(), {"text/plain"});
    // 100 + 1 + 154 = 255 characters, the longest name that is opened as it is.
    const QString name = QString(100, 'a') + "/" + QString(150, 'b') + ".txt";
    QCOMPARE(name.size(), 255);
    writeFile(folder.file(name), "text\n");

    // The added text has 25 characters, making 280. Only the first 255 name an existing file, so
    // the call succeeds only if the rest is dropped.
    QCOMPARE(ShellExecuteHelper(0, name + "-and-more-that-is-cut-off"), QString());
    QCOMPARE(commands.openedArguments(), QStringList{folder.file(name)});
}

void ShellExecuteHelperTest::theCutNeverSplitsACharacter() {
    testsupport::TempFolder folder;
    testsupport::FakeShellCommands commands(folder.path(), {"text/plain"});
    // 254 characters, then one outside the Basic Multilingual Plane (two UTF-16 units) as the 255th.
    const QString name = QString(100, 'a') + "/" + QString(153, 'b') + QString::fromUcs4(U"\U0001F600");
    writeFile(folder.file(name), "text\n");

    QCOMPARE(ShellExecuteHelper(0, name + "x"), QString());
    QCOMPARE(commands.openedArguments(), QStringList{folder.file(name)});
}

// Needs no display, as it creates a core application without widgets.
QTEST_GUILESS_MAIN(ShellExecuteHelperTest)
#include "ShellExecuteHelperTest.moc"
