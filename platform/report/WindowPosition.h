#pragma once
// Keeps where a window of the report stood in the settings file: one section per window with the
// entries "XPos", "YPos", "Width", "Height" (pixels of the window's normal size), "Maximize" and
// "Minimize" ("Yes" or "No").

#include <QString>

class QWidget;

namespace platform {

class IniFile;

class WindowPosition {
public:
    // Puts window where it was saved under section, before it is shown. False, and the window
    // left where it is, when nothing usable is saved or the place is off every screen.
    static bool restore(QWidget& window, const IniFile& ini, const QString& section);
    static bool save(const QWidget& window, IniFile& ini, const QString& section);
};

} // namespace platform
