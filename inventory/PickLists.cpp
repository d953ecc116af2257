/*
 * Gives each pick list and each form a procedure that takes nothing but the thread's context, so
 * that plain function pointers in the member table can refer to it. Each one adds the entry of its
 * list and hands over to the shared list or form procedure, which does the work.
 */
#include "inventory/PickLists.h"

#include "inventory/LookupBrowse.h"
#include "inventory/LookupForm.h"

using inventory::PickList;
using inventory::pickListMember;

void BrowseType(platform::ThreadContext& ctx) {
    inventory::LookupBrowse::procedure(ctx, pickListMember(PickList::Type));
}

void BrowseMake(platform::ThreadContext& ctx) {
    inventory::LookupBrowse::procedure(ctx, pickListMember(PickList::Make));
}

void BrowseModel(platform::ThreadContext& ctx) {
    inventory::LookupBrowse::procedure(ctx, pickListMember(PickList::Model));
}

void BrowseCaliber(platform::ThreadContext& ctx) {
    inventory::LookupBrowse::procedure(ctx, pickListMember(PickList::Caliber));
}

void BrowseBoughtWhere(platform::ThreadContext& ctx) {
    inventory::LookupBrowse::procedure(ctx, pickListMember(PickList::BoughtWhere));
}

// The form gets the same entry as its list: PickList::Type is 0, entry 0 names BrowseType and
// UpdateType, and both pass entry 0 on.
void UpdateType(platform::ThreadContext& ctx) {
    inventory::LookupForm::procedure(ctx, pickListMember(PickList::Type));
}

void UpdateMake(platform::ThreadContext& ctx) {
    inventory::LookupForm::procedure(ctx, pickListMember(PickList::Make));
}

void UpdateModel(platform::ThreadContext& ctx) {
    inventory::LookupForm::procedure(ctx, pickListMember(PickList::Model));
}

void UpdateCaliber(platform::ThreadContext& ctx) {
    inventory::LookupForm::procedure(ctx, pickListMember(PickList::Caliber));
}

void UpdateBoughtWhere(platform::ThreadContext& ctx) {
    inventory::LookupForm::procedure(ctx, pickListMember(PickList::BoughtWhere));
}
