#pragma once
// Asks for a rotation in degrees and, for rotation with skew, a shift in pixels across and down.

#include <QDialog>

class QDoubleSpinBox;

namespace platform {

class RotateDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Rotate, RotateSkew };

    explicit RotateDialog(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    double angle() const;
    double shiftX() const; // 0 for a plain rotation
    double shiftY() const;
    void setAngle(double degrees);
    void setShift(double x, double y);

private:
    Kind m_kind;
    QDoubleSpinBox* m_angle = nullptr;
    QDoubleSpinBox* m_shiftX = nullptr;
    QDoubleSpinBox* m_shiftY = nullptr;
};

} // namespace platform
