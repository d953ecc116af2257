#include "platform/report/ReportDocument.h"

#include "platform/image/PictureDecoder.h"
#include "platform/report/PictureSpool.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

namespace platform {

const PlacedItem* PlacedBand::item(const QString& control) const {
    for (const PlacedItem& i : items)
        if (i.control == control)
            return &i;
    return nullptr;
}

std::vector<const PlacedItem*> PlacedBand::itemsOf(const QString& control) const {
    std::vector<const PlacedItem*> found;
    for (const PlacedItem& i : items)
        if (i.control == control)
            found.push_back(&i);
    return found;
}

ReportDocument::ReportDocument() : m_pictures(std::make_shared<PictureSpool>()) {}
ReportDocument::~ReportDocument() = default;
ReportDocument::ReportDocument(const ReportDocument&) = default;
ReportDocument& ReportDocument::operator=(const ReportDocument&) = default;

void ReportDocument::clear() {
    m_pages.clear();
    m_pages.shrink_to_fit();
    m_pictures = std::make_shared<PictureSpool>();
}

QByteArray ReportDocument::pictureBytes(const PlacedItem& item) const {
    return item.kind == PlacedItem::Kind::Image ? m_pictures->bytes(item.picture) : QByteArray();
}

void ReportDocument::setPageSetup(const QPageLayout& layout, const QSize& pageSize, const QString& title) {
    m_layout = layout;
    m_pageSize = pageSize;
    m_title = title;
}

namespace {

void paintItem(QPainter& painter, const PlacedItem& item, const ReportDocument& document) {
    switch (item.kind) {
    case PlacedItem::Kind::Text: {
        if (item.text.isEmpty())
            return;
        painter.setFont(item.font);
        painter.setPen(Qt::black);
        // A string is cut at its sides like a field, but never at its top and bottom, where a
        // box a little lower than the font would shave the letters.
        painter.save();
        painter.setClipRect(item.rect.adjusted(0, -item.rect.height(), 0, item.rect.height()),
                            Qt::IntersectClip);
        painter.drawText(item.rect, item.flags | Qt::TextDontClip, item.text);
        painter.restore();
        break;
    }
    case PlacedItem::Kind::Box: {
        QPen pen(Qt::black, item.lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(item.rect);
        break;
    }
    case PlacedItem::Kind::Line: {
        painter.setPen(QPen(Qt::black, item.lineWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(item.rect.topLeft(),
                         item.rect.topLeft() + QPoint(item.rect.width(), item.rect.height()));
        break;
    }
    case PlacedItem::Kind::Image: {
        // Read back and decoded at the size it is drawn at on this device (a JPEG at a reduced scale
        // where it can be), never larger than it is nor than print needs, and let go once drawn: the
        // pages of a report of many photographs hold none of them decoded.
        const QByteArray bytes = document.pictureBytes(item);
        const QSize drawn = painter.worldTransform()
                                .mapRect(QRectF(item.rect))
                                .size()
                                .toSize()
                                .boundedTo(PictureSpool::mostPixels(item.rect.size()));
        const QSize own = readPictureHeader(bytes).size;
        const bool smaller = drawn.isValid() && !drawn.isEmpty() && own.isValid() &&
                             (drawn.width() < own.width() || drawn.height() < own.height());
        const QImage image = decodePicture(bytes, smaller ? drawn.boundedTo(own) : QSize());
        if (!image.isNull())
            painter.drawImage(QRectF(item.rect), image);
        break;
    }
    }
}

} // namespace

void ReportDocument::paintPage(QPainter& painter, int index, const QRectF& target) const {
    if (index < 0 || index >= pageCount() || m_pageSize.isEmpty())
        return;
    const double scale = qMin(target.width() / m_pageSize.width(), target.height() / m_pageSize.height());
    const QPointF offset((target.width() - m_pageSize.width() * scale) / 2,
                         (target.height() - m_pageSize.height() * scale) / 2);
    painter.save();
    painter.translate(target.topLeft() + offset);
    painter.scale(scale, scale);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    for (const PlacedBand& band : m_pages[std::size_t(index)].bands) {
        painter.save();
        if (band.clip)
            painter.setClipRect(*band.clip, Qt::IntersectClip);
        for (const PlacedItem& item : band.items)
            paintItem(painter, item, *this);
        painter.restore();
    }
    painter.restore();
}

void ReportDocument::paintPages(QPainter& painter, QPagedPaintDevice& device, int from, int to) const {
    if (from <= 0 && to <= 0) {
        from = 1;
        to = pageCount();
    }
    from = qMax(1, from);
    to = qMin(to <= 0 ? pageCount() : to, pageCount());
    const QRectF target(0, 0, device.width(), device.height());
    for (int page = from; page <= to; ++page) {
        if (page > from)
            device.newPage();
        paintPage(painter, page - 1, target);
    }
}

bool ReportDocument::print(QPrinter& printer) const {
    if (m_pages.empty())
        return false;
    if (!m_title.isEmpty() && printer.docName().isEmpty())
        printer.setDocName(m_title);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const bool range = printer.printRange() == QPrinter::PageRange;
    paintPages(painter, printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
    return painter.end();
}

bool ReportDocument::saveAsPdf(const QString& path) const {
    if (m_pages.empty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(m_layout);
        writer.setTitle(m_title);
        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        paintPages(painter, writer);
        if (!painter.end())
            return false;
    }
    return file.commit();
}

} // namespace platform
