#pragma once
// Tells the user that a document, picture or web address could not be opened with its program,
// with the shell's reason and the full path or address, so that it can be opened by hand.

#include <QString>

// name: what was handed to ShellExecuteHelper; why: its result. A blank result shows nothing.
void showOpenFailure(const QString& name, const QString& why);
