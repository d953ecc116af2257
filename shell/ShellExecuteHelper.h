#pragma once
// Opens a file or web address with the program associated with it, on behalf of a window, and
// returns why it failed (blank on success). Built into the program and, from the same source,
// into the export library.

#include <QString>
#include <cstdint>

// window: the handle of the calling window (informational; 0 when there is none).
QString ShellExecuteHelper(std::uintptr_t window, const QString& name);
