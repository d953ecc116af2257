#pragma once
// Orders a list by clicks on its column headings. A plain click orders on that column, ascending
// the first time and reversed by each further plain click ("[+]", "[-]" after the heading's text);
// a click with Ctrl adds the column to an order over several columns or reverses it there (each
// heading then shows its place: "[+1]", "[-2]"); a click with Shift clears the marks and hands a
// blank order, then the key's own fields. Every order is closed by the key's fields it does not
// hold yet, so the key breaks ties. The window's every-event step gives it each event first.

#include "platform/ui/BrowseSource.h"

#include <QObject>
#include <QStringList>
#include <QVector>
#include <memory>

namespace platform::ui {

class Browse;
class BrowseList;
class StepLocator;
class WindowManager;

class SortHeader {
public:
    SortHeader();
    virtual ~SortHeader();
    SortHeader(const SortHeader&) = delete;
    SortHeader& operator=(const SortHeader&) = delete;

    // The list control of the browse, and the fields of the key that closes every order.
    void init(WindowManager& window, Browse& browse, int listControl, const SortFields& keyFields);
    // Takes the event when it is a click on the list's headings.
    bool takeEvents();
    // Apply-order step: a blank order puts back the order the browse kept aside and applies it again;
    // any other order replaces the current sort order's order (the step locator then works on the
    // order's first field).
    virtual void applyOrder(const SortFields& order);
    // The headings get their own texts back and the clicked columns are forgotten.
    void clearSortMarks();
    void setAlerts() {} // no key of its own
    // The step locator that the default apply-order step hands the browse with a column order.
    void setLocator(StepLocator* locator) { m_locator = locator; }
    void kill();

    bool USESORTCOLORS = true; // the sorted columns in a colour of their own

    // The order the last click made (without the key's fields), for tests and for the window.
    SortFields clickedOrder() const;

protected:
    Browse& browse() const { return *m_browse; }
    void click(int column, Qt::KeyboardModifiers modifiers);

private:
    struct Clicked {
        int column;
        bool descending;
    };
    void showMarks();
    void restoreTexts();
    SortFields closedOrder() const;

    WindowManager* m_window = nullptr;
    Browse* m_browse = nullptr;
    BrowseList* m_list = nullptr;
    int m_listControl = 0;
    StepLocator* m_locator = nullptr;
    SortFields m_keyFields;
    QVector<Clicked> m_clicked;
    bool m_marked = false;
    QStringList m_ownTexts; // the headings without marks, while marks are shown
    Qt::KeyboardModifiers m_pressModifiers = Qt::NoModifier;
    std::unique_ptr<QObject> m_watcher;
};

} // namespace platform::ui
