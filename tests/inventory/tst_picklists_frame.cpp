// The frame's commands for the five pick lists, handed the real list procedures: each menu item
// and toolbar button is enabled and starts its list on a new context, once per command.

#include "dictionary/Dictionary.h"
#include "inventory/PickListMembers.h"
#include "inventory/PickLists.h"
#include "inventory/ProgramLists.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "platform/runtime/ThreadContext.h"
#include "platform/ui/BrowseList.h"
#include "shell/Globals.h"
#include "shell/MainFrame.h"
#include "shell/StartApplication.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Windows.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <optional>

using inventory::PickList;
using inventory::pickListMember;
using platform::ThreadContext;
using testsupport::shownWindows;

Q_DECLARE_METATYPE(inventory::PickList)

namespace {

// Takes a snapshot of the numbers of the contexts running now, in the order running() gives them.
// The test compares one taken before the commands with later ones, so a list that starts or ends
// shows up as a number gained or lost.
std::vector<int> contextNumbers() {
    std::vector<int> out;
    for (ThreadContext* c : ThreadContext::running())
        out.push_back(c->number());
    return out;
}

} // namespace

class PickListsFrameTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void commandStartsItsList_data();
    void commandStartsItsList();
};

// Runs once before the data rows. The global objects set up here are shared by all of them, so
// each row has to end the contexts it started.
void PickListsFrameTest::initTestCase() {
    InitGlobals();
    RegisterThreadHandlers();
    ThreadContext& main = ThreadContext::main();
    AppErrors.init(main.ThreadErrorStatus.get());
    dictionary::BindErrorObject(AppErrors);
    AppTranslator.init();
    dictionary::InitDictionary(main);
    Language = QStringLiteral("English");
}

void PickListsFrameTest::commandStartsItsList_data() {
    QTest::addColumn<PickList>("list");
    QTest::addColumn<QString>("command");
    const char* const menu[] = {"?BROWSETYPE", "?BROWSEMAKE", "?BROWSEMODEL", "?BROWSECALIBER",
                                "?BROWSEBOUGHTWHERE"};
    // Both arrays are indexed by the value of the PickList enumerator, so their entries must stay
    // in its order, and a new enumerator needs an entry in each or the index runs past the end.
    // Value 1, for example, gives ?BROWSEMAKE and ?BUTTON1:2, which must start the same list.
    const char* const toolbar[] = {"?BUTTON1:5", "?BUTTON1:2", "?BUTTON1:6", "?BUTTON1:9", "?BUTTON1:3"};
    for (const inventory::PickListMember& m : inventory::pickListMembers()) {
        const int i = static_cast<int>(m.list);
        QTest::addRow("%s", menu[i]) << m.list << QString::fromLatin1(menu[i]);
        QTest::addRow("%s", toolbar[i]) << m.list << QString::fromLatin1(toolbar[i]);
    }
}

void PickListsFrameTest::commandStartsItsList() {
    QFETCH(PickList, list);
    QFETCH(QString, command);
    const inventory::PickListMember& m = pickListMember(list);
    const QString name = QString::fromUtf8(m.browseProcedure);
    testsupport::TempFolder folder;
    platform::ScriptedDialogs dialogs;
    std::optional<MainFrame> frame;
    // Held in an optional so that reset() can destroy the frame at a chosen point, after kill()
    // and while the dialogs and the folder still exist.
    frame.emplace(ThreadContext::main(), ProgramLists());
    QCOMPARE(frame->init(), 0);
    QAction* action = frame->action(command);
    QVERIFY(action);
    QVERIFY(action->isEnabled());

    // Two commands, two windows on two new contexts.
    const std::vector<int> before = contextNumbers();
    action->trigger();
    action->trigger();
    const QList<QWidget*> windows = shownWindows(name);
    QCOMPARE(windows.size(), 2);
    std::vector<int> started;
    // Keeps the numbers that were not running before the triggers: with 1 before and 1, 2, 3
    // after, started becomes 2, 3.
    for (int n : contextNumbers())
        if (std::find(before.begin(), before.end(), n) == before.end())
            started.push_back(n);
    QCOMPARE(started.size(), std::size_t(2));
    QVERIFY(started[0] != 1 && started[1] != 1);
    for (QWidget* w : windows)
        QVERIFY(w->findChild<platform::ui::BrowseList*>(QStringLiteral("?BROWSE:1")));

    for (QWidget* w : windows)
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("?CLOSE")), Qt::LeftButton);
    // Compared repeatedly, with events processed in between, because a context may still be ending
    // when the click returns.
    QTRY_COMPARE(contextNumbers(), before);
    frame->kill();
    frame.reset();
}

QTEST_MAIN(PickListsFrameTest)
#include "tst_picklists_frame.moc"
