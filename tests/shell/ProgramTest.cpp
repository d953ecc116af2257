// The program from its entry point: started in an empty folder offscreen, its frame looked at in
// English and in Spanish and closed as the user closes it. Afterwards the folder holds the database
// with the Config table only, and the settings file with the frame's position.
//
// The program runs in a child process (this executable with --run-program), since ProgramEntry makes
// and ends the application object itself. The child reports what its frame shows on its standard
// output; with KESTROVA_SCREENSHOTS=<folder> it also saves pictures of the frame and its open menus.

#include "platform/runtime/IniFile.h"
#include "shell/LanguageTranslator.h"
#include "shell/StartApplication.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <cstdio>
#include <sqlite3.h>

namespace {

// Has to be the first argument, since main() compares only argv[1] with it; kWithLists may follow
// at any later place.
constexpr char kRunProgram[] = "--run-program";
constexpr char kWithLists[] = "--with-lists";
// The first look plus 200 repeats 10 ms apart give the frame at least two seconds to appear before
// the child gives up.
constexpr int kLookRounds = 200;

// ---- the child: the program itself ----------------------------------------------------------------

void report(const QString& key, const QString& value) {
    // One line per fact: key, tab, value. The parent splits at line ends and then at the first
    // tab, so a key must hold no tab and a value no line break.
    const QByteArray line = (key + QLatin1Char('\t') + value + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
}

// Gives null both when there is no window named "Main" and when it exists but is not visible yet,
// so the caller waits in either case.
QMainWindow* findFrame() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<QMainWindow*>(w);
            frame && frame->objectName() == QLatin1String("Main"))
            return frame->isVisible() ? frame : nullptr;
    return nullptr;
}

// The frame's picture with a menu (and a submenu) drawn open over it, as the user sees it.
void saveWithMenus(QMainWindow* frame, const QList<QMenu*>& menus, const QString& path) {
    // grab() renders the frame's own widgets only. An open menu is a window of its own, so each
    // one is grabbed separately and painted at its screen position turned into frame coordinates.
    // The list order is the stacking order: a submenu comes after its parent.
    QPixmap picture = frame->grab();
    QPainter painter(&picture);
    for (QMenu* menu : menus) {
        const QPixmap shown = menu->grab();
        painter.drawPixmap(frame->mapFromGlobal(menu->pos()), shown);
    }
    // The painter must let go of the pixmap before it is saved.
    painter.end();
    picture.save(path);
}

// popup() returns at once, where exec() would block in a loop of its own. The events processed
// afterwards let the menu show itself before its picture or its item positions are taken.
void openAt(QMenu* menu, const QPoint& globalPos) {
    menu->popup(globalPos);
    QCoreApplication::processEvents();
}

void screenshots(QMainWindow* frame, const QString& folder, const QString& language) {
    QDir().mkpath(folder);
    frame->grab().save(QDir(folder).filePath(QStringLiteral("frame-%1.png").arg(language)));
    QMenuBar* bar = frame->menuBar();
    auto menu = [frame](const char* name) { return frame->findChild<QMenu*>(QString::fromLatin1(name)); };
    // Screen position of the lower left corner of the menu's title in the menu bar, where a click
    // would drop the menu.
    auto below = [bar](QMenu* m) {
        return bar->mapToGlobal(bar->actionGeometry(m->menuAction()).bottomLeft());
    };
    // The file names use name + 1 to leave out the question mark: "?FILEMENU" in English becomes
    // menu-en-FILEMENU.png.
    for (const char* name : {"?FILEMENU", "?MENU1"}) {
        QMenu* m = menu(name);
        openAt(m, below(m));
        saveWithMenus(frame, {m},
                      QDir(folder).filePath(
                          QStringLiteral("menu-%1-%2.png").arg(language, QString::fromLatin1(name + 1))));
        m->hide();
    }
    QMenu* operations = menu("?MENU2");
    QMenu* databases = menu("?BROWSEMENU");
    // The parent menu is opened first and stays open, because the submenu is placed at the top
    // right corner of its item in the laid-out parent.
    openAt(operations, below(operations));
    const QRect item = operations->actionGeometry(databases->menuAction());
    openAt(databases, operations->mapToGlobal(item.topRight()));
    saveWithMenus(frame, {operations, databases},
                  QDir(folder).filePath(QStringLiteral("menu-%1-DATABASES.png").arg(language)));
    databases->hide();
    operations->hide();
}

// Runs inside the program's event loop. Until the frame is visible it sets a timer for the next
// round and returns, so the program can go on starting; after the last round it ends the loop with
// code 2, which the parent's exit code check turns into a failure. Once the frame is there, it
// reports, flushes, takes pictures if asked, and closes the frame.
void lookAndClose(int round) {
    QMainWindow* frame = findFrame();
    if (!frame) {
        if (round < kLookRounds)
            QTimer::singleShot(10, [round] { lookAndClose(round + 1); });
        else
            QApplication::exit(2);
        return;
    }
    // What the frame shows once its layouts have taken the requests posted while it opened.
    QCoreApplication::sendPostedEvents();
    report(QStringLiteral("title"), frame->windowTitle());
    // Only objects whose name starts with a question mark are reported; menus and actions without
    // such a name are passed over, as are separators below.
    for (QMenu* m : frame->findChildren<QMenu*>())
        if (m->objectName().startsWith(QLatin1Char('?')))
            report(QStringLiteral("menu ") + m->objectName(), m->title());
    for (QAction* a : frame->findChildren<QAction*>()) {
        const QString name = a->objectName();
        if (!name.startsWith(QLatin1Char('?')) || a->isSeparator())
            continue;
        report(QStringLiteral("text ") + name, a->text());
        report(QStringLiteral("message ") + name, a->statusTip());
        report(QStringLiteral("tip ") + name, a->toolTip());
        // Sent for checkable actions alone, as "1" or "0"; this is how the test sees which
        // language item is ticked.
        if (a->isCheckable())
            report(QStringLiteral("checked ") + name,
                   a->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // actions() keeps the order of the buttons, so the joined names check order as well as
    // presence. Entries without a name are left out.
    if (auto* toolbar = frame->findChild<QToolBar*>(QStringLiteral("?TOOLBAR1"))) {
        QStringList names;
        for (QAction* a : toolbar->actions())
            if (!a->objectName().isEmpty())
                names.append(a->objectName());
        report(QStringLiteral("toolbar"), names.join(QLatin1Char(',')));
    }
    // An entry that exists but is not visible reports "(hidden)", which cannot match the address
    // the test expects.
    if (auto* web = frame->findChild<QLineEdit*>(QStringLiteral("?LOC:WEB")))
        report(QStringLiteral("web"), web->isVisible() ? web->text() : QStringLiteral("(hidden)"));
    if (auto* zone = frame->statusBar()->findChild<QLabel*>(QStringLiteral("StatusZone3")))
        report(QStringLiteral("zone3"), zone->text());
    // Standard output is a pipe here and therefore buffered; flushing hands the report over before
    // the pictures and the closing begin.
    std::fflush(stdout);

    const QString folder = qEnvironmentVariable("KESTROVA_SCREENSHOTS");
    if (!folder.isEmpty())
        screenshots(frame, folder,
                    LanguageIs(QStringLiteral("English")) ? QStringLiteral("en") : QStringLiteral("es"));
    // The close box.
    frame->close();
}

void lookWhenShown() {
    // The zero timer puts the first look off until events are being processed, since this routine
    // runs while the application object is still being constructed.
    QTimer::singleShot(0, [] { lookAndClose(0); });
}

// Nothing here may create an application object, because ProgramEntry makes its own. The look is
// therefore hooked in beforehand and control passes to ProgramEntry, whose result becomes the
// child's exit code.
int runProgram(int argc, char** argv) {
    ListProcedures lists;
    // With lists the toolbar shows every button enabled, as it will once the lists are built.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], kWithLists) == 0) {
            // The six procedures do nothing; they only have to be present.
            auto none = [](platform::ThreadContext&) {};
            lists = {none, none, none, none, none, none};
        }
    }
    // Must come before ProgramEntry: Qt calls the registered routine from the constructor of the
    // application object.
    qAddPreRoutine(lookWhenShown);
    return ProgramEntry(argc, argv, lists);
}

// ---- the test ---------------------------------------------------------------------------------------

QStringList tablesOf(const QString& path) {
    QStringList names;
    sqlite3* db = nullptr;
    // Opened read-only and without the create flag, so a missing database is not made by looking
    // for it. The open then fails and the list stays empty, which the caller's comparison reports.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1,
                               &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                names.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        }
        // Finalizing comes before closing, as sqlite3_close refuses a connection with open
        // statements. If the prepare failed, st is null and this does nothing.
        sqlite3_finalize(st);
    }
    // Also needed after a failed open, since SQLite usually hands out a handle even then.
    sqlite3_close(db);
    return names;
}

} // namespace

// Each data row is one complete run of the program in a fresh folder of its own.
class ProgramTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsAndCloses_data();
    void startsAndCloses();
};

void ProgramTest::startsAndCloses_data() {
    QTest::addColumn<QString>("language"); // empty: no settings file
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("shown"); // "key=value" lines the frame must report
    // The title is a translated name followed by 25 blanks and a text that is the same in both
    // languages.
    const QString suffix = QString(25, QLatin1Char(' ')) +
                           QStringLiteral("Personal inventory of firearms and accessories  Version 20240502");
    // Without a settings file the program must come up in English, with the English item checked.
    QTest::newRow("English, no settings file")
        << QString() << QStringLiteral("Kestrova - Personal Inventory") + suffix
        << QStringList{"menu ?FILEMENU=&File",
                       "text ?PRINTSETUP=&Print Setup ...",
                       "text ?EXIT=E&xit",
                       "message ?EXIT=Exit this application",
                       "menu ?MENU2=Operations",
                       "menu ?BROWSEMENU=&Databases",
                       "text ?BROWSECALIBER=Sizes / Calibers",
                       "menu ?MENU1=Help",
                       "text ?BACKUPITEM=Backup",
                       "tip ?BUTTON1=Inventory List",
                       "tip ?BUTTON1:9=Size or Claiber",
                       "tip ?CONTACT:2=Help",
                       "checked ?ENGLISH=1",
                       "checked ?SPANISH=0",
                       "web=www.kestrova.com"};
    // The exit message, the ?BUTTON1:9 tip and the web address are expected exactly as in the
    // English row; the other listed texts change with the language.
    QTest::newRow("Spanish") << QStringLiteral("Spanish")
                             << QStringLiteral("Kestrova - Inventario Personal") + suffix
                             << QStringList{"menu ?FILEMENU=&Archivo",
                                            "text ?PRINTSETUP=&Impresora ...",
                                            "text ?EXIT=&Salir",
                                            "message ?EXIT=Exit this application",
                                            "menu ?MENU2=Operaciones",
                                            "menu ?BROWSEMENU=&Base de Datos",
                                            "text ?BROWSECALIBER=Tamaños / Calibres",
                                            "menu ?MENU1=Ayuda",
                                            "text ?BACKUPITEM=Copia de seguridad",
                                            "tip ?BUTTON1=Lista de Inventario",
                                            "tip ?BUTTON1:9=Size or Claiber",
                                            "tip ?CONTACT:2=Ayuda",
                                            "checked ?ENGLISH=0",
                                            "checked ?SPANISH=1",
                                            "web=www.kestrova.com"};
}

void ProgramTest::startsAndCloses() {
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QStringList, shown);
    testsupport::TempFolder folder;
    const QString ini = folder.file(QStringLiteral("Kestrova.INI"));
    // Written before the child starts, so that the language is already there when the program
    // reads its settings.
    if (!language.isEmpty())
        QVERIFY(
            platform::IniFile::put(ini, QStringLiteral("Language"), QStringLiteral("Language"), language));

    QProcess program;
    // The child creates its database and settings in its working directory, which keeps them
    // inside the temporary folder.
    program.setWorkingDirectory(folder.path());
    // Error output goes straight through to the test's own, so standard output holds the report
    // for parsing.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QString::fromLatin1(kRunProgram)};
    // Only picture runs get the lists. The checks below do not look at whether buttons are
    // enabled, so they hold either way.
    if (!qEnvironmentVariableIsEmpty("KESTROVA_SCREENSHOTS"))
        arguments.append(QString::fromLatin1(kWithLists));
    program.start(QCoreApplication::applicationFilePath(), arguments);
    QVERIFY(program.waitForStarted());
    // A safety net for a frame that never closes, far beyond any normal run.
    QVERIFY2(program.waitForFinished(240000), "the program did not end");
    // A crash shows in the exit status, while a frame that never appeared shows as exit code 2.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    QMap<QString, QString> reported;
    const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // Lines without a tab, or with nothing before it, are ignored, such as the empty piece
        // after the last line end. If a key comes twice, the later value replaces the earlier.
        if (tab > 0)
            reported.insert(line.left(tab), line.mid(tab + 1));
    }
    QCOMPARE(reported.value(QStringLiteral("title")), title);
    for (const QString& expected : shown) {
        // Split at the first equals sign: "text ?EXIT=E&xit" gives the key "text ?EXIT" and the
        // value "E&xit".
        const qsizetype eq = expected.indexOf(QLatin1Char('='));
        const QString key = expected.left(eq);
        // value() returns an empty string for an unknown key, so presence is checked first and the
        // failure names the missing key.
        QVERIFY2(reported.contains(key), qPrintable(key));
        QCOMPARE(reported.value(key), expected.mid(eq + 1));
    }
    QCOMPARE(
        reported.value(QStringLiteral("toolbar")),
        QStringLiteral(
            "?BUTTON1,?BUTTON1:5,?BUTTON1:2,?BUTTON1:6,?BUTTON1:9,?BUTTON1:3,?BACKUP,?CONTACT,?CONTACT:2"));
    // Only has to show something; its text is not compared.
    QVERIFY(!reported.value(QStringLiteral("zone3")).isEmpty());

    // Read after the child has ended. The list must match exactly, so any further table fails the
    // test as much as a missing one.
    QCOMPARE(tablesOf(folder.file(QStringLiteral("sqlite.db"))), QStringList{QStringLiteral("config")});
    platform::IniFile settings(ini);
    // The width itself may vary; that it was stored shows the position was saved on closing.
    QVERIFY(!settings.fetch(QStringLiteral("Main"), QStringLiteral("Width")).isEmpty());
    // In the row without a settings file, language is empty, so the run must not have stored a
    // language; in the Spanish row the entry must have survived.
    QCOMPARE(settings.fetch(QStringLiteral("Language"), QStringLiteral("Language")), language);
}

int main(int argc, char** argv) {
    // Decided before any application object exists, as the child's is made by ProgramEntry.
    if (argc > 1 && qstrcmp(argv[1], kRunProgram) == 0)
        return runProgram(argc, argv);
    // The parent shows no widgets and needs just the core application, for its own path and for
    // running the child.
    QCoreApplication app(argc, argv);
    ProgramTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ProgramTest.moc"
