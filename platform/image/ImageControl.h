#pragma once
// The image control: one picture shown at its own size in a scrolling area that covers a region of a
// window, with the picture operations of the photo form and its own open and save dialogs.

#include "platform/image/Bitmap.h"

#include <QPoint>
#include <QPointer>
#include <QScrollArea>

namespace platform {

// A mouse button let go over the image.
struct ImageMouseRelease {
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons held;           // the buttons still down
    Qt::KeyboardModifiers modifiers; // at the moment of the release
    QPoint position;                 // in the control
    QPoint globalPosition;           // on the screen, where a popup menu belongs

    bool shift() const { return modifiers.testFlag(Qt::ShiftModifier); }
    bool ctrl() const { return modifiers.testFlag(Qt::ControlModifier); }
    bool alt() const { return modifiers.testFlag(Qt::AltModifier); }
    // The right button, with the left one not held and neither Shift, Ctrl nor Alt down: the gesture
    // that asks for the image's popup menu.
    bool isPlainRightClick() const {
        return button == Qt::RightButton && !held.testFlag(Qt::LeftButton) && !shift() && !ctrl() && !alt();
    }
};

// How the control covers its region.
struct ImageAttachment {
    bool border = false;
    bool horizontalScrollBar = true; // shown when the picture is wider than the region
    bool verticalScrollBar = true;   // shown when it is higher
};

class ImageControl : public QScrollArea {
    Q_OBJECT
public:
    // The texts of the control's own file dialogs.
    static const QString OpenTitle;
    static const QString SaveTitle;
    static const QString OpenFilter;
    static const QString SaveFilter;

    explicit ImageControl(QWidget* parent = nullptr);
    ~ImageControl() override;

    // Puts the control over region, filling it. False for no region or one inside this control.
    bool attach(QWidget* region, const ImageAttachment& how = {});
    QWidget* region() const { return m_region; }
    // The size that fitting works to: the region's, or the control's own when it is not attached.
    QSize regionSize() const;

    // Loads a picture file; with an empty name, asks for one in the control's open dialog first.
    // False when the dialog was cancelled (the picture stays) or the file could not be read (the
    // control is then left without a picture).
    bool load(const QString& fileName = QString());
    // The same for the bytes of a picture file.
    bool loadFromMemory(const QByteArray& bytes);
    // Asks for a file name in the control's save dialog and writes the picture as it is shown now.
    // False without a picture (nothing is asked), when cancelled, or when the file could not be written.
    bool saveAs();
    bool save(const QString& fileName);

    void setBitmap(Bitmap bitmap);
    const Bitmap& bitmap() const { return m_bitmap; }
    bool hasPicture() const { return !m_bitmap.isNull(); }
    // The file the picture was last loaded from; empty for a picture that came from memory.
    QString fileName() const { return m_fileName; }
    int pictureWidth() const { return m_bitmap.width(); }
    int pictureHeight() const { return m_bitmap.height(); }

    // The picture operations; each returns false, and changes nothing, without a picture or when the
    // image library refuses. The display follows each change.
    bool resample(int width, int height); // bilinear
    // Resamples the picture to the region by the photo form's rule (see fitToRegion).
    bool fitToWindow();
    bool flipVertical();
    bool flipHorizontal();
    bool invert();
    bool adjustColors(double brightness, double contrast, double gamma);
    bool rotate(double angle);
    bool rotateSkew(double angle, double shiftX, double shiftY);
    void clear();
    // Draws the picture again.
    void refresh();

    // What the control shows: the picture at its own size, top row first; null without a picture.
    QImage displayImage() const;

Q_SIGNALS:
    void mouseReleased(const platform::ImageMouseRelease& release);

protected:
    // A mouse button was let go over the image. The control's own handling emits mouseReleased; an
    // override that wants it calls this first.
    virtual void onMouseReleased(const ImageMouseRelease& release);

    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showPicture();

    Bitmap m_bitmap;
    QString m_fileName;
    QPointer<QWidget> m_region;
    QWidget* m_canvas = nullptr;
    mutable QImage m_display;
    mutable bool m_displayStale = false;
};

} // namespace platform
