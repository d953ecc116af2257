#pragma once
// Where the program is and where it may put temporary files.

#include <QString>

namespace platform::os {

// The program's private temporary folder (PrivateTempFolder: below $XDG_RUNTIME_DIR, else in the
// system's temporary folder), made at the first call and removed when the program ends. It ends in a
// separator, so a file name can be appended to it; empty when no such folder could be made.
QString temporaryFolder();

// The running program's own file, as an absolute path (the program as started, links resolved).
QString programPath();

// The folder that holds the program, without a trailing separator.
QString programFolder();

} // namespace platform::os
