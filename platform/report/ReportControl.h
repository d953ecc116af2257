#pragma once
// One control of a report band: a string, box, line, word-wrapped text box, image or page number,
// placed in thousandths of an inch from the band's top-left corner.

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

namespace platform {

enum class ReportControlKind { String, Box, Line, TextBox, Image, PageNumber };

// A font by family and size in points. An empty family or a size of 0 takes the band's font, and
// that the report's default font.
struct ReportFont {
    QString family;
    double pointSize = 0;
    bool bold = false;
};

class ReportControl {
public:
    using ValueSupplier = std::function<QString()>;

    ReportControl(ReportControlKind kind, int number, const QString& name, const QRect& geometry);

    ReportControlKind kind() const { return m_kind; }
    int number() const { return m_number; }
    const QString& name() const { return m_name; }

    // Position and size in thousandths of an inch. A string or text box of height 0 takes the
    // height of its text; a text box never gets shorter than its text.
    const QRect& geometry() const { return m_geometry; }
    ReportControl& setGeometry(const QRect& geometry);
    ReportControl& setPosition(int x, int y);
    ReportControl& setSize(int width, int height);

    // The fixed text (of a string or text box; the picture of a page number, where "<n>" stands
    // for the number). Setting an empty text on an image clears its picture.
    const QString& text() const { return m_text; }
    ReportControl& setText(const QString& text);
    // A bound value is asked for each time the band is printed and shown instead of the text.
    ReportControl& bind(ValueSupplier supplier);
    bool isBound() const { return bool(m_value); }
    QString printedText() const;

    const ReportFont& font() const { return m_font; }
    ReportControl& setFont(const ReportFont& font);
    ReportControl& setBold(bool bold);
    Qt::Alignment alignment() const { return m_alignment; }
    ReportControl& setAlignment(Qt::Alignment alignment);

    bool isVisible() const { return m_visible; }
    ReportControl& setVisible(bool visible);

    // Pen width of a box or line, in thousandths of an inch.
    int lineWidth() const { return m_lineWidth; }
    ReportControl& setLineWidth(int width);

    // The picture of an image control, as the bytes of its file: it is decoded only where it is
    // drawn. The control keeps its own size; the caller sets the size it is printed at
    // (naturalImageSize() tells the picture's own size in report units).
    const QByteArray& picture() const { return m_picture; }
    bool hasPicture() const { return !m_picture.isEmpty(); }
    // The picture's size in pixels.
    QSize pictureSize() const { return m_pixels; }
    // Takes the bytes of an image file, read through the picture decoder's header probe; false (and
    // no picture) when they are not an image or one that it refuses.
    bool setImageData(const QByteArray& bytes);
    void clearImage();
    QSize naturalImageSize() const { return m_natural; }

private:
    ReportControlKind m_kind;
    int m_number;
    QString m_name;
    QRect m_geometry;
    QString m_text;
    ValueSupplier m_value;
    ReportFont m_font;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_visible = true;
    int m_lineWidth = 10;
    QByteArray m_picture;
    QSize m_pixels;
    QSize m_natural;
};

} // namespace platform
