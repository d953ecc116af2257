// The FreeImage picture: reading files written by Qt, writing files that Qt reads back, the picture
// operations, the text entries of a picture, and input that is no picture at all.

#include "platform/image/Bitmap.h"
#include "tests/image/TestPictures.h"
#include "tests/support/TempFolder.h"

#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTest>

using namespace platform;
using namespace imagetest;

// Qt Test finds the private slots by name, and a slot with a partner ending in _data runs once for
// each row that partner adds. A test builds a picture with known colours in Qt, encodes it to
// bytes or a file, loads it through Bitmap and compares the result by way of toQImage, so Qt
// serves as the independent witness. The tests share no state: each makes its own pictures and,
// where it needs files, its own temporary folder, so they can run singly or in another order.
// Refusals are tested as closely as successes, through false results, null pictures and files that
// must not appear.
class TestBitmap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void transparencyKept();
    void flips_data();
    void flips();
    void invert();
    void rescale_data();
    void rescale();
    void adjust_data();
    void adjust();
    void rotate();
    void metadata();
    void completeJpegVariants_data();
    void completeJpegVariants();
    void badInput_data();
    void badInput();
    void emptyPictureRefusesEverything();
    void saveRefusesUnknownFormatsAndFolders();
};

namespace {

// The colours at the centres of the four quadrants, top left first.
QList<QRgb> quadrantColours(const QImage& image) {
    // Sampling at one and three quarters of each side keeps clear of the borders between
    // quadrants, where JPEG or rescaling mixes colours. A 16 by 16 picture is read at 4 and 12 in
    // both directions.
    const int w = image.width();
    const int h = image.height();
    return {image.pixel(w / 4, h / 4), image.pixel(3 * w / 4, h / 4), image.pixel(w / 4, 3 * h / 4),
            image.pixel(3 * w / 4, 3 * h / 4)};
}

// The wanted colours stand in the same order as quadrantColours returns them, since the two lists
// are matched by index. A failing check returns from this helper only: the calling test is marked
// as failed but carries on with its next statement.
void compareQuadrants(const QImage& image, int tolerance) {
    const QList<QRgb> got = quadrantColours(image);
    const QList<QColor> want{TopLeft, TopRight, BottomLeft, BottomRight};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(got[i], want[i].rgb(), tolerance),
                 qPrintable(QStringLiteral("quadrant %1: %2 instead of %3")
                                .arg(i)
                                .arg(got[i], 8, 16)
                                .arg(want[i].rgb(), 8, 16)));
}

// An Exif block (little-endian TIFF with one IFD holding Make) placed right after the start marker.
QByteArray withExifMake(const QByteArray& jpeg, const QByteArray& make) {
    // The length is given because the literal holds zero bytes. The last four bytes say that the
    // IFD starts at offset 8, right behind this header.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    auto u16 = [&tiff](int v) { tiff.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    // The low half goes first, to match the little-endian order that "II" announces.
    auto u32 = [&](quint32 v) {
        u16(int(v & 0xFFFF));
        u16(int(v >> 16));
    };
    // An ASCII value in TIFF counts its closing zero. The value must be longer than 4 bytes, as
    // shorter ones are stored in the entry itself and not at an offset, so make needs at least
    // four characters.
    const QByteArray value = make + '\0';
    u16(1);                     // one entry
    u16(0x010F);                // Make
    u16(2);                     // ASCII
    u32(quint32(value.size())); // count
    // The header takes 8 bytes, the entry count 2, the single entry 12 and the next-IFD field 4,
    // so the value starts at 26. A second entry would move it by 12.
    u32(8 + 2 + 12 + 4);        // value offset: just after this IFD
    u32(0);                     // no next IFD
    tiff.append(value);
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // A JPEG segment length counts its own two bytes but not the marker, and is big-endian, unlike
    // the TIFF data inside. For "Camera" the block is 6 + 26 + 7 = 39 bytes, so 41 is written. It
    // has to fit in 16 bits.
    const int length = int(app1.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(app1);
    // The first two bytes are the start marker, which has to stay in front of everything else.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace

// The tolerance applies to the picture after saving. It is 0 where no step loses colour, 16 where
// JPEG is used once, and 24 for jpg to jpg, where the losses of two compressions add up.
void TestBitmap::roundTrip_data() {
    QTest::addColumn<QString>("written"); // format Qt writes the source in
    QTest::addColumn<QString>("saved");   // extension Bitmap saves under
    QTest::addColumn<int>("tolerance");
    QTest::newRow("png to png") << "png"
                                << "png" << 0;
    QTest::newRow("bmp to bmp") << "bmp"
                                << "bmp" << 0;
    QTest::newRow("jpg to jpg") << "jpg"
                                << "jpg" << 24;
    QTest::newRow("png to jpg") << "png"
                                << "jpg" << 16;
    QTest::newRow("jpg to png") << "jpg"
                                << "png" << 16;
    QTest::newRow("bmp to tif") << "bmp"
                                << "tif" << 0;
    QTest::newRow("png to gif, colours reduced") << "png"
                                                 << "gif" << 0;
    QTest::newRow("upper-case extension") << "png"
                                          << "PNG" << 0;
}

void TestBitmap::roundTrip() {
    QFETCH(QString, written);
    QFETCH(QString, saved);
    QFETCH(int, tolerance);
    testsupport::TempFolder folder;
    const QString source = folder.file(QStringLiteral("source.") + written);
    // With no format named, Qt picks the writer from the extension. Quality 100 keeps the loss in
    // a JPEG source small, so that the tolerances can stay tight.
    QVERIFY(quadrants(16).save(source, nullptr, 100));

    Bitmap fromFile = Bitmap::fromFile(source);
    QVERIFY(!fromFile.isNull());
    QCOMPARE(fromFile.width(), 16);
    QCOMPARE(fromFile.height(), 16);
    // Only Qt's own encoding has happened so far, so the tolerance follows the source format and
    // not the row: jpg to jpg is held to 16 here and to 24 after saving.
    compareQuadrants(fromFile.toQImage(), written == QLatin1String("jpg") ? 16 : 0);

    // Both ways of loading must give identical pixels even for JPEG, since they decode the same
    // bytes.
    Bitmap fromMemory = Bitmap::fromMemory(fileBytes(source));
    QCOMPARE(fromMemory.toQImage(), fromFile.toQImage());

    const QString target = folder.file(QStringLiteral("target.") + saved);
    QVERIFY(Bitmap::canSave(target));
    QVERIFY(fromFile.save(target));
    const Bitmap back = Bitmap::fromFile(target);
    QCOMPARE(back.width(), 16);
    QCOMPARE(back.height(), 16);
    compareQuadrants(back.toQImage(), tolerance);

    // Read once more by Qt, so that an error made the same way in loading and saving shows.
    if (QImageReader::supportedImageFormats().contains(saved.toLower().toLatin1())) {
        // Reached only if the Qt in use has a reader for the format, so a missing plugin skips
        // this check without failing the test. The list holds lower-case names, which is why "PNG"
        // is lowered before the lookup.
        const QImage byQt(target);
        QCOMPARE(byQt.size(), QSize(16, 16));
        compareQuadrants(byQt, tolerance);
    }
}

void TestBitmap::transparencyKept() {
    testsupport::TempFolder folder;
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 255));
    // One fully and one half transparent pixel, in opposite corners. Only their alpha is checked
    // later, while the opaque pixel at (1, 1) must also keep its exact colour.
    image.setPixel(0, 0, qRgba(200, 100, 50, 0));
    image.setPixel(3, 3, qRgba(200, 100, 50, 128));
    QVERIFY(image.save(folder.file(QStringLiteral("alpha.png"))));

    Bitmap bitmap = Bitmap::fromFile(folder.file(QStringLiteral("alpha.png")));
    QImage shown = bitmap.toQImage();
    QCOMPARE(shown.format(), QImage::Format_ARGB32);
    QCOMPARE(qAlpha(shown.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(shown.pixel(3, 3)), 128);
    QCOMPARE(shown.pixel(1, 1), qRgba(10, 20, 30, 255));

    // JPEG has no transparency: the picture is written without it rather than refused.
    QVERIFY(bitmap.save(folder.file(QStringLiteral("alpha.jpg"))));
    // An unreadable file would load as a null image of size 0 by 0, so the size also proves that a
    // real JPEG was written.
    QCOMPARE(QImage(folder.file(QStringLiteral("alpha.jpg"))).size(), QSize(4, 4));
}

void TestBitmap::flips_data() {
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QList<QColor>>("corners"); // top left, top right, bottom left, bottom right
    QTest::newRow("flip: upside down") << true << QList<QColor>{BottomLeft, BottomRight, TopLeft, TopRight};
    QTest::newRow("mirror: left to right")
        << false << QList<QColor>{TopRight, TopLeft, BottomRight, BottomLeft};
}

// In a 2 by 2 picture each quadrant is a single pixel, so the four comparisons cover the whole
// result. PNG is lossless, which allows exact equality.
void TestBitmap::flips() {
    QFETCH(bool, vertical);
    QFETCH(QList<QColor>, corners);
    Bitmap bitmap = Bitmap::fromMemory(encoded(quadrants(2), "PNG"));
    QVERIFY(vertical ? bitmap.flipVertical() : bitmap.flipHorizontal());
    const QImage shown = bitmap.toQImage();
    QCOMPARE(shown.pixel(0, 0), corners[0].rgb());
    QCOMPARE(shown.pixel(1, 0), corners[1].rgb());
    QCOMPARE(shown.pixel(0, 1), corners[2].rgb());
    QCOMPARE(shown.pixel(1, 1), corners[3].rgb());
}

void TestBitmap::invert() {
    Bitmap opaque = Bitmap::fromMemory(encoded(solid(3, 2, QColor(10, 100, 250)), "BMP"));
    QVERIFY(opaque.invert());
    // Each channel becomes 255 minus itself: 10, 100, 250 turn into 245, 155, 5.
    QCOMPARE(opaque.toQImage().pixel(2, 1), qRgb(245, 155, 5));

    // Inversion must leave alpha alone. Were it treated like a colour channel, the opaque pixel
    // would vanish and the transparent one would turn solid. Both pixels are set because a new
    // QImage starts with undefined content.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 100, 250, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    Bitmap transparent = Bitmap::fromMemory(encoded(image, "PNG"));
    QVERIFY(transparent.invert());
    const QImage shown = transparent.toQImage();
    QCOMPARE(shown.pixel(0, 0), qRgba(245, 155, 5, 255));
    QCOMPARE(qAlpha(shown.pixel(1, 0)), 0);
}

// The refused sizes expect 16 by 16, the size of the source: a failed rescale must leave the
// picture as it was.
void TestBitmap::rescale_data() {
    QTest::addColumn<QSize>("to");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("smaller, other proportion") << QSize(7, 3) << true << QSize(7, 3);
    QTest::newRow("larger") << QSize(40, 24) << true << QSize(40, 24);
    QTest::newRow("same size") << QSize(16, 16) << true << QSize(16, 16);
    QTest::newRow("no width") << QSize(0, 5) << false << QSize(16, 16);
    QTest::newRow("negative") << QSize(-1, -1) << false << QSize(16, 16);
}

void TestBitmap::rescale() {
    QFETCH(QSize, to);
    QFETCH(bool, done);
    QFETCH(QSize, expected);
    Bitmap bitmap = Bitmap::fromMemory(encoded(quadrants(16), "PNG"));
    QCOMPARE(bitmap.rescale(to.width(), to.height()), done);
    QCOMPARE(QSize(bitmap.width(), bitmap.height()), expected);
    // In very small results the sampled points lie so near the borders that blended colours would
    // be read: 7 by 3 would be sampled in column 1 and row 0. From 8 pixels a side the centres
    // must match exactly.
    if (expected.width() >= 8 && expected.height() >= 8)
        compareQuadrants(bitmap.toQImage(), 0);
}

// Contrast moves values away from the middle of the range or towards it. As 100 lies below the
// middle, more contrast darkens it and less lightens it. The refused rows expect direction 0, so
// the picture must stay untouched.
void TestBitmap::adjust_data() {
    QTest::addColumn<double>("brightness");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<double>("gamma");
    QTest::addColumn<bool>("done");
    QTest::addColumn<int>("direction"); // of the grey value 100: -1 darker, 0 unchanged, 1 lighter
    QTest::newRow("brighter") << 50.0 << 0.0 << 1.0 << true << 1;
    QTest::newRow("darker") << -50.0 << 0.0 << 1.0 << true << -1;
    QTest::newRow("more contrast pushes a dark grey down") << 0.0 << 50.0 << 1.0 << true << -1;
    QTest::newRow("less contrast pulls it up") << 0.0 << -50.0 << 1.0 << true << 1;
    QTest::newRow("gamma above 1 lightens") << 0.0 << 0.0 << 2.0 << true << 1;
    QTest::newRow("gamma below 1 darkens") << 0.0 << 0.0 << 0.5 << true << -1;
    QTest::newRow("nothing to do") << 0.0 << 0.0 << 1.0 << true << 0;
    QTest::newRow("brightness out of range") << 150.0 << 0.0 << 1.0 << false << 0;
    QTest::newRow("gamma of 0") << 0.0 << 0.0 << 0.0 << false << 0;
}

void TestBitmap::adjust() {
    QFETCH(double, brightness);
    QFETCH(double, contrast);
    QFETCH(double, gamma);
    QFETCH(bool, done);
    QFETCH(int, direction);
    Bitmap bitmap = Bitmap::fromMemory(encoded(solid(4, 4, QColor(100, 100, 100)), "PNG"));
    QCOMPARE(bitmap.adjustColors(brightness, contrast, gamma), done);
    const int grey = qGreen(bitmap.toQImage().pixel(2, 2));
    // Only the direction of the change is compared, so the test doesn't depend on the exact curve
    // behind each adjustment.
    QCOMPARE(grey > 100 ? 1 : grey < 100 ? -1 : 0, direction);
}

// The operations change the picture in place, so each case decodes the PNG afresh. A quarter turn
// swaps the sides, while 30 degrees needs a larger frame: about 7.2 by 6.5 for a 6 by 4 picture.
void TestBitmap::rotate() {
    const QByteArray png = encoded(pattern(6, 4), "PNG");
    Bitmap quarter = Bitmap::fromMemory(png);
    QVERIFY(quarter.rotate(90));
    QCOMPARE(QSize(quarter.width(), quarter.height()), QSize(4, 6));

    Bitmap slanted = Bitmap::fromMemory(png);
    QVERIFY(slanted.rotate(30));
    QVERIFY(slanted.width() > 6 && slanted.height() > 4);

    Bitmap skewed = Bitmap::fromMemory(png);
    const QImage before = skewed.toQImage();
    QVERIFY(skewed.rotateSkew(30, 1, 2));
    // Unlike rotate, rotateSkew keeps the frame size whatever the angle, so the changed pixels are
    // the only sign that it did anything.
    QCOMPARE(QSize(skewed.width(), skewed.height()), QSize(6, 4));
    QVERIFY(skewed.toQImage() != before);
}

void TestBitmap::metadata() {
    QImage image = solid(8, 8, Qt::gray);
    image.setText(QStringLiteral("Title"), QStringLiteral("Brass lamp"));
    const Bitmap png = Bitmap::fromMemory(encoded(image, "PNG"));
    const QList<MetadataTag> pngTags = png.metadata();
    // Searching for the one entry, without comparing the whole list, leaves room for other tags
    // the loader may report.
    QVERIFY(std::any_of(pngTags.begin(), pngTags.end(), [](const MetadataTag& t) {
        return t.group == QLatin1String("Comments") && t.key == QLatin1String("Title") &&
               t.value == QLatin1String("Brass lamp");
    }));
}

// These rows are the counterpart of the cut JPEGs in badInput_data: a check for completeness
// strict enough to refuse those must still admit all of these.
void TestBitmap::completeJpegVariants_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QImage image = pattern(64, 48);
    const QByteArray baseline = encoded(image, "JPG", 90);
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(image));
    }
    QTest::newRow("baseline") << baseline;
    QTest::newRow("progressive, several scans") << progressive;
    // Here the end marker isn't at the end of the data, so looking at the last two bytes alone
    // would wrongly refuse a complete picture.
    QTest::newRow("bytes after the end marker") << baseline + QByteArray(300, '\x55');
    QTest::newRow("Exif block first") << withExifMake(baseline, "Camera");
}

void TestBitmap::completeJpegVariants() {
    QFETCH(QByteArray, bytes);
    const Bitmap bitmap = Bitmap::fromMemory(bytes);
    QCOMPARE(QSize(bitmap.width(), bitmap.height()), QSize(64, 48));
}

void TestBitmap::badInput_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    const QByteArray jpeg = encoded(pattern(64, 48), "JPG", 90);
    const QByteArray png = encoded(pattern(64, 48), "PNG");
    // Fixed seeds make the noise the same on each run, so a failure can be repeated.
    auto noise = [](quint32 seed, int size) {
        QRandomGenerator random(seed);
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(random.bounded(256));
        return bytes;
    };
    QTest::newRow("nothing") << QByteArray() << "empty.jpg";
    QTest::newRow("random bytes") << noise(1, 4096) << "noise.png";
    QTest::newRow("more random bytes") << noise(7, 100000) << "noise.bmp";
    QTest::newRow("JPEG start then noise")
        << QByteArray("\xFF\xD8\xFF\xE0", 4) + noise(3, 2000) << "start.jpg";
    QTest::newRow("JPEG cut in its header") << jpeg.left(20) << "header.jpg";
    QTest::newRow("JPEG cut in its picture data") << jpeg.left(jpeg.size() / 2) << "half.jpg";
    // Just the two bytes of the marker are gone and all picture data is present, yet the file
    // counts as incomplete and must be refused.
    QTest::newRow("JPEG without its end marker") << jpeg.left(jpeg.size() - 2) << "end.jpg";
    QTest::newRow("PNG cut in half") << png.left(png.size() / 2) << "half.png";
    QTest::newRow("text") << QByteArray("not a picture at all\n") << "text.gif";
}

// Memory and file loading are both tried, since each must refuse the same bytes by returning a
// null picture of width 0.
void TestBitmap::badInput() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    const Bitmap fromMemory = Bitmap::fromMemory(bytes);
    QVERIFY(fromMemory.isNull());
    QCOMPARE(fromMemory.width(), 0);

    testsupport::TempFolder folder;
    QVERIFY(writeBytes(folder.file(fileName), bytes));
    QVERIFY(Bitmap::fromFile(folder.file(fileName)).isNull());
}

void TestBitmap::emptyPictureRefusesEverything() {
    testsupport::TempFolder folder;
    QVERIFY(Bitmap::fromFile(folder.file(QStringLiteral("missing.png"))).isNull());
    QVERIFY(Bitmap::fromFile(QString()).isNull());

    Bitmap empty;
    QVERIFY(!empty.rescale(10, 10));
    QVERIFY(!empty.flipVertical());
    QVERIFY(!empty.flipHorizontal());
    QVERIFY(!empty.invert());
    QVERIFY(!empty.adjustColors(10, 10, 1.5));
    QVERIFY(!empty.rotate(90));
    QVERIFY(!empty.rotateSkew(10, 1, 1));
    QVERIFY(empty.toQImage().isNull());
    QVERIFY(empty.metadata().isEmpty());
    QVERIFY(empty.clone().isNull());
    QVERIFY(!empty.save(folder.file(QStringLiteral("empty.png"))));
    // A refused save must not leave an empty file behind.
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("empty.png"))));
}

// canSave and save have to agree on a name without a usable extension. The last case has a good
// extension but no folder to write into, so there only save can report the failure.
void TestBitmap::saveRefusesUnknownFormatsAndFolders() {
    testsupport::TempFolder folder;
    const Bitmap bitmap = Bitmap::fromMemory(encoded(quadrants(4), "PNG"));
    for (const QString& name : {QStringLiteral("noextension"), QStringLiteral("picture.txt")}) {
        QVERIFY(!Bitmap::canSave(folder.file(name)));
        QVERIFY(!bitmap.save(folder.file(name)));
        QVERIFY(!QFile::exists(folder.file(name)));
    }
    QVERIFY(!bitmap.save(folder.file(QStringLiteral("no/such/folder/picture.png"))));
}

// QImage works without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TestBitmap)
#include "TestBitmap.moc"
