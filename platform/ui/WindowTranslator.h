#pragma once
// What the window layer needs of a translator: one text, and a whole window (its title and the
// texts of every control). The translator of the program implements it.

#include <QString>

class QWidget;

namespace platform::ui {

class WindowTranslator {
public:
    virtual ~WindowTranslator() = default;
    virtual QString TranslateText(const QString& text) = 0;
    virtual void TranslateWholeWindow(QWidget& window) = 0;
};

} // namespace platform::ui
