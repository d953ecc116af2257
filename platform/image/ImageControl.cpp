/*
 * Holds one picture and shows it through a child canvas that is as large as the picture, so the
 * scroll area supplies the scrolling. Loading, clearing and the picture operations change m_bitmap
 * first and then call showPicture, which drops the cached display image, resizes the canvas and
 * asks for a repaint. The canvas then fetches the image through displayImage, which converts the
 * bitmap on first use and keeps the result. Code that changes m_bitmap must end in showPicture, or
 * the old image stays on screen.
 */
#include "platform/image/ImageControl.h"

#include "platform/image/ImageFit.h"
#include "platform/runtime/Dialogs.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace platform {
namespace {

// Paints the control's picture at its own size. It lets the mouse through, so that every click over
// the image reaches the control's viewport.
class ImageCanvas final : public QWidget {
public:
    explicit ImageCanvas(const ImageControl* owner) : m_owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without the opaque flag Qt fills the background before paintEvent, so it shows through
        // the transparent parts of a picture.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QImage image = m_owner->displayImage();
        if (image.isNull())
            return;
        QPainter painter(this);
        painter.drawImage(0, 0, image);
    }

private:
    const ImageControl* m_owner;
};

} // namespace

const QString ImageControl::OpenTitle = QStringLiteral("Open Image");
const QString ImageControl::SaveTitle = QStringLiteral("Save Image As");
// A bar separates the description from the patterns, and semicolons separate the patterns. The
// open filter also lists *.dib, which the save filter does not.
const QString ImageControl::OpenFilter =
    QStringLiteral("Image Files|*.jpg;*.jpeg;*.png;*.gif;*.tif;*.tiff;*.bmp;*.dib");
const QString ImageControl::SaveFilter =
    QStringLiteral("Image Files|*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.bmp;*.gif");

ImageControl::ImageControl(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The scroll area must not stretch the canvas to the viewport: its size is set by showPicture
    // and decides when scroll bars are needed.
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_canvas = new ImageCanvas(this);
    m_canvas->resize(0, 0);
    setWidget(m_canvas);
}

ImageControl::~ImageControl() = default;

bool ImageControl::attach(QWidget* region, const ImageAttachment& how) {
    // A control placed inside itself or inside one of its own descendants would make a cycle of
    // parents, so such a region is refused before anything changes.
    if (!region || region == this || isAncestorOf(region))
        return false;
    if (m_region && m_region->layout())
        m_region->layout()->removeWidget(this);
    setParent(region);
    QLayout* layout = region->layout();
    if (!layout) {
        layout = new QVBoxLayout(region);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(this);
    setFrameShape(how.border ? QFrame::StyledPanel : QFrame::NoFrame);
    setHorizontalScrollBarPolicy(how.horizontalScrollBar ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(how.verticalScrollBar ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    resize(region->size());
    m_region = region;
    return true;
}

// m_region is a QPointer and turns null when the region is destroyed, after which the control's
// own size is used.
QSize ImageControl::regionSize() const {
    return m_region ? m_region->size() : size();
}

bool ImageControl::load(const QString& fileName) {
    QString name = fileName;
    // A name made of blanks counts as empty and opens the dialog too, starting from the file
    // loaded last.
    if (name.trimmed().isEmpty()) {
        name = dialogs().openFileName({OpenTitle, m_fileName, OpenFilter});
        if (name.isEmpty())
            return false;
    }
    Bitmap bitmap = Bitmap::fromFile(name);
    if (bitmap.isNull()) {
        clear();
        return false;
    }
    setBitmap(std::move(bitmap));
    // The name is stored after setBitmap, which clears it; in the other order it would be lost.
    m_fileName = name;
    return true;
}

bool ImageControl::loadFromMemory(const QByteArray& bytes) {
    Bitmap bitmap = Bitmap::fromMemory(bytes);
    if (bitmap.isNull()) {
        clear();
        return false;
    }
    setBitmap(std::move(bitmap));
    return true;
}

bool ImageControl::saveAs() {
    if (!hasPicture())
        return false;
    const QString name = dialogs().saveFileName({SaveTitle, m_fileName, SaveFilter});
    return !name.isEmpty() && save(name);
}

bool ImageControl::save(const QString& fileName) {
    if (!m_bitmap.save(fileName))
        return false;
    // The picture is unchanged, so this just converts and paints it again. m_fileName keeps naming
    // the file that was loaded, not the one just written.
    refresh();
    return true;
}

void ImageControl::setBitmap(Bitmap bitmap) {
    m_bitmap = std::move(bitmap);
    m_fileName.clear();
    showPicture();
}

// As in the operations below, showPicture runs after the bitmap reports success, so a refusal
// leaves the cached image and the canvas size alone.
bool ImageControl::resample(int width, int height) {
    if (!m_bitmap.rescale(width, height))
        return false;
    showPicture();
    return true;
}

bool ImageControl::fitToWindow() {
    if (!hasPicture())
        return false;
    const QSize region = regionSize();
    // The longer side of the picture decides: in a region of 800 x 500, 1600 x 1200 becomes 800 x
    // 600, which is still higher than the region, and 1200 x 1600 becomes 375 x 500.
    const QSize fitted = fitToRegion(pictureWidth(), pictureHeight(), region.width(), region.height());
    return resample(fitted.width(), fitted.height());
}

bool ImageControl::flipVertical() {
    if (!m_bitmap.flipVertical())
        return false;
    showPicture();
    return true;
}

bool ImageControl::flipHorizontal() {
    if (!m_bitmap.flipHorizontal())
        return false;
    showPicture();
    return true;
}

bool ImageControl::invert() {
    if (!m_bitmap.invert())
        return false;
    showPicture();
    return true;
}

bool ImageControl::adjustColors(double brightness, double contrast, double gamma) {
    if (!m_bitmap.adjustColors(brightness, contrast, gamma))
        return false;
    showPicture();
    return true;
}

bool ImageControl::rotate(double angle) {
    if (!m_bitmap.rotate(angle))
        return false;
    showPicture();
    return true;
}

bool ImageControl::rotateSkew(double angle, double shiftX, double shiftY) {
    if (!m_bitmap.rotateSkew(angle, shiftX, shiftY))
        return false;
    showPicture();
    return true;
}

void ImageControl::clear() {
    m_bitmap = Bitmap();
    m_fileName.clear();
    showPicture();
}

void ImageControl::refresh() {
    showPicture();
}

// Const for its callers, yet it fills the mutable cache. Without a picture the stale flag is
// false, so the null image set by showPicture is returned.
QImage ImageControl::displayImage() const {
    if (m_displayStale) {
        m_display = m_bitmap.toQImage();
        m_displayStale = false;
    }
    return m_display;
}

void ImageControl::showPicture() {
    // The conversion for display waits for the next paint, so that a run of operations converts once.
    m_display = QImage();
    m_displayStale = hasPicture();
    m_canvas->resize(pictureWidth(), pictureHeight());
    m_canvas->update();
}

void ImageControl::onMouseReleased(const ImageMouseRelease& release) {
    Q_EMIT mouseReleased(release);
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event) {
    QScrollArea::mouseReleaseEvent(event);
    // The base class leaves the event ignored; accepting it keeps the release from travelling on
    // to the parent widget.
    event->accept();
    ImageMouseRelease release;
    release.button = event->button();
    release.held = event->buttons();
    release.modifiers = event->modifiers();
    // The scroll area hands on viewport events with viewport coordinates; mapping adds the
    // viewport's offset in the control, such as the width of a border.
    release.position = viewport()->mapTo(this, event->position().toPoint());
    release.globalPosition = event->globalPosition().toPoint();
    onMouseReleased(release);
}

} // namespace platform
