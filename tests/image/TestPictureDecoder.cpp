// The picture decoder: which bytes are admitted (by content, never by name), the size limits read
// from the header alone, the pictures of the fuzz corpus, and the 8-bit form of every kind of pixel.

#include "platform/image/Bitmap.h"
#include "platform/image/PictureDecoder.h"
#include "tests/image/TestPictures.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QTest>
#include <QtEndian>

using namespace platform;
using namespace imagetest;

// Qt Test fills each slot's rows from its _data partner and calls the slot once per row, so the
// names and types given to QFETCH must match the columns declared there. scaledWhileDecoding has
// no partner and runs once.
class TestPictureDecoder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formatsByContent_data();
    void formatsByContent();
    void sizeLimitsFromTheHeader_data();
    void sizeLimitsFromTheHeader();
    void corpus_data();
    void corpus();
    void everyPixelKindBecomesEightBits_data();
    void everyPixelKindBecomesEightBits();
    void scaledWhileDecoding();
};

namespace {

// The CRC-32 that PNG chunks carry, worked out bit by bit: the register starts as all ones and is
// inverted at the end, so empty input gives ~0xFFFFFFFF = 0.
quint32 crc32Of(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // Without the cast, a signed char such as 0x89 would widen to 0xFFFFFF89 and flip the
        // upper 24 bits of the register too.
        crc ^= quint8(c);
        // 0 - (crc & 1) is 0 or 0xFFFFFFFF, a mask that applies the polynomial just when the bit
        // shifted out is 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out length, kind, data and checksum, the numbers big-endian. The length counts the data
// alone: a 13-byte IHDR says 13 and takes 4 + 4 + 13 + 4 = 25 bytes. kind must hold at least four
// characters, since four are read.
QByteArray pngChunk(const char* kind, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    // The checksum covers the kind and the data but not the length, so these two are joined first.
    const QByteArray body = QByteArray(kind, 4) + data;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32Of(body), crc.data());
    return chunk + body + crc;
}

// A PNG that claims width x height RGB pixels and holds only the start of them: enough for its
// header to be read, never enough to be decoded.
QByteArray pngHeaderClaiming(quint32 width, quint32 height) {
    // Width sits at offset 0 and height at 4; the last three bytes (compression, filter,
    // interlace) stay 0, which are valid values for a PNG.
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8; // bits per channel
    ihdr[9] = 2; // RGB
    // Both chunks have correct lengths and checksums, so a refusal in the size tests comes from
    // the claimed size and not from a damaged header. No IEND chunk follows.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", QByteArray("\x78\x9C\x63\x60", 4));
}

// The environment variable must name the source root. When it is unset the path starts at /tests,
// and corpus() stops at its check for empty bytes.
QString corpusFolder() {
    return qEnvironmentVariable("KESTROVA_SOURCE_DIR") + QStringLiteral("/tests/fuzz/corpus/picture/");
}

} // namespace

void TestPictureDecoder::formatsByContent_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("format"); // PictureFormat; None: refused
    const QImage image = quadrants(8);
    const struct {
        const char* writer;
        const char* name;
        PictureFormat format;
    } rows[] = {
        {"PNG", "photo.png", PictureFormat::Png},
        {"JPG", "photo.jpg", PictureFormat::Jpeg},
        {"BMP", "photo.bmp", PictureFormat::Bmp},
        {"BMP", "photo.dib", PictureFormat::Bmp},
        {"TIFF", "photo.tif", PictureFormat::Tiff},
        {"GIF", "photo.gif", PictureFormat::Gif},
        // The content decides, whatever the name says.
        {"PNG", "photo.jpg", PictureFormat::Png},
        {"GIF", "photo.bmp", PictureFormat::Gif},
        // Formats some image library reads but the photo form does not admit.
        {"ICO", "photo.ico", PictureFormat::None},
        {"ICO", "photo.png", PictureFormat::None},
        {"PPM", "photo.ppm", PictureFormat::None},
        {"XPM", "photo.xpm", PictureFormat::None},
        {"WEBP", "photo.webp", PictureFormat::None},
    };
    for (const auto& row : rows) {
        // encoded() returns no bytes when the image library cannot write the format. The skip
        // below applies to admitted formats as well; the corpus has a seed for each of those five,
        // whatever writers are installed.
        const QByteArray bytes = encoded(image, row.writer);
        if (bytes.isEmpty())
            continue; // no writer for it here: nothing to refuse
        // The tag joins writer and name because one writer serves several rows, such as "BMP as
        // photo.bmp" and "BMP as photo.dib".
        QTest::addRow("%s as %s", row.writer, row.name)
            << bytes << QString::fromLatin1(row.name) << int(row.format);
    }
    QTest::newRow("SVG") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                                       "<rect width=\"8\" height=\"8\" fill=\"red\"/></svg>")
                         << "photo.svg" << int(PictureFormat::None);
    // A TGA has no signature at all; it used to be taken by its name.
    QByteArray tga(18, '\0');
    tga[2] = 2;               // true colour
    // These are the low bytes of 16-bit little-endian numbers; the high bytes at 13 and 15 stay 0.
    tga[12] = 8, tga[14] = 8; // 8 x 8
    tga[16] = 24;             // bits per pixel
    // With 8 x 8 x 3 = 192 bytes of pixels after the 18-byte header the picture is complete, so it
    // cannot be refused for being cut short.
    tga += QByteArray(8 * 8 * 3, '\x40');
    QTest::newRow("TGA") << tga << "photo.tga" << int(PictureFormat::None);
}

// The format check, the header reader, the decoder and both ways of loading a Bitmap must agree on
// each row.
void TestPictureDecoder::formatsByContent() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QFETCH(int, format);
    const bool admitted = PictureFormat(format) != PictureFormat::None;
    QCOMPARE(int(pictureFormatOf(bytes)), format);
    const PictureHeader header = readPictureHeader(bytes);
    QCOMPARE(int(header.format), format);
    // A refused header has the default QSize, which is -1 x -1, while a null QImage reports 0 x 0;
    // that is why the two expectations differ.
    QCOMPARE(header.size, admitted ? QSize(8, 8) : QSize());
    QCOMPARE(decodePicture(bytes).size(), admitted ? QSize(8, 8) : QSize(0, 0));
    QCOMPARE(Bitmap::fromMemory(bytes).isNull(), !admitted);

    // Only this last step uses the file name: PNG bytes stored as photo.jpg must still load, and
    // ICO bytes stored as photo.png must not.
    testsupport::TempFolder folder;
    QVERIFY(writeBytes(folder.file(fileName), bytes));
    QCOMPARE(Bitmap::fromFile(folder.file(fileName)).isNull(), !admitted);
}

void TestPictureDecoder::sizeLimitsFromTheHeader_data() {
    QTest::addColumn<QSize>("claimed");
    QTest::addColumn<bool>("admitted");
    // The product is 100,000,000 pixels, the largest admitted; one more row makes 100,010,000.
    QTest::newRow("100 megapixels exactly") << QSize(10000, 10000) << true;
    QTest::newRow("one row more") << QSize(10000, 10001) << false;
    // 30000 x 3333 is 99,990,000 pixels, just under the pixel limit, with the side at its own
    // limit.
    QTest::newRow("longest side, within the pixels") << QSize(30000, 3333) << true;
    // Only 300,010 pixels, so it is the side limit alone that refuses this one; the next row does
    // the same for the height.
    QTest::newRow("a side too long") << QSize(30001, 10) << false;
    QTest::newRow("a tall side too long") << QSize(1, 30001) << false;
    QTest::newRow("20000 x 20000") << QSize(20000, 20000) << false;
}

void TestPictureDecoder::sizeLimitsFromTheHeader() {
    QFETCH(QSize, claimed);
    QFETCH(bool, admitted);
    // The file is 8 + 25 + 16 = 49 bytes whatever it claims, so even the admitted 100 megapixels
    // cost nothing to build.
    const QByteArray bytes = pngHeaderClaiming(quint32(claimed.width()), quint32(claimed.height()));
    const PictureHeader header = readPictureHeader(bytes);
    QCOMPARE(header.isValid(), admitted);
    QCOMPARE(header.size, admitted ? claimed : QSize());
    // Admitted or not, a picture that holds only the start of its pixels is no picture.
    QVERIFY(decodePicture(bytes).isNull());
}

void TestPictureDecoder::corpus_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size"); // an empty size: refused
    QTest::newRow("GIF bomb") << "bomb-65535x65535.gif" << QSize();
    QTest::newRow("TIFF bomb") << "bomb-100000x100000.tif" << QSize();
    QTest::newRow("PNG bomb") << "bomb-20000x20000.png" << QSize();
    QTest::newRow("icon") << "overrun-214-bytes.ico" << QSize();
    QTest::newRow("SVG naming local files") << "references.svg" << QSize();
    // corpus() expects the header reader to refuse this one too, unlike the PNG of
    // pngHeaderClaiming, whose header is accepted though its pixels are missing.
    QTest::newRow("truncated JPEG") << "truncated-64x48.jpg" << QSize();
    // Each name serves as both row tag and file name. The seeds share one size and one picture, so
    // corpus() can put the same questions to all of them.
    for (const char* seed : {"seed-12x9.png", "seed-12x9.jpg", "seed-12x9.gif", "seed-12x9.tif",
                             "seed-12x9.bmp", "seed-12x9-rgb16.png", "seed-12x9-rgba16.png",
                             "seed-12x9-rgb16.tif", "seed-12x9-cmyk.jpg", "seed-12x9-palette.png"})
        QTest::newRow(seed) << seed << QSize(12, 9);
}

void TestPictureDecoder::corpus() {
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const QByteArray bytes = fileBytes(corpusFolder() + file);
    // Empty bytes would be refused as well, so without this check a missing file would let the
    // rows that expect a refusal pass.
    QVERIFY2(!bytes.isEmpty(), qPrintable(corpusFolder() + file));
    QCOMPARE(readPictureHeader(bytes).size, size);
    const QImage image = decodePicture(bytes);
    QCOMPARE(image.size(), size.isEmpty() ? QSize(0, 0) : size);
    const Bitmap bitmap = Bitmap::fromMemory(bytes);
    QCOMPARE(QSize(bitmap.width(), bitmap.height()), size.isEmpty() ? QSize(0, 0) : size);
    if (!size.isEmpty()) {
        // The seeds run from red at the top to blue at the bottom.
        const QImage shown = bitmap.toQImage();
        // Column 6 is near the middle of 12, and rows 0 and 8 are the first and last of 9. A
        // picture turned upside down or with red and blue swapped fails here, while the wide
        // thresholds leave room for JPEG, CMYK and palette colours.
        QVERIFY(qRed(shown.pixel(6, 0)) > 200 && qBlue(shown.pixel(6, 0)) < 60);
        QVERIFY(qBlue(shown.pixel(6, 8)) > 200 && qRed(shown.pixel(6, 8)) < 60);
    }
}

void TestPictureDecoder::everyPixelKindBecomesEightBits_data() {
    QTest::addColumn<int>("stored"); // QImage::Format the file is written from
    QTest::addColumn<QByteArray>("writer");
    // Whether the file carries transparency. It decides both the source picture and the expected
    // result: ARGB32 with it, RGB32 without.
    QTest::addColumn<bool>("alpha");
    const struct {
        QImage::Format format;
        const char* writer;
        bool alpha;
    } rows[] = {
        {QImage::Format_RGBX64, "PNG", false},       {QImage::Format_RGBA64, "PNG", true},
        {QImage::Format_Grayscale16, "PNG", false},  {QImage::Format_Indexed8, "PNG", false},
        {QImage::Format_RGBA64, "TIFF", true},       {QImage::Format_RGBX64, "TIFF", false},
        {QImage::Format_Grayscale16, "TIFF", false}, {QImage::Format_RGBA32FPx4, "TIFF", true},
        {QImage::Format_RGBX16FPx4, "TIFF", false},  {QImage::Format_Mono, "BMP", false},
    };
    for (const auto& row : rows)
        QTest::addRow("%s from format %d", row.writer, int(row.format))
            << int(row.format) << QByteArray(row.writer) << row.alpha;
}

void TestPictureDecoder::everyPixelKindBecomesEightBits() {
    QFETCH(int, stored);
    QFETCH(QByteArray, writer);
    QFETCH(bool, alpha);
    QImage source(6, 4, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    source.fill(qRgba(255, 255, 255, 255));
    // The left three columns are black, half transparent where the file can say so; the right
    // three stay opaque white. Black stays 0 even if colours are multiplied by alpha on the way.
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 4; ++y)
            source.setPixel(x, y, qRgba(0, 0, 0, alpha ? 128 : 255));
    const QImage::Format format = QImage::Format(stored);
    // Threshold dithering decides each pixel by itself instead of spreading errors to its
    // neighbours, so the pixels sampled below stay pure black or white.
    const QImage written = format == QImage::Format_Indexed8 || format == QImage::Format_Mono
                               ? source.convertToFormat(format, Qt::ThresholdDither)
                               : source.convertToFormat(format);
    const QByteArray bytes = encoded(written, writer.constData());
    // A missing writer fails the test here, unlike in formatsByContent_data, where the row is
    // skipped.
    QVERIFY(!bytes.isEmpty());

    const QImage image = decodePicture(bytes);
    QCOMPARE(image.format(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(6, 4));
    QCOMPARE(qGray(image.pixel(1, 1)), 0);
    // In a 16-bit file 128 is stored as 128 x 257 = 32896, and it has to come back as exactly 128.
    QCOMPARE(qAlpha(image.pixel(1, 1)), alpha ? 128 : 255);
    QCOMPARE(image.pixel(5, 2), qRgba(255, 255, 255, 255));

    // The same through FreeImage, which the picture operations and the image control work on.
    const QImage shown = Bitmap::fromMemory(bytes).toQImage();
    QCOMPARE(shown.size(), QSize(6, 4));
    QCOMPARE(qGray(shown.pixel(1, 1)), 0);
    QCOMPARE(qAlpha(shown.pixel(1, 1)), alpha ? 128 : 255);
    QCOMPARE(shown.pixel(5, 2), qRgba(255, 255, 255, 255));
}

// The quadrants are 32 pixels wide and shrink to 8, so (4, 4) and (12, 12) lie in the middle of
// theirs, away from the edges where scaling blends colours. The tolerance of 24 per channel allows
// for JPEG loss.
void TestPictureDecoder::scaledWhileDecoding() {
    for (const char* writer : {"JPG", "PNG", "TIFF"}) {
        const QByteArray bytes = encoded(quadrants(64), writer, 100);
        const QImage image = decodePicture(bytes, QSize(16, 16));
        QCOMPARE(image.size(), QSize(16, 16));
        QVERIFY2(near(image.pixel(4, 4), TopLeft.rgb(), 24), writer);
        QVERIFY2(near(image.pixel(12, 12), BottomRight.rgb(), 24), writer);
    }
    // A size the picture is scaled to is held to the same limits as the picture itself.
    QVERIFY(decodePicture(encoded(quadrants(8), "PNG"), QSize(40000, 40000)).isNull());
}

// No window is shown, so a core application is enough. The .moc include below supplies the
// meta-object code that a Q_OBJECT class in a .cpp file needs.
QTEST_GUILESS_MAIN(TestPictureDecoder)
#include "TestPictureDecoder.moc"
