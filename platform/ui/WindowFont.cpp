#include "platform/ui/WindowFont.h"

#include <QApplication>
#include <QFontDatabase>

namespace platform::ui {

QFont windowFont(const QString& family, int points) {
    QFont font = QApplication::font();
    if (QFontDatabase::hasFamily(family))
        font.setFamily(family);
    if (points > 0)
        font.setPointSize(points);
    return font;
}

} // namespace platform::ui
