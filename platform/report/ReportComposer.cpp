/*
 * Turns bands into pages of positioned items in two steps: layOut() works out a band's items and
 * height relative to the band's own corner, and place() shifts them onto the current page and
 * stores their pictures. begin() comes first, then printBand() for each detail band, then end().
 * m_y is the next free position and m_bodyBottom the limit above the footer; startPage() sets
 * both, and they count only while a page is open. Bound values are asked for at each layout, also
 * when a band is merely measured.
 */
#include "platform/report/ReportComposer.h"

#include "platform/report/PictureSpool.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>
#include <QtMath>
#include <cmath>

namespace platform {

namespace {

struct WrappedLine {
    QString text;
    double y = 0;
    double height = 0;
};

// Word-wraps text to width. Hard line breaks of any kind start a new line; a word longer than
// the width is broken where it must be.
std::vector<WrappedLine> wrap(QString text, const QFont& font, int width) {
    std::vector<WrappedLine> lines;
    if (text.isEmpty())
        return lines;
    // The pair has to go first: replaced one by one, its two characters would become two
    // separators with an empty line between them.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(qMax(1, width));
        line.setPosition(QPointF(0, y));
        QString part = text.mid(line.textStart(), line.textLength());
        // The spaces at a wrap and the separator itself belong to the line; left in, they could
        // shift right-aligned or centred text. A blank line becomes empty here but still takes its
        // height.
        while (!part.isEmpty() && part.back().isSpace())
            part.chop(1);
        lines.push_back({part, y, line.height()});
        y += line.height();
    }
    layout.endLayout();
    return lines;
}

bool hasPageNumber(const ReportBand& band) {
    for (const auto& c : band.controls())
        if (c->kind() == ReportControlKind::PageNumber)
            return true;
    return false;
}

int stringFlags(Qt::Alignment alignment) {
    Qt::Alignment a = alignment;
    if (!(a & Qt::AlignVertical_Mask))
        a |= Qt::AlignVCenter;
    return int(a) | Qt::TextSingleLine;
}

} // namespace

ReportComposer::ReportComposer(const Report& report, ReportDocument& document)
    : m_report(report), m_document(document) {}

void ReportComposer::begin() {
    m_document.clear();
    m_document.setPageSetup(m_report.pageLayout(), m_report.pageSize(), m_report.jobName());
    m_pageOpen = false;
    m_pageHasDetail = false;
}

PlacedBand ReportComposer::layOut(const ReportBand& band, int pageNumber) const {
    PlacedBand placed;
    placed.number = band.number();
    placed.name = band.name();
    int height = band.height();
    for (const auto& owned : band.controls()) {
        const ReportControl& c = *owned;
        if (!c.isVisible())
            continue;
        PlacedItem item;
        item.control = c.name();
        item.rect = c.geometry();
        item.lineWidth = c.lineWidth();
        switch (c.kind()) {
        case ReportControlKind::String:
        case ReportControlKind::PageNumber: {
            item.kind = PlacedItem::Kind::Text;
            item.font = m_report.resolvedFont(band, c);
            item.text = c.kind() == ReportControlKind::PageNumber
                            ? QString(c.text()).replace(QStringLiteral("<n>"), QString::number(pageNumber))
                            : c.printedText();
            item.flags = stringFlags(c.alignment());
            if (item.rect.height() <= 0)
                item.rect.setHeight(qCeil(QFontMetricsF(item.font).height()));
            placed.items.push_back(std::move(item));
            break;
        }
        case ReportControlKind::TextBox: {
            const QFont font = m_report.resolvedFont(band, c);
            const auto lines = wrap(c.printedText(), font, c.geometry().width());
            const int flags =
                int(c.alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine;
            double bottom = 0;
            for (const WrappedLine& line : lines) {
                PlacedItem part = item;
                part.kind = PlacedItem::Kind::Text;
                part.font = font;
                part.text = line.text;
                part.flags = flags;
                part.rect = QRect(c.geometry().x(), c.geometry().y() + qRound(line.y), c.geometry().width(),
                                  qCeil(line.height));
                bottom = line.y + line.height;
                placed.items.push_back(std::move(part));
            }
            // A box at y 100 with height 200 whose lines end at 402 needs 100 + 402 = 502, so a
            // band of 400 grows to 502 while one of 600 stays as it is.
            height = qMax(height, c.geometry().y() + qMax(c.geometry().height(), int(std::ceil(bottom))));
            break;
        }
        case ReportControlKind::Box:
            item.kind = PlacedItem::Kind::Box;
            placed.items.push_back(std::move(item));
            break;
        case ReportControlKind::Line:
            item.kind = PlacedItem::Kind::Line;
            placed.items.push_back(std::move(item));
            break;
        case ReportControlKind::Image:
            // Its picture is kept in the document's pictures once the band is placed.
            if (!c.hasPicture() || item.rect.isEmpty())
                break;
            item.kind = PlacedItem::Kind::Image;
            placed.items.push_back(std::move(item));
            break;
        }
    }
    placed.rect = QRect(
        0, 0, m_report.pageSize().width() - m_report.margins().left() - m_report.margins().right(), height);
    return placed;
}

int ReportComposer::bandHeight(const ReportBand& band) const {
    // Any page number will do here, as page number controls never change a band's height.
    return layOut(band, 1).rect.height();
}

void ReportComposer::place(PlacedBand band, const ReportBand& source, int top) {
    const QPoint offset(m_report.margins().left(), top);
    band.rect.translate(offset);
    for (PlacedItem& item : band.items) {
        item.rect.translate(offset);
        // Pictures are added only here, so a band that is merely measured leaves none in the
        // document. The control is looked up by name, so image names have to be unique within a
        // band.
        if (item.kind == PlacedItem::Kind::Image)
            if (const ReportControl* c = source.control(item.control))
                item.picture = m_document.pictures().add(c->picture(), c->pictureSize(), item.rect.size());
    }
    m_document.pages().back().bands.push_back(std::move(band));
}

void ReportComposer::startPage() {
    ReportPage page;
    page.number = m_document.pageCount() + 1;
    // The page is appended before the header is laid out, because pageCount() then gives this
    // page's number and place() writes to the last page.
    m_document.pages().push_back(std::move(page));
    m_pageOpen = true;
    m_pageHasDetail = false;
    m_y = m_report.margins().top();
    if (const ReportBand* header = m_report.pageHeader()) {
        PlacedBand placed = layOut(*header, m_document.pageCount());
        const int height = placed.rect.height();
        place(std::move(placed), *header, m_y);
        m_y += height;
    }
    m_bodyBottom = m_report.pageSize().height() - m_report.margins().bottom();
    // The footer is only measured here; finishPage() places it. On a page 8500 high with a bottom
    // margin of 300 and a footer of 200, the body ends at 8000.
    if (const ReportBand* footer = m_report.pageFooter())
        m_bodyBottom -= layOut(*footer, m_document.pageCount()).rect.height();
}

void ReportComposer::finishPage() {
    if (!m_pageOpen)
        return;
    if (const ReportBand* footer = m_report.pageFooter()) {
        PlacedBand placed = layOut(*footer, m_document.pageCount());
        const int top = m_report.pageSize().height() - m_report.margins().bottom() - placed.rect.height();
        place(std::move(placed), *footer, top);
    }
    m_pageOpen = false;
}

bool ReportComposer::printBand(const ReportBand& band) {
    if (band.kind() != ReportBandKind::Detail)
        return false;
    if (!m_pageOpen)
        startPage();
    PlacedBand placed = layOut(band, m_document.pageCount());
    int height = placed.rect.height();
    // A band that ends exactly at m_bodyBottom still fits. With m_y at 7800 and the limit at 8000,
    // a band of 300 moves to a new page. Without the m_pageHasDetail test, a band too tall for an
    // empty page would first leave behind a page with no detail on it.
    if (m_y + height > m_bodyBottom && m_pageHasDetail) {
        finishPage();
        startPage();
        // Only page number controls depend on the page, so other bands keep the layout already
        // made and their bound values are not asked for again.
        if (hasPageNumber(band)) {
            placed = layOut(band, m_document.pageCount());
            height = placed.rect.height();
        }
    }
    if (m_y + height > m_bodyBottom) {
        // Taller than the room on an empty page: it goes here anyway, cut at the footer, rather
        // than opening pages without end.
        placed.clip = QRect(0, 0, placed.rect.width(), qMax(0, m_bodyBottom - m_y));
        // place() does not shift the clip, so it is brought into page coordinates here.
        placed.clip->translate(m_report.margins().left(), m_y);
    }
    place(std::move(placed), band, m_y);
    m_y += height;
    m_pageHasDetail = true;
    return true;
}

void ReportComposer::end() {
    if (!m_pageOpen && m_document.pages().empty())
        startPage();
    finishPage();
    // This comes after the last footer is placed, as placing it may still add pictures.
    m_document.pictures().finish();
}

} // namespace platform
