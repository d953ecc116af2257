#pragma once
// The typeface a window's layout names, as this desktop has it: the named family where it is
// installed, the desktop's own UI family otherwise (a layout's "Segoe UI" or "Microsoft Sans Serif"
// is the Windows UI font of its day, so the desktop's UI font is its nearest kin).

#include <QFont>
#include <QString>

namespace platform::ui {

// points 0 keeps the desktop font's size.
QFont windowFont(const QString& family, int points = 0);

} // namespace platform::ui
