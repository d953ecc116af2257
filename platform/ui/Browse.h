#pragma once
// The browse of a list window: its sort orders (a key's order, or an order of fields, each with an
// optional named filter), the filling of the list from its source (page-loaded: only the page
// shown, read by position as the user scrolls; file-loaded: every row), the highlighted row and its
// record, the Insert, Change, Delete and Select buttons with their keys and popup menu, select mode,
// and the steps that list windows override (set-sort, re-sort, page-fill, new selection, ask-record,
// after-update).

#include "platform/ui/BrowseList.h"
#include "platform/ui/BrowseSource.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/WindowManager.h"

#include <QPointer>
#include <memory>
#include <optional>

namespace platform::ui {

class StepLocator;

// What a page-fill step is asked to read.
struct PageRequest {
    enum class Kind {
        First,  // the first page
        Last,   // the last page
        Around, // the page holding the row at `position` (read again), at `index` in the page
        After,  // the page holding the first row after `position`, at `index`
        From,   // the page holding the first row at or after the order values `values`, at `index`
        Down,   // the page moved down by `count` rows
        Up,     // the page moved up by `count` rows
        Near,   // the page near `fraction` of the list
    };
    Kind kind = Kind::First;
    QVariantList position;
    QVariantList values;
    int index = 0;
    int count = 0;
    double fraction = 0;
    // For Down and Up: the row to highlight after the move; -1 keeps the highlighted row where it
    // is still shown.
    int highlight = -1;
};

class Browse : public WindowComponent {
public:
    Browse();
    ~Browse() override;
    Browse(const Browse&) = delete;
    Browse& operator=(const Browse&) = delete;

    // The list control (a BrowseList), the source, the window. In select mode when the window's
    // REQUEST is select.
    void init(int listControl, BrowseSource& source, WindowManager& window);

    // --- settings
    bool USEPOPUP = false;      // a right-click menu on the list
    bool EDITVIAPOPUP = false;  // its Insert, Change, Delete (and Select) items, and their keys
    bool USEWAITCURSOR = false; // the wait cursor while reading
    int InsertControl = 0;
    int ChangeControl = 0;
    int DeleteControl = 0;
    int SelectControl = 0;
    bool HideSelect = false; // outside select mode the Select button is hidden
    int AskProcedure = 0;    // the run-child number of the form
    void setFileLoaded(bool on);
    bool fileLoaded() const { return m_fileLoaded; }
    void setPopupTranslator(WindowTranslator* translator) { m_popup.setTranslator(translator); }
    PopupMenu& popup() { return m_popup; }

    // --- the list queue
    // A field of the queue; column i of the list shows field i.
    void addField(const QString& name);
    BrowseModel& queue() const { return *m_model; }
    int records() const { return m_model ? m_model->records() : 0; }
    BrowseRow get(int i) const { return m_model->row(i); }
    void put(int i, const BrowseRow& row) { m_model->put(i, row); }
    QString fieldOfColumn(int column) const;

    // --- sort orders
    // A sort order on a key whose fields are keyFields; returns its number (from 1).
    int addSortOrder(const QString& key, const SortFields& keyFields);
    // A sort order without a key; its order comes from addOrder().
    int addSortOrder();
    // The order of the sort order added last (the add-order step).
    void addOrder(const SortFields& fields);
    // The named filter of the sort order added last.
    void setFilter(const QString& name);
    // The step locator of the sort order added last, on `field`.
    void setLocator(StepLocator* locator, const QString& field);
    int sortOrder() const { return m_current; }
    int sortOrders() const { return int(m_orders.size()); }
    ListOrder orderOf(int sortOrder) const;
    // Whether an order is kept aside by locateAndReset().
    bool orderKeptAside() const { return m_kept.has_value(); }

    // --- steps
    // Selects a sort order and fills the list in it when it is another one or force is set. 1 when it
    // filled the list, else 0.
    virtual int setSort(int order, bool force);
    // Applies the current sort order again (the window's resets come here).
    virtual int resetSort(bool force);
    // Reads rows into the queue as the request says (the list is then shown from the queue).
    virtual void fillPage(const PageRequest& request);
    // The highlighted row changed (its record has been loaded).
    virtual void takeNewSelection() {}
    // Insert primes a new record, change and delete load the highlighted one; then the form runs
    // through the window's run-child step; then the after-update step.
    virtual int askRecord(int request);
    // Repositions and refills: a completed insert or change highlights the row written, a completed
    // delete drops the row; the list gets the focus.
    virtual void afterUpdate(int request, int response);

    // The current sort order takes `fields` as its order, keeping its filter; the order it had is
    // kept aside the first time (until restoreSort()). The list is read again around the highlighted
    // row.
    void locateAndReset(const SortFields& fields, StepLocator* locator);
    // Puts the order kept aside (with its locator) back into the current sort order.
    void restoreSort();
    // The step locator of the current sort order works on the first field of its order.
    void rebindLocator();

    // --- the highlighted row
    int highlighted() const { return m_highlight; }
    QVariantList highlightedPosition() const { return m_highlightPosition; }
    QVariant highlightedValue(const QString& field) const;
    void setHighlight(int index);
    // One row down, reading the next row when the highlight is on the last row of the page.
    bool moveDown();
    // Highlights the first row at or after the order values (the last row when there is none).
    void locate(const QVariantList& values);
    QString locatorField() const;
    bool locatorDescending() const;
    bool selectMode() const { return m_selectMode; }
    // Whether rows exist before and after the page (page-loaded).
    bool moreBefore() const { return m_moreBefore; }
    bool moreAfter() const { return m_moreAfter; }

    // Reads as the request says and shows the result (the wait cursor, the highlight, the buttons).
    void fill(const PageRequest& request);

    // --- component
    void reset(bool force) override;
    int takeEvent() override;
    void updateWindow() override;
    void setAlerts() override;
    void kill() override;

protected:
    BrowseSource& source() const { return *m_source; }
    WindowManager& window() const { return *m_window; }
    BrowseList& list() const { return *m_list; }
    int pageSize() const;
    BrowseRow toRow(const SourceRow& row) const;

private:
    struct SortOrder {
        ListOrder order;
        StepLocator* locator = nullptr;
        QString locatorField;
    };
    struct Kept {
        QString key;
        SortFields fields;
        StepLocator* locator = nullptr;
        QString locatorField;
    };

    SortOrder* current();
    const SortOrder* current() const;
    void fillPageLoaded(const PageRequest& request);
    void fillFileLoaded(const PageRequest& request);
    void setPage(std::vector<SourceRow> rows);
    void applyHighlight();
    void highlightChanged();
    void updateThumb();
    void press(int control, int request);
    void choose();
    void showPopup(const QPoint& at);
    void move(BrowseList::Move m);
    void scrollLines(int lines);
    void character(const QString& text);
    void resized();
    bool enabled(int control) const;

    WindowManager* m_window = nullptr;
    BrowseSource* m_source = nullptr;
    QPointer<BrowseList> m_list;
    QPointer<BrowseModel> m_model;
    std::unique_ptr<QObject> m_connections;
    int m_listControl = 0;
    QStringList m_fields;
    QVector<int> m_sourceIndex; // by queue field: the index in a source row, or -1
    std::vector<SortOrder> m_orders;
    int m_current = 0;
    std::optional<Kept> m_kept;
    bool m_fileLoaded = false;
    bool m_filled = false;
    bool m_refillAround = false;
    bool m_refillAfterRestore = false;
    bool m_filling = false;
    bool m_toldLeftOut = false; // the notice on rows left out is shown once per list
    bool m_selectMode = false;
    std::any m_savedRecord;
    int m_highlight = -1;
    QVariantList m_highlightPosition;
    bool m_moreBefore = false;
    bool m_moreAfter = false;
    int m_pageRows = 0; // the page size of the last fill
    // File-loaded: the rows as read, while the source's change mark stays; whether they are in the
    // current order yet.
    HeldRows m_held;
    std::optional<QVariant> m_heldMark;
    bool m_heldInOrder = false;
    PopupMenu m_popup;
};

} // namespace platform::ui
