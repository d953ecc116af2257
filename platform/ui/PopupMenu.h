#pragma once
// A right-click menu: items with a name and a text ("-" makes a separator), built when it is asked,
// each text passed through the translator then. ask() returns the name of the chosen item, or an
// empty text when the user chose nothing.

#include <QPoint>
#include <QString>
#include <QVector>

class QMenu;
class QWidget;

namespace platform::ui {

class WindowTranslator;

class PopupMenu {
public:
    void setTranslator(WindowTranslator* translator) { m_translator = translator; }

    // Adds an item; a text of "-" adds a separator. Returns the item's name (a generated one when
    // none is given).
    QString addItem(const QString& text, const QString& name = {});
    void addSeparator() { addItem(QStringLiteral("-")); }
    void clear() { m_items.clear(); }

    void setItemEnabled(const QString& name, bool enabled);
    bool itemEnabled(const QString& name) const;
    void setItemVisible(const QString& name, bool visible);
    bool contains(const QString& name) const;
    int count() const { return int(m_items.size()); }

    // Shows the menu at a global position and waits for the choice.
    QString ask(const QPoint& globalPosition, QWidget* parent = nullptr);

    // The menu as it is shown (texts translated), for ask() and for tests.
    void build(QMenu& menu) const;

private:
    struct Item {
        QString name;
        QString text;
        bool enabled = true;
        bool visible = true;
    };
    Item* find(const QString& name);
    const Item* find(const QString& name) const;

    QVector<Item> m_items;
    WindowTranslator* m_translator = nullptr;
    int m_generated = 0;
};

} // namespace platform::ui
