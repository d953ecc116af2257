#pragma once
// The pages of a report as laid out: every band printed, with its controls resolved to texts,
// rules, boxes and pictures at their places on the page (thousandths of an inch). Pages are drawn
// from this layout whenever they are needed: in the preview, on a printer, into a PDF file.

#include <QByteArray>
#include <QFont>
#include <QPageLayout>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QRectF;

namespace platform {

class PictureSpool;
class PicturesAhead;

struct PlacedItem {
    enum class Kind { Text, Box, Line, Image };
    Kind kind = Kind::Text;
    QString control; // the name of the control it comes from
    QRect rect;
    QString text;
    QFont font;
    int flags = 0; // Qt::AlignmentFlag and Qt::TextFlag
    int lineWidth = 0;
    int picture = -1; // its picture's number in the document's pictures
};

struct PlacedBand {
    int number = 0;
    QString name;
    QRect rect;
    std::optional<QRect> clip; // set when the band is taller than the room on an empty page
    std::vector<PlacedItem> items;

    const PlacedItem* item(const QString& control) const;
    std::vector<const PlacedItem*> itemsOf(const QString& control) const;
};

struct ReportPage {
    int number = 0;
    std::vector<PlacedBand> bands;
};

class ReportDocument {
public:
    ReportDocument();
    ~ReportDocument();
    // A copy shares the pictures of the pages it copies.
    ReportDocument(const ReportDocument&);
    ReportDocument& operator=(const ReportDocument&);

    // Empties the document; its pictures go once no copy of it holds them.
    void clear();
    void setPageSetup(const QPageLayout& layout, const QSize& pageSize, const QString& title);
    const QPageLayout& pageLayout() const { return m_layout; }
    QSize pageSize() const { return m_pageSize; } // thousandths of an inch
    const QString& title() const { return m_title; }

    std::vector<ReportPage>& pages() { return m_pages; }
    const std::vector<ReportPage>& pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }

    // The pictures of the pages, kept compressed outside the pages themselves.
    PictureSpool& pictures() { return *m_pictures; }
    // The compressed bytes of an image item's picture; empty for any other item.
    QByteArray pictureBytes(const PlacedItem& item) const;

    // Draws page index (from 0) scaled to fit target, which is in the painter's coordinates.
    void paintPage(QPainter& painter, int index, const QRectF& target) const;
    // Draws the pages on a started painter of device; the pages from and to count from 1, and 0
    // for both means every page.
    void paintPages(QPainter& painter, QPagedPaintDevice& device, int from = 0, int to = 0) const;
    // Prints to a printer set up by the caller, honouring its page range.
    bool print(QPrinter& printer) const;
    // Writes the pages to a PDF file, replacing it only once it is complete.
    bool saveAsPdf(const QString& path) const;

private:
    void paintPage(QPainter& painter, int index, const QRectF& target, PicturesAhead* ahead) const;

    QPageLayout m_layout;
    QSize m_pageSize;
    QString m_title;
    std::vector<ReportPage> m_pages;
    std::shared_ptr<PictureSpool> m_pictures;
};

} // namespace platform
