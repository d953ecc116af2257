#pragma once
// Asks for a gamma correction between 0.1 and 5; 1 leaves the picture as it is.

#include <QDialog>

class QDoubleSpinBox;

namespace platform {

class GammaDialog final : public QDialog {
    Q_OBJECT
public:
    explicit GammaDialog(QWidget* parent = nullptr);

    double gamma() const;
    void setGamma(double gamma);

private:
    QDoubleSpinBox* m_gamma = nullptr;
};

} // namespace platform
