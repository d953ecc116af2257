// The preview's page view: what it shows is the page as printed, it keeps drawn no more than the
// pages in view, and its current page follows the scrolling, the page commands and the zoom.

#include "platform/report/PageView.h"
#include "platform/report/ReportComposer.h"
#include "platform/report/ReportDocument.h"
#include "tests/report/SampleReport.h"

#include <QPainter>
#include <QScrollBar>
#include <QTest>

using namespace platform;
using testsupport::SampleReport;

namespace {

// Pages of detail lines (22 a page), the first line with a picture under it.
void compose(SampleReport& sample, ReportDocument& doc, int lines) {
    ReportComposer composer(sample.report, doc);
    composer.begin();
    sample.picture().setImageData(testsupport::pictureBytes({2500, 2000}));
    for (int i = 0; i < lines; ++i) {
        sample.current.id = i + 1;
        sample.current.make = QStringLiteral("Make %1").arg(i + 1);
        sample.current.price = QStringLiteral("%1.00").arg(100 + i);
        composer.printBand(*sample.report.band(QStringLiteral("?DETAIL")));
        if (i == 0)
            composer.printBand(*sample.report.band(48));
    }
    composer.end();
}

// Page index drawn the way the printer draws it, into an image of the view's size at where the
// view shows it.
QImage drawnAsPrinted(const ReportDocument& doc, int index, const QRect& onScreen, const QSize& view) {
    QImage image(view, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setClipRect(onScreen);
    doc.paintPage(painter, index, QRectF(onScreen));
    return image;
}

// How far apart two images of one size are, in steps of a colour channel, less the few steps by
// which a hairline's shading differs where it is drawn at another place of the device.
int mostApart(const QImage& a, const QImage& b) {
    constexpr int kShading = 4;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = qMax(most, qMax(qAbs(qRed(p) - qRed(q)),
                                   qMax(qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)))));
        }
    return most <= kShading ? 0 : most;
}

// Where page index lies in the viewport, the pages being wider or taller than it.
QRect onScreen(const PageView& view, int index) {
    return view.pageRect(index).translated(-view.horizontalScrollBar()->value(),
                                           -view.verticalScrollBar()->value());
}

} // namespace

class TestPageView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsThePageAsPrinted_data();
    void showsThePageAsPrinted();
    void keepsOnlyThePagesInView();
    void currentPageFollowsTheView();
};

void TestPageView::showsThePageAsPrinted_data() {
    QTest::addColumn<qreal>("zoom"); // 0: fitted to the width
    QTest::addColumn<int>("page");   // from 0
    QTest::newRow("fitted to the width, the page with the picture") << 0.0 << 0;
    QTest::newRow("fitted to the width, a later page") << 0.0 << 3;
    QTest::newRow("zoomed in") << 2.5 << 0;
    // Too large a page to keep drawn: the part in view is drawn straight into the view.
    QTest::newRow("zoomed far in") << 16.0 << 0;
}

void TestPageView::showsThePageAsPrinted() {
    QFETCH(qreal, zoom);
    QFETCH(int, page);
    SampleReport sample;
    ReportDocument doc;
    compose(sample, doc, 100);
    PageView view;
    view.resize(700, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setDocument(&doc);
    if (zoom > 0)
        view.setZoomFactor(zoom);
    view.setCurrentPage(page + 1);
    // Scrolled a little into the page, and along it when it is wider than the view.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 40);
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum() / 3);
    const QSize size = view.viewport()->size();
    const QRect at = onScreen(view, page);
    QVERIFY(at.intersects(QRect(QPoint(0, 0), size)));
    const QRect shown = at & QRect(QPoint(0, 0), size);
    const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), size);
    QCOMPARE(mostApart(shot.copy(shown), drawnAsPrinted(doc, page, at, size).copy(shown)), 0);
}

void TestPageView::keepsOnlyThePagesInView() {
    SampleReport sample;
    ReportDocument doc;
    compose(sample, doc, 22 * 30);
    QVERIFY(doc.pageCount() >= 30);
    PageView view;
    view.resize(600, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setDocument(&doc);
    view.setZoomFactor(0.3); // several pages in view at once
    QScrollBar* bar = view.verticalScrollBar();
    int most = 0;
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep() / 2) {
        bar->setValue(value);
        view.viewport()->repaint();
        // In view: the pages whose rectangles meet the viewport.
        int inView = 0;
        for (int i = 0; i < doc.pageCount(); ++i)
            inView += onScreen(view, i).intersects(view.viewport()->rect()) ? 1 : 0;
        QVERIFY(inView >= 2);
        QVERIFY2(view.pagesKept() <= inView + 2,
                 qPrintable(QStringLiteral("%1 kept, %2 in view").arg(view.pagesKept()).arg(inView)));
        most = qMax(most, view.pagesKept());
    }
    QVERIFY(most > 0);
    // A new zoom draws them again; no document, nothing kept.
    view.zoomIn();
    QCOMPARE(view.pagesKept(), 0);
    view.viewport()->repaint();
    QVERIFY(view.pagesKept() > 0);
    view.setDocument(nullptr);
    QCOMPARE(view.pagesKept(), 0);
    QCOMPARE(view.pageCount(), 0);
    QCOMPARE(view.currentPage(), 0);
    view.viewport()->repaint(); // an empty view paints its ground only
}

void TestPageView::currentPageFollowsTheView() {
    SampleReport sample;
    ReportDocument doc;
    compose(sample, doc, 22 * 5);
    const int pages = doc.pageCount();
    QVERIFY(pages >= 5);
    PageView view;
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    int changes = 0;
    connect(&view, &PageView::previewChanged, this, [&] { ++changes; });
    view.setDocument(&doc);
    QCOMPARE(view.pageCount(), pages);
    QCOMPARE(view.currentPage(), 1);
    QCOMPARE(view.zoomMode(), PageView::FitToWidth);
    QCOMPARE(view.pageRect(0).width() + 2 * PageView::Margin, view.viewport()->width());

    // A page asked for comes to the top of the view, the last one too where the view cannot
    // scroll it up that far.
    for (int page : {3, 1, pages}) {
        view.setCurrentPage(page);
        QCOMPARE(view.currentPage(), page);
        QCOMPARE(view.verticalScrollBar()->value(),
                 qMin(view.verticalScrollBar()->maximum(), view.pageRect(page - 1).top() - PageView::Margin));
    }
    view.setCurrentPage(pages + 1);
    view.setCurrentPage(0);
    QCOMPARE(view.currentPage(), pages);

    // Scrolled by the user: the page that takes the most of the view.
    const QRect third = view.pageRect(2);
    view.verticalScrollBar()->setValue(third.top() + third.height() / 4);
    QCOMPARE(view.currentPage(), 3);
    view.verticalScrollBar()->setValue(third.bottom() - view.viewport()->height() / 4);
    QCOMPARE(view.currentPage(), 4);

    // The whole page in view; a zoom in and out from there.
    changes = 0;
    view.fitInView();
    QCOMPARE(view.zoomMode(), PageView::FitInView);
    QVERIFY(view.pageRect(0).height() + 2 * PageView::Margin <= view.viewport()->height());
    QVERIFY(changes > 0);
    const qreal fitted = view.zoomFactor();
    view.zoomIn();
    QCOMPARE(view.zoomMode(), PageView::Custom);
    QVERIFY(view.zoomFactor() > fitted);
    view.zoomOut();
    view.zoomOut();
    QVERIFY(view.zoomFactor() < fitted);
    for (int i = 0; i < 100; ++i) // held where a page still measures in pixels
        view.zoomIn();
    QVERIFY(view.zoomFactor() <= 16.0);
    QVERIFY(view.pageRect(pages - 1).bottom() > 0);
    view.fitToWidth();
    QCOMPARE(view.zoomMode(), PageView::FitToWidth);
    QCOMPARE(view.pageRect(0).width() + 2 * PageView::Margin, view.viewport()->width());
}

QTEST_MAIN(TestPageView)
#include "TestPageView.moc"
