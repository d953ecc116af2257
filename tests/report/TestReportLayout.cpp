// Laying bands out into pages: growing text boxes, page breaks with header and footer on every
// page, pictures at the size the caller gave, control addressing and the PDF output.

#include "platform/image/PictureDecoder.h"
#include "platform/report/ReportComposer.h"
#include "tests/report/SampleReport.h"
#include "tests/support/TempFolder.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace platform;
using testsupport::SampleReport;

namespace {

// Keeps the order in which the bands lie in the page, which the tests rely on to find the header
// first and the footer last.
QStringList bandNames(const ReportPage& page) {
    QStringList names;
    for (const PlacedBand& b : page.bands)
        names << b.name;
    return names;
}

// Turns each run of blanks and line breaks into one space, so texts compare equal wherever they
// were wrapped.
QString words(const QString& text) {
    return text.simplified();
}

// Counts page objects in the raw bytes of the file, so it sees those that are written outside
// compressed streams. A file that cannot be opened gives -1, which no page count equals.
int countPdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = f.readAll();
    // "/Type /Page" but not "/Type /Pages".
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    // Latin-1 turns each byte into one character, so the binary parts of the file cannot upset the
    // search.
    return int(QString::fromLatin1(bytes).count(page));
}

} // namespace

// Each test builds its own SampleReport, so no state passes between tests. The report's bindings
// hold a pointer to that SampleReport, which therefore has to stay where it is while bands are
// printed.
class TestReportLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textBoxGrowsWithItsText_data();
    void textBoxGrowsWithItsText();
    void pageBreaks_data();
    void pageBreaks();
    void bandTallerThanAPageGoesOnItsOwnPage();
    void emptyReportHasOnePage();
    void picturesTakeTheSizeGiven_data();
    void picturesTakeTheSizeGiven();
    void picturesOnlyOfTheAdmittedFormats_data();
    void picturesOnlyOfTheAdmittedFormats();
    void naturalSizeFromTheHeaderAsDecoded_data();
    void naturalSizeFromTheHeaderAsDecoded();
    void controlsByNumberAndName();
    void pdfHasEveryPage();
    void pdfPicturesAtNoMoreThanPrintNeeds();
    void pageRangePrintsItsOwnPictures();
    void pdfToAFolderThatIsNotThere();
};

void TestReportLayout::textBoxGrowsWithItsText_data() {
    QTest::addColumn<QString>("text");
    // The exact number of lines, or -1 for "more than one" where the count depends on the font's
    // widths.
    QTest::addColumn<int>("lines");
    const QString longNote =
        QStringLiteral("The stock was refinished in 2019 and the action rebuilt by the maker. ")
            .repeated(14)
            .left(1023);
    QTest::newRow("empty keeps the band's height") << QString() << 0;
    QTest::newRow("one word") << QStringLiteral("Scratched") << 1;
    QTest::newRow("longest note wraps") << longNote << -1;
    // The pair \r\n counts as one break: three breaks make four lines, not five.
    QTest::newRow("line breaks of every kind") << QStringLiteral("one\ntwo\r\nthree\rfour") << 4;
    // With no blank to wrap at, the text has to be broken inside the word.
    QTest::newRow("word wider than the box") << QStringLiteral("x").repeated(400) << -1;
}

void TestReportLayout::textBoxGrowsWithItsText() {
    QFETCH(QString, text);
    QFETCH(int, lines);
    SampleReport s;
    ReportDocument doc;
    ReportComposer composer(s.report, doc);
    composer.begin();
    // Setting the note is enough: the ?NOTE box is bound to it and reads it when the band is
    // measured and again when it is printed.
    s.note = text;
    const ReportBand& band = *s.report.band(QStringLiteral("?DETAIL2"));
    // Measured before printing, so that the height announced can be compared with the height the
    // placed band really has.
    const int height = composer.bandHeight(band);
    QVERIFY(composer.printBand(band));
    composer.end();

    // Index 0 is the page header, so the first band printed is at 1.
    const PlacedBand& placed = doc.pages().at(0).bands.at(1);
    QCOMPARE(placed.name, QStringLiteral("?DETAIL2"));
    // Each line of the wrapped text is an item of its own under the box's name; an empty text
    // gives no items.
    const auto parts = placed.itemsOf(QStringLiteral("?NOTE"));
    if (lines >= 0)
        QCOMPARE(int(parts.size()), lines);
    else
        QVERIFY2(parts.size() > 1, "a long text wraps onto several lines");

    const QRect box = s.report.control(47)->geometry();
    QString joined;
    // Starting from the band's top makes the first turn of the loop check that the first line does
    // not stick out above the band.
    int bottom = placed.rect.top();
    for (const PlacedItem* part : parts) {
        QVERIFY(part->rect.top() >= bottom); // lines follow each other without overlapping
        bottom = part->rect.bottom();
        // Widths are measured with the item's own font in the units of the box; the one unit more
        // leaves room for rounding.
        QVERIFY(QFontMetricsF(part->font).horizontalAdvance(part->text) <= box.width() + 1);
        joined += part->text + QLatin1Char(' ');
    }
    // Texts with separators are compared word by word, as wrapping replaces blanks and breaks. The
    // others are compared after removing the spaces that the loop put between the pieces, so a
    // word broken over lines must come back whole.
    if (text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r')))
        QCOMPARE(words(joined), words(text)); // no word is lost or broken
    else
        QCOMPARE(joined.remove(QLatin1Char(' ')), text);

    // The band holds every line; with no text it keeps its own height.
    QCOMPARE(placed.rect.height(), height);
    // Without text the band has the 167 units it was defined with; otherwise its bottom lies at or
    // below that of its last line.
    if (parts.empty())
        QCOMPARE(height, band.height());
    else
        QVERIFY(placed.rect.bottom() >= parts.back()->rect.bottom());
    if (parts.size() > 1)
        QVERIFY(height > band.height());
}

void TestReportLayout::pageBreaks_data() {
    // The page is 8500 high with margins of 300, the header 650 and the footer 250: 7000 for
    // the detail bands. A picture band is 2094 high, so three fit on a page and a fourth does not.
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("lines"); // detail lines printed after the pictures
    QTest::addColumn<int>("pages");
    QTest::addColumn<QList<int>>("bandsPerPage"); // detail bands on each page
    QTest::newRow("one line") << 0 << 1 << 1 << QList<int>{1};
    QTest::newRow("three pictures fit") << 3 << 0 << 1 << QList<int>{3};
    // Four would need 4 * 2094 = 8376 of the 7000 units.
    QTest::newRow("fourth picture breaks") << 4 << 0 << 2 << QList<int>{3, 1};
    // 7000 - 3 * 2094 = 718 left: two lines of 312 still fit, a third does not.
    QTest::newRow("lines fill the rest") << 3 << 2 << 1 << QList<int>{5};
    // After three pictures and two lines, 6282 + 624 = 6906 units are used. The 94 left do not
    // hold a line of 312, so it opens page 2.
    QTest::newRow("line after the rest") << 3 << 3 << 2 << QList<int>{5, 1};
    // 22 lines take 6864 units and a 23rd would need 7176, so 50 lines fall into 22, 22 and 6.
    QTest::newRow("many lines") << 0 << 50 << 3 << QList<int>{22, 22, 6};
}

void TestReportLayout::pageBreaks() {
    QFETCH(int, pictures);
    QFETCH(int, lines);
    QFETCH(int, pages);
    QFETCH(QList<int>, bandsPerPage);
    SampleReport s;
    // The picture stays in the control, so one call serves all the picture bands printed below.
    s.picture().setImageData(testsupport::pictureBytes({2500, 2000}));
    ReportDocument doc;
    ReportComposer composer(s.report, doc);
    composer.begin();
    for (int i = 0; i < pictures; ++i)
        QVERIFY(composer.printBand(*s.report.band(48)));
    for (int i = 0; i < lines; ++i)
        QVERIFY(composer.printBand(*s.report.band(QStringLiteral("?DETAIL"))));
    composer.end();

    QCOMPARE(doc.pageCount(), pages);
    // The page's height less the bottom margin and the footer: 7950. It holds on a part-filled
    // last page too, as the footer stays at the foot.
    const int footerTop = 8500 - 300 - 250;
    for (int p = 0; p < pages; ++p) {
        const ReportPage& page = doc.pages()[std::size_t(p)];
        QCOMPARE(page.number, p + 1);
        const QStringList names = bandNames(page);
        QCOMPARE(names.first(), QStringLiteral("?HEADER"));
        QCOMPARE(names.last(), QStringLiteral("?FOOTER"));
        // The header and the footer are taken off the count.
        QCOMPARE(int(names.size()) - 2, bandsPerPage[p]);
        QCOMPARE(page.bands.front().rect.top(), 300);
        QCOMPARE(page.bands.back().rect.top(), footerTop);
        QCOMPARE(page.bands.back().item(QStringLiteral("?PAGECOUNT:2"))->text,
                 QStringLiteral("Page %1").arg(p + 1));
        // The detail area starts at 950, under the top margin and the header.
        int y = 300 + 650;
        // Runs over the detail bands alone. Writing b + 1 < size rather than b < size - 1 keeps
        // the unsigned arithmetic from wrapping on an empty page.
        for (std::size_t b = 1; b + 1 < page.bands.size(); ++b) {
            QCOMPARE(page.bands[b].rect.top(), y); // one after the other, from under the header
            QVERIFY(!page.bands[b].clip);
            y += page.bands[b].rect.height();
        }
        // With three pictures and two lines, y ends at 950 + 6906 = 7856, within the 7950 allowed.
        QVERIFY(y <= footerTop);
    }
}

void TestReportLayout::bandTallerThanAPageGoesOnItsOwnPage() {
    SampleReport s;
    ReportDocument doc;
    ReportComposer composer(s.report, doc);
    composer.begin();
    s.note = QStringLiteral("line\n").repeated(80); // far more than a page holds
    // This line takes up part of page 1, so the tall band after it has to start a new page. Two
    // tall bands in a row then show that they neither share a page nor leave an empty one between
    // them, and the last line that nothing is put below a cut band.
    QVERIFY(composer.printBand(*s.report.band(QStringLiteral("?DETAIL"))));
    QVERIFY(composer.printBand(*s.report.band(QStringLiteral("?DETAIL2"))));
    QVERIFY(composer.printBand(*s.report.band(QStringLiteral("?DETAIL2"))));
    QVERIFY(composer.printBand(*s.report.band(QStringLiteral("?DETAIL"))));
    composer.end();

    // One page for the first line, one for each tall band and one for the last line.
    QCOMPARE(doc.pageCount(), 4);
    for (int p : {1, 2}) {
        const PlacedBand& tall = doc.pages()[std::size_t(p)].bands.at(1);
        QCOMPARE(tall.name, QStringLiteral("?DETAIL2"));
        QVERIFY(tall.clip);
        // QRect::bottom() is the last unit inside the rectangle, hence the 1 added before
        // comparing with the footer's top.
        QCOMPARE(tall.clip->bottom() + 1, 8500 - 300 - 250); // cut where the footer starts
    }
    QCOMPARE(bandNames(doc.pages()[3]), (QStringList{"?HEADER", "?DETAIL", "?FOOTER"}));
}

void TestReportLayout::emptyReportHasOnePage() {
    SampleReport s;
    ReportDocument doc;
    ReportComposer composer(s.report, doc);
    // begin and end alone, with no band printed between them, must still give a page with its
    // header and footer.
    composer.begin();
    composer.end();
    QCOMPARE(doc.pageCount(), 1);
    QCOMPARE(bandNames(doc.pages()[0]), (QStringList{"?HEADER", "?FOOTER"}));
}

void TestReportLayout::picturesTakeTheSizeGiven_data() {
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("printed");
    // The width is over the limit: 2500 wide, and 1000 / 5000 * 2500 = 500 high.
    QTest::newRow("wide") << QSize(5000, 1000) << QSize(2500, 500);
    QTest::newRow("tall") << QSize(1000, 4000) << QSize(500, 2000);
    // Both limits apply in turn: the width brings it to 2500 by 2500, then the height to 2000 by
    // 2000.
    QTest::newRow("large square") << QSize(3000, 3000) << QSize(2000, 2000);
    QTest::newRow("fits already") << QSize(2000, 1500) << QSize(2000, 1500);
}

void TestReportLayout::picturesTakeTheSizeGiven() {
    QFETCH(QSize, natural);
    QFETCH(QSize, printed);
    SampleReport s;
    ReportControl& picture = s.picture();
    QVERIFY(picture.setImageData(testsupport::pictureBytes(natural)));
    // pictureBytes makes 500 by 100 pixels at 100 dots per inch for the wide row, which read back
    // as 5000 by 1000 thousandths of an inch.
    QCOMPARE(picture.naturalImageSize(), natural);
    // The caller fits the picture into the frame; the layout then has to use the size it is given
    // as it stands.
    picture.setSize(testsupport::fitPicture(picture.naturalImageSize()).width(),
                    testsupport::fitPicture(picture.naturalImageSize()).height());

    ReportDocument doc;
    ReportComposer composer(s.report, doc);
    composer.begin();
    // The same band is printed three times with the control shown, hidden and emptied. The first
    // copy must keep its picture through the later changes, so what is placed may not depend on
    // the control's state afterwards.
    composer.printBand(*s.report.band(48));
    picture.setVisible(false);
    composer.printBand(*s.report.band(48));
    picture.setVisible(true);
    picture.setText(QString()); // clears the picture
    composer.printBand(*s.report.band(48));
    composer.end();

    // Three bands of 2094 take 6282 of the 7000 units, so all of them are on the first page, at 1
    // to 3 behind the header.
    const auto& bands = doc.pages()[0].bands;
    const PlacedItem* shown = bands.at(1).item(QStringLiteral("?IMAGE1"));
    QVERIFY(shown);
    QCOMPARE(shown->rect.size(), printed);
    // The page's left margin plus the control's own offset across, and the band's top plus the
    // control's offset down.
    QCOMPARE(shown->rect.topLeft(), QPoint(300 + 10, bands.at(1).rect.top() + 31));
    const QImage kept = QImage::fromData(doc.pictureBytes(*shown));
    QVERIFY(!kept.isNull());
    // At 300 dots per inch a picture printed 2500 wide needs 2500 * 300 / 1000 = 750 pixels; the 1
    // added allows for rounding.
    QVERIFY(kept.width() <= printed.width() * 300 / 1000 + 1); // no more than print resolution
    QVERIFY(!bands.at(2).item(QStringLiteral("?IMAGE1")));     // hidden
    QVERIFY(!bands.at(3).item(QStringLiteral("?IMAGE1")));     // no picture
    QCOMPARE(bands.at(3).rect.height(), 2094);                 // the band prints all the same
    QVERIFY(!picture.setImageData(QByteArrayLiteral("not a picture")));
    QVERIFY(!picture.hasPicture());
}

void TestReportLayout::picturesOnlyOfTheAdmittedFormats_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("printed");
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    QByteArray ico;
    QBuffer buffer(&ico);
    buffer.open(QIODevice::WriteOnly);
    // Where Qt has no writer for icons the buffer stays empty, and the row is left out further
    // down.
    icon.save(&buffer, "ICO");
    QTest::newRow("PNG") << testsupport::pictureBytes({2000, 1500}) << true;
    // Four channels of 16 bits, which the PNG writer keeps, so the reader has to bring them down
    // to 8 bits.
    QImage deep(20, 15, QImage::Format_RGBA64);
    deep.fill(QColor(70, 110, 160));
    QByteArray png16;
    QBuffer deepBuffer(&png16);
    deepBuffer.open(QIODevice::WriteOnly);
    deep.save(&deepBuffer, "PNG");
    QTest::newRow("PNG of 16 bits a channel") << png16 << true;
    // An SVG would have its reader open whatever files it names; it never reaches a reader.
    QTest::newRow("SVG naming a local file")
        << QByteArray(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
               "width=\"10\" height=\"10\"><image xlink:href=\"file:///etc/hostname\" width=\"10\" "
               "height=\"10\"/></svg>")
        << false;
    if (!ico.isEmpty())
        QTest::newRow("icon") << ico << false;
    // The length is passed because the data holds zero bytes, and the array would otherwise end at
    // the first of them.
    QTest::newRow("GIF claiming 65535 x 65535")
        << QByteArray("GIF89a\xFF\xFF\xFF\xFF\0\0\0\x2C\0\0\0\0\xFF\xFF\xFF\xFF\0\x08\x02\x4C\x01\0\x3B", 29)
        << false;
}

void TestReportLayout::picturesOnlyOfTheAdmittedFormats() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, printed);
    SampleReport s;
    ReportControl& picture = s.picture();
    QCOMPARE(picture.setImageData(bytes), printed);
    // The return value and the state of the control have to agree: refused bytes leave no picture
    // behind.
    QCOMPARE(picture.hasPicture(), printed);
    if (printed) { // decoded in the 8-bit form that every printer and the preview take
        const QImage image = decodePicture(picture.picture());
        QVERIFY(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32);
    }
}

namespace {

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An empty result stands for a format that cannot be written here, which lets a caller leave
    // out its row.
    return image.save(&buffer, format) ? bytes : QByteArray();
}

QImage photo(int dotsPerMeter) {
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(120, 90, 60));
    // With 0 the image keeps whatever resolution QImage gives a new image.
    if (dotsPerMeter > 0) {
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
    }
    return image;
}

// The offset of a JPEG's JFIF segment (its marker), or -1.
qsizetype jfifAt(const QByteArray& jpeg) {
    // The length of 9 is passed because the pattern holds zero bytes. It covers the marker, the
    // segment's length and the name with its closing zero.
    const qsizetype at = jpeg.indexOf(QByteArray("\xFF\xE0\0\x10JFIF\0", 9));
    return at;
}

// The JPEG with its JFIF density unit and densities replaced.
QByteArray withDensity(QByteArray jpeg, int unit, int x, int y) {
    const qsizetype at = jfifAt(jpeg);
    if (at < 0)
        return {};
    // Skips the two bytes of the marker and the two of the length. From there the name takes bytes
    // 0 to 4, the version 5 and 6, the unit 7, and the densities two bytes each.
    char* d = jpeg.data() + at + 4; // "JFIF\0", version, unit, x, y
    d[7] = char(unit);
    // High byte first, as JPEG stores its numbers: 200 becomes 0x00 0xC8.
    d[8] = char(x >> 8), d[9] = char(x & 0xFF);
    d[10] = char(y >> 8), d[11] = char(y & 0xFF);
    return jpeg;
}

// The PNG without its pHYs chunk, or with its unit replaced (its checksum then no longer holds,
// which a reader takes as no resolution).
QByteArray pngPhys(QByteArray png, int unit) {
    const qsizetype type = png.indexOf("pHYs");
    // Covers a name that was not found (-1) as well as one with no room for the length field
    // before it.
    if (type < 4)
        return {};
    // A chunk is a 4-byte length, a 4-byte type, its data (9 bytes here) and a 4-byte checksum.
    // The length stands before the type, so the cut starts 4 bytes earlier and takes 21 in all.
    if (unit < 0)
        return png.remove(type - 4, 4 + 4 + 9 + 4);
    // The unit follows the two 4-byte resolutions, which makes it byte 8 of the data.
    png[type + 4 + 8] = char(unit);
    return png;
}

// The images of a PDF file as pdfimages lists them: their size in pixels and their resolution on the
// page. Empty where pdfimages is not installed.
struct PdfImage {
    QSize pixels;
    QSize ppi;
};
QList<PdfImage> pdfImages(const QString& path) {
    QList<PdfImage> images;
    const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    if (pdfimages.isEmpty())
        return images;
    QProcess list;
    list.start(pdfimages, {QStringLiteral("-list"), path});
    // The result is not looked at: a run that fails before printing anything leaves no output, and
    // so an empty list.
    list.waitForFinished();
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    for (const QString& line :
         QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n')).mid(2)) {
        // The columns are padded with blanks; once these are collapsed, a field's place in the row
        // is its index, such as 3 for the width and 12 for the x-ppi.
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        // Also passes over the empty string that split leaves after the last newline.
        if (f.size() >= 14)
            images.push_back({QSize(f[3].toInt(), f[4].toInt()), QSize(f[12].toInt(), f[13].toInt())});
    }
    return images;
}

// Prints the picture band with bytes as its picture, fitted into its frame.
bool printPicture(SampleReport& s, ReportComposer& composer, const QByteArray& bytes) {
    // Refused bytes end it before anything is printed. The picture has to be set first, as the
    // natural size below is read from it.
    if (!s.picture().setImageData(bytes))
        return false;
    const QSize fitted = testsupport::fitPicture(s.picture().naturalImageSize());
    s.picture().setSize(fitted.width(), fitted.height());
    return composer.printBand(*s.report.band(48));
}

// The natural size as the picture, fully decoded, gives it.
QSize decodedNaturalSize(const QByteArray& bytes) {
    const QImage image = decodePicture(bytes);
    // Dots per metre times 0.0254 are dots per inch. Below 1 they count as not stated and 96 is
    // used, which also keeps the division from meeting a zero. At 11811 per metre, 300 pixels give
    // 1000 units.
    auto dpi = [](int dpm) { return dpm * 0.0254 >= 1.0 ? dpm * 0.0254 : 96.0; };
    return QSize(qRound(image.width() * 1000.0 / dpi(image.dotsPerMeterX())),
                 qRound(image.height() * 1000.0 / dpi(image.dotsPerMeterY())));
}

} // namespace

void TestReportLayout::naturalSizeFromTheHeaderAsDecoded_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray jpeg = encoded(photo(11811), "JPG"); // 300 dots per inch
    // The rows below edit the JFIF segment, so they are pointless if the writer did not put one
    // in.
    QVERIFY(jfifAt(jpeg) >= 0);
    QTest::newRow("JPEG at 300 dpi") << jpeg;
    QTest::newRow("JPEG at 72 dpi") << withDensity(jpeg, 1, 72, 72);
    // 118 a centimetre are 299.72 an inch, so 300 pixels come to 1001 units rather than the 1000
    // of the first row. A unit taken for inches would give a far larger size.
    QTest::newRow("JPEG at 118 dots a centimetre") << withDensity(jpeg, 2, 118, 118);
    // Each direction has its own resolution: 300 pixels at 200 are 1500 units across, and 200
    // pixels at 100 are 2000 down.
    QTest::newRow("JPEG, other across than down") << withDensity(jpeg, 1, 200, 100);
    QTest::newRow("JPEG, proportions only") << withDensity(jpeg, 0, 1, 1);
    QTest::newRow("JPEG, density 0 a inch") << withDensity(jpeg, 1, 0, 0);
    QByteArray bare = jpeg;
    // The marker's 2 bytes and the 16 that the segment's length field counts, itself included.
    bare.remove(jfifAt(jpeg), 2 + 16);
    QTest::newRow("JPEG without JFIF") << bare;
    const QByteArray png = encoded(photo(3937), "PNG"); // 100 dots per inch
    QTest::newRow("PNG at 100 dpi") << png;
    QTest::newRow("PNG without pHYs") << pngPhys(png, -1);
    QTest::newRow("PNG, pHYs of no unit") << pngPhys(png, 0);
    QTest::newRow("BMP at 200 dpi") << encoded(photo(7874), "BMP");
    QTest::newRow("BMP, no resolution") << encoded(photo(0), "BMP");
    // Resolutions the header probe does not read: the picture is decoded for them.
    if (const QByteArray tiff = encoded(photo(5906), "TIFF"); !tiff.isEmpty())
        QTest::newRow("TIFF at 150 dpi") << tiff;
}

void TestReportLayout::naturalSizeFromTheHeaderAsDecoded() {
    QFETCH(QByteArray, bytes);
    // The helpers return nothing when they cannot make or edit a file, so this tells a broken row
    // from a wrong size.
    QVERIFY(!bytes.isEmpty());
    QVERIFY(!decodePicture(bytes).isNull());
    SampleReport s;
    QVERIFY(s.picture().setImageData(bytes));
    // All rows come from the same 300 by 200 photo; what differs is the resolution they state.
    QCOMPARE(s.picture().pictureSize(), QSize(300, 200));
    // The expected size comes from decoding the whole picture, so the control's answer must match
    // the decoder's reading of each header.
    QCOMPARE(s.picture().naturalImageSize(), decodedNaturalSize(bytes));
}

void TestReportLayout::controlsByNumberAndName() {
    SampleReport s;
    Report& r = s.report;
    QCOMPARE(r.text(2), QStringLiteral("Sample List Report"));
    // Names are found whatever their case. The titles are numbered from 12, so the third is 14.
    QCOMPARE(r.control(QStringLiteral("?headertitle:3"))->number(), 14);
    QCOMPARE(r.band(QStringLiteral("?DETAIL1"))->number(), 48);
    r.setText(52, QStringLiteral("12/18/2026"));
    QCOMPARE(r.control(QStringLiteral("?REPORTDATESTAMP:2"))->text(), QStringLiteral("12/18/2026"));
    QCOMPARE(r.text(999), QString());
    r.setText(999, QStringLiteral("nothing")); // an unknown number changes nothing

    // The record's value is the same word as the column title on purpose, to show that the
    // translation reaches the title and leaves the record alone.
    s.current.type = QStringLiteral("Date");
    r.translate([](const QString& t) { return t == QStringLiteral("Date") ? QStringLiteral("Fecha") : t; });
    QCOMPARE(r.text(12), QStringLiteral("Fecha"));
    QCOMPARE(r.text(34), QString());                                // bound: nothing to translate
    QCOMPARE(r.control(35)->printedText(), QStringLiteral("Date")); // its value is the record's
    // The control's own text is a placeholder; the number takes its place when a page is printed,
    // as in "Page 1".
    QCOMPARE(r.text(55), QStringLiteral("Page <n>"));

    r.setVisible(49, false);
    QVERIFY(!r.isVisible(49));
    // A number that no control has counts as visible.
    QVERIFY(r.isVisible(999));
}

void TestReportLayout::pdfHasEveryPage() {
    testsupport::TempFolder folder;
    SampleReport s;
    ReportDocument doc;
    ReportComposer composer(s.report, doc);
    composer.begin();
    const QList<QSize> pictures = {{5000, 1000}, {1000, 4000}, {3000, 3000}, {2000, 1500}};
    for (int i = 0; i < 40; ++i) {
        // One record is reused for all the lines: the fields are bound to it and read its values
        // when the band is printed.
        s.current = {i + 1,
                     QStringLiteral("12/18/2026"),
                     QStringLiteral("Rifle"),
                     QStringLiteral("Maker %1").arg(i),
                     QStringLiteral("1,234.50"),
                     {},
                     {}};
        composer.printBand(*s.report.band(24));
        // Six records get a note, at i = 0, 7, 14, 21, 28 and 35, with its sentence repeated one
        // to three times, so the band's height varies.
        if (i % 7 == 0) {
            s.note = QStringLiteral("Note of item %1: ").arg(i + 1) +
                     QStringLiteral("bought at the show, with two magazines and the original box. ")
                         .repeated(i % 3 + 1);
            composer.printBand(*s.report.band(46));
        }
        // Holds for i = 0, 13, 26 and 39, where i / 13 runs from 0 to 3 and takes each of the four
        // pictures once.
        if (i % 13 == 0) {
            QVERIFY(
                printPicture(s, composer, testsupport::pictureBytes(pictures[(i / 13) % pictures.size()])));
        }
    }
    composer.end();
    // The 40 lines alone need 12480 units, more than the 7000 of one page.
    QVERIFY(doc.pageCount() >= 2);

    const QString path = folder.file(QStringLiteral("report.pdf"));
    QVERIFY(doc.saveAsPdf(path));
    QCOMPARE(countPdfPages(path), doc.pageCount());
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    // Checked where the tool is installed; the rest of the test does not depend on it.
    if (!pdfinfo.isEmpty()) {
        QProcess info;
        info.start(pdfinfo, {path});
        QVERIFY(info.waitForFinished());
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        // The \b keeps a count of 2 from matching "20".
        QVERIFY2(out.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(doc.pageCount()))),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("792 x 612 pts")), qPrintable(out)); // landscape Letter
    }
    // Copies the PDF out of the temporary folder when a target is named. QFile::copy does not
    // overwrite, so a file already there stays as it is.
    if (!qEnvironmentVariableIsEmpty("KESTROVA_KEEP_REPORT_PDF"))
        QFile::copy(path, qEnvironmentVariable("KESTROVA_KEEP_REPORT_PDF"));
}

void TestReportLayout::pdfPicturesAtNoMoreThanPrintNeeds() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        QSKIP("pdfimages is not installed");
    testsupport::TempFolder folder;
    SampleReport s;
    ReportDocument doc;
    ReportComposer composer(s.report, doc);
    composer.begin();
    // Pixels, and the resolution of the file (0: none stated): one smaller than print needs, one a
    // little larger (kept as given), one a camera's (kept as a copy).
    const QList<std::pair<QSize, int>> pictures = {
        {{300, 200}, 3937}, {{1000, 750}, 19685}, {{4000, 3000}, 0}};
    for (const auto& [pixels, dpm] : pictures) {
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 150));
        if (dpm > 0) {
            image.setDotsPerMeterX(dpm);
            image.setDotsPerMeterY(dpm);
        }
        // The 300-pixel picture is 3 inches wide at its own resolution and is fitted to 2.5. The
        // 1000-pixel one, at 500 dots per inch, is 2 inches wide and fits as it is.
        QVERIFY(printPicture(s, composer, encoded(image, "JPG")));
    }
    composer.end();
    const QString path = folder.file(QStringLiteral("pictures.pdf"));
    QVERIFY(doc.saveAsPdf(path));
    QList<QSize> sizes;
    for (const PdfImage& image : pdfImages(path)) {
        sizes << image.pixels;
        // One above 300, as sizes rounded to whole pixels can push the reported value slightly
        // over.
        QVERIFY(image.ppi.width() <= 301 && image.ppi.height() <= 301);
    }
    // The first keeps its pixels, being below print resolution. The second is 2 by 1.5 inches, so
    // 600 by 450 at 300 dots per inch, and the third 2.5 by 1.875 inches, so 750 by 562.
    QCOMPARE(sizes, (QList<QSize>{{300, 200}, {600, 450}, {750, 562}}));
}

void TestReportLayout::pageRangePrintsItsOwnPictures() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        QSKIP("pdfimages is not installed");
    testsupport::TempFolder folder;
    SampleReport s;
    ReportDocument doc;
    ReportComposer composer(s.report, doc);
    composer.begin();
    // Three picture bands a page: pages of 3, 3 and 1, each picture of its own width.
    for (int i = 0; i < 7; ++i) {
        // The width serves as the picture's mark: the one printed as number i is 100 + i pixels
        // wide.
        QImage image(QSize(100 + i, 80), QImage::Format_RGB32);
        image.fill(QColor(40, 90, 150));
        QVERIFY(printPicture(s, composer, encoded(image, "PNG")));
    }
    composer.end();
    QCOMPARE(doc.pageCount(), 3);
    const QString path = folder.file(QStringLiteral("range.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageLayout(doc.pageLayout());
    // The placed bands already include the page's margins, so the printer must measure from the
    // paper's edge and not add margins again.
    printer.setFullPage(true);
    printer.setPrintRange(QPrinter::PageRange);
    // Pages count from 1 and both ends are included.
    printer.setFromTo(2, 3);
    QVERIFY(doc.print(printer));
    QCOMPARE(countPdfPages(path), 2);
    QList<int> widths;
    for (const PdfImage& image : pdfImages(path))
        widths << image.pixels.width();
    // Page 1 took the widths 100 to 102, so the range starts with 103 to 105 from page 2 and ends
    // with 106 from page 3.
    QCOMPARE(widths, (QList<int>{103, 104, 105, 106}));
}

void TestReportLayout::pdfToAFolderThatIsNotThere() {
    testsupport::TempFolder folder;
    SampleReport s;
    ReportDocument doc;
    ReportComposer composer(s.report, doc);
    // Gives the document one page, so the failure below comes from the folder and not from having
    // nothing to print.
    composer.begin();
    composer.end();
    // A save that cannot create its file has to report it; the folder is not made on the way.
    QVERIFY(!doc.saveAsPdf(folder.file(QStringLiteral("missing/report.pdf"))));
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("missing/report.pdf"))));
}

QTEST_MAIN(TestReportLayout)
#include "TestReportLayout.moc"
