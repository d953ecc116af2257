// Views and the driver under them: every page of every order against the order computed here,
// filters, sequences, positions of rows that have gone; decimals through the database.

#include "platform/data/DataContext.h"
#include "platform/data/FileManager.h"
#include "platform/data/View.h"
#include "platform/runtime/ErrorClass.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ThreadContext.h"
#include "tests/support/TempFolder.h"

#include <QtTest>
#include <algorithm>
#include <sqlite3.h>

using namespace platform;
using namespace Qt::StringLiterals;

namespace {

// The order fields and filters below refer to these columns by index: ID is 0, NAME 1, PRICE 2.
// PRICE has no key, which is what forces orders by it into memory.
struct ItemRecord final : RecordOf<ItemRecord> {
    IntegerField ID;
    Text<12> NAME;
    DecimalField PRICE;
    BlobField PIC;
    const RecordLayout& layout() const override {
        static const RecordLayout l = RecordLayout::Builder<ItemRecord>()
                                          .add<&ItemRecord::ID>("ID")
                                          .add<&ItemRecord::NAME>("NAME")
                                          .add<&ItemRecord::PRICE>("PRICE")
                                          .add<&ItemRecord::PIC>("PIC")
                                          .build();
        return l;
    }
};

// The declaration keeps the address of this string, so it has to live as long as the declaration
// does. OtherProgram opens a file of the same name in the test folder.
QString g_owner = QStringLiteral("sqlite.db");

// Built once by the lambda and then shared, so the table, the manager and the orders made from
// keys[1] all work from the same key objects.
const TableDeclaration& itemDeclaration() {
    static const TableDeclaration d = [] {
        TableDeclaration t;
        t.label = t.name = QStringLiteral("Item");
        t.prefix = QStringLiteral("ITM");
        t.layout = &ItemRecord().layout();
        Key id;
        id.name = QStringLiteral("ITM:ITM_ID");
        id.label = QStringLiteral("Itm:itm_id");
        // The number is assigned by the manager: the tests call primeRecord() and never set ID
        // themselves.
        id.primary = id.unique = id.autoNumber = true;
        Key name;
        name.name = QStringLiteral("ITM:ITM_NAME");
        name.label = QStringLiteral("Itm:itm_name");
        // The name key is not unique. Many rows share a name, so an order by it needs the row's
        // number to settle ties.
        name.field = 1;
        t.keys = {id, name};
        t.owner = &g_owner;
        return t;
    }();
    return d;
}

// The smallest table manager: registers the declaration's keys.
class ItemManager final : public FileManager {
public:
    // The references are set in the initialiser list and the base's members before initManager(),
    // so both are ready should SetUpKeys() be called from there.
    ItemManager(ThreadContext& ctx, Table& t, ErrorClass& e) : FileManager(ctx), m_t(t), m_e(e) {
        name = t.label();
        table = &t;
        record = &t.rec();
        errors = &e;
        initManager();
    }
    // The first Initialise binds the table and registers its keys; the setUp flag keeps a later
    // one from adding them twice. For another use the method first calls itself with Initialise,
    // which goes one level deep, and then passes the use on to keySetUp().
    int SetUpKeys(int use) override {
        if (use == keyuse::Initialise && !setUp) {
            bindTable(m_t, m_e);
            for (const Key& k : m_t.declaration().keys)
                addKey(k, k.label, k.autoNumber);
        } else if (use != keyuse::Initialise) {
            SetUpKeys(keyuse::Initialise);
        }
        return keySetUp(use);
    }

private:
    Table& m_t;
    ErrorClass& m_e;
};

// The test's own copy of a row, with the price in hundredths, against which the views are
// compared.
struct Row {
    int id;
    QString name;
    qint64 price;
};

// A second program on the same database file, writing through SQLite alone.
class OtherProgram {
public:
    // This is a connection of its own, so what it writes reaches the views through the database
    // file and not through the table or the manager.
    explicit OtherProgram(const QString& path) { sqlite3_open(path.toUtf8().constData(), &m_db); }
    ~OtherProgram() { sqlite3_close(m_db); }
    // QCOMPARE returns from this helper alone when it fails. The failure is recorded, but the
    // calling test carries on.
    void exec(const QString& sql) {
        QCOMPARE(sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // Gives the first column of each row as an integer, so it serves for a count as well as for
    // lists of numbers.
    QList<int> ids(const QString& sql) {
        QList<int> out;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            out << sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

// Number and name together tell apart rows of equal name and make a failed comparison readable.
// Prices are left out, so callers may leave them at 0.
QStringList names(const QList<Row>& rows) {
    QStringList out;
    for (const Row& r : rows)
        out << QString::number(r.id) + u':' + r.name;
    return out;
}

} // namespace

// Lets a test data column carry a list of order fields. The macro has to stand outside any
// namespace and before the type is used in a column.
Q_DECLARE_METATYPE(QVector<platform::OrderField>)

class ViewsTest : public QObject {
    Q_OBJECT

    ErrorClass m_errors;
    // The three owners are declared in order of dependence: folder, table, manager. Members are
    // destroyed in reverse, the same order in which cleanupTestCase() lets them go.
    std::unique_ptr<testsupport::TempFolder> m_folder;
    std::unique_ptr<TableOf<ItemRecord>> m_table;
    std::unique_ptr<ItemManager> m_manager;
    // The rows inserted by initTestCase(), less those deleted since. The tests share one table and
    // run in the order they are declared, so a test that deletes one of these rows has to remove
    // it here too. Rows written by OtherProgram are not listed.
    QList<Row> m_rows;

    QList<int> pageIds(View& view, View::Direction d, int pageSize) {
        QList<int> out;
        for (const Row& r : pages(view, d, pageSize))
            out << r.id;
        return out;
    }

    // Reads a view to its end page by page, each page starting from the last position of the one
    // before. An empty position means the start when going forward and the end when going
    // backward.
    QList<Row> pages(View& view, View::Direction d, int pageSize) {
        QList<Row> out;
        Position from;
        for (;;) {
            Position last;
            // The row is taken from the table's record and not from the callback's argument, so
            // this also relies on the view loading rows into that record.
            const int n = view.read(from, d, pageSize, [&](const Record&, const Position& p) {
                out << Row{m_table->record.ID, m_table->record.NAME.str(),
                           m_table->record.PRICE.get().hundredths()};
                last = p;
                return true;
            });
            // A short page does not end the loop, an empty one does. With 200 rows in pages of 7
            // there are 28 full pages, one of 4 and a last read that gives nothing.
            if (n <= 0)
                break;
            // The next read starts strictly beyond this position. If it included the row itself, a
            // page size of one would repeat the same row for ever.
            from = last;
        }
        return out;
    }

    // Works out the order independently of the view, from m_rows. Descending applies to the name
    // alone and has no effect when byName is false.
    QList<Row> expected(bool byName, bool descending, std::function<bool(const Row&)> keep = {}) {
        QList<Row> out;
        for (const Row& r : std::as_const(m_rows))
            if (!keep || keep(r))
                out << r;
        std::sort(out.begin(), out.end(), [&](const Row& a, const Row& b) {
            if (byName) {
                // Upper-casing both names stands in for the database's NOCASE comparison. That
                // holds for the unaccented words used here; the tests with accented names ask
                // SQLite for the order instead.
                const int c = a.name.toUpper().compare(b.name.toUpper());
                if (c != 0)
                    return descending ? c > 0 : c < 0;
            }
            // Equal names stay in ascending number order, even where the names run downwards. A
            // descending order is therefore not simply the ascending one reversed.
            return a.id < b.id;
        });
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        m_errors.setFatalHandler([] {});
        // The folder comes before the table and the manager, as the database file lies inside it.
        m_folder = std::make_unique<testsupport::TempFolder>();
        ThreadContext& ctx = ThreadContext::main();
        m_table = std::make_unique<TableOf<ItemRecord>>(itemDeclaration());
        m_manager = std::make_unique<ItemManager>(ctx, *m_table, m_errors);
        QCOMPARE(m_manager->open(), level::Benign);
        const QStringList words = {"apple", "Apple", "banana", "BANANA", "cherry", "Date",
                                   "date",  "elder", "Fig",    "",       "grape"};
        for (int i = 0; i < 200; ++i) {
            // Called before the fields are filled, since it prepares the new record, including its
            // number.
            QCOMPARE(m_manager->primeRecord(), level::Benign);
            // 7 and 11 have no common factor, so the steps pass through all eleven words before
            // repeating: i = 0, 1, 2 give "apple", "elder", "BANANA". Every word ends up on 18 or
            // 19 rows, which gives plenty of ties.
            m_table->record.NAME = words[(i * 7) % words.size()];
            // Prices run from -50.00 to 150.99 without repeats and pass zero at i = 50, so a test
            // on the sign splits the rows.
            m_table->record.PRICE = Decimal::fromHundredths(i * 101 - 5000);
            QCOMPARE(m_manager->insert(), level::Benign);
            m_rows << Row{m_table->record.ID, m_table->record.NAME.str(), i * 101 - 5000LL};
        }
    }

    void cleanupTestCase() {
        // The manager refers to the table, so it goes first, and the folder goes last, after the
        // table that uses the file in it.
        m_manager.reset();
        m_table.reset();
        m_folder.reset();
    }

    // The larger page sizes do not divide the number of rows, so page breaks fall inside runs of
    // equal names; a page of one row puts a break after every row.
    void orders_data() {
        QTest::addColumn<bool>("byName");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("backward");
        QTest::addColumn<int>("pageSize");
        QTest::newRow("primary key, pages of 7") << false << false << false << 7;
        QTest::newRow("primary key, backward") << false << false << true << 13;
        QTest::newRow("name key, pages of 7") << true << false << false << 7;
        QTest::newRow("name key, one row a page") << true << false << false << 1;
        QTest::newRow("name key, backward") << true << false << true << 9;
        QTest::newRow("name descending, id ascending") << true << true << false << 11;
        QTest::newRow("name descending, backward") << true << true << true << 5;
    }
    void orders() {
        QFETCH(bool, byName);
        QFETCH(bool, descending);
        QFETCH(bool, backward);
        QFETCH(int, pageSize);
        View view(*m_table);
        // With neither branch taken the view keeps its default order, the primary key. The key
        // order names the column alone and leaves ties to the view, while the descending one
        // states the number as a second, ascending field.
        if (byName && !descending)
            view.setOrder(Order::byKey(itemDeclaration().keys[1]));
        else if (byName)
            view.setOrder(Order::byFields({{1, true}, {0, false}}));
        QList<Row> want = expected(byName, descending);
        // Backward has to be the exact mirror of forward, so the numbers within equal names run
        // downwards as well.
        if (backward)
            std::reverse(want.begin(), want.end());
        const QList<Row> got =
            pages(view, backward ? View::Direction::Backward : View::Direction::Forward, pageSize);
        QCOMPARE(names(got), names(want));
    }

    void filters() {
        View view(*m_table);
        view.setOrder(Order::byKey(itemDeclaration().keys[1]));
        // The value matches both "Date" and "date", as text filters ignore letter case.
        view.setFilter(Filter::fieldEquals(1, QStringLiteral("DATE")));
        QCOMPARE(names(pages(view, View::Direction::Forward, 4)),
                 names(expected(true, false, [](const Row& r) { return r.name.toUpper() == u"DATE"; })));
        // This filter has two parts, a value the column must equal and a function that looks at
        // the loaded record; a row has to pass both. pages() takes an empty page as the end, so
        // the view must read on past refused rows instead of returning 0 while more may follow.
        Filter both = Filter::fieldEquals(1, QStringLiteral("apple"));
        both.accept = [](const Record& r) {
            // The cast is valid because the view reads from a table whose record is an ItemRecord.
            return static_cast<const ItemRecord&>(r).PRICE.get().hundredths() > 0;
        };
        view.setFilter(both);
        QCOMPARE(names(pages(view, View::Direction::Backward, 3)), [&] {
            QList<Row> w = expected(true, false,
                                    [](const Row& r) { return r.name.toUpper() == u"APPLE" && r.price > 0; });
            std::reverse(w.begin(), w.end());
            return names(w);
        }());
    }

    void fromAValueOn() {
        View view(*m_table);
        view.setOrder(Order::byKey(itemDeclaration().keys[1]));
        QList<Row> got;
        // The value is matched without regard to case, so "CHERRY" finds the first "cherry" in
        // number order.
        view.readFrom({QStringLiteral("CHERRY")}, 3, [&](const Record&, const Position&) {
            got << Row{m_table->record.ID, m_table->record.NAME.str(), 0};
            return true;
        });
        const QList<Row> all = expected(true, false);
        const auto first =
            std::find_if(all.begin(), all.end(), [](const Row& r) { return r.name == u"cherry"; });
        QCOMPARE(names(got), names(all.mid(first - all.begin(), 3)));
        // A value that is not there starts on the next one.
        got.clear();
        // "cz" sorts after "cherry" and before "date", so the row read is the first of the date
        // names.
        view.readFrom({QStringLiteral("cz")}, 1, [&](const Record&, const Position&) {
            got << Row{m_table->record.ID, m_table->record.NAME.str(), 0};
            return true;
        });
        QCOMPARE(got.first().name.toUpper(), QStringLiteral("DATE"));
    }

    void positionOfARowThatWent() {
        View view(*m_table);
        view.setOrder(Order::byKey(itemDeclaration().keys[1]));
        QList<Position> positions;
        // Takes the first 20 positions in one page, so that row 10 can go while the expected
        // neighbours 11 and 12 are known.
        view.read({}, View::Direction::Forward, 20, [&](const Record&, const Position& p) {
            positions << p;
            return true;
        });
        // The browse's highlighted row is deleted; the next page still starts right after it.
        const Position gone = positions[10];
        // reget() makes the row the current record, and deleteRecord() then removes that one.
        QCOMPARE(m_manager->reget(gone), level::Benign);
        QCOMPARE(m_manager->deleteRecord(), level::Benign);
        QCOMPARE(view.fetch(gone), Table::Read::NotFound);
        int firstAfter = 0;
        // The position holds the row's values in the view's order as well as its number, so its
        // place can be found after the row itself is gone.
        view.read(gone, View::Direction::Forward, 1, [&](const Record&, const Position& p) {
            firstAfter = p.primary().toInt();
            return true;
        });
        QCOMPARE(firstAfter, positions[11].primary().toInt());
        // A position that holds only a primary key is placed in the view's order first.
        int next = 0;
        // A bare number says nothing about the place in name order. The view has to look the row
        // up first, which works here because row 11 still exists.
        view.read(Position::ofPrimary(positions[11].primary()), View::Direction::Forward, 1,
                  [&](const Record&, const Position& p) {
                      next = p.primary().toInt();
                      return true;
                  });
        QCOMPARE(next, positions[12].primary().toInt());
        // Keeps the expected rows in step with the table; sequence() picks its rows from this
        // list.
        m_rows.removeIf([&](const Row& r) { return r.id == gone.primary().toInt(); });
    }

    void sequence() {
        View view(*m_table);
        const int gone = m_rows.first().id;
        QCOMPARE(m_manager->reget(Position::ofPrimary(gone)), level::Benign);
        QCOMPARE(m_manager->deleteRecord(), level::Benign);
        m_rows.removeFirst();
        // The sequence is in no key order and has a deleted number in second place.
        QVector<QVariant> ranked = {m_rows[5].id, gone, m_rows[2].id, m_rows[9].id, m_rows[0].id};
        view.setSequence(ranked);
        QList<int> got;
        auto sink = [&](const Record&, const Position& p) {
            got << p.primary().toInt();
            return true;
        };
        // The page size counts rows delivered, not entries visited. The first two rows delivered
        // are the first and third entries.
        QCOMPARE(view.read({}, View::Direction::Forward, 2, sink), 2);
        QCOMPARE(got, (QList<int>{m_rows[5].id, m_rows[2].id})); // the deleted one is passed over
        // A page size of -1 sets no limit. After m_rows[2] come m_rows[9] and m_rows[0]; going
        // backward from m_rows[9] come m_rows[2] and, past the deleted entry, m_rows[5].
        QCOMPARE(view.read(Position::ofPrimary(m_rows[2].id), View::Direction::Forward, -1, sink), 2);
        QCOMPARE(view.read(Position::ofPrimary(m_rows[9].id), View::Direction::Backward, -1, sink), 2);
        // The same sink serves the three reads, so the list holds the results of all of them in
        // turn.
        QCOMPARE(got, (QList<int>{m_rows[5].id, m_rows[2].id, m_rows[9].id, m_rows[0].id, m_rows[2].id,
                                  m_rows[5].id}));
    }

    void decimalsThroughTheDatabase_data() {
        QTest::addColumn<qint64>("hundredths");
        // Values such as 0.29 have no exact binary form, and the two limits check that the full
        // range survives in both signs.
        for (qint64 h : std::initializer_list<qint64>{0, 1, -7, 10, 29, 123456789, Decimal::MaxHundredths,
                                                      -Decimal::MaxHundredths})
            QTest::newRow(qPrintable(Decimal::fromHundredths(h).toString())) << h;
    }
    void decimalsThroughTheDatabase() {
        QFETCH(qint64, hundredths);
        QCOMPARE(m_manager->primeRecord(), level::Benign);
        m_table->record.PRICE = Decimal::fromHundredths(hundredths);
        m_table->record.PIC = QByteArray(3000, '\xff');
        QCOMPARE(m_manager->insert(), level::Benign);
        // The position is taken while the new row is current. Clearing the record afterwards
        // ensures that the values compared come from the database and not from what was just
        // assigned.
        const Position p = m_manager->position();
        m_table->record.clear();
        QCOMPARE(m_manager->reget(p), level::Benign);
        QCOMPARE(m_table->record.PRICE.get().hundredths(), hundredths);
        QCOMPARE(m_table->record.PIC.length(), 3000);
        // Each data row removes what it inserted, so the table and m_rows still agree for the
        // tests that follow.
        QCOMPARE(m_manager->deleteRecord(), level::Benign);
    }

    // Every order, whichever way the view reads it, lists the rows as SQLite's ORDER BY does; on
    // rows that another program wrote with equal prices, accented names and numbers stored both
    // as integers and as reals.
    void everyWayOfReadingAnOrder_data() {
        QTest::addColumn<QVector<OrderField>>("fields");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<int>("plan");
        QTest::addColumn<int>("pageSize");
        // The plans travel as integers, a type that data columns and comparisons handle without
        // further declaration.
        const int index = int(View::Plan::Index), byValue = int(View::Plan::ByValue),
                  memory = int(View::Plan::Memory);
        // This order can follow the name key. Once the name runs downwards and the number upwards,
        // no single direction through that key gives the rows, and the plan expected is ByValue.
        // Orders that involve the price are expected in memory.
        QTest::newRow("name, then number")
            << QVector<OrderField>{{1, false}} << "NAME COLLATE NOCASE, ID" << index << 7;
        QTest::newRow("name descending, then number")
            << QVector<OrderField>{{1, true}} << "NAME COLLATE NOCASE DESC, ID" << byValue << 7;
        QTest::newRow("name descending, a row a page")
            << QVector<OrderField>{{1, true}} << "NAME COLLATE NOCASE DESC, ID" << byValue << 1;
        // The number has no ties, so descending is the primary key read the other way and still
        // counts as an index order.
        QTest::newRow("number descending") << QVector<OrderField>{{0, true}} << "ID DESC" << index << 9;
        QTest::newRow("price") << QVector<OrderField>{{2, false}} << "PRICE, ID" << memory << 7;
        QTest::newRow("price descending, a row a page")
            << QVector<OrderField>{{2, true}} << "PRICE DESC, ID" << memory << 1;
        QTest::newRow("name, then price descending") << QVector<OrderField>{{1, false}, {2, true}}
                                                     << "NAME COLLATE NOCASE, PRICE DESC, ID" << memory << 13;
        // The number is a field of the order here, with its own direction, so rows of equal price
        // run downwards by number instead of in the usual ascending way.
        QTest::newRow("price, then number descending")
            << QVector<OrderField>{{2, false}, {0, true}} << "PRICE, ID DESC" << memory << 5;
    }
    void everyWayOfReadingAnOrder() {
        QFETCH(QVector<OrderField>, fields);
        QFETCH(QString, orderBy);
        QFETCH(int, plan);
        QFETCH(int, pageSize);
        OtherProgram other(m_folder->file(QStringLiteral("sqlite.db")));
        // The extra rows are written by the first data row that finds none. Later ones reuse them,
        // less the single row that each run deletes.
        if (other.ids(QStringLiteral("SELECT count(*) FROM Item WHERE ID > 100000")).value(0) == 0) {
            // Text as this program stores it: padded to the field's width.
            QStringList names;
            // SQLite's NOCASE folds unaccented letters alone, so the three spellings of "été" are
            // different names to it, while "zebra" and "Zebra" are equal. The null string becomes
            // twelve blanks.
            for (const QString& n :
                 {u"Été"_s, u"été"_s, u"ÉTÉ"_s, u"zebra"_s, u"Zebra"_s, u"a b"_s, u"apple"_s, QString()})
                names << u'\'' + n.leftJustified(12) + u'\'';
            for (int i = 0; i < 60; ++i) {
                // Two rows in three cost five, written once as an integer and once as a real, and
                // these must count as equal. The others vary: i = 2 gives 2.25 and i = 5 gives
                // 5.25.
                const QString price = i % 3 == 0   ? QStringLiteral("5")
                                      : i % 3 == 1 ? QStringLiteral("5.0")
                                                   : QString::number(i % 7) + QStringLiteral(".25");
                const QString& name = names[i % names.size()];
                other.exec(QStringLiteral("INSERT INTO Item (ID, NAME, PRICE) VALUES (%1, %2, %3)")
                               .arg(100001 + i * 3)
                               .arg(name, price));
            }
        }
        View view(*m_table);
        view.setBlobs(false);
        view.setOrder(Order::byFields(fields));
        // Checks that the intended way of reading is the one in use; a correct list alone would
        // not show which path gave it.
        QCOMPARE(int(view.plan()), plan);
        const QList<int> want = other.ids(QStringLiteral("SELECT ID FROM Item ORDER BY ") + orderBy);
        QCOMPARE(pageIds(view, View::Direction::Forward, pageSize), want);
        // Read from the end and then turned round, this has to match the same list, so ties must
        // mirror exactly as well.
        QList<int> backward = pageIds(view, View::Direction::Backward, pageSize);
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(backward, want);

        // From a row that has gone, the next page starts where it stood.
        QList<Position> positions;
        view.read({}, View::Direction::Forward, 40, [&](const Record&, const Position& p) {
            positions << p;
            return true;
        });
        // The row is deleted over the other connection, so neither the view nor the manager is
        // told. Reading from its position then has to give rows 21 and 22 forward and row 19
        // backward.
        const int gone = positions[20].primary().toInt();
        other.exec(QStringLiteral("DELETE FROM Item WHERE ID = %1").arg(gone));
        QList<int> after;
        view.read(positions[20], View::Direction::Forward, 2, [&](const Record&, const Position& p) {
            after << p.primary().toInt();
            return true;
        });
        QCOMPARE(after, (QList<int>{positions[21].primary().toInt(), positions[22].primary().toInt()}));
        QList<int> before;
        view.read(positions[20], View::Direction::Backward, 1, [&](const Record&, const Position& p) {
            before << p.primary().toInt();
            return true;
        });
        QCOMPARE(before, QList<int>{positions[19].primary().toInt()});
        // The deleted row may be one written by OtherProgram, in which case nothing is removed
        // here.
        m_rows.removeIf([&](const Row& r) { return r.id == gone; });
    }

    // An order held in memory follows what another program writes.
    void anOrderInMemoryFollowsChanges() {
        OtherProgram other(m_folder->file(QStringLiteral("sqlite.db")));
        View view(*m_table);
        view.setOrder(Order::byFields({{2, false}}));
        QCOMPARE(view.plan(), View::Plan::Memory);
        const QList<int> first = pageIds(view, View::Direction::Forward, 50);
        // The last row in price order has the highest price. Setting it below all the others in
        // the next step moves it from one end to the other, so a stale order would show at once.
        const int last = first.last();
        // SQL prices are in whole units while the record counts hundredths: this is -99999.00, far
        // below the lowest price of -50.00.
        other.exec(QStringLiteral("UPDATE Item SET PRICE = -99999 WHERE ID = %1").arg(last));
        QList<int> now;
        view.read({}, View::Direction::Forward, 1, [&](const Record&, const Position& p) {
            now << p.primary().toInt();
            return true;
        });
        QCOMPARE(now, QList<int>{last});
        // ...and what this program writes.
        QCOMPARE(m_manager->reget(Position::ofPrimary(last)), level::Benign);
        // 999999.99, above all other prices, so the same row has to return to the far end.
        m_table->record.PRICE = Decimal::fromHundredths(99999999);
        QCOMPARE(m_manager->update(), level::Benign);
        now.clear();
        // Reading backward from an empty position gives the last row of the order without paging
        // through the rest.
        view.read({}, View::Direction::Backward, 1, [&](const Record&, const Position& p) {
            now << p.primary().toInt();
            return true;
        });
        QCOMPARE(now, QList<int>{last});

        // Inside a transaction the view sees what it has not committed yet.
        DriverError error;
        QVERIFY(m_table->connection()->begin(2000, error));
        QCOMPARE(m_manager->reget(Position::ofPrimary(first.first())), level::Benign);
        // One hundredth more than the highest price, so the row that was first has to come last
        // while the transaction is open.
        m_table->record.PRICE = Decimal::fromHundredths(99999999 + 1);
        QCOMPARE(m_manager->update(), level::Benign);
        now.clear();
        view.read({}, View::Direction::Backward, 1, [&](const Record&, const Position& p) {
            now << p.primary().toInt();
            return true;
        });
        QCOMPARE(now, QList<int>{first.first()});
        // The rollback undoes that change and puts the earlier row back at the end. The fraction
        // of 1.0 expected next depends on it.
        m_table->connection()->rollback();

        // A value's place, and the place of a fraction, for a scroll bar; a value to start from.
        QCOMPARE(view.fractionOf(Position::ofPrimary(last)), std::optional<double>(1.0));
        // Read after the rollback, so SQLite and the view both see the restored prices.
        const QList<int> all = other.ids(QStringLiteral("SELECT ID FROM Item ORDER BY PRICE, ID"));
        QList<int> near;
        view.readNear(0.5, 2, [&](const Record&, const Position& p) {
            near << p.primary().toInt();
            return true;
        });
        // The fraction is taken over the distance from first row to last and rounded to the
        // nearest row: 250 rows give 249 * 0.5 + 0.5 = 125.
        const int middle = int((all.size() - 1) * 0.5 + 0.5);
        QCOMPARE(near, all.mid(middle, 2));
        QList<int> from;
        // Of the rows costing five, whether stored as 5 or 5.0, the one with the lowest number has
        // to come first.
        view.readFrom({QVariant(5.0)}, 1, [&](const Record&, const Position& p) {
            from << p.primary().toInt();
            return true;
        });
        QCOMPARE(from, other.ids(QStringLiteral(
                           "SELECT ID FROM Item WHERE PRICE >= 5 ORDER BY PRICE, ID LIMIT 1")));

        // A filter applies to every way of reading.
        view.setFilter(Filter::fieldEquals(1, QStringLiteral("ZEBRA")));
        // Names are stored padded, so the comparison query trims them; the filter itself is given
        // without padding.
        QCOMPARE(pageIds(view, View::Direction::Forward, 4),
                 other.ids(QStringLiteral(
                     "SELECT ID FROM Item WHERE rtrim(NAME) = 'zebra' COLLATE NOCASE ORDER BY PRICE, ID")));
        // The filter stays set while the order changes, and the plan moves from Memory to ByValue.
        view.setOrder(Order::byFields({{1, true}}));
        QCOMPARE(view.plan(), View::Plan::ByValue);
        // The locator's value in a descending order: the first row at or below it.
        view.setFilter({});
        from.clear();
        view.readFrom({QStringLiteral("date")}, 3, [&](const Record&, const Position& p) {
            from << p.primary().toInt();
            return true;
        });
        // The value in the query is padded to twelve characters like the stored names, so the
        // "date" rows themselves count as at or below it.
        QCOMPARE(from,
                 other.ids(QStringLiteral("SELECT ID FROM Item WHERE NAME <= 'date        ' COLLATE NOCASE "
                                          "ORDER BY NAME COLLATE NOCASE DESC, ID LIMIT 3")));
        // This filter has no column value, just the function, so it is decided on loaded records.
        // Its 600 hundredths are the 6 in the query.
        Filter cheap;
        cheap.accept = [](const Record& r) {
            return static_cast<const ItemRecord&>(r).PRICE.get().hundredths() < 600;
        };
        view.setFilter(cheap);
        QCOMPARE(pageIds(view, View::Direction::Forward, 3),
                 other.ids(QStringLiteral(
                     "SELECT ID FROM Item WHERE PRICE < 6 ORDER BY NAME COLLATE NOCASE DESC, ID")));
    }

    // Orders sorted in memory are held while nothing changes: going back to one reads nothing, the
    // reverse of one is made from it (equal values keep their rows in number order), and a change
    // lets them all go.
    void heldOrdersAndTheirReverses() {
        OtherProgram other(m_folder->file(QStringLiteral("sqlite.db")));
        // Equal prices, stored as integers and as reals, under names equal but for letter case.
        for (int i = 0; i < 12; ++i)
            other.exec(QStringLiteral("INSERT INTO Item (ID, NAME, PRICE) VALUES (%1, '%2', %3)")
                           .arg(200001 + i)
                           .arg(QString::fromLatin1(i % 2 ? "Same" : "same").leftJustified(12))
                           .arg(i % 3 ? QStringLiteral("7") : QStringLiteral("7.0")));
        View view(*m_table);
        view.setBlobs(false);
        struct Step {
            QVector<OrderField> fields;
            const char* orderBy;
            // A running total and not a count per step: a step that repeats the number before it
            // must be served from an order already held.
            int sortsRead; // in all, after this step
        };
        // The second step is made from the first, but a plain reversal would be wrong: 200001 and
        // 200002 both cost 7 and keep that order in both directions. The fourth reverses both
        // fields of the third and can be made from it. The fifth and sixth go back to orders still
        // held.
        const Step steps[] = {
            {{{2, false}}, "PRICE, ID", 1},
            {{{2, true}}, "PRICE DESC, ID", 1},
            {{{1, false}, {2, true}}, "NAME COLLATE NOCASE, PRICE DESC, ID", 2},
            {{{1, true}, {2, false}}, "NAME COLLATE NOCASE DESC, PRICE, ID", 2},
            {{{2, true}}, "PRICE DESC, ID", 2},
            {{{2, false}}, "PRICE, ID", 2},
            // Only the second component reversed: not the reverse of an order held.
            {{{1, false}, {2, false}}, "NAME COLLATE NOCASE, PRICE, ID", 3},
        };
        for (const Step& step : steps) {
            view.setOrder(Order::byFields(step.fields));
            QCOMPARE(view.plan(), View::Plan::Memory);
            // The pages are read before the count is compared, so the total covers whatever
            // sorting the reading causes.
            QCOMPARE(
                pageIds(view, View::Direction::Forward, 11),
                other.ids(QStringLiteral("SELECT ID FROM Item ORDER BY ") + QLatin1String(step.orderBy)));
            QCOMPARE(view.sortsRead(), step.sortsRead);
        }
        // The memory allowed grows with the number of rows. The extra 100 covers the rows that
        // other programs added, at most 60 earlier and 12 here.
        QVERIFY(view.heldBytes() <= View::kHeldBytesPerRow * std::size_t(m_rows.size() + 100));

        // The new price is the lowest of all, so the row goes to the end of the descending order
        // and is the first one read backward.
        other.exec(QStringLiteral("UPDATE Item SET PRICE = -123456 WHERE ID = %1").arg(m_rows.last().id));
        view.setOrder(Order::byFields({{2, true}}));
        QCOMPARE(pageIds(view, View::Direction::Backward, 11).first(), m_rows.last().id);
        // One more sort than before shows that the held orders were not reused after the change,
        // and the single order held next shows that the old ones were let go.
        QCOMPARE(view.sortsRead(), 4);
        QCOMPARE(view.heldOrders(), std::size_t(1));
        view.releaseHeldOrders();
        QCOMPARE(view.heldOrders(), std::size_t(0));
        // Puts back the price m_rows records, turned from hundredths into units: 15099 becomes
        // 150.99.
        other.exec(QStringLiteral("UPDATE Item SET PRICE = %1 WHERE ID = %2")
                       .arg(double(m_rows.last().price) / 100)
                       .arg(m_rows.last().id));
        other.exec(QStringLiteral("DELETE FROM Item WHERE ID > 200000"));
    }

    // Rows a list holds, sorted again in memory from whatever order they come in (already in the
    // order, in the order with the leading column reversed, or shuffled), come out as SQLite's ORDER
    // BY gives them; texts are held without their padding and compared as if padded. The rows are
    // given in that order, or held in number order with that order given as their places; an
    // order of the text alone breaks ties by the rows' numbers, and one of no column keeps them.
    void rowsHeldSortedAgain_data() {
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("arrangement");
        QTest::addColumn<int>("columns");
        // Two columns, three arrangements and two directions make twelve cases; the one without
        // columns is added separately, as it has no direction to vary.
        for (const int columns : {2, 1})
            for (const char* arrangement : {"in order", "leading reversed", "shuffled"}) {
                const char* what = columns == 2 ? "text, number" : "text";
                QTest::addRow("%s ascending, %s", what, arrangement)
                    << false << QString::fromLatin1(arrangement) << columns;
                QTest::addRow("%s descending, %s", what, arrangement)
                    << true << QString::fromLatin1(arrangement) << columns;
            }
        QTest::addRow("no columns, shuffled") << false << u"shuffled"_s << 0;
    }
    void rowsHeldSortedAgain() {
        QFETCH(bool, descending);
        QFETCH(QString, arrangement);
        QFETCH(int, columns);
        // Chosen for awkward comparisons. "b", "B" and the second "b" are equal but for case. A
        // tab sorts below a blank, so "a" followed by padding comes after "a", tab, "b", although
        // compared without padding it would come first.
        const QStringList texts = {u"b"_s,  u"B"_s,   u"a b"_s, u"ab"_s,  u"a\tb"_s, u"a"_s,
                                   u"_x"_s, u"Zed"_s, u"été"_s, u"Été"_s, u"b"_s,    QString()};
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, v CHAR(6))", nullptr, nullptr, nullptr);
        // Stored padded to the column's six characters, while the lists below hold the same texts
        // bare. Row numbers start at 1, one above the index.
        for (int i = 0; i < texts.size(); ++i) {
            const QByteArray sql = QStringLiteral("INSERT INTO t VALUES (%1, '%2')")
                                       .arg(i + 1)
                                       .arg(texts[i].leftJustified(6))
                                       .toUtf8();
            sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        }
        // Gives the row numbers in SQLite's order, with ties in ascending number order whichever
        // way the text runs. Without columns the direction is ignored and the rows come by number.
        const auto ids = [db, columns](const char* order) {
            QList<int> out;
            sqlite3_stmt* s = nullptr;
            const QByteArray sql =
                columns == 0 ? QByteArray("SELECT id FROM t ORDER BY id")
                             : QByteArray("SELECT id FROM t ORDER BY v COLLATE NOCASE") + order + ", id";
            sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
            while (sqlite3_step(s) == SQLITE_ROW)
                out << sqlite3_column_int(s, 0);
            sqlite3_finalize(s);
            return out;
        };
        // For the reversed case the opposite direction is asked for. Ties still run upwards in it,
        // so it is not the exact mirror of the wanted order. The fixed list holds each number from
        // 1 to 12 once.
        const QList<int> given = arrangement == u"in order"_s ? ids(descending ? " DESC" : "")
                                 : arrangement == u"leading reversed"_s
                                     ? ids(descending ? "" : " DESC")
                                     : QList<int>{7, 2, 12, 5, 1, 10, 3, 11, 4, 9, 6, 8};
        std::vector<SortedRows::Column> order = {{descending, true, true}, {false, false, false}};
        // Cuts the order to the case's number of columns: both, the text alone, or none.
        order.resize(std::size_t(columns));
        const QList<int> wanted = ids(descending ? " DESC" : "");

        std::vector<QVariantList> byNumber;
        for (int i = 0; i < texts.size(); ++i)
            byNumber.push_back({texts[i], i + 1});
        // The values are fetched through a function of row and column that returns a reference
        // into byNumber, so that list has to stay unchanged while it is used.
        const SortedRows::RowValues held(
            byNumber.size(), order,
            [&](std::size_t r, std::size_t c) -> const QVariant& { return byNumber[r][qsizetype(c)]; });
        std::vector<std::uint32_t> places;
        // Rows are counted from 0 here, so the number 7 becomes place 6.
        for (int id : given)
            places.push_back(std::uint32_t(id - 1));
        QList<int> sorted;
        // The result lists rows of held, not places in the given order, so adding 1 gives the
        // number back. With the text alone, the rows "b", "B", "b" come out as 1, 2, 11 whatever
        // order was given.
        for (std::uint32_t r : SortedRows::order(held, order, places))
            sorted << int(r) + 1;
        QCOMPARE(sorted, wanted);

        // Given in that order instead: ties then keep the order given.
        if (columns != 1) {
            // The case of one column is left out because its ties would follow the arrangement,
            // which SQLite's order by number does not.
            std::vector<QVariantList> rows;
            for (int id : given)
                rows.push_back({texts[id - 1], id});
            sorted.clear();
            // Here the result indexes the rows as they were given, so the number is looked up in
            // that list. With no columns nothing moves and the given order comes back.
            for (std::uint32_t i : SortedRows::order(rows, order))
                sorted << given[qsizetype(i)];
            QCOMPARE(sorted, columns == 0 ? given : wanted);
        }
        sqlite3_close(db);
    }

    // In number order the scroll bar's place comes from the span of the numbers; in a key's order
    // the view cannot tell.
    void aPlaceForTheScrollBar() {
        OtherProgram other(m_folder->file(QStringLiteral("sqlite.db")));
        const QList<int> ids = other.ids(QStringLiteral("SELECT ID FROM Item ORDER BY ID"));
        // Stays 0 when the view delivers no row, which the last check relies on.
        const auto firstOf = [](View& v, double f) {
            int id = 0;
            v.readNear(f, 1, [&](const Record&, const Position& p) {
                id = p.primary().toInt();
                return true;
            });
            return id;
        };
        for (const bool descending : {false, true}) {
            View view(*m_table);
            view.setOrder(Order::byFields({{0, descending}}));
            // The fraction counts from the start of the view's order, so the lowest number stands
            // at 0.0 ascending and at 1.0 descending.
            QCOMPARE(view.fractionOf(Position::ofPrimary(ids.first())),
                     std::optional<double>(descending ? 1.0 : 0.0));
            QCOMPARE(view.fractionOf(Position::ofPrimary(ids.last())),
                     std::optional<double>(descending ? 0.0 : 1.0));
            QCOMPARE(firstOf(view, 0.0), descending ? ids.last() : ids.first());
            // A fraction of 1.0 gives the last row itself, not an empty page beyond it.
            QCOMPARE(firstOf(view, 1.0), descending ? ids.first() : ids.last());
        }
        View byName(*m_table);
        byName.setOrder(Order::byKey(itemDeclaration().keys[1]));
        // In name order the view gives no fraction, and reading near one delivers no row, so a
        // caller has to handle both answers.
        QCOMPARE(byName.fractionOf(Position::ofPrimary(ids.first())), std::nullopt);
        QCOMPARE(firstOf(byName, 0.5), 0);
    }
};

QTEST_GUILESS_MAIN(ViewsTest)
#include "tst_views.moc"
