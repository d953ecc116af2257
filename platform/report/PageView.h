#pragma once
// The pages of a report document one under the other, as a sheet of paper each on a dark ground,
// scrolled and zoomed by the user. Only the pages in view are drawn: each is drawn from the
// document's layout at the size it is shown, and the few in view (with one either side) are kept
// as pictures at screen resolution until the zoom or the window's size changes. A report of
// thousands of pages holds no more than that, whatever it prints.

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <utility>
#include <vector>

namespace platform {

class ReportDocument;

class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum ZoomMode { Custom, FitToWidth, FitInView };

    explicit PageView(QWidget* parent = nullptr);
    ~PageView() override;

    // The pages shown; null shows none. The view keeps the document's address, not a copy.
    void setDocument(const ReportDocument* document);

    int pageCount() const;
    // The page (from 1) that takes the most of the view, the lower one of equals; 0 with no page.
    int currentPage() const { return m_current; }
    // Scrolls the view to the top of page (from 1); a page that does not exist is ignored.
    void setCurrentPage(int page);

    ZoomMode zoomMode() const { return m_mode; }
    // The pages' size against their size on paper at the screen's resolution.
    qreal zoomFactor() const { return m_zoom; }
    void setZoomFactor(qreal factor);
    void zoomIn(qreal factor = 1.25);
    void zoomOut(qreal factor = 1.25);
    void fitToWidth();
    void fitInView();

    // Where page (from 0) lies in the whole of the pages laid out, in pixels; and the number of
    // pages kept drawn (for whoever looks at what the view holds).
    QRect pageRect(int index) const;
    int pagesKept() const { return int(m_kept.size()); }

    // The margin around the pages and the gap between two of them, in pixels.
    static constexpr int Margin = 10;

Q_SIGNALS:
    // The current page, the number of pages or the zoom changed.
    void previewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Kept {
        int index;
        QImage image;
    };

    QSizeF paperSize() const; // a page at zoom 1, in pixels
    QSize pageSize() const;   // a page at the zoom shown, in pixels
    QRect contentRect() const;
    QPoint offset() const; // where the content's top left lies in the viewport
    // Lays the pages out again at the zoom of the mode (zoomAsked for Custom; 0 keeps it).
    void relayOut(qreal zoomAsked = 0);
    void setZoom(ZoomMode mode, qreal zoom = 0);
    // The first and last page (from 0) that meet the viewport; last < first with no page.
    std::pair<int, int> pagesInView() const;
    void updateCurrentPage();
    const QImage* keptPage(int index, const QSize& size);
    void dropKept();

    const ReportDocument* m_document = nullptr;
    ZoomMode m_mode = FitToWidth;
    qreal m_zoom = 1.0;
    int m_current = 0;
    bool m_settingPage = false;
    std::vector<Kept> m_kept; // the pages last drawn, most recent last
    QPoint m_dragFrom;
    bool m_dragging = false;
};

} // namespace platform
