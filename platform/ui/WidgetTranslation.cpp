/*
 * Numbers the translatable widgets and actions of a window, so that their texts can be read and
 * replaced by number. refresh() walks the widget tree and records each such object with its kind;
 * a control's number is its place in that list, counted from 1. controlText() and setControlText()
 * find the object by number and pick the Qt property that holds the wanted text, which differs
 * between tabs, actions, menus and other widgets. Widgets added after a walk have no number until
 * the next refresh(), which may renumber the others.
 */
#include "platform/ui/WidgetTranslation.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

using platform::ControlKind;
using platform::ControlText;

namespace platform::ui {
namespace {

// Headings live in the model, not in the widget. Null means that the object has no headings, and
// the callers answer with an empty text, 0 or no change.
QAbstractItemModel* headingModel(QObject* object) {
    if (auto* view = qobject_cast<QAbstractItemView*>(object))
        return view->model();
    if (auto* combo = qobject_cast<QComboBox*>(object))
        return combo->model();
    return nullptr;
}

// Only a header view standing alone can be vertical here; views and combo boxes are asked for
// their column headings.
Qt::Orientation headingOrientation(QObject* object) {
    auto* header = qobject_cast<QHeaderView*>(object);
    return header ? header->orientation() : Qt::Horizontal;
}

// The texts every widget has.
QString widgetText(const QWidget* w, ControlText which) {
    switch (which) {
    case ControlText::Message:
        return w->statusTip();
    case ControlText::Tip:
        return w->toolTip();
    case ControlText::WhatsThis:
        return w->whatsThis();
    // Text and the heading kinds have no property common to all widgets; controlText() deals with
    // them itself.
    default:
        return {};
    }
}

void setWidgetText(QWidget* w, ControlText which, const QString& text) {
    switch (which) {
    case ControlText::Message:
        w->setStatusTip(text);
        break;
    case ControlText::Tip:
        w->setToolTip(text);
        break;
    case ControlText::WhatsThis:
        w->setWhatsThis(text);
        break;
    default:
        break;
    }
}

} // namespace

// Walks at once, so the numbers are ready after construction; widgets the window is to have should
// be in place by then.
WidgetTranslation::WidgetTranslation(QWidget* window) : m_window(window) {
    refresh();
}

// Starts from nothing, so numbers handed out earlier may mean other controls afterwards.
void WidgetTranslation::refresh() {
    m_controls.clear();
    m_seen.clear();
    if (m_window)
        walk(m_window);
}

// The tabs argument matters for tab pages only: it is the tab widget that holds the page's
// caption.
void WidgetTranslation::add(QObject* object, ControlKind kind, QTabWidget* tabs) {
    m_seen.insert(object);
    m_controls.append({object, kind, tabs});
}

// Goes through the children in the order Qt keeps them, which sets the order of the numbers. The
// m_seen test keeps an object already handled by another route, such as a toolbar's button, from
// being recorded twice.
void WidgetTranslation::walk(QWidget* parent) {
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Windows of their own (dialogs, popup menus) are translated as themselves; names that start
        // with "qt_" are the inner parts of Qt's own widgets.
        if (!w || m_seen.contains(w) || w->isWindow() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        visit(w);
    }
}

// A submenu is recorded as its QMenu, followed by its entries, so a File menu with Open and Exit
// takes three numbers in a row. Separators have no text and take none.
void WidgetTranslation::addMenu(QObject* entry) {
    auto* action = qobject_cast<QAction*>(entry);
    if (!action || action->isSeparator() || m_seen.contains(action))
        return;
    // Marks the action itself, as for a submenu add() marks only the QMenu.
    m_seen.insert(action);
    if (QMenu* menu = QMenu::menuInAction(action)) {
        add(menu, ControlKind::Menu);
        for (QAction* item : menu->actions())
            addMenu(item);
    } else {
        add(action, ControlKind::MenuItem);
    }
}

// Decides by class what a widget is, records it and goes on to its children where they can hold
// controls of their own. The order of the tests matters where one class derives from another.
void WidgetTranslation::visit(QWidget* w) {
    m_seen.insert(w);
    if (auto* bar = qobject_cast<QMenuBar*>(w)) {
        for (QAction* action : bar->actions())
            addMenu(action);
        return;
    }
    if (auto* toolbar = qobject_cast<QToolBar*>(w)) {
        // A toolbar's buttons are its actions; the buttons Qt makes for them only show the actions.
        for (QAction* action : toolbar->actions()) {
            // A widget action shows a widget of its own, which the walk below finds and classifies
            // by its class.
            if (action->isSeparator() || qobject_cast<QWidgetAction*>(action))
                continue;
            // Marked before walk(toolbar), or the walk would record the button as well as its
            // action.
            if (QWidget* button = toolbar->widgetForAction(action))
                m_seen.insert(button);
            add(action, ControlKind::Button);
        }
        walk(toolbar);
        return;
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* page = tabs->widget(i);
            // The page stands for its tab and is numbered before its contents: a first page with
            // one label and an empty second page give page 1, label 2, page 3.
            add(page, ControlKind::Tab, tabs);
            walk(page);
        }
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        auto* toolButton = qobject_cast<QToolButton*>(button);
        // A tool button with a default action shows that action's texts, so the action is recorded
        // in its place, unless a menu or toolbar has already brought it in.
        if (toolButton && toolButton->defaultAction()) {
            if (!m_seen.contains(toolButton->defaultAction()))
                add(toolButton->defaultAction(), ControlKind::Button);
            return;
        }
        // Check boxes and radio buttons are told apart here; the other buttons share one kind.
        add(button, qobject_cast<QCheckBox*>(button)      ? ControlKind::CheckBox
                    : qobject_cast<QRadioButton*>(button) ? ControlKind::RadioButton
                                                          : ControlKind::Button);
        return;
    }
    if (qobject_cast<QGroupBox*>(w)) {
        // The box has a title of its own and holds controls as well, so it is both recorded and
        // walked.
        add(w, ControlKind::GroupBox);
        walk(w);
        return;
    }
    if (qobject_cast<QLabel*>(w))
        return add(w, ControlKind::Prompt);
    if (qobject_cast<QLineEdit*>(w))
        return add(w, ControlKind::Entry);
    if (qobject_cast<QAbstractSpinBox*>(w))
        return add(w, ControlKind::SpinBox);
    if (qobject_cast<QComboBox*>(w))
        return add(w, ControlKind::ComboBox);
    if (qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
        return add(w, ControlKind::TextBox);
    // Must come before the item view test below: QHeaderView is itself a QAbstractItemView and
    // would be taken for a list.
    if (qobject_cast<QHeaderView*>(w)) {
        // A view's own header is translated with the view; one standing alone is a list of headings.
        if (!qobject_cast<QAbstractItemView*>(w->parentWidget()))
            add(w, ControlKind::ListBox);
        return;
    }
    if (qobject_cast<QAbstractItemView*>(w))
        return add(w, ControlKind::ListBox);
    // The inner widget goes through visit(), not walk(), because it may be a control itself; a
    // plain container ends at the walk below.
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
        if (QWidget* inner = area->widget())
            visit(inner);
        return;
    }
    // A container without a text of its own takes no number, but its children do.
    walk(w);
}

// Numbers start at 1, so 0, the answer of controlNumber() for an unknown name, is refused here. An
// entry whose object is null counts as missing but keeps its place, so the numbers after it do not
// shift.
const WidgetTranslation::Control* WidgetTranslation::find(int control) const {
    if (control < 1 || control > m_controls.size())
        return nullptr;
    const Control& c = m_controls.at(control - 1);
    return c.object ? &c : nullptr;
}

// Letter case counts, and the first control of that name wins.
int WidgetTranslation::controlNumber(const QString& name) const {
    for (int i = 0; i < m_controls.size(); ++i)
        if (m_controls.at(i).object && m_controls.at(i).object->objectName() == name)
            return i + 1;
    return 0;
}

QString WidgetTranslation::controlName(int control) const {
    const Control* c = find(control);
    return c ? c->object->objectName() : QString();
}

QObject* WidgetTranslation::controlObject(int control) const {
    const Control* c = find(control);
    return c ? c->object.data() : nullptr;
}

QString WidgetTranslation::title() const {
    return m_window ? m_window->windowTitle() : QString();
}

void WidgetTranslation::setTitle(const QString& title) {
    if (m_window)
        m_window->setWindowTitle(title);
}

// May have gaps: if the second of three entries has a null object, the result is 1 and 3.
QList<int> WidgetTranslation::controls() const {
    QList<int> numbers;
    for (int i = 0; i < m_controls.size(); ++i)
        if (m_controls.at(i).object)
            numbers.append(i + 1);
    return numbers;
}

ControlKind WidgetTranslation::controlKind(int control) const {
    const Control* c = find(control);
    return c ? c->kind : ControlKind::Other;
}

// The index is used for column headings only. An unknown control, or a text the control does not
// have, gives an empty text.
QString WidgetTranslation::controlText(int control, ControlText which, int index) const {
    const Control* c = find(control);
    if (!c)
        return {};
    QObject* o = c->object;
    // Comes before the tests by class because headings depend only on whether the object has a
    // model.
    if (which == ControlText::ColumnHeading) {
        QAbstractItemModel* model = headingModel(o);
        return model ? model->headerData(index, headingOrientation(o), Qt::DisplayRole).toString()
                     : QString();
    }
    // No control here has group headings; setControlText() ignores them and headingCount() answers
    // 0.
    if (which == ControlText::GroupHeading)
        return {};
    // The caption, tip and What's This text of a tab belong to the tab widget, not to the page.
    // The tab is looked up on each call, so it is found even after tabs were moved.
    if (c->kind == ControlKind::Tab && c->tabs) {
        const int tab = c->tabs->indexOf(static_cast<QWidget*>(o));
        switch (which) {
        case ControlText::Text:
            return c->tabs->tabText(tab);
        case ControlText::Tip:
            return c->tabs->tabToolTip(tab);
        case ControlText::WhatsThis:
            return c->tabs->tabWhatsThis(tab);
        default:
            return widgetText(static_cast<QWidget*>(o), which);
        }
    }
    // Actions are not widgets, so they must be dealt with before the casts to QWidget below.
    if (auto* action = qobject_cast<QAction*>(o)) {
        switch (which) {
        case ControlText::Text:
            return action->text();
        case ControlText::Message:
            return action->statusTip();
        case ControlText::Tip:
            return action->toolTip();
        case ControlText::WhatsThis:
            return action->whatsThis();
        default:
            return {};
        }
    }
    // A menu shows its caption as its title, and its status text belongs to the action that opens
    // it. Other texts come back empty.
    if (auto* menu = qobject_cast<QMenu*>(o)) {
        if (which == ControlText::Text)
            return menu->title();
        return which == ControlText::Message ? menu->menuAction()->statusTip() : QString();
    }
    // Only widgets with a fixed caption answer here; what an entry, combo box or text box holds is
    // neither read nor replaced as its text.
    if (which == ControlText::Text) {
        if (auto* button = qobject_cast<QAbstractButton*>(o))
            return button->text();
        if (auto* group = qobject_cast<QGroupBox*>(o))
            return group->title();
        if (auto* label = qobject_cast<QLabel*>(o))
            return label->text();
        return {};
    }
    // The cast holds because actions, the only recorded objects that are not widgets, have already
    // returned above.
    return widgetText(static_cast<QWidget*>(o), which);
}

// Follows the same order of cases as controlText(), so a text is written to the property it is
// read from; a new kind of control has to be added to both.
void WidgetTranslation::setControlText(int control, ControlText which, const QString& text, int index) {
    const Control* c = find(control);
    if (!c)
        return;
    QObject* o = c->object;
    if (which == ControlText::ColumnHeading) {
        // The heading is stored in the model, so other views on the same model share it.
        if (QAbstractItemModel* model = headingModel(o))
            model->setHeaderData(index, headingOrientation(o), text, Qt::DisplayRole);
        return;
    }
    if (which == ControlText::GroupHeading)
        return;
    if (c->kind == ControlKind::Tab && c->tabs) {
        const int tab = c->tabs->indexOf(static_cast<QWidget*>(o));
        switch (which) {
        case ControlText::Text:
            return c->tabs->setTabText(tab, text);
        case ControlText::Tip:
            return c->tabs->setTabToolTip(tab, text);
        case ControlText::WhatsThis:
            return c->tabs->setTabWhatsThis(tab, text);
        default:
            return setWidgetText(static_cast<QWidget*>(o), which, text);
        }
    }
    if (auto* action = qobject_cast<QAction*>(o)) {
        switch (which) {
        case ControlText::Text:
            return action->setText(text);
        case ControlText::Message:
            return action->setStatusTip(text);
        case ControlText::Tip:
            return action->setToolTip(text);
        case ControlText::WhatsThis:
            return action->setWhatsThis(text);
        default:
            return;
        }
    }
    if (auto* menu = qobject_cast<QMenu*>(o)) {
        if (which == ControlText::Text)
            menu->setTitle(text);
        else if (which == ControlText::Message)
            menu->menuAction()->setStatusTip(text);
        return;
    }
    if (which == ControlText::Text) {
        if (auto* button = qobject_cast<QAbstractButton*>(o))
            button->setText(text);
        else if (auto* group = qobject_cast<QGroupBox*>(o))
            group->setTitle(text);
        else if (auto* label = qobject_cast<QLabel*>(o))
            label->setText(text);
        return;
    }
    setWidgetText(static_cast<QWidget*>(o), which, text);
}

int WidgetTranslation::headingCount(int control, ControlText which) const {
    const Control* c = find(control);
    if (!c || which != ControlText::ColumnHeading)
        return 0;
    QAbstractItemModel* model = headingModel(c->object);
    if (!model)
        return 0;
    // A standing vertical header over a model of 4 rows and 2 columns has 4 headings; a table on
    // the same model has 2. Valid indexes run from 0 to one less than the count.
    return headingOrientation(c->object) == Qt::Horizontal ? model->columnCount() : model->rowCount();
}

} // namespace platform::ui
