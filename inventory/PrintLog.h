#pragma once
// The inventory report: every item in the order of LOG:ID, each with its non-blank notes and its
// photographs, read behind a progress window and shown in the print preview, from which the user
// prints. It runs on the thread of the window that calls it.

#include <functional>

namespace platform {
class ReportDocument;
class ReportManager;
class ThreadContext;
} // namespace platform

// Sets ThreadResponse to 1 when the report went through to the preview, 2 when it was cancelled.
void PrintLog(platform::ThreadContext& ctx);

// Lets a caller on a context follow the runs of PrintLog there: once init has set a run up (where
// it may, say, send the pages to a file instead of the preview) and once the run is over, with the
// pages it made (none when it was cancelled).
struct PrintLogWatch {
    std::function<void(platform::ReportManager&)> initialised;
    std::function<void(const platform::ReportDocument&)> finished;
};
PrintLogWatch& printLogWatch(platform::ThreadContext& ctx);
