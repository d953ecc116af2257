/*
 * Draws a report's pages one below another in a scrollable view, with zoom, dragging by the mouse
 * and a current page number. The positions all come from the document, the zoom and the scroll
 * bars: pageRect() places a page in the content and offset() shifts that into the view. A change
 * of zoom, size or document goes through relayOut(), which sets the zoom first, then the scroll
 * ranges, then the current page. Painting takes pages from a small store of images that are valid
 * for one zoom only, so whatever changes the zoom or the document must empty it.
 */
#include "platform/report/PageView.h"

#include "platform/report/ReportDocument.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// The zoom is kept where the whole of the pages still measures in pixels, and a page in the
// smallest one is still a page.
constexpr qreal kLeastZoom = 0.05;
constexpr qreal kMostZoom = 16.0;
// A page larger than this (zoomed far in) is not kept drawn: it is drawn straight into the view,
// the part in view only.
constexpr qint64 kMostKeptBytes = 64ll * 1024 * 1024;
const QColor kGround(Qt::gray);
const QColor kShadow(Qt::darkGray);
constexpr int kShadowWidth = 3;
} // namespace

PageView::PageView(QWidget* parent) : QAbstractScrollArea(parent) {
    // Always there, so that fitting the pages to the width never shows or hides it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::OpenHandCursor);
    // Qt no longer clears the viewport before painting, so paintEvent() has to cover the whole
    // exposed area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

PageView::~PageView() = default;

// The document is read again at every layout and paint, so it must stay alive while it is set
// here; nullptr gives an empty view with current page 0. Kept images are found by page number
// alone and would otherwise show the former document.
void PageView::setDocument(const ReportDocument* document) {
    m_document = document;
    dropKept();
    m_current = pageCount() > 0 ? 1 : 0;
    relayOut();
    Q_EMIT previewChanged();
}

int PageView::pageCount() const {
    return m_document ? m_document->pageCount() : 0;
}

QSizeF PageView::paperSize() const {
    const QSize paper = m_document ? m_document->pageSize() : QSize();
    if (paper.isEmpty())
        return QSizeF(8.5 * logicalDpiX(), 11.0 * logicalDpiY());
    // Page sizes are in thousandths of an inch: 8500 by 11000 at 96 dpi gives 816 by 1056 pixels
    // at zoom 1.
    return QSizeF(paper.width() / 1000.0 * logicalDpiX(), paper.height() / 1000.0 * logicalDpiY());
}

QSize PageView::pageSize() const {
    const QSizeF paper = paperSize() * m_zoom;
    // At least one pixel each way, however small the zoom makes the page.
    return QSize(qMax(1, qRound(paper.width())), qMax(1, qRound(paper.height())));
}

QRect PageView::pageRect(int index) const {
    const QSize page = pageSize();
    return QRect(QPoint(Margin, Margin + index * (page.height() + Margin)), page);
}

QRect PageView::contentRect() const {
    const int count = pageCount();
    if (count == 0)
        return {};
    const QSize page = pageSize();
    // Each page brings the margin above it, and one more closes the column: three pages have four
    // margins.
    return QRect(0, 0, page.width() + 2 * Margin, count * (page.height() + Margin) + Margin);
}

QPoint PageView::offset() const {
    const QSize content = contentRect().size();
    const QSize room = viewport()->size();
    // Pages narrower or shorter than the view stand in its middle.
    const int x = content.width() < room.width() ? (room.width() - content.width()) / 2
                                                 : -horizontalScrollBar()->value();
    const int y = content.height() < room.height() ? (room.height() - content.height()) / 2
                                                   : -verticalScrollBar()->value();
    return {x, y};
}

// A zoomAsked of zero or less keeps the present zoom, and the two fitting modes override either. A
// view narrower than its margins gives a negative zoom, which the clamp raises to the least one.
void PageView::relayOut(qreal zoomAsked) {
    const QSizeF paper = paperSize();
    const QSize room = viewport()->size();
    qreal zoom = zoomAsked > 0 ? zoomAsked : m_zoom;
    if (m_mode == FitToWidth)
        zoom = (room.width() - 2 * Margin) / paper.width();
    else if (m_mode == FitInView)
        zoom =
            qMin((room.width() - 2 * Margin) / paper.width(), (room.height() - 2 * Margin) / paper.height());
    zoom = std::clamp(zoom, kLeastZoom, kMostZoom);

    // The point in the middle of the view stays there when the pages grow or shrink.
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // Must be measured before m_zoom changes, since contentRect() depends on it. With a view 600
    // high scrolled to 700 in a content of 2000, fy is (700 + 300) / 2000 = 0.5; if the content
    // grows to 4000, the new value is 0.5 * 4000 - 300 = 1700.
    const QRect before = contentRect();
    const qreal fx = before.width() > 0 ? (h->value() + room.width() / 2.0) / before.width() : 0;
    const qreal fy = before.height() > 0 ? (v->value() + room.height() / 2.0) / before.height() : 0;
    if (zoom != m_zoom) {
        m_zoom = zoom;
        dropKept();
    }
    const QRect content = contentRect();
    // The ranges come before the values, because a scroll bar clamps a value to the range it has
    // at that moment.
    h->setRange(0, qMax(0, content.width() - room.width()));
    v->setRange(0, qMax(0, content.height() - room.height()));
    h->setPageStep(room.width());
    v->setPageStep(room.height());
    if (before.size() != content.size()) {
        h->setValue(qRound(fx * content.width() - room.width() / 2.0));
        v->setValue(qRound(fy * content.height() - room.height() / 2.0));
    }
    updateCurrentPage();
    viewport()->update();
}

void PageView::setZoom(ZoomMode mode, qreal zoom) {
    m_mode = mode;
    relayOut(zoom);
    Q_EMIT previewChanged();
}

void PageView::setZoomFactor(qreal factor) {
    setZoom(Custom, factor);
}

void PageView::zoomIn(qreal factor) {
    // In a fitting mode m_zoom holds the fitted zoom, so the step starts from what is on screen;
    // the mode then becomes Custom and later resizes leave the zoom alone.
    setZoom(Custom, m_zoom * factor);
}

void PageView::zoomOut(qreal factor) {
    setZoom(Custom, m_zoom / factor);
}

void PageView::fitToWidth() {
    setZoom(FitToWidth);
}

void PageView::fitInView() {
    setZoom(FitInView);
}

void PageView::setCurrentPage(int page) {
    if (page < 1 || page > pageCount())
        return;
    // The page asked for is the current one even where the view cannot scroll its top up to the
    // view's top (the last pages).
    m_settingPage = true;
    // Setting the value calls scrollContentsBy() at once, and so updateCurrentPage(), which the
    // flag keeps from choosing another page.
    verticalScrollBar()->setValue(pageRect(page - 1).top() - Margin);
    m_settingPage = false;
    if (page != m_current) {
        m_current = page;
        Q_EMIT previewChanged();
    }
}

std::pair<int, int> PageView::pagesInView() const {
    const int count = pageCount();
    // A last below first makes the callers' loops run not even once.
    if (count == 0)
        return {0, -1};
    const int bottom = viewport()->rect().bottom();
    const QPoint at = offset();
    const int step = pageSize().height() + Margin;
    // With a margin of 10 and pages 990 high the step is 1000; scrolled to 2500, (2500 - 10) /
    // 1000 gives index 2, whose page starts at 2010. A view that begins in the gap below a page
    // still counts that page. When the pages are centred the quotient can be negative, and the
    // bound makes it 0.
    const int first = qBound(0, (-at.y() - Margin) / step, count - 1);
    int last = first;
    while (last + 1 < count && pageRect(last + 1).translated(at).top() <= bottom)
        ++last;
    return {first, last};
}

// The current page is the one with the largest visible area; on a tie the upper one wins, as only
// a larger area replaces it.
void PageView::updateCurrentPage() {
    if (m_settingPage)
        return;
    const int count = pageCount();
    int best = count > 0 ? qBound(1, m_current, count) : 0;
    const auto [first, last] = pagesInView();
    const QRect view = viewport()->rect();
    const QPoint at = offset();
    qint64 most = -1;
    for (int i = first; i <= last; ++i) {
        const QRect seen = pageRect(i).translated(at) & view;
        const qint64 area = seen.isEmpty() ? 0 : qint64(seen.width()) * seen.height();
        if (area > most) {
            most = area;
            best = i + 1;
        }
    }
    if (best != m_current) {
        m_current = best;
        Q_EMIT previewChanged();
    }
}

void PageView::scrollContentsBy(int, int) {
    updateCurrentPage();
    viewport()->update();
}

void PageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayOut();
}

void PageView::dropKept() {
    m_kept.clear();
    m_kept.shrink_to_fit();
}

// Returns the page's image, drawing it if it is not kept, or nullptr when it would be too large.
// The pointer leads into m_kept and holds only until the next call or removal, so it is to be used
// at once.
const QImage* PageView::keptPage(int index, const QSize& size) {
    for (std::size_t k = 0; k < m_kept.size(); ++k) {
        if (m_kept[k].index != index)
            continue;
        if (k + 1 != m_kept.size())
            std::rotate(m_kept.begin() + qsizetype(k), m_kept.begin() + qsizetype(k) + 1, m_kept.end());
        return &m_kept.back().image;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    // Four bytes a pixel: 4096 by 4096 pixels is exactly the limit and is still kept. The product
    // is taken in 64 bits so that a large zoom cannot overflow it.
    if (qint64(pixels.width()) * pixels.height() * 4 > kMostKeptBytes)
        return nullptr;
    QImage image(pixels, QImage::Format_RGB32);
    // Lets the page be painted in view units while filling all the pixels: at ratio 2, a page of
    // 816 by 1056 gets 1632 by 2112 pixels.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is moved into the store.
        QPainter painter(&image);
        m_document->paintPage(painter, index, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    m_kept.push_back({index, std::move(image)});
    return &m_kept.back().image;
}

void PageView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), kGround);
    const int count = pageCount();
    if (count == 0)
        return;
    const auto [first, last] = pagesInView();
    const QPoint at = offset();
    const QSize size = pageSize();
    for (int i = first; i <= last; ++i) {
        const QRect page = pageRect(i).translated(at);
        // The shadow counts as part of the page here, so an exposed strip that touches only the
        // shadow still gets it redrawn.
        if (!page.adjusted(0, 0, kShadowWidth, kShadowWidth).intersects(event->rect()))
            continue;
        painter.fillRect(page.translated(kShadowWidth, kShadowWidth), kShadow);
        if (const QImage* image = keptPage(i, size)) {
            painter.drawImage(page.topLeft(), *image);
        } else {
            painter.save();
            painter.setClipRect(page & event->rect());
            painter.fillRect(page, Qt::white);
            m_document->paintPage(painter, i, QRectF(page));
            painter.restore();
        }
    }
    // What is kept: the pages in view and one either side of them.
    std::erase_if(m_kept, [&](const Kept& k) { return k.index < first - 1 || k.index > last + 1; });
}

void PageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // The pages are taken by the hand and dragged.
    m_dragging = true;
    m_dragFrom = event->position().toPoint();
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void PageView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const QPoint moved = at - m_dragFrom;
    m_dragFrom = at;
    // The bars move against the mouse, so that the page follows it: 10 pixels to the right lowers
    // the value by 10. Each move is measured from the previous one.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - moved.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - moved.y());
    event->accept();
}

void PageView::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a drag does not end it.
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    viewport()->setCursor(Qt::OpenHandCursor);
    event->accept();
}

} // namespace platform
