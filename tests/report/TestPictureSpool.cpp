// The pictures of a report's pages kept outside the pages: as their file's bytes where these are
// small enough for print, else as a copy at the print's resolution, each read back as the one it was
// given, also while the copies are made on worker threads and where no temporary file can be made.

#include "platform/image/PictureDecoder.h"
#include "platform/report/PictureSpool.h"
#include "platform/report/ReportDocument.h"
#include "tests/support/TempFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

using namespace platform;

namespace {

// A picture of size, all of one colour that tells it from the others.
QByteArray picture(const QSize& size, int number, const char* format = "JPG") {
    QImage image(size, QString::fromLatin1(format) == QStringLiteral("PNG") ? QImage::Format_ARGB32
                                                                            : QImage::Format_RGB32);
    image.fill(QColor::fromHsv((number * 47) % 360, 255, 200, format[0] == 'P' ? 128 : 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

int hueOf(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2).hsvHue();
}

// The same picture, compressed again or not: hues a few steps apart at most (those of two
// pictures are 47 apart).
bool sameHue(const QImage& a, const QImage& b) {
    return qAbs(hueOf(a) - hueOf(b)) <= 3;
}

} // namespace

class TestPictureSpool : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keptAsNeededForPrint_data();
    void keptAsNeededForPrint();
    void everyPictureReadBackAsGiven_data();
    void everyPictureReadBackAsGiven();
    void documentCopiesShareThePictures();
    void noFileLeftBehind();
};

void TestPictureSpool::keptAsNeededForPrint_data() {
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("printed"); // thousandths of an inch
    QTest::addColumn<QSize>("kept");    // in pixels; the same as pixels: the bytes as given
    // 2.5 by 2.0 inches at 300 dots per inch: 750 by 600; kept as given up to twice that.
    QTest::newRow("smaller than the print needs")
        << QSize(500, 400) << QByteArray("JPG") << QSize(2500, 2000) << QSize(500, 400);
    QTest::newRow("a little larger than the print needs")
        << QSize(800, 600) << QByteArray("JPG") << QSize(2500, 1875) << QSize(800, 600);
    QTest::newRow("twice what the print needs")
        << QSize(1500, 1200) << QByteArray("JPG") << QSize(2500, 2000) << QSize(1500, 1200);
    QTest::newRow("wider than twice")
        << QSize(1501, 1000) << QByteArray("JPG") << QSize(2500, 2000) << QSize(750, 600);
    QTest::newRow("a camera's photograph")
        << QSize(4000, 3000) << QByteArray("JPG") << QSize(2500, 1875) << QSize(750, 562);
    QTest::newRow("transparent, larger")
        << QSize(1600, 1200) << QByteArray("PNG") << QSize(2000, 1500) << QSize(600, 450);
}

void TestPictureSpool::keptAsNeededForPrint() {
    QFETCH(QSize, pixels);
    QFETCH(QByteArray, format);
    QFETCH(QSize, printed);
    QFETCH(QSize, kept);
    const QByteArray bytes = picture(pixels, 7, format.constData());
    PictureSpool spool;
    const int number = spool.add(bytes, pixels, printed);
    const QByteArray back = spool.bytes(number);
    if (kept == pixels) {
        QCOMPARE(back, bytes); // not decoded and compressed again
        return;
    }
    const QImage image = decodePicture(back);
    QCOMPARE(image.size(), kept);
    QCOMPARE(image.hasAlphaChannel(), format == "PNG");
    QVERIFY(sameHue(image, decodePicture(bytes)));
}

void TestPictureSpool::everyPictureReadBackAsGiven_data() {
    QTest::addColumn<bool>("withFile");
    QTest::newRow("in a temporary file") << true;
    QTest::newRow("no temporary file to be had: in memory") << false;
}

void TestPictureSpool::everyPictureReadBackAsGiven() {
    QFETCH(bool, withFile);
    const bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    if (!withFile)
        qputenv("TMPDIR", "/nonexistent/kestrova");
    std::vector<QByteArray> given;
    std::vector<QSize> sizes;
    {
        PictureSpool spool;
        // Copies made on the workers and pictures kept as they are, in turn, more of them than
        // there are workers.
        for (int i = 0; i < 60; ++i) {
            const QSize size = i % 3 == 0 ? QSize(300, 200) : QSize(1600 + i, 1200);
            given.push_back(picture(size, i));
            sizes.push_back(size);
            QCOMPARE(spool.add(given.back(), size, QSize(2500, 1875)), i);
        }
        QCOMPARE(spool.count(), 60);
        for (int i = 59; i >= 0; --i) {
            const QImage image = decodePicture(spool.bytes(i));
            QVERIFY2(!image.isNull(), qPrintable(QString::number(i)));
            QVERIFY2(sameHue(image, decodePicture(given[std::size_t(i)])), qPrintable(QString::number(i)));
            QCOMPARE(image.width(), i % 3 == 0 ? 300 : 750);
        }
        QVERIFY(spool.bytes(-1).isEmpty());
        QVERIFY(spool.bytes(60).isEmpty());
        spool.clear();
        QCOMPARE(spool.count(), 0);
        QVERIFY(spool.bytes(0).isEmpty());
        // Kept again after it was emptied.
        QCOMPARE(spool.add(given[0], sizes[0], QSize(2500, 1875)), 0);
        QCOMPARE(spool.bytes(0), given[0]);
    }
    if (!withFile && wasSet)
        qputenv("TMPDIR", tmp);
    else if (!withFile)
        qunsetenv("TMPDIR");
}

void TestPictureSpool::documentCopiesShareThePictures() {
    ReportDocument doc;
    PlacedItem item;
    item.kind = PlacedItem::Kind::Image;
    const QByteArray bytes = picture({200, 100}, 3);
    item.picture = doc.pictures().add(bytes, {200, 100}, {2500, 2000});
    const ReportDocument copy = doc;
    doc.clear();
    QCOMPARE(copy.pictureBytes(item), bytes);
    QVERIFY(doc.pictureBytes(item).isEmpty());
    item.kind = PlacedItem::Kind::Text;
    QVERIFY(copy.pictureBytes(item).isEmpty());
}

void TestPictureSpool::noFileLeftBehind() {
    // The photographs of an inventory are the owner's: their copies go with the document.
    testsupport::TempFolder folder;
    const bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder.path()));
    const QDir dir(folder.path());
    {
        ReportDocument doc;
        const int first = doc.pictures().add(picture({200, 100}, 1), {200, 100}, {2500, 2000});
        QVERIFY(!doc.pictures().bytes(first).isEmpty());
        // Where the system lets it, the file has no name at all while it is used; where it has
        // one, none but the owner may read it.
        for (const QFileInfo& file : dir.entryInfoList(QDir::Files))
            QVERIFY(!(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
        doc.clear();
        QCOMPARE(dir.entryList(QDir::Files).size(), 0);
        doc.pictures().add(picture({200, 100}, 2), {200, 100}, {2500, 2000});
    }
    QCOMPARE(dir.entryList(QDir::Files).size(), 0);
    if (wasSet)
        qputenv("TMPDIR", tmp);
    else
        qunsetenv("TMPDIR");
}

QTEST_MAIN(TestPictureSpool)
#include "TestPictureSpool.moc"
