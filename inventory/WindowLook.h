#pragma once
// What the inventory windows share in their look: the window font and the icon-only buttons.

#include <QFont>
#include <QSize>
#include <QString>

class QPushButton;
class QWidget;

// "Segoe UI" at 10 points where it is installed, the desktop's own UI family at 10 points otherwise.
QFont inventoryWindowFont();

// A button of the given size that shows an icon of the program and no text. It never becomes a
// default button by itself, so Enter presses nothing unless the window makes a button its default.
QPushButton* iconButton(QWidget* parent, const QString& icon, const QString& tip, QSize size);
