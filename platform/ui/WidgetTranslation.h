#pragma once
// A Qt widget window seen as a translatable window: its controls are the widgets and actions of the
// window in window order, numbered from 1, each named by its objectName. Menus and menu items, toolbar
// actions, buttons, group boxes, tabs, labels, entries, combo boxes and item views with their column
// headings are controls; a widget's own inner parts, and windows of their own (dialogs), are not.

#include "platform/text/Translator.h"

#include <QList>
#include <QPointer>
#include <QSet>

class QObject;
class QTabWidget;
class QWidget;

namespace platform::ui {

class WidgetTranslation final : public platform::TranslatableWindow {
public:
    explicit WidgetTranslation(QWidget* window);

    // Walks the window again, for controls added since (numbers follow the new order).
    void refresh();

    // 0 when no control has that name.
    int controlNumber(const QString& name) const;
    QString controlName(int control) const;
    // The widget or action behind a control.
    QObject* controlObject(int control) const;

    QString title() const override;
    void setTitle(const QString& title) override;
    QList<int> controls() const override;
    platform::ControlKind controlKind(int control) const override;
    QString controlText(int control, platform::ControlText which, int index = 0) const override;
    void setControlText(int control, platform::ControlText which, const QString& text,
                        int index = 0) override;
    int headingCount(int control, platform::ControlText which) const override;

private:
    struct Control {
        QPointer<QObject> object;
        platform::ControlKind kind;
        QPointer<QTabWidget> tabs; // for a tab: the tab widget, with the tab's page as object
    };

    const Control* find(int control) const;
    void add(QObject* object, platform::ControlKind kind, QTabWidget* tabs = nullptr);
    void walk(QWidget* parent);
    void visit(QWidget* widget);
    void addMenu(QObject* menuAction);

    QPointer<QWidget> m_window;
    QList<Control> m_controls;
    QSet<QObject*> m_seen;
};

} // namespace platform::ui
