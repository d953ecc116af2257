/*
 * Lets the user type new picture sides, with two spin boxes that drive each other while the aspect
 * box is ticked. A change in one box, typed or set by code, arrives through valueChanged; its
 * handler computes the other side from the original picture's proportion and writes it into the
 * other box. A shared flag stops that write from coming back as a second change.
 */
#include "platform/image/RescaleDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

QSpinBox* sideBox(const QString& name, int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(1, RescaleDialog::MaximumSide);
    box->setSuffix(QStringLiteral(" px"));
    box->setValue(value);
    return box;
}

// Works in double, so the product cannot overflow an int, and rounds to the nearest pixel. For a
// 4000 x 3000 picture, width 1000 gives 1000 * 3000 / 4000 = 750. A result of 0 is raised to 1.
int proportion(int side, int numerator, int denominator) {
    const long value = std::lround(double(side) * numerator / denominator);
    return int(std::clamp<long>(value, 1, RescaleDialog::MaximumSide));
}

} // namespace

// Sides below 1 become 1, since both serve as divisors in proportion().
RescaleDialog::RescaleDialog(int width, int height, QWidget* parent)
    : QDialog(parent), m_originalWidth(std::max(width, 1)), m_originalHeight(std::max(height, 1)) {
    setWindowTitle(QStringLiteral("Rescale"));
    m_width = sideBox(QStringLiteral("width"), m_originalWidth, this);
    m_height = sideBox(QStringLiteral("height"), m_originalHeight, this);
    m_keepAspect = new QCheckBox(QStringLiteral("&Keep aspect ratio"), this);
    m_keepAspect->setObjectName(QStringLiteral("keepAspect"));
    m_keepAspect->setChecked(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Width:"), m_width);
    form->addRow(QStringLiteral("&Height:"), m_height);
    form->addRow(QString(), m_keepAspect);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Connected last, so filling in the starting values does not set off the handlers.
    connect(m_width, &QSpinBox::valueChanged, this, &RescaleDialog::widthChanged);
    connect(m_height, &QSpinBox::valueChanged, this, &RescaleDialog::heightChanged);
}

int RescaleDialog::newWidth() const {
    return m_width->value();
}

int RescaleDialog::newHeight() const {
    return m_height->value();
}

bool RescaleDialog::keepAspect() const {
    return m_keepAspect->isChecked();
}

void RescaleDialog::setNewWidth(int width) {
    m_width->setValue(width);
}

void RescaleDialog::setNewHeight(int height) {
    m_height->setValue(height);
}

// Ticking the box leaves both sides as they stand; the proportion returns with the next change of
// either.
void RescaleDialog::setKeepAspect(bool keep) {
    m_keepAspect->setChecked(keep);
}

void RescaleDialog::widthChanged(int width) {
    if (m_following || !keepAspect())
        return;
    // Without the flag the rounded height would overwrite the width: at 1000 x 10, width 149 gives
    // height 1, which would turn the width into 100.
    m_following = true;
    m_height->setValue(proportion(width, m_originalHeight, m_originalWidth));
    m_following = false;
}

void RescaleDialog::heightChanged(int height) {
    if (m_following || !keepAspect())
        return;
    m_following = true;
    m_width->setValue(proportion(height, m_originalWidth, m_originalHeight));
    m_following = false;
}

} // namespace platform
