// The main frame, driven offscreen through its window object: the menus and toolbar as the frame
// builds them, the language check items, the status bar, the timer, the lists it starts, the backup,
// help and contact, the position kept in the settings file and the session end.

#include "shell/MainFrame.h"
#include "dictionary/Dictionary.h"
#include "platform/os/SessionEndAdapter.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/DayNumber.h"
#include "platform/runtime/IniFile.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "platform/runtime/ThreadContext.h"
#include "platform/ui/WindowPlacement.h"
#include "resources/Resources.h"
#include "shell/Backup.h"
#include "shell/Globals.h"
#include "shell/StartApplication.h"
#include "tests/os/FakeShellCommands.h"
#include "tests/support/ContextRun.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <vector>

using platform::ScriptedDialogs;
using platform::ThreadContext;

namespace {

// One started list as seen from inside its own context: which list ran, and the stack size, number
// and request that context had at that moment. The listStacks and sameListTwice tests compare
// these values after triggering a control.
struct ListStart {
    QString list;
    std::size_t stackSize;
    int context;
    int request;
};

// Filled in start order by the recording lists and emptied by init(), so an index such as
// g_starts[0] counts from the beginning of the current data row.
std::vector<ListStart> g_starts;

// Lists that only write down how they were started.
ListProcedures recordingLists() {
    // Each closure keeps its own copy of the name as a QString, so it stays valid after
    // recordingLists() has returned and the frame calls it later.
    auto recorder = [](const char* name) {
        return [list = QString::fromLatin1(name)](ThreadContext& ctx) {
            // The values are read while the list's context is running, because they belong to that
            // context and not to the caller.
            g_starts.push_back({list, ctx.stackSize(), ctx.number(), ctx.ThreadRequest});
        };
    };
    ListProcedures lists;
    lists.BrowseLog = recorder("BrowseLog");
    lists.BrowseType = recorder("BrowseType");
    lists.BrowseMake = recorder("BrowseMake");
    lists.BrowseModel = recorder("BrowseModel");
    lists.BrowseCaliber = recorder("BrowseCaliber");
    lists.BrowseBoughtWhere = recorder("BrowseBoughtWhere");
    return lists;
}

// Runs the event loop until done() holds, a bounded number of rounds (no clock involved).
template <class Done> bool settle(Done done) {
    // The condition is tested before each round, so one that already holds processes no events at
    // all. After 500 rounds the loop gives up instead of hanging the test run.
    for (int round = 0; round < 500 && !done(); ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Asked once more, so that a condition met by the very last round still counts as success.
    return done();
}

// A frame initialised as StartApplication's Main does it, killed when the object goes.
class OpenFrame {
public:
    // By default all six lists are supplied, which leaves every list control enabled. Language,
    // the current folder and the fixed clock must be set before this point where a test depends on
    // them, because init() runs right here.
    explicit OpenFrame(const ListProcedures& lists = recordingLists())
        : frame(std::make_unique<MainFrame>(ThreadContext::main(), lists)) {
        // Only kept here, not checked: a constructor cannot report a test failure to its caller,
        // so initAndKillSteps compares the level with 0.
        level = frame->init();
    }
    // Runs also when the test has already called kill() itself. A repeated kill only returns a
    // nonzero result, which is ignored here.
    ~OpenFrame() { frame->kill(); }
    MainFrame* operator->() const { return frame.get(); }

    // Destroyed after the destructor's body, so the frame object still exists while kill() runs.
    std::unique_ptr<MainFrame> frame;
    int level = -1;
};

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(content);
}

// A missing or unreadable file gives an empty array, the same as an empty file. Callers therefore
// compare with content that is not empty, and a file that was not copied fails the comparison.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The names of a menu's or toolbar's entries in order: a submenu by its menu's name.
QStringList entryNames(const QList<QAction*>& actions, const QToolBar* toolbar = nullptr) {
    QStringList names;
    for (QAction* a : actions) {
        // An action that opens a submenu is named through its menu, because the object name is set
        // on the QMenu.
        QString name = a->menu() ? a->menu()->objectName() : a->objectName();
        // An entry such as ?LOC:WEB is a widget placed in the toolbar. Its action has no name of
        // its own, so the name is taken from the widget.
        if (toolbar && name.isEmpty())
            if (QWidget* w = toolbar->widgetForAction(a))
                name = w->objectName();
        // Entries without a name are left out, so an unnamed action would not show up in the
        // compared lists.
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

// Lists the tables of a database file in name order. A file that is missing or is no database
// gives an empty list, so comparing with a table name also proves that the file can be read as a
// database.
QStringList tablesOf(const QString& path) {
    QStringList names;
    sqlite3* db = nullptr;
    // Opened read-only, which keeps SQLite from creating an empty database where the file is
    // missing.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1,
                               &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                names.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        // Harmless when the prepare failed, since finalizing a null statement does nothing.
        sqlite3_finalize(st);
    }
    // Called after a failed open too: SQLite usually hands out a connection even then, and it has
    // to be released.
    sqlite3_close(db);
    return names;
}

// QIcon has no comparison of its own, so both icons are drawn at 16 pixels and the images
// compared. The null check comes first because two missing icons would otherwise give equal empty
// images.
bool sameIcon(const QIcon& icon, const QString& name) {
    return !icon.isNull() && icon.pixmap(16).toImage() == kestrovaIcon(name).pixmap(16).toImage();
}

} // namespace

// Qt Test runs the private slots in the order they are declared. initTestCase() runs once, while
// init() and cleanup() surround each test and, where a _data function supplies rows, each single
// row. A _data function is not run as a test itself; it fills the table that QFETCH reads in the
// slot of the same name.
class MainFrameTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void initAndKillSteps();
    void menuStructure();
    void menuItems_data();
    void menuItems();
    void toolbarButtons_data();
    void toolbarButtons();
    void missingListsAreDisabled();
    void languageItems_data();
    void languageItems();
    void languageNotWritten();
    void unknownLanguage();
    void statusBar_data();
    void statusBar();
    void timerBroughtWithinBounds_data();
    void timerBroughtWithinBounds();
    void listStacks_data();
    void listStacks();
    void sameListTwice();
    void backupCopiesProgramFolder_data();
    void backupCopiesProgramFolder();
    void backupBesideItsData();
    void backupCancelledDialog();
    void backupCancelledCopy();
    void backupIntoItsOwnFolder();
    void backupRepeatedIntoTheSameFolder();
    void backupThatFailsSaysWhatWasNotCopied();
    void helpAndContact_data();
    void helpAndContact();
    void failureToOpenIsNoticed_data();
    void failureToOpenIsNoticed();
    void printSetup();
    void positionKeptUnderMain();
    void closePaths_data();
    void closePaths();
    void trayDoubleClickRestores();

private:
    // Both are optional so that init() can build them anew for each row. Files, recorded questions
    // and scripted answers of one row cannot reach the next.
    std::optional<testsupport::TempFolder> m_folder;
    std::optional<ScriptedDialogs> m_dialogs;
};

// Sets up the process-wide objects that every frame shares. They are not rebuilt between tests, so
// a test that changes global state relies on init() or on its own code to put it back.
void MainFrameTest::initTestCase() {
    InitGlobals();
    RegisterThreadHandlers();
    ThreadContext& main = ThreadContext::main();
    AppErrors.init(main.ThreadErrorStatus.get());
    // A fatal message turns into a test failure at the moment it is raised.
    AppErrors.setFatalHandler([] { QFAIL("a fatal message was shown"); });
    dictionary::BindErrorObject(AppErrors);
    AppTranslator.init();
    AppIni.init(QString::fromLatin1(SettingsFileName));
    dictionary::InitDictionary(main);
}

void MainFrameTest::init() {
    m_folder.emplace();
    m_dialogs.emplace();
    // Tests assign other languages to this global. Without the reset, the tests that expect
    // English texts would depend on which test ran before them.
    Language = QStringLiteral("English");
    g_starts.clear();
    // The clock is shared by the whole process, so a time fixed by the status bar or timer tests
    // must not carry over.
    platform::clock().clearFixed();
}

void MainFrameTest::cleanup() {
    // The contexts of the lists started end once control is back in the loop.
    QVERIFY(settle([] { return ThreadContext::running().size() == 1; }));
    // Released in the reverse order of init(), and only after the wait above, so that no list
    // context is still running when the dialogs and the folder go.
    m_dialogs.reset();
    m_folder.reset();
    platform::clock().clearFixed();
}

void MainFrameTest::initAndKillSteps() {
    ThreadContext& main = ThreadContext::main();
    // Emptied so that the later comparison with sqlite.db proves that init() filled it, and not an
    // earlier frame.
    DatabaseOwner.clear();
    // Both values are set to something other than 0 beforehand. The checks below can then show
    // that the frame takes the request over into REQUEST and clears request and response in the
    // context.
    main.ThreadRequest = platform::request::Select;
    main.ThreadResponse = platform::response::Completed;
    {
        OpenFrame frame;
        QCOMPARE(frame.level, 0);
        QCOMPARE(frame->REQUEST, platform::request::Select);
        QCOMPARE(main.ThreadRequest, 0);
        QCOMPARE(main.ThreadResponse, 0);
        // While the frame is open its procedure is the current one in the error object; the check
        // after kill() shows that the name has been taken off again.
        QCOMPARE(AppErrors.procedureName(), QStringLiteral("Main"));
        QCOMPARE(DatabaseOwner, QStringLiteral("sqlite.db"));
        QVERIFY(frame->FILESOPENED);
        QVERIFY(QFile::exists(m_folder->file(QStringLiteral("sqlite.db"))));
        // Addresses are compared: the frame must refer to the context's own field and to the
        // shared error object, not to copies.
        QCOMPARE(frame->VCRREQUEST, &main.ThreadVCRRequest);
        QCOMPARE(frame->ERRORS, &AppErrors);
        QVERIFY(AppTranslator.size() > 0);

        QMainWindow* w = frame->frameWindow();
        QVERIFY(w->isVisible());
        // Every other window of the program is kept above this one.
        QCOMPARE(platform::ui::applicationFrame(), w);
        // The title is the program name, 25 blanks and the description with its version, compared
        // as one exact string.
        QCOMPARE(w->windowTitle(),
                 QStringLiteral("Kestrova - Personal Inventory") + QString(25, QLatin1Char(' ')) +
                     QStringLiteral("Personal inventory of firearms and accessories  Version 20240502"));
        QVERIFY(sameIcon(w->windowIcon(), QStringLiteral("Icons\\delivery-list.ico")));

        auto* web = w->findChild<QLineEdit*>(QStringLiteral("?LOC:WEB"));
        QVERIFY(web);
        // The toolbar lays the entry out once its posted layout request has been taken.
        QCoreApplication::sendPostedEvents();
        QVERIFY(web->isVisible());
        QCOMPARE(web->text(), QStringLiteral("www.kestrova.com"));
        QVERIFY(web->maxLength() == 20);

        const WindowExtender& x = frame->extender();
        QCOMPARE(x.INITED, 1);
        QCOMPARE(x.ALLOWTRAYICON, 0);
        QCOMPARE(x.ALLOWSHUTDOWN, 1);
        // The extender's name ends in _ico, whereas the window icon is looked up with .ico. Both
        // spellings are compared literally.
        QCOMPARE(x.ICONNAME, QStringLiteral("Icons\\delivery-list_ico"));
        QCOMPARE(x.TOOLTIP, QString());
        QCOMPARE(x.MAINWINDOW.data(), &frame->extendedWindow());

        // Called by hand to see its result and what it leaves behind. The OpenFrame destructor
        // calls it yet again at the end of the block.
        QCOMPARE(frame->kill(), 0);
        QVERIFY(!frame->FILESOPENED);
        QVERIFY(!AppErrors.procedureNames().contains(QStringLiteral("Main")));
        // A second kill finds nothing to do and reports so.
        QVERIFY(frame->kill() != 0);
    }
}

// Compares names and their order level by level, from the menu bar down to the submenu, and then
// the toolbar. Texts and icons of the single items are left to menuItems().
void MainFrameTest::menuStructure() {
    OpenFrame frame;
    QMainWindow* w = frame->frameWindow();
    auto menu = [w](const char* name) { return w->findChild<QMenu*>(QString::fromLatin1(name)); };
    QCOMPARE(entryNames(w->menuBar()->actions()), QStringList({"?FILEMENU", "?MENU2", "?MENU1"}));
    QCOMPARE(entryNames(menu("?FILEMENU")->actions()), QStringList({"?PRINTSETUP", "?SEPARATOR1", "?EXIT"}));
    QCOMPARE(entryNames(menu("?MENU2")->actions()), QStringList({"?BROWSEMENU"}));
    QCOMPARE(entryNames(menu("?BROWSEMENU")->actions()),
             QStringList({"?BROWSELOG", "?SEPARATOR2", "?BROWSETYPE", "?BROWSEMAKE", "?BROWSEMODEL",
                          "?BROWSECALIBER", "?BROWSEBOUGHTWHERE"}));
    QCOMPARE(entryNames(menu("?MENU1")->actions()),
             QStringList({"?HELPITEM", "?ABOUTITEM", "?CONTACTITEM", "?BACKUPITEM", "?SEPARATOR3", "?ENGLISH",
                          "?SPANISH"}));
    // Separators carry names and therefore appear in the lists above; here they are also shown to
    // be real separators and not ordinary items with such a name.
    for (const char* separator : {"?SEPARATOR1", "?SEPARATOR2", "?SEPARATOR3"})
        QVERIFY(frame->action(QString::fromLatin1(separator))->isSeparator());

    QCOMPARE(menu("?FILEMENU")->title(), QStringLiteral("&File"));
    QCOMPARE(menu("?MENU2")->title(), QStringLiteral("Operations"));
    QCOMPARE(menu("?BROWSEMENU")->title(), QStringLiteral("&Databases"));
    QVERIFY(sameIcon(menu("?BROWSEMENU")->icon(), QStringLiteral("Icons\\delivery-list.ico")));
    QCOMPARE(menu("?MENU1")->title(), QStringLiteral("Help"));

    auto* toolbar = w->findChild<QToolBar*>(QStringLiteral("?TOOLBAR1"));
    QVERIFY(toolbar);
    // The toolbar is passed along so that the web entry, which is a widget, is found by its own
    // name at the end of the list.
    QCOMPARE(entryNames(toolbar->actions(), toolbar),
             QStringList({"?BUTTON1", "?BUTTON1:5", "?BUTTON1:2", "?BUTTON1:6", "?BUTTON1:9", "?BUTTON1:3",
                          "?BACKUP", "?CONTACT", "?CONTACT:2", "?LOC:WEB"}));
}

void MainFrameTest::menuItems_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // Expected as the action's status tip. An empty text means that the item has none.
    QTest::addColumn<QString>("message");
    // An empty name means that the item must have no icon; any other is looked up through
    // kestrovaIcon() with exactly this spelling.
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("checkable");
    // The last argument is left out for ordinary items. Only the two language items pass true.
    auto row = [](const char* name, const char* text, const char* message, const char* icon,
                  bool check = false) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(text)
                            << QString::fromLatin1(message) << QString::fromLatin1(icon) << check;
    };
    row("?PRINTSETUP", "&Print Setup ...", "Setup printer", "Icons\\printer.ico");
    row("?EXIT", "E&xit", "Exit this application", "");
    row("?BROWSELOG", "Inventory Log", "Browse List", "ico\\delivery-list.ico");
    row("?BROWSETYPE", "Types", "Browse Type", "NewName\\ico\\shopping-basket-grey.ico");
    row("?BROWSEMAKE", "Makers / Manufacturers", "Browse Make", "NewName\\ico\\subject-engineering.ico");
    row("?BROWSEMODEL", "Models", "Browse Model", "Icons\\barcode.ico");
    row("?BROWSECALIBER", "Sizes / Calibers", "", "Icons\\ruler.ico");
    row("?BROWSEBOUGHTWHERE", "Stores", "Browse BoughtWhere", "NewName\\ico\\tag-price-blue.ico");
    row("?HELPITEM", "Help", "", ".\\Icons\\help.ico");
    row("?ABOUTITEM", "About", "", "Icons\\delivery-list.ico");
    row("?CONTACTITEM", "Contact / email", "", "Icons\\email.ico");
    row("?BACKUPITEM", "Backup", "", "Icons\\save2.ico");
    row("?ENGLISH", "English", "", "", true);
    row("?SPANISH", "Spanish", "", "", true);
}

void MainFrameTest::menuItems() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, icon);
    QFETCH(bool, checkable);
    OpenFrame frame;
    QAction* a = frame->action(name);
    QVERIFY(a);
    QCOMPARE(a->text(), text);
    QCOMPARE(a->statusTip(), message);
    if (icon.isEmpty())
        QVERIFY(a->icon().isNull());
    else
        QVERIFY(sameIcon(a->icon(), icon));
    QCOMPARE(a->isCheckable(), checkable);
    // Holds for the list items because OpenFrame supplies all six lists; missingListsAreDisabled()
    // covers the other case.
    QVERIFY(a->isEnabled());
}

void MainFrameTest::toolbarButtons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("icon");
    auto row = [](const char* name, const char* tip, const char* icon) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(tip)
                            << QString::fromLatin1(icon);
    };
    row("?BUTTON1", "Inventory List", "Icons\\delivery-list.ico");
    row("?BUTTON1:5", "Item Type", "NewName\\ico\\shopping-basket-grey.ico");
    row("?BUTTON1:2", "Manufacturer / Maker", "NewName\\ico\\subject-engineering.ico");
    row("?BUTTON1:6", "Model", "Icons\\barcode.ico");
    row("?BUTTON1:9", "Size or Claiber", "Icons\\ruler.ico");
    row("?BUTTON1:3", "Store where purchased", "NewName\\ico\\tag-price-blue.ico");
    row("?BACKUP", "Back up program to thumb drive?", "Icons\\save2.ico");
    row("?CONTACT", "eMail Kestrova for help", ".\\Icons\\email.ico");
    row("?CONTACT:2", "Help", "NewName\\ico\\button-help.ico");
}

void MainFrameTest::toolbarButtons() {
    QFETCH(QString, name);
    QFETCH(QString, tip);
    QFETCH(QString, icon);
    OpenFrame frame;
    QAction* a = frame->action(name);
    QVERIFY(a);
    QCOMPARE(a->toolTip(), tip);
    QVERIFY(sameIcon(a->icon(), icon));
    auto* toolbar = frame->frameWindow()->findChild<QToolBar*>(QStringLiteral("?TOOLBAR1"));
    // The cast gives null when the toolbar shows something other than a tool button for the
    // action, so the check must come before the button is used.
    auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(a));
    QVERIFY(button);
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // Buttons show an icon only, so the tool tip checked above is the only wording the user gets
    // for them.
    QVERIFY(a->text().isEmpty());
    QVERIFY(button->isEnabled());
}

void MainFrameTest::missingListsAreDisabled() {
    ListProcedures lists = recordingLists();
    // Two of the six lists are taken away. Each is reachable from a menu item and from a toolbar
    // button, so four controls must be disabled.
    lists.BrowseType = nullptr;
    lists.BrowseCaliber = nullptr;
    OpenFrame frame(lists);
    for (const char* name : {"?BROWSETYPE", "?BUTTON1:5", "?BROWSECALIBER", "?BUTTON1:9"})
        QVERIFY2(!frame->action(QString::fromLatin1(name))->isEnabled(), name);
    // Controls of the lists still supplied stay enabled, and so do backup and contact, which need
    // no list.
    for (const char* name : {"?BROWSELOG", "?BUTTON1", "?BROWSEMAKE", "?BUTTON1:2", "?BACKUP", "?CONTACT"})
        QVERIFY2(frame->action(QString::fromLatin1(name))->isEnabled(), name);
    // Triggered from code, past the menu. Even then nothing may start.
    frame->action(QStringLiteral("?BROWSETYPE"))->trigger();
    QVERIFY(g_starts.empty());
}

void MainFrameTest::languageItems_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("selected");
    // The two flags are the check marks expected after the selection, not before it.
    QTest::addColumn<bool>("english");
    QTest::addColumn<bool>("spanish");
    QTest::addColumn<QString>("written"); // empty: nothing written
    QTest::newRow("Spanish while English is checked") << "English"
                                                      << "?SPANISH" << false << true << "Spanish";
    QTest::newRow("English while Spanish is checked") << "Spanish"
                                                      << "?ENGLISH" << true << false << "English";
    // Selecting the item that is already checked takes its mark away. Neither item is checked
    // afterwards and nothing is written to the settings, yet the message still appears.
    QTest::newRow("the checked English") << "English"
                                         << "?ENGLISH" << false << false << "";
    QTest::newRow("the checked Spanish") << "Spanish"
                                         << "?SPANISH" << false << false << "";
    // With an unknown language no item is checked at the start, so selecting Spanish behaves like
    // a change: it is checked and written.
    QTest::newRow("Spanish while neither is checked") << "Klingon"
                                                      << "?SPANISH" << false << true << "Spanish";
}

void MainFrameTest::languageItems() {
    QFETCH(QString, language);
    QFETCH(QString, selected);
    QFETCH(bool, english);
    QFETCH(bool, spanish);
    QFETCH(QString, written);
    // Must come before the frame is opened, because the check marks and texts are set from this
    // global during init().
    Language = language;
    OpenFrame frame;
    // Remembered before the selection, so that the last comparison can show that the open menus
    // keep their old texts.
    const QString fileTitle = frame->frameWindow()->findChild<QMenu*>(QStringLiteral("?FILEMENU"))->title();
    QVERIFY(m_dialogs->asked().isEmpty());

    frame->action(selected)->trigger();

    QCOMPARE(frame->action(QStringLiteral("?ENGLISH"))->isChecked(), english);
    QCOMPARE(frame->action(QStringLiteral("?SPANISH"))->isChecked(), spanish);
    const QString ini = m_folder->file(QStringLiteral("Kestrova.INI"));
    // Gives an empty string when the entry is missing, which matches the rows where nothing is to
    // be written.
    QCOMPARE(platform::IniFile::get(ini, QStringLiteral("Language"), QStringLiteral("Language")), written);

    const auto messages = m_dialogs->messages();
    // One message in every row, including those that write nothing.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].message.title, QStringLiteral("Attention!"));
    QCOMPARE(
        messages[0].message.text,
        QStringLiteral("Restart program to take effect...\nReiniciar el programa para que tome efecto..."));
    QCOMPARE(messages[0].message.icon, platform::MessageIcon::Information);
    QCOMPARE(messages[0].message.buttons, platform::button::Ok);

    // The new language takes effect at the next start only.
    QCOMPARE(Language, language);
    QCOMPARE(frame->frameWindow()->findChild<QMenu*>(QStringLiteral("?FILEMENU"))->title(), fileTitle);
}

void MainFrameTest::languageNotWritten() {
    // Opened before the folder blocks the settings file, so only the writing of the language is
    // affected and not the start of the frame. The language is English, as set by init().
    OpenFrame frame;
    // A folder where the settings file should be: the file cannot be written, not even by root.
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("Kestrova.INI")));
    frame->action(QStringLiteral("?SPANISH"))->trigger();

    // The marks show what is stored: after a failed write English is checked again and Spanish is
    // not.
    QVERIFY(frame->action(QStringLiteral("?ENGLISH"))->isChecked());
    QVERIFY(!frame->action(QStringLiteral("?SPANISH"))->isChecked());
    const auto messages = m_dialogs->messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].message.title, QStringLiteral("Attention!"));
    QVERIFY2(messages[0].message.text.startsWith(QStringLiteral("The language could not be saved")),
             qPrintable(messages[0].message.text));
    // An exclamation here, where a successful change shows the information icon.
    QCOMPARE(messages[0].message.icon, platform::MessageIcon::Exclamation);
}

// Any language that is not known leaves both items unchecked, while the texts come out in Spanish.
void MainFrameTest::unknownLanguage() {
    Language = QStringLiteral("Klingon");
    OpenFrame frame;
    QVERIFY(!frame->action(QStringLiteral("?ENGLISH"))->isChecked());
    QVERIFY(!frame->action(QStringLiteral("?SPANISH"))->isChecked());
    QMainWindow* w = frame->frameWindow();
    QCOMPARE(w->findChild<QMenu*>(QStringLiteral("?FILEMENU"))->title(), QStringLiteral("&Archivo"));
    QCOMPARE(frame->action(QStringLiteral("?EXIT"))->text(), QStringLiteral("&Salir"));
    QCOMPARE(frame->action(QStringLiteral("?BUTTON1"))->toolTip(), QStringLiteral("Lista de Inventario"));
    // Only the first part of the title is translated; the suffix is the same constant whatever the
    // language.
    QCOMPARE(w->windowTitle(), QStringLiteral("Kestrova - Inventario Personal") + MainFrame::TitleSuffix);
}

// Times are expected in the 12-hour form without a leading zero: 9:05 gives 9:05AM, 13:30 gives
// 1:30PM, and one minute past midnight gives 12:01AM.
void MainFrameTest::statusBar_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("zone3");
    QTest::addColumn<QString>("zone4");
    QTest::newRow("Sunday") << QDateTime(QDate(2024, 5, 5), QTime(9, 5)) << "Sunday, May 5, 2024"
                            << "9:05AM";
    QTest::newRow("Monday") << QDateTime(QDate(2024, 5, 6), QTime(13, 30)) << "Monday, May 6, 2024"
                            << "1:30PM";
    QTest::newRow("Wednesday, the longest name")
        << QDateTime(QDate(2024, 5, 1), QTime(0, 1)) << "Wednesday, May 1, 2024"
        << "12:01AM";
    QTest::newRow("Saturday, the last slot")
        << QDateTime(QDate(2024, 5, 4), QTime(23, 59)) << "Saturday, May 4, 2024"
        << "11:59PM";
}

void MainFrameTest::statusBar() {
    QFETCH(QDateTime, now);
    QFETCH(QString, zone3);
    QFETCH(QString, zone4);
    // Fixed before the frame opens, so that the bar never shows the real time and the rows do not
    // depend on the day the tests run.
    platform::clock().setFixed(now);
    OpenFrame frame;
    frame->refreshStatusBar();
    QCOMPARE(frame->statusZone(3), zone3);
    QCOMPARE(frame->statusZone(4), zone4);

    // A timer event refreshes the bar; the loop's timer is the window layer's, so raise one here.
    platform::clock().setFixed(now.addDays(1));
    platform::ui::WindowEvent timer;
    timer.number = platform::ui::event::Timer;
    // The clock has moved by exactly one day, so the time in zone 4 stays the same and only the
    // date can show the refresh: Sunday, May 5 becomes Monday, May 6.
    frame->dispatch(timer);
    QVERIFY(frame->statusZone(3) != zone3);
}

// Values from 1 to 100 are kept, with both ends tested. 0 does not mean a switched-off timer but
// becomes 100, and so do 101 and 150.
void MainFrameTest::timerBroughtWithinBounds_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("used");
    QTest::newRow("0") << 0 << 100;
    QTest::newRow("150") << 150 << 100;
    QTest::newRow("101") << 101 << 100;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("100") << 100 << 100;
}

void MainFrameTest::timerBroughtWithinBounds() {
    QFETCH(int, stored);
    QFETCH(int, used);
    platform::clock().setFixed(QDateTime(QDate(2024, 5, 6), QTime(8, 0)));
    OpenFrame frame;
    // Only stored here. The value is read back from inside the loop, where the bounds must already
    // have been applied.
    frame->setTimer(stored);
    // Stays at -1 if the callback below never runs, which none of the expected values matches.
    int inLoop = -1;
    QString zone3;
    // Looked at from inside the frame's event loop, then the frame is closed as the user would.
    QTimer::singleShot(0, [&] {
        inLoop = frame->timer();
        zone3 = frame->statusZone(3);
        // Ends the frame's loop. Without it ask() would not return and the test would hang.
        frame->frameWindow()->close();
    });
    // ask() runs the frame's event loop until the window closes, so it is run in a fiber on behalf
    // of the main context, and the callback queued above gets its turn meanwhile.
    testsupport::inFiber([&] { frame->ask(); }, &ThreadContext::main());
    QCOMPARE(inLoop, used);
    // Nobody called refreshStatusBar() here, so the date proves that the frame fills the bar
    // itself when its loop starts.
    QCOMPARE(zone3, QStringLiteral("Monday, May 6, 2024"));
}

// The stack depends on the control and not only on the list: BrowseLog gets 50000 from the menu
// and 25000 from its button. BrowseCaliber is the exception, with 25000 from both.
void MainFrameTest::listStacks_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("stack");
    auto row = [](const char* control, const char* list, int stack) {
        QTest::newRow(control) << QString::fromLatin1(control) << QString::fromLatin1(list) << stack;
    };
    row("?BROWSELOG", "BrowseLog", 50000);
    row("?BROWSETYPE", "BrowseType", 50000);
    row("?BROWSEMAKE", "BrowseMake", 50000);
    row("?BROWSEMODEL", "BrowseModel", 50000);
    row("?BROWSECALIBER", "BrowseCaliber", 25000);
    row("?BROWSEBOUGHTWHERE", "BrowseBoughtWhere", 50000);
    row("?BUTTON1", "BrowseLog", 25000);
    row("?BUTTON1:5", "BrowseType", 25000);
    row("?BUTTON1:2", "BrowseMake", 25000);
    row("?BUTTON1:6", "BrowseModel", 25000);
    row("?BUTTON1:9", "BrowseCaliber", 25000);
    row("?BUTTON1:3", "BrowseBoughtWhere", 25000);
}

void MainFrameTest::listStacks() {
    QFETCH(QString, control);
    QFETCH(QString, list);
    QFETCH(int, stack);
    OpenFrame frame;
    // A request is left standing in the main context while the list starts. The list must still
    // see 0 in its own context, which the check of g_starts[0].request below shows.
    ThreadContext::main().ThreadRequest = platform::request::Change;
    frame->action(control)->trigger();
    // Put back at once, ahead of the checks. A failed check returns from the test and would
    // otherwise leave the request for the tests that follow.
    ThreadContext::main().ThreadRequest = 0;
    // No events are processed in between, so the list must have run by the time trigger() returns.
    QCOMPARE(int(g_starts.size()), 1);
    QCOMPARE(g_starts[0].list, list);
    QCOMPARE(int(g_starts[0].stackSize), stack);
    QVERIFY(g_starts[0].context != ThreadContext::main().number());
    QCOMPARE(g_starts[0].request, 0);
    QVERIFY(m_dialogs->asked().isEmpty());
}

// A list that was started already does not block another start, whether from the menu or from the
// button.
void MainFrameTest::sameListTwice() {
    OpenFrame frame;
    frame->action(QStringLiteral("?BROWSELOG"))->trigger();
    frame->action(QStringLiteral("?BUTTON1"))->trigger();
    frame->action(QStringLiteral("?BROWSELOG"))->trigger();
    QCOMPARE(int(g_starts.size()), 3);
    QCOMPARE(g_starts[0].list, QStringLiteral("BrowseLog"));
    QCOMPARE(g_starts[2].list, QStringLiteral("BrowseLog"));
    // The numbers can be compared in pairs because the contexts end only once control is back in
    // the loop. None is freed and given out again between the three starts.
    QVERIFY(g_starts[0].context != g_starts[1].context);
    QVERIFY(g_starts[0].context != g_starts[2].context);
    QVERIFY(g_starts[1].context != g_starts[2].context);
}

// The program in a folder of its own, the program started in another folder with its own data.
struct BackupFolders {
    explicit BackupFolders(const testsupport::TempFolder& root)
        : program(root.file(QStringLiteral("program"))),
          current(QDir::currentPath() + QStringLiteral("/data")),
          destination(root.file(QStringLiteral("thumb drive/backup"))),
          elsewhere(root.file(QStringLiteral("elsewhere"))) {
        // The program's folder holds exactly three files: this one, the help document and a photo
        // in a subfolder. The counts in the backup messages, such as 2 of 3, rest on that number.
        writeFile(program + QStringLiteral("/kestrova"), "program");
        writeFile(program + QStringLiteral("/KestrovaHelp.pdf"), "%PDF-1.4 help");
        writeFile(program + QStringLiteral("/photos/rifle.jpg"), "photo");
        // A marker that lies outside the program's folder. If it turns up in the copy, the wrong
        // folder was copied.
        writeFile(current + QStringLiteral("/notes.txt"), "not the program's");
        // Created because QDir::setCurrent() fails for a folder that does not exist. The
        // destination is deliberately left out, so the backup has to create it.
        QDir().mkpath(elsewhere);
        // Takes effect for the whole process, so this object must be built before the frame: the
        // frame then opens its database here and not in the program's folder.
        QDir::setCurrent(current);
    }
    QString program;
    QString current;
    QString destination;
    QString elsewhere;
};

void MainFrameTest::backupCopiesProgramFolder_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("toolbar") << "?BACKUP";
    QTest::newRow("menu") << "?BACKUPITEM";
}

void MainFrameTest::backupCopiesProgramFolder() {
    QFETCH(QString, control);
    BackupFolders folders(*m_folder);
    OpenFrame frame;
    // The folder to copy is taken from the path of the program, not from the current folder.
    frame->setProgramPath(folders.program + QStringLiteral("/kestrova"));
    // The dialog browses away from the current folder before it answers.
    m_dialogs->answerWith([&](const ScriptedDialogs::Asked&) {
        QDir::setCurrent(folders.elsewhere);
        // The answer ends in three blanks. They must be gone from the folder used and from the
        // message, both of which are compared with the plain destination.
        return QVariant(folders.destination + QStringLiteral("   "));
    });
    frame->action(control)->trigger();

    QCOMPARE(QDir::currentPath(), folders.current);
    const QDir copy(folders.destination);
    QCOMPARE(readFile(copy.filePath(QStringLiteral("kestrova"))), QByteArray("program"));
    QCOMPARE(readFile(copy.filePath(QStringLiteral("KestrovaHelp.pdf"))), QByteArray("%PDF-1.4 help"));
    QCOMPARE(readFile(copy.filePath(QStringLiteral("photos/rifle.jpg"))), QByteArray("photo"));
    // The data of the current folder are not the program's folder.
    QVERIFY(!copy.exists(QStringLiteral("notes.txt")));
    QVERIFY(!copy.exists(QStringLiteral("sqlite.db")));

    const auto& asked = m_dialogs->asked();
    // Only the choice of the folder and the closing message: nothing exists at the destination
    // yet, so there is no question about replacing files.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[0].kind, ScriptedDialogs::Kind::Folder);
    QCOMPARE(asked[0].title, QStringLiteral("Select backup destination dirve:\\folder"));
    QCOMPARE(asked[1].kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(asked[1].message.title, QStringLiteral("Backup"));
    QCOMPARE(asked[1].message.text, QStringLiteral("Copied all files from \n") + folders.program +
                                        QStringLiteral("\nTo \n") + folders.destination);
    QCOMPARE(asked[1].message.buttons, platform::button::Ok);
    QVERIFY(asked[1].message.icon != platform::MessageIcon::None);
}

void MainFrameTest::backupBesideItsData() {
    // The program started in its own folder, as installed: the database it has open, its settings
    // and the program are all in the copy.
    writeFile(m_folder->file(QStringLiteral("kestrova")), "program");
    // A separate temporary folder outside m_folder, which is the program's folder here. A
    // destination inside the folder being copied would be refused.
    QTemporaryDir drive;
    OpenFrame frame;
    frame->setProgramPath(m_folder->file(QStringLiteral("kestrova")));
    frame->action(QStringLiteral("?SPANISH"))->trigger(); // writes Kestrova.INI
    // Drops the message that the language change has just shown, so that the count below covers
    // the backup alone.
    m_dialogs->clear();
    m_dialogs->answer(drive.path());
    frame->action(QStringLiteral("?BACKUP"))->trigger();

    // The frame still has the original open while it is copied. The copy must nevertheless open as
    // a database and show its one table.
    QCOMPARE(tablesOf(drive.filePath(QStringLiteral("sqlite.db"))), QStringList{QStringLiteral("config")});
    QVERIFY(QFile::exists(drive.filePath(QStringLiteral("Kestrova.INI"))));
    QCOMPARE(readFile(drive.filePath(QStringLiteral("kestrova"))), QByteArray("program"));
    const auto messages = m_dialogs->messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].message.text.startsWith(QStringLiteral("Copied all files from \n")));
}

void MainFrameTest::backupCancelledDialog() {
    BackupFolders folders(*m_folder);
    OpenFrame frame;
    frame->setProgramPath(folders.program + QStringLiteral("/kestrova"));
    m_dialogs->answerWith([&](const ScriptedDialogs::Asked&) {
        QDir::setCurrent(folders.elsewhere);
        // An empty folder name is how the dialog reports that it was cancelled.
        return QVariant(QString());
    });
    frame->action(QStringLiteral("?BACKUP"))->trigger();
    // The folder dialog stays the only question: cancelling brings up no message and, as checked
    // below, creates no destination.
    QCOMPARE(m_dialogs->asked().size(), 1);
    QCOMPARE(QDir::currentPath(), folders.current);
    QVERIFY(!QFileInfo::exists(folders.destination));
}

void MainFrameTest::backupCancelledCopy() {
    BackupFolders folders(*m_folder);
    // An older file of the same name makes the copy ask before it replaces anything. The other two
    // files would cause no question.
    writeFile(folders.destination + QStringLiteral("/KestrovaHelp.pdf"), "older help");
    OpenFrame frame;
    frame->setProgramPath(folders.program + QStringLiteral("/kestrova"));
    m_dialogs->answerWith([&](const ScriptedDialogs::Asked&) {
        QDir::setCurrent(folders.elsewhere);
        return QVariant(folders.destination);
    });
    m_dialogs->answer(platform::button::Cancel); // the question before KestrovaHelp.pdf is replaced
    m_dialogs->answer(platform::button::Ok);
    frame->action(QStringLiteral("?BACKUP"))->trigger();

    // Never told as complete: what was copied and what was not.
    const auto messages = m_dialogs->messages();
    QCOMPARE(messages.size(), 2);
    QVERIFY(messages[0].message.buttons & platform::button::Cancel);
    QCOMPARE(messages[1].message.icon, platform::MessageIcon::Exclamation);
    // Cancel stops the whole copy and not just the one file, so of the three files 0 are copied
    // and 3 are reported as missing.
    QCOMPARE(messages[1].message.text,
             QStringLiteral("The backup was cancelled; it is not complete.\nCopied 0 of 3 "
                            "files from \n") +
                 folders.program + QStringLiteral("\nTo \n") + folders.destination +
                 QStringLiteral("\nFiles not copied: 3."));
    QCOMPARE(readFile(folders.destination + QStringLiteral("/KestrovaHelp.pdf")), QByteArray("older help"));
    QCOMPARE(QDir::currentPath(), folders.current);
}

void MainFrameTest::backupIntoItsOwnFolder() {
    BackupFolders folders(*m_folder);
    OpenFrame frame;
    frame->setProgramPath(folders.program + QStringLiteral("/kestrova"));
    // Two levels below the folder being copied, so the refusal must cover any depth and not just a
    // direct subfolder. The photos folder exists, the backup folder does not.
    const QString inside = folders.program + QStringLiteral("/photos/backup");
    m_dialogs->answer(inside);
    frame->action(QStringLiteral("?BACKUP"))->trigger();

    // The refusal says why, and nothing claims a copy.
    const auto messages = m_dialogs->messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].message.text.contains(QStringLiteral("inside the folder being copied")),
             qPrintable(messages[0].message.text));
    // The refusal comes before anything is created.
    QVERIFY(!QFileInfo::exists(inside));
    QCOMPARE(QDir::currentPath(), folders.current);
}

void MainFrameTest::backupRepeatedIntoTheSameFolder() {
    BackupFolders folders(*m_folder);
    OpenFrame frame;
    frame->setProgramPath(folders.program + QStringLiteral("/kestrova"));
    m_dialogs->answer(folders.destination);
    m_dialogs->answer(platform::button::Ok);
    frame->action(QStringLiteral("?BACKUP"))->trigger();
    // Changed after the first copy, so the last comparison shows that the second run really
    // replaced the file.
    writeFile(folders.program + QStringLiteral("/photos/rifle.jpg"), "newer photo");
    // Forgets what the first run asked, so that the counts below concern the second run only.
    m_dialogs->clear();

    // Every question of the copy stands above its progress window; one answer replaces them all.
    QWidget* askedAbove = nullptr;
    bool aboveShown = false;
    m_dialogs->answer(folders.destination);
    // The parent window is examined while the question is up, because the progress window need not
    // exist any more once the backup has finished.
    m_dialogs->answerWith([&](const ScriptedDialogs::Asked& asked) {
        askedAbove = asked.message.parent;
        aboveShown =
            askedAbove && askedAbove->isVisible() && askedAbove->windowTitle() == QStringLiteral("Backup");
        return QVariant(platform::button::YesToAll);
    });
    m_dialogs->answer(platform::button::Ok);
    frame->action(QStringLiteral("?BACKUP"))->trigger();

    const auto messages = m_dialogs->messages();
    // All three files exist at the destination by now, yet there is a single question before the
    // closing message: YesToAll answers for the remaining files too.
    QCOMPARE(messages.size(), 2);
    QVERIFY(messages[0].message.buttons & platform::button::YesToAll);
    QVERIFY(aboveShown);
    QCOMPARE(messages[1].message.text, QStringLiteral("Copied all files from \n") + folders.program +
                                           QStringLiteral("\nTo \n") + folders.destination);
    QCOMPARE(readFile(folders.destination + QStringLiteral("/photos/rifle.jpg")), QByteArray("newer photo"));
}

void MainFrameTest::backupThatFailsSaysWhatWasNotCopied() {
    BackupFolders folders(*m_folder);
    // A folder in the destination where the program's help document would go.
    QVERIFY(QDir().mkpath(folders.destination + QStringLiteral("/KestrovaHelp.pdf")));
    OpenFrame frame;
    frame->setProgramPath(folders.program + QStringLiteral("/kestrova"));
    // The answers are used in the order they are asked for: the folder, then the list of failed
    // files, then the closing message.
    m_dialogs->answer(folders.destination);
    m_dialogs->answer(platform::button::Ok);
    m_dialogs->answer(platform::button::Ok);
    frame->action(QStringLiteral("?BACKUP"))->trigger();

    const auto messages = m_dialogs->messages();
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages[0].message.text.startsWith(
                 QStringLiteral("Some files could not be copied:\nKestrovaHelp.pdf")),
             qPrintable(messages[0].message.text));
    QCOMPARE(messages[1].message.icon, platform::MessageIcon::Exclamation);
    // One file that cannot be copied does not stop the rest: 2 copied and 1 not copied make up the
    // three files of the program's folder.
    QCOMPARE(messages[1].message.text,
             QStringLiteral(
                 "The backup is not complete: some files could not be copied.\nCopied 2 of 3 files from \n") +
                 folders.program + QStringLiteral("\nTo \n") + folders.destination +
                 QStringLiteral("\nFiles not copied: 1."));
    QCOMPARE(readFile(folders.destination + QStringLiteral("/photos/rifle.jpg")), QByteArray("photo"));
}

void MainFrameTest::helpAndContact_data() {
    QTest::addColumn<QString>("control");
    // The word help stands for the full path of the help document, which is known only at run
    // time, when the row has its temporary folder.
    QTest::addColumn<QString>("opened");
    QTest::newRow("help item") << "?HELPITEM"
                               << "help";
    QTest::newRow("help button") << "?CONTACT:2"
                                 << "help";
    QTest::newRow("contact item") << "?CONTACTITEM"
                                  << "https://www.kestrova.com/contact";
    QTest::newRow("contact button") << "?CONTACT"
                                    << "https://www.kestrova.com/contact";
}

void MainFrameTest::helpAndContact() {
    QFETCH(QString, control);
    QFETCH(QString, opened);
    const QString help = m_folder->file(QStringLiteral("KestrovaHelp.pdf"));
    writeFile(help, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    // Stands in for the desktop's commands and records what would be opened, so no real viewer or
    // browser starts. PDF is the one type declared to have a program.
    testsupport::FakeShellCommands shell(m_folder->path(), {QStringLiteral("application/pdf")});
    OpenFrame frame;
    frame->action(control)->trigger();
    QCOMPARE(shell.openedArguments(), QStringList(opened == QLatin1String("help") ? help : opened));
    QVERIFY(m_dialogs->asked().isEmpty());
}

void MainFrameTest::failureToOpenIsNoticed_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("withOpener");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("target"); // "help": the help document's full path
    QTest::newRow("help item, no document") << "?HELPITEM" << true << "File not found"
                                            << "help";
    QTest::newRow("help button, no document") << "?CONTACT:2" << true << "File not found"
                                              << "help";
    QTest::newRow("contact item, no opener")
        << "?CONTACTITEM" << false << "No program associated with this file"
        << "https://www.kestrova.com/contact";
    QTest::newRow("contact button, no opener")
        << "?CONTACT" << false << "No program associated with this file"
        << "https://www.kestrova.com/contact";
}

void MainFrameTest::failureToOpenIsNoticed() {
    QFETCH(QString, control);
    QFETCH(bool, withOpener);
    QFETCH(QString, why);
    QFETCH(QString, target);
    // The message is expected to name the full path. The document is not written in this test, so
    // for the help rows it really is missing.
    if (target == QLatin1String("help"))
        target = m_folder->file(QStringLiteral("KestrovaHelp.pdf"));
    testsupport::FakeShellCommands shell(m_folder->path(), {QStringLiteral("application/pdf")});
    // Kept so that only the opener is exchanged for a program that does not exist; the query for
    // the file type stays as it was.
    const platform::os::ShellCommands kept = platform::os::shellCommands();
    if (!withOpener)
        platform::os::setShellCommands({m_folder->file(QStringLiteral("no-such-opener")), kept.mimeQuery});
    OpenFrame frame;
    frame->action(control)->trigger();
    // Restored before the first check, because a failed check returns from the test and would
    // leave the missing opener in place.
    platform::os::setShellCommands(kept);
    QVERIFY(!shell.opened());
    const auto messages = m_dialogs->messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].message.title, QStringLiteral("Cannot Open"));
    QCOMPARE(messages[0].message.icon, platform::MessageIcon::Exclamation);
    // The text is put together from the reason, the target on a line of its own and a hint, so the
    // user can still find the document or the address.
    QCOMPARE(messages[0].message.text,
             why + QStringLiteral(":\n") + target +
                 QStringLiteral("\n\nOpen it by hand with a program of your choice."));
}

void MainFrameTest::printSetup() {
    OpenFrame frame;
    frame->action(QStringLiteral("?PRINTSETUP"))->trigger();
    QCOMPARE(m_dialogs->asked().size(), 1);
    QCOMPARE(m_dialogs->asked()[0].kind, ScriptedDialogs::Kind::PrintSetup);
}

void MainFrameTest::positionKeptUnderMain() {
    // The entries are written before the frame opens, since it takes its place from them during
    // init().
    platform::IniFile ini(m_folder->file(QStringLiteral("Kestrova.INI")));
    auto entry = [&ini](const char* name) {
        return ini.fetch(QStringLiteral("Main"), QString::fromLatin1(name));
    };
    ini.update(QStringLiteral("Main"), QStringLiteral("XPos"), QStringLiteral("40"));
    ini.update(QStringLiteral("Main"), QStringLiteral("YPos"), QStringLiteral("50"));
    ini.update(QStringLiteral("Main"), QStringLiteral("Width"), QStringLiteral("700"));
    ini.update(QStringLiteral("Main"), QStringLiteral("Height"), QStringLiteral("500"));
    {
        OpenFrame frame;
        QCOMPARE(frame->frameWindow()->size(), QSize(700, 500));
        // kill() is what writes the place back; the entries read below are those it has left in
        // the file.
        QCOMPARE(frame->kill(), 0);
    }
    // A frame that was not moved comes back where it was: the place does not creep from run to run.
    QCOMPARE(entry("XPos"), QStringLiteral("40"));
    QCOMPARE(entry("YPos"), QStringLiteral("50"));
    QCOMPARE(entry("Width"), QStringLiteral("700"));
    QCOMPARE(entry("Height"), QStringLiteral("500"));
    // These two entries were not prepared above, so finding them shows that kill() also records
    // the state of the window.
    QCOMPARE(entry("Maximize"), QStringLiteral("No"));
    QCOMPARE(entry("Minimize"), QStringLiteral("No"));

    // Moved and resized: the new place is what the next start finds. (The offscreen platform counts
    // a window frame of its own, a few pixels, into the place of a window moved while shown.)
    OpenFrame frame;
    QMainWindow* w = frame->frameWindow();
    w->resize(800, 600);
    w->move(300, 200);
    QCOMPARE(frame->kill(), 0);
    QVERIFY(qAbs(entry("XPos").toInt() - 300) <= 4);
    QVERIFY(qAbs(entry("YPos").toInt() - 200) <= 4);
    // The size is compared exactly, while the position above is allowed a difference of up to 4
    // pixels.
    QCOMPARE(entry("Width"), QStringLiteral("800"));
    QCOMPARE(entry("Height"), QStringLiteral("600"));
}

void MainFrameTest::closePaths_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("E&xit") << "exit";
    QTest::newRow("close box") << "close box";
    QTest::newRow("session ends") << "session ends";
    QTest::newRow("session end called off") << "session called off";
}

void MainFrameTest::closePaths() {
    QFETCH(QString, how);
    OpenFrame frame;
    QVERIFY(frame->isOpen());
    if (how == QLatin1String("exit")) {
        frame->action(QStringLiteral("?EXIT"))->trigger();
    } else if (how == QLatin1String("close box")) {
        frame->frameWindow()->close();
    } else {
        platform::os::SessionEndAdapter* session = frame->extender().sessionEndAdapter();
        QVERIFY(session);
        // The question alone agrees to the end of the session and must not close anything yet; the
        // check after it shows that the frame is still open.
        QVERIFY(session->queryEndSession());
        QVERIFY(frame->isOpen());
        // Passes true for a session that ends and false for one that was called off. The frame is
        // expected to close in both cases.
        session->endSession(how == QLatin1String("session ends"));
    }
    // The window may need some rounds of the event loop to close, so the test waits for it instead
    // of checking right after the trigger.
    QVERIFY(settle([&] { return !frame->isOpen(); }));
    QVERIFY(!frame->frameWindow()->isVisible());
}

// The frame never allows the tray; were its window there, a double-click on the icon brings it back
// through the frame's own event path.
void MainFrameTest::trayDoubleClickRestores() {
    // Replaces the real tray: adding always succeeds, nothing is shown, and only the removals are
    // counted.
    class NoTray final : public TrayIcon {
    public:
        bool add(const NotifyIconData&, const QIcon&) override { return true; }
        void modify(const NotifyIconData&, const QIcon&) override {}
        void remove(const NotifyIconData&) override { ++removed; }
        int removed = 0;
    };
    OpenFrame frame;
    auto tray = std::make_unique<NoTray>();
    // setTray() takes over the ownership, so the plain pointer is kept to read the count later. It
    // must not be used after the extender has let go of the tray.
    NoTray* recorder = tray.get();
    MainWindowExtender& extender = frame->extender();
    extender.setTray(std::move(tray));
    // Sets the state by hand as if the window had gone to the tray, because the frame itself never
    // sends it there.
    extender.ONTRAY = 1;
    extender.OnTrayDoubleClick();
    // The double-click only sets things going; ONTRAY goes back to 0 once the loop has delivered
    // the event to the frame.
    QVERIFY(settle([&] { return extender.ONTRAY == 0; }));
    QCOMPARE(recorder->removed, 1);
    QVERIFY(frame->frameWindow()->isVisible());
}

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(MainFrameTest)
#include "MainFrameTest.moc"
