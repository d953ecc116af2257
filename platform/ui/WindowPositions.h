#pragma once
// A window's position and size kept in a settings file, in the section of its procedure's name:
// "Maximize" and "Minimize" ("Yes" or "No"), "XPos", "YPos", "Width" and "Height" (the pixels of its client
// area).

#include <QString>

class QWidget;

namespace platform {
class IniFile;
}

namespace platform::ui {

// Puts the window where the settings file says. Entries that are missing or not numbers, and a
// place that no screen shows any more, leave the window where it was.
void fetchWindowPosition(const IniFile& ini, const QString& procedure, QWidget& window);
// Writes the window's state and its normal (not maximised) geometry. False when the file could not
// be written.
bool updateWindowPosition(IniFile& ini, const QString& procedure, const QWidget& window);

} // namespace platform::ui
