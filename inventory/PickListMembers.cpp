/*
 * Holds the settings that make one shared list window and one shared form serve five vocabulary
 * tables, and builds the font and icon buttons those windows use. A caller picks an entry by its
 * PickList value or walks them all. Each entry also carries pointers to its own list and form
 * procedures, which look the same entry up again by its enumerator, so entry and procedures must
 * name the same list. The table is constant and is shared by all threads without locking.
 */
#include "inventory/PickListMembers.h"
#include "inventory/WindowLook.h"

#include "inventory/PickLists.h"
#include "platform/ui/DialogUnits.h"
#include "resources/Resources.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPushButton>
#include <array>

namespace inventory {
namespace {

using dictionary::TableId;

// clang-format off
const std::array<PickListMember, 5> kMembers = {{
    {PickList::Type, TableId::Type, "TYP:TYP_DESC", "TYP:TYPE",
     "BrowseType", "Types", "NewName\\ico\\shopping-basket-grey.ico", "",
     "180L(2)|M~Types~S(60)@s80@", 180,
     "CHANGE.ICO", "DELETE.ICO", "select.ico", "Close Window",
     "UpdateType", "Item Type Form ", "?TYP:TYPE:PROMPT", "Type:", "?TYP:TYPE", "Enter gun type", 80,
     193, 45, &BrowseType, &UpdateType},
    {PickList::Make, TableId::Make, "MAK:MAK_DESC", "MAK:MAKE",
     "BrowseMake", "Makers / Manufacturers", "NewName\\ico\\subject-engineering.ico", "Browsing the Make file",
     "182L(2)|M~Makers / Manufacturers~S(60)@s80@", 182,
     "CHANGE.ICO", "DELETE.ICO", "Select.ico", "Close Window",
     "UpdateMake", "Maker / Manufacturer Form", "?MAK:MAKE:PROMPT", "Make:", "?MAK:MAKE",
     "Enter Maker / Manufacturer", 20,
     145, 46, &BrowseMake, &UpdateMake},
    {PickList::Model, TableId::Model, "MOD:MOD_DESC", "MOD:MODEL",
     "BrowseModel", "Models", "Icons\\barcode.ico", "",
     "80L(2)|M~Models~S(60)@s80@", 180,
     "CHANGE.ICO", "DELETE.ICO", "select.ico", "Close Window",
     "UpdateModel", "Models Form ", "?MOD:MODEL:PROMPT", "Model:", "?MOD:MODEL", "Enter Model", 80,
     181, 44, &BrowseModel, &UpdateModel},
    {PickList::Caliber, TableId::Caliber, "CAL:CAL_DESC", "CAL:CALIBER",
     "BrowseCaliber", "Sizes / Calibers", "Icons\\ruler.ico", "Browsing the Caliber file",
     "178L(2)|M~Sizes / Calibers~S(60)@s60@", 178,
     "CHANGE.ICO", "DELETE.ICO", "select.ico", "Close Window",
     "UpdateCaliber", "Calibers Form", "?CAL:CALIBER:PROMPT", "Size / Caliber:", "?CAL:CALIBER",
     "Enter Caliber", 60,
     209, 45, &BrowseCaliber, &UpdateCaliber},
    {PickList::BoughtWhere, TableId::BoughtWhere, "BOU:BOU_DESC", "BOU:BOUGHTWHERE",
     "BrowseBoughtWhere", "Stores", "NewName\\ico\\tag-price-blue.ico", "",
     "184L(2)|M~Stores~S(60)@s80@", 184,
     "Change.ico", "delete.ico", "select.ico", "Close the Window",
     "UpdateBoughtWhere", "Bought Where Form", "?BOU:WHERE:PROMPT", "Store:", "?BOU:BOUGHTWHERE",
     "Enter where it was purchased", 80,
     206, 48, &BrowseBoughtWhere, &UpdateBoughtWhere},
}};
// clang-format on

} // namespace

const PickListMember& pickListMember(PickList list) {
    // The enumerator's value is the index, with no search and no range check: PickList::Caliber is
    // 3 and gives the fourth entry. The entries must therefore stand in the order of the
    // enumeration, and a new enumerator needs its entry at the same place.
    return kMembers[static_cast<std::size_t>(list)];
}

std::span<const PickListMember> pickListMembers() {
    // A view of the static table, not a copy, so it stays valid after the call.
    return kMembers;
}

QFont pickListWindowFont() {
    return inventoryWindowFont();
}

QPushButton* pickListButton(QWidget* parent, const char* icon, const char* tip) {
    // Dialog units depend on the font, so the size is worked out from the windows' own font to
    // keep the button in proportion to the text.
    const platform::ui::DialogUnits du(pickListWindowFont());
    return iconButton(parent, QString::fromUtf8(icon), QString::fromUtf8(tip), du.size(22, 22));
}

} // namespace inventory
