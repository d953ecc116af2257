#pragma once
// Asks for a new width and height in pixels; with "keep aspect" on, changing one side changes the
// other in the picture's proportion.

#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace platform {

class RescaleDialog final : public QDialog {
    Q_OBJECT
public:
    // The largest side the dialog offers, which keeps a slip of the keyboard from asking for gigabytes.
    static constexpr int MaximumSide = 16384;

    RescaleDialog(int width, int height, QWidget* parent = nullptr);

    int newWidth() const;
    int newHeight() const;
    bool keepAspect() const;
    void setNewWidth(int width);
    void setNewHeight(int height);
    void setKeepAspect(bool keep);

private:
    void widthChanged(int width);
    void heightChanged(int height);

    int m_originalWidth;
    int m_originalHeight;
    QSpinBox* m_width = nullptr;
    QSpinBox* m_height = nullptr;
    QCheckBox* m_keepAspect = nullptr;
    bool m_following = false;
};

} // namespace platform
