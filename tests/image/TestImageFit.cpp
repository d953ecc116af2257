// The sizing rules of the item form's preview, the report's photographs and the photo form's
// "Fit to Window", with the figures that those windows are known to produce.

#include "platform/image/ImageFit.h"

#include <QTest>

using namespace platform;

// Checks two pure sizing functions, each through a table of picture, bounds and expected size.
// fitInside only shrinks, until both sides are within the frame. fitToRegion scales up or down so
// that one side matches the region, and the other may stand out. Both cut fractions off, keep at
// least one pixel per side and answer an empty picture with an empty size.
class TestImageFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitInside_data();
    void fitInside();
    void fitToRegion_data();
    void fitToRegion();
};

void TestImageFit::fitInside_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("expected");
    const QSize preview(200, 150);
    const QSize report(2500, 2000);
    QTest::newRow("preview: wide") << QSize(1000, 300) << preview << QSize(200, 60);
    // The width comes first: 300 x 600 shrinks to 200 x 400. That is still too tall, so the height
    // brings it to 75 x 150.
    QTest::newRow("preview: tall, both steps") << QSize(300, 600) << preview << QSize(75, 150);
    QTest::newRow("preview: small, never enlarged") << QSize(120, 90) << preview << QSize(120, 90);
    QTest::newRow("preview: exactly the frame") << QSize(200, 150) << preview << QSize(200, 150);
    // 333 * 200 / 1000 is 66.6, cut to 66 and not rounded to 67.
    QTest::newRow("preview: fraction cut off") << QSize(1000, 333) << preview << QSize(200, 66);
    QTest::newRow("report: wide") << QSize(5000, 1000) << report << QSize(2500, 500);
    QTest::newRow("report: tall") << QSize(1000, 4000) << report << QSize(500, 2000);
    QTest::newRow("report: square wider than the frame") << QSize(3000, 3000) << report << QSize(2000, 2000);
    QTest::newRow("report: fits") << QSize(2000, 1500) << report << QSize(2000, 1500);
    QTest::newRow("thin line keeps a pixel") << QSize(10000, 1) << preview << QSize(200, 1);
    QTest::newRow("thin column keeps a pixel") << QSize(1, 10000) << preview << QSize(1, 150);
    QTest::newRow("no picture") << QSize(0, 0) << preview << QSize(0, 0);
}

void TestImageFit::fitInside() {
    QFETCH(QSize, picture);
    QFETCH(QSize, frame);
    QFETCH(QSize, expected);
    // The namespace is needed: inside the class the plain name finds the test slot, which takes no
    // arguments.
    QCOMPARE(platform::fitInside(picture.width(), picture.height(), frame.width(), frame.height()), expected);
}

void TestImageFit::fitToRegion_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("region");
    QTest::addColumn<QSize>("expected");
    const QSize region(520, 300);
    QTest::newRow("wide takes the width, may stand out below")
        << QSize(800, 600) << region << QSize(520, 390);
    QTest::newRow("tall takes the height") << QSize(600, 800) << region << QSize(225, 300);
    QTest::newRow("square takes the width both ways") << QSize(400, 400) << region << QSize(520, 520);
    QTest::newRow("exactly the region keeps its size") << QSize(520, 300) << region << QSize(520, 300);
    // The longer side, 520, becomes 300, and 300 * 300 / 520 = 173.07 is cut to 173.
    QTest::newRow("the region turned on its side") << QSize(300, 520) << region << QSize(173, 300);
    QTest::newRow("small is enlarged") << QSize(52, 30) << region << QSize(520, 300);
    QTest::newRow("fraction cut off") << QSize(700, 333) << region << QSize(520, 247);
    // The height alone decides for a tall picture: 90 * 300 / 100 = 270, though the region is only
    // 100 wide.
    QTest::newRow("tall may stand out to the right") << QSize(90, 100) << QSize(100, 300) << QSize(270, 300);
    QTest::newRow("thin line keeps a pixel") << QSize(3000, 1) << region << QSize(520, 1);
    QTest::newRow("no picture") << QSize(0, 0) << region << QSize(0, 0);
}

void TestImageFit::fitToRegion() {
    QFETCH(QSize, picture);
    QFETCH(QSize, region);
    QFETCH(QSize, expected);
    QCOMPARE(platform::fitToRegion(picture.width(), picture.height(), region.width(), region.height()),
             expected);
}

// Nothing here but arithmetic on sizes, so no application object is created.
QTEST_APPLESS_MAIN(TestImageFit)
#include "TestImageFit.moc"
