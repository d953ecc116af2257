/*
 * Keeps the bands of a report in the order they were added and answers lookups by scanning them,
 * so where a number or name occurs twice the first one added wins. The calls that take a control
 * number go through control(number) and change nothing when it finds none. The report owns its
 * bands and controls; callers get bare pointers or references into it. pageSize() and
 * resolvedFont() supply measures in report units for the composer.
 */
#include "platform/report/Report.h"

#include <QFont>

namespace platform {

Report::Report() : m_defaultFont{QStringLiteral("Sans Serif"), 8, false} {}

void Report::setPage(QPageSize::PageSizeId size, QPageLayout::Orientation orientation) {
    m_pageSize = size;
    m_orientation = orientation;
}

QSize Report::pageSize() const {
    // The size is read in inches and then scaled, so Letter, 8.5 by 11, becomes 8500 by 11000, and
    // 11000 by 8500 in landscape.
    const QSizeF inches = QPageSize(m_pageSize).size(QPageSize::Inch);
    QSize mils(qRound(inches.width() * 1000), qRound(inches.height() * 1000));
    if (m_orientation == QPageLayout::Landscape)
        mils.transpose();
    return mils;
}

QPageLayout Report::pageLayout() const {
    return QPageLayout(QPageSize(m_pageSize), m_orientation, QMarginsF(0, 0, 0, 0));
}

ReportBand& Report::addBand(ReportBandKind kind, int number, const QString& name, int height) {
    // Each band has its own allocation, so the returned reference stays valid when later bands
    // make the vector grow.
    m_bands.push_back(std::make_unique<ReportBand>(kind, number, name, height));
    return *m_bands.back();
}

ReportBand* Report::band(int number) const {
    for (const auto& b : m_bands)
        if (b->number() == number)
            return b.get();
    return nullptr;
}

ReportBand* Report::band(const QString& name) const {
    for (const auto& b : m_bands)
        if (b->name().compare(name, Qt::CaseInsensitive) == 0)
            return b.get();
    return nullptr;
}

ReportBand* Report::pageHeader() const {
    for (const auto& b : m_bands)
        if (b->kind() == ReportBandKind::PageHeader)
            return b.get();
    return nullptr;
}

ReportBand* Report::pageFooter() const {
    for (const auto& b : m_bands)
        if (b->kind() == ReportBandKind::PageFooter)
            return b.get();
    return nullptr;
}

ReportControl* Report::control(int number) const {
    for (const auto& b : m_bands)
        if (ReportControl* c = b->control(number))
            return c;
    return nullptr;
}

ReportControl* Report::control(const QString& name) const {
    for (const auto& b : m_bands)
        if (ReportControl* c = b->control(name))
            return c;
    return nullptr;
}

std::vector<ReportControl*> Report::controls() const {
    std::vector<ReportControl*> all;
    for (const auto& b : m_bands)
        for (const auto& c : b->controls())
            all.push_back(c.get());
    return all;
}

QString Report::text(int number) const {
    const ReportControl* c = control(number);
    return c ? c->text() : QString();
}

void Report::setText(int number, const QString& text) {
    if (ReportControl* c = control(number))
        c->setText(text);
}

bool Report::isVisible(int number) const {
    const ReportControl* c = control(number);
    return c ? c->isVisible() : true;
}

void Report::setVisible(int number, bool visible) {
    if (ReportControl* c = control(number))
        c->setVisible(visible);
}

void Report::translate(const std::function<QString(const QString&)>& translate) {
    // The stored text itself is replaced, so a second call gets text that is already translated.
    // Bound values are not touched, and the "<n>" of a page number has to survive translation to
    // be filled in at printing.
    for (ReportControl* c : controls()) {
        switch (c->kind()) {
        case ReportControlKind::String:
        case ReportControlKind::TextBox:
        case ReportControlKind::PageNumber:
            if (!c->text().isEmpty())
                c->setText(translate(c->text()));
            break;
        default:
            break;
        }
    }
}

QFont Report::resolvedFont(const ReportBand& band, const ReportControl& control) const {
    const ReportFont& own = control.font();
    // Family and size fall back separately: a control that names only a size still takes its
    // band's family.
    const QString family = !own.family.isEmpty()           ? own.family
                           : !band.font().family.isEmpty() ? band.font().family
                                                           : m_defaultFont.family;
    // A size of 0 or less counts as not set, with 8 points as the last resort. Those 8 points
    // become 8 * 1000 / 72 = 111.1, rounded to 111 pixels.
    const double points = own.pointSize > 0             ? own.pointSize
                          : band.font().pointSize > 0   ? band.font().pointSize
                          : m_defaultFont.pointSize > 0 ? m_defaultFont.pointSize
                                                        : 8.0;
    QFont font(family);
    // A point is 1/72 inch; pixels here are thousandths of an inch.
    font.setPixelSize(qMax(1, qRound(points * 1000.0 / 72.0)));
    // Bold adds up over the three levels, so a control cannot switch off bold set on its band or
    // the report.
    font.setBold(own.bold || band.font().bold || m_defaultFont.bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

} // namespace platform
