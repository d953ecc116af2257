#pragma once
// The inventory list "Inventory Log": every item of LogData in nine columns, in item-number order or,
// for a tolerant search over all of an item's fields, best match first with weak matches hidden; a
// click on a heading orders it by that column. Its buttons run the item form, the inventory report
// and the export. The frame starts it on a context of its own, where it runs non-modally.

#include "platform/runtime/ThreadContext.h"

#include <cstddef>

namespace platform {
class View;
}
namespace platform::ui {
class Browse;
}

void BrowseLog(platform::ThreadContext& ctx);

// What the last ranking of a list's search cost: the item texts are read from the table once for a
// search (and again only when the table has changed since), then every item is scored and the
// matches are ordered and handed to the view.
struct BrowseLogSearchStats {
    int rankings = 0;  // searches ranked in this window
    int textReads = 0; // times the item texts were read from the table
    double readMs = 0; // the last read of the item texts: SQL, conversion and folding
    double matchMs = 0;
    double orderMs = 0; // ordering the matches and handing them to the view
    std::size_t textBytes = 0;
    int items = 0;
    int matches = 0;
};

// Lets a caller on a context (tests, benchmarks) follow and steer the list windows run there.
struct BrowseLogWatch {
    // Runs in place of the item form (UpdateLog) for Insert, Change and Delete when set.
    platform::ThreadContext::Procedure itemForm;
    // The browse of the list window while it is open on the context.
    platform::ui::Browse* browse = nullptr;
    // The view that it reads.
    platform::View* view = nullptr;
    BrowseLogSearchStats search;
};
BrowseLogWatch& browseLogWatch(platform::ThreadContext& ctx);
