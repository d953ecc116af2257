#include "platform/report/ReportControl.h"

#include "platform/image/PictureDecoder.h"

#include <QByteArray>

namespace platform {

namespace {
// An image that says nothing of its resolution is taken to be at the screen's usual 96 dpi.
constexpr double kDefaultDotsPerInch = 96.0;

double dotsPerInch(int dotsPerMeter) {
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

ReportControl& ReportControl::setImage(const QImage& image) {
    m_image = image;
    return *this;
}

bool ReportControl::setImageData(const QByteArray& bytes) {
    m_image = decodePicture(bytes);
    return !m_image.isNull();
}

QSize ReportControl::naturalImageSize() const {
    if (m_image.isNull())
        return {};
    return QSize(qRound(m_image.width() * 1000.0 / dotsPerInch(m_image.dotsPerMeterX())),
                 qRound(m_image.height() * 1000.0 / dotsPerInch(m_image.dotsPerMeterY())));
}

} // namespace platform
