#pragma once
// The calendar of the dialogs seam: a month view whose weeks start on Sunday, with Saturdays and
// Sundays in red and the other days in black. A click on a day chooses it, and "&Close" chooses the
// highlighted day too (select-on-close); any other way out chooses nothing.

#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QPushButton;

namespace platform::ui {

class CalendarDialog : public QDialog {
    Q_OBJECT

public:
    CalendarDialog(const QString& title, const QDate& initial, QWidget* parent = nullptr);

    // The chosen day once the dialog has been accepted.
    QDate chosen() const { return m_chosen; }
    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* closeButton() const { return m_close; }

private:
    void choose(const QDate& date);

    QCalendarWidget* m_calendar = nullptr;
    QPushButton* m_close = nullptr;
    QDate m_chosen;
};

} // namespace platform::ui
