#pragma once
// The list window of a pick-list table (BrowseType, BrowseMake, ...): every row of the table in one
// column, in key order or in the order of a click on the column's heading, with the step locator,
// the popup menu and five icon buttons. It runs the table's form to add, change and delete rows.
// In select mode (request 4) it also offers Select, and hands the chosen row back in the table's
// record buffer: response 1 with the row there, 2 with the buffer as it was when the list opened.

#include "inventory/PickListMembers.h"
#include "platform/ui/DataAdapters.h"
#include "platform/ui/StepLocator.h"
#include "platform/ui/WindowManager.h"

#include <memory>

class QStatusBar;

namespace dictionary {
struct Tables;
}

namespace platform::ui {
class BrowseList;
}

namespace inventory {

class LookupBrowse final : public platform::ui::WindowManager {
public:
    // Control numbers, the same in every member.
    enum Control { List = 1, Insert = 2, Change = 3, Delete = 4, Close = 5, Select = 6 };
    // The run-child number of the list's one form.
    static constexpr int FormProcedure = 1;

    LookupBrowse(platform::ThreadContext& ctx, const PickListMember& member);
    ~LookupBrowse() override;

    // The procedure: runs the list and leaves its response in ThreadResponse (at once for a list
    // that is the first window of its context, when the window closes otherwise).
    static void procedure(platform::ThreadContext& ctx, const PickListMember& member);

    int init() override;
    int kill() override;
    // Runs the member's form on this context with the request; returns its response.
    int runChild(int procedure, int request) override;
    // The sort header sees every event first.
    int takeEvent() override;
    void setAlerts() override;

    const PickListMember& member() const { return m_member; }
    platform::ui::BrowseList* list() const;
    QStatusBar* statusBar() const { return m_status; }

private:
    class ListBrowse;
    class ListHeader;

    const PickListMember& m_member;
    dictionary::Tables& m_tables;
    platform::ui::ViewBrowseSource m_source;
    std::unique_ptr<ListHeader> m_header;
    std::unique_ptr<ListBrowse> m_browse;
    platform::ui::StepLocator m_locator;
    QStatusBar* m_status = nullptr;
    std::unique_ptr<QObject> m_focusWatch;
};

} // namespace inventory
