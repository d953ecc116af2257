#include "platform/report/ProgressWindow.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace platform {

namespace {
// 142 by 59 dialog units: a horizontal unit is a quarter of the font's average character width,
// a vertical one an eighth of its height.
QSize dialogUnits(const QWidget& w, int across, int down) {
    const QFontMetrics fm(w.font());
    return QSize(across * fm.averageCharWidth() / 4, down * fm.height() / 8);
}
} // namespace

ProgressWindow::ProgressWindow(QWidget* parent)
    : QDialog(parent), m_thermometer(new QProgressBar(this)), m_userString(new QLabel(this)),
      m_percentText(new QLabel(this)), m_cancel(new QPushButton(this)) {
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Modal within its context only: the report manager blocks that context's windows.

    m_thermometer->setObjectName(QStringLiteral("?PROGRESS:THERMOMETER"));
    m_thermometer->setRange(0, 100);
    m_thermometer->setValue(0);
    m_thermometer->setTextVisible(false);
    m_userString->setObjectName(QStringLiteral("?PROGRESS:USERSTRING"));
    m_userString->setAlignment(Qt::AlignCenter);
    m_percentText->setObjectName(QStringLiteral("?PROGRESS:PCTTEXT"));
    m_percentText->setAlignment(Qt::AlignCenter);
    m_cancel->setObjectName(QStringLiteral("?PROGRESS:CANCEL"));
    m_cancel->setText(QStringLiteral("Cancel"));
    m_cancel->setToolTip(QStringLiteral("Cancel Report"));
    m_cancel->setStatusTip(QStringLiteral("Cancel Report"));
    m_cancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    m_cancel->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_thermometer);
    layout->addWidget(m_userString);
    layout->addWidget(m_percentText);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    resizeToFont();

    connect(m_cancel, &QPushButton::clicked, this, &ProgressWindow::cancelRequested);
}

QWidget* ProgressWindow::control(int number) const {
    switch (number) {
    case Thermometer:
        return m_thermometer;
    case UserString:
        return m_userString;
    case PctText:
        return m_percentText;
    case Cancel:
        return m_cancel;
    default:
        return nullptr;
    }
}

void ProgressWindow::resizeToFont() {
    resize(dialogUnits(*this, 142, 59).expandedTo(minimumSizeHint()));
}

void ProgressWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The window's size is given in units of its font.
    if (event->type() == QEvent::FontChange)
        resizeToFont();
}

void ProgressWindow::reject() {
    // The window stays until the report manager closes it; the request is only passed on.
    Q_EMIT cancelRequested();
}

} // namespace platform
