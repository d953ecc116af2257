// The browse's source and the form flow's file over real tables of the dictionary.

#include "dictionary/DatabaseOwner.h"
#include "dictionary/Dictionary.h"
#include "platform/data/FileManager.h"
#include "platform/data/RelationManager.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "platform/ui/Browse.h"
#include "platform/ui/BrowseList.h"
#include "platform/ui/DataAdapters.h"
#include "tests/dictionary/DictionaryFixture.h"
#include "tests/support/ContextRun.h"
#include "tests/support/TempFolder.h"

#include <QTest>
#include <QVBoxLayout>

using namespace platform;
using namespace platform::ui;
using testsupport::TestContext;
using namespace Qt::StringLiterals;

namespace {

// Only the first value of each row is taken, so an order can be compared as a plain list. This
// relies on the type being the first field of the view.
QStringList names(const std::vector<SourceRow>& rows) {
    QStringList out;
    for (const SourceRow& r : rows)
        out << r.values.value(0).toString();
    return out;
}

// Each type gets a freshly primed record before its insert. A failed QCOMPARE returns from this
// helper only: the remaining types are not added and the calling test runs on, though it is marked
// as failed.
void addTypes(dictionary::Tables& t, const QStringList& types) {
    for (const QString& type : types) {
        t.Access_Type->primeRecord();
        t.Type.record.TYPE = type;
        QCOMPARE(t.Access_Type->insert(), int(level::Benign));
    }
}

// A window with one page-loaded list over the items.
class ItemList final : public WindowManager {
public:
    // The source is held by reference and must outlive the window. The list belongs to window()
    // through Qt's parent link, so the raw pointer needs no delete.
    ItemList(ThreadContext& ctx, BrowseSource& source) : WindowManager(ctx), m_source(source) {
        window()->resize(320, 260);
        list = new BrowseList(window());
        list->setFormat(QStringLiteral("80L(2)|M~Type~@s80@40R(2)|M~No.~@n6@"));
        (new QVBoxLayout(window()))->addWidget(list);
        // Number 1 ties the list to the rest of the class: FIRSTFIELD and browse.init() use the
        // same number.
        addControl(1, list, QStringLiteral("?BROWSE:1"));
        last = this;
    }
    // The base class goes first, and any level other than zero ends the set-up before the browse
    // is touched. The fields are added in the order of the list's two columns, type and then
    // number.
    int init() override {
        if (const int level = WindowManager::init())
            return level;
        FIRSTFIELD = 1;
        browse.init(1, m_source, *this);
        open();
        browse.addSortOrder(QStringLiteral("LOG:LOG_ID"), {{QStringLiteral("LOG:ID")}});
        browse.addField(QStringLiteral("LOG:TYPE"));
        browse.addField(QStringLiteral("LOG:ID"));
        return level::Benign;
    }
    // Value 1 is LOG:ID because it is the second field added in init(). The row counts from the
    // top of the loaded page, not from the start of the table.
    int id(int row) const { return browse.get(row).values.value(1).toInt(); }

    // The window is created inside the lambda that runs the procedure and is handed over there, so
    // this pointer is the test's way to reach it. Use it only while that procedure runs.
    static ItemList* last;
    Browse browse;
    BrowseList* list = nullptr;

private:
    BrowseSource& m_source;
};

ItemList* ItemList::last = nullptr;

} // namespace

class DataAdaptersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        testsupport::installThreadHandlers();
        DatabaseOwner = QStringLiteral("sqlite.db");
    }
    void sourceReadsInOrderAndKeepsTheBuffer();
    void formFileOverTheRelationManager();
    void pageLoadedListOverTheItems();
    void rowsHeldArrangedAsTheViewReadsThem();
};

void DataAdaptersTest::sourceReadsInOrderAndKeepsTheBuffer() {
    testsupport::TempFolder folder;
    TestContext c;
    dictionary::Tables& t = c.t();
    QCOMPARE(t.Relate_Type->open(), int(level::Benign));
    // The lower-case "pistol" is deliberate: an order by character code would put it last, while
    // the expected order has it second.
    addTypes(t, {QStringLiteral("Rifle"), QStringLiteral("pistol"), QStringLiteral("Shotgun"),
                 QStringLiteral("Air rifle")});

    View view(t.Type);
    ViewBrowseSource source(view, *t.Access_Type);
    QCOMPARE(source.fields(), QStringList({QStringLiteral("TYP:TYPE")}));
    source.setOrder({QStringLiteral("TYP:TYP_DESC"), {{QStringLiteral("TYP:TYPE")}}, {}});
    t.Type.record.TYPE = QStringLiteral("as the caller left it");

    // An empty position starts at the first row, and a count of -1 sets no limit.
    const auto all = source.read({}, BrowseSource::Direction::Forward, -1);
    QCOMPARE(names(all), QStringList({QStringLiteral("Air rifle"), QStringLiteral("pistol"),
                                      QStringLiteral("Rifle"), QStringLiteral("Shotgun")}));
    // The row at the given position is left out. From "pistol" at index 1, forward gives the two
    // rows after it although five are asked for, and backward gives the one before it.
    QCOMPARE(names(source.read(all[1].position, BrowseSource::Direction::Forward, 5)),
             QStringList({QStringLiteral("Rifle"), QStringLiteral("Shotgun")}));
    QCOMPARE(names(source.read(all[1].position, BrowseSource::Direction::Backward, 5)),
             QStringList({QStringLiteral("Air rifle")}));
    QCOMPARE(names(source.readFrom({QStringLiteral("r")}, 1)), QStringList({QStringLiteral("Rifle")}));
    // No type starts with Q, so the read begins at the next row in order: "pistol" is before Q and
    // "Rifle" is after it.
    QCOMPARE(names(source.readFrom({QStringLiteral("Q")}, 1)), QStringList({QStringLiteral("Rifle")}));
    QCOMPARE(source.fetch(all[2].position)->values.value(0).toString(), QStringLiteral("Rifle"));
    // No read but load() touches the record buffer.
    QCOMPARE(t.Type.record.TYPE.str(), QStringLiteral("as the caller left it"));

    // load() overwrites the record buffer, so the caller's contents must be saved before it and
    // put back afterwards.
    const std::any saved = source.saveRecord();
    QVERIFY(source.load(all[1].position));
    QCOMPARE(t.Type.record.TYPE.str(), QStringLiteral("pistol"));
    QCOMPARE(source.positionOfRecord(), all[1].position);
    QCOMPARE(source.recordOrderValues(), QVariantList({QStringLiteral("pistol")}));
    source.restoreRecord(saved);
    QCOMPARE(t.Type.record.TYPE.str(), QStringLiteral("as the caller left it"));

    // A descending order of fields; a locator value with character 254 lands on the first row of its letter.
    source.setOrder({QString(), {{QStringLiteral("TYP:TYPE"), true}}, {}});
    QCOMPARE(names(source.read({}, BrowseSource::Direction::Forward, 2)),
             QStringList({QStringLiteral("Shotgun"), QStringLiteral("Rifle")}));
    // In descending order a plain "R" comes after "Rifle" and would lead to "pistol". With
    // character 254 added the value sorts above "Rifle" but below "Shotgun", so "Rifle" is the
    // first row from there on.
    QCOMPARE(names(source.readFrom({QVariant(QString(QStringLiteral("R") + QChar(254)))}, 1)),
             QStringList({QStringLiteral("Rifle")}));
    t.Relate_Type->close();
}

void DataAdaptersTest::formFileOverTheRelationManager() {
    testsupport::TempFolder folder;
    TestContext c;
    dictionary::Tables& t = c.t();
    t.Relate_Type->open();
    addTypes(t, {QStringLiteral("Rifle")});
    RelationFormFile file(*t.Relate_Type);
    QCOMPARE(file.prepare(), int(level::Benign));

    t.Type.record.TYPE = QStringLiteral("Rifle");
    const std::any copy = file.copyRecord();
    QVERIFY(!file.differsFrom(copy));
    t.Type.record.TYPE = QStringLiteral("Carbine");
    QVERIFY(file.differsFrom(copy));
    file.restoreField(1, copy);
    QCOMPARE(t.Type.record.TYPE.str(), QStringLiteral("Rifle"));
    // An empty std::any is accepted and clears the field.
    file.restoreField(1, std::any()); // a history copy before the first completion
    QCOMPARE(t.Type.record.TYPE.str(), QString());

    ScriptedDialogs dialogs;
    t.Access_Type->primeRecord();
    t.Type.record.TYPE = QStringLiteral("Rifle");
    // "Rifle" is already in the table, so the insert is refused with Notify and the message lands
    // in the scripted dialogs, which must exist by then.
    QCOMPARE(file.insert(), int(level::Notify));
    QCOMPARE(dialogs.messages().value(0).message.text,
             QStringLiteral("Adding this record creates a duplicate entry for the key: Typ:typ_desc"));

    // The key field has to be filled before tryFetch(0), which looks the record up by it.
    t.Type.record.TYPE = QStringLiteral("Rifle");
    QCOMPARE(t.Access_Type->tryFetch(0), int(level::Benign));
    // Each answer is set before the call that asks. After No the record is still there for the
    // second delete to remove; after Yes the fetch no longer finds it.
    dialogs.answer(button::No);
    QCOMPARE(file.deleteRecord(true), int(level::Cancelled));
    dialogs.answer(button::Yes);
    QCOMPARE(file.deleteRecord(true), int(level::Benign));
    QCOMPARE(t.Access_Type->tryFetch(0), int(level::Notify));
    t.Relate_Type->close();
}

void DataAdaptersTest::pageLoadedListOverTheItems() {
    testsupport::TempFolder folder;
    TestContext c;
    dictionary::Tables& t = c.t();
    t.Relate_LogData->open();
    for (int i = 0; i < 300; ++i) {
        t.Access_LogData->primeRecord();
        // The type carries the number the record is expected to get, so record 1 is "Type 1" and
        // the last is 300.
        t.LogData.record.TYPE = QStringLiteral("Type %1").arg(i + 1);
        QCOMPARE(t.Access_LogData->insert(), int(level::Benign));
    }
    View view(t.LogData);
    ViewBrowseSource source(view, *t.Access_LogData);
    // The window runs in its own fiber, so the test can go on to send keys while the procedure is
    // still open. The lambda captures by reference, so the source and the context must stay alive
    // until wait() returns.
    testsupport::ContextFiber running(
        [&] { WindowManager::runProcedure(std::make_unique<ItemList>(c.ctx(), source)); }, &c.ctx());
    ItemList* l = ItemList::last;
    QVERIFY(l && l->window()->isVisible());
    // The number of visible rows depends on font and style, so the expectations are worked out
    // from it. With 12 rows, the browse holds 12 records rather than 300, and Page Down brings
    // number 13 to the top.
    const int n = l->list->visibleRows();
    QCOMPARE(l->browse.records(), n);
    QCOMPARE(l->id(0), 1);
    QCOMPARE(l->list->model()->data(l->list->model()->index(0, 0)).toString(), QStringLiteral("Type 1"));
    l->list->setFocus();
    QTest::keyClick(l->list, Qt::Key_PageDown);
    QCOMPARE(l->id(0), 1 + n);
    QTest::keyClick(l->list, Qt::Key_End);
    // End fills the page backwards from the last record, so 300 stands on the bottom row.
    QCOMPARE(l->id(n - 1), 300);
    QCOMPARE(l->browse.highlightedValue(QStringLiteral("LOG:ID")).toInt(), 300);
    QCOMPARE(t.LogData.record.ID.get(), 300); // the highlighted row is the record
    QTest::keyClick(l->list, Qt::Key_Up);
    QCOMPARE(t.LogData.record.ID.get(), 299);
    l->closeNow();
    // The procedure must have ended before the table is closed and the source and view go out of
    // scope.
    QVERIFY(running.wait());
    t.Relate_LogData->close();
}

// The rows a file-loaded list holds, put in one order after another in memory, stand as the view
// reads them in each (the values and the positions, which change when the order's fields do), and
// the locator's place in them is the view's first row from the value on.
void DataAdaptersTest::rowsHeldArrangedAsTheViewReadsThem() {
    testsupport::TempFolder folder;
    TestContext c;
    dictionary::Tables& t = c.t();
    t.Relate_LogData->open();
    // The types differ in case and one has a trailing space, so rows that are nearly equal test
    // how ties are ordered.
    const QStringList types = {u"Rifle"_s, u"pistol"_s, u"rifle"_s, u"Air rifle"_s, u"Pistol"_s, u"rifle "_s};
    const QStringList makes = {u"b"_s, u"a"_s, u"A"_s, u"b"_s, u"c"_s, u"a"_s};
    for (int i = 0; i < types.size(); ++i) {
        t.Access_LogData->primeRecord();
        t.LogData.record.TYPE = types[i];
        t.LogData.record.MAKE = makes[i];
        QCOMPARE(t.Access_LogData->insert(), int(level::Benign));
    }
    View view(t.LogData);
    ViewBrowseSource source(view, *t.Access_LogData);
    source.setOrder({u"LOG:LOG_ID"_s, {{u"LOG:ID"_s}}, {}});
    // The rows are read once, by number, and then rearranged for each order in turn, so every
    // arrangement starts from the one before it.
    HeldRows held = source.readHeld();
    QCOMPARE(held.rows.size(), std::size_t(types.size()));

    // For "make" with "b", three of the six rows have make a or A and come first, so the locator's
    // place is 3.
    const struct {
        const char* what;
        ListOrder order;
        QString locate; // a leading value for the locator, or none
    } orders[] = {
        {"type", {{}, {{u"LOG:TYPE"_s}}, {}}, u"r"_s},
        {"type reversed", {{}, {{u"LOG:TYPE"_s, true}}, {}}, u"Q"_s + QChar(254)},
        {"type, make reversed", {{}, {{u"LOG:TYPE"_s}, {u"LOG:MAKE"_s, true}}, {}}, u"P"_s},
        {"make reversed, type", {{}, {{u"LOG:MAKE"_s, true}, {u"LOG:TYPE"_s}}, {}}, u"B"_s},
        {"make", {{}, {{u"LOG:MAKE"_s}}, {}}, u"b"_s},
        {"number reversed", {{}, {{u"LOG:ID"_s, true}}, {}}, {}},
        {"the key's order", {u"LOG:LOG_ID"_s, {{u"LOG:ID"_s}}, {}}, {}},
    };
    for (const auto& o : orders) {
        source.setOrder(o.order);
        bool positionsChanged = false;
        QVERIFY2(source.arrange(held, positionsChanged), o.what);
        const std::vector<SourceRow> read = source.read({}, BrowseSource::Direction::Forward, -1);
        // The sizes must match before the loop, which uses one index for both.
        QCOMPARE(read.size(), held.rows.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            // Place i in the order goes through rowAt(), since held.rows itself need not be in
            // that order.
            const SourceRow& row = held.rows[held.rowAt(i)];
            QVERIFY2(row.values == read[i].values && row.position == read[i].position, o.what);
        }
        if (!o.locate.isEmpty()) {
            const std::vector<SourceRow> from = source.readFrom({o.locate}, 1);
            QVERIFY2(!from.empty(), o.what);
            // The result may be empty, so it is tested before use. It is a place in the current
            // order, which is why it indexes the rows just read and not held.rows.
            const auto at = source.firstFrom(held, {o.locate});
            QVERIFY2(at && *at < read.size() && read[*at].position == from.front().position, o.what);
        }
    }
    t.Relate_LogData->close();
}

// QTEST_MAIN supplies main() with the application object that the widgets need, and runs
// initTestCase() before the other slots.
QTEST_MAIN(DataAdaptersTest)
#include "tst_ui_data.moc"
