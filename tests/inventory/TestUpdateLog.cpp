// The item form over a small database, run from a window on its context as the inventory list runs
// it: a new item, the five lookups and the accept-all pass, the delete request, the notes of a
// cancelled new item, the photo preview, the child lists' keys, the history copy, the entries'
// limits, the calendar and the Spanish texts.

#include "inventory/UpdateLog.h"
#include "inventory/UpdateLogDataNotes.h"
#include "platform/image/ImageFit.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/DayNumber.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "platform/ui/BrowseList.h"
#include "platform/ui/DialogUnits.h"
#include "shell/Globals.h"
#include "tests/dictionary/SqliteProbe.h"
#include "tests/inventory/UpdateLogTestSupport.h"
#include "tests/support/ContextRun.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTest>

using namespace updatelogtest;
using platform::ScriptedDialogs;
using updatelog::UpdateLogWindow;
namespace button = platform::button;
namespace request = platform::request;
namespace response = platform::response;
namespace ctl = updatelog::ctl;

namespace {

// Drives the real item form through its window, then compares what the database holds afterwards.
// A test creates its ScriptedDialogs before the Session and queues answers ahead of the step that
// will ask, then lets ListRecord prime a new row or load a stored one in the session's tables.
// Session::run calls the form with a request and hands its window to a lambda that types and
// clicks; what it returns is the form's response. A failed check inside that lambda leaves only
// the lambda, so several outcomes are carried out in flags and tested after the run. Reads of
// storage while the form is open go through a second context, apart from the form's own record
// buffers.
const QString kForm = QStringLiteral("UpdateLog");
const QString kNoteForm = QStringLiteral("UpdateLogDataNotes");

// Formats the fixed clock's day with the same picture the tests expect in the date entry, so the
// comparison depends neither on the real date nor on a text written out by hand.
QString today() {
    return platform::formatDate(platform::clock().today(), QStringLiteral("@d17"));
}

// The result is null if the window has no such child, and callers use it without a check: it is
// meant for the item form's window only.
QTabWidget* tabsOf(QWidget* w) {
    return w->findChild<QTabWidget*>(QStringLiteral("?CURRENTTAB"));
}

platform::ui::BrowseList* listOf(QWidget* w, const char* name) {
    return w->findChild<platform::ui::BrowseList*>(QString::fromLatin1(name));
}

// Reads column 0 only, which is the column whose heading the tests compare for both child lists.
QString heading(platform::ui::BrowseList* list) {
    return list->model()->headerData(0, Qt::Horizontal).toString();
}

// A right-click on a row, as the list takes it.
void rightClickRow(QAbstractItemView* list, int row) {
    // visualRect answers in viewport coordinates. The event therefore goes to the viewport, and
    // the global position is mapped from the same point, so that both describe the same row.
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &e);
}

// Null while the application has no focused widget. Right after a window opens the focus may still
// be on its way through the event loop, which is why those checks use QTRY_COMPARE.
QWidget* focused() {
    return QApplication::focusWidget();
}

// The entries with a lookup, their pick lists and the run-child numbers of those.
struct LookupCase {
    // The control's name. Its part after the last colon is also the record field's name, which
    // fieldOf relies on.
    const char* entry;
    const char* label;
    // The number the pick list stub records when the form calls this list; the tests compare it to
    // see which list was opened.
    int number;
    // The table addPickTexts fills, so that a typed text can be found or missed there.
    dictionary::TableId table;
};
const LookupCase kLookupCases[] = {
    {"?LOG:TYPE", "type", 1, dictionary::TableId::Type},
    {"?LOG:MAKE", "make", 2, dictionary::TableId::Make},
    {"?LOG:MODEL", "model", 3, dictionary::TableId::Model},
    {"?LOG:CALIBER", "caliber", 4, dictionary::TableId::Caliber},
    {"?LOG:BOUGHTWHERE", "store", 5, dictionary::TableId::BoughtWhere},
};

// Takes the part after the last colon as the field name: in "?LOG:TYPE" the colon is at position
// 4, so the name is "TYPE". An unknown name gives the same empty text as a blank field, so a blank
// result alone does not prove that the field exists.
QString fieldOf(const dictionary::LogDataRecord& r, const QString& entry) {
    const int i = r.indexOf(entry.mid(entry.lastIndexOf(QLatin1Char(':')) + 1));
    return i < 0 ? QString() : r.field(i).text();
}

// Another list (a context of its own) reads item `id`, changes it and saves it.
bool changeElsewhere(int id, const std::function<void(dictionary::LogDataRecord&)>& change) {
    // The second context has its own tables and record, so the form's buffers keep the values they
    // were opened with and the form has to find out from storage that the row changed.
    testsupport::TestContext other;
    dictionary::Tables& t = other.t();
    t.Relate_LogData->open();
    // The key value has to be in the record before the fetch, which looks the row up by LOG_ID.
    t.LogData.record.ID = id;
    bool saved = t.Access_LogData->tryFetch(dictionary::LogDataKeys::LOG_ID) == platform::level::Benign;
    change(t.LogData.record);
    // The fetch result guards the write: if the row was not found, the && skips update and the
    // function returns false. Callers verify the result, so a change that did not reach storage
    // cannot pass for one.
    saved = saved && t.Relate_LogData->update() == platform::level::Benign;
    // Reached on success and failure alike, so the open above is matched in both cases.
    t.Relate_LogData->close();
    return saved;
}

} // namespace

// Qt Test runs the private slots in declaration order and feeds each test from the slot of the
// same name ending in _data. initTestCase runs once, while init and cleanup surround every data
// row, so no row sees the database or settings left by another.
class TestUpdateLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void newItemOpensBlankAndCancelsAtOnce();
    void newItemOkAndCancel_data();
    void newItemOkAndCancel();
    void controlsInWindowOrderRowsAndTabOrder();
    void lookupWhenAnEntryIsLeft_data();
    void lookupWhenAnEntryIsLeft();
    void okPassLooksUpTypeMakeAndCaliberOnly();
    void missingTypeOpensBrowseTypeToChoose();
    void deleteRequestNeverShowsTheForm_data();
    void deleteRequestNeverShowsTheForm();
    void notesOfACancelledNewItemGoWithIt();
    void newItemWhoseNumberWasTakenKeepsItsNotes();
    void previewFitsThePhotograph_data();
    void previewFitsThePhotograph();
    void childListsKeysAndButtons();
    void historyRecallPerContext();
    void unchangedChangeWritesNothing();
    void changeMadeElsewhereIsNotOverwritten();
    void entriesTakeNoMoreThanTheirFields_data();
    void entriesTakeNoMoreThanTheirFields();
    void priceTakesOnlyNumbers_data();
    void priceTakesOnlyNumbers();
    void storedPriceIsShownWhole_data();
    void storedPriceIsShownWhole();
    void badDateIsRefused();
    void calendarSetsTheDate_data();
    void calendarSetsTheDate();
    void spanishTexts();

private:
    // Held from init to cleanup. The sessions and contexts are locals of the test functions, so
    // they are gone before the folder is.
    std::unique_ptr<testsupport::TempFolder> m_folder;
};

void TestUpdateLog::initTestCase() {
    setUpProcess();
}

// Runs before each data row, ahead of any Session, so the folder exists when the test first
// touches its database.
void TestUpdateLog::init() {
    m_folder = std::make_unique<testsupport::TempFolder>();
    Language = QStringLiteral("English");
    // A fixed moment keeps the form's default date and the expected date equal even if the real
    // day changes during the run.
    platform::clock().setFixed(QDateTime(QDate(2026, 12, 18), QTime(10, 30)));
}

// Qt Test calls this after a failed test too, so a test that stops halfway in Spanish or with the
// clock fixed does not affect the next one.
void TestUpdateLog::cleanup() {
    Language = QStringLiteral("English");
    platform::clock().clearFixed();
    m_folder.reset();
}

// prime has already put a row in storage before the form opens. The test looks at that row through
// another context while the form is up, then checks that Cancel takes it away again without
// asking.
void TestUpdateLog::newItemOpensBlankAndCancelsAtOnce() {
    ScriptedDialogs dialogs;
    Session s;
    // Sees only what has been stored, so it can tell the reserved row from the values the form
    // merely shows.
    testsupport::TestContext reader;
    ListRecord list(s.t());
    const int id = list.prime();
    QVERIFY(id > 0);
    // Set in the lambda and checked after the run: if an earlier check fails there, the flag stays
    // false and the test fails here as well.
    bool reservedWhileOpen = false;
    const int r = s.run(UpdateLog, request::Insert, kForm, [&](QWidget* w) {
        UpdateLogWindow* f = UpdateLogWindow::of(w);
        QVERIFY(f);
        QCOMPARE(w->windowTitle(), QStringLiteral("Record Will Be Added"));
        QCOMPARE(entry(w, "?LOG:BUYDATE")->text(), today());
        for (const char* name : {"?LOG:TYPE", "?LOG:MAKE", "?LOG:MODEL", "?LOG:COLOR", "?LOG:CALIBER",
                                 "?LOG:BOUGHTWHERE", "?LOG:OWNERAPPLIEDINDENTIFIERS", "?LOG:SERIAL"})
            QVERIFY2(entry(w, name)->text().isEmpty(), name);
        // The number entry differs from the text entries above: a zero price is printed, not left
        // blank.
        QCOMPARE(entry(w, "?LOG:PRICE")->text(), QStringLiteral("0.00"));
        QCOMPARE(f->photos().records(), 0);
        QCOMPARE(f->notes().records(), 0);
        QVERIFY(!w->findChild<QLabel*>(QStringLiteral("?IMAGE1"))->isVisible());
        QCOMPARE(tabsOf(w)->currentIndex(), 0);
        // Waits for the focus instead of reading it once, since activation reaches the window
        // through the event loop.
        QTRY_COMPARE(focused(), static_cast<QWidget*>(entry(w, "?LOG:BUYDATE")));
        const auto stored = storedItem(reader.t(), id);
        // The stored date is still 0 although the entry shows today. The default exists only in
        // the form until OK writes it, and this is what separates a reserved row from a saved one.
        reservedWhileOpen = stored && stored->TYPE.str().isEmpty() && stored->BUYDATE == 0;
        click(w, "?CANCEL");
    });
    QCOMPARE(r, int(response::Cancelled));
    QVERIFY(reservedWhileOpen);
    QCOMPARE(dialogs.messages().size(), 0); // nothing was changed: no question
    QVERIFY(!storedItem(reader.t(), id));
    // The response must also be left on the context, where the calling list can read it, and not
    // only in the value run returns.
    QCOMPARE(s.ctx().ThreadResponse, response::Cancelled);
}

// Every ending except OK must leave no row behind, including the one where the first Cancel is
// answered No and the form goes on.
void TestUpdateLog::newItemOkAndCancel_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("response");
    QTest::addColumn<bool>("kept");
    QTest::newRow("OK writes the reserved row") << "ok" << int(response::Completed) << true;
    QTest::newRow("Cancel after a change, Yes") << "yes" << int(response::Cancelled) << false;
    QTest::newRow("Cancel after a change, No keeps the form") << "no" << int(response::Cancelled) << false;
    QTest::newRow("close box with the text still in its entry asks too")
        << "close" << int(response::Cancelled) << false;
}

// One flow with four endings. The serial is accepted by leaving its entry, while the color is
// still being typed when the closing step comes, so the closing step itself has to take the last
// text into account.
void TestUpdateLog::newItemOkAndCancel() {
    QFETCH(QString, ending);
    QFETCH(int, response);
    QFETCH(bool, kept);
    ScriptedDialogs dialogs;
    Session s;
    ListRecord list(s.t());
    const int id = list.prime();
    bool stayed = false;
    const int r = s.run(UpdateLog, request::Insert, kForm, [&](QWidget* w) {
        if (ending == QLatin1String("close")) {
            // The one change is typed but not accepted yet: closing the window must not lose it unasked.
            type(entry(w, "?LOG:COLOR"), QStringLiteral("Blue"));
            // Queued before the close, because the question is asked while the close is being
            // handled.
            dialogs.answer(button::Yes);
            w->close();
            return;
        }
        type(entry(w, "?LOG:SERIAL"), QStringLiteral("SN-1"));
        leave(entry(w, "?LOG:SERIAL"));
        // No leave() follows for this entry. The "ok" row later finds "Blue" in storage, which
        // proves that OK accepts the entry being edited.
        type(entry(w, "?LOG:COLOR"), QStringLiteral("Blue"));
        if (ending == QLatin1String("ok")) {
            click(w, "?OK");
            return;
        }
        if (ending == QLatin1String("no")) {
            dialogs.answer(button::No);
            click(w, "?CANCEL");
            // The question must have been asked and the form must be taking input again before its
            // state means anything; a check made at once could see the moment before the answer
            // took effect.
            QTRY_COMPARE(dialogs.messages().size(), 1);
            QVERIFY(testsupport::waitForInput(w));
            // After No the form must still be up with the typed color in place and the focus back
            // on the first entry, the date.
            stayed = w->isVisible() && entry(w, "?LOG:COLOR")->text() == QStringLiteral("Blue") &&
                     focused() == entry(w, "?LOG:BUYDATE");
        }
        // In the "no" row this answers a second question, raised by the second Cancel; in the
        // "yes" row it answers the first and only one.
        dialogs.answer(button::Yes);
        click(w, "?CANCEL");
    });
    QCOMPARE(r, response);
    const auto stored = storedItem(s.t(), id);
    QCOMPARE(bool(stored), kept);
    if (ending == QLatin1String("ok")) {
        QCOMPARE(dialogs.messages().size(), 0);
        QCOMPARE(stored->SERIAL.str(), QStringLiteral("SN-1"));
        QCOMPARE(stored->COLOR.str(), QStringLiteral("Blue"));
        // Nobody typed a date, so the default shown on opening is what OK must have written over
        // the reserved row's 0.
        QCOMPARE(int(stored->BUYDATE), platform::clock().today());
        QCOMPARE(stored->TYPE.str(), QString());
        return;
    }
    // value(0) gives an empty request when no question was asked, so the title comparison fails
    // instead of the index running past the list.
    const platform::MessageRequest q = dialogs.messages().value(0).message;
    QCOMPARE(q.title, QStringLiteral("Changes will be lost!"));
    QCOMPARE(q.text, QStringLiteral("Are you sure you want to cancel?"));
    QCOMPARE(q.buttons, button::Yes | button::No);
    if (ending == QLatin1String("no"))
        QVERIFY(stayed);
}

// Checks three separate orders: the control numbers, the rows on the screen and the path of the
// Tab key. They differ, so one cannot be derived from another.
void TestUpdateLog::controlsInWindowOrderRowsAndTabOrder() {
    ScriptedDialogs dialogs;
    Session s;
    ListRecord list(s.t());
    list.prime();
    // A control's number is its place in this list plus one: "?CURRENTTAB" is 1, "?CALENDAR" is 5
    // and "?CANCEL" is 38. It is not the order on the screen: "?TYP:TYPE:PROMPT:4" comes just
    // before the caliber entry here but labels the store. Inserting a name in the middle shifts
    // every number after it.
    const QStringList names = {"?CURRENTTAB",
                               "?TAB1",
                               "?LOG:BUYDATE:PROMPT",
                               "?LOG:BUYDATE",
                               "?CALENDAR",
                               "?TYP:TYPE:PROMPT",
                               "?LOG:TYPE",
                               "?TYP:TYPE:PROMPT:3",
                               "?LOG:MAKE",
                               "?TYP:TYPE:PROMPT:2",
                               "?LOG:MODEL",
                               "?LOG:COLOR",
                               "?TYP:TYPE:PROMPT:4",
                               "?LOG:CALIBER",
                               "?LOG:BOUGHTWHERE",
                               "?LOG:OWNERAPPLIEDINDENTIFIERS",
                               "?LOG:SERIAL_:PROMPT",
                               "?LOG:SERIAL",
                               "?LOG:PRICE_:PROMPT",
                               "?LOG:PRICE",
                               "?TYP:TYPE:PROMPT:5",
                               "?TYP:TYPE:PROMPT:6",
                               "?TYP:TYPE:PROMPT:7",
                               "?TAB2",
                               "?LIST",
                               "?INSERT:2",
                               "?CHANGE:2",
                               "?DELETE:2",
                               "?IMAGE1",
                               "?TAB3",
                               "?LIST:2",
                               "?LOGN:NOTE",
                               "?INSERT",
                               "?CHANGE",
                               "?DELETE",
                               "?STRING2",
                               "?OK",
                               "?CANCEL"};
    // Each prompt, with its text, and the entry on its row, top to bottom.
    const QList<std::tuple<const char*, const char*, const char*>> rows = {
        {"?LOG:BUYDATE:PROMPT", "Date of Purchase:", "?LOG:BUYDATE"},
        {"?TYP:TYPE:PROMPT", "Type:", "?LOG:TYPE"},
        {"?TYP:TYPE:PROMPT:3", "Make / Manufacturer:", "?LOG:MAKE"},
        {"?TYP:TYPE:PROMPT:2", "Model:", "?LOG:MODEL"},
        {"?TYP:TYPE:PROMPT:5", "Color:", "?LOG:COLOR"},
        {"?TYP:TYPE:PROMPT:6", "Size / Caliber:", "?LOG:CALIBER"},
        {"?TYP:TYPE:PROMPT:4", "Store Purchased:", "?LOG:BOUGHTWHERE"},
        {"?TYP:TYPE:PROMPT:7", "Owner App. Identifier:", "?LOG:OWNERAPPLIEDINDENTIFIERS"},
        {"?LOG:SERIAL_:PROMPT", "Serial# / ID# / VIN#:", "?LOG:SERIAL"},
        {"?LOG:PRICE_:PROMPT", "Purchase Price:", "?LOG:PRICE"},
    };
    QStringList tabOrder;
    s.run(UpdateLog, request::Insert, kForm, [&](QWidget* w) {
        UpdateLogWindow* f = UpdateLogWindow::of(w);
        for (int i = 0; i < names.size(); ++i)
            QVERIFY2(f->controlNumber(names[i]) == i + 1, qPrintable(names[i]));
        // Starts above the window, so the first row passes even if its top is at 0.
        int previousY = -1;
        int promptX = -1, entryX = -1;
        for (const auto& [promptName, text, entryName] : rows) {
            auto* p = w->findChild<QLabel*>(QString::fromLatin1(promptName));
            auto* e = w->findChild<QLineEdit*>(QString::fromLatin1(entryName));
            QVERIFY2(p && e, promptName);
            QCOMPARE(p->text(), QString::fromUtf8(text));
            QCOMPARE(p->buddy(), static_cast<QWidget*>(e));
            // Positions are mapped to the window because each widget's own coordinates are
            // relative to its parent and could not be compared directly.
            const QRect pr(p->mapTo(w, QPoint(0, 0)), p->size());
            const QRect er(e->mapTo(w, QPoint(0, 0)), e->size());
            // Centers are compared, not tops, because a label and an entry may differ in height; 2
            // pixels allow for rounding.
            QVERIFY2(std::abs(pr.center().y() - er.center().y()) <= 2, promptName); // on the same row
            QVERIFY2(er.top() > previousY, entryName);                              // below the one before
            QVERIFY2(pr.right() < er.left(), promptName);
            // QRect's bottom is the last pixel inside the rectangle, so the strict comparison on
            // the next row means the entries do not overlap.
            previousY = er.bottom();
            // The first row sets the two left edges, and every row, the first included, is then
            // held to them.
            if (promptX < 0) {
                promptX = pr.left();
                entryX = er.left();
            }
            QCOMPARE(pr.left(), promptX);
            QCOMPARE(er.left(), entryX);
        }
        const QRect calendar(pushButton(w, "?CALENDAR")->mapTo(w, QPoint(0, 0)),
                             pushButton(w, "?CALENDAR")->size());
        const QRect date(entry(w, "?LOG:BUYDATE")->mapTo(w, QPoint(0, 0)), entry(w, "?LOG:BUYDATE")->size());
        QVERIFY(calendar.left() > date.right()); // the calendar button to the right of the date
        QVERIFY(std::abs(calendar.center().y() - date.center().y()) <= 2);

        QTRY_COMPARE(focused(), static_cast<QWidget*>(entry(w, "?LOG:BUYDATE")));
        // The name is noted before Tab is pressed, so the list begins with the date. Eleven rounds
        // cover the date, the calendar button and the nine entries from type to price. The lookup
        // entries are blank, so passing through them opens no pick list.
        for (int i = 0; i < 11; ++i) {
            tabOrder << focused()->objectName();
            QTest::keyClick(focused(), Qt::Key_Tab);
        }
        closeForm(w);
    });
    QCOMPARE(tabOrder, QStringList({"?LOG:BUYDATE", "?CALENDAR", "?LOG:TYPE", "?LOG:MAKE", "?LOG:MODEL",
                                    "?LOG:COLOR", "?LOG:CALIBER", "?LOG:BOUGHTWHERE",
                                    "?LOG:OWNERAPPLIEDINDENTIFIERS", "?LOG:SERIAL", "?LOG:PRICE"}));
    // Walking through the entries must not count as a change: the close would otherwise have asked
    // about losing it.
    QCOMPARE(dialogs.messages().size(), 0);
}

// Five cases for each of the five lookups, 25 rows in all. "opened" says whether the pick list
// must appear, "shown" what the entry holds after it is left, and "saved" whether the test goes on
// to OK or has to cancel.
void TestUpdateLog::lookupWhenAnEntryIsLeft_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("answer"); // the text the pick list chooses; invalid: closed without one
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("saved");
    for (int i = 0; i < int(std::size(kLookupCases)); ++i) {
        const char* label = kLookupCases[i].label;
        QTest::addRow("%s found in other case stays as typed", label)
            << i << QStringLiteral("rIFLE") << QVariant() << false << QStringLiteral("rIFLE") << true;
        // The stored text is "Émile". Folding only A to Z, as SQLite's NOCASE does, would miss the
        // pair É and é and open the list for a text that is there.
        QTest::addRow("%s found in other case of a letter beyond ASCII", label)
            << i << QStringLiteral("éMILE") << QVariant() << false << QStringLiteral("éMILE") << true;
        // "Rifel" is in none of the rows added, so the list must open, and the choice replaces the
        // typed text.
        QTest::addRow("%s missing, chosen", label)
            << i << QStringLiteral("Rifel") << QVariant(QStringLiteral("Rifle")) << true
            << QStringLiteral("Rifle") << true;
        // The typed text stays in the entry, but it is still missing from the list, so this row
        // ends by Cancel.
        QTest::addRow("%s missing, closed without a choice", label)
            << i << QStringLiteral("Rifel") << QVariant() << true << QStringLiteral("Rifel") << false;
        QTest::addRow("%s blank opens nothing", label)
            << i << QString() << QVariant() << false << QString() << true;
    }
}

// Types into one entry, leaves it and counts the pick list calls. Then it either saves, which
// checks that the accept-all pass agrees with the first lookup, or cancels because the entry was
// refused.
void TestUpdateLog::lookupWhenAnEntryIsLeft() {
    QFETCH(int, which);
    QFETCH(QString, typed);
    QFETCH(QVariant, answer);
    QFETCH(bool, opened);
    QFETCH(QString, shown);
    QFETCH(bool, saved);
    const LookupCase& c = kLookupCases[which];
    ScriptedDialogs dialogs;
    Session s;
    addPickTexts(s.t(), c.table,
                 {QStringLiteral("Pistol"), QStringLiteral("Rifle"), QStringLiteral("Émile")});
    PickListStub lists;
    // Installed before the run, since the form reaches its pick lists through the session's
    // context.
    lists.install(s.ctx());
    // Rows without an answer queue nothing. In the row that still expects the list to open, it
    // then has to come back without a choice.
    if (answer.isValid())
        lists.answers << answer.toString();
    ListRecord list(s.t());
    const int id = list.prime();
    bool focusStayed = false;
    const int r = s.run(UpdateLog, request::Insert, kForm, [&](QWidget* w) {
        QLineEdit* e = entry(w, c.entry);
        // A letter is typed and removed so that the entry has been edited and is empty again;
        // leaving an untouched entry would not show that blank text skips the lookup.
        if (typed.isEmpty()) {
            type(e, QStringLiteral("x"));
            QTest::keyClick(e, Qt::Key_Backspace);
        } else if (std::any_of(typed.cbegin(), typed.cend(), [](QChar ch) { return ch.unicode() > 0x7f; })) {
            // Key clicks carry ASCII only: the text comes as an input method would bring it.
            e->setFocus();
            e->selectAll();
            e->insert(typed);
            // The text came through a call and not through keys, so the entry is marked as edited
            // explicitly.
            e->setModified(true);
        } else {
            type(e, typed);
        }
        leave(e);
        QCOMPARE(e->text(), shown);
        // Counted straight after leaving the entry, so that a list opened only later by OK is not
        // taken for this lookup.
        QCOMPARE(lists.calls.size(), opened ? 1 : 0);
        if (opened) {
            QCOMPARE(lists.calls[0].number, c.number);
            QCOMPARE(lists.calls[0].request, int(request::Select));
            QCOMPARE(lists.calls[0].text, typed); // the list opens on the text looked up
        }
        if (saved) {
            click(w, "?OK");
            return;
        }
        // A refused lookup must hold the user on the entry; the form stays open with the focus
        // there, not on the next control.
        focusStayed = focused() == e && w->isVisible();
        dialogs.answer(button::Yes);
        click(w, "?CANCEL");
    });
    QCOMPARE(r, int(saved ? response::Completed : response::Cancelled));
    // The same count as inside the form: neither OK nor Cancel may open a list a second time.
    QCOMPARE(lists.calls.size(), opened ? 1 : 0); // the OK pass found the text, or had none to look up
    if (saved)
        QCOMPARE(fieldOf(*storedItem(s.t(), id), QString::fromLatin1(c.entry)), shown);
    else
        QVERIFY(focusStayed);
}

// The item is stored with five texts that none of the added pick rows contain. Only the serial is
// edited, so any lookup here comes from OK and not from leaving an entry. Model and store must
// pass as they are.
void TestUpdateLog::okPassLooksUpTypeMakeAndCaliberOnly() {
    ScriptedDialogs dialogs;
    Session s;
    addPickTexts(s.t(), dictionary::TableId::Type, {QStringLiteral("Rifle")});
    addPickTexts(s.t(), dictionary::TableId::Make, {QStringLiteral("Colt")});
    addPickTexts(s.t(), dictionary::TableId::Caliber, {QStringLiteral(".45")});
    Item item;
    item.type = QStringLiteral("Gone type");
    item.make = QStringLiteral("Gone make");
    item.model = QStringLiteral("Gone model");
    item.caliber = QStringLiteral("Gone caliber");
    item.store = QStringLiteral("Gone store");
    item.serial = QStringLiteral("OLD");
    const int id = addItem(s.t(), item);
    PickListStub lists;
    lists.install(s.ctx());
    // Only one answer is queued, so that the first pass stops at the type; the answers for the
    // second pass are added once that stop has been checked.
    lists.answers << std::nullopt; // the type's list closed without a choice
    ListRecord list(s.t());
    QVERIFY(list.load(id));
    testsupport::TestContext reader;
    bool firstPassStopped = false;
    const int r = s.run(UpdateLog, request::Change, kForm, [&](QWidget* w) {
        QCOMPARE(w->windowTitle(), QStringLiteral("Record Will Be Changed"));
        type(entry(w, "?LOG:SERIAL"), QStringLiteral("NEW"));
        click(w, "?OK");
        QTRY_COMPARE(lists.calls.size(), 1);
        QVERIFY(testsupport::waitForInput(w));
        // A stopped pass must not save in part: the window is up on the type entry, the new serial
        // is still in its entry, and storage, read through the other context, still has "OLD".
        firstPassStopped = w->isVisible() && lists.calls[0].number == 1 &&
                           lists.calls[0].text == QStringLiteral("Gone type") &&
                           focused() == entry(w, "?LOG:TYPE") &&
                           entry(w, "?LOG:SERIAL")->text() == QStringLiteral("NEW") &&
                           storedItem(reader.t(), id)->SERIAL.str() == QStringLiteral("OLD");
        // Queued in the order in which the pass asks: type, then make, then caliber.
        lists.answers << QStringLiteral("Rifle") << QStringLiteral("Colt") << QStringLiteral(".45");
        click(w, "?OK");
    });
    QVERIFY(firstPassStopped);
    QCOMPARE(r, int(response::Completed));
    // The first 1 is the pass that stopped. The second pass starts over with 1, then asks 2 and 4.
    // The numbers 3 and 5, model and store, are absent, although their texts are just as unknown.
    QCOMPARE(lists.numbersCalled(), QStringList({"1", "1", "2", "4"}));
    const auto stored = storedItem(s.t(), id);
    QCOMPARE(stored->TYPE.str(), QStringLiteral("Rifle"));
    QCOMPARE(stored->MAKE.str(), QStringLiteral("Colt"));
    QCOMPARE(stored->CALIBER.str(), QStringLiteral(".45"));
    QCOMPARE(stored->MODEL.str(), QStringLiteral("Gone model"));
    QCOMPARE(stored->BOUGHTWHERE.str(), QStringLiteral("Gone store"));
    QCOMPARE(stored->SERIAL.str(), QStringLiteral("NEW"));
    QCOMPARE(dialogs.messages().size(), 0);
}

// No stub is installed, so the real pick list opens and its starting row can be checked along with
// the way the choice comes back.
void TestUpdateLog::missingTypeOpensBrowseTypeToChoose() {
    ScriptedDialogs dialogs;
    Session s;
    addPickTexts(s.t(), dictionary::TableId::Type,
                 {QStringLiteral("Pistol"), QStringLiteral("Rifle"), QStringLiteral("Shotgun")});
    ListRecord list(s.t());
    const int id = list.prime();
    QString highlightedInList;
    const int r = s.run(UpdateLog, request::Insert, kForm, [&](QWidget* w) {
        QLineEdit* e = entry(w, "?LOG:TYPE");
        type(e, QStringLiteral("Rifel"));
        // Registered before the entry is left, because leaving it is what opens the list.
        whenShown(QStringLiteral("BrowseType"), [&](QWidget* pick) {
            auto* rows = pick->findChild<platform::ui::BrowseList*>(QStringLiteral("?BROWSE:1"));
            QVERIFY(rows);
            // "Rifel" sorts after "Pistol" and before "Rifle", since e comes before l in the
            // fourth letter. The list therefore starts on "Rifle", and Select takes it without any
            // move.
            highlightedInList = rows->currentIndex().data().toString();
            click(pick, "?SELECT");
        });
        leave(e); // the lookup runs on the form's fiber
        // The entry has its new text only after the list has closed and the form's fiber has gone
        // on, so the check waits for that.
        settle(w);
        QCOMPARE(e->text(), QStringLiteral("Rifle"));
        click(w, "?OK");
    });
    QCOMPARE(highlightedInList, QStringLiteral("Rifle")); // the next row after the text in key order
    QCOMPARE(r, int(response::Completed));
    QCOMPARE(storedItem(s.t(), id)->TYPE.str(), QStringLiteral("Rifle"));
}

void TestUpdateLog::deleteRequestNeverShowsTheForm_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("response");
    QTest::newRow("No deletes nothing") << int(button::No) << int(response::Cancelled);
    QTest::newRow("Yes deletes the item with its notes and photos")
        << int(button::Yes) << int(response::Completed);
}

// Two items have notes and only one of them is deleted, which shows that the child rows are
// removed by the item's number and not wholesale. The answer is queued before the run because the
// question is the only thing that appears.
void TestUpdateLog::deleteRequestNeverShowsTheForm() {
    QFETCH(int, answer);
    QFETCH(int, response);
    ScriptedDialogs dialogs;
    dialogs.answer(answer);
    Session s;
    Item item;
    item.type = QStringLiteral("Rifle");
    const int id = addItem(s.t(), item);
    const int other = addItem(s.t(), item);
    addNote(s.t(), id, QStringLiteral("one"));
    addNote(s.t(), id, QStringLiteral("two"));
    addNote(s.t(), other, QStringLiteral("the other item's"));
    addPhoto(s.t(), id, QStringLiteral("front.png"), pngBytes({40, 30}));
    ListRecord list(s.t());
    QVERIFY(list.load(id));
    // No lambda is needed, as no window is expected to open.
    const int r = s.run(UpdateLog, request::Delete, kForm, {});
    QVERIFY(!s.shown());
    QCOMPARE(r, response);
    QCOMPARE(dialogs.messages().size(), 1);
    QCOMPARE(dialogs.messages()[0].message.title, QStringLiteral("Confirm Delete"));
    QCOMPARE(dialogs.messages()[0].message.text,
             QStringLiteral("Are you sure you want to delete the highlighted record?"));
    const bool deleted = answer == button::Yes;
    QCOMPARE(!storedItem(s.t(), id), deleted);
    // Notes and photo go together with the item or stay together with it: after No both notes and
    // the photo are there, after Yes none of them.
    QCOMPARE(storedNotes(s.t(), id).size(), deleted ? 0 : 2);
    QCOMPARE(storedPhotos(s.t(), id), deleted ? 0 : 1);
    QVERIFY(storedItem(s.t(), other));
    QCOMPARE(storedNotes(s.t(), other).size(), 1);
    // The form's name must be gone from the error handler's procedure names even on this path,
    // which ends without a window.
    QVERIFY(!AppErrors.procedureNames().contains(kForm));
}

// A note is stored by its own form at once, under the reserved number, before the item is saved.
// Cancelling the item therefore has to delete rows that are already in the database, not just drop
// what the form holds.
void TestUpdateLog::notesOfACancelledNewItemGoWithIt() {
    ScriptedDialogs dialogs;
    Session s;
    ListRecord list(s.t());
    const int id = list.prime();
    testsupport::TestContext reader;
    QStringList storedWhileOpen;
    int shownInList = -1;
    const int r = s.run(UpdateLog, request::Insert, kForm, [&](QWidget* w) {
        tabsOf(w)->setCurrentIndex(2);
        for (const QString& text :
             {QStringLiteral("Bought with two magazines"), QStringLiteral("Scope fitted")}) {
            // Registered anew for each click, since each click opens a new note form. The text is
            // copied into the callback because the callback runs later, when the button is
            // clicked.
            whenShown(kNoteForm, [text](QWidget* note) {
                auto* edit = note->findChild<QPlainTextEdit*>(QStringLiteral("?LOGN:NOTE"));
                edit->setFocus();
                QTest::keyClicks(edit, text);
                click(note, "?OK");
            });
            click(w, "?INSERT"); // the note form runs on the form's fiber
            settle(w);
        }
        shownInList = UpdateLogWindow::of(w)->notes().records();
        // Read while the item's form is still open: the notes are in storage already, so their
        // absence at the end means they were removed.
        storedWhileOpen = storedNotes(reader.t(), id);
        click(w, "?CANCEL");
    });
    QCOMPARE(shownInList, 2);
    QCOMPARE(storedWhileOpen, QStringList({"Bought with two magazines", "Scope fitted"}));
    QCOMPARE(r, int(response::Cancelled));
    QCOMPARE(dialogs.messages().size(), 0); // the item itself was not changed
    QVERIFY(!storedItem(s.t(), id));
    QCOMPARE(storedNotes(s.t(), id), QStringList());
    // Counts all items, so a row left under another number would be found too.
    QCOMPARE(storedItems(s.t()), 0);
}

// While a new item's form is open, another program removes its blank reserved row and saves an
// item of its own under that number. The note written next, and the item's OK, go under a new
// number; the other program's item keeps what it had.
void TestUpdateLog::newItemWhoseNumberWasTakenKeepsItsNotes() {
    ScriptedDialogs dialogs;
    Session s;
    ListRecord list(s.t());
    const int id = list.prime();
    // The first number in a new database is 1. The SQL below names it outright, so the test stops
    // here if that ever changes.
    QCOMPARE(id, 1);
    const int r = s.run(UpdateLog, request::Insert, kForm, [&](QWidget* w) {
        // Runs on the database file itself and not through the form's tables, so the form gets no
        // sign of it and has to discover the loss when it next writes.
        QCOMPARE(
            testsupport::execute(QStringLiteral("sqlite.db"),
                                 QStringLiteral("DELETE FROM LogData WHERE ID = 1;"
                                                "INSERT INTO LogData (ID, SERIAL) VALUES (1, 'THEIRS')")),
            QString());
        tabsOf(w)->setCurrentIndex(2);
        whenShown(kNoteForm, [](QWidget* note) {
            auto* edit = note->findChild<QPlainTextEdit*>(QStringLiteral("?LOGN:NOTE"));
            edit->setFocus();
            QTest::keyClicks(edit, QStringLiteral("Mine"));
            click(note, "?OK");
        });
        click(w, "?INSERT"); // the note form runs on the form's fiber
        settle(w);
        QCOMPARE(UpdateLogWindow::of(w)->notes().records(), 1);
        type(entry(w, "?LOG:SERIAL"), QStringLiteral("MINE"));
        click(w, "?OK");
    });
    QCOMPARE(r, int(response::Completed));
    // The number changes once, when the note is written; the item's OK then uses the new number
    // and does not announce it again.
    QCOMPARE(dialogs.messages().size(), 1);
    QCOMPARE(dialogs.messages()[0].message.title, QStringLiteral("Record Renumbered"));
    // Number 1 keeps the other program's serial and gets no note, while the form's item and its
    // note are together under 2. A note left under 1 would have become part of someone else's
    // item.
    QCOMPARE(storedItem(s.t(), 1)->SERIAL.str(), QStringLiteral("THEIRS"));
    QCOMPARE(storedItem(s.t(), 2)->SERIAL.str(), QStringLiteral("MINE"));
    QCOMPARE(storedNotes(s.t(), 1), QStringList());
    QCOMPARE(storedNotes(s.t(), 2), QStringList{"Mine"});
}

// The sizes cover a picture too wide, one too tall, one too big both ways, one that fits and one
// missing. "ownSize" adds a check that does not depend on the fitting function.
void TestUpdateLog::previewFitsThePhotograph_data() {
    QTest::addColumn<QSize>("picture"); // an empty size: a photo row without bytes
    QTest::addColumn<bool>("ownSize");  // whether it fits the frame already
    QTest::newRow("wide") << QSize(1000, 300) << false;
    QTest::newRow("tall") << QSize(300, 600) << false;
    QTest::newRow("small stays its size") << QSize(120, 90) << true;
    QTest::newRow("both sides too big") << QSize(2000, 3000) << false;
    QTest::newRow("no bytes") << QSize() << false;
}

// Opens the item on its photo tab, checks the first preview, moves the highlight down and compares
// the second preview with the size worked out by fitInside.
void TestUpdateLog::previewFitsThePhotograph() {
    QFETCH(QSize, picture);
    QFETCH(bool, ownSize);
    ScriptedDialogs dialogs;
    Session s;
    const int id = addItem(s.t(), Item());
    // The photo looked at comes after one of another size, so the preview follows the highlight.
    addPhoto(s.t(), id, QStringLiteral("first.png"), pngBytes({50, 40}));
    addPhoto(s.t(), id, QStringLiteral("second.png"), picture.isEmpty() ? QByteArray() : pngBytes(picture));
    ListRecord list(s.t());
    QVERIFY(list.load(id));
    s.run(UpdateLog, request::Change, kForm, [&](QWidget* w) {
        UpdateLogWindow* f = UpdateLogWindow::of(w);
        tabsOf(w)->setCurrentIndex(1);
        auto* image = w->findChild<QLabel*>(QStringLiteral("?IMAGE1"));
        auto* photos = listOf(w, "?LIST");
        QCOMPARE(heading(photos), QStringLiteral("Image File Name"));
        QCOMPARE(f->photos().records(), 2);
        // The first photo, 50 by 40, is smaller than the frame and must be shown unscaled before
        // the highlight moves.
        QCOMPARE(f->previewSize(), QSize(50, 40));
        QCOMPARE(image->size(), QSize(50, 40));
        photos->setFocus();
        QTest::keyClick(photos, Qt::Key_Down);
        QCOMPARE(photos->currentIndex().data().toString(), QStringLiteral("second.png"));
        // Fitted and shown in pixels, inside the preview's frame of 200 x 150 dialog units.
        const QSize frame =
            platform::ui::DialogUnits(*w).size(QSize(updatelog::PreviewWidth, updatelog::PreviewHeight));
        const QSize preview = picture.isEmpty() ? QSize()
                                                : platform::fitInside(picture.width(), picture.height(),
                                                                      frame.width(), frame.height());
        QCOMPARE(f->previewSize(), preview);
        QCOMPARE(image->isVisible(), !preview.isEmpty());
        // The expected size above comes from fitInside, so it could share that function's
        // mistakes. For the 120 by 90 picture the result must simply equal the picture.
        if (ownSize)
            QCOMPARE(preview, picture);
        if (!preview.isEmpty()) {
            // Label and pixmap must both have the fitted size, so the picture itself was scaled
            // and is not cut off or padded by the label.
            QCOMPARE(image->size(), preview);
            QCOMPARE(image->pixmap().size(), preview);
            // The preview's left edge must lie to the right of the photo list's right edge, in
            // window coordinates, so that the two do not overlap.
            QCOMPARE(image->mapTo(w, QPoint(0, 0)).x() > photos->mapTo(w, QPoint(photos->width(), 0)).x(),
                     true);
        }
        closeForm(w);
    });
    QCOMPARE(dialogs.messages().size(), 0);
}

// Both child forms are replaced by stubs that only note the request they are called with. The
// photo list answers to keys and a menu; the note list answers to its buttons and a double click
// only.
void TestUpdateLog::childListsKeysAndButtons() {
    ScriptedDialogs dialogs;
    Session s;
    const int id = addItem(s.t(), Item());
    addPhoto(s.t(), id, QStringLiteral("front.png"), pngBytes({40, 30}));
    addNote(s.t(), id, QStringLiteral("A note"));
    PhotoFormStub photoForm;
    photoForm.install(s.ctx());
    QList<int> noteRequests;
    // Notes the request, then clears it and reports Cancelled on the same context, so the form
    // sees a child that ran and changed nothing. The list refers to a local declared before the
    // form runs.
    updateLogChildren(s.ctx())[updatelog::child::Notes] = [&noteRequests](platform::ThreadContext& c) {
        noteRequests << c.ThreadRequest;
        c.ThreadRequest = 0;
        c.ThreadResponse = response::Cancelled;
    };
    ListRecord list(s.t());
    QVERIFY(list.load(id));
    s.run(UpdateLog, request::Change, kForm, [&](QWidget* w) {
        tabsOf(w)->setCurrentIndex(1);
        auto* photos = listOf(w, "?LIST");
        photos->setFocus();
        QTest::keyClick(photos, Qt::Key_Insert);
        QTest::keyClick(photos, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(photos, Qt::Key_Delete);
        // Insert, Ctrl+Enter and Delete must arrive as 1, 2 and 3 in that order; the wait allows
        // for calls that are made through the event loop.
        QTRY_COMPARE(photoForm.requests, QList<int>({1, 2, 3}));
        for (const char* name : {"?INSERT:2", "?CHANGE:2", "?DELETE:2"})
            QVERIFY2(pushButton(w, name)->isEnabled(), name);
        QStringList photoMenu;
        // Registered before the right-click. The texts are copied while the menu is open, and the
        // menu is then closed so that the form can go on.
        whenShown(QStringLiteral("?POPUP"), [&photoMenu](QWidget* menu) {
            for (QAction* a : menu->actions())
                if (a->isVisible())
                    photoMenu << a->text();
            menu->close();
        });
        rightClickRow(photos, 0);
        settle(w);
        QCOMPARE(photoMenu, QStringList({"&Insert", "&Change", "&Delete"}));

        tabsOf(w)->setCurrentIndex(2);
        auto* notes = listOf(w, "?LIST:2");
        QCOMPARE(heading(notes), QStringLiteral("Note"));
        // The width is worked out with the list's own font, as 100 dialog units give a different
        // number of pixels for another one.
        QCOMPARE(notes->horizontalHeader()->sectionSize(0), platform::ui::DialogUnits(*notes).x(100));
        notes->setFocus();
        QTest::keyClick(notes, Qt::Key_Insert);
        QTest::keyClick(notes, Qt::Key_Delete);
        QTest::keyClick(notes, Qt::Key_Return, Qt::ControlModifier);
        // An absence is checked next, so pending work has to run first; a late call would
        // otherwise be missed here and turn up in a later count.
        settle(w);
        QCOMPARE(noteRequests, QList<int>()); // the note list takes none of these keys
        rightClickRow(notes, 0);              // and offers no menu items of its own
        settle(w);
        // A menu is a top-level window and not necessarily a child of the form, so all top-level
        // widgets are searched.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!(top->objectName() == QStringLiteral("?POPUP") && top->isVisible()));
        doubleClickRow(notes, 0);
        // A double click asks for a change, which is 2. The button clicks below add 1 and 3,
        // giving 2, 1, 3; exact lists also show that nothing was called twice.
        QTRY_COMPARE(noteRequests, QList<int>({2}));
        click(w, "?INSERT");
        click(w, "?DELETE");
        QTRY_COMPARE(noteRequests, QList<int>({2, 1, 3}));
        closeForm(w);
    });
    QCOMPARE(dialogs.messages().size(), 0);
}

// Ctrl+H fills the focused entry from the last record completed on the same context. Three states
// are tried: nothing completed yet, one completed item, and a new context after it.
void TestUpdateLog::historyRecallPerContext() {
    ScriptedDialogs dialogs;
    QString recalled, otherContext;
    QString serialKept;
    {
        Session s;
        // With "Colt" in the pick list, OK finds the make and is not stopped by a lookup.
        addPickTexts(s.t(), dictionary::TableId::Make, {QStringLiteral("Colt")});
        ListRecord list(s.t());
        list.prime();
        s.run(UpdateLog, request::Insert, kForm, [&](QWidget* w) {
            // Before any completion on the context the copy is blank.
            QLineEdit* make = entry(w, "?LOG:MAKE");
            type(make, QStringLiteral("Colt"));
            QTest::keyClick(make, Qt::Key_H, Qt::ControlModifier);
            // The blank copy replaces the typed text, so an emptied entry proves that the key
            // worked; an ignored key would have left "Colt".
            QCOMPARE(make->text(), QString());
            type(make, QStringLiteral("Colt"));
            click(w, "?OK");
        });
        list.prime();
        s.run(UpdateLog, request::Insert, kForm, [&](QWidget* w) {
            type(entry(w, "?LOG:SERIAL"), QStringLiteral("ABC"));
            QLineEdit* make = entry(w, "?LOG:MAKE");
            make->setFocus();
            // Only the entry with the focus may be filled. The serial typed above would be lost if
            // the whole record were copied back.
            QTest::keyClick(make, Qt::Key_H, Qt::ControlModifier);
            recalled = make->text();
            serialKept = entry(w, "?LOG:SERIAL")->text();
            closeForm(w);
        });
    }
    {
        // A new session in its own block, after the first has ended. If the copy were shared by
        // the process, "Colt" would come back here.
        Session s;
        ListRecord list(s.t());
        list.prime();
        s.run(UpdateLog, request::Insert, kForm, [&](QWidget* w) {
            QLineEdit* make = entry(w, "?LOG:MAKE");
            make->setFocus();
            QTest::keyClick(make, Qt::Key_H, Qt::ControlModifier);
            otherContext = make->text();
            closeForm(w);
        });
    }
    QCOMPARE(recalled, QStringLiteral("Colt"));
    QCOMPARE(serialKept, QStringLiteral("ABC"));
    QCOMPARE(otherContext, QString());
}

// Changes the stored row behind the form's back, then presses OK with nothing edited. Any write
// would show, because the form still holds the old serial.
void TestUpdateLog::unchangedChangeWritesNothing() {
    ScriptedDialogs dialogs;
    Session s;
    Item item;
    item.serial = QStringLiteral("OLD");
    // 123456 hundredths is 1234.56, which the form prints with a thousands separator.
    item.priceHundredths = 123456;
    item.buyDate = platform::dayNumberFromDate(QDate(2020, 2, 29));
    const int id = addItem(s.t(), item);
    ListRecord list(s.t());
    QVERIFY(list.load(id));
    const int r = s.run(UpdateLog, request::Change, kForm, [&](QWidget* w) {
        QCOMPARE(entry(w, "?LOG:PRICE")->text(), QStringLiteral("1,234.56"));
        // Another list changes the row meanwhile: a write of the form would put "OLD" back.
        QVERIFY(changeElsewhere(
            id, [](dictionary::LogDataRecord& r) { r.SERIAL = QStringLiteral("ELSEWHERE"); }));
        click(w, "?OK");
    });
    // OK with nothing to write still counts as completed, not as cancelled, and the row changed
    // meanwhile raises no message.
    QCOMPARE(r, int(response::Completed));
    QCOMPARE(storedItem(s.t(), id)->SERIAL.str(), QStringLiteral("ELSEWHERE"));
    QCOMPARE(dialogs.messages().size(), 0);
}

// Two forms open on one item: the one that saves second is told the item was changed meanwhile,
// and trying again (Yes) does not write over the other change either.
void TestUpdateLog::changeMadeElsewhereIsNotOverwritten() {
    ScriptedDialogs dialogs;
    Session s;
    Item item;
    item.serial = QStringLiteral("OLD");
    item.priceHundredths = 100000;
    const int id = addItem(s.t(), item);
    ListRecord list(s.t());
    QVERIFY(list.load(id));
    const int r = s.run(UpdateLog, request::Change, kForm, [&](QWidget* w) {
        // The other context changes the price while the form edits the serial. The two edits touch
        // different fields, and the save must be refused all the same: the check is for the row,
        // not for single fields.
        QVERIFY(changeElsewhere(
            id, [](dictionary::LogDataRecord& r) { r.PRICE = platform::Decimal::fromInt(950); }));
        type(entry(w, "?LOG:SERIAL"), QStringLiteral("NEW"));
        // Four answers for two attempts: each failed save first reports and takes Ok, then asks
        // whether to try again. Yes runs the save once more and No gives up, which ends the form
        // as Cancelled.
        dialogs.answer(button::Ok);
        dialogs.answer(button::Yes);
        dialogs.answer(button::Ok);
        dialogs.answer(button::No);
        click(w, "?OK");
    });
    QCOMPARE(r, int(response::Cancelled));
    QStringList titles;
    for (const auto& a : dialogs.messages())
        titles << a.message.title;
    QCOMPARE(titles, (QStringList{"Record was not updated", "Record Update Error", "Record was not updated",
                                  "Record Update Error"}));
    QVERIFY(dialogs.messages()[0].message.text.contains(QStringLiteral("changed by another window")));
    // Neither field is mixed: the serial is still "OLD", and the price is the other context's 950,
    // which is 95000 hundredths.
    QCOMPARE(storedItem(s.t(), id)->SERIAL.str(), QStringLiteral("OLD"));
    QCOMPARE(storedItem(s.t(), id)->PRICE.get().hundredths(), qint64(95000));
}

// The widths are numbers of characters, one row for each text entry; the price has its own limit
// and its own test.
void TestUpdateLog::entriesTakeNoMoreThanTheirFields_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::newRow("type") << "?LOG:TYPE" << 80;
    QTest::newRow("make") << "?LOG:MAKE" << 80;
    QTest::newRow("model") << "?LOG:MODEL" << 80;
    QTest::newRow("color") << "?LOG:COLOR" << 40;
    QTest::newRow("caliber") << "?LOG:CALIBER" << 60;
    QTest::newRow("store") << "?LOG:BOUGHTWHERE" << 80;
    QTest::newRow("owner identifiers") << "?LOG:OWNERAPPLIEDINDENTIFIERS" << 100;
    QTest::newRow("serial") << "?LOG:SERIAL" << 20;
}

// Types more than the field holds and checks that the entry itself stops at the width, so that
// saving does not have to cut anything.
void TestUpdateLog::entriesTakeNoMoreThanTheirFields() {
    QFETCH(QString, name);
    QFETCH(int, width);
    ScriptedDialogs dialogs;
    Session s;
    QString typed;
    // Builds width + 7 letters running A to Z and around again. For the serial, with a width of
    // 20, that is 27 letters, of which A to T must remain; changing letters show that the start
    // was kept and not the end.
    for (int i = 0; typed.size() < width + 7; ++i)
        typed += QChar(u'A' + i % 26);
    // The text the entry keeps is in the pick lists, so that no lookup stops the save.
    for (const LookupCase& c : kLookupCases)
        addPickTexts(s.t(), c.table, {typed.left(width)});
    PickListStub lists;
    lists.install(s.ctx());
    ListRecord list(s.t());
    const int id = list.prime();
    const int r = s.run(UpdateLog, request::Insert, kForm, [&](QWidget* w) {
        QLineEdit* e = w->findChild<QLineEdit*>(name);
        type(e, typed);
        QCOMPARE(e->text(), typed.left(width));
        click(w, "?OK");
    });
    QCOMPARE(lists.calls.size(), 0);
    QCOMPARE(r, int(response::Completed));
    QCOMPARE(fieldOf(*storedItem(s.t(), id), name), typed.left(width));
}

// "shown" is the entry's text straight after the typing, before it is accepted and printed again,
// so "-12.5" is expected and not "-12.50".
void TestUpdateLog::priceTakesOnlyNumbers_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<qint64>("stored"); // hundredths
    // Refused letters are skipped and the rest goes on: 1, 2, 3, the point, 4 and 5 give 123.45,
    // stored as 12345 hundredths.
    QTest::newRow("letters refused") << "1x2a3.4b5"
                                     << "123.45" << qint64(12345);
    QTest::newRow("a third decimal refused") << "7.256"
                                             << "7.25" << qint64(725);
    // The tenth digit is refused, leaving 123456789. In hundredths this is 12345678900, more than
    // 32 bits hold, hence the qint64 column.
    QTest::newRow("nine places before the point at most") << "1234567890"
                                                          << "123456789" << qint64(12345678900);
    QTest::newRow("negative") << "-12.5"
                              << "-12.5" << qint64(-1250);
    // With each letter refused, the entry still shows the value it opened with.
    QTest::newRow("no number at all") << "abc"
                                      << "0.00" << qint64(0);
    // The edges of what the field holds, typed with and without thousands separators.
    QTest::newRow("largest") << "999999999.99"
                             << "999999999.99" << qint64(99999999999);
    QTest::newRow("largest, separated") << "999,999,999.99"
                                        << "999,999,999.99" << qint64(99999999999);
    QTest::newRow("most negative") << "-999999999.99"
                                   << "-999999999.99" << qint64(-99999999999);
    // This text has exactly 15 characters, sign, separators and point included, so it is the
    // longest the entry has to let in.
    QTest::newRow("most negative, separated") << "-999,999,999.99"
                                              << "-999,999,999.99" << qint64(-99999999999);
    QTest::newRow("large negative, separated") << "-123,456,789.12"
                                               << "-123,456,789.12" << qint64(-12345678912);
}

void TestUpdateLog::priceTakesOnlyNumbers() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(qint64, stored);
    ScriptedDialogs dialogs;
    Session s;
    ListRecord list(s.t());
    const int id = list.prime();
    const int r = s.run(UpdateLog, request::Insert, kForm, [&](QWidget* w) {
        QLineEdit* price = entry(w, "?LOG:PRICE");
        // A smaller limit would cut the last digit of "-999,999,999.99" without a word.
        QCOMPARE(price->maxLength(), 15);
        type(price, typed);
        QCOMPARE(price->text(), shown);
        click(w, "?OK");
    });
    QCOMPARE(r, int(response::Completed));
    QCOMPARE(storedItem(s.t(), id)->PRICE.get().hundredths(), stored);
    QCOMPARE(dialogs.messages().size(), 0);
}

// A stored price is shown whole, however wide the picture prints it, and OK without an edit
// stores it unchanged.
void TestUpdateLog::storedPriceIsShownWhole_data() {
    QTest::addColumn<qint64>("stored"); // hundredths
    QTest::addColumn<QString>("shown");
    QTest::newRow("largest") << qint64(99999999999) << "999,999,999.99";
    QTest::newRow("most negative") << qint64(-99999999999) << "-999,999,999.99";
    QTest::newRow("large negative") << qint64(-12345678912) << "-123,456,789.12";
    // The whole part is 0, so the sign cannot come from it; it has to be printed for the
    // hundredths alone.
    QTest::newRow("smallest negative") << qint64(-1) << "-0.01";
}

// Works in two steps: the printed price must fit the entry's visible width, and OK must read the
// same number back from that text.
void TestUpdateLog::storedPriceIsShownWhole() {
    QFETCH(qint64, stored);
    QFETCH(QString, shown);
    ScriptedDialogs dialogs;
    Session s;
    Item item;
    item.priceHundredths = stored;
    const int id = addItem(s.t(), item);
    ListRecord list(s.t());
    QVERIFY(list.load(id));
    const int r = s.run(UpdateLog, request::Change, kForm, [&](QWidget* w) {
        QLineEdit* price = entry(w, "?LOG:PRICE");
        QCOMPARE(price->text(), shown);
        // Every character in sight at once: nothing scrolled away.
        QStyleOptionFrame frame;
        frame.initFrom(price);
        frame.lineWidth = price->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, price);
        // The style gives the area left for text inside the frame, which is narrower than the
        // widget. The text's width plus 4 pixels has to fit there, or the entry would scroll.
        const QRect inside = price->style()->subElementRect(QStyle::SE_LineEditContents, &frame, price);
        QVERIFY(price->fontMetrics().horizontalAdvance(shown) + 4 <= inside.width());
        // The entry gets the focus but no key, so OK passes over the printed text, separators and
        // all, without an edit.
        price->setFocus();
        price->setCursorPosition(0);
        click(w, "?OK");
    });
    QCOMPARE(r, int(response::Completed));
    QCOMPARE(storedItem(s.t(), id)->PRICE.get().hundredths(), stored);
    QCOMPARE(dialogs.messages().size(), 0);
}

// A bad date is tried twice, once by leaving the entry and once through OK. Each time it must be
// refused with a message and the former date put back; a good date then saves.
void TestUpdateLog::badDateIsRefused() {
    ScriptedDialogs dialogs;
    Session s;
    ListRecord list(s.t());
    const int id = list.prime();
    // Not today's date, so finding it in storage shows that the last text was taken and not the
    // default.
    const int otherDay = platform::dayNumberFromDate(QDate(2019, 7, 4));
    bool refused = false;
    const int r = s.run(UpdateLog, request::Insert, kForm, [&](QWidget* w) {
        QLineEdit* date = entry(w, "?LOG:BUYDATE");
        type(date, QStringLiteral("not a day"));
        leave(date);
        QTRY_COMPARE(dialogs.messages().size(), 1);
        // The entry goes back to the last valid date and keeps the focus, so the user is not
        // carried on with a date that differs from what was typed.
        refused = date->text() == today() && focused() == date;
        // A text that reached the entry without being accepted there is refused by the OK pass:
        // nothing is written while the date is not a date.
        date->setText(QStringLiteral("99/99/9999"));
        click(w, "?OK");
        QTRY_COMPARE(dialogs.messages().size(), 2);
        // OK has been refused, so the form must be ready for input again before the next text is
        // typed.
        QVERIFY(testsupport::waitForInput(w));
        refused = refused && w->isVisible() && date->text() == today();
        type(date, platform::formatDate(otherDay, QStringLiteral("@d17")));
        leave(date);
        click(w, "?OK");
    });
    QVERIFY(refused);
    const platform::MessageRequest m = dialogs.messages().value(0).message;
    QCOMPARE(m.title, QStringLiteral("Invalid Date"));
    QVERIFY2(m.text.startsWith(QStringLiteral("\"not a day\" is not a date.")), qPrintable(m.text));
    QCOMPARE(m.buttons, button::Ok);
    QCOMPARE(m.icon, platform::MessageIcon::Exclamation);
    // No third message: the valid date was accepted both on leaving the entry and by OK.
    QCOMPARE(dialogs.messages().size(), 2);
    QCOMPARE(r, int(response::Completed));
    QCOMPARE(int(storedItem(s.t(), id)->BUYDATE), otherDay);
}

void TestUpdateLog::calendarSetsTheDate_data() {
    QTest::addColumn<QVariant>("answer"); // a day number, or invalid: closed without a choice
    const int day = platform::dayNumberFromDate(QDate(2025, 3, 9));
    QTest::newRow("a day chosen") << QVariant(day);
    QTest::newRow("closed without a choice") << QVariant();
}

// The calendar is answered by script, with a day or with an invalid value for a calendar closed
// without a choice. In the second case the default date must survive both the button and OK.
void TestUpdateLog::calendarSetsTheDate() {
    QFETCH(QVariant, answer);
    ScriptedDialogs dialogs;
    dialogs.answer(answer);
    Session s;
    ListRecord list(s.t());
    const int id = list.prime();
    // The default is today from the fixed clock, so the closed calendar expects 2026-12-18 and the
    // other row 2025-03-09.
    const int expected = answer.isValid() ? answer.toInt() : platform::clock().today();
    QString shown;
    s.run(UpdateLog, request::Insert, kForm, [&](QWidget* w) {
        click(w, "?CALENDAR");
        shown = entry(w, "?LOG:BUYDATE")->text();
        click(w, "?OK");
    });
    QCOMPARE(dialogs.asked().size(), 1);
    QCOMPARE(dialogs.asked()[0].kind, ScriptedDialogs::Kind::Calendar);
    QCOMPARE(dialogs.asked()[0].title, QStringLiteral("Select a Date"));
    // The calendar must open on the day the entry shows, which for a new item is today.
    QCOMPARE(dialogs.asked()[0].dayNumber, platform::clock().today());
    QCOMPARE(shown, platform::formatDate(expected, QStringLiteral("@d17")));
    QCOMPARE(int(storedItem(s.t(), id)->BUYDATE), expected);
}

// The language is set before the session and the form are made, so the window is built with it;
// cleanup puts English back.
void TestUpdateLog::spanishTexts() {
    Language = QStringLiteral("Spanish");
    ScriptedDialogs dialogs;
    Session s;
    ListRecord list(s.t());
    list.prime();
    s.run(UpdateLog, request::Insert, kForm, [&](QWidget* w) {
        QCOMPARE(w->windowTitle(), QStringLiteral("Agregando Registro"));
        QTabWidget* tabs = tabsOf(w);
        QCOMPARE(tabs->tabText(0), QStringLiteral("General"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Imágenes"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("Notas"));
        const auto label = [w](const char* name) {
            return w->findChild<QLabel*>(QString::fromLatin1(name))->text();
        };
        QCOMPARE(label("?LOG:BUYDATE:PROMPT"), QStringLiteral("Fecha de Compra:"));
        QCOMPARE(label("?TYP:TYPE:PROMPT:5"), QStringLiteral("Color:"));
        QCOMPARE(label("?TYP:TYPE:PROMPT:4"), QStringLiteral("Tiendas:"));
        QCOMPARE(label("?STRING2"), QStringLiteral("Nota del registro seleccionado:"));
        QCOMPARE(heading(listOf(w, "?LIST")), QStringLiteral("Archivo de Imagen"));
        QCOMPARE(heading(listOf(w, "?LIST:2")), QStringLiteral("Nota"));
        // The tool tips stay in English while the titles, tabs, prompts and headings change with
        // the language. These lines hold that difference.
        QCOMPARE(entry(w, "?LOG:TYPE")->toolTip(), QStringLiteral("Enter Item type"));
        QCOMPARE(entry(w, "?LOG:PRICE")->toolTip(), QStringLiteral("Enter Purchase Price"));
        QCOMPARE(pushButton(w, "?CALENDAR")->toolTip(), QStringLiteral("Calendar"));
        QCOMPARE(pushButton(w, "?INSERT")->toolTip(), QStringLiteral("Insert a Record"));
        QCOMPARE(pushButton(w, "?OK")->toolTip(), QStringLiteral("Accept data and close the window"));
        QCOMPARE(pushButton(w, "?CANCEL")->toolTip(), QStringLiteral("Cancel operation"));
        closeForm(w);
    });
    // All the text checks are inside the lambda, so a form that did not open would leave them
    // unrun and the test would pass; this line rules that out.
    QVERIFY(s.shown());
}

// Supplies main with the application object the widgets need. The include after it is required
// because a class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestUpdateLog)
#include "TestUpdateLog.moc"
