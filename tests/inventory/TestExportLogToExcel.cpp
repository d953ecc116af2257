// The inventory export command through the real export library: the sheet it asks for (title,
// headings, one row per item in the view's order, the empty row and the totals), in both languages;
// the Save-As dialog of the library answered as a user answers it; the messages that follow, opening
// the workbook, and a second export started while one is running.

#include "dictionary/DatabaseOwner.h"
#include "dictionary/Dictionary.h"
#include "inventory/ExportLogToExcel.h"
#include "platform/data/View.h"
#include "platform/os/ShellOpen.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "shell/Globals.h"
#include "shell/Items.h"
#include "tests/dictionary/DictionaryFixture.h"
#include "tests/os/FakeShellCommands.h"
#include "tests/support/TempFolder.h"
#include "tests/workbook/XlsxPeek.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

using platform::ScriptedDialogs;
using testsupport::TestContext;
using F = dictionary::LogDataRecord::Fields;

namespace {

struct Item {
    QString type;
    qint64 priceHundredths;
    // The other seven texts are made from the type, so that every cell of a row is its own.
    QString make() const { return type + QStringLiteral(" Works"); }
    QString model() const { return type + QStringLiteral(" M1"); }
    QString color() const {
        return type == QLatin1String("Scope") ? QStringLiteral("Gris acero ñ") : QStringLiteral("Blue");
    }
    QString caliber() const { return type + QStringLiteral(" cal"); }
    QString store() const { return type + QStringLiteral(" Store"); }
    QString owner() const { return QStringLiteral("Grabado «%1»").arg(type); }
    QString serial() const { return type.left(3).toUpper() + QStringLiteral("-001"); }
};

// Item numbers 1 to 5, in this order.
const QList<Item> kItems = {
    {QStringLiteral("Rifle"), 49999}, {QStringLiteral("Pistol"), 0},     {QStringLiteral("Shotgun"), 25000},
    {QStringLiteral("Scope"), 49999}, {QStringLiteral("Holster"), 3550},
};

bool addItems(dictionary::Tables& t, const QList<Item>& items) {
    for (const Item& item : items) {
        if (t.Access_LogData->primeRecord() != platform::level::Benign)
            return false;
        dictionary::LogDataRecord& r = t.LogData.record;
        r.TYPE = item.type;
        r.MAKE = item.make();
        r.MODEL = item.model();
        r.COLOR = item.color();
        r.CALIBER = item.caliber();
        r.BOUGHTWHERE = item.store();
        r.OWNERAPPLIEDINDENTIFIERS = item.owner();
        r.SERIAL = item.serial();
        r.PRICE = platform::Decimal::fromHundredths(item.priceHundredths);
        if (t.Access_LogData->insert() != platform::level::Benign)
            return false;
    }
    return true;
}

// An inventory list's context: LogData open with the items in it, and a view over it.
struct ListFixture {
    TestContext context;
    std::unique_ptr<platform::View> view;
    bool ok = false;

    explicit ListFixture(const QList<Item>& items) {
        dictionary::Tables& t = context.t();
        ok = t.Relate_LogData->open() == platform::level::Benign && addItems(t, items);
        view = std::make_unique<platform::View>(t.LogData);
    }
    ~ListFixture() {
        view.reset();
        context.t().Relate_LogData->close();
    }
    void run() { ExportLogToExcel(context.ctx(), *view); }
};

// Answers the export library's Save-As dialog. The library asks with a Qt file dialog of its own (its
// copy of the dialogs seam is not the program's), so the answer is given to the dialog itself, as a
// user gives it: the name typed into it, or Cancel. `during` runs once, while the dialog is up.
class SaveAsAnswer {
public:
    explicit SaveAsAnswer(const QString& typed, std::function<void()> during = {})
        : m_typed(typed), m_during(std::move(during)) {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { answer(); });
        m_poll.start();
    }
    int dialogsSeen() const { return int(m_seen.size()); }
    QString title() const { return m_title; }
    // Dialogs of other exports are cancelled, never answered with this one's name.
    void ignore(QFileDialog* dialog) { m_foreign = dialog; }
    QFileDialog* first() const { return m_seen.isEmpty() ? nullptr : m_seen.first(); }

private:
    void answer() {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible() && d != m_foreign)
                dialog = d;
        if (!dialog)
            return;
        if (!m_seen.contains(dialog)) {
            m_seen.append(dialog);
            m_title = dialog->windowTitle();
            if (m_during) {
                auto during = std::move(m_during);
                m_during = {};
                during();
            }
        }
        // Answered again on later ticks until it has gone: a dialog still setting itself up may not
        // take the first answer.
        if (m_typed.isEmpty()) {
            dialog->reject();
            return;
        }
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(m_typed);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, which takes the typed name
    }

    QString m_typed;
    std::function<void()> m_during;
    QTimer m_poll;
    QList<QPointer<QFileDialog>> m_seen; // a dialog gone reads null, never as a new one at its address
    QFileDialog* m_foreign = nullptr;
    QString m_title;
};

// A cell as a test expects it: a text, or a number.
using Expected = QMap<QString, QVariant>;

// "B3" for column 2, row 3.
QString ref(int column, int row) {
    return QString(QChar(u'A' + column - 1)) + QString::number(row);
}

// The cells of sheet "Sheet 1" as read from the XML parts, and as openpyxl reads them when it is
// installed, compared with the expected cells: no cell more, no cell less.
void compareSheet(const QString& path, const Expected& expected) {
    QCOMPARE(xlsxpeek::sheetNames(path), QStringList{QStringLiteral("Sheet 1")});
    const xlsxpeek::Sheet sheet = xlsxpeek::readSheet(path, QStringLiteral("Sheet 1"));
    QVERIFY(sheet.ok);
    QCOMPARE(QStringList(sheet.cells.keys()), QStringList(expected.keys()));
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const xlsxpeek::Cell& cell = sheet.cells.value(it.key());
        if (it.value().typeId() == QMetaType::Double) {
            QVERIFY2(cell.type.isEmpty() || cell.type == QLatin1String("n"), qPrintable(it.key()));
            QCOMPARE(cell.value.toDouble(), it.value().toDouble());
        } else {
            QVERIFY2(!cell.type.isEmpty() && cell.type != QLatin1String("n"), qPrintable(it.key()));
            QCOMPARE(cell.value, it.value().toString());
        }
    }
    if (!xlsxpeek::haveOpenpyxl())
        return;
    QByteArray error;
    const QJsonObject cells =
        xlsxpeek::dumpSheet(xlsxpeek::openpyxlDump(path, &error), QStringLiteral("Sheet 1"))
            .value(QLatin1String("cells"))
            .toObject();
    QVERIFY2(!cells.isEmpty(), error.constData());
    QCOMPARE(QStringList(cells.keys()), QStringList(expected.keys()));
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QJsonValue value = cells.value(it.key()).toObject().value(QLatin1String("value"));
        if (it.value().typeId() == QMetaType::Double)
            QCOMPARE(value.toDouble(), it.value().toDouble());
        else
            QCOMPARE(value.toString(), it.value().toString());
    }
}

struct Texts {
    QString title; // before " - date - time"
    QStringList headings;
    QString totalRecords;
    QString totalPrice;
};

Texts englishTexts() {
    return {QStringLiteral("Inventory List"),
            {"Type", "Make / Manufacturer", "Model", "Color", "Size / Caliber", "Store Purchased",
             "Owner Applied Identifiers", "Serial", "Price"},
            QStringLiteral("Total records:"),
            QStringLiteral("Total Price:")};
}

// The sheet of an export: the title in B1, the headings in row 3, the items from row 4, then an empty
// row and the totals row.
Expected sheetOf(const Texts& texts, const QString& when, const QList<Item>& rows) {
    Expected e;
    e.insert(QStringLiteral("B1"), QString(texts.title + QStringLiteral(" - ") + when));
    for (int c = 0; c < texts.headings.size(); ++c)
        e.insert(ref(c + 1, 3), texts.headings[c]);
    int row = 4;
    qint64 total = 0;
    for (const Item& item : rows) {
        const QStringList cells = {item.type,      item.make(),  item.model(), item.color(),
                                   item.caliber(), item.store(), item.owner(), item.serial()};
        for (int c = 0; c < cells.size(); ++c)
            e.insert(ref(c + 1, row), cells[c]);
        if (item.priceHundredths != 0) // a price of 0 leaves its cell empty
            e.insert(ref(9, row), double(item.priceHundredths) / 100.0);
        total += item.priceHundredths;
        ++row;
    }
    const int totals = row + 1; // after the empty row
    e.insert(ref(1, totals), texts.totalRecords);
    e.insert(ref(2, totals), QString::number(rows.size()));
    e.insert(ref(8, totals), texts.totalPrice);
    if (total != 0)
        e.insert(ref(9, totals), double(total) / 100.0);
    return e;
}

QString question(const QString& path) {
    return QStringLiteral("File: ") + path + QStringLiteral(" was created. \nDo you want to open it?");
}

// A MIME query for the fake opener that names a program for every type and notes each question, so
// that a test knows for certain whether an open was begun (the opener itself runs detached).
QString writeNotingQuery(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("noting-xdg-mime"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QStringLiteral("#!/bin/sh\necho \"$3\" >> '%1/queried'\necho kestrova-test.desktop\n")
                .arg(folder)
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Sets a view up as the list would have left it.
using ViewSetUp = std::function<void(platform::View&)>;

} // namespace

Q_DECLARE_METATYPE(Texts)
Q_DECLARE_METATYPE(ViewSetUp)

class TestExportLogToExcel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void emptyListInEachLanguage_data();
    void emptyListInEachLanguage();
    void rowsFollowTheView_data();
    void rowsFollowTheView();
    void cancelledSaveAs_data();
    void cancelledSaveAs();
    void successOffersToOpen_data();
    void successOffersToOpen();
    void titleCarriesTheTimeOfBuilding();
    void secondExportWhileOneRunsIsRefused();

private:
    std::unique_ptr<testsupport::TempFolder> m_folder;
    QTemporaryDir m_programs;
};

void TestExportLogToExcel::initTestCase() {
    testsupport::installThreadHandlers();
    DatabaseOwner = QStringLiteral("sqlite.db");
    AppTranslator.addTranslation(ITEMS);
    // The library carries its own shell-open procedure, which no test can point at a fake: should it
    // ever be asked to open a workbook, it finds a MIME query that knows no program, and opens nothing.
    QVERIFY(m_programs.isValid());
    for (const char* name : {"xdg-open", "xdg-mime"}) {
        QFile f(m_programs.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    qputenv("PATH", QFile::encodeName(m_programs.path()) + ':' + qgetenv("PATH"));
}

void TestExportLogToExcel::init() {
    m_folder = std::make_unique<testsupport::TempFolder>();
    Language = QStringLiteral("English");
    platform::clock().setFixed(QDateTime(QDate(2026, 12, 18), QTime(14, 5, 30)));
}

void TestExportLogToExcel::cleanup() {
    platform::clock().clearFixed();
    Language = QStringLiteral("English");
    m_folder.reset();
}

void TestExportLogToExcel::emptyListInEachLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<Texts>("texts");
    QTest::newRow("English") << QStringLiteral("English") << englishTexts();
    QTest::newRow("Spanish") << QStringLiteral("Spanish")
                             << Texts{QStringLiteral("Lista de Inventario"),
                                      {QStringLiteral("Tipo"), QStringLiteral("Marca / Fabricante"),
                                       QStringLiteral("Modelo"), QStringLiteral("Color"),
                                       QStringLiteral("Tamaño / Calibre"), QStringLiteral("Tiendas"),
                                       QStringLiteral("Marcas del Propietario"),
                                       QStringLiteral("Número de Serie"), QStringLiteral("Precio")},
                                      QStringLiteral("Registros Totales:"),
                                      QStringLiteral("Total:")};
}

// No items: the title, the headings in row 3, the empty row 4 and the totals row 5 with the count 0
// in B and, the total being 0, nothing in I.
void TestExportLogToExcel::emptyListInEachLanguage() {
    QFETCH(QString, language);
    QFETCH(Texts, texts);
    Language = language;
    ListFixture list({});
    QVERIFY(list.ok);
    ScriptedDialogs dialogs;
    dialogs.answer(platform::button::No);
    SaveAsAnswer saveAs(m_folder->file(QStringLiteral("empty")));
    list.run();

    QCOMPARE(saveAs.dialogsSeen(), 1);
    QCOMPARE(saveAs.title(), QStringLiteral("Save As ..."));
    const QString path = m_folder->file(QStringLiteral("empty.xlsx"));
    compareSheet(path, sheetOf(texts, QStringLiteral("12/18/26 - 14:05"), {}));
    // The command offers to open the workbook itself; the library is not to.
    QCOMPARE(int(XLGRP_1.PIN_OPENAFTEREXPORTING), 0);
    QCOMPARE(dialogs.messages().size(), 1);
}

void TestExportLogToExcel::rowsFollowTheView_data() {
    QTest::addColumn<ViewSetUp>("setUp");
    QTest::addColumn<QList<int>>("itemNumbers"); // the rows expected, by item number

    QTest::newRow("item-number order") << ViewSetUp([](platform::View&) {}) << QList<int>{1, 2, 3, 4, 5};
    // A search: the ranked item numbers, best match first; the others are not in the list.
    QTest::newRow("search") << ViewSetUp([](platform::View& v) {
        v.setSequence({4, 2, 5});
    }) << QList<int>{4, 2, 5};
    // A click on "Price": by price, equal prices by item number.
    QTest::newRow("by price") << ViewSetUp([](platform::View& v) {
        v.setOrder(platform::Order::byFields({{F::PRICE, false}}));
    }) << QList<int>{2, 5, 3, 1, 4};
    QTest::newRow("a filter") << ViewSetUp([](platform::View& v) {
        v.setFilter(platform::Filter::fieldEquals(F::TYPE, QStringLiteral("scope")));
    }) << QList<int>{4};
    // An item at 0 has an empty price cell and still counts; so does a total of 0.
    QTest::newRow("a search finding only the free item")
        << ViewSetUp([](platform::View& v) { v.setSequence({2}); }) << QList<int>{2};
}

void TestExportLogToExcel::rowsFollowTheView() {
    QFETCH(ViewSetUp, setUp);
    QFETCH(QList<int>, itemNumbers);
    ListFixture list(kItems);
    QVERIFY(list.ok);
    setUp(*list.view);
    ScriptedDialogs dialogs;
    dialogs.answer(platform::button::No);
    SaveAsAnswer saveAs(m_folder->file(QStringLiteral("list.xlsx")));
    list.run();

    QList<Item> rows;
    for (int n : itemNumbers)
        rows << kItems[n - 1];
    const QString path = m_folder->file(QStringLiteral("list.xlsx"));
    compareSheet(path, sheetOf(englishTexts(), QStringLiteral("12/18/26 - 14:05"), rows));
    // The price column is a number column with two decimals, aligned right; the text columns left.
    const xlsxpeek::Sheet sheet = xlsxpeek::readSheet(path, QStringLiteral("Sheet 1"));
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].priceHundredths != 0)
            QCOMPARE(
                xlsxpeek::style(path, sheet.cells.value(QStringLiteral("I%1").arg(r + 4)).style).numFmtId, 4);
    for (const xlsxpeek::Column& col : sheet.cols) {
        if (!col.hasStyle)
            continue;
        const QString horizontal = xlsxpeek::style(path, col.style).horizontal;
        QCOMPARE(horizontal, col.min == 9 ? QStringLiteral("right") : QStringLiteral("left"));
    }
}

void TestExportLogToExcel::cancelledSaveAs_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    // The prefix is the program's and is translated; the library's word is not.
    QTest::newRow("English") << QStringLiteral("English") << QStringLiteral("Error exporting: Cancelled");
    QTest::newRow("Spanish") << QStringLiteral("Spanish") << QStringLiteral("Error exportando: Cancelled");
}

void TestExportLogToExcel::cancelledSaveAs() {
    QFETCH(QString, language);
    QFETCH(QString, text);
    Language = language;
    ListFixture list(kItems);
    QVERIFY(list.ok);
    ScriptedDialogs dialogs;
    SaveAsAnswer saveAs({});
    list.run();

    QCOMPARE(saveAs.dialogsSeen(), 1);
    QCOMPARE(dialogs.messages().size(), 1);
    const platform::MessageRequest m = dialogs.messages().first().message;
    QCOMPARE(m.text, text);
    // No caption, icon or buttons of its own.
    QCOMPARE(m.title, QString());
    QCOMPARE(m.icon, platform::MessageIcon::None);
    QCOMPARE(m.buttons, platform::button::Ok);
    QCOMPARE(QDir(m_folder->path()).entryList({QStringLiteral("*.xlsx")}, QDir::Files), QStringList());
}

void TestExportLogToExcel::successOffersToOpen_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("typed");   // the name typed into the Save-As dialog
    QTest::addColumn<QString>("written"); // the file written
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes; .xlsx added") << QStringLiteral("English") << QStringLiteral("guns")
                                      << QStringLiteral("guns.xlsx") << platform::button::Yes;
    QTest::newRow("No") << QStringLiteral("English") << QStringLiteral("guns") << QStringLiteral("guns.xlsx")
                        << platform::button::No;
    QTest::newRow("Yes; the extension typed") << QStringLiteral("English") << QStringLiteral("Guns 2026.XLSX")
                                              << QStringLiteral("Guns 2026.XLSX") << platform::button::Yes;
    // A "|" in the path is part of the name, not a line break.
    QTest::newRow("Yes; a bar in the name") << QStringLiteral("English") << QStringLiteral("safe | shelf")
                                            << QStringLiteral("safe | shelf.xlsx") << platform::button::Yes;
    QTest::newRow("Spanish, No") << QStringLiteral("Spanish") << QStringLiteral("armas")
                                 << QStringLiteral("armas.xlsx") << platform::button::No;
}

void TestExportLogToExcel::successOffersToOpen() {
    QFETCH(QString, language);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(int, answer);
    Language = language;
    testsupport::FakeShellCommands shell(m_folder->path(), {});
    const QString query = writeNotingQuery(m_folder->path());
    QVERIFY(!query.isEmpty());
    platform::os::setShellCommands({shell.opener(), query});
    ListFixture list(kItems);
    QVERIFY(list.ok);
    ScriptedDialogs dialogs;
    dialogs.answer(answer);
    SaveAsAnswer saveAs(m_folder->file(typed));
    list.run();

    const QString path = m_folder->file(written);
    QVERIFY(QFile::exists(path));
    QCOMPARE(dialogs.messages().size(), 1);
    const platform::MessageRequest m = dialogs.messages().first().message;
    QCOMPARE(m.text, language == QLatin1String("English")
                         ? question(path)
                         : QStringLiteral("Archivo: ") + path +
                               QStringLiteral(" fué creado. \nDesea abrirlo ahora?"));
    QCOMPARE(m.title, QStringLiteral("Question")); // not translated
    QCOMPARE(m.icon, platform::MessageIcon::Question);
    QCOMPARE(m.buttons, platform::button::Yes | platform::button::No);
    QCOMPARE(m.defaultButton, platform::button::Yes);

    const QString queried = m_folder->file(QStringLiteral("queried"));
    if (answer == platform::button::Yes) {
        // The path is the opener's one argument, as it stands: no shell, no quoting.
        QCOMPARE(shell.openedArguments(), QStringList{path});
    } else {
        QVERIFY(!QFile::exists(queried)); // no open was begun
        QVERIFY(!shell.opened());
    }
}

// The title holds the date and time at which the command built it, not those of the save, which may
// come on another day.
void TestExportLogToExcel::titleCarriesTheTimeOfBuilding() {
    platform::clock().setFixed(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 40)));
    ListFixture list({kItems[0]});
    QVERIFY(list.ok);
    ScriptedDialogs dialogs;
    dialogs.answer(platform::button::No);
    SaveAsAnswer saveAs(m_folder->file(QStringLiteral("late")),
                        [] { platform::clock().setFixed(QDateTime(QDate(2027, 1, 1), QTime(0, 1))); });
    list.run();

    QCOMPARE(saveAs.dialogsSeen(), 1);
    const xlsxpeek::Sheet sheet =
        xlsxpeek::readSheet(m_folder->file(QStringLiteral("late.xlsx")), QStringLiteral("Sheet 1"));
    QCOMPARE(sheet.cells.value(QStringLiteral("B1")).value,
             QStringLiteral("Inventory List - 12/31/26 - 23:59"));
}

// The group and the queues are one for the process: an export begun while another waits in its
// Save-As dialog must not refill them under it. It is refused, asks nothing, and the first export
// writes its own rows; once that is over, exporting works again.
void TestExportLogToExcel::secondExportWhileOneRunsIsRefused() {
    // Two lists over one database, each showing the items of its own search.
    ListFixture first(kItems);
    QVERIFY(first.ok);
    first.view->setSequence({1, 3});
    ListFixture second({});
    QVERIFY(second.ok);
    second.view->setSequence({4});
    ScriptedDialogs dialogs;
    dialogs.answer(platform::button::No);
    int questionsBefore = -1;
    int questionsAfter = -1;
    std::optional<SaveAsAnswer> saveAs;
    std::optional<SaveAsAnswer> secondSaveAs;
    saveAs.emplace(m_folder->file(QStringLiteral("first")), [&] {
        // Should the second export ask after all, its dialog is cancelled, not left waiting.
        secondSaveAs.emplace(QString());
        secondSaveAs->ignore(saveAs->first());
        questionsBefore = int(dialogs.asked().size());
        second.run();
        questionsAfter = int(dialogs.asked().size());
    });
    first.run();

    QCOMPARE(saveAs->dialogsSeen(), 1);
    QVERIFY(secondSaveAs);
    QCOMPARE(secondSaveAs->dialogsSeen(), 0);
    QCOMPARE(questionsAfter, questionsBefore);
    compareSheet(m_folder->file(QStringLiteral("first.xlsx")),
                 sheetOf(englishTexts(), QStringLiteral("12/18/26 - 14:05"), {kItems[0], kItems[2]}));
    QCOMPARE(dialogs.messages().size(), 1);
    QCOMPARE(dialogs.messages().first().message.text, question(m_folder->file(QStringLiteral("first.xlsx"))));

    saveAs.reset();
    secondSaveAs.reset();
    dialogs.answer(platform::button::No);
    SaveAsAnswer again(m_folder->file(QStringLiteral("second")));
    second.run();
    QCOMPARE(again.dialogsSeen(), 1);
    compareSheet(m_folder->file(QStringLiteral("second.xlsx")),
                 sheetOf(englishTexts(), QStringLiteral("12/18/26 - 14:05"), {kItems[3]}));
}

QTEST_MAIN(TestExportLogToExcel)
#include "TestExportLogToExcel.moc"
