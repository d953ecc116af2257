// The inventory list over a small database: the window and its texts in both languages, item-number
// order with its stripes, Search and Clear (best match first, weak matches hidden, ties in
// item-number order), an empty Search, column orders during a search and the order kept aside, the
// step locator in a column order of a search, the stripes on a scroll, two lists sharing the search
// flag, the item form run during a search, the export in the list's order, the list's model, and
// items another program numbered beyond what the item number holds.

#include "dictionary/DatabaseOwner.h"
#include "dictionary/Dictionary.h"
#include "inventory/BrowseLog.h"
#include "inventory/PrintLog.h"
#include "platform/report/ReportManager.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "platform/ui/BrowseList.h"
#include "platform/ui/BrowseModel.h"
#include "shell/Globals.h"
#include "shell/Items.h"
#include "shell/StartApplication.h"
#include "tests/dictionary/SqliteProbe.h"
#include "tests/support/ContextRun.h"
#include "tests/support/TempFolder.h"
#include "tests/workbook/XlsxPeek.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

using platform::ThreadContext;
using platform::ui::BrowseList;
using platform::ui::BrowseModel;

namespace {

using Ids = QList<int>;
using Clicks = QList<QPair<int, bool>>; // heading clicks: the column, and whether Ctrl is held

struct Item {
    QString type;
    QString make;
    QString model;
    qint64 priceHundredths = 10000;
    QString color = QStringLiteral("Black");
    QString caliber = QStringLiteral("9mm");
    QString store = QStringLiteral("Range Shop");
    QString owner = QStringLiteral("Initials");
    QString serial = QStringLiteral("SN");
};

void fill(dictionary::LogDataRecord& r, const Item& item) {
    r.TYPE = item.type;
    r.MAKE = item.make;
    r.MODEL = item.model;
    r.COLOR = item.color;
    r.CALIBER = item.caliber;
    r.BOUGHTWHERE = item.store;
    r.OWNERAPPLIEDINDENTIFIERS = item.owner;
    r.SERIAL = item.serial;
    r.PRICE = platform::Decimal::fromHundredths(item.priceHundredths);
}

// Writes the items through thread 1's tables, in one transaction; they are numbered 1, 2, ... in
// this order. Then the items numbered `removed` are taken out again.
void addItems(const QList<Item>& items, const QList<int>& removed = {}) {
    dictionary::Tables& t = dictionary::tables(ThreadContext::main());
    QCOMPARE(t.Relate_LogData->open(), int(platform::level::Benign));
    platform::DriverError error;
    QVERIFY(t.LogData.connection()->begin(platform::Connection::BusyTimeoutMs, error));
    for (const Item& item : items) {
        QCOMPARE(t.Access_LogData->primeRecord(), int(platform::level::Benign));
        fill(t.LogData.record, item);
        QCOMPARE(t.Relate_LogData->insert(), int(platform::level::Benign));
    }
    for (int id : removed)
        QVERIFY(t.LogData.remove(id));
    QVERIFY(t.LogData.connection()->commit(error));
    t.Relate_LogData->close();
}

// The items of the search cases, numbered 1 to 5. Searched for "Glock" (same case), the type of 4
// scores 90, the make of 3 85, the model of 2 80, the make of 1 75 (its case differs); 5 does not
// match.
QList<Item> glocks() {
    return {
        {QStringLiteral("Pistol"), QStringLiteral("GLOCK"), QStringLiteral("G17"), 45000},
        {QStringLiteral("Pistol"), QStringLiteral("Other"), QStringLiteral("Glock19"), 30000},
        {QStringLiteral("Pistol"), QStringLiteral("Glock"), QStringLiteral("G43"), 50000},
        {QStringLiteral("Glock"), QStringLiteral("Austria"), QStringLiteral("26"), 30000},
        {QStringLiteral("Rifle"), QStringLiteral("Ruger"), QStringLiteral("10-22"), 25000},
    };
}

// `count` plain items.
QList<Item> many(int count) {
    QList<Item> items;
    for (int i = 1; i <= count; ++i)
        items.append({QStringLiteral("Type %1").arg(i), QStringLiteral("Make"), QStringLiteral("Model")});
    return items;
}

QSet<QWidget*> listWindows() {
    QSet<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("BrowseLog") && w->isVisible())
            out.insert(w);
    return out;
}

// A list window on a context of its own, as the frame starts it.
class OpenList {
public:
    explicit OpenList(const std::function<void(ThreadContext&)>& before = {}) {
        const QSet<QWidget*> known = listWindows();
        ThreadContext::start(
            [&](ThreadContext& c) {
                m_ctx = &c;
                m_number = c.number();
                if (before)
                    before(c);
                BrowseLog(c);
            },
            50000);
        for (QWidget* w : listWindows())
            if (!known.contains(w))
                m_window = w;
        if (m_window)
            m_exposed = QTest::qWaitForWindowExposed(m_window);
    }
    ~OpenList() { close(); }
    OpenList(const OpenList&) = delete;
    OpenList& operator=(const OpenList&) = delete;

    bool ok() const { return m_window != nullptr && m_exposed; }
    ThreadContext& ctx() const { return *m_ctx; }
    QWidget* window() const { return m_window; }
    BrowseList* list() const { return m_window->findChild<BrowseList*>(QStringLiteral("?BROWSE:1")); }
    BrowseModel* model() const { return list()->browseModel(); }
    QPushButton* button(const char* name) const {
        return m_window->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QLineEdit* entry() const { return m_window->findChild<QLineEdit*>(QStringLiteral("?FUZZYQUERY:2")); }

    // The item numbers of the rows shown, top to bottom.
    Ids ids() const {
        Ids out;
        for (int i = 0; i < model()->records(); ++i)
            out.append(model()->row(i).values.value(9).toInt());
        return out;
    }
    int highlightedId() const {
        const int row = list()->currentIndex().row();
        return row < 0 ? 0 : model()->row(row).values.value(9).toInt();
    }
    QString heading(int column) const { return model()->headerData(column, Qt::Horizontal).toString(); }

    void search(const QString& text) {
        entry()->setText(text);
        button("?FUZZYGO:3")->click();
    }
    void clear() { button("?FUZZYCLEAR:3")->click(); }
    void clickHeader(int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QHeaderView* h = list()->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, modifiers,
                          QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
    }
    void scrollLines(int lines) {
        for (int i = 0; i < std::abs(lines); ++i)
            list()->pageScrollBar()->triggerAction(lines > 0 ? QAbstractSlider::SliderSingleStepAdd
                                                             : QAbstractSlider::SliderSingleStepSub);
    }
    void type(const QString& text) {
        list()->setFocus();
        QTest::keyClicks(list(), text);
    }

    void close() {
        if (!m_window)
            return;
        button("?CLOSE")->click();
        m_window = nullptr;
        QTRY_VERIFY(!testsupport::contextRunning(m_number));
    }

private:
    ThreadContext* m_ctx = nullptr;
    int m_number = 0;
    QPointer<QWidget> m_window;
    bool m_exposed = false;
};

// The colours the list gives a cell: normal background and foreground, selected foreground.
struct Colors {
    QVariant background, foreground, selectedForeground;
};
Colors colorsOf(const BrowseModel* m, int row, int column) {
    const QModelIndex i = m->index(row, column);
    return {i.data(Qt::BackgroundRole), i.data(Qt::ForegroundRole),
            i.data(BrowseModel::SelectedForegroundRole)};
}

// Every shown row coloured by its place: odd places (the first row, the third, ...) in the list's
// own colours, even places on the stripe, with white text when selected.
bool stripedByPlace(const BrowseModel* m, QString& why) {
    const QColor stripe(188, 215, 206);
    for (int row = 0; row < m->records(); ++row)
        for (int column = 0; column < 9; ++column) {
            const Colors c = colorsOf(m, row, column);
            const bool even = (row + 1) % 2 == 0;
            const bool ok =
                even ? c.background.value<QBrush>().color() == stripe && !c.foreground.isValid() &&
                           c.selectedForeground.value<QBrush>().color() == QColor(Qt::white)
                     : !c.background.isValid() && !c.foreground.isValid() && !c.selectedForeground.isValid();
            if (!ok) {
                why = QStringLiteral("row %1, column %2").arg(row).arg(column);
                return false;
            }
        }
    return true;
}

// The stand-in item form: an insert writes `item` into the primed record, a change writes it over
// the record, a delete removes the record; each completes.
ThreadContext::Procedure standInForm(const Item& item) {
    return [item](ThreadContext& c) {
        dictionary::Tables& t = dictionary::tables(c);
        int level = platform::level::Benign;
        switch (c.ThreadRequest) {
        case platform::request::Insert:
            fill(t.LogData.record, item);
            level = t.Relate_LogData->insert();
            break;
        case platform::request::Change:
            fill(t.LogData.record, item);
            level = t.Relate_LogData->update();
            break;
        case platform::request::Delete:
            level = t.Relate_LogData->deleteRecord(false);
            break;
        default:
            break;
        }
        c.ThreadResponse =
            level == platform::level::Benign ? platform::response::Completed : platform::response::Cancelled;
    };
}

// Answers the export library's Save-As dialog (a Qt dialog of the library's own) with a typed name.
class SaveAs {
public:
    explicit SaveAs(const QString& typed) : m_typed(typed) {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
                    if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                        edit->setText(m_typed);
                    static_cast<QDialog*>(d)->accept();
                }
        });
        m_poll.start();
    }

private:
    QString m_typed;
    QTimer m_poll;
};

} // namespace

Q_DECLARE_METATYPE(Item)

class TestBrowseLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void windowAndTexts_data();
    void windowAndTexts();
    void opensInItemNumberOrder();
    void searchAndClear_data();
    void searchAndClear();
    void largeTableWithGaps();
    void emptySearch();
    void columnOrderDuringSearch_data();
    void columnOrderDuringSearch();
    void locatorInAColumnOrderOfASearch();
    void columnOrdersAgreeInAndOutOfASearch_data();
    void columnOrdersAgreeInAndOutOfASearch();
    void stripesSwapOnAScrollByOneLine();
    void twoListsShareTheSearchFlag();
    void itemFormDuringSearch_data();
    void itemFormDuringSearch();
    void exportFollowsTheList();
    void printLeavesTheListAsItWas();
    void modelPassesTheModelTester();
    void numbersBeyondTheItemNumberAreLeftOut();

private:
    std::optional<testsupport::TempFolder> m_folder;
    std::optional<platform::ScriptedDialogs> m_dialogs;
};

void TestBrowseLog::initTestCase() {
    InitGlobals();
    RegisterThreadHandlers();
    ThreadContext& main = ThreadContext::main();
    AppErrors.init(main.ThreadErrorStatus.get());
    AppErrors.setFatalHandler([] { QFAIL("a fatal message was shown"); });
    dictionary::BindErrorObject(AppErrors);
    AppTranslator.init();
    AppTranslator.addTranslation(ITEMS);
    AppFuzzyMatcher.init();
    AppFuzzyMatcher.setOption(platform::FuzzyOption::NOCASE, 1);
    AppFuzzyMatcher.setOption(platform::FuzzyOption::WORDONLY, 0);
    dictionary::InitDictionary(main);
}

void TestBrowseLog::init() {
    m_folder.emplace();
    m_dialogs.emplace();
    Language = QStringLiteral("English");
    DatabaseOwner = QStringLiteral("sqlite.db");
    FuzzySearchOn = 0;
}

void TestBrowseLog::cleanup() {
    QTRY_COMPARE(int(ThreadContext::running().size()), 1);
    m_dialogs.reset();
    m_folder.reset();
}

void TestBrowseLog::windowAndTexts_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("clear");
    QTest::newRow("English") << QStringLiteral("English") << QStringLiteral("Inventory Log")
                             << QStringList{QStringLiteral("Type"),
                                            QStringLiteral("Make / Manufacturer"),
                                            QStringLiteral("Model"),
                                            QStringLiteral("Color"),
                                            QStringLiteral("Size / Caliber"),
                                            QStringLiteral("Store Purchased"),
                                            QStringLiteral("Owner Applied Identifiers"),
                                            QStringLiteral("Serial"),
                                            QStringLiteral("Price")}
                             << QStringLiteral("Enter Search Options") << QStringLiteral("&Search")
                             << QStringLiteral("&Clear");
    QTest::newRow("Spanish") << QStringLiteral("Spanish") << QStringLiteral("Registro de Inventario")
                             << QStringList{QStringLiteral("Tipo"),
                                            QStringLiteral("Marca / Fabricante"),
                                            QStringLiteral("Modelo"),
                                            QStringLiteral("Color"),
                                            QStringLiteral("Tamaño / Calibre"),
                                            QStringLiteral("Tiendas"),
                                            QStringLiteral("Marcas del Propietario"),
                                            QStringLiteral("Número de Serie"),
                                            QStringLiteral("Precio")}
                             << QStringLiteral("Ingrese Opciones de Búsqueda") << QStringLiteral("&Buscar")
                             << QStringLiteral("&Limpiar");
}

// The window, its eleven controls with their names, texts, tips and icons, the columns with their
// headings, widths and pictures, the first heading's colour, and the procedure name on AppErrors
// while the window is open.
void TestBrowseLog::windowAndTexts() {
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QStringList, headings);
    QFETCH(QString, group);
    QFETCH(QString, search);
    QFETCH(QString, clear);
    Language = language;
    addItems({{QStringLiteral("Rifle"), QStringLiteral("Marlin"), QStringLiteral("336"), 123450}});
    const QStringList namesBefore = AppErrors.procedureNames();
    {
        OpenList l;
        QVERIFY(l.ok());
        QWidget* w = l.window();
        QCOMPARE(w->windowTitle(), title);
        QVERIFY(!w->windowIcon().isNull());
        QCOMPARE(AppErrors.procedureName(), QStringLiteral("BrowseLog"));

        struct Icon {
            const char* name;
            const char* tip;
        };
        for (const Icon& b :
             {Icon{"?INSERT:3", "Insert a Record"}, Icon{"?CHANGE:3", "Change the Record"},
              Icon{"?DELETE:3", "Delete the Record"}, Icon{"?CLOSE", "Close Window"},
              Icon{"?EXPORTTOEXCEL", "Export List to Excel"}, Icon{"?BUTTON:PRINT", "Print List"}}) {
            QPushButton* p = l.button(b.name);
            QVERIFY2(p, b.name);
            QVERIFY2(p->text().isEmpty() && !p->icon().isNull(), b.name);
            QCOMPARE(p->toolTip(), QString::fromLatin1(b.tip));
            QVERIFY2(p->isEnabled(), b.name);
        }
        auto* box = w->findChild<QGroupBox*>(QStringLiteral("?FUZZYGROUP:2"));
        QVERIFY(box);
        QCOMPARE(box->title(), group);
        QCOMPARE(l.entry()->maxLength(), 255);
        QCOMPARE(l.entry()->toolTip(), QStringLiteral("Enter search criteria - partials are okay."));
        QCOMPARE(l.button("?FUZZYGO:3")->text(), search);
        QCOMPARE(l.button("?FUZZYGO:3")->toolTip(), QStringLiteral("Click to search log"));
        QVERIFY(!l.button("?FUZZYGO:3")->icon().isNull());
        QCOMPARE(l.button("?FUZZYCLEAR:3")->text(), clear);
        QCOMPARE(l.button("?FUZZYCLEAR:3")->toolTip(), QStringLiteral("Clear search criteria"));
        QVERIFY(!l.button("?FUZZYCLEAR:3")->icon().isNull());

        QStringList shown;
        for (int c = 0; c < l.model()->columnCount(); ++c)
            shown << l.heading(c);
        QCOMPARE(shown, headings);
        // The columns keep their proportions in dialog units: Type 67, Owner Applied Identifiers 120.
        QHeaderView* h = l.list()->horizontalHeader();
        QVERIFY(h->sectionSize(6) > h->sectionSize(0) * 17 / 10 &&
                h->sectionSize(6) < h->sectionSize(0) * 19 / 10);
        QCOMPARE(l.model()->headerData(0, Qt::Horizontal, Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(176, 196, 222));
        for (int c = 1; c < 9; ++c)
            QVERIFY(!l.model()->headerData(c, Qt::Horizontal, Qt::BackgroundRole).isValid());
        // Price: right-aligned under a left-aligned heading, with thousands separators.
        const QModelIndex price = l.model()->index(0, 8);
        QCOMPARE(price.data().toString(), QStringLiteral("1,234.50"));
        QVERIFY(Qt::Alignment(price.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignRight);
        QVERIFY(Qt::Alignment(l.model()->headerData(8, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) &
                Qt::AlignLeft);
        QCOMPARE(l.model()->index(0, 0).data().toString(), QStringLiteral("Rifle"));

        // The list's status text shows while the list has the focus.
        auto* status = w->findChild<QStatusBar*>();
        QVERIFY(status);
        w->activateWindow();
        l.entry()->setFocus();
        l.list()->setFocus();
        QTRY_COMPARE(status->currentMessage(), QStringLiteral("Browsing the Log file"));
        l.entry()->setFocus();
        QTRY_COMPARE(status->currentMessage(), QString());
    }
    QCOMPARE(AppErrors.procedureNames(), namesBefore);
}

void TestBrowseLog::opensInItemNumberOrder() {
    addItems(many(30));
    OpenList l;
    QVERIFY(l.ok());
    QVERIFY(l.model()->records() > 2);
    QCOMPARE(l.ids().first(), 1);
    QCOMPARE(l.ids()[1], 2);
    QCOMPARE(l.list()->currentIndex().row(), 0);
    QVERIFY(l.list()->selectionModel()->isRowSelected(0, {}));
    QString why;
    QVERIFY2(stripedByPlace(l.model(), why), qPrintable(why));
    QCOMPARE(int(FuzzySearchOn), 0);
}

void TestBrowseLog::searchAndClear_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<Ids>("listed");
    QTest::newRow("type 90, make 85, model 80, make in capitals 75")
        << QStringLiteral("Glock") << Ids{4, 3, 2, 1};
    // Case differs everywhere: 80 for the type, 75 for both makes (item-number order), 70 for the model.
    QTest::newRow("lower case, equal scores by item number") << QStringLiteral("glock") << Ids{4, 1, 3, 2};
    // Only the second of two words occurs: 35 x its score, 26 to 31.
    QTest::newRow("second of two words") << QStringLiteral("nomatch Glock") << Ids{4, 3, 2, 1};
    // Only the third of three words: 20 x 90 / 100 at best, below 20.
    QTest::newRow("third of three words hidden") << QStringLiteral("xx yy Glock") << Ids{};
    QTest::newRow("two words that occur") << QStringLiteral("Pistol Glock") << Ids{3, 2, 1, 4};
    QTest::newRow("nothing matches") << QStringLiteral("Beretta") << Ids{};
    QTest::newRow("the price as plain number text") << QStringLiteral("250.00") << Ids{5};
    QTest::newRow("leading blanks") << QStringLiteral("   Ruger") << Ids{5};
}

void TestBrowseLog::searchAndClear() {
    QFETCH(QString, query);
    QFETCH(Ids, listed);
    addItems(glocks());
    OpenList l;
    QVERIFY(l.ok());
    QCOMPARE(l.ids(), (Ids{1, 2, 3, 4, 5}));

    l.search(query);
    QCOMPARE(l.ids(), listed);
    QCOMPARE(int(FuzzySearchOn), 1);
    QCOMPARE(l.list()->currentIndex().row(), listed.isEmpty() ? -1 : 0);
    QCOMPARE(l.button("?CHANGE:3")->isEnabled(), !listed.isEmpty());
    QCOMPARE(l.button("?DELETE:3")->isEnabled(), !listed.isEmpty());
    QString why;
    QVERIFY2(stripedByPlace(l.model(), why), qPrintable(why));

    l.clear();
    QCOMPARE(l.ids(), (Ids{1, 2, 3, 4, 5}));
    QCOMPARE(l.entry()->text(), QString());
    QCOMPARE(int(FuzzySearchOn), 0);
    QCOMPARE(l.highlightedId(), 1);
}

// A table large enough to be read in ranges of item numbers at once, one range without items: every
// match is found once, in item-number order among equal scores.
void TestBrowseLog::largeTableWithGaps() {
    QList<Item> items = many(20000);
    for (int id = 2000; id <= 20000; id += 2000)
        items[id - 1].make = QStringLiteral("Glock");
    items[19999].make = QStringLiteral("Glöck"); // read through its field, not as plain ASCII
    QList<int> removed;
    for (int id = 2501; id <= 5000; ++id)
        removed.append(id);
    addItems(items, removed);
    OpenList l;
    QVERIFY(l.ok());
    l.search(QStringLiteral("Glock"));
    QCOMPARE(l.ids(), (Ids{2000, 6000, 8000, 10000, 12000, 14000, 16000, 18000}));
    l.search(QStringLiteral("glöck"));
    QCOMPARE(l.ids(), (Ids{20000}));
    l.search(QStringLiteral("Type 20000"));
    QCOMPARE(l.ids().first(), 20000);
    l.search(QStringLiteral("Type 2501"));
    QVERIFY(!l.ids().contains(2501));
    QCOMPARE(l.ids().first(), 12501);
}

// Search with an empty entry leaves item-number order as it is, where it is; after a search it lists
// every item (each scores 100), and the search stays in force.
void TestBrowseLog::emptySearch() {
    addItems(many(60));
    OpenList l;
    QVERIFY(l.ok());
    l.scrollLines(5);
    l.list()->setCurrentIndex(l.model()->index(2, 0));
    const Ids page = l.ids();
    QCOMPARE(page.first(), 6);
    const int highlighted = l.highlightedId();

    for (const QString& empty : {QString(), QStringLiteral("   ")}) {
        l.search(empty);
        QCOMPARE(l.ids(), page);
        QCOMPARE(l.highlightedId(), highlighted);
        QCOMPARE(int(FuzzySearchOn), 0);
    }

    // Every item holds "Type"; "7" as a whole word only item 7.
    l.search(QStringLiteral("Type 7"));
    QCOMPARE(l.ids().first(), 7);
    QCOMPARE(int(FuzzySearchOn), 1);
    l.search(QString());
    QCOMPARE(l.ids().first(), 1);
    QCOMPARE(l.ids()[1], 2);
    QCOMPARE(int(FuzzySearchOn), 1);
    QCOMPARE(l.highlightedId(), 1);
}

void TestBrowseLog::columnOrderDuringSearch_data() {
    QTest::addColumn<bool>("shiftClick");
    QTest::addColumn<Ids>("laterSearch");
    // The price order (descending, after the second click) replaced the search order's own: it
    // stays for the rest of the window's life.
    QTest::newRow("column order kept") << false << Ids{3, 1, 2, 4};
    // A Shift-click puts the kept order back and then installs item-number order, which stays.
    QTest::newRow("Shift-click: item-number order kept") << true << Ids{1, 2, 3, 4};
}

void TestBrowseLog::columnOrderDuringSearch() {
    QFETCH(bool, shiftClick);
    QFETCH(Ids, laterSearch);
    addItems(glocks());
    OpenList l;
    QVERIFY(l.ok());
    l.search(QStringLiteral("Glock"));
    QCOMPARE(l.ids(), (Ids{4, 3, 2, 1}));

    // By price, equal prices by item number; the matches stay filtered.
    l.clickHeader(8);
    QCOMPARE(l.ids(), (Ids{2, 4, 1, 3}));
    QCOMPARE(l.heading(8), QStringLiteral("Price[+]"));
    l.clickHeader(8);
    QCOMPARE(l.ids(), (Ids{3, 1, 2, 4}));
    QCOMPARE(l.heading(8), QStringLiteral("Price[-]"));
    if (shiftClick) {
        l.clickHeader(8, Qt::ShiftModifier);
        QCOMPARE(l.ids(), (Ids{1, 2, 3, 4}));
        QCOMPARE(l.heading(8), QStringLiteral("Price"));
    }

    l.clear();
    QCOMPARE(l.ids(), (Ids{1, 2, 3, 4, 5}));
    QCOMPARE(l.heading(8), QStringLiteral("Price"));
    l.search(QStringLiteral("Glock"));
    QCOMPARE(l.ids(), laterSearch);
    QCOMPARE(l.heading(8), QStringLiteral("Price")); // marks go when the sort order changes
}

// A column order lists the items alike whether a search is in force (ordered in memory) or not
// (read from the table): texts that agree on their first eight letters, letter case, equal values
// closed by the item number, a column without an index, and an order over two columns; a search
// that all items match ("Zed") or some ("M1": items 2 and 11 to 20), and clicks that come back to
// a column ordered before.
void TestBrowseLog::columnOrdersAgreeInAndOutOfASearch_data() {
    QTest::addColumn<Clicks>("clicks");
    QTest::addColumn<QString>("query");
    for (const QString& query : {QStringLiteral("Zed"), QStringLiteral("M1")}) {
        const QByteArray q = query.toUtf8();
        QTest::addRow("%s: type", q.constData()) << Clicks{{0, false}} << query;
        QTest::addRow("%s: type descending", q.constData()) << Clicks{{0, false}, {0, false}} << query;
        QTest::addRow("%s: serial", q.constData()) << Clicks{{7, false}} << query;
        QTest::addRow("%s: serial descending", q.constData()) << Clicks{{7, false}, {7, false}} << query;
        QTest::addRow("%s: price descending, serial, price", q.constData())
            << Clicks{{8, false}, {8, false}, {7, false}, {8, false}} << query;
        QTest::addRow("%s: type, then price descending", q.constData())
            << Clicks{{0, false}, {8, true}, {8, true}} << query;
        QTest::addRow("%s: price, then type", q.constData()) << Clicks{{8, false}, {0, true}} << query;
    }
}

void TestBrowseLog::columnOrdersAgreeInAndOutOfASearch() {
    QFETCH(Clicks, clicks);
    QFETCH(QString, query);
    const QStringList types = {"Telescope", "TELESCOPE", "telescope mount", "Telescopes", "Telescope",
                               "Lens",      "lens",      "Amplifier",       "Telescopf",  "telescope"};
    const QStringList serials = {"SN-0001-A", "sn-0001-a", "SN-0001-B", "SN-0001", "SN-0001-A"};
    QList<Item> items;
    for (int i = 0; i < 20; ++i) {
        Item item{types[i % types.size()], QStringLiteral("Zed"), QStringLiteral("M%1").arg(i),
                  qint64(1000 * (i % 3))};
        item.serial = serials[i % serials.size()];
        items.append(item);
    }
    addItems(items);
    const auto ordered = [&](bool searched) {
        OpenList l;
        if (!l.ok())
            return Ids{};
        if (searched)
            l.search(query);
        for (const auto& [column, ctrl] : clicks)
            l.clickHeader(column, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        return l.ids();
    };
    const Ids fromTable = ordered(false);
    QCOMPARE(fromTable.size(), 20);
    Ids matching;
    for (int id : fromTable)
        if (query == QLatin1String("Zed") || id == 2 || id >= 11)
            matching.append(id);
    QCOMPARE(ordered(true), matching);
}

// In a column order during a search the step locator goes to the first match at or after the
// letter typed, in either direction of the order.
void TestBrowseLog::locatorInAColumnOrderOfASearch() {
    QList<Item> items = glocks();
    items.append({QStringLiteral("Holster"), QStringLiteral("Glock"), QStringLiteral("Belt"), 2000});
    addItems(items);
    OpenList l;
    QVERIFY(l.ok());
    l.search(QStringLiteral("Glock"));
    l.clickHeader(0);
    QCOMPARE(l.ids(), (Ids{4, 6, 1, 2, 3})); // Glock, Holster, then the three pistols
    QCOMPARE(l.highlightedId(), 4);
    // One row down first (Holster), which does not begin with P: the first row from P on.
    l.type(QStringLiteral("p"));
    QCOMPARE(l.highlightedId(), 1);
    l.type(QStringLiteral("h"));
    QCOMPARE(l.highlightedId(), 6);

    l.clickHeader(0);
    QCOMPARE(l.ids(), (Ids{1, 2, 3, 6, 4}));
    QCOMPARE(l.highlightedId(), 6);
    // Descending: one row down (Glock), then the first row at or below P.
    l.type(QStringLiteral("p"));
    QCOMPARE(l.highlightedId(), 1);
}

// The stripes follow the place in the page: a scroll by one line moves every row to the other colour.
void TestBrowseLog::stripesSwapOnAScrollByOneLine() {
    addItems(many(60));
    OpenList l;
    QVERIFY(l.ok());
    const Ids before = l.ids();
    QVERIFY(before.size() > 3 && before.size() < 60);
    l.scrollLines(1);
    const Ids after = l.ids();
    QCOMPARE(after.first(), before[1]);
    QCOMPARE(after.mid(0, before.size() - 1), before.mid(1));
    QString why;
    QVERIFY2(stripedByPlace(l.model(), why), qPrintable(why));
    // The second item stood on a stripe and now opens the page uncoloured.
    QVERIFY(!colorsOf(l.model(), 0, 0).background.isValid());
    l.scrollLines(-1);
    QCOMPARE(l.ids(), before);
    QVERIFY2(stripedByPlace(l.model(), why), qPrintable(why));
}

// One search flag for every list: a Search in one makes the others' re-sorts keep their order, a
// list opened while it is set lists every item, and a Clear in one makes the others fall back to
// item-number order at their next re-sort.
void TestBrowseLog::twoListsShareTheSearchFlag() {
    addItems(glocks());
    OpenList a;
    OpenList b;
    QVERIFY(a.ok() && b.ok());
    a.search(QStringLiteral("Glock"));
    QCOMPARE(a.ids(), (Ids{4, 3, 2, 1}));
    QCOMPARE(int(FuzzySearchOn), 1);

    // b re-sorts (an empty Search) in its own order: item-number order, every item.
    b.search(QString());
    QCOMPARE(b.ids(), (Ids{1, 2, 3, 4, 5}));
    QCOMPARE(int(FuzzySearchOn), 1);

    {
        OpenList c;
        QVERIFY(c.ok());
        QCOMPARE(c.ids(), (Ids{1, 2, 3, 4, 5}));
        QCOMPARE(c.entry()->text(), QString());
        // In the search order (with its blank text): a column order applies to it, and a Search
        // there searches.
        c.search(QStringLiteral("Ruger"));
        QCOMPARE(c.ids(), (Ids{5}));
    }

    b.search(QStringLiteral("Pistol"));
    QCOMPARE(b.ids(), (Ids{1, 2, 3}));
    a.clear();
    QCOMPARE(int(FuzzySearchOn), 0);
    QCOMPARE(b.ids(), (Ids{1, 2, 3})); // nothing tells b until its next re-sort
    b.search(QString());
    QCOMPARE(b.ids(), (Ids{1, 2, 3, 4, 5}));
    QCOMPARE(a.ids(), (Ids{1, 2, 3, 4, 5}));
}

void TestBrowseLog::itemFormDuringSearch_data() {
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("onItem"); // the highlighted item the form works on (change, delete)
    QTest::addColumn<Item>("written");
    QTest::addColumn<Ids>("listed");
    QTest::addColumn<int>("highlighted");
    const Item glock{QStringLiteral("Glock"), QStringLiteral("Austria"), QStringLiteral("17"), 1000};
    const Item sig{QStringLiteral("Pistol"), QStringLiteral("Sig"), QStringLiteral("P226"), 1000};
    // A new item that matches takes its place by score (90, after item 4 by item number).
    QTest::newRow("insert, a match") << 1 << 0 << glock << Ids{4, 6, 3, 2, 1} << 6;
    // One that does not is not listed; the list stays on its row.
    QTest::newRow("insert, no match") << 1 << 0 << sig << Ids{4, 3, 2, 1} << 3;
    // A change that makes the item a non-match hides it; the list goes on with the next match.
    QTest::newRow("change to no match") << 2 << 3 << sig << Ids{4, 2, 1} << 2;
    QTest::newRow("change, better match") << 2 << 1 << glock << Ids{1, 4, 3, 2} << 1;
    QTest::newRow("delete") << 3 << 3 << Item{} << Ids{4, 2, 1} << 2;
}

void TestBrowseLog::itemFormDuringSearch() {
    QFETCH(int, request);
    QFETCH(int, onItem);
    QFETCH(Item, written);
    QFETCH(Ids, listed);
    QFETCH(int, highlighted);
    addItems(glocks());
    OpenList l([&](ThreadContext& c) { browseLogWatch(c).itemForm = standInForm(written); });
    QVERIFY(l.ok());
    l.search(QStringLiteral("Glock"));
    QCOMPARE(l.ids(), (Ids{4, 3, 2, 1}));
    l.list()->setCurrentIndex(l.model()->index(l.ids().indexOf(onItem ? onItem : 3), 0));

    const char* button = request == 1 ? "?INSERT:3" : request == 2 ? "?CHANGE:3" : "?DELETE:3";
    QVERIFY(l.button(button)->isEnabled());
    l.button(button)->click();
    QTRY_COMPARE(l.ids(), listed);
    QCOMPARE(l.highlightedId(), highlighted);
    QString why;
    QVERIFY2(stripedByPlace(l.model(), why), qPrintable(why));

    // A later search reads the table as it is now.
    l.search(QStringLiteral("Austria"));
    QCOMPARE(l.ids().contains(6), request == 1 && written.make == QLatin1String("Austria"));
}

// The export writes the rows the list shows, in its order: during a search the matches, best
// first, then in a column order.
void TestBrowseLog::exportFollowsTheList() {
    addItems(glocks());
    OpenList l;
    QVERIFY(l.ok());
    l.search(QStringLiteral("Glock"));
    l.clickHeader(8);
    QCOMPARE(l.ids(), (Ids{2, 4, 1, 3}));

    const QString path = m_folder->file(QStringLiteral("list.xlsx"));
    m_dialogs->answer(platform::button::No); // open the workbook? No
    {
        SaveAs saveAs(path);
        l.button("?EXPORTTOEXCEL")->click();
    }
    const xlsxpeek::Sheet sheet = xlsxpeek::readSheet(path, QStringLiteral("Sheet 1"));
    QVERIFY(sheet.ok);
    QStringList models;
    for (int row = 4; row < 8; ++row)
        models << sheet.cells.value(QStringLiteral("C%1").arg(row)).value;
    QCOMPARE(models, (QStringList{QStringLiteral("Glock19"), QStringLiteral("26"), QStringLiteral("G17"),
                                  QStringLiteral("G43")}));
    QVERIFY(!sheet.cells.contains(QStringLiteral("C8")));
    // The list reads on from where it was.
    QCOMPARE(l.ids(), (Ids{2, 4, 1, 3}));
    l.scrollLines(1);
    QCOMPARE(l.ids(), (Ids{2, 4, 1, 3}));
}

// Print runs the report on the list's context; the list keeps its search, order and row.
void TestBrowseLog::printLeavesTheListAsItWas() {
    addItems(glocks());
    const QString pdf = m_folder->file(QStringLiteral("report.pdf"));
    int printed = 0;
    OpenList l([&](ThreadContext& c) {
        printLogWatch(c).initialised = [&](platform::ReportManager& manager) {
            manager.SKIPPREVIEW = true;
            manager.setOutputFileName(pdf);
            ++printed;
        };
    });
    QVERIFY(l.ok());
    l.search(QStringLiteral("Glock"));
    l.clickHeader(8);
    l.list()->setCurrentIndex(l.model()->index(2, 0));
    l.entry()->setText(QStringLiteral("Ruger")); // typed, not searched
    l.button("?BUTTON:PRINT")->click();          // the report runs on the list's fiber
    QTRY_VERIFY(QFile::exists(pdf));
    testsupport::pumpUntil([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("ProgressWindow") && w->isVisible())
                return false;
        return true;
    });
    testsupport::settle(l.list()->window());
    QCOMPARE(printed, 1);
    QCOMPARE(l.ids(), (Ids{2, 4, 1, 3}));
    QCOMPARE(l.highlightedId(), 1);
    QCOMPARE(l.heading(8), QStringLiteral("Price[+]"));
    QCOMPARE(l.entry()->text(), QStringLiteral("Ruger"));
    QCOMPARE(int(FuzzySearchOn), 1);
}

void TestBrowseLog::modelPassesTheModelTester() {
    addItems(many(40) + glocks());
    OpenList l;
    QVERIFY(l.ok());
    QAbstractItemModelTester tester(l.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    l.scrollLines(3);
    l.search(QStringLiteral("Glock"));
    l.clickHeader(0);
    l.clickHeader(0, Qt::ShiftModifier);
    l.search(QStringLiteral("nothing like it"));
    QCOMPARE(l.model()->records(), 0);
    l.clear();
    QVERIFY(l.model()->records() > 0);
}

// Items 4294967297 and 4294967298 would read as items 1 and 2 with their numbers cut: they are
// not listed, by number or by search, and the list says so once however often it reads them.
void TestBrowseLog::numbersBeyondTheItemNumberAreLeftOut() {
    addItems(many(30));
    QCOMPARE(testsupport::execute(
                 QStringLiteral("sqlite.db"),
                 QStringLiteral("INSERT INTO LogData (ID, TYPE) VALUES (4294967297, 'Alias one');"
                                "INSERT INTO LogData (ID, TYPE) VALUES (4294967298, 'Alias two')")),
             QString());
    OpenList l;
    QVERIFY(l.ok());
    const QString text =
        QStringLiteral("2 records of the LogData file are not listed: they hold a number larger "
                       "than this program's fields can hold, and changing them here could "
                       "change another record.");
    auto notices = [&] {
        int n = 0;
        for (const auto& a : m_dialogs->messages())
            n += a.message.title == QLatin1String("Rows Left Out") && a.message.text == text;
        return n;
    };
    l.list()->setFocus();
    QTest::keyClick(l.list(), Qt::Key_End);
    QTRY_COMPARE(l.ids().last(), 30);
    QTRY_COMPARE(notices(), 1);
    QTest::keyClick(l.list(), Qt::Key_Home);
    QTest::keyClick(l.list(), Qt::Key_End);
    QTRY_COMPARE(l.ids().first(), l.ids().last() - l.model()->records() + 1);
    l.search(QStringLiteral("Alias"));
    QTRY_VERIFY(!l.ids().contains(1) && !l.ids().contains(2));
    QCOMPARE(notices(), 1);
}

QTEST_MAIN(TestBrowseLog)
#include "TestBrowseLog.moc"
