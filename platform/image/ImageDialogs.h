#pragma once
// The picture dialogs of an image control: brightness and contrast, gamma, rescale, rotation and
// rotation with skew. Each opens on the control's picture and, on OK, applies its change to the shown
// picture and redraws it; Cancel leaves the picture as it was.

#include <QPointer>

#include <functional>

class QDialog;
class QWidget;

namespace platform {

class ImageControl;

class ImageDialogs {
public:
    // Runs a dialog that has been filled in and returns its result (QDialog::Accepted or Rejected).
    using Runner = std::function<int(QDialog&)>;

    explicit ImageDialogs(ImageControl* control = nullptr);

    void bind(ImageControl* control);
    ImageControl* control() const { return m_control; }
    // By default a dialog is shown and its context waits for it; tests answer it here instead.
    void setRunner(Runner runner);

    // Each returns true when the user confirmed and the change was applied; without a picture the
    // dialog does not open.
    bool brightnessContrast();
    bool gamma();
    bool rescale();
    bool rotate();
    bool rotateSkew();

private:
    bool run(QDialog& dialog);
    bool hasPicture() const;
    QWidget* dialogParent() const;

    QPointer<ImageControl> m_control;
    Runner m_runner;
};

} // namespace platform
