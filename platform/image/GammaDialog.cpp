/*
 * Asks for one gamma value in a spin box that starts at 1, so confirming at once changes nothing;
 * the caller reads gamma() after acceptance.
 */
#include "platform/image/GammaDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace platform {

GammaDialog::GammaDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Gamma"));
    m_gamma = new QDoubleSpinBox(this);
    m_gamma->setObjectName(QStringLiteral("gamma"));
    // The lower bound keeps the value above 0, as Bitmap's gamma operations require.
    m_gamma->setRange(0.1, 5.0);
    m_gamma->setDecimals(2);
    m_gamma->setSingleStep(0.1);
    m_gamma->setValue(1.0);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Gamma:"), m_gamma);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

double GammaDialog::gamma() const {
    return m_gamma->value();
}

// The spin box clamps to its range and rounds to two decimals: 0 becomes 0.1 and 1.234 becomes
// 1.23.
void GammaDialog::setGamma(double gamma) {
    m_gamma->setValue(gamma);
}

} // namespace platform
