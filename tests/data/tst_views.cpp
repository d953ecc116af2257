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

using namespace platform;

namespace {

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

QString g_owner = QStringLiteral("sqlite.db");

const TableDeclaration& itemDeclaration() {
    static const TableDeclaration d = [] {
        TableDeclaration t;
        t.label = t.name = QStringLiteral("Item");
        t.prefix = QStringLiteral("ITM");
        t.layout = &ItemRecord().layout();
        Key id;
        id.name = QStringLiteral("ITM:ITM_ID");
        id.label = QStringLiteral("Itm:itm_id");
        id.primary = id.unique = id.autoNumber = true;
        Key name;
        name.name = QStringLiteral("ITM:ITM_NAME");
        name.label = QStringLiteral("Itm:itm_name");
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
    ItemManager(ThreadContext& ctx, Table& t, ErrorClass& e) : FileManager(ctx), m_t(t), m_e(e) {
        name = t.label();
        table = &t;
        record = &t.rec();
        errors = &e;
        initManager();
    }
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

struct Row {
    int id;
    QString name;
    qint64 price;
};

QStringList names(const QList<Row>& rows) {
    QStringList out;
    for (const Row& r : rows)
        out << QString::number(r.id) + u':' + r.name;
    return out;
}

} // namespace

class ViewsTest : public QObject {
    Q_OBJECT

    ErrorClass m_errors;
    std::unique_ptr<testsupport::TempFolder> m_folder;
    std::unique_ptr<TableOf<ItemRecord>> m_table;
    std::unique_ptr<ItemManager> m_manager;
    QList<Row> m_rows;

    QList<Row> pages(View& view, View::Direction d, int pageSize) {
        QList<Row> out;
        Position from;
        for (;;) {
            Position last;
            const int n = view.read(from, d, pageSize, [&](const Record&, const Position& p) {
                out << Row{m_table->record.ID, m_table->record.NAME.str(),
                           m_table->record.PRICE.get().hundredths()};
                last = p;
                return true;
            });
            if (n <= 0)
                break;
            from = last;
        }
        return out;
    }

    QList<Row> expected(bool byName, bool descending, std::function<bool(const Row&)> keep = {}) {
        QList<Row> out;
        for (const Row& r : std::as_const(m_rows))
            if (!keep || keep(r))
                out << r;
        std::sort(out.begin(), out.end(), [&](const Row& a, const Row& b) {
            if (byName) {
                const int c = a.name.toUpper().compare(b.name.toUpper());
                if (c != 0)
                    return descending ? c > 0 : c < 0;
            }
            return a.id < b.id;
        });
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        m_errors.setFatalHandler([] {});
        m_folder = std::make_unique<testsupport::TempFolder>();
        ThreadContext& ctx = ThreadContext::main();
        m_table = std::make_unique<TableOf<ItemRecord>>(itemDeclaration());
        m_manager = std::make_unique<ItemManager>(ctx, *m_table, m_errors);
        QCOMPARE(m_manager->open(), level::Benign);
        const QStringList words = {"apple", "Apple", "banana", "BANANA", "cherry", "Date",
                                   "date",  "elder", "Fig",    "",       "grape"};
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(m_manager->primeRecord(), level::Benign);
            m_table->record.NAME = words[(i * 7) % words.size()];
            m_table->record.PRICE = Decimal::fromHundredths(i * 101 - 5000);
            QCOMPARE(m_manager->insert(), level::Benign);
            m_rows << Row{m_table->record.ID, m_table->record.NAME.str(), i * 101 - 5000LL};
        }
    }

    void cleanupTestCase() {
        m_manager.reset();
        m_table.reset();
        m_folder.reset();
    }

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
        if (byName && !descending)
            view.setOrder(Order::byKey(itemDeclaration().keys[1]));
        else if (byName)
            view.setOrder(Order::byFields({{1, true}, {0, false}}));
        QList<Row> want = expected(byName, descending);
        if (backward)
            std::reverse(want.begin(), want.end());
        const QList<Row> got =
            pages(view, backward ? View::Direction::Backward : View::Direction::Forward, pageSize);
        QCOMPARE(names(got), names(want));
    }

    void filters() {
        View view(*m_table);
        view.setOrder(Order::byKey(itemDeclaration().keys[1]));
        view.setFilter(Filter::fieldEquals(1, QStringLiteral("DATE")));
        QCOMPARE(names(pages(view, View::Direction::Forward, 4)),
                 names(expected(true, false, [](const Row& r) { return r.name.toUpper() == u"DATE"; })));
        Filter both = Filter::fieldEquals(1, QStringLiteral("apple"));
        both.accept = [](const Record& r) {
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
        view.read({}, View::Direction::Forward, 20, [&](const Record&, const Position& p) {
            positions << p;
            return true;
        });
        // The browse's highlighted row is deleted; the next page still starts right after it.
        const Position gone = positions[10];
        QCOMPARE(m_manager->reget(gone), level::Benign);
        QCOMPARE(m_manager->deleteRecord(), level::Benign);
        QCOMPARE(view.fetch(gone), Table::Read::NotFound);
        int firstAfter = 0;
        view.read(gone, View::Direction::Forward, 1, [&](const Record&, const Position& p) {
            firstAfter = p.primary().toInt();
            return true;
        });
        QCOMPARE(firstAfter, positions[11].primary().toInt());
        // A position that holds only a primary key is placed in the view's order first.
        int next = 0;
        view.read(Position::ofPrimary(positions[11].primary()), View::Direction::Forward, 1,
                  [&](const Record&, const Position& p) {
                      next = p.primary().toInt();
                      return true;
                  });
        QCOMPARE(next, positions[12].primary().toInt());
        m_rows.removeIf([&](const Row& r) { return r.id == gone.primary().toInt(); });
    }

    void sequence() {
        View view(*m_table);
        const int gone = m_rows.first().id;
        QCOMPARE(m_manager->reget(Position::ofPrimary(gone)), level::Benign);
        QCOMPARE(m_manager->deleteRecord(), level::Benign);
        m_rows.removeFirst();
        QVector<QVariant> ranked = {m_rows[5].id, gone, m_rows[2].id, m_rows[9].id, m_rows[0].id};
        view.setSequence(ranked);
        QList<int> got;
        auto sink = [&](const Record&, const Position& p) {
            got << p.primary().toInt();
            return true;
        };
        QCOMPARE(view.read({}, View::Direction::Forward, 2, sink), 2);
        QCOMPARE(got, (QList<int>{m_rows[5].id, m_rows[2].id})); // the deleted one is passed over
        QCOMPARE(view.read(Position::ofPrimary(m_rows[2].id), View::Direction::Forward, -1, sink), 2);
        QCOMPARE(view.read(Position::ofPrimary(m_rows[9].id), View::Direction::Backward, -1, sink), 2);
        QCOMPARE(got, (QList<int>{m_rows[5].id, m_rows[2].id, m_rows[9].id, m_rows[0].id, m_rows[2].id,
                                  m_rows[5].id}));
    }

    void decimalsThroughTheDatabase_data() {
        QTest::addColumn<qint64>("hundredths");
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
        const Position p = m_manager->position();
        m_table->record.clear();
        QCOMPARE(m_manager->reget(p), level::Benign);
        QCOMPARE(m_table->record.PRICE.get().hundredths(), hundredths);
        QCOMPARE(m_table->record.PIC.length(), 3000);
        QCOMPARE(m_manager->deleteRecord(), level::Benign);
    }
};

QTEST_GUILESS_MAIN(ViewsTest)
#include "tst_views.moc"
