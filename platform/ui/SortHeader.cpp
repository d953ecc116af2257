/*
 * Turns clicks on a list's headings into sort orders for the browse. init() hooks the header so
 * that a click goes to the window as a HeaderPressed event; takeEvents() picks that event up, and
 * click() updates the clicked columns, their marks and the order in force. The marks are part of
 * the heading texts, so the plain texts are kept aside while marks are shown. Until init() has
 * run, events and clicks are ignored.
 */
#include "platform/ui/SortHeader.h"

#include "platform/ui/Browse.h"
#include "platform/ui/BrowseList.h"
#include "platform/ui/WindowManager.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QSet>

namespace platform::ui {
namespace {

// Keeps the keyboard modifiers of the press on the headings: the click's own, not the keyboard's
// state when the click is handled.
class ModifierWatcher final : public QObject {
public:
    explicit ModifierWatcher(Qt::KeyboardModifiers& out) : m_out(out) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // The filter runs before the header handles the event, and the header reports a click on
        // release, so sectionClicked finds the modifiers of the release that caused it.
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)
            m_out = static_cast<QMouseEvent*>(e)->modifiers();
        // False lets the header handle the mouse as usual.
        return false;
    }

private:
    Qt::KeyboardModifiers& m_out;
};

} // namespace

SortHeader::SortHeader() = default;

SortHeader::~SortHeader() = default;

void SortHeader::init(WindowManager& window, Browse& browse, int listControl, const SortFields& keyFields) {
    m_window = &window;
    m_browse = &browse;
    m_listControl = listControl;
    m_keyFields = keyFields;
    m_list = qobject_cast<BrowseList*>(window.widget(listControl));
    // Without a list there are no clicks to watch, but orders can still be applied; the other
    // methods check m_list for this case.
    if (!m_list)
        return;
    QHeaderView* header = m_list->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    m_watcher = std::make_unique<ModifierWatcher>(m_pressModifiers);
    header->viewport()->installEventFilter(m_watcher.get());
    // The watcher is the connection's context, so the connection ends with it: when this object
    // goes, or when a second init() replaces the watcher.
    QObject::connect(header, &QHeaderView::sectionClicked, m_watcher.get(), [this](int section) {
        WindowEvent e;
        e.number = event::HeaderPressed;
        e.control = m_listControl;
        e.column = section;
        e.modifiers = m_pressModifiers;
        m_window->dispatch(e);
    });
}

bool SortHeader::takeEvents() {
    if (!m_window)
        return false;
    const WindowEvent& e = m_window->currentEvent();
    if (e.number != event::HeaderPressed || e.control != m_listControl)
        return false;
    click(e.column, e.modifiers);
    return true;
}

void SortHeader::click(int column, Qt::KeyboardModifiers modifiers) {
    // A column with no field behind it gives nothing to sort by.
    if (!m_browse || m_browse->fieldOfColumn(column).isEmpty())
        return;
    if (modifiers & Qt::ShiftModifier) {
        restoreTexts();
        // The key order is in force now, counted as this column ascending.
        m_clicked = {{column, false}};
        m_marked = false;
        if (m_list)
            m_list->browseModel()->setSortedColumns({});
        applyOrder({});
        applyOrder(m_keyFields);
        return;
    }
    int place = -1;
    for (int i = 0; i < m_clicked.size(); ++i)
        if (m_clicked[i].column == column)
            place = i;
    if (modifiers & Qt::ControlModifier) {
        // After a Shift-click the key's order is in force: a Ctrl-click starts a new order.
        if (!m_marked) {
            m_clicked.clear();
            place = -1;
        }
        if (place >= 0)
            m_clicked[place].descending = !m_clicked[place].descending;
        else
            m_clicked.append({column, false});
    } else if (m_clicked.size() == 1 && place == 0) {
        // A plain click on the only column in the order flips it; a column taken from an order
        // over several starts again as ascending.
        m_clicked[0].descending = !m_clicked[0].descending;
    } else {
        m_clicked = {{column, false}};
    }
    // Must be set before closedOrder() is called: clickedOrder() is empty while it is false.
    m_marked = true;
    showMarks();
    applyOrder(closedOrder());
}

SortFields SortHeader::clickedOrder() const {
    SortFields out;
    if (!m_marked)
        return out;
    for (const Clicked& c : m_clicked)
        out.append({m_browse->fieldOfColumn(c.column), c.descending});
    return out;
}

// With the key fields Name and Id, a click on City gives City, Name, Id; a descending click on
// Name gives Name descending, Id, because Name is already there.
SortFields SortHeader::closedOrder() const {
    SortFields out = clickedOrder();
    for (const SortField& k : m_keyFields) {
        const bool present = std::any_of(out.begin(), out.end(), [&](const SortField& f) {
            return f.field.compare(k.field, Qt::CaseInsensitive) == 0;
        });
        if (!present)
            out.append(k);
    }
    return out;
}

void SortHeader::applyOrder(const SortFields& order) {
    if (!m_browse)
        return;
    if (order.isEmpty()) {
        m_browse->restoreSort();
        m_browse->resetSort(true);
        return;
    }
    m_browse->locateAndReset(order, m_locator);
    m_browse->rebindLocator();
}

void SortHeader::showMarks() {
    if (!m_list)
        return;
    BrowseModel* model = m_list->browseModel();
    // Taken only while no marks are shown; otherwise a second click would keep "Name[+]" as the
    // heading's own text.
    if (m_ownTexts.isEmpty())
        for (int i = 0; i < model->columnCount(); ++i)
            m_ownTexts.append(model->headerData(i, Qt::Horizontal).toString());
    QSet<int> sorted;
    // All headings go back to plain first, so a column that left the order loses its mark.
    for (int i = 0; i < model->columnCount(); ++i)
        model->setHeaderData(i, Qt::Horizontal, m_ownTexts.value(i));
    for (int i = 0; i < m_clicked.size(); ++i) {
        const Clicked& c = m_clicked[i];
        QString mark = c.descending ? QStringLiteral("-") : QStringLiteral("+");
        if (m_clicked.size() > 1)
            mark += QString::number(i + 1);
        // Name ascending alone reads "Name[+]"; after a Ctrl-click on City the two read "Name[+1]"
        // and "City[+2]".
        model->setHeaderData(
            c.column, Qt::Horizontal,
            QString(m_ownTexts.value(c.column) + QLatin1Char('[') + mark + QLatin1Char(']')));
        sorted.insert(c.column);
    }
    model->setSortedColumns(USESORTCOLORS ? sorted : QSet<int>());
}

void SortHeader::restoreTexts() {
    if (!m_list || m_ownTexts.isEmpty())
        return;
    BrowseModel* model = m_list->browseModel();
    // Bounded by both counts, as the model may have fewer columns now than when the texts were
    // taken.
    for (int i = 0; i < m_ownTexts.size() && i < model->columnCount(); ++i)
        model->setHeaderData(i, Qt::Horizontal, m_ownTexts[i]);
    m_ownTexts.clear();
}

// Leaves the browse's order as it is; only the marks and the memory of the clicks go.
void SortHeader::clearSortMarks() {
    restoreTexts();
    m_clicked.clear();
    m_marked = false;
    if (m_list)
        m_list->browseModel()->setSortedColumns({});
}

void SortHeader::kill() {
    clearSortMarks();
}

} // namespace platform::ui
