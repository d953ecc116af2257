/*
 * Builds a small form for an angle and, for the skew kind alone, two shifts. The shift boxes exist
 * only for that kind, and their null pointers are what the shift accessors test, so callers can
 * use the same calls for both kinds.
 */
#include "platform/image/RotateDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace platform {
namespace {

// Makes a box that runs from -limit to limit and starts at 0. With one decimal a value set by code
// is rounded too: 12.34 is read back as 12.3.
QDoubleSpinBox* numberBox(const QString& name, double limit, const QString& suffix, QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(-limit, limit);
    box->setDecimals(1);
    box->setSuffix(suffix);
    box->setValue(0.0);
    return box;
}

} // namespace

RotateDialog::RotateDialog(Kind kind, QWidget* parent) : QDialog(parent), m_kind(kind) {
    setWindowTitle(kind == Kind::Rotate ? QStringLiteral("Rotate") : QStringLiteral("Rotate and Skew"));
    auto* form = new QFormLayout;
    m_angle = numberBox(QStringLiteral("angle"), 360.0, QStringLiteral("\u00b0"), this);
    form->addRow(QStringLiteral("&Angle:"), m_angle);
    // For a plain rotation both pointers keep their null from the class definition.
    if (kind == Kind::RotateSkew) {
        m_shiftX = numberBox(QStringLiteral("shiftX"), 10000.0, QStringLiteral(" px"), this);
        m_shiftY = numberBox(QStringLiteral("shiftY"), 10000.0, QStringLiteral(" px"), this);
        form->addRow(QStringLiteral("Shift &across:"), m_shiftX);
        form->addRow(QStringLiteral("Shift &down:"), m_shiftY);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

double RotateDialog::angle() const {
    return m_angle->value();
}

// Reads 0 when there is no box, so a plain rotation reports no shift.
double RotateDialog::shiftX() const {
    return m_shiftX ? m_shiftX->value() : 0.0;
}

double RotateDialog::shiftY() const {
    return m_shiftY ? m_shiftY->value() : 0.0;
}

void RotateDialog::setAngle(double degrees) {
    m_angle->setValue(degrees);
}

// For a plain rotation the values are dropped silently, and shiftX() and shiftY() go on returning
// 0.
void RotateDialog::setShift(double x, double y) {
    if (m_shiftX)
        m_shiftX->setValue(x);
    if (m_shiftY)
        m_shiftY->setValue(y);
}

} // namespace platform
