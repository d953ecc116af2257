/*
 * Keeps menu entries as data and turns them into a QMenu only when one is wanted. build() copies
 * the visible entries in the order they were added and stores each item's name in its action;
 * ask() builds a fresh menu, shows it and reads the name back from the action the user triggers.
 * Lookups by name ignore letter case and stop at the first match.
 */
#include "platform/ui/PopupMenu.h"

#include "platform/ui/DialogWait.h"
#include "platform/ui/WindowTranslator.h"

#include <QAction>
#include <QMenu>

namespace platform::ui {

// Separators take a generated name too: Copy, a separator and Paste added without names become
// Item1, Item2 and Item3. clear() leaves the counter alone, so the numbers go on rising.
QString PopupMenu::addItem(const QString& text, const QString& name) {
    Item item;
    item.text = text;
    item.name = name.isEmpty() ? QStringLiteral("Item%1").arg(++m_generated) : name;
    m_items.append(item);
    return item.name;
}

PopupMenu::Item* PopupMenu::find(const QString& name) {
    for (Item& item : m_items)
        if (item.name.compare(name, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}

const PopupMenu::Item* PopupMenu::find(const QString& name) const {
    return const_cast<PopupMenu*>(this)->find(name);
}

void PopupMenu::setItemEnabled(const QString& name, bool enabled) {
    if (Item* item = find(name))
        item->enabled = enabled;
}

// An unknown name counts as disabled.
bool PopupMenu::itemEnabled(const QString& name) const {
    const Item* item = find(name);
    return item && item->enabled;
}

void PopupMenu::setItemVisible(const QString& name, bool visible) {
    if (Item* item = find(name))
        item->visible = visible;
}

bool PopupMenu::contains(const QString& name) const {
    return find(name) != nullptr;
}

void PopupMenu::build(QMenu& menu) const {
    for (const Item& item : m_items) {
        if (!item.visible)
            continue;
        if (item.text == QStringLiteral("-")) {
            menu.addSeparator();
            continue;
        }
        const QString text = m_translator ? m_translator->TranslateText(item.text) : item.text;
        QAction* action = menu.addAction(text);
        action->setObjectName(item.name);
        action->setData(item.name);
        action->setEnabled(item.enabled);
    }
}

QString PopupMenu::ask(const QPoint& globalPosition, QWidget* parent) {
    QMenu menu(parent);
    menu.setObjectName(QStringLiteral("?POPUP"));
    build(menu);
    // Qt counts a menu that holds only separators as empty too, so there is no wait without an
    // item to show.
    if (menu.isEmpty())
        return {};
    // The menu is up until it hides, chosen or not; the context's fiber waits meanwhile.
    ContextWait wait;
    if (!wait.possible()) {
        qWarning("A popup menu was asked outside a context: not shown");
        return {};
    }
    QString chosen;
    QObject::connect(&menu, &QMenu::triggered, [&chosen, &wait](QAction* a) {
        chosen = a->data().toString();
        wait.done();
    });
    QObject::connect(&menu, &QMenu::aboutToHide, [&wait] { wait.done(); });
    menu.popup(globalPosition);
    wait.wait();
    menu.hide();
    return chosen;
}

} // namespace platform::ui
