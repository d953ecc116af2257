// The inventory report over a small database: the bands each item prints, photographs fitted into
// their frame, the titles in the language of the run, the progress window's place, the preview,
// Cancel and the pages written to a PDF file.

#include "dictionary/Dictionary.h"
#include "inventory/PrintLog.h"
#include "platform/report/PageView.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportManager.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/DayNumber.h"
#include "platform/runtime/Levels.h"
#include "resources/Resources.h"
#include "shell/Globals.h"
#include "shell/Items.h"
#include "tests/dictionary/DictionaryFixture.h"
#include "tests/support/ContextRun.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>

using platform::PlacedBand;
using platform::PlacedItem;
using platform::ReportDocument;
using platform::ReportManager;
using platform::ReportPage;
using testsupport::TestContext;

namespace {

// Test data for one inventory item with its child rows. The tests fill it by position as {type,
// notes, photos} and leave the other fields at their defaults, so those three must stay first and
// in this order.
struct Item {
    QString type;
    QStringList notes;
    QList<QSize> photos; // natural sizes in thousandths of an inch; an empty size is an empty BLOB
    QString make = QStringLiteral("Marlin");
    QString model = QStringLiteral("336");
    QString color = QStringLiteral("Blue");
    QString caliber = QStringLiteral("30-30 Win");
    QString store = QStringLiteral("Gander Mountain");
    QString owner = QStringLiteral("Initials under the grip");
    QString serial = QStringLiteral("MR12345");
    qint64 priceHundredths = 49999;
    QDate bought = QDate(2020, 3, 4);
};

// A PNG whose natural size at its 100 dots per inch is size, in thousandths of an inch.
QByteArray photoBytes(const QSize& size) {
    // QSize() is -1 by -1 and counts as empty, so it gives an empty byte array, which addItem
    // stores as a photograph row without a picture.
    if (size.isEmpty())
        return {};
    // Thousandths of an inch divided by 10 are pixels at 100 dots per inch: 5000 x 1000 becomes an
    // image of 500 x 100 pixels, which is 5 inches by 1.
    QImage image(size / 10, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 150));
    // 100 dots per inch are 3937 dots per metre, the unit PNG stores. Without these two calls the
    // image would keep Qt's default resolution, and its natural size would no longer be the size
    // passed in.
    image.setDotsPerMeterX(3937);
    image.setDotsPerMeterY(3937);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Inserts the item's row first, then its notes and photographs, which carry the new row's ID in
// LOG_ID. It returns that ID, or -1 at the first insert that fails; rows already inserted are not
// taken back here. The tables must be open, which addItems sees to.
int addItem(dictionary::Tables& t, const Item& item) {
    if (t.Access_LogData->primeRecord() != platform::level::Benign)
        return -1;
    // A reference to the table's one record buffer, not a copy: the assignments below fill what
    // insert() writes, so they have to come after primeRecord() and before insert().
    dictionary::LogDataRecord& r = t.LogData.record;
    r.BUYDATE = platform::dayNumberFromDate(item.bought);
    r.TYPE = item.type;
    r.MAKE = item.make;
    r.MODEL = item.model;
    r.COLOR = item.color;
    r.CALIBER = item.caliber;
    r.BOUGHTWHERE = item.store;
    r.OWNERAPPLIEDINDENTIFIERS = item.owner;
    r.SERIAL = item.serial;
    r.PRICE = platform::Decimal::fromHundredths(item.priceHundredths);
    if (t.Access_LogData->insert() != platform::level::Benign)
        return -1;
    // Kept in a local because both loops below need it to link their rows to this item.
    const int id = r.ID.get();
    for (const QString& note : item.notes) {
        t.Access_LogDataNotes->primeRecord();
        t.LogDataNotes.record.LOG_ID = id;
        t.LogDataNotes.record.NOTE = note;
        if (t.Access_LogDataNotes->insert() != platform::level::Benign)
            return -1;
    }
    for (const QSize& size : item.photos) {
        t.Access_LogDataImages->primeRecord();
        t.LogDataImages.record.LOG_ID = id;
        t.LogDataImages.record.FILENAME = QStringLiteral("photo.png");
        t.LogDataImages.record.IMG = photoBytes(size);
        if (t.Access_LogDataImages->insert() != platform::level::Benign)
            return -1;
    }
    return id;
}

// Puts the items in the database through the thread's managers.
bool addItems(dictionary::Tables& t, const QList<Item>& items) {
    if (t.Relate_LogData->open() != platform::level::Benign)
        return false;
    bool ok = true;
    // The call stands to the left of && on purpose: the remaining items are still inserted after
    // one has failed, while ok, once false, stays false. The close below is reached either way.
    for (const Item& item : items)
        ok = addItem(t, item) > 0 && ok;
    t.Relate_LogData->close();
    return ok;
}

// What a test keeps of a run. The response is -1 until the run has returned, and the document
// stays empty if the finished callback is never called.
struct Outcome {
    int response = -1;
    ReportDocument document;
};

// Runs the report on ctx with its pages written to pdf instead of the preview; during lets a test
// act once init has set the run up.
Outcome runToPdf(platform::ThreadContext& ctx, const QString& pdf,
                 const std::function<void(ReportManager&)>& during = {}) {
    // The callbacks below capture this local, pdf and during by reference, so they may be called
    // only while this function is running.
    Outcome out;
    PrintLogWatch& watch = printLogWatch(ctx);
    watch.initialised = [&](ReportManager& manager) {
        // The preview is switched off and the file named before during is called, so a test's
        // callback finds both settings made and can still change them.
        manager.SKIPPREVIEW = true;
        manager.setOutputFileName(pdf);
        if (during)
            during(manager);
    };
    watch.finished = [&](const ReportDocument& document) { out.document = document; };
    testsupport::inFiber([&ctx] { PrintLog(ctx); }, &ctx);
    // Drops both callbacks before the locals they refer to go out of scope. A later run on the
    // same context would otherwise call into a dead stack frame.
    watch = {};
    out.response = ctx.ThreadResponse;
    return out;
}

// Header and footer come with the page rather than with an item. Leaving them out lets detailBands
// list the same names however the items fall on the pages.
bool isPageBand(const PlacedBand& band) {
    return band.name == QStringLiteral("?HEADER") || band.name == QStringLiteral("?FOOTER");
}

QStringList detailBands(const ReportDocument& doc) {
    QStringList names;
    for (const ReportPage& page : doc.pages())
        for (const PlacedBand& band : page.bands)
            if (!isPageBand(band))
                names << band.name;
    return names;
}

// Collects the matching bands in page order, and within a page in the order they were placed. The
// pointers lead into doc, so the document must outlive the result; the tests keep it in their
// local Outcome. With no such band the result is empty.
std::vector<const PlacedBand*> bandsNamed(const ReportDocument& doc, const QString& name) {
    std::vector<const PlacedBand*> out;
    for (const ReportPage& page : doc.pages())
        for (const PlacedBand& band : page.bands)
            if (band.name == name)
                out.push_back(&band);
    return out;
}

// A control that was not printed gives a marker with its name instead of an empty string. A test
// that expects empty text, such as the date of an item without one, therefore fails if the control
// is missing altogether.
QString text(const PlacedBand& band, const QString& control) {
    const PlacedItem* item = band.item(control);
    return item ? item->text : QStringLiteral("<missing %1>").arg(control);
}

// The text of a note band: its wrapped lines joined again.
QString noteText(const PlacedBand& band) {
    QStringList lines;
    for (const PlacedItem* line : band.itemsOf(QStringLiteral("?LOGN:NOTE")))
        lines << line->text;
    return lines.join(QLatin1Char(' '));
}

// Gives one entry for each photograph band. A band without an image adds an empty QSize instead of
// being passed over, so it shows up as a mismatch against the expected list.
QList<QSize> photoSizes(const ReportDocument& doc) {
    QList<QSize> sizes;
    for (const PlacedBand* band : bandsNamed(doc, QStringLiteral("?DETAIL1"))) {
        const PlacedItem* image = band->item(QStringLiteral("?IMAGE1"));
        sizes << (image ? image->rect.size() : QSize());
    }
    return sizes;
}

// Counts the page objects in the file's raw bytes, which works only while those objects are
// written uncompressed. A file that cannot be opened gives -1, which no page count can equal.
int countPdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The lookahead keeps out /Type /Pages, the nodes of the page tree, which would otherwise be
    // counted as pages.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    // Latin-1 turns each byte into exactly one character, so binary streams in the file cannot
    // upset the decoding.
    return int(QString::fromLatin1(f.readAll()).count(page));
}

// The report title, then the column titles from left to right, which is not the order of their
// numbers: ?HEADERTITLE:9 is the fifth column and ?HEADERTITLE:7 the ninth. The lists in
// titlesFollowTheLanguage_data are matched to this one by position, so a change here needs the
// same change there.
const QStringList kTitleControls = {
    QStringLiteral("?REPORTTITLE"),    QStringLiteral("?HEADERTITLE:1"),  QStringLiteral("?HEADERTITLE:2"),
    QStringLiteral("?HEADERTITLE:3"),  QStringLiteral("?HEADERTITLE:4"),  QStringLiteral("?HEADERTITLE:9"),
    QStringLiteral("?HEADERTITLE:10"), QStringLiteral("?HEADERTITLE:11"), QStringLiteral("?HEADERTITLE:12"),
    QStringLiteral("?HEADERTITLE:7"),  QStringLiteral("?HEADERTITLE:8"),
};

} // namespace

// Qt Test finds the tests as private slots and calls init and cleanup around each one, and around
// each row of those that have a _data slot. A run therefore never sees the settings file of an
// earlier test or row.
class TestPrintLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void eachItemPrintsItsLineAndItsNotes();
    void photographsFitTheirFrame_data();
    void photographsFitTheirFrame();
    void anEmptyPhotographPrintsNothing();
    void titlesFollowTheLanguage_data();
    void titlesFollowTheLanguage();
    void progressWindowReopensWhereItWasLeft();
    void previewShowsThePagesMaximised();
    void cancelEndsTheRun();
    void pdfHasEveryPage_data();
    void pdfHasEveryPage();

private:
    // Owned through a pointer so that init can make a new folder for each test and cleanup can
    // remove it at a chosen moment, after the settings have been closed.
    std::unique_ptr<testsupport::TempFolder> m_folder;
};

void TestPrintLog::initTestCase() {
    testsupport::installThreadHandlers();
    DatabaseOwner = QStringLiteral("sqlite.db");
    AppTranslator.addTranslation(ITEMS);
}

// The folder has to exist before AppIni is opened, because the settings file lies in it.
void TestPrintLog::init() {
    m_folder = std::make_unique<testsupport::TempFolder>();
    AppIni.init(m_folder->file(QString::fromLatin1(SettingsFileName)));
    Language = QStringLiteral("English");
    // The footer prints the current date and time. With the clock held at 18 December 2026, 14:05,
    // the first test can compare both stamps exactly.
    platform::clock().setFixed(QDateTime(QDate(2026, 12, 18), QTime(14, 5)));
}

void TestPrintLog::cleanup() {
    platform::clock().clearFixed();
    Language = QStringLiteral("English");
    // The settings are let go before the folder that holds their file is deleted in the next line.
    AppIni.kill();
    m_folder.reset();
}

// Prints three items that differ in what they leave out: the rifle has no notes, the pistol has a
// blank one between two real ones, and the holster has an empty note and no purchase date. Bands,
// texts, column positions and the clean end of the run are then checked on the same document.
void TestPrintLog::eachItemPrintsItsLineAndItsNotes() {
    TestContext c;
    dictionary::Tables& t = c.t();
    Item rifle{QStringLiteral("Rifle"), {}, {}};
    Item pistol{QStringLiteral("Pistol"),
                {QStringLiteral("Cleaned and oiled"), QStringLiteral("     "), QStringLiteral("New sights")},
                {}};
    // 123456750 hundredths are 1,234,567.50, large enough to need two thousands separators in the
    // printed price.
    pistol.priceHundredths = 123456750;
    pistol.bought = QDate(2021, 11, 30);
    Item accessory{QStringLiteral("Holster"), {QString()}, {}}; // a note with nothing in it
    accessory.bought = QDate();
    QVERIFY(addItems(t, {rifle, pistol, accessory}));

    // Stands for a request left over from before the run. By the time the callback reads it, the
    // run must have set it to 0.
    c.ctx().ThreadRequest = platform::request::Change;
    // These values exist only during the run, so the callback copies them out and they are
    // compared afterwards. A failing QCOMPARE inside the callback would return from the callback
    // alone and let the test go on.
    QStringList namesDuringRun;
    int requestDuringRun = -1;
    const Outcome run = runToPdf(c.ctx(), m_folder->file(QStringLiteral("report.pdf")), [&](ReportManager&) {
        namesDuringRun = AppErrors.procedureNames();
        requestDuringRun = c.ctx().ThreadRequest;
    });
    QCOMPARE(run.response, int(platform::response::Completed));
    QCOMPARE(requestDuringRun, 0);
    QVERIFY(namesDuringRun.contains(QStringLiteral("PrintLog")));
    QVERIFY(!AppErrors.procedureNames().contains(QStringLiteral("PrintLog")));
    // What the run opened it must also have closed, in the item table and in both child tables.
    QCOMPARE(t.Access_LogData->openCount, 0);
    QCOMPARE(t.Access_LogDataNotes->openCount, 0);
    QCOMPARE(t.Access_LogDataImages->openCount, 0);

    // In the order of LOG:ID, which is not the order of their types.
    QCOMPARE(detailBands(run.document),
             (QStringList{"?DETAIL", "?DETAIL", "?DETAIL2", "?DETAIL2", "?DETAIL"}));
    const auto lines = bandsNamed(run.document, QStringLiteral("?DETAIL"));
    QCOMPARE(text(*lines[0], QStringLiteral("?LOG:TYPE")), QStringLiteral("Rifle"));
    QCOMPARE(text(*lines[1], QStringLiteral("?LOG:TYPE")), QStringLiteral("Pistol"));
    QCOMPARE(text(*lines[2], QStringLiteral("?LOG:TYPE")), QStringLiteral("Holster"));
    const PlacedBand& first = *lines[0];
    QCOMPARE(text(first, QStringLiteral("?LOG:BUYDATE")),
             platform::formatDate(platform::dayNumberFromDate(QDate(2020, 3, 4)), QStringLiteral("@d17")));
    QCOMPARE(text(first, QStringLiteral("?LOG:MAKE")), QStringLiteral("Marlin"));
    QCOMPARE(text(first, QStringLiteral("?LOG:MODEL")), QStringLiteral("336"));
    QCOMPARE(text(first, QStringLiteral("?LOG:COLOR")), QStringLiteral("Blue"));
    QCOMPARE(text(first, QStringLiteral("?LOG:CALIBER")), QStringLiteral("30-30 Win"));
    QCOMPARE(text(first, QStringLiteral("?LOG:BOUGHTWHERE")), QStringLiteral("Gander Mountain"));
    QCOMPARE(text(first, QStringLiteral("?LOG:OWNERAPPLIEDINDENTIFIERS")),
             QStringLiteral("Initials under the grip"));
    QCOMPARE(text(first, QStringLiteral("?LOG:SERIAL")), QStringLiteral("MR12345"));
    QCOMPARE(text(first, QStringLiteral("?LOG:PRICE")), QStringLiteral("499.99"));
    QCOMPARE(text(*lines[1], QStringLiteral("?LOG:PRICE")), QStringLiteral("1,234,567.50"));
    QCOMPARE(text(*lines[2], QStringLiteral("?LOG:BUYDATE")), QString());

    // The pistol has three notes but prints two: the one of five spaces gets no band, so notes[1]
    // is the third note stored. The holster's empty note prints none either, which is why its
    // ?DETAIL is the last band in the list above.
    const auto notes = bandsNamed(run.document, QStringLiteral("?DETAIL2"));
    QCOMPARE(noteText(*notes[0]), QStringLiteral("Cleaned and oiled"));
    QCOMPARE(noteText(*notes[1]), QStringLiteral("New sights"));
    // Item rectangles are measured on the page, so the band's own left edge is taken off to get
    // the indent within the band, in thousandths of an inch.
    QCOMPARE(notes[0]->item(QStringLiteral("?LOGN:NOTE"))->rect.left() - notes[0]->rect.left(), 292);

    // Left to right the column titles, and each field under its own title.
    const PlacedBand& header = *bandsNamed(run.document, QStringLiteral("?HEADER")).front();
    struct Column {
        QString title;
        QString field;
    };
    const QList<Column> columns = {
        {"Buy Date", "?LOG:BUYDATE"},
        {"Type", "?LOG:TYPE"},
        {"Make", "?LOG:MAKE"},
        {"Model", "?LOG:MODEL"},
        {"Color", "?LOG:COLOR"},
        {"Size / Caliber", "?LOG:CALIBER"},
        {"Store Purchased", "?LOG:BOUGHTWHERE"},
        {"Owner Applied Identifiers", "?LOG:OWNERAPPLIEDINDENTIFIERS"},
        {"Serial #", "?LOG:SERIAL"},
        {"Purchase $", "?LOG:PRICE"},
    };
    // The left edge of the previous title. Each title must lie strictly to the right of it, so two
    // columns at the same place fail as well; -1 lets the first title start at 0.
    int left = -1;
    for (const Column& column : columns) {
        // Titles are looked up by their printed text, so this loop depends on init having set the
        // language to English.
        const PlacedItem* title = nullptr;
        for (const PlacedItem& item : header.items)
            if (item.kind == PlacedItem::Kind::Text && item.text == column.title)
                title = &item;
        QVERIFY2(title, qPrintable(column.title));
        QVERIFY2(title->rect.left() > left, qPrintable(column.title));
        left = title->rect.left();
        const PlacedItem* field = first.item(column.field);
        QVERIFY(field);
        // Equal left edge and equal width together put the field exactly in its title's column.
        QCOMPARE(field->rect.left(), title->rect.left());
        QCOMPARE(field->rect.width(), title->rect.width());
        QCOMPARE(field->font.family(), QStringLiteral("Arial"));
    }
    QCOMPARE(text(header, QStringLiteral("?REPORTTITLE")), QStringLiteral("Inventory List Report"));
    QCOMPARE(lines[0]->rect.height(), 312);

    const PlacedBand& footer = *bandsNamed(run.document, QStringLiteral("?FOOTER")).front();
    QCOMPARE(text(footer, QStringLiteral("?REPORTDATEPROMPT:2")), QStringLiteral("Date:"));
    QCOMPARE(text(footer, QStringLiteral("?REPORTDATESTAMP:2")),
             platform::formatDate(platform::dayNumberFromDate(QDate(2026, 12, 18)), QStringLiteral("@d17")));
    QCOMPARE(text(footer, QStringLiteral("?REPORTTIMEPROMPT:2")), QStringLiteral("Time:"));
    QCOMPARE(text(footer, QStringLiteral("?REPORTTIMESTAMP:2")),
             platform::formatTime(platform::timeValueFromTime(QTime(14, 5)), QStringLiteral("@T7")));
    QCOMPARE(text(footer, QStringLiteral("?PAGECOUNT:2")), QStringLiteral("Page 1"));
}

// The expected sizes follow from a frame of 2500 x 2000. The smaller of the two ratios scales both
// sides: for 3000 x 3000 they are 2500/3000 and 2000/3000, so the height decides and the result is
// 2000 x 2000. For 5000 x 1000 the width decides and halves both sides. A photograph that already
// fits keeps its size and is not enlarged.
void TestPrintLog::photographsFitTheirFrame_data() {
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("printed");
    QTest::newRow("wide") << QSize(5000, 1000) << QSize(2500, 500);
    QTest::newRow("tall") << QSize(1000, 4000) << QSize(500, 2000);
    QTest::newRow("square wider than the frame") << QSize(3000, 3000) << QSize(2000, 2000);
    QTest::newRow("inside the frame") << QSize(2000, 1500) << QSize(2000, 1500);
}

void TestPrintLog::photographsFitTheirFrame() {
    QFETCH(QSize, natural);
    QFETCH(QSize, printed);
    TestContext c;
    QVERIFY(addItems(c.t(), {{QStringLiteral("Rifle"), {}, {natural}}}));
    const Outcome run = runToPdf(c.ctx(), m_folder->file(QStringLiteral("report.pdf")));
    QCOMPARE(run.response, int(platform::response::Completed));
    QCOMPARE(photoSizes(run.document), QList<QSize>{printed});
    const PlacedBand& band = *bandsNamed(run.document, QStringLiteral("?DETAIL1")).front();
    // The picture starts at the same point of the band whatever its size; a smaller one is not
    // centred in the frame.
    QCOMPARE(band.item(QStringLiteral("?IMAGE1"))->rect.topLeft() - band.rect.topLeft(), QPoint(10, 31));
    // The band keeps its full height even for the wide photograph, which prints only 500 high.
    QCOMPARE(band.rect.height(), 2094);
}

// An empty photograph must leave out the whole band, not print one without an image. The pistol's
// three photographs therefore give two ?DETAIL1 bands, and the rifle, whose only photograph is
// empty, gives none.
void TestPrintLog::anEmptyPhotographPrintsNothing() {
    TestContext c;
    QVERIFY(
        addItems(c.t(), {
                            {QStringLiteral("Rifle"), {}, {QSize()}},
                            {QStringLiteral("Pistol"), {}, {QSize(5000, 1000), QSize(), QSize(1000, 4000)}},
                            {QStringLiteral("Scope"), {}, {}},
                        }));
    const Outcome run = runToPdf(c.ctx(), m_folder->file(QStringLiteral("report.pdf")));
    QCOMPARE(run.response, int(platform::response::Completed));
    // The scope prints no photograph of the pistol's.
    QCOMPARE(detailBands(run.document),
             (QStringList{"?DETAIL", "?DETAIL", "?DETAIL1", "?DETAIL1", "?DETAIL"}));
    QCOMPARE(photoSizes(run.document), (QList<QSize>{{2500, 500}, {500, 2000}}));
}

void TestPrintLog::titlesFollowTheLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("titles"); // in the order of kTitleControls
    QTest::newRow("English") << QStringLiteral("English")
                             << QStringList{"Inventory List Report",
                                            "Buy Date",
                                            "Type",
                                            "Make",
                                            "Model",
                                            "Color",
                                            "Size / Caliber",
                                            "Store Purchased",
                                            "Owner Applied Identifiers",
                                            "Serial #",
                                            "Purchase $"};
    QTest::newRow("Spanish") << QStringLiteral("Spanish")
                             << QStringList{QStringLiteral("Listado del Inventario"),
                                            QStringLiteral("Fecha Comp."),
                                            QStringLiteral("Tipo"),
                                            QStringLiteral("Marca"),
                                            QStringLiteral("Modelo"),
                                            QStringLiteral("Color"),
                                            QStringLiteral("Tamaño / Calibre"),
                                            QStringLiteral("Tiendas"),
                                            QStringLiteral("Marcas del Propietario"),
                                            QStringLiteral("Número de Serie"),
                                            QStringLiteral("Precio C.")};
}

void TestPrintLog::titlesFollowTheLanguage() {
    QFETCH(QString, language);
    QFETCH(QStringList, titles);
    // Has to be set before the run, which takes its titles from it. cleanup puts English back,
    // even when a check below fails.
    Language = language;
    TestContext c;
    // A field's value is the owner's own text, never translated.
    QVERIFY(addItems(c.t(), {{QStringLiteral("Type"), {QStringLiteral("Make")}, {}}}));
    const Outcome run = runToPdf(c.ctx(), m_folder->file(QStringLiteral("report.pdf")));
    QCOMPARE(run.response, int(platform::response::Completed));
    const PlacedBand& header = *bandsNamed(run.document, QStringLiteral("?HEADER")).front();
    QStringList shown;
    for (const QString& control : kTitleControls) {
        const PlacedItem* title = header.item(control);
        QVERIFY2(title, qPrintable(control));
        shown << title->text;
        // A title is cut at its column's rules: each must have room for its title.
        QVERIFY2(QFontMetricsF(title->font).horizontalAdvance(title->text) <= title->rect.width(),
                 qPrintable(title->text));
    }
    // Compares number, order and text at once, since shown was filled in the order of
    // kTitleControls.
    QCOMPARE(shown, titles);
    // On the Spanish row the words Type and Make appear in the header as Tipo and Marca. Finding
    // them unchanged in the item's line and in its note shows that only the titles went through
    // the translation.
    QCOMPARE(text(*bandsNamed(run.document, QStringLiteral("?DETAIL")).front(), QStringLiteral("?LOG:TYPE")),
             QStringLiteral("Type"));
    QCOMPARE(noteText(*bandsNamed(run.document, QStringLiteral("?DETAIL2")).front()), QStringLiteral("Make"));
    const PlacedBand& footer = *bandsNamed(run.document, QStringLiteral("?FOOTER")).front();
    // The footer's words are expected in English on the Spanish row too.
    QCOMPARE(text(footer, QStringLiteral("?REPORTDATEPROMPT:2")), QStringLiteral("Date:"));
    QCOMPARE(text(footer, QStringLiteral("?PAGECOUNT:2")), QStringLiteral("Page 1"));
}

// Runs the report twice on the same context and settings. The first run's callback moves the
// progress window, the end of that run stores the place under PrintLog, and the second run must
// open the window there.
void TestPrintLog::progressWindowReopensWhereItWasLeft() {
    TestContext c;
    QVERIFY(addItems(c.t(), {{QStringLiteral("Rifle"), {}, {}}}));
    const QRect place(70, 80, 320, 140);
    bool shown = false;
    QString title;
    QStringList controls;
    // Starts with text in it so that the empty string expected later can only have come from the
    // window.
    QString userString = QStringLiteral("not emptied");
    QFont font;
    runToPdf(c.ctx(), m_folder->file(QStringLiteral("first.pdf")), [&](ReportManager& manager) {
        platform::ProgressWindow& progress = manager.progressWindow();
        shown = progress.isVisible();
        title = progress.windowTitle();
        font = progress.font();
        for (const char* name :
             {"?PROGRESS:THERMOMETER", "?PROGRESS:USERSTRING", "?PROGRESS:PCTTEXT", "?PROGRESS:CANCEL"})
            if (progress.findChild<QWidget*>(QString::fromLatin1(name)))
                controls << QString::fromLatin1(name);
        userString = progress.userString()->text();
        // Done last, after the window's first state has been read. The numbers are chosen to
        // differ from one another, so a mixed-up XPos and Height would show.
        progress.setGeometry(place);
    });
    QVERIFY(shown);
    QCOMPARE(title, QStringLiteral("Report LogData"));
    // Microsoft Sans Serif 8 where it is installed, the desktop's own family at 8 points otherwise.
    QCOMPARE(font.pointSize(), 8);
    QCOMPARE(font.family(), QFontDatabase::hasFamily(QStringLiteral("Microsoft Sans Serif"))
                                ? QStringLiteral("Microsoft Sans Serif")
                                : QApplication::font().family());
    QCOMPARE(controls.size(), 4);
    QCOMPARE(userString, QString());
    QCOMPARE(AppIni.fetch(QStringLiteral("PrintLog"), QStringLiteral("XPos")), QStringLiteral("70"));
    QCOMPARE(AppIni.fetch(QStringLiteral("PrintLog"), QStringLiteral("Height")), QStringLiteral("140"));

    QRect reopened;
    // The geometry is read as soon as the run is set up and nothing in this callback moves the
    // window, so it is the place the run itself restored.
    runToPdf(c.ctx(), m_folder->file(QStringLiteral("second.pdf")),
             [&](ReportManager& manager) { reopened = manager.progressWindow().geometry(); });
    QCOMPARE(reopened, place);
}

// Calls PrintLog directly, because runToPdf switches off the preview this test is about.
void TestPrintLog::previewShowsThePagesMaximised() {
    TestContext c;
    QVERIFY(addItems(c.t(), {{QStringLiteral("Rifle"), {}, {QSize(2000, 1500)}}}));
    // The checks on the preview run inside a slot. If the preview were never shown they would be
    // skipped in silence, so this flag is verified after the run.
    bool looked = false;
    QImage printIcon;
    PrintLogWatch& watch = printLogWatch(c.ctx());
    watch.initialised = [&](ReportManager& manager) {
        platform::PrintPreview* preview = manager.preview();
        // The preview is also the connection's context object, so the connection ends with it. The
        // locals captured by reference remain alive because this function waits for the run below.
        QObject::connect(preview, &platform::PrintPreview::shown, preview, [&looked, &printIcon, preview] {
            looked = true;
            QVERIFY(preview->isMaximized());
            QCOMPARE(preview->pages()->pageCount(), 1);
            QVERIFY(preview->action(QStringLiteral("?PREVIEW:ZOOMIN"))->isVisible());
            // QIcon has no comparison of its own, so both icons are drawn at 16 pixels and
            // compared as images.
            printIcon = preview->action(QStringLiteral("?PREVIEW:PRINT"))->icon().pixmap(16).toImage();
            // Closes the preview from within, as no user is there to do it; the run can then go on
            // to its end.
            preview->reject();
        });
    };
    testsupport::inFiber([&c] { PrintLog(c.ctx()); }, &c.ctx());
    // The callback refers to locals of this test, so it is removed as soon as the run is over.
    watch = {};
    QVERIFY(looked);
    QVERIFY(!printIcon.isNull());
    QCOMPARE(printIcon, kestrovaIcon(QStringLiteral("Icons\\printer.ico")).pixmap(16).toImage());
    QCOMPARE(int(c.ctx().ThreadResponse), int(platform::response::Completed));
    QCOMPARE(AppIni.fetch(QStringLiteral("PrintLog Preview"), QStringLiteral("Maximize")),
             QStringLiteral("Yes"));
}

void TestPrintLog::cancelEndsTheRun() {
    TestContext c;
    QVERIFY(addItems(c.t(), {{QStringLiteral("Rifle"), {}, {}}, {QStringLiteral("Pistol"), {}, {}}}));
    const QString pdf = m_folder->file(QStringLiteral("report.pdf"));
    const Outcome run = runToPdf(c.ctx(), pdf, [](ReportManager& manager) {
        QPushButton* cancel =
            manager.progressWindow().findChild<QPushButton*>(QStringLiteral("?PROGRESS:CANCEL"));
        QVERIFY(cancel);
        // The click is queued and not made here, so it arrives through the event loop once the
        // callback has returned and the run is under way. Because the button is the timer's
        // context, the click is dropped if the button is destroyed first.
        QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
    });
    QCOMPARE(run.response, int(platform::response::Cancelled));
    // A cancelled run must hand over no pages and leave no file behind, not even a partial one.
    QCOMPARE(run.document.pageCount(), 0);
    QVERIFY(!QFile::exists(pdf));
    // Cancelling has to close the table and leave the procedure just as a completed run does.
    QCOMPARE(c.t().Access_LogData->openCount, 0);
    QVERIFY(!AppErrors.procedureNames().contains(QStringLiteral("PrintLog")));
}

void TestPrintLog::pdfHasEveryPage_data() {
    QTest::addColumn<int>("items");
    QTest::newRow("no items: one page with its header and footer") << 0;
    QTest::newRow("many items with photographs") << 9;
}

// Compares three counts of the pages: those of the document, those found in the PDF file and the
// number printed in the last footer.
void TestPrintLog::pdfHasEveryPage() {
    QFETCH(int, items);
    TestContext c;
    QList<Item> list;
    for (int i = 0; i < items; ++i)
        list.append({QStringLiteral("Rifle %1").arg(i + 1),
                     {QStringLiteral("Note of item %1").arg(i + 1)},
                     {QSize(2000, 1500)}});
    QVERIFY(addItems(c.t(), list));
    const QString pdf = m_folder->file(QStringLiteral("report.pdf"));
    const Outcome run = runToPdf(c.ctx(), pdf);
    QCOMPARE(run.response, int(platform::response::Completed));
    QCOMPARE(int(bandsNamed(run.document, QStringLiteral("?DETAIL")).size()), items);
    // Nine photograph bands of 2094 and nine item lines of 312 already come to 21,654 thousandths,
    // over 21 inches, which no single letter or A4 sheet can hold. Without items the report still
    // prints one page.
    QVERIFY(items == 0 ? run.document.pageCount() == 1 : run.document.pageCount() > 1);
    QCOMPARE(countPdfPages(pdf), run.document.pageCount());
    const PlacedBand& lastFooter = *bandsNamed(run.document, QStringLiteral("?FOOTER")).back();
    // The last footer's number equals the page count only if numbering starts at 1 and goes up by
    // one with each page.
    QCOMPARE(text(lastFooter, QStringLiteral("?PAGECOUNT:2")),
             QStringLiteral("Page %1").arg(run.document.pageCount()));
}

// The tests open real windows, so they need the QApplication this macro creates. The .moc file is
// included below because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestPrintLog)
#include "TestPrintLog.moc"
