#pragma once
// The small window a report shows while it reads its records: a progress bar, a line of the
// caller's own text, the percentage text and a Cancel button. Closing it counts as Cancel.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace platform {

class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    // Control numbers, as the report's code addresses them.
    static constexpr int Thermometer = 1;
    static constexpr int UserString = 2;
    static constexpr int PctText = 3;
    static constexpr int Cancel = 4;

    explicit ProgressWindow(QWidget* parent = nullptr);

    QProgressBar* thermometer() const { return m_thermometer; }
    QLabel* userString() const { return m_userString; }
    QLabel* percentText() const { return m_percentText; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The control of that number, or nullptr.
    QWidget* control(int number) const;

Q_SIGNALS:
    // The user asked to stop: the Cancel button, Escape or the window's close button.
    void cancelRequested();

protected:
    void changeEvent(QEvent* event) override;
    void reject() override;

private:
    void resizeToFont();

    QProgressBar* m_thermometer;
    QLabel* m_userString;
    QLabel* m_percentText;
    QPushButton* m_cancel;
};

} // namespace platform
