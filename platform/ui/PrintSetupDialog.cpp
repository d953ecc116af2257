/*
 * Lets the user pick a printer, a paper size and an orientation, starting from what the given
 * QPrinter has now. The constructor builds the widgets and fills the size list; a change of
 * printer fills it again from that printer's own sizes. The QPrinter is only read until apply()
 * writes the choices to it, so a cancelled dialog leaves it as it was as long as the caller skips
 * apply().
 */
#include "platform/ui/PrintSetupDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace platform::ui {
namespace {

// Ids of the two radio buttons in m_orientation; landscape() and setLandscape() work by them.
constexpr int kPortrait = 0;
constexpr int kLandscape = 1;

// Where a printer names no sizes of its own (or there is no printer): the usual office papers.
const QPageSize::PageSizeId kCommonSizes[] = {QPageSize::Letter, QPageSize::Legal,     QPageSize::A4,
                                              QPageSize::A5,     QPageSize::Executive, QPageSize::B5};

} // namespace

// Keeps a reference, so the printer must outlive the dialog.
PrintSetupDialog::PrintSetupDialog(QPrinter& printer, QWidget* parent) : QDialog(parent), m_printer(printer) {
    setObjectName(QStringLiteral("?PRINTSETUPDIALOG"));
    setWindowTitle(QStringLiteral("Print Setup"));

    auto* printerBox = new QGroupBox(QStringLiteral("Printer"), this);
    m_printers = new QComboBox(printerBox);
    m_printers->setObjectName(QStringLiteral("?PRINTER"));
    const QStringList names = QPrinterInfo::availablePrinterNames();
    m_printers->addItems(names);
    // Starts at the printer's own name if it is installed, else at the system's default. A name
    // that is not in the list gives index -1, which becomes 0, the first printer; with no printers
    // at all the combo box stays at -1, and fillSizes() and apply() pass over it.
    QString current = printer.printerName();
    if (current.isEmpty() || !names.contains(current))
        current = QPrinterInfo::defaultPrinterName();
    m_printers->setCurrentIndex(std::max(0, int(names.indexOf(current))));
    m_printers->setEnabled(!names.isEmpty());
    if (names.isEmpty())
        m_printers->setPlaceholderText(QStringLiteral("No printer is installed"));
    auto* printerForm = new QFormLayout(printerBox);
    printerForm->addRow(QStringLiteral("&Name:"), m_printers);

    auto* paperBox = new QGroupBox(QStringLiteral("Paper"), this);
    m_sizes = new QComboBox(paperBox);
    m_sizes->setObjectName(QStringLiteral("?PAPERSIZE"));
    auto* paperForm = new QFormLayout(paperBox);
    paperForm->addRow(QStringLiteral("Si&ze:"), m_sizes);

    auto* orientationBox = new QGroupBox(QStringLiteral("Orientation"), this);
    auto* portrait = new QRadioButton(QStringLiteral("P&ortrait"), orientationBox);
    portrait->setObjectName(QStringLiteral("?PORTRAIT"));
    auto* landscapeButton = new QRadioButton(QStringLiteral("&Landscape"), orientationBox);
    landscapeButton->setObjectName(QStringLiteral("?LANDSCAPE"));
    m_orientation = new QButtonGroup(this);
    m_orientation->addButton(portrait, kPortrait);
    m_orientation->addButton(landscapeButton, kLandscape);
    auto* orientationLayout = new QVBoxLayout(orientationBox);
    orientationLayout->addWidget(portrait);
    orientationLayout->addWidget(landscapeButton);
    // Must follow the two addButton() calls, since it looks the buttons up by id.
    setLandscape(printer.pageLayout().orientation() == QPageLayout::Landscape);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("?OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("?CANCEL"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* paperRow = new QHBoxLayout;
    paperRow->addWidget(paperBox, 1);
    paperRow->addWidget(orientationBox);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(printerBox);
    layout->addLayout(paperRow);
    layout->addWidget(buttons);

    // Needs the printer already selected. The signal is connected afterwards, so the list is
    // filled once here and then only on a change.
    fillSizes();
    connect(m_printers, &QComboBox::currentIndexChanged, this, [this] { fillSizes(); });
}

void PrintSetupDialog::fillSizes() {
    // Read before clear(), which would lose it: the size chosen so far or, on the first call, the
    // printer's own.
    const QString wanted =
        m_sizes->count() ? m_sizes->currentData().toString() : m_printer.pageLayout().pageSize().key();
    QList<QPageSize> sizes;
    if (m_printers->currentIndex() >= 0)
        sizes = QPrinterInfo::printerInfo(m_printers->currentText()).supportedPageSizes();
    if (sizes.isEmpty())
        for (QPageSize::PageSizeId id : kCommonSizes)
            sizes.append(QPageSize(id));
    m_sizes->clear();
    // Same order as the combo box, so apply() can use the selected row as an index.
    m_sizeList = sizes;
    for (const QPageSize& size : sizes)
        m_sizes->addItem(size.name(), size.key());
    // With the common papers, A4 is found at row 2. A size the new printer lacks falls back to row
    // 0, and that row is then the wanted size at the next change of printer.
    const int index = m_sizes->findData(wanted);
    m_sizes->setCurrentIndex(index >= 0 ? index : 0);
}

bool PrintSetupDialog::landscape() const {
    return m_orientation->checkedId() == kLandscape;
}

void PrintSetupDialog::setLandscape(bool on) {
    m_orientation->button(on ? kLandscape : kPortrait)->setChecked(true);
}

void PrintSetupDialog::apply() {
    // The printer goes first, as the size list was made from its sizes.
    if (m_printers->isEnabled() && m_printers->currentIndex() >= 0)
        m_printer.setPrinterName(m_printers->currentText());
    const int size = m_sizes->currentIndex();
    if (size >= 0 && size < m_sizeList.size())
        m_printer.setPageSize(m_sizeList.at(size));
    m_printer.setPageOrientation(landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
}

} // namespace platform::ui
