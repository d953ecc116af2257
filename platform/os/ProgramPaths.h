#pragma once
// Where the program is and where it may put temporary files.

#include <QString>

namespace platform::os {

// The system's temporary folder, always ending in a separator, so a file name can be appended to it.
QString temporaryFolder();

// The running program's own file, as an absolute path (the program as started, links resolved).
QString programPath();

// The folder that holds the program, without a trailing separator.
QString programFolder();

} // namespace platform::os
