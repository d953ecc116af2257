// Where the program's windows open: above the frame without being inside it, never larger than the
// screen's available area, and cascaded so that no window opens exactly over another.

#include "platform/ui/WindowPlacement.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

using namespace platform::ui;

namespace {

QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// A frame with a menu and a toolbar above its own area, as the program's frame has.
struct Frame {
    Frame() {
        window.menuBar()->addMenu(QStringLiteral("&File"));
        window.addToolBar(QStringLiteral("tools"))->addAction(QStringLiteral("List"));
        window.setCentralWidget(new QWidget);
        window.setGeometry(available().x() + 40, available().y() + 30, 400, 300);
        window.show();
        setApplicationFrame(&window);
    }
    ~Frame() { setApplicationFrame(nullptr); }
    QPoint areaTopLeft() const { return window.centralWidget()->mapToGlobal(QPoint(0, 0)); }
    QMainWindow window;
};

// A window with a layout that needs at least `least` and starts at `size`.
std::unique_ptr<QDialog> windowOf(QSize size, QSize least = {50, 30}) {
    auto w = std::make_unique<QDialog>();
    auto* content = new QLabel(w.get());
    content->setMinimumSize(least);
    (new QVBoxLayout(w.get()))->addWidget(content);
    w->resize(size);
    return w;
}

// Places and shows a window as the window layer opens one.
void open(QWidget& w, QWidget* parent = nullptr) {
    placeNewWindow(w, parent);
    w.show();
}

int step() {
    return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
}

} // namespace

class PlacementTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parentlessWindowsStayAboveTheFrame();
    void neverLargerThanTheScreen_data();
    void neverLargerThanTheScreen();
    void listsCascadeFromTheLastAndFormsFromTheirList();
    void aCascadeLeavingTheScreenStartsAgain();
    void aPlaceAlreadyGivenIsKept();
};

void PlacementTest::parentlessWindowsStayAboveTheFrame() {
    Frame frame;
    const auto list = windowOf({200, 100});
    list->show(); // not placed by the window layer: a report's window, a dialog
    QVERIFY(list->windowHandle());
    QCOMPARE(list->windowHandle()->transientParent(), frame.window.windowHandle());
    QVERIFY(list->parentWidget() == nullptr); // above the frame, not inside it

    // A window with a parent is kept above its parent by Qt itself; nothing is changed there.
    QDialog child(list.get());
    child.show();
    QCOMPARE(child.windowHandle()->transientParent(), list->windowHandle());
}

void PlacementTest::neverLargerThanTheScreen_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("least");
    QTest::addColumn<bool>("fits");
    const QSize area = available().size();
    QTest::newRow("fits already") << QSize(300, 200) << QSize(50, 30) << true;
    QTest::newRow("too wide") << QSize(area.width() + 300, 200) << QSize(50, 30) << true;
    QTest::newRow("too tall") << QSize(300, area.height() + 300) << QSize(50, 30) << true;
    QTest::newRow("too large both ways") << area * 2 << QSize(50, 30) << true;
    // Below what its layout needs a window would be unusable: it stays at that least size.
    QTest::newRow("layout wider than the screen")
        << QSize(area.width() * 2, 200) << QSize(area.width() + 100, 30) << false;
}

void PlacementTest::neverLargerThanTheScreen() {
    QFETCH(QSize, size);
    QFETCH(QSize, least);
    QFETCH(bool, fits);
    Frame frame;
    const auto w = windowOf(size, least);
    open(*w);
    const QRect area = available();
    if (fits) {
        QVERIFY2(
            area.contains(w->frameGeometry()),
            qPrintable(
                QStringLiteral("%1x%2 at %3,%4").arg(w->width()).arg(w->height()).arg(w->x()).arg(w->y())));
        QCOMPARE(w->size(), size.boundedTo(w->size())); // only ever shrunk
    } else {
        QVERIFY(w->width() >= least.width());
        QVERIFY(w->width() >= w->minimumSizeHint().width());
    }
    QVERIFY(w->height() >= w->minimumSizeHint().height());
}

void PlacementTest::listsCascadeFromTheLastAndFormsFromTheirList() {
    Frame frame;
    const auto first = windowOf({200, 100});
    const auto second = windowOf({200, 100});
    open(*first);
    open(*second);
    // The first below the frame's menu and toolbar, so that they stay in reach.
    QCOMPARE(first->frameGeometry().topLeft(), frame.areaTopLeft());
    QCOMPARE(second->frameGeometry().topLeft(), first->frameGeometry().topLeft() + QPoint(step(), step()));

    QDialog form(second.get());
    form.resize(150, 80);
    open(form, second.get());
    QCOMPARE(form.frameGeometry().topLeft(), second->frameGeometry().topLeft() + QPoint(step(), step()));

    // With the last list closed, the next cascades from the one still open.
    second->close();
    const auto third = windowOf({200, 100});
    open(*third);
    QCOMPARE(third->frameGeometry().topLeft(), first->frameGeometry().topLeft() + QPoint(step(), step()));
}

void PlacementTest::aCascadeLeavingTheScreenStartsAgain() {
    Frame frame;
    const QRect area = available();
    // As wide as the screen: it cannot move right, so it moves down only.
    const auto wide = windowOf({area.width(), 100});
    const auto wider = windowOf({area.width(), 100});
    open(*wide);
    open(*wider);
    QCOMPARE(wider->frameGeometry().topLeft() - wide->frameGeometry().topLeft(), QPoint(0, step()));

    // At the bottom right nothing is left to move into: the cascade starts again.
    const auto low = windowOf({200, 100});
    low->move(area.right() - 199, area.bottom() - 99);
    low->show();
    const auto next = windowOf({200, 100});
    open(*next, low.get());
    QVERIFY(area.contains(next->frameGeometry()));
    QCOMPARE(next->frameGeometry().topLeft(), frame.areaTopLeft());
}

void PlacementTest::aPlaceAlreadyGivenIsKept() {
    Frame frame;
    const auto w = windowOf({200, 100});
    w->move(available().topLeft() + QPoint(7, 9)); // as a place restored from the settings file
    open(*w);
    QCOMPARE(w->pos(), available().topLeft() + QPoint(7, 9));
}

QTEST_MAIN(PlacementTest)
#include "tst_ui_placement.moc"
