// From the frame to the database, as a user goes: the frame's "Inventory Log" command opens the
// inventory list; Insert runs the item form, where a make that its list lacks opens the make list
// in select mode, the make is added there through its form and chosen, and two notes are added
// through the note form; the item is changed, found by the search and deleted. What the database
// holds is read through a connection of the test's own.

#include "dictionary/Dictionary.h"
#include "inventory/ProgramLists.h"
#include "inventory/UpdateLog.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "platform/runtime/ThreadContext.h"
#include "platform/ui/BrowseList.h"
#include "shell/Globals.h"
#include "shell/MainFrame.h"
#include "shell/StartApplication.h"
#include "tests/inventory/UpdateLogTestSupport.h"
#include "tests/support/ContextRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Windows.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <sqlite3.h>

using platform::ScriptedDialogs;
using platform::ThreadContext;
using platform::ui::BrowseList;
using testsupport::own;
using testsupport::press;
using testsupport::shownWindow;
namespace button = platform::button;

namespace {

const QString kList = QStringLiteral("BrowseLog");
const QString kItemForm = QStringLiteral("UpdateLog");
const QString kNoteForm = QStringLiteral("UpdateLogDataNotes");
const QString kMakeList = QStringLiteral("BrowseMake");
const QString kMakeForm = QStringLiteral("UpdateMake");

void type(QWidget* window, const char* name, const QString& text) {
    auto* e = own<QLineEdit>(window, name);
    QVERIFY2(e, name);
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
}

void leave(QWidget* window, const char* name) {
    auto* e = own<QLineEdit>(window, name);
    QVERIFY2(e, name);
    QTest::keyClick(e, Qt::Key_Tab);
}

// A step failed inside a nested window: close the windows still open, the innermost first, with
// Yes to every question, so that the nested loops end and the test can report.
void abandonWindows(ScriptedDialogs& dialogs) {
    static bool started = false;
    if (started)
        return;
    started = true;
    for (int i = 0; i < 20; ++i)
        dialogs.answer(button::Yes);
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        for (const QString& name : {kMakeForm, kMakeList, kNoteForm, kItemForm})
            if (QWidget* w = shownWindow(name)) {
                w->close();
                return;
            }
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

// A window the test expects while the step that opens it blocks in that window's loop: polls for
// it from the event loop, makes it the active window (an entry is left only there) and acts on it
// once. Polling stops when the object goes.
class OnWindow {
public:
    OnWindow(const QString& name, ScriptedDialogs& dialogs, std::function<void(QWidget*)> act)
        : m_stop(std::make_shared<bool>(false)), m_ran(std::make_shared<bool>(false)) {
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer,
                         [timer, name, act, stop = m_stop, ran = m_ran, &dialogs] {
                             if (*stop) {
                                 timer->stop();
                                 timer->deleteLater();
                                 return;
                             }
                             QWidget* w = shownWindow(name);
                             if (!w)
                                 return;
                             timer->stop();
                             timer->deleteLater();
                             *ran = true;
                             // A window manager activates a window that shows; the offscreen
                             // platform does not always, and focus moves only in the active one.
                             if (QApplication::activeWindow() != w)
                                 w->activateWindow();
                             if (!QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 30000))
                                 qWarning("%s did not become the active window", qPrintable(name));
                             act(w);
                             if (QTest::currentTestFailed())
                                 abandonWindows(dialogs);
                         });
        timer->start();
    }
    ~OnWindow() { *m_stop = true; }
    OnWindow(const OnWindow&) = delete;
    OnWindow& operator=(const OnWindow&) = delete;
    bool ran() const { return *m_ran; }

private:
    std::shared_ptr<bool> m_stop;
    std::shared_ptr<bool> m_ran;
};

// The inventory list's rows as it shows them: type, make, model and serial of each.
QStringList shownItems(BrowseList* list) {
    QStringList out;
    const QAbstractItemModel* m = list->model();
    for (int row = 0; row < m->rowCount(); ++row) {
        QStringList cells;
        for (int column : {0, 1, 2, 7})
            cells << m->index(row, column).data().toString().trimmed();
        out << cells.join(u'|');
    }
    return out;
}

int rowOf(BrowseList* list, const QString& make) {
    const QAbstractItemModel* m = list->model();
    for (int row = 0; row < m->rowCount(); ++row)
        if (m->index(row, 1).data().toString().trimmed() == make)
            return row;
    return -1;
}

void clickRow(BrowseList* list, int row) {
    QVERIFY(row >= 0);
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// The database as another program sees it: a connection of its own, read only.
class Database {
public:
    explicit Database(const QString& path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        } else {
            sqlite3_busy_timeout(m_db, 2000);
        }
    }
    ~Database() { sqlite3_close(m_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    bool isOpen() const { return m_db; }

    // The rows of a query with one whole-number parameter (or none), their columns joined by '|'.
    QStringList rows(const char* sql, std::optional<int> parameter = std::nullopt) const {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        if (!m_db || sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
            out << QStringLiteral("error: %1")
                       .arg(m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString());
            return out;
        }
        if (parameter)
            sqlite3_bind_int(st, 1, *parameter);
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                cells
                    << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))).trimmed();
            out << cells.join(u'|');
        }
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void itemFromInsertToDelete();

private:
    std::optional<testsupport::TempFolder> m_folder;
    std::optional<ScriptedDialogs> m_dialogs;
    std::optional<MainFrame> m_frame;
};

void TestEndToEnd::initTestCase() {
    // The start-up of the program, without its event loop.
    InitGlobals();
    RegisterThreadHandlers();
    ThreadContext& main = ThreadContext::main();
    AppErrors.init(main.ThreadErrorStatus.get());
    AppErrors.setFatalHandler([] { QFAIL("a fatal message was shown"); });
    dictionary::BindErrorObject(AppErrors);
    AppTranslator.init();
    AppFuzzyMatcher.init();
    AppFuzzyMatcher.setOption(platform::FuzzyOption::NOCASE, 1);
    AppFuzzyMatcher.setOption(platform::FuzzyOption::WORDONLY, 0);
    AppIni.init(QString::fromLatin1(SettingsFileName));
    dictionary::InitDictionary(main);
    Language = QStringLiteral("English");
    // The questions of the run (the delete's among them) are the error object's numbered messages.
    QVERIFY2(AppErrors.find(11), "the error object holds no numbered messages");
}

void TestEndToEnd::cleanup() {
    // Whatever the test left open closes, and the list's context ends.
    if (QWidget* list = shownWindow(kList))
        if (auto* close = own<QPushButton>(list, "?CLOSE"))
            QTest::mouseClick(close, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(int(ThreadContext::running().size()), 1, 30000);
    if (m_frame) {
        m_frame->kill();
        m_frame.reset();
    }
    m_dialogs.reset();
    m_folder.reset();
}

void TestEndToEnd::itemFromInsertToDelete() {
    m_folder.emplace();
    m_dialogs.emplace();
    ScriptedDialogs& dialogs = *m_dialogs;
    m_frame.emplace(ThreadContext::main(), ProgramLists());
    QCOMPARE(m_frame->init(), 0);

    // What the owner has already: a type and a model in their lists (the make list is empty), and
    // one other item with a note, whose owner's marks hold the make of the new item in lower case.
    dictionary::Tables& t = dictionary::tables(ThreadContext::main());
    updatelogtest::addPickTexts(t, dictionary::TableId::Type, {QStringLiteral("Rifle")});
    updatelogtest::addPickTexts(t, dictionary::TableId::Model, {QStringLiteral("Model 70")});
    updatelogtest::Item other;
    other.type = QStringLiteral("Rifle");
    other.make = QStringLiteral("Remington");
    other.owner = QStringLiteral("old winchester stock");
    const int otherId = updatelogtest::addItem(t, other);
    QVERIFY(otherId > 0);
    QVERIFY(updatelogtest::addNote(t, otherId, QStringLiteral("Inherited")) > 0);

    Database db(m_folder->file(QStringLiteral("sqlite.db")));
    QVERIFY(db.isOpen());

    // The frame's command opens the list on a context of its own; it runs without blocking.
    QAction* command = m_frame->action(QStringLiteral("?BROWSELOG"));
    QVERIFY(command);
    QVERIFY(command->isEnabled());
    command->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(shownWindow(kList), 30000);
    QPointer<QWidget> list = shownWindow(kList);
    QVERIFY(QTest::qWaitForWindowActive(list));
    BrowseList* rows = own<BrowseList>(list, "?BROWSE:1");
    QVERIFY(rows);
    QTRY_COMPARE_WITH_TIMEOUT(shownItems(rows), QStringList({QStringLiteral("Rifle|Remington||")}), 30000);

    // --- Insert
    const QStringList notes = {QStringLiteral("Bought at the autumn fair"), QStringLiteral("Scope fitted")};
    bool makeChosen = false;
    int notesShown = -1;
    {
        OnWindow form(kItemForm, dialogs, [&](QWidget* w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("Record Will Be Added"));
            type(w, "?LOG:TYPE", QStringLiteral("Rifle"));
            leave(w, "?LOG:TYPE"); // found in its list: nothing opens
            QVERIFY(!shownWindow(QStringLiteral("BrowseType")));
            type(w, "?LOG:MODEL", QStringLiteral("Model 70"));
            leave(w, "?LOG:MODEL");
            type(w, "?LOG:PRICE", QStringLiteral("1234.50"));
            leave(w, "?LOG:PRICE");

            // A make its list lacks: the make list opens to choose from, and the make is added there.
            {
                OnWindow makeList(kMakeList, dialogs, [&](QWidget* l) {
                    auto* select = own<QPushButton>(l, "?SELECT");
                    QVERIFY(select && select->isVisible());
                    {
                        OnWindow makeForm(kMakeForm, dialogs, [&](QWidget* f) {
                            type(f, "?MAK:MAKE", QStringLiteral("Winchester"));
                            press(f, "?OK");
                        });
                        press(l, "?INSERT:3"); // the form runs on the list's fiber
                        testsupport::settle(l);
                        QVERIFY(makeForm.ran());
                    }
                    BrowseList* makes = own<BrowseList>(l, "?BROWSE:1");
                    QVERIFY(makes);
                    QTRY_COMPARE_WITH_TIMEOUT(makes->currentIndex().data().toString().trimmed(),
                                              QStringLiteral("Winchester"), 30000);
                    press(l, "?SELECT");
                });
                type(w, "?LOG:MAKE", QStringLiteral("Winchester"));
                leave(w, "?LOG:MAKE"); // the list runs on the form's fiber
                testsupport::settle(w);
                QVERIFY(makeList.ran());
            }
            makeChosen = own<QLineEdit>(w, "?LOG:MAKE")->text() == QStringLiteral("Winchester");

            // Two notes through the note list's Insert and the note form.
            own<QTabWidget>(w, "?CURRENTTAB")->setCurrentIndex(2);
            for (const QString& text : notes) {
                OnWindow noteForm(kNoteForm, dialogs, [text](QWidget* n) {
                    auto* edit = own<QPlainTextEdit>(n, "?LOGN:NOTE");
                    QVERIFY(edit);
                    edit->setFocus();
                    QTest::keyClicks(edit, text);
                    press(n, "?OK");
                });
                press(w, "?INSERT"); // the note form runs on the form's fiber
                testsupport::settle(w);
                QVERIFY(noteForm.ran());
            }
            notesShown = updatelog::UpdateLogWindow::of(w)->notes().records();
            press(w, "?OK"); // the form checks its entries from its loop, writes the item and closes
        });
        press(list, "?INSERT:3"); // the item form runs on the list's fiber
        testsupport::settle(list);
        QVERIFY(form.ran());
    }
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(makeChosen);
    QCOMPARE(notesShown, 2);
    QTRY_COMPARE_WITH_TIMEOUT(shownItems(rows).size(), 2, 30000);
    QVERIFY(shownItems(rows).contains(QStringLiteral("Rifle|Winchester|Model 70|")));

    const QStringList added = db.rows("SELECT ID FROM LogData WHERE RTRIM(MAKE) = 'Winchester'");
    QCOMPARE(added.size(), 1);
    const int id = added.first().toInt();
    QVERIFY(id != otherId);
    QCOMPARE(db.rows("SELECT TYPE, MAKE, MODEL, SERIAL, PRICE FROM LogData WHERE ID = ?", id),
             QStringList({QStringLiteral("Rifle|Winchester|Model 70||1234.5")}));
    QCOMPARE(db.rows("SELECT MAKE FROM Make"), QStringList({QStringLiteral("Winchester")}));
    QCOMPARE(db.rows("SELECT NOTE FROM LogDataNotes WHERE LOG_ID = ? ORDER BY ID", id), notes);

    // --- Change
    {
        OnWindow form(kItemForm, dialogs, [&](QWidget* w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("Record Will Be Changed"));
            QCOMPARE(own<QLineEdit>(w, "?LOG:MAKE")->text(), QStringLiteral("Winchester"));
            type(w, "?LOG:SERIAL", QStringLiteral("SN-1001"));
            press(w, "?OK");
        });
        clickRow(rows, rowOf(rows, QStringLiteral("Winchester")));
        press(list, "?CHANGE:3");
        testsupport::settle(list);
        QVERIFY(form.ran());
    }
    QVERIFY(!QTest::currentTestFailed());
    QTRY_VERIFY_WITH_TIMEOUT(shownItems(rows).contains(QStringLiteral("Rifle|Winchester|Model 70|SN-1001")),
                             30000);
    QCOMPARE(db.rows("SELECT SERIAL FROM LogData WHERE ID = ?", id),
             QStringList({QStringLiteral("SN-1001")}));

    // --- Search: the item holds the word as its make, the other one only inside its owner's marks.
    type(list, "?FUZZYQUERY:2", QStringLiteral("Winchester"));
    press(list, "?FUZZYGO:3");
    QTRY_COMPARE_WITH_TIMEOUT(shownItems(rows),
                              QStringList({QStringLiteral("Rifle|Winchester|Model 70|SN-1001"),
                                           QStringLiteral("Rifle|Remington||")}),
                              30000);
    type(list, "?FUZZYQUERY:2", QStringLiteral("Model"));
    press(list, "?FUZZYGO:3");
    QTRY_COMPARE_WITH_TIMEOUT(shownItems(rows),
                              QStringList({QStringLiteral("Rifle|Winchester|Model 70|SN-1001")}), 30000);
    press(list, "?FUZZYCLEAR:3");
    QCOMPARE(own<QLineEdit>(list, "?FUZZYQUERY:2")->text(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(shownItems(rows),
                              QStringList({QStringLiteral("Rifle|Remington||"),
                                           QStringLiteral("Rifle|Winchester|Model 70|SN-1001")}),
                              30000);

    // --- Delete, with Yes to its question; the form never shows.
    QString asked;
    dialogs.answerWith([&asked](const ScriptedDialogs::Asked& a) {
        asked = a.message.title + u'/' + a.message.text;
        return QVariant(button::Yes);
    });
    clickRow(rows, rowOf(rows, QStringLiteral("Winchester")));
    press(list, "?DELETE:3");
    testsupport::settle(list);
    QCOMPARE(asked, QStringLiteral("Confirm Delete/Are you sure you want to delete the highlighted record?"));
    QTRY_COMPARE_WITH_TIMEOUT(shownItems(rows), QStringList({QStringLiteral("Rifle|Remington||")}), 30000);
    QCOMPARE(db.rows("SELECT ID FROM LogData WHERE ID = ?", id), QStringList());
    QCOMPARE(db.rows("SELECT ID FROM LogDataNotes WHERE LOG_ID = ?", id), QStringList());
    // The other item and its note stay; so does the make added on the way.
    QCOMPARE(db.rows("SELECT ID FROM LogData"), QStringList({QString::number(otherId)}));
    QCOMPARE(db.rows("SELECT NOTE FROM LogDataNotes"), QStringList({QStringLiteral("Inherited")}));
    QCOMPARE(db.rows("SELECT MAKE FROM Make"), QStringList({QStringLiteral("Winchester")}));

    // The delete was the one question of the whole run.
    QCOMPARE(dialogs.messages().size(), 1);
    QCOMPARE(dialogs.pending(), 0);
}

QTEST_MAIN(TestEndToEnd)
#include "TestEndToEnd.moc"
