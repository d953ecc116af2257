#pragma once
// Opens a file, folder or web address with the program the desktop associates with it, by starting
// xdg-open without a shell. What can be checked before the start decides the shell's result codes.

#include <QString>

namespace platform::os {

// Results of shellOpen(), in the shell's numbering: above 32 means the opener was started.
namespace shellopen {
constexpr int OutOfResources = 0; // the opener could not be started
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;   // a folder on the way to the file is missing
constexpr int NoAssociation = 31; // no program is associated with the file's type, or no opener exists
constexpr int Started = 42;
} // namespace shellopen

// The programs shellOpen() runs: the opener gets the one target as its argument, the MIME query is
// asked "query default <type>" and prints the associated desktop entry (nothing when none).
struct ShellCommands {
    QString opener = QStringLiteral("xdg-open");
    QString mimeQuery = QStringLiteral("xdg-mime");
};

// Tests point these at recorders; returns the commands replaced.
ShellCommands setShellCommands(const ShellCommands& commands);
ShellCommands shellCommands();

// http, https and mailto addresses go to the opener as they are; anything else is a file or folder
// name, absolute or relative to the current folder.
bool isWebAddress(const QString& name);

int shellOpen(const QString& name);

} // namespace platform::os
