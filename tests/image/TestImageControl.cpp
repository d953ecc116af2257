// The image control as the photo form uses it: attached to a region, loading through its own open
// dialog, saving what it shows, fitting to the region, and telling of released mouse buttons.

#include "platform/image/ImageControl.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "tests/image/TestPictures.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace platform;
using namespace imagetest;

// Pictures are drawn in code, then handed to a fresh image control from memory or through a
// temporary folder. What the control made of them is read back through its size getters, its
// display image, its inner widget and, for saving, the written file. Questions that would open a
// file dialog are answered by a script queued beforehand, so no run waits for a user. Slots ending
// in _data lay out rows, and the slot of the same name runs once for each row. The mouse test
// sends events straight to the viewport and watches both the signal and the overridden handler.
Q_DECLARE_METATYPE(Qt::MouseButton)
Q_DECLARE_METATYPE(Qt::MouseButtons)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// The photo form's kind of subclass: it takes the release after the control's own handling.
class RecordingControl final : public ImageControl {
public:
    QList<ImageMouseRelease> releases;
    // Stays at -1 until a release arrives while a spy is set, so "never reached" can be told from
    // "reached with no signal yet", which would be 0.
    int signalsBeforeOverride = -1;
    // Borrowed, not owned. It can only be set after construction, because a spy needs the finished
    // control to listen to.
    QSignalSpy* spy = nullptr;

protected:
    void onMouseReleased(const ImageMouseRelease& release) override {
        // The base call has to come before the count is read. A signal sent inside it then shows
        // as 1 for the first release; with the two swapped, the count would be 0 even for a
        // control that behaves.
        ImageControl::onMouseReleased(release);
        if (spy)
            signalsBeforeOverride = int(spy->count());
        releases.append(release);
    }
};

// A window with a 520 x 300 region for the control, as the photo form has.
struct PhotoWindow {
    // Held by value: the layout and the region are its children and go with it.
    QWidget window;
    QWidget* region = nullptr;
    PhotoWindow() {
        auto* layout = new QVBoxLayout(&window);
        region = new QWidget(&window);
        region->setObjectName(QStringLiteral("?IMAGECTRL"));
        // A fixed size takes effect at once, even before the window is shown, and the layout
        // cannot stretch it. The fitted sizes expected further down are worked out from exactly
        // these figures.
        region->setFixedSize(520, 300);
        layout->addWidget(region);
    }
};

// The file format follows from the suffix of the name: .png keeps every pixel, .jpg does not, so
// tests that compare colours write PNG. An empty result means the picture could not be written.
QString writePicture(const testsupport::TempFolder& folder, const QString& name, const QImage& image) {
    const QString path = folder.file(name);
    return image.save(path) ? path : QString();
}

} // namespace

// Each test builds its own control on the stack, so nothing carries over between slots and any one
// of them can be run alone.
class TestImageControl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void attachesToRegion();
    void loadsAndShows();
    void loadAsksWithItsOwnDialog();
    void cancelledOpenKeepsThePicture();
    void unreadableFileLeavesNoPicture();
    void saveAsWritesThePresentPicture();
    void saveAsCancelledOrEmpty();
    void fitToWindow_data();
    void fitToWindow();
    void displayFollowsOperations();
    void mouseRelease_data();
    void mouseRelease();
};

void TestImageControl::attachesToRegion() {
    // The window is declared before the control on purpose. Attaching makes the region the
    // control's parent, and locals are destroyed in reverse order, so the control leaves the
    // region before the window deletes its children. The other way round, the region would delete
    // an object that lives on the stack.
    PhotoWindow w;
    ImageControl control;
    QVERIFY(!control.attach(nullptr));
    // The viewport is a child of the control itself, so taking it as region would make the control
    // its own ancestor. Both refusals must still leave the control free to attach properly on the
    // next line.
    QVERIFY(!control.attach(control.viewport()));
    QVERIFY(control.attach(w.region));
    QCOMPARE(control.parentWidget(), w.region);
    QCOMPARE(control.region(), w.region);
    QCOMPARE(control.frameShape(), QFrame::NoFrame);
    QCOMPARE(control.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(control.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // Checked only once the window is exposed, when the layout has placed the region. The position
    // is relative to the region, so filling it means starting at 0, 0 wherever the region lies in
    // the window.
    QCOMPARE(control.geometry(), QRect(0, 0, 520, 300));
    QCOMPARE(control.regionSize(), QSize(520, 300));
}

void TestImageControl::loadsAndShows() {
    testsupport::TempFolder folder;
    const QString path = writePicture(folder, QStringLiteral("quad.png"), quadrants(8));
    ImageControl control;
    QVERIFY(control.load(path));
    QVERIFY(control.hasPicture());
    QCOMPARE(control.fileName(), path);
    QCOMPARE(control.pictureWidth(), 8);
    QCOMPARE(control.pictureHeight(), 8);
    // QImage finds two images unequal when their formats differ, even with the same colours, so
    // the display image is converted first. The exact match is possible because PNG loses nothing.
    QCOMPARE(control.displayImage().convertToFormat(QImage::Format_RGB32), quadrants(8));
    QCOMPARE(control.widget()->size(), QSize(8, 8));

    // A second load replaces the first picture. Unequal sides would reveal swapped width and
    // height, and the file name must go, since this picture came from no file.
    QVERIFY(control.loadFromMemory(encoded(solid(3, 5, Qt::blue), "BMP")));
    QCOMPARE(control.displayImage().size(), QSize(3, 5));
    QVERIFY(control.fileName().isEmpty());
}

void TestImageControl::loadAsksWithItsOwnDialog() {
    testsupport::TempFolder folder;
    const QString path = writePicture(folder, QStringLiteral("photo.jpg"), pattern(40, 30));
    // The script is not handed to the control. It has to exist and hold its answer before load()
    // is called, because load() asks within that call.
    ScriptedDialogs script;
    script.answer(path);
    ImageControl control;
    QVERIFY(control.load());
    QCOMPARE(control.pictureWidth(), 40);
    QCOMPARE(script.asked().size(), 1);
    const ScriptedDialogs::Asked& asked = script.asked().first();
    QCOMPARE(asked.kind, ScriptedDialogs::Kind::OpenFile);
    QCOMPARE(asked.file.title, ImageControl::OpenTitle);
    // The filter reads as a description, a bar, then patterns parted by semicolons:
    // "Pictures|*.jpg;*.png" would give "*.jpg" and "*.png". Only the presence of each pattern is
    // checked, so their order and further ones are free.
    const QStringList patterns = asked.file.filter.section(QLatin1Char('|'), 1).split(QLatin1Char(';'));
    for (const char* p : {"*.jpg", "*.jpeg", "*.png", "*.gif", "*.tif", "*.tiff", "*.bmp", "*.dib"})
        QVERIFY2(patterns.contains(QLatin1String(p)), p);
}

void TestImageControl::cancelledOpenKeepsThePicture() {
    ScriptedDialogs script;
    // An empty answer stands for a cancelled dialog.
    script.answer(QString());
    ImageControl control;
    QVERIFY(control.loadFromMemory(encoded(quadrants(4), "PNG")));
    // An empty path counts as no path: the control asks, as the single recorded question shows.
    // Since the answer is a cancel, load() fails but the 4 pixel wide picture stays.
    QVERIFY(!control.load(QString()));
    QCOMPARE(script.asked().size(), 1);
    QVERIFY(control.hasPicture());
    QCOMPARE(control.pictureWidth(), 4);
}

void TestImageControl::unreadableFileLeavesNoPicture() {
    testsupport::TempFolder folder;
    const QString good = writePicture(folder, QStringLiteral("good.png"), quadrants(4));
    const QString bad = folder.file(QStringLiteral("bad.jpg"));
    // Cut to its first 300 bytes, the file still begins like a JPEG but its picture data is
    // incomplete, so the failure comes from decoding and not from a missing file.
    QVERIFY(writeBytes(bad, encoded(pattern(64, 48), "JPG").left(300)));
    ImageControl control;
    // A good picture goes in first, so that the failed load has something to drop. This differs
    // from a cancelled dialog, which keeps what was there.
    QVERIFY(control.load(good));
    QVERIFY(!control.load(bad));
    QVERIFY(!control.hasPicture());
    QCOMPARE(control.pictureWidth(), 0);
    QVERIFY(control.displayImage().isNull());
    QCOMPARE(control.widget()->size(), QSize(0, 0));
}

void TestImageControl::saveAsWritesThePresentPicture() {
    testsupport::TempFolder folder;
    // Scaling without regard to aspect turns the square into 800 x 600, with the four colours
    // meeting at 400, 300.
    const QString source = writePicture(folder, QStringLiteral("photo.png"), quadrants(800).scaled(800, 600));
    const QString target = folder.file(QStringLiteral("saved.png"));
    PhotoWindow w;
    ImageControl control;
    QVERIFY(control.attach(w.region));
    QVERIFY(control.load(source));
    // The window is never shown here; the region's fixed size is enough. The width is the longer
    // side and becomes 520, the height 600 * 520 / 800 = 390.
    QVERIFY(control.fitToWindow());
    QVERIFY(control.flipVertical());

    ScriptedDialogs script;
    script.answer(target);
    QVERIFY(control.saveAs());
    QCOMPARE(script.asked().size(), 1);
    QCOMPARE(script.asked().first().kind, ScriptedDialogs::Kind::SaveFile);
    QCOMPARE(script.asked().first().file.title, ImageControl::SaveTitle);
    QCOMPARE(script.asked().first().file.initialName, source);

    const QImage written(target);
    // The file holds the picture as fitted and flipped, not the 800 x 600 source.
    QCOMPARE(written.size(), QSize(520, 390));
    // The point lies deep inside the top left quarter, which is 260 x 195, away from the edges
    // where scaling blends colours. That is why no tolerance is needed.
    QVERIFY(near(written.pixel(10, 10), BottomLeft.rgb(), 0)); // flipped
}

void TestImageControl::saveAsCancelledOrEmpty() {
    testsupport::TempFolder folder;
    ScriptedDialogs script;
    ImageControl control;
    QVERIFY(!control.saveAs());
    QCOMPARE(script.asked().size(), 0); // nothing to save, nothing asked

    QVERIFY(control.loadFromMemory(encoded(quadrants(4), "PNG")));
    script.answer(QString());
    QVERIFY(!control.saveAs());
    QCOMPARE(script.asked().size(), 1);

    // The suffix names no picture format. The save must fail without leaving even an empty file in
    // the folder, which nothing else has written to.
    script.answer(folder.file(QStringLiteral("picture.unknown")));
    QVERIFY(!control.saveAs());
    QVERIFY(QDir(folder.path()).isEmpty());
}

void TestImageControl::fitToWindow_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("wide") << QSize(800, 600) << QSize(520, 390);
    QTest::newRow("tall") << QSize(600, 800) << QSize(225, 300);
    // Equal sides count as wide, so the width sets the scale: 100 x 100 becomes 520 x 520 and
    // stands out 220 pixels below.
    QTest::newRow("square") << QSize(100, 100) << QSize(520, 520);
    QTest::newRow("exactly the region") << QSize(520, 300) << QSize(520, 300);
}

void TestImageControl::fitToWindow() {
    QFETCH(QSize, picture);
    QFETCH(QSize, expected);
    PhotoWindow w;
    ImageControl control;
    QVERIFY(control.attach(w.region));
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QVERIFY(control.loadFromMemory(encoded(pattern(picture.width(), picture.height()), "PNG")));
    QVERIFY(control.fitToWindow());
    QCOMPARE(QSize(control.pictureWidth(), control.pictureHeight()), expected);
    QCOMPARE(control.displayImage().size(), expected);
    // Scroll ranges may be brought up to date by events still waiting, so these are worked off
    // first. At 520 x 390 the picture stands 90 pixels out of the region and the bar must have a
    // range; at 225 x 300 it must have none.
    QApplication::processEvents();
    // What stands out of the region scrolls.
    QCOMPARE(control.verticalScrollBar()->maximum() > 0, expected.height() > 300);
}

void TestImageControl::displayFollowsOperations() {
    ImageControl control;
    // In a 2 x 2 picture each quarter is a single pixel, so the corner pixel alone tells which
    // quarter has moved there: bottom left after the first flip, bottom right after the second,
    // and black once that white one is inverted.
    QVERIFY(control.loadFromMemory(encoded(quadrants(2), "PNG")));
    QVERIFY(control.flipVertical());
    QCOMPARE(control.displayImage().pixel(0, 0), BottomLeft.rgb());
    QVERIFY(control.flipHorizontal());
    QCOMPARE(control.displayImage().pixel(0, 0), BottomRight.rgb());
    QVERIFY(control.invert());
    QCOMPARE(control.displayImage().pixel(0, 0), qRgb(0, 0, 0));
    QVERIFY(control.resample(6, 4));
    QCOMPARE(control.displayImage().size(), QSize(6, 4));
    QCOMPARE(control.widget()->size(), QSize(6, 4));
    // A side of zero is refused.
    QVERIFY(!control.resample(0, 4));
    control.clear();
    QVERIFY(!control.hasPicture());
    QVERIFY(control.displayImage().isNull());
    QVERIFY(!control.flipVertical());
    QVERIFY(!control.invert());
    QVERIFY(!control.fitToWindow());
}

// A plain right click is a release of the right button with neither the left button held nor
// Shift, Ctrl or Alt down. A held middle button does not spoil it.
void TestImageControl::mouseRelease_data() {
    // Test columns carry their values by type id, which is what the metatype declarations at the
    // top provide. They stand outside any namespace because the macro specialises a global
    // template.
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::MouseButtons>("held");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("plainRight");
    const Qt::MouseButtons none;
    const Qt::KeyboardModifiers plain;
    QTest::newRow("right") << Qt::RightButton << none << plain << true;
    QTest::newRow("right with the left held")
        << Qt::RightButton << Qt::MouseButtons(Qt::LeftButton) << plain << false;
    QTest::newRow("right with the middle held")
        << Qt::RightButton << Qt::MouseButtons(Qt::MiddleButton) << plain << true;
    QTest::newRow("right with Shift")
        << Qt::RightButton << none << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("right with Ctrl") << Qt::RightButton << none << Qt::KeyboardModifiers(Qt::ControlModifier)
                                     << false;
    QTest::newRow("right with Alt") << Qt::RightButton << none << Qt::KeyboardModifiers(Qt::AltModifier)
                                    << false;
    QTest::newRow("left") << Qt::LeftButton << none << plain << false;
    QTest::newRow("middle") << Qt::MiddleButton << none << plain << false;
}

void TestImageControl::mouseRelease() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::MouseButtons, held);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, plainRight);
    RecordingControl control;
    // Without a region the control is a window of its own, so it needs a size that holds the point
    // clicked below.
    control.resize(200, 100);
    QVERIFY(control.loadFromMemory(encoded(quadrants(50), "PNG")));
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));
    QSignalSpy spy(&control, &ImageControl::mouseReleased);
    control.spy = &spy;

    const QPoint at(20, 30);
    // Qt counts the button just pressed among the held ones on a press, but no longer on its
    // release. For "right with the left held" the press carries left and right, the release only
    // left.
    QMouseEvent press(QEvent::MouseButtonPress, at, control.viewport()->mapToGlobal(at), button,
                      held | button, modifiers);
    // sendEvent delivers before it returns, so the outcome can be checked at once, and the
    // position, buttons and modifiers are exactly those given.
    QApplication::sendEvent(control.viewport(), &press);
    QVERIFY(control.releases.isEmpty()); // a press is no release

    QMouseEvent release(QEvent::MouseButtonRelease, at, control.viewport()->mapToGlobal(at), button, held,
                        modifiers);
    QApplication::sendEvent(control.viewport(), &release);
    QVERIFY(release.isAccepted());
    QCOMPARE(control.releases.size(), 1);
    const ImageMouseRelease& r = control.releases.first();
    QCOMPARE(r.button, button);
    QCOMPARE(r.held, held);
    QCOMPARE(r.modifiers, modifiers);
    QCOMPARE(r.shift(), modifiers.testFlag(Qt::ShiftModifier));
    QCOMPARE(r.ctrl(), modifiers.testFlag(Qt::ControlModifier));
    QCOMPARE(r.alt(), modifiers.testFlag(Qt::AltModifier));
    QCOMPARE(r.globalPosition, control.viewport()->mapToGlobal(at));
    QCOMPARE(r.isPlainRightClick(), plainRight);
    QCOMPARE(control.signalsBeforeOverride, 1); // the control's own handling came first
    QCOMPARE(spy.count(), 1);
}

// Widgets need a QApplication, which this main creates. The moc include below is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestImageControl)
#include "TestImageControl.moc"
