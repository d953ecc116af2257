#pragma once
// The printer set-up of the dialogs seam: the printer to print on and its page settings (paper size
// and orientation), kept on the printer the report prints with. It prints nothing.

#include <QDialog>
#include <QList>
#include <QPageSize>

class QButtonGroup;
class QComboBox;
class QPrinter;

namespace platform::ui {

class PrintSetupDialog final : public QDialog {
    Q_OBJECT

public:
    PrintSetupDialog(QPrinter& printer, QWidget* parent = nullptr);

    // Puts the choices on the printer (after the dialog was accepted).
    void apply();

    QComboBox* printers() const { return m_printers; }
    QComboBox* paperSizes() const { return m_sizes; }
    bool landscape() const;
    void setLandscape(bool on);

private:
    void fillSizes();

    QPrinter& m_printer;
    QComboBox* m_printers;
    QComboBox* m_sizes;
    QButtonGroup* m_orientation;
    QList<QPageSize> m_sizeList; // as the size list shows them
};

} // namespace platform::ui
