#pragma once
// The inventory list's "Export List to Excel" command: writes the items the list shows, in the order
// it shows them, with their count and total price, to a workbook that the user names through the
// export library, and then offers to open the workbook. Runs on the list's context.

namespace platform {
class ThreadContext;
class View;
} // namespace platform

// view: the list's view over LogData, with the order and filter (or ranked search sequence) that the
// browse set on it last. The walk moves the view; the browse reads its rows again by position.
void ExportLogToExcel(platform::ThreadContext& ctx, platform::View& view);
