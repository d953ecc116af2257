#pragma once
// Dialog units, the units in which window layouts give sizes, turned into pixels of a window's font:
// a horizontal unit is a quarter of the font's average character width, a vertical unit an eighth of
// its height (the Windows rule, so a layout keeps its proportions whatever the font).

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace platform::ui {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    explicit DialogUnits(const QWidget& widget);

    int x(int du) const;
    int y(int du) const;
    QSize size(int widthDu, int heightDu) const { return {x(widthDu), y(heightDu)}; }
    QSize size(QSize du) const { return size(du.width(), du.height()); }
    QPoint point(int xDu, int yDu) const { return {x(xDu), y(yDu)}; }
    QRect rect(int xDu, int yDu, int widthDu, int heightDu) const {
        return {point(xDu, yDu), size(widthDu, heightDu)};
    }

    // The font's average character width (the 52 letters' average, rounded) and height, in pixels.
    int baseWidth() const { return m_baseWidth; }
    int baseHeight() const { return m_baseHeight; }

private:
    int m_baseWidth = 0;
    int m_baseHeight = 0;
};

} // namespace platform::ui
