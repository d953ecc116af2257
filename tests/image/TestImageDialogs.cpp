// The picture dialogs bound to an image control: each filled in and confirmed or cancelled through
// its own buttons, as a user would.

#include "platform/image/BrightnessContrastDialog.h"
#include "platform/image/GammaDialog.h"
#include "platform/image/ImageControl.h"
#include "platform/image/ImageDialogs.h"
#include "platform/image/RescaleDialog.h"
#include "platform/image/RotateDialog.h"
#include "tests/image/TestPictures.h"
#include "tests/support/ContextRun.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace platform;
using namespace imagetest;

namespace {

// Ends a dialog with its own OK or Cancel button and hands back what that made of it.
int press(QDialog& dialog, bool ok) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttons"));
    // click() acts at once and goes through the dialog's own connections, so result() already
    // holds Accepted or Rejected. A runner returns this value as the outcome of the dialog.
    buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    return dialog.result();
}

// Looks a field up by both type and object name. A missing one ends the whole run, since the
// callers use the pointer at once and QVERIFY cannot serve here: it returns without a value.
template <typename Widget> Widget* field(QDialog& dialog, const char* name) {
    auto* widget = dialog.findChild<Widget*>(QLatin1String(name));
    if (!widget)
        qFatal("no field %s", name);
    return widget;
}

using MakeDialog = std::function<QDialog*(const Bitmap&)>;

// One channel is enough because the picture set up for each test is a uniform grey, where red,
// green and blue are equal and every pixel is alike.
int greyAt(const ImageControl& control) {
    return qGreen(control.displayImage().pixel(1, 1));
}

} // namespace

// Every row gets a fresh control with a grey picture and an ImageDialogs bound to it. Most tests
// install a runner, which receives the prepared dialog in place of showing it, fills in the fields
// and presses a button. The test then compares what the call returned with what became of the
// picture: changed after OK, as before after Cancel. The last test sets no runner and meets the
// dialog on screen.
class TestImageDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void brightnessContrast_data();
    void brightnessContrast();
    void gamma_data();
    void gamma();
    void rescale_data();
    void rescale();
    void rotate_data();
    void rotate();
    void labelsAreMnemonicsOfTheirFields_data();
    void labelsAreMnemonicsOfTheirFields();
    void withoutPictureNothingOpens();
    void runsModallyByDefault();

private:
    // Both are created in init() and deleted in cleanup(), so they never outlive one row.
    ImageControl* m_control = nullptr;
    ImageDialogs* m_dialogs = nullptr;
};

void TestImageDialogs::init() {
    m_control = new ImageControl;
    // Grey 100 leaves room both to lighten and to darken, and 64 x 48 has unequal sides, so a
    // quarter turn or a kept aspect can be seen in the size.
    QVERIFY(m_control->loadFromMemory(encoded(solid(64, 48, QColor(100, 100, 100)), "PNG")));
    m_dialogs = new ImageDialogs(m_control);
}

void TestImageDialogs::cleanup() {
    // The dialogs go first because they are bound to the control.
    delete m_dialogs;
    delete m_control;
}

void TestImageDialogs::brightnessContrast_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void TestImageDialogs::brightnessContrast() {
    QFETCH(bool, ok);
    const QImage before = m_control->displayImage();
    int previewBefore = -1;
    int previewAfter = -1;
    bool pictureUntouchedMeanwhile = false;
    QList<int> ranges;
    // The runner is called from within brightnessContrast() below. It only collects values into
    // locals, which are compared afterwards, because QCOMPARE leaves a function without a value
    // and this one must return the dialog's result.
    m_dialogs->setRunner([&](QDialog& dialog) {
        auto& d = dynamic_cast<BrightnessContrastDialog&>(dialog);
        for (const char* name : {"brightness", "contrast"})
            ranges << field<QSlider>(dialog, name)->minimum() << field<QSlider>(dialog, name)->maximum();
        // Read before a slider moves: the preview has to start from the picture as it is, at 100.
        previewBefore = qGreen(d.previewImage().pixel(1, 1));
        // Setting a slider from code sends the same change signal as dragging it, so the preview
        // follows.
        field<QSlider>(dialog, "brightness")->setValue(40);
        field<QSlider>(dialog, "contrast")->setValue(-20);
        previewAfter = qGreen(d.previewImage().pixel(1, 1));
        // While the dialog is open only its preview may change. The control's picture is compared
        // here, before a button is pressed.
        pictureUntouchedMeanwhile = m_control->displayImage() == before;
        return press(dialog, ok);
    });
    QCOMPARE(m_dialogs->brightnessContrast(), ok);
    QCOMPARE(ranges, QList<int>({-100, 100, -100, 100}));
    QCOMPARE(previewBefore, 100);
    QVERIFY(previewAfter > 100); // the preview followed the sliders
    QVERIFY(pictureUntouchedMeanwhile);
    if (ok)
        QVERIFY(greyAt(*m_control) > 100);
    else
        QCOMPARE(m_control->displayImage(), before);
}

void TestImageDialogs::gamma_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void TestImageDialogs::gamma() {
    QFETCH(bool, ok);
    QList<double> offered; // start, lowest, highest
    m_dialogs->setRunner([&](QDialog& dialog) {
        auto* box = field<QDoubleSpinBox>(dialog, "gamma");
        offered << box->value() << box->minimum() << box->maximum();
        box->setValue(2.0);
        return press(dialog, ok);
    });
    QCOMPARE(m_dialogs->gamma(), ok);
    QCOMPARE(offered, QList<double>({1.0, 0.1, 5.0}));
    // One comparison covers both rows: a gamma of 2 lightens the grey above 100 after OK, and
    // after Cancel it must not be above 100.
    QCOMPARE(greyAt(*m_control) > 100, ok);
}

void TestImageDialogs::rescale_data() {
    QTest::addColumn<bool>("keepAspect");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QSize>("expected");
    // Halving the width from 64 to 32 halves the height from 48 to 24. The free row keeps the same
    // width but sets its own height of 10.
    QTest::newRow("keep aspect") << true << true << QSize(32, 24);
    QTest::newRow("free") << false << true << QSize(32, 10);
    QTest::newRow("Cancel") << true << false << QSize(64, 48);
}

void TestImageDialogs::rescale() {
    QFETCH(bool, keepAspect);
    QFETCH(bool, ok);
    QFETCH(QSize, expected);
    QSize offered;
    bool keepAspectOffered = false;
    m_dialogs->setRunner([&](QDialog& dialog) {
        auto* width = field<QSpinBox>(dialog, "width");
        auto* height = field<QSpinBox>(dialog, "height");
        auto* keep = field<QCheckBox>(dialog, "keepAspect");
        offered = QSize(width->value(), height->value());
        keepAspectOffered = keep->isChecked();
        // The box is set before the width, because it decides whether a change of width carries
        // the height along.
        keep->setChecked(keepAspect);
        width->setValue(32);
        // With the aspect kept, the height is left alone, so the 24 expected can only come from
        // the dialog.
        if (!keepAspect)
            height->setValue(10);
        return press(dialog, ok);
    });
    QCOMPARE(m_dialogs->rescale(), ok);
    QCOMPARE(offered, QSize(64, 48));
    QVERIFY(keepAspectOffered);
    QCOMPARE(QSize(m_control->pictureWidth(), m_control->pictureHeight()), expected);
}

void TestImageDialogs::rotate_data() {
    QTest::addColumn<bool>("skew");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QSize>("expected");
    // A quarter turn swaps the sides, 64 x 48 to 48 x 64. With skew the picture keeps its frame,
    // so there the size says nothing and the changed pixels must show that it worked.
    QTest::newRow("rotate") << false << true << QSize(48, 64);
    QTest::newRow("rotate cancelled") << false << false << QSize(64, 48);
    QTest::newRow("rotate and skew keeps the size") << true << true << QSize(64, 48);
    QTest::newRow("rotate and skew cancelled") << true << false << QSize(64, 48);
}

void TestImageDialogs::rotate() {
    QFETCH(bool, skew);
    QFETCH(bool, ok);
    QFETCH(QSize, expected);
    // The uniform grey would hide a turn, so a picture with four colours takes its place.
    QVERIFY(m_control->loadFromMemory(encoded(quadrants(64).scaled(64, 48), "PNG")));
    const QImage before = m_control->displayImage();
    bool shiftOffered = false;
    m_dialogs->setRunner([&](QDialog& dialog) {
        field<QDoubleSpinBox>(dialog, "angle")->setValue(90);
        // Uses findChild and not field(), since a missing shift field is a valid answer here: the
        // plain rotate dialog has none.
        shiftOffered = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("shiftX")) != nullptr;
        if (skew) {
            field<QDoubleSpinBox>(dialog, "shiftX")->setValue(5);
            field<QDoubleSpinBox>(dialog, "shiftY")->setValue(-3);
        }
        return press(dialog, ok);
    });
    QCOMPARE(skew ? m_dialogs->rotateSkew() : m_dialogs->rotate(), ok);
    QCOMPARE(shiftOffered, skew);
    QCOMPARE(QSize(m_control->pictureWidth(), m_control->pictureHeight()), expected);
    QCOMPARE(m_control->displayImage() != before, ok);
}

void TestImageDialogs::labelsAreMnemonicsOfTheirFields_data() {
    using Make = MakeDialog;
    QTest::addColumn<Make>("make");
    QTest::addColumn<QStringList>("labels"); // "label text=field name", in the dialog's order
    QTest::newRow("brightness and contrast")
        << Make([](const Bitmap& b) { return new BrightnessContrastDialog(b); })
        << QStringList({"&Brightness:=brightness", "&Contrast:=contrast"});
    QTest::newRow("gamma") << Make([](const Bitmap&) { return new GammaDialog; })
                           << QStringList({"&Gamma:=gamma"});
    // The size is given directly, as this dialog takes two numbers and no bitmap.
    QTest::newRow("rescale") << Make([](const Bitmap&) { return new RescaleDialog(64, 48); })
                             << QStringList({"&Width:=width", "&Height:=height"});
    // The skew kind is used because it shows the angle and both shifts.
    QTest::newRow("rotate and skew") << Make([](const Bitmap&) {
        return new RotateDialog(RotateDialog::Kind::RotateSkew);
    }) << QStringList({"&Angle:=angle", "Shift &across:=shiftX", "Shift &down:=shiftY"});
}

// A label's ampersand is a mnemonic only when the label has a buddy; without one the user sees it.
void TestImageDialogs::labelsAreMnemonicsOfTheirFields() {
    QFETCH(MakeDialog, make);
    QFETCH(QStringList, labels);
    // Built without a parent and never shown, so the test owns it and must delete it.
    const std::unique_ptr<QDialog> dialog(make(m_control->bitmap()));
    QStringList seen;
    // Labels without an ampersand are passed over. One with an ampersand but no buddy gives
    // "&Gamma:=" with nothing after the sign, which matches no expected entry.
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text().contains(QLatin1Char('&')))
            seen << label->text() + QLatin1Char('=') +
                        (label->buddy() ? label->buddy()->objectName() : QString());
    QCOMPARE(seen, labels);
}

void TestImageDialogs::withoutPictureNothingOpens() {
    m_control->clear();
    int opened = 0;
    // The runner would accept, so a dialog opened by mistake shows up twice: in the count and in a
    // call that returns true.
    m_dialogs->setRunner([&](QDialog&) {
        ++opened;
        return int(QDialog::Accepted);
    });
    QVERIFY(!m_dialogs->brightnessContrast());
    QVERIFY(!m_dialogs->gamma());
    QVERIFY(!m_dialogs->rescale());
    QVERIFY(!m_dialogs->rotate());
    QVERIFY(!m_dialogs->rotateSkew());
    QCOMPARE(opened, 0);

    // Here no control is bound at all, which must be refused just like a control without a
    // picture.
    ImageDialogs unbound;
    QVERIFY(!unbound.gamma());
}

void TestImageDialogs::runsModallyByDefault() {
    // The dialog is shown and its context waits for it; OK is pressed once it is up.
    bool found = false;
    // The timer fires only when events are processed, which happens while gamma() below waits for
    // its dialog. It therefore has to be set before that call.
    QTimer::singleShot(0, [&found] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (auto* gamma = qobject_cast<GammaDialog*>(dialog)) {
                found = true;
                gamma->setGamma(0.5);
                press(*gamma, true);
            } else {
                // Any other visible dialog is turned away so that it cannot keep the run waiting.
                dialog->reject();
            }
        }
    });
    // No runner was set, so gamma() shows its dialog itself. The flag then proves that it was
    // really visible, and the darker grey that OK was carried out with 0.5.
    QVERIFY(testsupport::inFiber([this] { return m_dialogs->gamma(); }));
    QVERIFY(found);
    QVERIFY(greyAt(*m_control) < 100);
}

QTEST_MAIN(TestImageDialogs)
#include "TestImageDialogs.moc"
