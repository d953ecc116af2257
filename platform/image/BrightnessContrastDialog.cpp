/*
 * Lets the user choose two percentages with sliders and shows their effect on a shrunken copy of
 * the picture. The constructor makes that copy, builds the widgets and connects both sliders to
 * updatePreview, which applies the current values to a fresh clone and shows the result. The
 * dialog changes nothing outside itself: the caller reads brightness() and contrast() after
 * acceptance and applies them to the full picture.
 */
#include "platform/image/BrightnessContrastDialog.h"

#include "platform/image/ImageFit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSlider>
#include <QVBoxLayout>

namespace platform {
namespace {

constexpr int kPreviewWidth = 240;
constexpr int kPreviewHeight = 180;

QSlider* percentSlider(const QString& name, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(-100, 100);
    slider->setValue(0);
    slider->setPageStep(10);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(25);
    return slider;
}

} // namespace

BrightnessContrastDialog::BrightnessContrastDialog(const Bitmap& picture, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Brightness and Contrast"));

    // The preview works on a copy no larger than the preview area, so that it follows the sliders
    // at once whatever the size of the photograph.
    m_thumbnail = picture.clone();
    // A 3000 x 4000 picture first becomes 240 x 320 to fit the width, then 135 x 180 to fit the
    // height. A picture that already fits keeps its size.
    const QSize small = fitInside(m_thumbnail.width(), m_thumbnail.height(), kPreviewWidth, kPreviewHeight);
    m_thumbnail.rescale(small.width(), small.height());

    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setMinimumSize(kPreviewWidth, kPreviewHeight);

    m_brightness = percentSlider(QStringLiteral("brightness"), this);
    m_contrast = percentSlider(QStringLiteral("contrast"), this);
    m_brightnessValue = new QLabel(this);
    m_contrastValue = new QLabel(this);
    auto row = [this](QSlider* slider, QLabel* value) {
        auto* box = new QHBoxLayout;
        box->addWidget(slider, 1);
        // Room for the longest value is reserved, so the slider beside it keeps its length when
        // the text goes from 0 to -100.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-100")));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->addWidget(value);
        return box;
    };
    // A row whose field is a layout gets no buddy from the form layout, so its label would show
    // the ampersand instead of a mnemonic: each label is made here with its slider as buddy.
    auto label = [this](const QString& text, QSlider* slider) {
        auto* l = new QLabel(text, this);
        l->setBuddy(slider);
        return l;
    };
    auto* form = new QFormLayout;
    form->addRow(label(QStringLiteral("&Brightness:"), m_brightness), row(m_brightness, m_brightnessValue));
    form->addRow(label(QStringLiteral("&Contrast:"), m_contrast), row(m_contrast, m_contrastValue));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_preview);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(m_brightness, &QSlider::valueChanged, this, &BrightnessContrastDialog::updatePreview);
    connect(m_contrast, &QSlider::valueChanged, this, &BrightnessContrastDialog::updatePreview);
    // The sliders were set to 0 before they were connected, so no signal has filled the labels or
    // the preview yet; this first call does.
    updatePreview();
}

int BrightnessContrastDialog::brightness() const {
    return m_brightness->value();
}

int BrightnessContrastDialog::contrast() const {
    return m_contrast->value();
}

// The slider clamps the value to its range, so 150 becomes 100. A value that differs from the
// current one also redraws the preview through valueChanged.
void BrightnessContrastDialog::setBrightness(int percentage) {
    m_brightness->setValue(percentage);
}

void BrightnessContrastDialog::setContrast(int percentage) {
    m_contrast->setValue(percentage);
}

void BrightnessContrastDialog::updatePreview() {
    m_brightnessValue->setNum(brightness());
    m_contrastValue->setNum(contrast());
    // Each update starts from the untouched thumbnail, so changes don't add up: moving from 10 to
    // 20 shows a change of 20, not of 30.
    Bitmap adjusted = m_thumbnail.clone();
    adjusted.adjustColors(brightness(), contrast(), 1.0);
    m_previewImage = adjusted.toQImage();
    m_preview->setPixmap(QPixmap::fromImage(m_previewImage));
}

} // namespace platform
