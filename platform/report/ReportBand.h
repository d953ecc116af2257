#pragma once
// A band of a report: the page header, a detail band printed on demand by name, or the page
// footer, with its controls. Heights are in thousandths of an inch; a band grows to hold its
// text boxes.

#include "platform/report/ReportControl.h"

#include <QString>
#include <memory>
#include <vector>

namespace platform {

enum class ReportBandKind { PageHeader, Detail, PageFooter };

class ReportBand {
public:
    ReportBand(ReportBandKind kind, int number, const QString& name, int height);

    ReportBandKind kind() const { return m_kind; }
    int number() const { return m_number; }
    const QString& name() const { return m_name; }
    int height() const { return m_height; }
    void setHeight(int height) { m_height = height; }

    // The font its controls take where they name none of their own.
    const ReportFont& font() const { return m_font; }
    void setFont(const ReportFont& font) { m_font = font; }

    ReportControl& addString(int number, const QString& name, const QRect& geometry,
                             const QString& text = {});
    ReportControl& addBox(int number, const QString& name, const QRect& geometry);
    // A line from the top-left to the bottom-right corner of geometry: width 0 draws a vertical
    // rule, height 0 a horizontal one.
    ReportControl& addLine(int number, const QString& name, const QRect& geometry);
    ReportControl& addTextBox(int number, const QString& name, const QRect& geometry,
                              const QString& text = {});
    ReportControl& addImage(int number, const QString& name, const QRect& geometry);
    ReportControl& addPageNumber(int number, const QString& name, const QRect& geometry,
                                 const QString& picture = QStringLiteral("Page <n>"));

    const std::vector<std::unique_ptr<ReportControl>>& controls() const { return m_controls; }
    ReportControl* control(int number) const;
    ReportControl* control(const QString& name) const;

private:
    ReportControl& add(ReportControlKind kind, int number, const QString& name, const QRect& geometry);

    ReportBandKind m_kind;
    int m_number;
    QString m_name;
    int m_height;
    ReportFont m_font;
    std::vector<std::unique_ptr<ReportControl>> m_controls;
};

} // namespace platform
