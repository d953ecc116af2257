/*
 * Keeps what one control shows and where, with setters that return the control so that calls can
 * be chained. The printed text comes from the bound supplier if there is one, else from the stored
 * text. For an image, setImageData() stores the file's bytes with the pixel size and the natural
 * size, and these three are set and cleared together. Changing the picture never touches the
 * geometry.
 */
#include "platform/report/ReportControl.h"

#include "platform/image/PictureDecoder.h"

#include <QImage>

namespace platform {

namespace {
// An image that says nothing of its resolution is taken to be at the screen's usual 96 dpi.
constexpr double kDefaultDotsPerInch = 96.0;

double dotsPerInch(int dotsPerMeter) {
    // An inch is 0.0254 metres, so 3780 dots per metre give 96.01 dpi. Values below 40, 0
    // included, come out under 1 dpi and count as not stated.
    const double dpi = dotsPerMeter * 0.0254;
    return dpi >= 1.0 ? dpi : kDefaultDotsPerInch;
}
} // namespace

ReportControl::ReportControl(ReportControlKind kind, int number, const QString& name, const QRect& geometry)
    : m_kind(kind), m_number(number), m_name(name), m_geometry(geometry) {
    if (kind == ReportControlKind::PageNumber)
        m_text = QStringLiteral("Page <n>");
}

ReportControl& ReportControl::setGeometry(const QRect& geometry) {
    m_geometry = geometry;
    return *this;
}

ReportControl& ReportControl::setPosition(int x, int y) {
    m_geometry.moveTo(x, y);
    return *this;
}

ReportControl& ReportControl::setSize(int width, int height) {
    m_geometry.setSize(QSize(width, height));
    return *this;
}

ReportControl& ReportControl::setText(const QString& text) {
    m_text = text;
    if (m_kind == ReportControlKind::Image && text.isEmpty())
        clearImage();
    return *this;
}

ReportControl& ReportControl::bind(ValueSupplier supplier) {
    // Binding an empty supplier brings the stored text back into use.
    m_value = std::move(supplier);
    return *this;
}

QString ReportControl::printedText() const {
    return m_value ? m_value() : m_text;
}

ReportControl& ReportControl::setFont(const ReportFont& font) {
    m_font = font;
    return *this;
}

ReportControl& ReportControl::setBold(bool bold) {
    m_font.bold = bold;
    return *this;
}

ReportControl& ReportControl::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    return *this;
}

ReportControl& ReportControl::setVisible(bool visible) {
    m_visible = visible;
    return *this;
}

ReportControl& ReportControl::setLineWidth(int width) {
    m_lineWidth = width;
    return *this;
}

bool ReportControl::setImageData(const QByteArray& bytes) {
    // The old picture goes first, so every refusal below leaves the control without one.
    clearImage();
    const PictureHeader header = readPictureHeader(bytes);
    if (!header.isValid() || !pictureIsComplete(bytes))
        return false;
    // The resolution as the decoded picture would carry it: the file's own, else a picture's default
    // (the screen's). Where the header does not tell it, the picture is decoded to learn it.
    QSize dpm = header.dotsPerMeter;
    if (!header.resolutionRead) {
        const QImage decoded = decodePicture(bytes);
        if (decoded.isNull())
            return false;
        dpm = QSize(decoded.dotsPerMeterX(), decoded.dotsPerMeterY());
    } else if (dpm.width() == 0 || dpm.height() == 0) {
        // A fresh QImage carries Qt's default resolution, and only an axis left at 0 is filled
        // from it.
        const QImage unstated(1, 1, QImage::Format_RGB32);
        if (dpm.width() == 0)
            dpm.setWidth(unstated.dotsPerMeterX());
        if (dpm.height() == 0)
            dpm.setHeight(unstated.dotsPerMeterY());
    }
    m_picture = bytes;
    m_pixels = header.size;
    // For example, 600 pixels at 11811 dots per metre, about 300 dpi, give 2000 thousandths of an
    // inch.
    m_natural = QSize(qRound(header.size.width() * 1000.0 / dotsPerInch(dpm.width())),
                      qRound(header.size.height() * 1000.0 / dotsPerInch(dpm.height())));
    return true;
}

void ReportControl::clearImage() {
    m_picture.clear();
    m_pixels = QSize();
    m_natural = QSize();
}

} // namespace platform
