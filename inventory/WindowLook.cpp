/*
 * Gives the windows one font and one kind of icon button, so a change of look is made in one
 * place.
 */
#include "inventory/WindowLook.h"

#include "platform/ui/WindowFont.h"
#include "resources/Resources.h"

#include <QPushButton>
#include <algorithm>

QFont inventoryWindowFont() {
    return platform::ui::windowFont(QStringLiteral("Segoe UI"), 10);
}

QPushButton* iconButton(QWidget* parent, const QString& icon, const QString& tip, QSize size) {
    auto* button = new QPushButton(parent);
    button->setIcon(kestrovaIcon(icon));
    button->setToolTip(tip);
    button->setAutoDefault(false);
    button->setFixedSize(size);
    // Three fifths of the shorter side, rounded down: a 32 by 24 button gets a 14-pixel icon.
    const int side = std::min(size.width(), size.height()) * 3 / 5;
    button->setIconSize(QSize(side, side));
    return button;
}
