// The browse: its model, the step locator, the sort header's marks and orders, the page-loaded list
// over a large source, select mode and its results, the buttons, keys and popup menu, the refill
// after a form, row colours and the wait cursor.

#include "platform/runtime/ScriptedDialogs.h"
#include "platform/ui/Browse.h"
#include "platform/ui/BrowseList.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SortHeader.h"
#include "platform/ui/StepLocator.h"
#include "tests/support/ContextRun.h"
#include "tests/ui/UiTestSupport.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

using namespace platform;
using namespace platform::ui;
using namespace uitest;

namespace {

const QString kPickFormat = QStringLiteral("180L(2)|M~Types~S(60)@s80@");
// The * after M makes a column take cell colours, as listFormat() checks, so the striped lists use
// this format. Values align right under a left-aligned heading.
const QString kTwoColumns = QStringLiteral("100L(2)|M*~Name~@s40@40R(2)|M*~Value~L(2)@n5@");

// The defaults give one name column in name order. `fields` follows the format's columns and may
// go on past them: the page test adds TST:ID just to read it back.
struct ListOptions {
    bool fileLoaded = true;
    QString format = kPickFormat;
    QStringList fields = {QStringLiteral("TST:NAME")};
    QString key = QStringLiteral("TST:NAME_KEY");
    SortFields keyFields = {{QStringLiteral("TST:NAME")}};
    bool striped = false;
    bool waitCursor = false;
    WindowTranslator* translator = nullptr;
    QSize size{320, 300};
};

// The stripes of the inventory list: even places of the page coloured, odd ones not.
class StripedBrowse final : public Browse {
public:
    // Runs the base fill first, since the colours are written over rows it has loaded. Parity
    // comes from the place on the page, not from the record, so a row changes colour as it
    // scrolls.
    void fillPage(const PageRequest& request) override {
        Browse::fillPage(request);
        for (int i = 0; i < records(); ++i) {
            BrowseRow row = get(i);
            // Place 1 gives (1 + 1) % 2 = 0 and is coloured: a background, white text when
            // selected, and -1 where no colour is set. Place 0 stays plain.
            for (CellColors& c : row.colors)
                c = (i + 1) % 2 ? CellColors{} : CellColors{-1, 13555644, 16777215, -1};
            put(i, row);
        }
    }
};

// A list window as the pick lists are: list 1, Insert 2, Change 3, Delete 4, Close 5, Select 6.
class TestList final : public WindowManager {
public:
    // The button loop in the constructor numbers its controls Insert + i, so the buttons from
    // Insert on must stay consecutive and in the order of `names`.
    static constexpr int List = 1, Insert = 2, Change = 3, Delete = 4, Close = 5, Select = 6;
    static TestList* last;

    // The first branch is spelled as unique_ptr<Browse> so that both sides of the conditional have
    // one type. The source is held by reference and must outlive the window; the options are
    // copied.
    TestList(ThreadContext& ctx, FakeSource& source, const ListOptions& options)
        : WindowManager(ctx), source(source), options(options),
          browse(options.striped ? std::unique_ptr<Browse>(new StripedBrowse) : std::make_unique<Browse>()) {
        last = this;
        QWidget* w = window();
        w->setObjectName(QStringLiteral("TestList"));
        w->resize(options.size);
        list = new BrowseList(w);
        list->setFormat(options.format);
        auto* layout = new QVBoxLayout(w);
        layout->addWidget(list);
        auto* row = new QHBoxLayout;
        layout->addLayout(row);
        addControl(List, list, QStringLiteral("?BROWSE:1"));
        const QStringList names = {QStringLiteral("?INSERT:3"), QStringLiteral("?CHANGE:3"),
                                   QStringLiteral("?DELETE:3"), QStringLiteral("?CLOSE"),
                                   QStringLiteral("?SELECT")};
        for (int i = 0; i < names.size(); ++i) {
            // Captions are three letters cut from the control name: "?INSERT:3" gives "INS" and
            // "?CLOSE" gives "CLO".
            auto* b = new QPushButton(names[i].mid(1, 3), w);
            // In a dialog, an auto-default button takes over as default when it gets the focus;
            // selectModeStart() expects Select to be the default.
            b->setAutoDefault(false);
            row->addWidget(b);
            addControl(Insert + i, b, names[i]);
        }
    }
    ~TestList() override {
        if (last == this)
            last = nullptr;
    }

    int init() override {
        // Read before the context's request is cleared below, because the Close button's response
        // depends on it.
        REQUEST = context().ThreadRequest;
        if (const int level = WindowManager::init())
            return level;
        FIRSTFIELD = List;
        context().ThreadRequest = 0;
        context().ThreadResponse = 0;
        TRANSLATOR = options.translator;
        // In select mode Close means that no row was chosen, so the caller sees Cancelled; in
        // maintenance mode it is a normal end.
        addButtonAction(Close, REQUEST == request::Select ? response::Cancelled : response::Completed);
        browse->SelectControl = Select;
        browse->HideSelect = true;
        browse->USEPOPUP = true;
        browse->EDITVIAPOPUP = true;
        browse->USEWAITCURSOR = options.waitCursor;
        browse->init(List, source, *this);
        browse->InsertControl = Insert;
        browse->ChangeControl = Change;
        browse->DeleteControl = Delete;
        open();
        browse->setPopupTranslator(options.translator);
        browse->setFileLoaded(options.fileLoaded);
        browse->addSortOrder(options.key, options.keyFields);
        // The locator searches the key's first field, so typed letters follow the order in which
        // the list starts.
        browse->setLocator(&locator, options.keyFields.first().field);
        for (const QString& f : options.fields)
            browse->addField(f);
        browse->AskProcedure = 1;
        setAlerts();
        // The header gets the key's fields because it closes a clicked column's order with them
        // and goes back to them on a Shift-click.
        header.init(*this, *browse, List, options.keyFields);
        header.setLocator(&locator);
        // Starts with no colour on the sorted column; headerOnOneColumn() turns it on to check
        // both states.
        header.USESORTCOLORS = false;
        return level::Benign;
    }
    int kill() override {
        // A non-zero level from the base stops here and leaves the header running, so its kill()
        // comes after the window has agreed to end.
        if (const int level = WindowManager::kill())
            return level;
        header.kill();
        return level::Benign;
    }
    int takeEvent() override {
        // The header sees the event first, and a click it handles does not reach the window's own
        // handling.
        if (header.takeEvents())
            return level::Notify;
        return WindowManager::takeEvent();
    }
    int runChild(int procedure, int request) override {
        // The base result is dropped: the response comes from `form`. The request and the buffer
        // are recorded before the form runs, since it may overwrite the buffer. With no form set,
        // the run counts as cancelled.
        WindowManager::runChild(procedure, request);
        requests.append(request);
        recordAtRun = source.record;
        return form ? form(request) : int(response::Cancelled);
    }

    QString highlightedName() const {
        return browse->highlightedValue(QStringLiteral("TST:NAME")).toString();
    }
    // Searches the loaded rows alone, so -1 can also mean that the row exists in the source but
    // lies outside the current page.
    int rowOf(const QString& name) const {
        for (int i = 0; i < browse->records(); ++i)
            if (browse->get(i).values.value(0).toString() == name)
                return i;
        return -1;
    }
    QString heading(int column) const {
        return list->browseModel()->headerData(column, Qt::Horizontal).toString();
    }
    QPushButton* button(int control) const { return controlAs<QPushButton>(control); }

    FakeSource& source;
    ListOptions options;
    std::unique_ptr<Browse> browse;
    SortHeader header;
    StepLocator locator;
    BrowseList* list = nullptr;
    // Plays the update form: it reads and changes source.record, writes it or removes the row, and
    // returns the response the list acts on.
    std::function<int(int request)> form;
    QList<int> requests;
    FakeRow recordAtRun;
};

TestList* TestList::last = nullptr;

// ThreadResponse of each context as it ended.
QMap<int, int> g_endResponses;

// Numbers 1 to 4 in name order. The two names with B let the locator tests step from one match to
// the next, and "Bz" falls between Berry and Cherry.
void fruit(FakeSource& s) {
    for (const char* name : {"Apple", "Banana", "Berry", "Cherry"})
        s.add(QString::fromLatin1(name));
}

// Starts the list on a context of its own (maintenance mode) and returns it.
TestList* startList(FakeSource& source, const ListOptions& options = {}) {
    // Cleared first so that a list that fails to start returns null. The lambda copies the
    // options, which may be a default argument gone after this call, but refers to the source,
    // which the test has to keep alive.
    TestList::last = nullptr;
    ThreadContext::start(
        [&source, options](ThreadContext& ctx) {
            WindowManager::runProcedure(std::make_unique<TestList>(ctx, source, options));
        },
        50000);
    return TestList::last;
}

void finish(TestList* list) {
    if (!list)
        return;
    // Read while the window still exists, because the wait needs the number after the window is
    // gone.
    const int number = list->context().number();
    closeAndWait(list, number);
}

void clickHeader(TestList* l, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QHeaderView* h = l->list->horizontalHeader();
    // Aims a few pixels inside the section, since a press right at its edge can start a column
    // resize and not a sort.
    const QPoint at(h->sectionViewportPosition(column) + 5, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, modifiers, at);
}

// Chooses a popup item by its shown text once the popup shows (none: closes it); collects the
// texts it shows.
void choosePopup(const QString& text, QStringList* shown) {
    // Has to be called before the menu opens, because opening it may not return until a choice is
    // made. The timer then acts from inside that wait.
    auto* timer = new QTimer(qApp);
    auto ticks = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ticks, text, shown] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Ticks are counted just while no menu shows, so it gives up after 2000 ticks of 5 ms,
        // about 10 seconds.
        if ((!menu || !menu->isVisible()) && ++*ticks < 2000)
            return;
        // Stopped before the menu is touched, since choosing an item runs other code that may
        // process events and bring another tick.
        timer->stop();
        timer->deleteLater();
        if (!menu)
            return;
        // Texts are collected before the choice, which closes the menu. Disabled items are marked
        // " (off)" so that one string comparison covers text and state.
        for (QAction* a : menu->actions())
            if (shown && !a->isSeparator())
                shown->append(a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)")));
        for (QAction* a : menu->actions())
            if (!text.isEmpty() && a->text() == text) {
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        // Reached when no text was asked for or none matched; without it the menu would stay open
        // and its caller would keep waiting.
        menu->close();
    });
    timer->start();
}

// QTest's double-click lacks the press a view takes its row from; a real one has it.
void doubleClick(BrowseList* list, const QPoint& at) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void rightClick(TestList* l, int row) {
    // The row counts from the top of the loaded page, and its rectangle is in viewport
    // coordinates, so the event goes to the viewport.
    const QRect r = l->list->visualRect(l->list->model()->index(row, 0));
    QContextMenuEvent e(QContextMenuEvent::Mouse, r.center(), l->list->viewport()->mapToGlobal(r.center()));
    QApplication::sendEvent(l->list->viewport(), &e);
}

} // namespace

// Qt Test runs the private slots as tests in the order declared, and a slot named with _data
// supplies the rows for the test of that name.
class BrowseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Keeps the response by context number, because a test can ask for it after the context
        // has ended.
        ThreadContext::addEndHandler(
            [](ThreadContext& ctx) { g_endResponses[ctx.number()] = ctx.ThreadResponse; });
    }
    void modelPassesTheModelTester();
    void stepLocatorWalk_data();
    void stepLocatorWalk();
    void headerOnOneColumn();
    void headerCtrlOverTwoColumns();
    void headerOrderKeepsTheHighlightedRow();
    void shiftClickKeepsTheHighlightedRow_data();
    void shiftClickKeepsTheHighlightedRow();
    void pageLoadedListHoldsOnlyThePage();
    void selectModeStart_data();
    void selectModeStart();
    void selectModeResults_data();
    void selectModeResults();
    void maintenanceModeHidesSelect();
    void emptyList();
    void formRunsAndTheListRefills();
    void popupTextsAreTranslated();
    void rowColoursFollowThePage();
    void waitCursorWhileReading();
    void popupMenu();
    void listFormat();
    void cellsPaintAsTheStylePaintsThem();
    void pictures_data();
    void pictures();
};

void BrowseTest::modelPassesTheModelTester() {
    ScriptedDialogs dialogs;
    FakeSource source;
    // Far more rows than a page holds, so the moves below make the page-loaded model replace its
    // rows again and again.
    source.addMany(500);
    ListOptions o;
    o.fileLoaded = false;
    o.format = kTwoColumns;
    o.fields = {QStringLiteral("TST:NAME"), QStringLiteral("TST:VALUE")};
    o.striped = true;
    TestList* l = startList(source, o);
    QVERIFY(l);
    // Attached before the keys and clicks so that the changes they cause are checked as they are
    // signalled; a broken model rule then fails the test.
    QAbstractItemModelTester tester(l->list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    l->list->setFocus();
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(l->list, Qt::Key_Down);
    QTest::keyClick(l->list, Qt::Key_PageDown);
    QTest::keyClick(l->list, Qt::Key_End);
    clickHeader(l, 1);
    QTest::keyClick(l->list, 'I');
    QTest::keyClick(l->list, Qt::Key_Home);
    l->window()->resize(320, 200); // fewer rows fit
    // The refill may follow the resize through the event loop, hence the retry. With 500 rows the
    // page can be filled at either height, so the two counts have to agree.
    QTRY_VERIFY(l->browse->records() == l->list->visibleRows());
    l->window()->resize(320, 500);
    QTRY_VERIFY(l->browse->records() == l->list->visibleRows());
    finish(l);

    // A file-loaded list too.
    FakeSource small;
    fruit(small);
    TestList* f = startList(small);
    QAbstractItemModelTester fileTester(f->list->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The list does not see a change made behind its back until resetSort() reads again. Four rows
    // and one added make 5; removing number 1, Apple, makes 4.
    small.add(QStringLiteral("Date"));
    f->browse->resetSort(true);
    QCOMPARE(f->browse->records(), 5);
    small.remove(1);
    f->browse->resetSort(true);
    QCOMPARE(f->browse->records(), 4);
    finish(f);
}

void BrowseTest::stepLocatorWalk_data() {
    QTest::addColumn<bool>("fileLoaded");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("highlights");
    // Both ways of loading run the same cases, so a page-loaded list has to land on the same rows
    // as one that holds the whole file.
    for (const bool file : {true, false}) {
        const char* kind = file ? "file-loaded" : "page-loaded";
        // The third b finds no further match after Berry, since Cherry follows, and wraps round to
        // Banana.
        QTest::addRow("%s: b, b, b from Apple", kind)
            << file << false << QStringLiteral("Apple") << QStringLiteral("bbb")
            << QStringList{QStringLiteral("Banana"), QStringLiteral("Berry"), QStringLiteral("Banana")};
        QTest::addRow("%s: c from Berry", kind)
            << file << false << QStringLiteral("Berry") << QStringLiteral("c")
            << QStringList{QStringLiteral("Cherry")};
        QTest::addRow("%s: capital B is b", kind)
            << file << false << QStringLiteral("Apple") << QStringLiteral("B")
            << QStringList{QStringLiteral("Banana")};
        QTest::addRow("%s: nothing at or after z: the last row", kind)
            << file << false << QStringLiteral("Apple") << QStringLiteral("z")
            << QStringList{QStringLiteral("Cherry")};
        // The order is Cherry, Berry, Banana, Apple here, so repeated keys step down the names and
        // then wrap back to Berry.
        QTest::addRow("%s: descending, b from Cherry", kind)
            << file << true << QStringLiteral("Cherry") << QStringLiteral("bbb")
            << QStringList{QStringLiteral("Berry"), QStringLiteral("Banana"), QStringLiteral("Berry")};
    }
}

void BrowseTest::stepLocatorWalk() {
    QFETCH(bool, fileLoaded);
    QFETCH(bool, descending);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QStringList, highlights);
    ScriptedDialogs dialogs;
    FakeSource source;
    fruit(source);
    ListOptions o;
    o.fileLoaded = fileLoaded;
    TestList* l = startList(source, o);
    QVERIFY(l);
    // The first click sorts ascending and the second descending. This comes before the start row
    // is highlighted, because sorting reads the list again.
    if (descending) {
        clickHeader(l, 0);
        clickHeader(l, 0);
        QCOMPARE(l->heading(0), QStringLiteral("Types[-]"));
    }
    l->browse->setHighlight(l->rowOf(start));
    QCOMPARE(l->highlightedName(), start);
    l->list->setFocus();
    QStringList seen;
    for (const QChar c : keys) {
        QTest::keyClick(l->list, c.toLatin1());
        // Read straight after the key with no wait, so the jump has to be complete by the time the
        // key click returns.
        seen << l->highlightedName();
        QCOMPARE(source.record.name, seen.last()); // the highlighted row is the record
    }
    QCOMPARE(seen, highlights);
    finish(l);
}

void BrowseTest::headerOnOneColumn() {
    ScriptedDialogs dialogs;
    FakeSource source;
    fruit(source);
    TestList* l = startList(source);
    QVERIFY(l);
    QCOMPARE(source.lastOrder.key, QStringLiteral("TST:NAME_KEY"));
    const SortFields ascending{{QStringLiteral("TST:NAME"), false}};
    const SortFields descending{{QStringLiteral("TST:NAME"), true}};

    // From here each step starts from the marks and order left by the one before, so the clicks
    // cannot be reordered or dropped singly.
    clickHeader(l, 0);
    QCOMPARE(l->heading(0), QStringLiteral("Types[+]"));
    QCOMPARE(source.lastOrder.fields, ascending); // the key's one field is the column: nothing added
    QAbstractItemModel* m = l->list->model();
    QVERIFY(!m->data(m->index(0, 0), Qt::BackgroundRole).isValid()); // no colour on the sorted column
    clickHeader(l, 0);
    QCOMPARE(l->heading(0), QStringLiteral("Types[-]"));
    QCOMPARE(source.lastOrder.fields, descending);
    QCOMPARE(l->highlightedName(), QStringLiteral("Apple")); // read again around the highlighted row
    QCOMPARE(l->browse->get(0).values.value(0).toString(), QStringLiteral("Cherry"));

    clickHeader(l, 0, Qt::ShiftModifier);
    QCOMPARE(l->heading(0), QStringLiteral("Types"));
    QCOMPARE(source.lastOrder.fields, ascending);
    QCOMPARE(l->browse->get(0).values.value(0).toString(), QStringLiteral("Apple"));
    // The header counts the column as ascending now: the next plain click descends.
    clickHeader(l, 0);
    QCOMPARE(l->heading(0), QStringLiteral("Types[-]"));
    QCOMPARE(source.lastOrder.fields, descending);
    // Ctrl on one column acts like a plain click.
    clickHeader(l, 0, Qt::ControlModifier);
    QCOMPARE(l->heading(0), QStringLiteral("Types[+]"));

    // Takes effect at the next click, which is why the background is checked after it.
    l->header.USESORTCOLORS = true;
    clickHeader(l, 0);
    QVERIFY(m->data(m->index(0, 0), Qt::BackgroundRole).isValid());

    // Has to remove both the heading's mark and the column's colour; the order itself is not
    // checked here.
    l->header.clearSortMarks();
    QCOMPARE(l->heading(0), QStringLiteral("Types"));
    QVERIFY(!m->data(m->index(0, 0), Qt::BackgroundRole).isValid());
    finish(l);
}

void BrowseTest::headerCtrlOverTwoColumns() {
    ScriptedDialogs dialogs;
    FakeSource source;
    // Numbers 1 to 3 go to b2, a2 and a1. The list starts in number order, which differs from both
    // name and value order, so each sort shows in the rows.
    source.add(QStringLiteral("b"), 2);
    source.add(QStringLiteral("a"), 2);
    source.add(QStringLiteral("a"), 1);
    ListOptions o;
    o.format = kTwoColumns;
    o.fields = {QStringLiteral("TST:NAME"), QStringLiteral("TST:VALUE")};
    o.key = QStringLiteral("TST:ID_KEY");
    o.keyFields = {{QStringLiteral("TST:ID")}};
    TestList* l = startList(source, o);
    QVERIFY(l);
    // Joins name and value, such as "a" and 2 to "a2", so one comparison checks the order over
    // both columns.
    const auto names = [&] {
        QStringList out;
        for (int i = 0; i < l->browse->records(); ++i)
            out << l->browse->get(i).values.value(0).toString() +
                       l->browse->get(i).values.value(1).toString();
        return out;
    };
    QCOMPARE(names(), QStringList({QStringLiteral("b2"), QStringLiteral("a2"), QStringLiteral("a1")}));

    clickHeader(l, 0, Qt::ControlModifier);
    // A single sorted column has no rank in its mark; the ranks 1 and 2 appear once a second
    // column joins the order.
    QCOMPARE(l->heading(0), QStringLiteral("Name[+]"));
    clickHeader(l, 1, Qt::ControlModifier);
    QCOMPARE(l->heading(0), QStringLiteral("Name[+1]"));
    QCOMPARE(l->heading(1), QStringLiteral("Value[+2]"));
    clickHeader(l, 1, Qt::ControlModifier);
    QCOMPARE(l->heading(1), QStringLiteral("Value[-2]"));
    // Closed by the key's field.
    QCOMPARE(source.lastOrder.fields, SortFields({{QStringLiteral("TST:NAME"), false},
                                                  {QStringLiteral("TST:VALUE"), true},
                                                  {QStringLiteral("TST:ID"), false}}));
    // Names ascend, so both a rows come before b; within them the value descends, so 2 comes
    // before 1.
    QCOMPARE(names(), QStringList({QStringLiteral("a2"), QStringLiteral("a1"), QStringLiteral("b2")}));

    // A plain click starts a one-column order again.
    clickHeader(l, 1);
    QCOMPARE(l->heading(0), QStringLiteral("Name"));
    QCOMPARE(l->heading(1), QStringLiteral("Value[+]"));
    QCOMPARE(source.lastOrder.fields,
             SortFields({{QStringLiteral("TST:VALUE"), false}, {QStringLiteral("TST:ID"), false}}));

    // Shift: no marks, the key's order.
    clickHeader(l, 1, Qt::ShiftModifier);
    QCOMPARE(l->heading(1), QStringLiteral("Value"));
    QCOMPARE(source.lastOrder.fields, SortFields({{QStringLiteral("TST:ID"), false}}));
    QCOMPARE(names(), QStringList({QStringLiteral("b2"), QStringLiteral("a2"), QStringLiteral("a1")}));
    finish(l);
}

void BrowseTest::headerOrderKeepsTheHighlightedRow() {
    ScriptedDialogs dialogs;
    FakeSource source;
    fruit(source);
    TestList* l = startList(source);
    QVERIFY(l);
    // Berry is neither the first nor the last row, so a list that jumped to either end would fail
    // the check below.
    l->browse->setHighlight(l->rowOf(QStringLiteral("Berry")));
    QVERIFY(!l->browse->orderKeptAside());
    clickHeader(l, 0);
    clickHeader(l, 0);
    QCOMPARE(l->highlightedName(), QStringLiteral("Berry"));
    QVERIFY(l->browse->orderKeptAside());
    // The key's order, kept aside at the first click, comes back with Shift.
    clickHeader(l, 0, Qt::ShiftModifier);
    QCOMPARE(l->browse->get(0).values.value(0).toString(), QStringLiteral("Apple"));
    finish(l);
}

void BrowseTest::shiftClickKeepsTheHighlightedRow_data() {
    QTest::addColumn<bool>("fileLoaded");
    QTest::newRow("file-loaded") << true;
    QTest::newRow("page-loaded") << false;
}

// Back to the key's order by Shift-click, the row the user had highlighted in the column's order is
// still the highlighted one, although it lies far from the first page of the key's order.
void BrowseTest::shiftClickKeepsTheHighlightedRow() {
    QFETCH(bool, fileLoaded);
    ScriptedDialogs dialogs;
    FakeSource source;
    // The values are a shuffle of 1..40, so the value order is far from the key's (row number) order.
    for (int i = 1; i <= 40; ++i)
        source.add(QStringLiteral("Row %1").arg(i, 2, 10, QLatin1Char('0')), (i * 7) % 41);
    // Row 1 gets value 7 and row 6 gets 42 % 41 = 1, so the value order begins with rows 6, 12,
    // 18, 24, 30 and 36.
    ListOptions o;
    o.fileLoaded = fileLoaded;
    o.format = kTwoColumns;
    o.fields = {QStringLiteral("TST:NAME"), QStringLiteral("TST:VALUE")};
    o.key = QStringLiteral("TST:ID_KEY");
    o.keyFields = {{QStringLiteral("TST:ID")}};
    TestList* l = startList(source, o);
    QVERIFY(l);
    // Place 5 is highlighted below, so the page must hold at least that many rows.
    QVERIFY(l->list->visibleRows() > 6);

    clickHeader(l, 1);
    QCOMPARE(l->heading(1), QStringLiteral("Value[+]"));
    // Which row stands at place 5 depends on where the page begins, so its name is read back and
    // not assumed.
    l->browse->setHighlight(5);
    const QString chosen = l->highlightedName();
    // Skips the four characters of "Row ", so "Row 36" gives 36.
    const int number = chosen.mid(4).toInt();
    // A row that the first page of the key's order would not show.
    QVERIFY2(number > l->list->visibleRows() + 1, qPrintable(chosen));

    clickHeader(l, 1, Qt::ShiftModifier);
    QCOMPARE(l->heading(1), QStringLiteral("Value"));
    QCOMPARE(source.lastOrder.fields, SortFields({{QStringLiteral("TST:ID"), false}}));
    QCOMPARE(l->highlightedName(), chosen);
    // The place on the page is left open: it is enough that the chosen row is loaded, highlighted
    // and in its right neighbourhood.
    const int at = l->rowOf(chosen);
    QVERIFY(at >= 0);
    QCOMPARE(l->browse->highlighted(), at);
    // The page around it is in the key's order.
    if (at > 0)
        QCOMPARE(l->browse->get(at - 1).values.value(0).toString(),
                 QStringLiteral("Row %1").arg(number - 1, 2, 10, QLatin1Char('0')));
    finish(l);
}

void BrowseTest::pageLoadedListHoldsOnlyThePage() {
    ScriptedDialogs dialogs;
    FakeSource source;
    // Rows number 1 to 100000 and the key is that number, so a row's number is also its place in
    // the list, which the checks below use.
    source.addMany(100000);
    ListOptions o;
    o.fileLoaded = false;
    o.key = QStringLiteral("TST:ID_KEY");
    o.keyFields = {{QStringLiteral("TST:ID")}};
    o.fields = {QStringLiteral("TST:NAME"), QStringLiteral("TST:ID")};
    TestList* l = startList(source, o);
    QVERIFY(l);
    const int n = l->list->visibleRows();
    QVERIFY(n >= 5);
    QCOMPARE(l->browse->records(), n);
    // One row beyond the page is allowed. Reading the whole table would show here as 100000.
    QVERIFY(source.rowsRead <= n + 1);
    QCOMPARE(l->list->thumb(), 0);
    // Index 1 is TST:ID, the second field added, which has no column in the format but is kept
    // with the row.
    const auto firstId = [&] { return l->browse->get(0).values.value(1).toInt(); };
    const auto highlightedId = [&] { return l->browse->highlightedValue(QStringLiteral("TST:ID")).toInt(); };

    // Moving inside the page reads nothing.
    l->list->setFocus();
    source.resetCounts();
    // The highlight starts on row 1, so n - 1 presses bring it to row n, the last on the page.
    for (int i = 1; i < n; ++i)
        QTest::keyClick(l->list, Qt::Key_Down);
    QCOMPARE(highlightedId(), n);
    QCOMPARE(source.reads, 0);

    // A line further: one read of the next row.
    QTest::keyClick(l->list, Qt::Key_Down);
    QCOMPARE(highlightedId(), n + 1);
    // The page moved by one line: row 1 left it and row n + 1 came in. The read count needs no
    // reset before this, as it was still 0.
    QCOMPARE(firstId(), 2);
    QCOMPARE(source.reads, 1);
    QVERIFY(source.rowsRead <= 2);
    QCOMPARE(l->browse->records(), n);

    // A page further.
    source.resetCounts();
    QTest::keyClick(l->list, Qt::Key_PageDown);
    // Moves by a full page with no overlap: with n = 10 the first row goes from 2 to 12.
    QCOMPARE(firstId(), 2 + n);
    QCOMPARE(source.reads, 1);
    QVERIFY(source.rowsRead <= n + 1);
    const int middle = l->list->thumb();
    QVERIFY(middle > 0 && middle < BrowseList::ThumbRange);

    // The wheel scrolls the view by lines; the highlighted row stays highlighted while it shows.
    const int before = highlightedId();
    const int lines = QApplication::wheelScrollLines();
    // An angle of -120 is one wheel notch downwards, which scrolls by the number of lines set for
    // the application.
    QWheelEvent wheel(QPointF(10, 10), l->list->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(l->list->viewport(), &wheel);
    QCOMPARE(firstId(), 2 + n + lines);
    // With a setting of a page or more per notch, the highlighted row could leave the view, so the
    // check is skipped.
    if (lines < n)
        QCOMPARE(highlightedId(), before);

    // The scroll bar's arrow scrolls by a line.
    const int top = firstId();
    l->list->pageScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(firstId(), top + 1);

    // To the end and back: the last page, then the first.
    source.resetCounts();
    QTest::keyClick(l->list, Qt::Key_End);
    QCOMPARE(highlightedId(), 100000);
    QCOMPARE(l->browse->records(), n);
    QCOMPARE(l->list->thumb(), BrowseList::ThumbRange);
    // Reaching the last row must not read through the table: the page is read from the end, with
    // one row to spare.
    QVERIFY(source.rowsRead <= n + 1);
    QTest::keyClick(l->list, Qt::Key_Down); // not past the last row
    QCOMPARE(highlightedId(), 100000);
    QTest::keyClick(l->list, Qt::Key_Home);
    QCOMPARE(highlightedId(), 1);

    // The thumb let go in the middle shows the rows there, read by position.
    source.resetCounts();
    l->list->onThumb(0.5);
    // Half of 99999 rounds to index 50000, which is number 50001. The margin of 100 leaves the
    // list free to place the page around that row.
    QVERIFY(std::abs(firstId() - 50000) < 100);
    QVERIFY(source.rowsRead <= n + 2);
    QCOMPARE(l->browse->records(), n);

    // A source that cannot place the thumb leaves the page where it is.
    source.fractions = false;
    const int placed = firstId();
    l->list->onThumb(0.3);
    QCOMPARE(firstId(), placed);
    // The thumb is expected to rest in the middle when the source gives no fraction, even though
    // it was let go at 0.3.
    QCOMPARE(l->list->thumb(), BrowseList::ThumbRange / 2);
    source.fractions = true;

    // A step locator jump reads a page, not the table.
    source.resetCounts();
    QTest::keyClick(l->list, '9');
    // Leaves room for three reads of a page and one row: with n = 10, at most 33 of the 100000
    // rows.
    QVERIFY(source.rowsRead <= 3 * n + 3);
    QCOMPARE(l->browse->records(), n);
    finish(l);
}

void BrowseTest::selectModeStart_data() {
    // `value` is the text the caller leaves in the record buffer, and `highlighted` the row on
    // which the list has to open.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("highlighted");
    QTest::newRow("the row with the value") << QStringLiteral("Berry") << QStringLiteral("Berry");
    QTest::newRow("other letter case") << QStringLiteral("berry") << QStringLiteral("Berry");
    // "Bz" sorts after Berry and before Cherry, so the first row not below it is Cherry.
    QTest::newRow("the next row in key order") << QStringLiteral("Bz") << QStringLiteral("Cherry");
    QTest::newRow("blank: the first row") << QString() << QStringLiteral("Apple");
    QTest::newRow("after the last: the last row") << QStringLiteral("Zed") << QStringLiteral("Cherry");
}

void BrowseTest::selectModeStart() {
    QFETCH(QString, value);
    QFETCH(QString, highlighted);
    ScriptedDialogs dialogs;
    FakeSource source;
    fruit(source);
    // Number 0 belongs to no row, as numbering starts at 1, so the list has just the name to go
    // by.
    source.record = FakeRow{0, value, 0};
    HostWindow* host = startHost();
    const int hostContext = host->context().number();
    QString seen;
    bool selectOn = false;
    // Set up before callChild(), which does not return until the list has closed. The lambda runs
    // while that call waits, so the locals it refers to are still alive.
    whenShown(QStringLiteral("TestList"), [&](QWidget*) {
        TestList* l = TestList::last;
        seen = l->highlightedName();
        selectOn = l->button(TestList::Select)->isVisible() && l->button(TestList::Select)->isEnabled() &&
                   l->button(TestList::Select)->isDefault();
        // Ends the list, which lets callChild() return; the checks follow outside, on the values
        // saved here.
        l->post(event::CloseWindow);
    });
    callChild(
        *host,
        [&](ThreadContext& ctx) {
            WindowManager::runProcedure(std::make_unique<TestList>(ctx, source, ListOptions{}));
        },
        request::Select);
    QCOMPARE(seen, highlighted);
    QVERIFY(selectOn);
    closeAndWait(host, hostContext);
}

void BrowseTest::selectModeResults_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("response");
    // `buffer` is the name expected in the record buffer afterwards: the chosen row's after a
    // selection, the caller's own text after a cancel.
    QTest::addColumn<QString>("buffer");
    QTest::newRow("Select button") << QStringLiteral("select") << int(response::Completed)
                                   << QStringLiteral("Cherry");
    QTest::newRow("double-click") << QStringLiteral("double") << int(response::Completed)
                                  << QStringLiteral("Cherry");
    QTest::newRow("popup Select") << QStringLiteral("popup") << int(response::Completed)
                                  << QStringLiteral("Cherry");
    QTest::newRow("Close button") << QStringLiteral("close") << int(response::Cancelled)
                                  << QStringLiteral("Bz");
    QTest::newRow("close box") << QStringLiteral("box") << int(response::Cancelled) << QStringLiteral("Bz");
    QTest::newRow("insert the missing text, then Select")
        << QStringLiteral("insert") << int(response::Completed) << QStringLiteral("Bz");
}

void BrowseTest::selectModeResults() {
    QFETCH(QString, how);
    QFETCH(int, response);
    QFETCH(QString, buffer);
    ScriptedDialogs dialogs;
    FakeSource source;
    fruit(source);
    // No row is called "Bz", so the text can be back in the buffer just through a restore or
    // through the insert case, which adds such a row.
    source.record = FakeRow{0, QStringLiteral("Bz"), 0};
    HostWindow* host = startHost();
    const int hostContext = host->context().number();
    whenShown(QStringLiteral("TestList"), [&](QWidget*) {
        TestList* l = TestList::last;
        // Move away from the start and back, so that the buffer has held other rows meanwhile.
        l->browse->setHighlight(0);
        l->browse->setHighlight(l->rowOf(QStringLiteral("Cherry")));
        // Worked out after the highlight has moved, so that the rectangle belongs to the row's
        // final place.
        const QRect cell = l->list->visualRect(l->list->model()->index(l->browse->highlighted(), 0));
        if (how == QStringLiteral("select")) {
            QTest::mouseClick(l->button(TestList::Select), Qt::LeftButton);
        } else if (how == QStringLiteral("double")) {
            doubleClick(l->list, cell.center());
        } else if (how == QStringLiteral("popup")) {
            // The chooser is started first, because the right click opens a menu that waits for an
            // answer.
            choosePopup(QStringLiteral("&Select"), nullptr);
            rightClick(l, l->browse->highlighted());
        } else if (how == QStringLiteral("close")) {
            QTest::mouseClick(l->button(TestList::Close), Qt::LeftButton);
        } else if (how == QStringLiteral("box")) {
            l->window()->close();
        } else if (how == QStringLiteral("insert")) {
            // Sets the name alone and keeps the number given when the insert was primed, so
            // write() finds no row with it and appends a new one.
            l->form = [l](int request) {
                if (request != request::Insert)
                    return int(response::Cancelled);
                l->source.record.name = QStringLiteral("Bz");
                l->source.write();
                return int(response::Completed);
            };
            QTest::keyClick(l->list, Qt::Key_Insert);
            // Select takes the highlighted row, so the test waits until the refilled list stands
            // on the new one.
            QTRY_COMPARE(l->highlightedName(), QStringLiteral("Bz"));
            QTest::mouseClick(l->button(TestList::Select), Qt::LeftButton);
        }
    });
    const int result = callChild(
        *host,
        [&](ThreadContext& ctx) {
            WindowManager::runProcedure(std::make_unique<TestList>(ctx, source, ListOptions{}));
        },
        request::Select);
    QCOMPARE(result, response);
    QCOMPARE(source.record.name, buffer);
    if (response == response::Cancelled)
        QCOMPARE(source.record.id, 0); // the buffer as the caller left it, not merely the same text
    closeAndWait(host, hostContext);
}

void BrowseTest::maintenanceModeHidesSelect() {
    ScriptedDialogs dialogs;
    FakeSource source;
    fruit(source);
    TestList* l = startList(source);
    QVERIFY(l);
    // Both the wait and the saved response go by this number, and the window is gone by then.
    const int number = l->context().number();
    QVERIFY(!l->button(TestList::Select)->isVisible());
    QVERIFY(!l->button(TestList::Select)->isEnabled());
    QCOMPARE(l->highlightedName(), QStringLiteral("Apple")); // outside select mode: the first row
    QTest::mouseClick(l->button(TestList::Close), Qt::LeftButton);
    QVERIFY(testsupport::waitForContextEnd(number));
    // The default of -1 tells a context with no recorded response from one that ended with 0.
    QCOMPARE(g_endResponses.value(number, -1), int(response::Completed));
}

void BrowseTest::emptyList() {
    ScriptedDialogs dialogs;
    FakeSource source;
    TestList* l = startList(source);
    QVERIFY(l);
    QCOMPARE(l->browse->records(), 0);
    QVERIFY(l->button(TestList::Insert)->isEnabled());
    QVERIFY(!l->button(TestList::Change)->isEnabled());
    QVERIFY(!l->button(TestList::Delete)->isEnabled());
    l->list->setFocus();
    QTest::keyClick(l->list, Qt::Key_Delete);
    QTest::keyClick(l->list, Qt::Key_Return, Qt::ControlModifier);
    // Waits until the window is ready for input again; otherwise the empty request list could just
    // mean that the keys had not been handled yet.
    QVERIFY(testsupport::waitForInput(l->window()));
    QVERIFY(l->requests.isEmpty());
    QTest::keyClick(l->list, Qt::Key_Insert);
    QTRY_COMPARE(l->requests, QList<int>({request::Insert}));
    // A primed record has a number of 1 or more, while an untouched buffer has 0.
    QVERIFY(l->recordAtRun.id > 0); // primed before the form ran
    finish(l);

    // In select mode the Select button is off too.
    HostWindow* host = startHost();
    const int hostContext = host->context().number();
    bool off = false;
    whenShown(QStringLiteral("TestList"), [&](QWidget*) {
        TestList* s = TestList::last;
        // Select mode shows the button even with nothing to select, but it has to be disabled.
        off = s->button(TestList::Select)->isVisible() && !s->button(TestList::Select)->isEnabled();
        s->post(event::CloseWindow);
    });
    // The source is still empty: the insert above had no form, so it was cancelled, and priming
    // adds no row.
    callChild(
        *host,
        [&](ThreadContext& ctx) {
            WindowManager::runProcedure(std::make_unique<TestList>(ctx, source, ListOptions{}));
        },
        request::Select);
    QVERIFY(off);
    closeAndWait(host, hostContext);
}

void BrowseTest::formRunsAndTheListRefills() {
    ScriptedDialogs dialogs;
    FakeSource source;
    fruit(source);
    TestList* l = startList(source);
    QVERIFY(l);
    l->list->setFocus();
    // Steers the form below: a name is written and completed, an empty one makes the form cancel.
    // Deletes ignore it.
    QString newName;
    l->form = [&](int request) {
        switch (request) {
        case request::Insert:
        case request::Change:
            if (newName.isEmpty())
                return int(response::Cancelled);
            source.record.name = newName;
            source.write();
            return int(response::Completed);
        case request::Delete:
            // Removes by the number in the buffer, so this works just if the list has loaded the
            // highlighted row before running the form.
            source.remove(source.record.id);
            return int(response::Completed);
        }
        return int(response::Cancelled);
    };

    newName = QStringLiteral("Blueberry");
    QTest::keyClick(l->list, Qt::Key_Insert);
    QTRY_COMPARE(l->highlightedName(), QStringLiteral("Blueberry"));
    QCOMPARE(l->requests.last(), int(request::Insert));

    // Change by Ctrl+Enter: the highlighted row is loaded before the form runs.
    l->browse->setHighlight(l->rowOf(QStringLiteral("Banana")));
    newName = QStringLiteral("Avocado");
    QTest::keyClick(l->list, Qt::Key_Return, Qt::ControlModifier);
    // Waits for the second form run; by then the refill has to be complete, as the highlight is
    // checked without another wait.
    QTRY_COMPARE(l->requests.size(), 2);
    QCOMPARE(l->recordAtRun.name, QStringLiteral("Banana"));
    QCOMPARE(l->highlightedName(), QStringLiteral("Avocado"));
    // The rows are now Apple, Avocado, Berry, Blueberry and Cherry, so the renamed row holds place
    // 1.
    QCOMPARE(l->rowOf(QStringLiteral("Avocado")), 1);

    // A double-click is Change; a cancelled form leaves the list on its row.
    newName.clear();
    // Taken from the list as it stands now, since the insert and the rename have moved rows.
    const QRect cell = l->list->visualRect(l->list->model()->index(l->rowOf(QStringLiteral("Berry")), 0));
    doubleClick(l->list, cell.center());
    QTRY_COMPARE(l->requests.size(), 3);
    QCOMPARE(l->requests.last(), int(request::Change));
    QCOMPARE(l->highlightedName(), QStringLiteral("Berry"));

    // Delete drops the row; the next one takes the highlight.
    QTest::keyClick(l->list, Qt::Key_Delete);
    QTRY_COMPARE(l->requests.size(), 4);
    QCOMPARE(l->rowOf(QStringLiteral("Berry")), -1);
    QCOMPARE(l->highlightedName(), QStringLiteral("Blueberry"));
    // The focus must come back to the list after the forms, or the next key would go elsewhere.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(l->list));

    // The buttons do the same.
    QTest::mouseClick(l->button(TestList::Delete), Qt::LeftButton);
    // Blueberry had the highlight, so it is the row deleted and Cherry follows.
    QTRY_COMPARE(l->requests.size(), 5);
    QCOMPARE(l->highlightedName(), QStringLiteral("Cherry"));
    finish(l);
}

void BrowseTest::popupTextsAreTranslated() {
    ScriptedDialogs dialogs;
    FakeSource source;
    fruit(source);
    FakeTranslator translator;
    // &Delete has no pair, so it has to show unchanged in the menu.
    translator.pairs = {{QStringLiteral("&Insert"), QStringLiteral("&Insertar")},
                        {QStringLiteral("&Change"), QStringLiteral("&Cambiar")}};
    ListOptions o;
    o.translator = &translator;
    TestList* l = startList(source, o);
    QVERIFY(l);
    QStringList shown;
    // The chooser compares shown texts, so it asks for the translated one.
    choosePopup(QStringLiteral("&Cambiar"), &shown);
    rightClick(l, 2);
    QTRY_COMPARE(l->requests, QList<int>({request::Change}));
    QCOMPARE(l->recordAtRun.name, QStringLiteral("Berry")); // the row clicked on
    QCOMPARE(shown, QStringList({QStringLiteral("&Insertar"), QStringLiteral("&Cambiar"),
                                 QStringLiteral("&Delete")}));
    finish(l);

    // On an empty list Change and Delete are offered disabled.
    FakeSource empty;
    TestList* e = startList(empty, o);
    shown.clear();
    // With no text to choose, the chooser notes what the menu shows and closes it, so no request
    // is made.
    choosePopup(QString(), &shown);
    // There is no row to click on, so the event goes to a point in the empty viewport.
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5),
                         e->list->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(e->list->viewport(), &ev);
    QTRY_COMPARE(shown, QStringList({QStringLiteral("&Insertar"), QStringLiteral("&Cambiar (off)"),
                                     QStringLiteral("&Delete (off)")}));
    finish(e);
}

void BrowseTest::rowColoursFollowThePage() {
    ScriptedDialogs dialogs;
    FakeSource source;
    source.addMany(200);
    ListOptions o;
    o.fileLoaded = false;
    o.format = kTwoColumns;
    o.fields = {QStringLiteral("TST:NAME"), QStringLiteral("TST:VALUE")};
    o.key = QStringLiteral("TST:ID_KEY");
    o.keyFields = {{QStringLiteral("TST:ID")}};
    o.striped = true;
    TestList* l = startList(source, o);
    QVERIFY(l);
    QAbstractItemModel* m = l->list->model();
    // The same colour as the 13555644 that StripedBrowse sets.
    const QColor stripe(188, 215, 206);
    const auto background = [&](int row) {
        return m->data(m->index(row, 0), Qt::BackgroundRole).value<QBrush>().color();
    };
    // Place 0 has no background at all, which is checked as an invalid value and not as a
    // particular colour.
    QVERIFY(!m->data(m->index(0, 0), Qt::BackgroundRole).isValid());
    QCOMPARE(background(1), stripe);
    QCOMPARE(m->data(m->index(1, 1), BrowseModel::SelectedForegroundRole).value<QBrush>().color(),
             QColor(Qt::white));
    QVERIFY(!m->data(m->index(1, 1), BrowseModel::SelectedBackgroundRole).isValid());
    // Kept to show that the row coloured now is the one that stands uncoloured at the top after
    // the scroll.
    const QString second = m->data(m->index(1, 0)).toString();

    // A scroll by one line: every row changes colour, the first row of the page is never coloured.
    l->list->pageScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(m->data(m->index(0, 0)).toString(), second);
    QVERIFY(!m->data(m->index(0, 0), Qt::BackgroundRole).isValid());
    QCOMPARE(background(1), stripe);
    finish(l);
}

void BrowseTest::waitCursorWhileReading() {
    ScriptedDialogs dialogs;
    FakeSource source;
    fruit(source);
    ListOptions o;
    o.waitCursor = true;
    TestList* l = startList(source, o);
    QVERIFY(l);
    // One change turns the busy state on and one turns it off, so a single read already gives 2.
    // The state must not be left on.
    QVERIFY(dialogs.busyChanges() >= 2);
    QVERIFY(!dialogs.busy());
    finish(l);
}

void BrowseTest::popupMenu() {
    PopupMenu popup;
    FakeTranslator translator;
    translator.pairs = {{QStringLiteral("&Flip"), QStringLiteral("&Voltear")}};
    popup.setTranslator(&translator);
    popup.addItem(QStringLiteral("&Flip"), QStringLiteral("Flip"));
    popup.addItem(QStringLiteral("-"));
    // No name is given here, so the one addItem() returns is kept: ask() reports the choice by it.
    const QString mirror = popup.addItem(QStringLiteral("&Mirror"));
    popup.addItem(QStringLiteral("&Gone"), QStringLiteral("Gone"));
    // Items are addressed by name and not by shown text, so this works whatever the translation.
    popup.setItemVisible(QStringLiteral("Gone"), false);
    popup.setItemEnabled(QStringLiteral("Flip"), false);

    QMenu menu;
    popup.build(menu);
    const QList<QAction*> actions = menu.actions();
    // The hidden item is left out altogether, which leaves Flip, the separator and Mirror.
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions[0]->text(), QStringLiteral("&Voltear")); // translated when the menu is built
    QVERIFY(!actions[0]->isEnabled());
    QVERIFY(actions[1]->isSeparator());
    QCOMPARE(actions[2]->text(), QStringLiteral("&Mirror"));

    choosePopup(QStringLiteral("&Mirror"), nullptr);
    // ask() waits for the choice, so it runs in a fiber while events go on and the chooser's timer
    // can act.
    QCOMPARE(testsupport::inFiber([&] { return popup.ask(QPoint(10, 10)); }), mirror);
    choosePopup(QString(), nullptr); // closed without a choice
    // A menu closed without a choice is reported as an empty name.
    QCOMPARE(testsupport::inFiber([&] { return popup.ask(QPoint(10, 10)); }), QString());
}

void BrowseTest::listFormat() {
    // Three columns that differ in one thing at a time: heading colour, a heading aligned
    // otherwise than its cells, and a column without the * for colours.
    const QVector<ColumnFormat> c = parseListFormat(QStringLiteral(
        "67L(2)|M*HB(00DEC4B0H)~Type~@s80@64R(2)|M*~Price~L(2)@n-14.2@180L(2)|M~Types~S(60)@s80@"));
    QCOMPARE(c.size(), 3);
    QCOMPARE(c[0].width, 67);
    QCOMPARE(c[0].alignment, Qt::AlignLeft);
    QCOMPARE(c[0].indent, 2);
    QVERIFY(c[0].rightBorder && c[0].resizable && c[0].colored);
    QCOMPARE(c[0].heading, QStringLiteral("Type"));
    // The lowest byte is red: in 00DEC4B0H, B0 is 176, C4 is 196 and DE is 222.
    QCOMPARE(c[0].headingBackground, QColor(176, 196, 222));
    QCOMPARE(c[0].picture, QStringLiteral("@s80"));
    QCOMPARE(c[1].alignment, Qt::AlignRight);
    QCOMPARE(c[1].headingAlignment, Qt::AlignLeft);
    QCOMPARE(c[1].picture, QStringLiteral("@n-14.2"));
    QVERIFY(!c[1].headingBackground.isValid());
    QCOMPARE(c[2].width, 180);
    QVERIFY(!c[2].colored);
    QCOMPARE(c[2].heading, QStringLiteral("Types"));
    QCOMPARE(c[2].picture, QStringLiteral("@s80"));
    // 13555644 is CED7BC in hexadecimal; from the lowest byte up that is 188, 215 and 206.
    QCOMPARE(colorFromValue(13555644), QColor(188, 215, 206));
    QVERIFY(!colorFromValue(-1).isValid());
}

// Cells paint their kept texts as the style paints a cell: elided to the column's width, aligned,
// in the row's colours and the selection's; also after the texts and the widths changed.
void BrowseTest::cellsPaintAsTheStylePaintsThem() {
    BrowseList list;
    list.setFormat(kTwoColumns);
    list.resize(260, 160);
    std::vector<BrowseRow> rows;
    for (int i = 0; i < 6; ++i) {
        BrowseRow r;
        // Cuts the text to 8 characters in row 0 and up to 38 in row 5, so the rows run from short
        // texts to ones that must be elided.
        r.values = {QStringLiteral("Row %1 with a name too long for its column").arg(i).left(8 + i * 6),
                    i * 111};
        // Odd rows get a background in the first column and the second column has none, so
        // coloured and plain cells are compared side by side.
        r.colors = {CellColors{-1, i % 2 ? 13555644 : -1, -1, -1}, CellColors{}};
        rows.push_back(r);
    }
    list.browseModel()->setRows(rows);
    list.show();
    // One row is selected so that the selection's colours are part of the comparison.
    list.selectRow(2);
    // Swaps the delegate for one picture and puts the list's own back, since a view does not own
    // its delegate and later calls expect the original.
    const auto grabbed = [&list](QAbstractItemDelegate* delegate) {
        QAbstractItemDelegate* own = list.itemDelegate();
        if (delegate)
            list.setItemDelegate(delegate);
        const QImage image = list.viewport()->grab().toImage();
        list.setItemDelegate(own);
        return image;
    };
    QStyledItemDelegate style;
    // The first round uses the starting width and the next two 40 and 70. The last change, to 100,
    // is covered by the comparison at the end.
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(grabbed(nullptr), grabbed(&style));
        QCOMPARE(grabbed(nullptr), grabbed(&style)); // painted again from the texts kept
        // Changes a text already painted, so one kept from before would show up as a difference in
        // the next round.
        rows[1].values[0] = QStringLiteral("Changed");
        list.browseModel()->setRows(rows);
        list.setColumnWidth(0, 40 + round * 30);
    }
    // The current cell of a list with the focus: its focus frame goes over its text.
    list.activateWindow();
    // A view paints its focus frame in an active window, so without the wait the comparison could
    // miss it.
    QVERIFY(QTest::qWaitForWindowActive(&list));
    list.setFocus();
    QVERIFY(list.hasFocus());
    QCOMPARE(grabbed(nullptr), grabbed(&style));
}

void BrowseTest::pictures_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("shown");
    QTest::newRow("text") << QVariant(QStringLiteral("Rifle")) << QStringLiteral("@s80")
                          << QStringLiteral("Rifle");
    // Text longer than the picture's width is cut, with no mark to show it.
    QTest::newRow("text cut at its width")
        << QVariant(QStringLiteral("abcdef")) << QStringLiteral("@s3") << QStringLiteral("abc");
    // Thousands are grouped and two decimals filled in: 1234.5 shows as 1,234.50.
    QTest::newRow("price") << QVariant(1234.5) << QStringLiteral("@n-14.2") << QStringLiteral("1,234.50");
    QTest::newRow("negative price") << QVariant(-0.07) << QStringLiteral("@n-14.2")
                                    << QStringLiteral("-0.07");
    QTest::newRow("whole number") << QVariant(42) << QStringLiteral("@n5") << QStringLiteral("42");
    // Dates are day numbers, with 61730 shown as 01/01/70. Zero means no date and shows as blank.
    QTest::newRow("date") << QVariant(61730) << QStringLiteral("@d1") << QStringLiteral("01/01/70");
    QTest::newRow("no date") << QVariant(0) << QStringLiteral("@d1") << QString();
}

void BrowseTest::pictures() {
    QFETCH(QVariant, value);
    QFETCH(QString, picture);
    QFETCH(QString, shown);
    QCOMPARE(formatPicture(value, picture), shown);
}

// Creates the application object and runs the slots. The moc file is included after it because
// BrowseTest, a Q_OBJECT class, is defined in a source file and not in a header.
QTEST_MAIN(BrowseTest)
#include "tst_ui_browse.moc"
