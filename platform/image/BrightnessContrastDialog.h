#pragma once
// Asks for a brightness and a contrast change (percentages from -100 to 100) and previews them on a
// small copy of the picture while the sliders move; the picture itself is not touched.

#include "platform/image/Bitmap.h"

#include <QDialog>

class QLabel;
class QSlider;

namespace platform {

class BrightnessContrastDialog final : public QDialog {
    Q_OBJECT
public:
    explicit BrightnessContrastDialog(const Bitmap& picture, QWidget* parent = nullptr);

    int brightness() const;
    int contrast() const;
    void setBrightness(int percentage);
    void setContrast(int percentage);
    // The preview as it stands.
    QImage previewImage() const { return m_previewImage; }

private:
    void updatePreview();

    QSlider* m_brightness = nullptr;
    QSlider* m_contrast = nullptr;
    QLabel* m_brightnessValue = nullptr;
    QLabel* m_contrastValue = nullptr;
    QLabel* m_preview = nullptr;
    Bitmap m_thumbnail;
    QImage m_previewImage;
};

} // namespace platform
