#include "platform/report/ReportDocument.h"

#include "platform/image/PictureDecoder.h"
#include "platform/report/PictureSpool.h"

#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QThreadPool>
#include <QWaitCondition>
#include <optional>
#include <unordered_map>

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

// The transform with which a page is drawn into target (on a painter at world): scaled to fit it,
// in its middle.
QTransform pageTransform(const QTransform& world, const QSize& page, const QRectF& target) {
    const double scale = qMin(target.width() / page.width(), target.height() / page.height());
    const QPointF offset((target.width() - page.width() * scale) / 2,
                         (target.height() - page.height() * scale) / 2);
    QTransform transform = world;
    transform.translate(target.left() + offset.x(), target.top() + offset.y());
    transform.scale(scale, scale);
    return transform;
}

// An image item's picture decoded at the size it is drawn at with transform (a JPEG at a reduced
// scale where it can be), never larger than it is nor than print needs.
QImage pictureForDrawing(const QByteArray& bytes, const PlacedItem& item, const QTransform& transform) {
    const QSize drawn = transform.mapRect(QRectF(item.rect))
                            .size()
                            .toSize()
                            .boundedTo(PictureSpool::mostPixels(item.rect.size()));
    const QSize own = readPictureHeader(bytes).size;
    const bool smaller = drawn.isValid() && !drawn.isEmpty() && own.isValid() &&
                         (drawn.width() < own.width() || drawn.height() < own.height());
    return decodePicture(bytes, smaller ? drawn.boundedTo(own) : QSize());
}

} // namespace

// The pictures of the pages about to be printed, decoded on worker threads while the pages before
// them are drawn; each is let go once drawn, so no more than a few pages' worth is ever held.
class PicturesAhead {
public:
    PicturesAhead(const ReportDocument& document, const QTransform& transform)
        : m_document(document), m_transform(transform) {
        // Two keep up with the printer's side, which compresses every picture again on this thread;
        // more only leave more memory with the allocator (measured: 2, 4 and 8 print alike).
        m_pool.setMaxThreadCount(2);
    }
    ~PicturesAhead() { m_pool.waitForDone(); }

    void queuePage(int index) {
        for (const PlacedBand& band : m_document.pages()[std::size_t(index)].bands)
            for (const PlacedItem& item : band.items) {
                if (item.kind != PlacedItem::Kind::Image)
                    continue;
                {
                    QMutexLocker lock(&m_mutex);
                    m_images.emplace(&item, std::nullopt);
                }
                m_pool.start([this, &item] {
                    QImage image = pictureForDrawing(m_document.pictureBytes(item), item, m_transform);
                    QMutexLocker lock(&m_mutex);
                    m_images[&item] = std::move(image);
                    m_decoded.wakeAll();
                });
            }
    }

    // The item's picture: the one decoded ahead, or decoded now where it was not queued.
    QImage take(const PlacedItem& item) {
        QMutexLocker lock(&m_mutex);
        const auto found = m_images.find(&item);
        if (found == m_images.end()) {
            lock.unlock();
            return pictureForDrawing(m_document.pictureBytes(item), item, m_transform);
        }
        while (!found->second)
            m_decoded.wait(&m_mutex);
        QImage image = std::move(*found->second);
        m_images.erase(found);
        return image;
    }

private:
    const ReportDocument& m_document;
    const QTransform m_transform;
    QMutex m_mutex;
    QWaitCondition m_decoded;
    std::unordered_map<const PlacedItem*, std::optional<QImage>> m_images;
    QThreadPool m_pool;
};

namespace {

void paintItem(QPainter& painter, const PlacedItem& item, const ReportDocument& document,
               PicturesAhead* ahead) {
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
        // Read back and decoded at the size it is drawn at on this device (in the device's own
        // pixels, more than one a point on some screens), and let go once drawn: the pages of a
        // report of many photographs hold none of them decoded.
        const QImage image =
            ahead ? ahead->take(item)
                  : pictureForDrawing(document.pictureBytes(item), item, painter.deviceTransform());
        if (!image.isNull())
            painter.drawImage(QRectF(item.rect), image);
        break;
    }
    }
}

} // namespace

void ReportDocument::paintPage(QPainter& painter, int index, const QRectF& target) const {
    paintPage(painter, index, target, nullptr);
}

void ReportDocument::paintPage(QPainter& painter, int index, const QRectF& target,
                               PicturesAhead* ahead) const {
    if (index < 0 || index >= pageCount() || m_pageSize.isEmpty())
        return;
    painter.save();
    painter.setWorldTransform(pageTransform(painter.worldTransform(), m_pageSize, target));
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    for (const PlacedBand& band : m_pages[std::size_t(index)].bands) {
        painter.save();
        if (band.clip)
            painter.setClipRect(*band.clip, Qt::IntersectClip);
        for (const PlacedItem& item : band.items)
            paintItem(painter, item, *this, ahead);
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
    if (from > to || m_pageSize.isEmpty())
        return;
    const QRectF target(0, 0, device.width(), device.height());
    // The pictures of the next few pages are decoded while a page is drawn.
    constexpr int kPagesAhead = 4;
    PicturesAhead ahead(*this, pageTransform(painter.deviceTransform(), m_pageSize, target));
    int queued = from - 1;
    for (int page = from; page <= to; ++page) {
        for (; queued < qMin(to, page + kPagesAhead); ++queued)
            ahead.queuePage(queued);
        if (page > from)
            device.newPage();
        paintPage(painter, page - 1, target, &ahead);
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
