// The five pick lists: maintenance through the list and its form, select mode as the item form runs
// it, the sort header, the step locator, two copies on two contexts, an empty table and the Spanish
// texts.

#include "inventory/PickListMembers.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "platform/ui/BrowseList.h"
#include "shell/Globals.h"
#include "tests/inventory/PickListTestSupport.h"
#include "tests/support/ContextRun.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

using namespace platform;
using namespace Qt::StringLiterals;
using inventory::PickList;
using inventory::PickListMember;
using inventory::pickListMember;
using picktest::Host;
using platform::ui::BrowseList;

// QTest carries the values of a data column through Qt's meta-type system, so PickList is declared
// to it here. The declaration has to stand at global scope and ahead of the first
// addColumn<PickList>().
Q_DECLARE_METATYPE(inventory::PickList)

namespace {

// The titles a form carries when it is run for an insert and for a change. The maintenance test
// compares them to tell which of the two the list asked for.
const QString kAdded = QStringLiteral("Record Will Be Added");
const QString kChanged = QStringLiteral("Record Will Be Changed");

// Indexed by the numeric value of PickList, so the entries must keep the order of that
// enumeration. The entry ends the message that refuses a duplicate.
const char* const kKeyLabels[] = {"Typ:typ_desc", "Mak:mak_desc", "Mod:mod_desc", "Cal:cal_desc",
                                  "Bou:bou_desc"};

// A list window started on a context of its own, as the frame starts it.
struct Started {
    // Kept apart from the window because it is still needed once the window is gone: the tests
    // wait for this context to end and then ask how it ended.
    int context = 0;
    // Stays null when no new window turned up, so tests check it, or the list found in it, before
    // they go on.
    QWidget* window = nullptr;
    BrowseList* list = nullptr;
    QPushButton* button(const char* name) const { return picktest::buttonOf(window, name); }
};

// Finds the new window by difference: it notes the visible windows of that name, starts the
// context and takes the one that was not there before. The name alone would not do, as
// twoCopiesAreIndependent() starts the same procedure twice. The search runs once, straight after
// the start, so it counts on the window being visible by then.
Started startList(const PickListMember& m) {
    const QString name = QString::fromUtf8(m.browseProcedure);
    QList<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            before << w;
    Started s;
    s.context = ThreadContext::start(m.browse, 25000)->number();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible() && !before.contains(w))
            s.window = w;
    s.list = picktest::listOf(s.window);
    return s;
}

// A click as a user clicks: on a window that takes input (a child that has just closed may still
// block the window that ran it).
void click(QWidget* w, const char* button) {
    // QVERIFY leaves a failing function with a plain return, so helpers that use it must return
    // void. It ends the helper only; the calling test runs on to its own next check.
    QPushButton* b = picktest::buttonOf(w, button);
    QVERIFY(b);
    QVERIFY(testsupport::waitForInput(w));
    QTest::mouseClick(b, Qt::LeftButton);
}

// Looks the field up by object name at any depth of the form; the result is null when the form has
// no line edit of that name.
QLineEdit* entryOf(QWidget* form, const PickListMember& m) {
    return form->findChild<QLineEdit*>(QString::fromUtf8(m.entryName));
}

// The form, once it shows: types a text (unless it is null) and presses OK.
void typeAndOk(const PickListMember& m, const QString& text, QString* title = nullptr,
               QString* shown = nullptr) {
    // Only arms a handler, so it must be called before the key, click or menu choice that opens
    // the form. The member and the text are copied into the handler because it runs later; title
    // and shown are plain pointers, and what they point to must live until the form has shown.
    picktest::whenShown(QString::fromUtf8(m.formProcedure), [m, text, title, shown](QWidget* w) {
        if (title)
            *title = w->windowTitle();
        // Read before anything is typed, so it is the text the form opened with.
        if (shown)
            *shown = entryOf(w, m)->text();
        // Null and empty differ here: QString() leaves the entry untouched, while an empty but
        // non-null text would still go to typeInto().
        if (!text.isNull())
            picktest::typeInto(entryOf(w, m), text);
        click(w, "?OK");
    });
}

// The click goes to the viewport, as an item view takes its mouse input there and visualRect()
// answers in viewport coordinates. The row has to be scrolled into view for its centre to be hit.
void selectRow(BrowseList* list, int row) {
    QVERIFY(testsupport::waitForInput(list->window()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, 0)).center());
}

// One data row for each pick list, for tests that need no further column. Only the enumeration
// value travels; the test looks up the member with pickListMember().
void addMembers() {
    QTest::addColumn<PickList>("list");
    for (const PickListMember& m : inventory::pickListMembers())
        QTest::newRow(m.browseProcedure) << m.list;
}

// Already in key order, which tests rely on when they name a row by its index. Two texts begin
// with B, so the step locator has something to cycle through, and "Bz" falls between Berry and
// Cherry.
const QStringList kFruit = {QStringLiteral("Apple"), QStringLiteral("Banana"), QStringLiteral("Berry"),
                            QStringLiteral("Cherry")};

} // namespace

// QTest pairs a test with its data function by the suffix _data and runs init() and cleanup()
// around every data row. No row therefore sees the records, windows or language of the one before,
// and a test adds whatever records it needs itself.
class PickListsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { picktest::setUpProcess(); }
    void init();
    void cleanup();

    void maintenanceThroughTheList_data() { addMembers(); }
    void maintenanceThroughTheList();
    void closingInMaintenanceMode_data();
    void closingInMaintenanceMode();
    void selectModeOpensOnTheValue_data();
    void selectModeOpensOnTheValue();
    void selectModeEnds_data();
    void selectModeEnds();
    void insertTheMissingTextThenSelect_data();
    void insertTheMissingTextThenSelect();
    void sortHeader_data() { addMembers(); }
    void sortHeader();
    void headerOrdersAsTheDatabaseOrders();
    void stepLocator_data() { addMembers(); }
    void stepLocator();
    void twoCopiesAreIndependent_data() { addMembers(); }
    void twoCopiesAreIndependent();
    void translatedTexts_data();
    void translatedTexts();

private:
    // Made before the host starts and released after it has ended, so the folder is there for the
    // whole life of the host.
    std::unique_ptr<testsupport::TempFolder> m_folder;
    // The context from which the tests add and read records and call lists in select mode. It is
    // finished through end(), not deleted here.
    Host* m_host = nullptr;
};

// The language comes first because a translation test changes this global. The fresh folder then
// gives each data row empty tables, which the maintenance test checks for at its start.
void PickListsTest::init() {
    Language = QStringLiteral("English");
    m_folder = std::make_unique<testsupport::TempFolder>();
    m_host = Host::start();
    QVERIFY(m_host);
}

void PickListsTest::cleanup() {
    // A list or form a failed test left open goes before the folder does.
    picktest::clearLeftovers();
    // The host ends while the folder is still there; the pointer is cleared so that nothing
    // reaches an ended host.
    m_host->end();
    m_host = nullptr;
    // Contexts end through the event loop, which qWait() keeps turning. The loop waits until no
    // more than one context is left, and gives up after 200 rounds of 5 ms, about a second, so
    // that a stuck one cannot hang the run.
    for (int i = 0; i < 200 && ThreadContext::running().size() > 1; ++i)
        QTest::qWait(5);
    m_folder.reset();
    Language = QStringLiteral("English");
}

// One long run in which each step builds on the rows the last one left: none, then Banana, Apple
// and Banana, Apple and Cherry, Apple and Damson, and at last Apple alone. A step moved or taken
// out changes what all the later ones must expect.
void PickListsTest::maintenanceThroughTheList() {
    QFETCH(PickList, list);
    const PickListMember& m = pickListMember(list);
    ScriptedDialogs dialogs;
    const Started s = startList(m);
    QVERIFY(s.window && s.list);
    QCOMPARE(s.window->windowTitle(), QString::fromUtf8(m.listTitle));
    QCOMPARE(AppErrors.procedureName(), QString::fromUtf8(m.browseProcedure));

    // An empty table: only Insert can be pressed; Select is not there outside select mode.
    QVERIFY(s.button("?INSERT:3")->isEnabled());
    QVERIFY(!s.button("?CHANGE:3")->isEnabled());
    QVERIFY(!s.button("?DELETE:3")->isEnabled());
    QVERIFY(s.button("?SELECT")->isHidden());
    QVERIFY(!s.button("?SELECT")->isEnabled());
    // The popup offers what the buttons offer: the same two entries are disabled, and Select is
    // missing altogether outside select mode.
    QCOMPARE(picktest::popupItems(s.list),
             QStringList({QStringLiteral("Insert"), QStringLiteral("Change (disabled)"),
                          QStringLiteral("Delete (disabled)")}));

    // Insert by the Insert key, by the button and by the popup menu.
    QString title;
    // Armed before the key press, since the form is answered from within the event loop once it
    // shows. The checks on the list then poll with QTRY_COMPARE until the written row has arrived.
    typeAndOk(m, QStringLiteral("Banana"), &title);
    s.list->setFocus();
    QTest::keyClick(s.list, Qt::Key_Insert);
    QTRY_COMPARE(picktest::shownRows(s.list), QStringList({QStringLiteral("Banana")}));
    QCOMPARE(title, kAdded);
    QCOMPARE(picktest::highlightedText(s.list), QStringLiteral("Banana"));
    QVERIFY(s.button("?CHANGE:3")->isEnabled());
    QVERIFY(s.button("?DELETE:3")->isEnabled());
    typeAndOk(m, QStringLiteral("Apple"));
    click(s.window, "?INSERT:3");
    QTRY_COMPARE(picktest::shownRows(s.list),
                 QStringList({QStringLiteral("Apple"), QStringLiteral("Banana")}));
    // The highlight has moved from Banana to the row just written, although that row sorts ahead
    // of it.
    QCOMPARE(picktest::highlightedText(s.list), QStringLiteral("Apple"));

    // A text the table holds is refused, naming the key; the form stays open with it.
    bool refused = false;
    // This handler captures by reference, so the test must not leave before it is through. The
    // waits below see to that: first for refused, then for the second message, which comes from
    // Cancel.
    picktest::whenShown(QString::fromUtf8(m.formProcedure), [&](QWidget* w) {
        picktest::typeInto(entryOf(w, m), QStringLiteral("Banana"));
        click(w, "?OK");
        QTRY_COMPARE(dialogs.messages().size(), 1);
        // The message blocks the form while it is open, so the form is looked at only after it
        // takes input again.
        QVERIFY(testsupport::waitForInput(w));
        refused = w->isVisible() && entryOf(w, m)->text() == QStringLiteral("Banana");
        // Queued only after the refusal has been shown, so that it answers the question Cancel
        // raises and not the message before it.
        dialogs.answer(button::Yes); // "Changes will be lost!"
        click(w, "?CANCEL");
    });
    QVERIFY(picktest::choosePopupItem(s.list, QStringLiteral("Insert")));
    QTRY_VERIFY(refused);
    QTRY_COMPARE(dialogs.messages().size(), 2);
    // Message 0 is the refusal and message 1 the question from Cancel, in the order they appeared.
    QCOMPARE(dialogs.messages().value(0).message.text,
             QStringLiteral("Adding this record creates a duplicate entry for the key: ") +
                 QString::fromLatin1(kKeyLabels[static_cast<int>(list)]));
    // Read through the host's context and not from the list, so this checks the table itself: the
    // refused Banana was not stored a second time.
    QCOMPARE(picktest::storedRows(m_host->context(), m),
             QStringList({QStringLiteral("Apple"), QStringLiteral("Banana")}));

    // Change by a double-click; the list highlights the row written.
    QString shown;
    typeAndOk(m, QStringLiteral("Cherry"), &title, &shown);
    // Row 1 is Banana. The form opening with that text, checked through shown, proves that the
    // double-clicked row was the one fetched for the change.
    picktest::doubleClickRow(s.list, 1);
    QTRY_COMPARE(picktest::shownRows(s.list),
                 QStringList({QStringLiteral("Apple"), QStringLiteral("Cherry")}));
    QCOMPARE(title, kChanged);
    QCOMPARE(shown, QStringLiteral("Banana"));
    QCOMPARE(picktest::highlightedText(s.list), QStringLiteral("Cherry"));
    // Ctrl+Enter changes the highlighted row too.
    typeAndOk(m, QStringLiteral("Damson"), nullptr, &shown);
    QTest::keyClick(s.list, Qt::Key_Return, Qt::ControlModifier);
    QTRY_COMPARE(picktest::shownRows(s.list),
                 QStringList({QStringLiteral("Apple"), QStringLiteral("Damson")}));
    QCOMPARE(shown, QStringLiteral("Cherry"));

    // Delete: No keeps the row, Yes drops it; the form never shows.
    picktest::ShowCounter shows(QString::fromUtf8(m.formProcedure));
    // Drops the two messages of the refused insert, so the counts and indexes below start again
    // from the first delete question.
    dialogs.clear();
    dialogs.answer(button::No);
    click(s.window, "?DELETE:3");
    QTRY_COMPARE(dialogs.messages().size(), 1);
    QCOMPARE(picktest::shownRows(s.list), QStringList({QStringLiteral("Apple"), QStringLiteral("Damson")}));
    dialogs.answer(button::Yes);
    QTest::keyClick(s.list, Qt::Key_Delete);
    QTRY_COMPARE(picktest::shownRows(s.list), QStringList({QStringLiteral("Apple")}));
    QCOMPARE(dialogs.messages().value(1).message.title, QStringLiteral("Confirm Delete"));
    QCOMPARE(shows.shows(), 0);
    QCOMPARE(picktest::storedRows(m_host->context(), m), QStringList({QStringLiteral("Apple")}));

    // Close completes a maintenance run; the procedure name goes with the window.
    click(s.window, "?CLOSE");
    // The response can be asked for only after the context has ended, and the click merely starts
    // the closing.
    QVERIFY(testsupport::waitForContextEnd(s.context));
    QCOMPARE(picktest::endedWith(s.context), int(response::Completed));
    QVERIFY(!AppErrors.procedureNames().contains(QString::fromUtf8(m.browseProcedure)));
}

// Without a selection to make, the Close button counts as completing the run, while Escape and the
// close box cancel it. In select mode Close cancels as well; see selectModeEnds_data().
void PickListsTest::closingInMaintenanceMode_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("response");
    QTest::newRow("Close") << QStringLiteral("Close") << int(response::Completed);
    QTest::newRow("Escape") << QStringLiteral("Escape") << int(response::Cancelled);
    QTest::newRow("close box") << QStringLiteral("close box") << int(response::Cancelled);
}

void PickListsTest::closingInMaintenanceMode() {
    QFETCH(QString, how);
    QFETCH(int, response);
    const Started s = startList(pickListMember(PickList::Model));
    QVERIFY(s.window);
    if (how == QLatin1String("Close"))
        click(s.window, "?CLOSE");
    else if (how == QLatin1String("Escape"))
        QTest::keyClick(s.list, Qt::Key_Escape);
    else
        s.window->close();
    QVERIFY(testsupport::waitForContextEnd(s.context));
    QCOMPARE(picktest::endedWith(s.context), response);
}

// The value is what the buffer holds when the list opens. Against Apple, Banana, Berry and Cherry,
// "bERRY" finds Berry whatever its case, "Bz" has no row and lands on the next one, Cherry, and a
// blank lands on the first.
void PickListsTest::selectModeOpensOnTheValue_data() {
    QTest::addColumn<PickList>("list");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("highlighted");
    for (const PickListMember& m : inventory::pickListMembers()) {
        QTest::addRow("%s, equal", m.browseProcedure)
            << m.list << QStringLiteral("Berry") << QStringLiteral("Berry");
        QTest::addRow("%s, other case", m.browseProcedure)
            << m.list << QStringLiteral("bERRY") << QStringLiteral("Berry");
        QTest::addRow("%s, missing: the next", m.browseProcedure)
            << m.list << QStringLiteral("Bz") << QStringLiteral("Cherry");
        QTest::addRow("%s, blank: the first", m.browseProcedure)
            << m.list << QString() << QStringLiteral("Apple");
    }
    // Past the last row the list stands on its last row.
    QTest::newRow("past the end") << PickList::Type << QStringLiteral("Zebra") << QStringLiteral("Cherry");
}

void PickListsTest::selectModeOpensOnTheValue() {
    QFETCH(PickList, list);
    QFETCH(QString, value);
    QFETCH(QString, highlighted);
    const PickListMember& m = pickListMember(list);
    ThreadContext& ctx = m_host->context();
    picktest::addRows(ctx, m, kFruit);
    picktest::setBufferValue(ctx, m, value);
    QString opened;
    QStringList state;
    // Must be armed before call(), which returns only when the list has closed. The handler
    // therefore does all the looking and clicking while the call is running, and the comparisons
    // wait until after it.
    picktest::whenShown(QString::fromUtf8(m.browseProcedure), [&](QWidget* w) {
        BrowseList* l = picktest::listOf(w);
        opened = picktest::highlightedText(l);
        QPushButton* select = picktest::buttonOf(w, "?SELECT");
        // Gathered as words in one list, so a failing comparison names the property that differs.
        state << (select->isVisible() ? "shown" : "hidden") << (select->isEnabled() ? "enabled" : "disabled")
              << (select->isDefault() ? "default" : "not default");
        // The highlight moves the row into the buffer; Close gives the buffer back as it was.
        selectRow(l, 0);
        click(w, "?CLOSE");
    });
    QCOMPARE(m_host->call(m.browse, request::Select), int(response::Cancelled));
    QCOMPARE(opened, highlighted);
    QCOMPARE(state,
             QStringList({QStringLiteral("shown"), QStringLiteral("enabled"), QStringLiteral("default")}));
    // The last highlighted row was Apple, so the buffer holding the opening value again shows that
    // it was restored. For the blank case a null and an empty QString compare equal.
    QCOMPARE(picktest::bufferValue(ctx, m), value);
    // The request passed to call() must not linger in the context, where a later procedure could
    // take it for its own.
    QCOMPARE(ctx.ThreadRequest, 0);
}

// The buffer starts as "Bz", so the list opens on Cherry. The ways that complete leave the chosen
// text in the buffer, and the ways that cancel leave "Bz". The double-click aims at Banana, to
// show that it takes the row under the mouse and not the one highlighted at opening.
void PickListsTest::selectModeEnds_data() {
    QTest::addColumn<PickList>("list");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("response");
    QTest::addColumn<QString>("buffer");
    for (const PickListMember& m : inventory::pickListMembers()) {
        QTest::addRow("%s, Select", m.browseProcedure)
            << m.list << QStringLiteral("Select") << int(response::Completed) << QStringLiteral("Cherry");
        QTest::addRow("%s, popup Select", m.browseProcedure)
            << m.list << QStringLiteral("popup") << int(response::Completed) << QStringLiteral("Cherry");
        QTest::addRow("%s, double-click", m.browseProcedure)
            << m.list << QStringLiteral("double-click") << int(response::Completed)
            << QStringLiteral("Banana");
        QTest::addRow("%s, Enter", m.browseProcedure)
            << m.list << QStringLiteral("Enter") << int(response::Completed) << QStringLiteral("Cherry");
        QTest::addRow("%s, Close", m.browseProcedure)
            << m.list << QStringLiteral("Close") << int(response::Cancelled) << QStringLiteral("Bz");
        QTest::addRow("%s, Escape", m.browseProcedure)
            << m.list << QStringLiteral("Escape") << int(response::Cancelled) << QStringLiteral("Bz");
        QTest::addRow("%s, close box", m.browseProcedure)
            << m.list << QStringLiteral("close box") << int(response::Cancelled) << QStringLiteral("Bz");
    }
}

void PickListsTest::selectModeEnds() {
    QFETCH(PickList, list);
    QFETCH(QString, how);
    QFETCH(int, response);
    QFETCH(QString, buffer);
    const PickListMember& m = pickListMember(list);
    ThreadContext& ctx = m_host->context();
    picktest::addRows(ctx, m, kFruit);
    picktest::setBufferValue(ctx, m, QStringLiteral("Bz")); // opens on Cherry
    picktest::whenShown(QString::fromUtf8(m.browseProcedure), [&](QWidget* w) {
        BrowseList* l = picktest::listOf(w);
        // Enter and Escape are sent to the list itself, so it is given the focus first.
        l->setFocus();
        if (how == QLatin1String("Select"))
            click(w, "?SELECT");
        else if (how == QLatin1String("popup"))
            QVERIFY(picktest::choosePopupItem(l, QStringLiteral("Select")));
        else if (how == QLatin1String("double-click"))
            picktest::doubleClickRow(l, 1);
        else if (how == QLatin1String("Enter"))
            QTest::keyClick(l, Qt::Key_Return);
        else if (how == QLatin1String("Close"))
            click(w, "?CLOSE");
        else if (how == QLatin1String("Escape"))
            QTest::keyClick(l, Qt::Key_Escape);
        else
            w->close();
    });
    QCOMPARE(m_host->call(m.browse, request::Select), response);
    QCOMPARE(picktest::bufferValue(ctx, m), buffer);
    // The cast is there because QCOMPARE wants the same type on both sides, and the data column
    // carries an int.
    QCOMPARE(ctx.ThreadResponse, std::uint8_t(response));
}

// Banana is missing from both sets of rows. The empty table is a case of its own, since there is
// nothing to highlight and so nothing to select until the insert has been made.
void PickListsTest::insertTheMissingTextThenSelect_data() {
    QTest::addColumn<PickList>("list");
    QTest::addColumn<QStringList>("rows");
    for (const PickListMember& m : inventory::pickListMembers()) {
        QTest::addRow("%s", m.browseProcedure)
            << m.list << QStringList{QStringLiteral("Apple"), QStringLiteral("Cherry")};
        QTest::addRow("%s, empty table", m.browseProcedure) << m.list << QStringList();
    }
}

void PickListsTest::insertTheMissingTextThenSelect() {
    QFETCH(PickList, list);
    QFETCH(QStringList, rows);
    const PickListMember& m = pickListMember(list);
    ThreadContext& ctx = m_host->context();
    picktest::addRows(ctx, m, rows);
    picktest::setBufferValue(ctx, m, QStringLiteral("Banana"));
    ScriptedDialogs dialogs;
    QStringList before;
    QString inserted;
    QString entryShown;
    // Two handlers are nested: this one drives the list, and from inside it typeAndOk() arms
    // another for the form the Insert key opens.
    picktest::whenShown(QString::fromUtf8(m.browseProcedure), [&](QWidget* w) {
        BrowseList* l = picktest::listOf(w);
        // Noted before the insert, because the new row enables the buttons that were disabled on
        // an empty table.
        for (const char* b : {"?SELECT", "?CHANGE:3", "?DELETE:3", "?INSERT:3"})
            before << QString::fromLatin1(b) + (picktest::buttonOf(w, b)->isEnabled() ? "" : " disabled");
        typeAndOk(m, QStringLiteral("Banana"), nullptr, &entryShown);
        l->setFocus();
        QTest::keyClick(l, Qt::Key_Insert);
        // Select has to wait for the insert to reach the list; pressed earlier, it would take
        // another row or find none.
        QTRY_VERIFY(picktest::shownRows(l).contains(QStringLiteral("Banana")));
        inserted = picktest::highlightedText(l);
        click(w, "?SELECT");
    });
    QCOMPARE(m_host->call(m.browse, request::Select), int(response::Completed));
    if (rows.isEmpty())
        QCOMPARE(before,
                 QStringList({QStringLiteral("?SELECT disabled"), QStringLiteral("?CHANGE:3 disabled"),
                              QStringLiteral("?DELETE:3 disabled"), QStringLiteral("?INSERT:3")}));
    // The buffer held Banana when the list was called, yet the entry was empty, so the text sought
    // is not carried over into the new record.
    QCOMPARE(entryShown, QString()); // the form starts from a cleared record
    QCOMPARE(inserted, QStringLiteral("Banana"));
    QCOMPARE(picktest::bufferValue(ctx, m), QStringLiteral("Banana"));
    QVERIFY(picktest::storedRows(ctx, m).contains(QStringLiteral("Banana")));
}

void PickListsTest::sortHeader() {
    QFETCH(PickList, list);
    const PickListMember& m = pickListMember(list);
    // The small letter in "banana" is deliberate: between Apple and Berry it shows that the key
    // order ignores case, as a plain byte comparison would put it last.
    const QStringList keyOrder = {QStringLiteral("Apple"), QStringLiteral("banana"), QStringLiteral("Berry"),
                                  QStringLiteral("Cherry")};
    QStringList reversed = keyOrder;
    std::reverse(reversed.begin(), reversed.end());
    picktest::addRows(m_host->context(), m, keyOrder);
    const QString heading = QString::fromUtf8(m.listTitle);
    // The second run shows that a clicked order lasts only as long as its window: the first run
    // closes in descending order, and the next starts in key order with no mark.
    for (int run = 0; run < 2; ++run) {
        const Started s = startList(m);
        QVERIFY(s.list);
        // Every run starts in key order under the plain heading.
        QCOMPARE(picktest::headingOf(s.list), heading);
        QCOMPARE(picktest::shownRows(s.list), keyOrder);
        QCOMPARE(picktest::highlightedText(s.list), QStringLiteral("Apple"));
        // Berry is row 2 in key order and row 1 in reverse, so a highlight that kept its row
        // number instead of its record would be caught.
        selectRow(s.list, 2);
        QCOMPARE(picktest::highlightedText(s.list), QStringLiteral("Berry"));

        // The clicks are one sequence, each starting from the state the last one left. Two plain
        // clicks give [+] and then [-]; Shift removes the mark and returns to key order; the plain
        // click after it goes straight to [-], not to [+].
        const struct {
            Qt::KeyboardModifiers modifiers;
            QString mark;
            QStringList rows;
        } clicks[] = {
            {Qt::NoModifier, QStringLiteral("[+]"), keyOrder},
            {Qt::NoModifier, QStringLiteral("[-]"), reversed},
            {Qt::ShiftModifier, QString(), keyOrder},
            {Qt::NoModifier, QStringLiteral("[-]"), reversed},      // the key order counts as ascending
            {Qt::ControlModifier, QStringLiteral("[+]"), keyOrder}, // one column: as a plain click
            {Qt::ControlModifier, QStringLiteral("[-]"), reversed},
        };
        for (const auto& c : clicks) {
            picktest::clickHeading(s.list, c.modifiers);
            QCOMPARE(picktest::headingOf(s.list), heading + c.mark);
            QCOMPARE(picktest::shownRows(s.list), c.rows);
            // The order changes around the highlighted row.
            QCOMPARE(picktest::highlightedText(s.list), QStringLiteral("Berry"));
        }
        // The clicked order stays through a refill of the list.
        selectRow(s.list, 0);
        typeAndOk(m, QString());
        click(s.window, "?CHANGE:3");
        // Waits for the form to be gone and the list to take input again; rows read any sooner
        // could be those from before the refill.
        QTRY_VERIFY(!picktest::shownWindow(QString::fromUtf8(m.formProcedure)));
        QVERIFY(testsupport::waitForInput(s.window));
        QCOMPARE(picktest::shownRows(s.list), reversed);
        QCOMPARE(picktest::headingOf(s.list), heading + QStringLiteral("[-]"));
        click(s.window, "?CLOSE");
        QVERIFY(testsupport::waitForContextEnd(s.context));
    }
}

// The list sorts the rows it holds for a heading click: in the order SQLite gives them, on texts
// where a careless comparison goes wrong (letter case beyond ASCII, signs between the capitals and
// the small letters, a tab below the padding blank, prefixes); another window's insert shows at
// the next click.
void PickListsTest::headerOrdersAsTheDatabaseOrders() {
    const PickListMember& m = pickListMember(PickList::Type);
    // The expected order is not written out anywhere: every comparison reads the table back
    // through storedRows(), so the database itself is the measure for the list's own sorting.
    const QStringList texts = {u"ab"_s,  u"a b"_s, u"a_b"_s,  u"A-b"_s, u"Zed"_s, u"[x]"_s,
                               u"été"_s, u"Été"_s, u"a\tb"_s, u"abc"_s, u"ABD"_s, u"a"_s};
    picktest::addRows(m_host->context(), m, texts);
    const Started s = startList(m);
    QVERIFY(s.list);
    QCOMPARE(picktest::shownRows(s.list), picktest::storedRows(m_host->context(), m));
    // Three clicks: ascending, descending and ascending again. The click after the insert below is
    // therefore a descending one, which is why it compares with true.
    for (bool descending : {false, true, false}) {
        picktest::clickHeading(s.list);
        QCOMPARE(picktest::shownRows(s.list), picktest::storedRows(m_host->context(), m, descending));
    }
    // Added through the host's context, behind the back of the open list. The next click must
    // bring "aa" in at its sorted place as well as turn the order.
    picktest::addRows(m_host->context(), m, {u"aa"_s});
    picktest::clickHeading(s.list);
    QCOMPARE(picktest::shownRows(s.list), picktest::storedRows(m_host->context(), m, true));
    click(s.window, "?CLOSE");
    QVERIFY(testsupport::waitForContextEnd(s.context));
}

void PickListsTest::stepLocator() {
    QFETCH(PickList, list);
    const PickListMember& m = pickListMember(list);
    picktest::addRows(m_host->context(), m, kFruit);
    const Started s = startList(m);
    QVERIFY(s.list);
    s.list->setFocus();
    QCOMPARE(picktest::highlightedText(s.list), QStringLiteral("Apple"));
    // From Apple, b steps to Banana and then Berry, and a third b wraps round to Banana. The
    // capital A finds Apple, so case does not count, and z, which has no row, lands on the last
    // one, Cherry.
    const struct {
        char key;
        const char* highlighted;
    } walk[] = {{'b', "Banana"}, {'b', "Berry"}, {'b', "Banana"}, {'b', "Berry"},
                {'c', "Cherry"}, {'A', "Apple"}, {'z', "Cherry"}};
    for (const auto& step : walk) {
        QTest::keyClick(s.list, step.key);
        QCOMPARE(picktest::highlightedText(s.list), QString::fromLatin1(step.highlighted));
    }
    // In a descending order the letter's first row from the top.
    picktest::clickHeading(s.list);
    picktest::clickHeading(s.list);
    QCOMPARE(picktest::shownRows(s.list).first(), QStringLiteral("Cherry"));
    // The rows now read Cherry, Berry, Banana, Apple, so b meets Berry first, then Banana, and
    // wraps back to Berry.
    const struct {
        char key;
        const char* highlighted;
    } down[] = {{'b', "Berry"}, {'b', "Banana"}, {'b', "Berry"}, {'a', "Apple"}};
    for (const auto& step : down) {
        QTest::keyClick(s.list, step.key);
        QCOMPARE(picktest::highlightedText(s.list), QString::fromLatin1(step.highlighted));
    }
    click(s.window, "?CLOSE");
    QVERIFY(testsupport::waitForContextEnd(s.context));
}

// Each copy holds the rows it last read and sees the other's writes only when it reads the table
// again. The test follows one stale list at a time: b misses Kiwi until its own insert, and a
// misses Lemon until its locator jumps.
void PickListsTest::twoCopiesAreIndependent() {
    QFETCH(PickList, list);
    const PickListMember& m = pickListMember(list);
    ScriptedDialogs dialogs;
    picktest::addRows(m_host->context(), m, {QStringLiteral("Apple")});
    const Started a = startList(m);
    const Started b = startList(m);
    QVERIFY(a.list && b.list && a.window != b.window);
    QVERIFY(a.context != b.context);

    // The handler knows the form only by its procedure name, which both copies share. It is
    // therefore armed for one insert at a time, just before the click that opens that form.
    typeAndOk(m, QStringLiteral("Kiwi"));
    click(a.window, "?INSERT:3");
    QTRY_COMPARE(picktest::shownRows(a.list), QStringList({QStringLiteral("Apple"), QStringLiteral("Kiwi")}));
    QVERIFY(testsupport::waitForInput(b.window));
    QCOMPARE(picktest::shownRows(b.list), QStringList({QStringLiteral("Apple")}));
    // b reads the table again at its own insert.
    typeAndOk(m, QStringLiteral("Lemon"));
    click(b.window, "?INSERT:3");
    QTRY_COMPARE(picktest::shownRows(b.list),
                 QStringList({QStringLiteral("Apple"), QStringLiteral("Kiwi"), QStringLiteral("Lemon")}));
    QCOMPARE(picktest::shownRows(a.list), QStringList({QStringLiteral("Apple"), QStringLiteral("Kiwi")}));
    // a at a jump of its step locator.
    a.list->setFocus();
    // Lemon is not among the rows a holds at this point, so the jump can land on it only by
    // reading the table again.
    QTest::keyClick(a.list, 'l');
    QCOMPARE(picktest::shownRows(a.list),
             QStringList({QStringLiteral("Apple"), QStringLiteral("Kiwi"), QStringLiteral("Lemon")}));
    QCOMPARE(picktest::highlightedText(a.list), QStringLiteral("Lemon"));

    // Closing one leaves the other running.
    click(a.window, "?CLOSE");
    QVERIFY(testsupport::waitForContextEnd(a.context));
    QVERIFY(testsupport::contextRunning(b.context));
    QVERIFY(b.window->isVisible());
    click(b.window, "?CLOSE");
    QVERIFY(testsupport::waitForContextEnd(b.context));
}

void PickListsTest::translatedTexts_data() {
    QTest::addColumn<PickList>("list");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    // Indexed by the value of PickList, so the order must follow that enumeration. The texts hold
    // letters beyond ASCII and are converted with fromUtf8().
    const char* const spanish[] = {"Tipos", "Marcas / Fabricantes", "Modelos", "Tamaños / Calibres",
                                   "Tiendas"};
    for (const PickListMember& m : inventory::pickListMembers()) {
        QTest::addRow("%s, English", m.browseProcedure)
            << m.list << QStringLiteral("English") << QString::fromUtf8(m.listTitle);
        QTest::addRow("%s, Spanish", m.browseProcedure)
            << m.list << QStringLiteral("Spanish") << QString::fromUtf8(spanish[static_cast<int>(m.list)]);
    }
}

// The title and the column's heading read in the language; tips and the status message stay English.
void PickListsTest::translatedTexts() {
    QFETCH(PickList, list);
    QFETCH(QString, language);
    QFETCH(QString, title);
    const PickListMember& m = pickListMember(list);
    picktest::addRows(m_host->context(), m, {QStringLiteral("Apple")});
    // Set before the list starts, so that the window opens in this language; cleanup() puts
    // English back.
    Language = language;
    const Started s = startList(m);
    QVERIFY(s.list);
    QCOMPARE(s.window->windowTitle(), title);
    QCOMPARE(picktest::headingOf(s.list), title);
    picktest::clickHeading(s.list);
    QCOMPARE(picktest::headingOf(s.list), title + QStringLiteral("[+]"));
    QStringList tips;
    // The order of the names matters, as the tips are compared as one list. Only the tip of Close
    // differs from list to list, so it comes from the member.
    for (const char* b : {"?INSERT:3", "?CHANGE:3", "?DELETE:3", "?SELECT", "?CLOSE"})
        tips << s.button(b)->toolTip();
    QCOMPARE(tips, QStringList({QStringLiteral("Insert a Record"), QStringLiteral("Change the Record"),
                                QStringLiteral("Delete the Record"), QStringLiteral("Select the Record"),
                                QString::fromUtf8(m.closeTip)}));
    QCOMPARE(s.list->statusTip(), QString::fromUtf8(m.statusMessage));
    QStatusBar* bar = s.window->findChild<QStatusBar*>();
    QVERIFY(bar);
    // The focus is first moved away from the list, so that giving it back is a real change of
    // focus. Setting it on a widget that already has it raises no focus event, and no message
    // would appear.
    s.button("?CLOSE")->setFocus();
    s.list->setFocus();
    QTRY_COMPARE(bar->currentMessage(), QString::fromUtf8(m.statusMessage));
    // Once the focus leaves the list its message must go too, and not stay behind in the status
    // bar.
    s.button("?CLOSE")->setFocus();
    QTRY_COMPARE(bar->currentMessage(), QString());
    click(s.window, "?CLOSE");
    QVERIFY(testsupport::waitForContextEnd(s.context));
}

// Supplies main(), with a QApplication for the windows to run on. As the test class is declared in
// a source file and not in a header, the output of moc has to be included below it.
QTEST_MAIN(PickListsTest)
#include "tst_picklists.moc"
