#pragma once
// The description of a report: its paper, its default font and its bands with their controls, all
// measured in thousandths of an inch. Controls and bands share one set of numbers and are found by
// number or by name, so that their texts can be translated and their visibility changed.

#include "platform/report/ReportBand.h"

#include <QMargins>
#include <QPageLayout>
#include <QPageSize>
#include <QSize>
#include <functional>

namespace platform {

class Report {
public:
    Report();

    // Landscape Letter with margins of 0.3 inch by default: bands 10.4 inches wide fit.
    void setPage(QPageSize::PageSizeId size, QPageLayout::Orientation orientation);
    QPageSize::PageSizeId pageSizeId() const { return m_pageSize; }
    QPageLayout::Orientation orientation() const { return m_orientation; }
    QSize pageSize() const; // the paper in thousandths of an inch, as oriented
    void setMargins(const QMargins& margins) { m_margins = margins; }
    const QMargins& margins() const { return m_margins; }
    QPageLayout pageLayout() const; // the paper without margins: the bands place themselves

    const ReportFont& defaultFont() const { return m_defaultFont; }
    void setDefaultFont(const ReportFont& font) { m_defaultFont = font; }
    const QString& jobName() const { return m_jobName; }
    void setJobName(const QString& name) { m_jobName = name; }

    ReportBand& addBand(ReportBandKind kind, int number, const QString& name, int height);
    const std::vector<std::unique_ptr<ReportBand>>& bands() const { return m_bands; }
    ReportBand* band(int number) const;
    ReportBand* band(const QString& name) const;
    ReportBand* pageHeader() const;
    ReportBand* pageFooter() const;

    ReportControl* control(int number) const;
    ReportControl* control(const QString& name) const;
    // Every control of every band, in band order.
    std::vector<ReportControl*> controls() const;

    // Texts and visibility by control number; an unknown number reads as empty and visible and
    // changes nothing.
    QString text(int number) const;
    void setText(int number, const QString& text);
    bool isVisible(int number) const;
    void setVisible(int number, bool visible);

    // Passes the fixed text of every string, text box and page number through translate.
    void translate(const std::function<QString(const QString&)>& translate);

    // The font a control is printed in, resolved through its band and the report default, with
    // its size in thousandths of an inch as pixels, so that it measures alike on every device.
    QFont resolvedFont(const ReportBand& band, const ReportControl& control) const;

private:
    QPageSize::PageSizeId m_pageSize = QPageSize::Letter;
    QPageLayout::Orientation m_orientation = QPageLayout::Landscape;
    QMargins m_margins{300, 300, 300, 300};
    ReportFont m_defaultFont;
    QString m_jobName;
    std::vector<std::unique_ptr<ReportBand>> m_bands;
};

} // namespace platform
