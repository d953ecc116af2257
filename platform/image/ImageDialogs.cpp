/*
 * Runs the modal picture dialogs for one image control and applies what the user confirmed. Each
 * operation follows the same path: check for a picture, build the dialog on the stack, pass it to
 * run, and on acceptance hand its values to the control. The result is that of the control's
 * operation, so a confirmed change that the control refuses also gives false.
 */
#include "platform/image/ImageDialogs.h"

#include "platform/image/BrightnessContrastDialog.h"
#include "platform/image/GammaDialog.h"
#include "platform/image/ImageControl.h"
#include "platform/image/RescaleDialog.h"
#include "platform/image/RotateDialog.h"
#include "platform/ui/DialogWait.h"

namespace platform {

ImageDialogs::ImageDialogs(ImageControl* control) : m_control(control) {}

void ImageDialogs::bind(ImageControl* control) {
    m_control = control;
}

// An empty runner brings back the default wait.
void ImageDialogs::setRunner(Runner runner) {
    m_runner = std::move(runner);
}

bool ImageDialogs::run(QDialog& dialog) {
    // The dialog must finish before m_control is tested, since the QPointer may turn null during
    // the wait. Callers can use m_control without another check once this returns true.
    const int result = m_runner ? m_runner(dialog) : ui::waitForDialog(dialog);
    // The control can go while its window is closed under a modal dialog.
    return result == QDialog::Accepted && m_control;
}

bool ImageDialogs::hasPicture() const {
    return m_control && m_control->hasPicture();
}

// The top-level window is the parent, so the dialog is modal to the whole window and not just
// attached to the image area.
QWidget* ImageDialogs::dialogParent() const {
    return m_control ? m_control->window() : nullptr;
}

bool ImageDialogs::brightnessContrast() {
    if (!hasPicture())
        return false;
    BrightnessContrastDialog dialog(m_control->bitmap(), dialogParent());
    if (!run(dialog))
        return false;
    return m_control->adjustColors(dialog.brightness(), dialog.contrast(), 1.0);
}

bool ImageDialogs::gamma() {
    if (!hasPicture())
        return false;
    GammaDialog dialog(dialogParent());
    if (!run(dialog))
        return false;
    // Zero brightness and contrast are neutral, so gamma alone takes effect; brightnessContrast
    // passes the neutral gamma 1 in the same way.
    return m_control->adjustColors(0.0, 0.0, dialog.gamma());
}

bool ImageDialogs::rescale() {
    if (!hasPicture())
        return false;
    RescaleDialog dialog(m_control->pictureWidth(), m_control->pictureHeight(), dialogParent());
    if (!run(dialog))
        return false;
    return m_control->resample(dialog.newWidth(), dialog.newHeight());
}

bool ImageDialogs::rotate() {
    if (!hasPicture())
        return false;
    RotateDialog dialog(RotateDialog::Kind::Rotate, dialogParent());
    if (!run(dialog))
        return false;
    return m_control->rotate(dialog.angle());
}

bool ImageDialogs::rotateSkew() {
    if (!hasPicture())
        return false;
    RotateDialog dialog(RotateDialog::Kind::RotateSkew, dialogParent());
    if (!run(dialog))
        return false;
    return m_control->rotateSkew(dialog.angle(), dialog.shiftX(), dialog.shiftY());
}

} // namespace platform
