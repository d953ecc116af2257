// The program's windows across its contexts, driven through their controls as a user goes: every
// list started from the frame runs on a context of its own, a form blocks only the list that ran it,
// windows of different contexts close in any order, and the frame's end ends the program with every
// other window closed by its own close path.

#include "dictionary/Dictionary.h"
#include "inventory/ProgramLists.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "platform/runtime/ThreadContext.h"
#include "platform/ui/BrowseList.h"
#include "platform/ui/QtDialogs.h"
#include "platform/ui/WindowManager.h"
#include "shell/Globals.h"
#include "shell/StartApplication.h"
#include "tests/dictionary/SqliteProbe.h"
#include "tests/inventory/UpdateLogTestSupport.h"
#include "tests/support/ContextRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Windows.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <optional>

using platform::ScriptedDialogs;
using platform::ThreadContext;
using testsupport::own;
using testsupport::press;
using testsupport::shownWindows;
namespace button = platform::button;
namespace event = platform::ui::event;

namespace {

const QString kList = QStringLiteral("BrowseLog");
const QString kItemForm = QStringLiteral("UpdateLog");
const QString kNoteForm = QStringLiteral("UpdateLogDataNotes");
const QString kTypeList = QStringLiteral("BrowseType");
const QString kTypeForm = QStringLiteral("UpdateType");

// A window of this name that was not up before.
QWidget* newWindow(const QString& name, const QList<QWidget*>& before) {
    for (QWidget* w : shownWindows(name))
        if (!before.contains(w))
            return w;
    return nullptr;
}

// The contexts' end handlers, by context number.
QList<int> g_ended;

// The program as ProgramEntry runs it, thread 1 on a fiber of its own, without the event loop of
// its own: the test pumps events.
class Program {
public:
    Program() {
        ThreadContext& main =
            ThreadContext::startMain([](ThreadContext& ctx) { StartApplication(ctx, ProgramLists()); });
        m_main = main.number();
        testsupport::pumpUntil([] { return !shownWindows(QStringLiteral("Main")).isEmpty(); });
    }
    ~Program() {
        // A failed test: close what is left without questions, so that the next one starts clean.
        for (int round = 0; round < 50 && !ended(); ++round) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    box->reject();
            for (ThreadContext* c : ThreadContext::running())
                if (platform::ui::WindowManager* w = platform::ui::WindowManager::topWindow(*c))
                    w->closeNow();
            testsupport::pumpUntil([this] { return ended(); }, 200);
        }
        ThreadContext::endMain();
    }
    int mainNumber() const { return m_main; }
    bool ended() const { return ThreadContext::running().empty(); }
    QWidget* frame() const { return shownWindows(QStringLiteral("Main")).value(0); }
    QAction* command(const char* name) const {
        return frame() ? frame()->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    }
    // Starts a list from the frame's menu and returns its window.
    QWidget* openList(const char* command, const QString& window) const {
        const QList<QWidget*> before = shownWindows(window);
        QAction* a = this->command(command);
        if (!a)
            return nullptr;
        a->trigger();
        testsupport::pumpUntil([&] { return newWindow(window, before) != nullptr; });
        return newWindow(window, before);
    }

private:
    int m_main = 0;
};

// Presses Insert in a list and returns the form it opened (its child).
QWidget* insertIn(QWidget* list, const QString& form) {
    const QList<QWidget*> before = shownWindows(form);
    press(list, "?INSERT:3");
    testsupport::pumpUntil([&] { return newWindow(form, before) != nullptr; });
    return newWindow(form, before);
}

// The window has closed and its window object has gone with its procedure.
bool gone(const QPointer<QWidget>& window) {
    return testsupport::pumpUntil([&] { return !window; }, 5000);
}

int storedItems() {
    return testsupport::scalar(QStringLiteral("sqlite.db"), QStringLiteral("SELECT count(*) FROM LogData"))
        .toInt();
}

} // namespace

class TestContexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void windowsOfTwoContextsCloseInAnyOrder_data();
    void windowsOfTwoContextsCloseInAnyOrder();
    void aQuestionOfOneContextLeavesTheOthersWorking();
    void nestedWindowsOfOneContextUnwindInOrder();
    void closingTheFrameEndsTheProgram_data();
    void closingTheFrameEndsTheProgram();
    void aFormThatStaysOpenKeepsTheProgramRunning();

private:
    std::optional<testsupport::TempFolder> m_folder;
};

void TestContexts::initTestCase() {
    InitGlobals();
    RegisterThreadHandlers();
    ThreadContext::addEndHandler([](ThreadContext& ctx) { g_ended.append(ctx.number()); });
}

void TestContexts::init() {
    m_folder.emplace();
    g_ended.clear();
}

void TestContexts::cleanup() {
    m_folder.reset();
}

void TestContexts::windowsOfTwoContextsCloseInAnyOrder_data() {
    QTest::addColumn<bool>("pickFirst"); // the first context is a pick list with its form
    QTest::addColumn<QStringList>("order");
    const QStringList orders[] = {
        {"form 1", "list 1", "form 2", "list 2"}, {"form 1", "form 2", "list 1", "list 2"},
        {"form 1", "form 2", "list 2", "list 1"}, {"form 2", "form 1", "list 1", "list 2"},
        {"form 2", "list 2", "form 1", "list 1"},
    };
    for (const QStringList& order : orders) {
        QTest::newRow(qPrintable(QStringLiteral("two item lists: ") + order.join(QStringLiteral(", "))))
            << false << order;
        QTest::newRow(
            qPrintable(QStringLiteral("a pick list and an item list: ") + order.join(QStringLiteral(", "))))
            << true << order;
    }
}

// The first context opens its form first, the second context's form opens on top of it; whichever
// is closed, it closes at once, and each list ends its context when it closes.
void TestContexts::windowsOfTwoContextsCloseInAnyOrder() {
    QFETCH(bool, pickFirst);
    QFETCH(QStringList, order);
    ScriptedDialogs dialogs;
    Program program;
    QVERIFY(program.frame());

    QMap<QString, QPointer<QWidget>> windows;
    windows[QStringLiteral("list 1")] =
        pickFirst ? program.openList("?BROWSETYPE", kTypeList) : program.openList("?BROWSELOG", kList);
    QVERIFY(windows[QStringLiteral("list 1")]);
    windows[QStringLiteral("form 1")] =
        insertIn(windows[QStringLiteral("list 1")], pickFirst ? kTypeForm : kItemForm);
    QVERIFY(windows[QStringLiteral("form 1")]);
    windows[QStringLiteral("list 2")] = program.openList("?BROWSELOG", kList);
    QVERIFY(windows[QStringLiteral("list 2")]);
    windows[QStringLiteral("form 2")] = insertIn(windows[QStringLiteral("list 2")], kItemForm);
    QVERIFY(windows[QStringLiteral("form 2")]);
    QCOMPARE(int(ThreadContext::running().size()), 3);

    for (const QString& step : order) {
        QPointer<QWidget> w = windows[step];
        QVERIFY2(w && w->isVisible(), qPrintable(step));
        press(w, step.startsWith(QLatin1String("form")) ? "?CANCEL" : "?CLOSE");
        QVERIFY2(gone(w), qPrintable(step + QStringLiteral(" did not close")));
    }
    QVERIFY(testsupport::pumpUntil([] { return ThreadContext::running().size() == 1; }));
    // Both cancelled inserts took their reserved rows back.
    QCOMPARE(storedItems(), 0);
    QCOMPARE(dialogs.messages().size(), 0);

    program.frame()->close();
    QVERIFY(testsupport::pumpUntil([&] { return program.ended(); }));
}

// A real message box of one list waits for its answer while another list's form is used and closed.
void TestContexts::aQuestionOfOneContextLeavesTheOthersWorking() {
    platform::ui::QtDialogs dialogs;
    Program program;
    QPointer<QWidget> first = program.openList("?BROWSELOG", kList);
    QVERIFY(first);
    // An item to delete in the first list.
    QPointer<QWidget> form = insertIn(first, kItemForm);
    QVERIFY(form);
    own<QLineEdit>(form, "?LOG:SERIAL")->setText(QStringLiteral("SN-1"));
    press(form, "?OK");
    QVERIFY(gone(form));
    QCOMPARE(storedItems(), 1);
    testsupport::settle(first);

    press(first, "?DELETE:3");
    QMessageBox* question = nullptr;
    QVERIFY(testsupport::pumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                question = box;
        return question != nullptr;
    }));
    QCOMPARE(question->parentWidget(), first.data()); // above its own list

    QPointer<QWidget> second = program.openList("?BROWSELOG", kList);
    QVERIFY(second);
    QPointer<QWidget> other = insertIn(second, kItemForm);
    QVERIFY(other);
    own<QLineEdit>(other, "?LOG:SERIAL")->setText(QStringLiteral("SN-2"));
    press(other, "?OK");
    QVERIFY(gone(other));
    QCOMPARE(storedItems(), 2);
    QVERIFY(question->isVisible());
    press(second, "?CLOSE");
    QVERIFY(gone(second));

    question->button(QMessageBox::No)->click();
    QVERIFY(testsupport::pumpUntil([&] { return !question || !question->isVisible(); }));
    testsupport::settle(first);
    QCOMPARE(storedItems(), 2); // No: nothing deleted
    press(first, "?CLOSE");
    QVERIFY(gone(first));
    program.frame()->close();
    QVERIFY(testsupport::pumpUntil([&] { return program.ended(); }));
}

// list, item form, note form, message box: each waits in the window that ran it, and they close
// innermost first.
void TestContexts::nestedWindowsOfOneContextUnwindInOrder() {
    ScriptedDialogs dialogs;
    Program program;
    QPointer<QWidget> list = program.openList("?BROWSELOG", kList);
    QVERIFY(list);
    QPointer<QWidget> item = insertIn(list, kItemForm);
    QVERIFY(item);
    own<QTabWidget>(item, "?CURRENTTAB")->setCurrentIndex(2);
    const QList<QWidget*> before = shownWindows(kNoteForm);
    press(item, "?INSERT");
    QVERIFY(testsupport::pumpUntil([&] { return newWindow(kNoteForm, before) != nullptr; }));
    QPointer<QWidget> note = newWindow(kNoteForm, before);
    auto* text = own<QPlainTextEdit>(note, "?LOGN:NOTE");
    QVERIFY(text);
    text->setPlainText(QStringLiteral("typed, not kept"));

    QStringList closed;
    for (const QPointer<QWidget>& w : {list, item, note}) {
        const QString name = w->objectName();
        connect(w, &QObject::destroyed, this, [&closed, name] { closed << name; });
    }
    bool allUp = false;
    dialogs.answerWith([&](const ScriptedDialogs::Asked& asked) {
        allUp = list && list->isVisible() && item && item->isVisible() && note && note->isVisible();
        return QVariant(asked.message.title == QStringLiteral("Changes will be lost!") ? button::Yes
                                                                                       : button::No);
    });
    press(note, "?CANCEL");
    QVERIFY(gone(note));
    QVERIFY(allUp);
    QVERIFY(item->isVisible() && list->isVisible());
    press(item, "?CANCEL");
    QVERIFY(gone(item));
    press(list, "?CLOSE");
    QVERIFY(gone(list));
    QVERIFY(testsupport::pumpUntil([&] { return closed.size() == 3; }));
    QCOMPARE(closed, QStringList({kNoteForm, kItemForm, kList}));
    QCOMPARE(storedItems(), 0);
    program.frame()->close();
    QVERIFY(testsupport::pumpUntil([&] { return program.ended(); }));
}

void TestContexts::closingTheFrameEndsTheProgram_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Exit") << QStringLiteral("Exit");
    QTest::newRow("the close box") << QStringLiteral("close box");
    QTest::newRow("the close-down event of the session's end") << QStringLiteral("close-down");
}

// The frame is closed with two lists whose item forms are open (one with changes), a pick list with
// its form, and a list whose report preview shows: every window closes by its own path, every
// context ends with its end handlers, the settings are written and no reserved row is left.
void TestContexts::closingTheFrameEndsTheProgram() {
    QFETCH(QString, how);
    ScriptedDialogs dialogs;
    Program program;
    QPointer<QWidget> unchangedList = program.openList("?BROWSELOG", kList);
    QVERIFY(unchangedList);
    QVERIFY(insertIn(unchangedList, kItemForm));
    QPointer<QWidget> changedList = program.openList("?BROWSELOG", kList);
    QVERIFY(changedList);
    QPointer<QWidget> changed = insertIn(changedList, kItemForm);
    QVERIFY(changed);
    own<QLineEdit>(changed, "?LOG:SERIAL")->setText(QStringLiteral("typed"));
    QPointer<QWidget> pickList = program.openList("?BROWSETYPE", kTypeList);
    QVERIFY(pickList);
    QVERIFY(insertIn(pickList, kTypeForm));
    QPointer<QWidget> reportList = program.openList("?BROWSELOG", kList);
    QVERIFY(reportList);
    press(reportList, "?BUTTON:PRINT");
    QVERIFY(testsupport::pumpUntil([] { return !shownWindows(QStringLiteral("PrintPreview")).isEmpty(); }));
    QCOMPARE(int(ThreadContext::running().size()), 5);
    QCOMPARE(storedItems(), 2); // the two reserved rows

    dialogs.answer(button::Yes); // "Changes will be lost!" of the form with changes
    if (how == QLatin1String("Exit"))
        program.command("?EXIT")->trigger();
    else if (how == QLatin1String("close box"))
        program.frame()->close();
    else
        platform::ui::WindowManager::topWindow(ThreadContext::main())->post(event::CloseDown);
    QVERIFY(testsupport::pumpUntil([&] { return program.ended(); }));

    QCOMPARE(dialogs.messages().size(), 1);
    QCOMPARE(dialogs.messages().value(0).message.title, QStringLiteral("Changes will be lost!"));
    for (const QString& name :
         {kList, kItemForm, kTypeList, kTypeForm, QStringLiteral("PrintPreview"), QStringLiteral("Main")})
        QVERIFY2(shownWindows(name).isEmpty(), qPrintable(name));
    QCOMPARE(storedItems(), 0);
    // Five contexts ended, thread 1 last, each with its dictionary killed once.
    QCOMPARE(g_ended.size(), 5);
    QCOMPARE(g_ended.last(), program.mainNumber());
    for (int number : g_ended)
        QCOMPARE(dictionary::dictionaryRuns(number).kills, 1);
    QFile ini(QString::fromLatin1(SettingsFileName));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray settings = ini.readAll();
    QVERIFY2(settings.contains("[Main]") && settings.contains("XPos"), settings.constData());
    QVERIFY2(settings.contains("[PrintLog"), settings.constData());
}

// The question of a form with changes answered No keeps that form, its list and the frame open; the
// program ends once the form has been closed and the frame is closed again.
void TestContexts::aFormThatStaysOpenKeepsTheProgramRunning() {
    ScriptedDialogs dialogs;
    Program program;
    QPointer<QWidget> list = program.openList("?BROWSELOG", kList);
    QVERIFY(list);
    QPointer<QWidget> form = insertIn(list, kItemForm);
    QVERIFY(form);
    own<QLineEdit>(form, "?LOG:SERIAL")->setText(QStringLiteral("typed"));

    dialogs.answer(button::No);
    program.frame()->close();
    QVERIFY(testsupport::pumpUntil([&] { return dialogs.messages().size() == 1; }));
    testsupport::settle(form);
    QVERIFY(program.frame() && form->isVisible() && list->isVisible());
    QVERIFY(!program.ended());
    QCOMPARE(own<QLineEdit>(form, "?LOG:SERIAL")->text(), QStringLiteral("typed"));
    QCOMPARE(storedItems(), 1);

    // The list still works once its form is gone, and the frame closes the rest.
    dialogs.answer(button::Yes);
    press(form, "?CANCEL");
    QVERIFY(gone(form));
    program.frame()->close();
    QVERIFY(testsupport::pumpUntil([&] { return program.ended(); }));
    QVERIFY(!list);
    QCOMPARE(storedItems(), 0);
}

QTEST_MAIN(TestContexts)
#include "TestContexts.moc"
