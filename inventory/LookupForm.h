#pragma once
// The one-field form of a pick-list table (UpdateType, UpdateMake, ...): adds, changes or deletes
// one entry for its list, by the request in ThreadRequest, on the list's own context. A delete is
// confirmed and carried out before the window would open, so it never shows.

#include "inventory/PickListMembers.h"
#include "platform/ui/DataAdapters.h"
#include "platform/ui/WindowManager.h"

class QLineEdit;

namespace dictionary {
struct Tables;
}

namespace inventory {

class LookupForm final : public platform::ui::WindowManager {
public:
    // Control numbers, the same in every member.
    enum Control { Prompt = 1, Entry = 2, Ok = 3, Cancel = 4 };

    LookupForm(platform::ThreadContext& ctx, const PickListMember& member);
    ~LookupForm() override;

    // The procedure: runs the form and leaves its response in ThreadResponse.
    static void procedure(platform::ThreadContext& ctx, const PickListMember& member);

    void ask() override; // the title by request, then the event loop
    int init() override;
    int kill() override;
    int takeAccepted() override;

    const PickListMember& member() const { return m_member; }
    QLineEdit* entry() const;

private:
    const PickListMember& m_member;
    dictionary::Tables& m_tables;
    platform::ui::RelationFormFile m_file;
    QString m_actionMessage; // the title by request fills it
};

} // namespace inventory
