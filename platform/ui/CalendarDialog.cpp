/*
 * Shows a month calendar and closes as soon as a day is picked: a click, an activation and the
 * close button all end in choose(), which keeps the day and accepts the dialog. After a rejection
 * the chosen date is still null.
 */
#include "platform/ui/CalendarDialog.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace platform::ui {

CalendarDialog::CalendarDialog(const QString& title, const QDate& initial, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("?CALENDARDIALOG"));
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("?CALENDAR"));
    m_calendar->setFirstDayOfWeek(Qt::Sunday);
    m_calendar->setGridVisible(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);

    QTextCharFormat weekend;
    weekend.setForeground(QColor(255, 0, 0));
    QTextCharFormat weekday;
    weekday.setForeground(QColor(0, 0, 0));
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        const auto d = static_cast<Qt::DayOfWeek>(day);
        m_calendar->setWeekdayTextFormat(d, (d == Qt::Saturday || d == Qt::Sunday) ? weekend : weekday);
    }
    // An invalid date leaves the calendar on its default, the current day, which the close button
    // would then choose.
    if (initial.isValid())
        m_calendar->setSelectedDate(initial);

    auto* buttons = new QDialogButtonBox(this);
    m_close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole);
    m_close->setObjectName(QStringLiteral("?CLOSE"));
    m_close->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    layout->addWidget(buttons);

    connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate& date) { choose(date); });
    connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate& date) { choose(date); });
    connect(m_close, &QPushButton::clicked, this, [this] { choose(m_calendar->selectedDate()); });
}

// The day is stored first because accept() emits its signals at once, and a slot may already ask
// for chosen().
void CalendarDialog::choose(const QDate& date) {
    m_chosen = date;
    accept();
}

} // namespace platform::ui
