#include "platform/ui/WindowFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>

namespace platform::ui {

QFont windowFont(const QString& family, int points) {
    QFont font = QApplication::font();
    // Asking the font database goes to fontconfig every time; the fonts installed stay while the
    // program runs. Windows are made on the GUI thread alone.
    static QHash<QString, bool> known;
    auto it = known.constFind(family);
    if (it == known.constEnd())
        it = known.insert(family, QFontDatabase::hasFamily(family));
    if (*it)
        font.setFamily(family);
    if (points > 0)
        font.setPointSize(points);
    return font;
}

} // namespace platform::ui
