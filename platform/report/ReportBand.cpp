/*
 * Builds a band's list of controls and finds them again by number or name. The public add methods
 * go through add(), which appends to the list, and hand back the new control so that its font,
 * alignment or binding can be set in the same statement. The order of adding is kept, and the
 * composer lays the controls out in that order.
 */
#include "platform/report/ReportBand.h"

namespace platform {

ReportBand::ReportBand(ReportBandKind kind, int number, const QString& name, int height)
    : m_kind(kind), m_number(number), m_name(name), m_height(height) {}

ReportControl& ReportBand::add(ReportControlKind kind, int number, const QString& name,
                               const QRect& geometry) {
    // The vector holds pointers, so a control's address stays the same when the list grows and
    // references handed out earlier remain usable.
    m_controls.push_back(std::make_unique<ReportControl>(kind, number, name, geometry));
    return *m_controls.back();
}

ReportControl& ReportBand::addString(int number, const QString& name, const QRect& geometry,
                                     const QString& text) {
    return add(ReportControlKind::String, number, name, geometry).setText(text);
}

ReportControl& ReportBand::addBox(int number, const QString& name, const QRect& geometry) {
    return add(ReportControlKind::Box, number, name, geometry);
}

ReportControl& ReportBand::addLine(int number, const QString& name, const QRect& geometry) {
    return add(ReportControlKind::Line, number, name, geometry);
}

ReportControl& ReportBand::addTextBox(int number, const QString& name, const QRect& geometry,
                                      const QString& text) {
    return add(ReportControlKind::TextBox, number, name, geometry).setText(text);
}

ReportControl& ReportBand::addImage(int number, const QString& name, const QRect& geometry) {
    return add(ReportControlKind::Image, number, name, geometry);
}

ReportControl& ReportBand::addPageNumber(int number, const QString& name, const QRect& geometry,
                                         const QString& picture) {
    // The control's constructor has already set a default picture for this kind; setText()
    // replaces it, even with an empty one.
    return add(ReportControlKind::PageNumber, number, name, geometry).setText(picture);
}

ReportControl* ReportBand::control(int number) const {
    for (const auto& c : m_controls)
        if (c->number() == number)
            return c.get();
    return nullptr;
}

ReportControl* ReportBand::control(const QString& name) const {
    for (const auto& c : m_controls)
        if (c->name().compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

} // namespace platform
