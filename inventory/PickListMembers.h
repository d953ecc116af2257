#pragma once
// What sets the five pick lists and their one-field forms apart: one entry per vocabulary table
// (item types, makes, models, sizes or calibres, stores) with the names, texts, icons and sizes of
// its list window (LookupBrowse) and its form (LookupForm). Everything else is one design.

#include "dictionary/Tables.h"
#include "platform/runtime/ThreadContext.h"

#include <span>

class QFont;
class QPushButton;
class QWidget;

namespace inventory {

enum class PickList { Type, Make, Model, Caliber, BoughtWhere };

struct PickListMember {
    PickList list;
    dictionary::TableId table;
    const char* key;        // the table's one key, the list's one sort order: "TYP:TYP_DESC"
    const char* valueField; // field 1 of the record: "TYP:TYPE"

    // --- the list window
    const char* browseProcedure; // "BrowseType"
    const char* listTitle;       // also the column's heading
    const char* icon;            // the windows' icon, list and form alike
    const char* statusMessage;   // the list's status-bar text; empty for none
    const char* listFormat;
    int listWidthDu; // the list control, which may be wider than its column
    const char* changeIcon;
    const char* deleteIcon;
    const char* selectIcon;
    const char* closeTip;

    // --- the form
    const char* formProcedure; // "UpdateType"
    const char* formTitle;     // the resource's title, replaced by the title by request
    const char* promptName;
    const char* promptText;
    const char* entryName;
    const char* entryTip;
    int entryChars; // the entry's picture: the characters it shows and takes
    int formWidthDu;
    int formHeightDu;
    // The list's own procedure, and the form it runs for a row.
    void (*browse)(platform::ThreadContext&);
    void (*form)(platform::ThreadContext&);
};

const PickListMember& pickListMember(PickList list);
std::span<const PickListMember> pickListMembers();

// The lists' and forms' font: "Segoe UI" at 10 points where it is installed, the desktop's own UI
// family at 10 points otherwise.
QFont pickListWindowFont();
// A 22 x 22 button (dialog units of the window font) that shows an icon of the program and no text.
// It never becomes a default button by itself: Enter in a list or an entry presses nothing unless
// the window makes a button its default.
QPushButton* pickListButton(QWidget* parent, const char* icon, const char* tip);

} // namespace inventory
