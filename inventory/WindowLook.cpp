#include "inventory/WindowLook.h"

#include "resources/Resources.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPushButton>
#include <algorithm>

QFont inventoryWindowFont() {
    QFont font = QApplication::font();
    if (QFontDatabase::hasFamily(QStringLiteral("Segoe UI")))
        font.setFamily(QStringLiteral("Segoe UI"));
    font.setPointSize(10);
    return font;
}

QPushButton* iconButton(QWidget* parent, const QString& icon, const QString& tip, QSize size) {
    auto* button = new QPushButton(parent);
    button->setIcon(kestrovaIcon(icon));
    button->setToolTip(tip);
    button->setAutoDefault(false);
    button->setFixedSize(size);
    const int side = std::min(size.width(), size.height()) * 3 / 5;
    button->setIconSize(QSize(side, side));
    return button;
}
