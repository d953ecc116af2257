#pragma once
// What the pick-list tests share: the process set up as the program sets it up (thread handlers,
// database owner, the translation table), a host window to run a list or form from as the item
// form does, rows written straight into a table, and helpers that act on a window once it shows.

#include "inventory/PickListMembers.h"
#include "platform/ui/WindowManager.h"
#include "tests/support/Windows.h"

#include <QStringList>
#include <functional>

class QPushButton;
class QWidget;

namespace platform::ui {
class BrowseList;
}

namespace picktest {

// Once per process: the dictionary's thread handlers, "sqlite.db", ITEMS registered, and a record
// of the response each context ends with.
void setUpProcess();

// The ThreadResponse with which the context of that number ended; -1 while it runs.
int endedWith(int contextNumber);

// A plain window that stays open on a context of its own, to run lists and forms from (modal and
// nested, as the item form runs them).
class Host final : public platform::ui::WindowManager {
public:
    explicit Host(platform::ThreadContext& ctx);
    ~Host() override;
    static Host* start();
    // Closes the window and waits until its context has ended.
    void end();
    // Runs a procedure with a request as a run-child step does; returns its response.
    int call(void (*procedure)(platform::ThreadContext&), int request);

private:
    int m_number = 0;
};

// Writes rows into the member's table on the context (the table opened and closed around it).
void addRows(platform::ThreadContext& ctx, const inventory::PickListMember& member, const QStringList& texts);
// The member's texts as the database holds them, in key order (or its reverse, equal texts still
// by number), read on the context.
QStringList storedRows(platform::ThreadContext& ctx, const inventory::PickListMember& member,
                       bool descending = false);
// The value field of the member's record buffer on the context.
QString bufferValue(platform::ThreadContext& ctx, const inventory::PickListMember& member);
void setBufferValue(platform::ThreadContext& ctx, const inventory::PickListMember& member,
                    const QString& text);

// The visible top-level window of this object name, or nullptr.
using testsupport::shownWindow;
// Calls fn once, with the window, as soon as a window of this object name shows (polling from the
// event loop, so that it also runs inside a modal window's loop).
void whenShown(const QString& objectName, std::function<void(QWidget*)> fn);
// Drops the whenShown hooks that have not run yet, so that none acts in a later test (on the
// variables of a test function that has returned).
void dropPending();
// After a test: drops its pending hooks and closes every window it left open but the host's
// (children before the windows they block), answering what they ask with the default.
void clearLeftovers();
// Counts how often a window of this object name is shown while it lives.
class ShowCounter {
public:
    explicit ShowCounter(QString objectName);
    ~ShowCounter();
    int shows() const;

private:
    class Filter;
    Filter* m_filter;
};

// The controls of a list or form window.
platform::ui::BrowseList* listOf(QWidget* window);
QPushButton* buttonOf(QWidget* window, const char* name);
// The texts the list shows, top to bottom, and the highlighted one.
QStringList shownRows(platform::ui::BrowseList* list);
QString highlightedText(platform::ui::BrowseList* list);
QString headingOf(platform::ui::BrowseList* list);
void clickHeading(platform::ui::BrowseList* list, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void doubleClickRow(platform::ui::BrowseList* list, int row);
// Chooses an item of the list's popup menu by its name ("Insert", "Select", ...); false when the
// menu did not show or the item was not there or not enabled.
bool choosePopupItem(platform::ui::BrowseList* list, const QString& item);
// The names of the popup menu's items as it shows them (visible ones), with their enabled state.
QStringList popupItems(platform::ui::BrowseList* list);
// Replaces the text of an entry as a user does: select all, type.
void typeInto(QWidget* entry, const QString& text);

} // namespace picktest
