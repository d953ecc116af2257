/*
 * Lets a test work list and form windows as a user would, and compare what they show with what the
 * database holds. setUpProcess() comes first; Host::start() then opens a window on its own
 * context, and Host::call() runs a procedure from it. Since a modal window or a popup menu can
 * hold up the code that opened it, whatever is to act on it is queued beforehand as a timer that
 * polls from the event loop. These timers, the last host and the responses of ended contexts are
 * shared by the whole process, so clearLeftovers() belongs between tests.
 */
#include "tests/inventory/PickListTestSupport.h"

#include "tests/support/ContextRun.h"

#include "dictionary/DatabaseOwner.h"
#include "dictionary/Dictionary.h"
#include "platform/data/FileManager.h"
#include "platform/data/RelationManager.h"
#include "platform/runtime/Levels.h"
#include "platform/ui/BrowseList.h"
#include "shell/Globals.h"
#include "shell/Items.h"
#include "tests/dictionary/DictionaryFixture.h"
#include "tests/dictionary/SqliteProbe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>

namespace picktest {

using namespace platform;

namespace {

// Responses by context number, written by the end handler of setUpProcess() and read by
// endedWith(). They outlive their contexts.
std::map<int, int>& endings() {
    static std::map<int, int> e;
    return e;
}

// Set by the constructor and cleared by the destructor; it does not own the host. start() uses it
// to get hold of an object created inside another context.
Host* g_lastHost = nullptr;

// What the hooks of one test hang on: dropPending() takes them away with it.
QObject* hooks() {
    // The QPointer turns null when dropPending() deletes the object, so the next call makes a new
    // one. The application must exist by then, as it is the parent.
    static QPointer<QObject> owner;
    if (!owner)
        owner = new QObject(QCoreApplication::instance());
    return owner;
}

// Runs step from the event loop until it returns true; gives up after a while rather than act in a
// later test. The timer goes with its owner.
QTimer* poll(std::function<bool()> step, QObject* owner = hooks()) {
    auto* timer = new QTimer(owner);
    timer->setInterval(5);
    // Shared, because the lambda holds its captures as constants and could not count in a plain
    // int.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step, ticks] {
        // The count is tested first, so step no longer runs once time is up: 3000 ticks of 5 ms,
        // at least 15 seconds.
        if (++*ticks > 3000 || step()) {
            timer->stop();
            // The timer is still emitting its signal here, so it may only be deleted later.
            timer->deleteLater();
        }
    });
    timer->start();
    return timer;
}

QMenu* shownPopup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w);
            m && m->isVisible() && m->objectName() == QLatin1String("?POPUP"))
            return m;
    return nullptr;
}

void openPopup(platform::ui::BrowseList* list) {
    testsupport::waitForInput(list->window());
    // A list without a current row gives -1, which becomes row 0.
    const int row = std::max(0, list->currentIndex().row());
    QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    // An empty list has no row to aim at, so a fixed point in the viewport is used.
    if (list->model()->rowCount() == 0)
        at = QPoint(10, 10);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    // sendEvent returns only after the list has handled the event, so callers must have their poll
    // running before they come here.
    QApplication::sendEvent(list->viewport(), &e);
}

QString sqlTable(const inventory::PickListMember& m) {
    return dictionary::tables(ThreadContext::main()).table(m.table).declaration().name;
}

// Takes what follows the first colon: "ABC:NAME" gives "NAME". Without a colon indexOf is -1, and
// mid(0) returns the whole text.
QString sqlColumn(const inventory::PickListMember& m) {
    const QString f = QString::fromUtf8(m.valueField);
    return f.mid(f.indexOf(QLatin1Char(':')) + 1);
}

} // namespace

void setUpProcess() {
    static bool done = false;
    // A second pass would add the end handler and the translations again.
    if (done)
        return;
    done = true;
    testsupport::installThreadHandlers();
    ThreadContext::addEndHandler([](ThreadContext& ctx) { endings()[ctx.number()] = ctx.ThreadResponse; });
    DatabaseOwner = QStringLiteral("sqlite.db");
    AppTranslator.addTranslation(ITEMS);
    Language = QStringLiteral("English");
}

// -1 also stands for a number that no context has ended with, so it does not prove that one is
// running.
int endedWith(int contextNumber) {
    auto it = endings().find(contextNumber);
    return it == endings().end() ? -1 : it->second;
}

// --- Host

Host::Host(ThreadContext& ctx) : WindowManager(ctx), m_number(ctx.number()) {
    // clearLeftovers() spares windows by this name.
    window()->setObjectName(QStringLiteral("Host"));
    window()->resize(200, 80);
    g_lastHost = this;
}

Host::~Host() {
    // A newer host may have taken the pointer over; the end of an older one must not clear it.
    if (g_lastHost == this)
        g_lastHost = nullptr;
}

Host* Host::start() {
    // Cleared first, so that a start that creates no host returns null and not the one before.
    g_lastHost = nullptr;
    ThreadContext::start([](ThreadContext& ctx) { WindowManager::runProcedure(std::make_unique<Host>(ctx)); },
                         25000);
    return g_lastHost;
}

void Host::end() {
    // Copied while the object is sure to exist: the host is owned by its running procedure and can
    // be gone once the window closes.
    const int number = m_number;
    post(ui::event::CloseWindow);
    testsupport::waitForContextEnd(number);
}

// Runs the procedure in a fiber on the host's context. The result stays -1 if callProcedure gives
// no response.
int Host::call(void (*procedure)(ThreadContext&), int request) {
    int response = -1;
    testsupport::runInFiber([&] { response = callProcedure(procedure, request); }, &context());
    return response;
}

// --- tables

void addRows(ThreadContext& ctx, const inventory::PickListMember& member, const QStringList& texts) {
    dictionary::Tables& t = dictionary::tables(ctx);
    RelationManager* relate = t.relate(member.table);
    FileManager* file = t.access(member.table);
    relate->open();
    for (const QString& text : texts) {
        // Each row starts from a freshly primed record, so the text has to be set after this call
        // and before the insert.
        file->primeRecord();
        t.table(member.table).rec().field(0).setValue(text);
        QCOMPARE(file->insert(), int(level::Benign));
    }
    relate->close();
}

// Asks the database file directly and not the program's own record buffer. Letter case is ignored,
// and DESC applies to the text alone: rows a, B, A come back as a, A, B, or in reverse as B, a, A.
QStringList storedRows(ThreadContext&, const inventory::PickListMember& member, bool descending) {
    QStringList out;
    const QList<QStringList> rows = testsupport::query(
        QStringLiteral("sqlite.db"),
        QStringLiteral("SELECT \"%1\" FROM \"%2\" ORDER BY \"%1\" COLLATE NOCASE%3, rowid")
            .arg(sqlColumn(member), sqlTable(member), descending ? QStringLiteral(" DESC") : QString()));
    // Blanks at either end are cut off, so they play no part when a test compares texts.
    for (const QStringList& r : rows)
        out << r.value(0).trimmed();
    return out;
}

// Reads the buffer as it stands, which may differ from the stored row.
QString bufferValue(ThreadContext& ctx, const inventory::PickListMember& member) {
    return dictionary::tables(ctx).table(member.table).rec().field(0).value().toString();
}

// Changes the buffer only; nothing is written to the table here.
void setBufferValue(ThreadContext& ctx, const inventory::PickListMember& member, const QString& text) {
    dictionary::tables(ctx).table(member.table).rec().field(0).setValue(text);
}

// --- windows

void whenShown(const QString& objectName, std::function<void(QWidget*)> fn) {
    // The name and the function are captured by value, since the poll runs on after this call has
    // returned. Returning true after fn ends the poll, which is what limits it to one call.
    poll([objectName, fn] {
        QWidget* w = shownWindow(objectName);
        if (!w)
            return false;
        fn(w);
        return true;
    });
}

void dropPending() {
    // The timers are children of this object and go with it. If there is none, hooks() creates one
    // just to be deleted.
    delete hooks();
}

void clearLeftovers() {
    // Hooks go first, so that none fires on a window while the leftovers are being closed.
    dropPending();
    testsupport::closeLeftoverWindows(
        [](const QWidget* w) { return w->objectName() == QLatin1String("Host"); });
}

// Installed on the application, so it sees the events of all its objects and has to pick out the
// window itself.
class ShowCounter::Filter final : public QObject {
public:
    explicit Filter(QString name) : m_name(std::move(name)) {}
    int shows = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // isWidgetType() has to come before the cast, and isWindow() leaves out child widgets of
        // the same name. A window hidden and shown again counts twice.
        if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow() &&
            o->objectName() == m_name)
            ++shows;
        // False lets the event go on to its receiver; the filter only counts.
        return false;
    }

private:
    QString m_name;
};

ShowCounter::ShowCounter(QString objectName) : m_filter(new Filter(std::move(objectName))) {
    qApp->installEventFilter(m_filter);
}

ShowCounter::~ShowCounter() {
    qApp->removeEventFilter(m_filter);
    delete m_filter;
}

int ShowCounter::shows() const {
    return m_filter->shows;
}

// Accepts null, so the result of shownWindow() can be passed straight in; a window without such a
// list gives null as well.
platform::ui::BrowseList* listOf(QWidget* window) {
    return window ? window->findChild<platform::ui::BrowseList*>(QStringLiteral("?BROWSE:1")) : nullptr;
}

QPushButton* buttonOf(QWidget* window, const char* name) {
    return window ? window->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
}

QStringList shownRows(platform::ui::BrowseList* list) {
    QStringList out;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        out << list->model()->index(i, 0).data().toString();
    return out;
}

// A current row is not enough: it must also be selected, otherwise the text is empty.
QString highlightedText(platform::ui::BrowseList* list) {
    const QModelIndex i = list->currentIndex();
    return i.isValid() && list->selectionModel()->isRowSelected(i.row(), {})
               ? i.siblingAtColumn(0).data().toString()
               : QString();
}

QString headingOf(platform::ui::BrowseList* list) {
    return list->model()->headerData(0, Qt::Horizontal).toString();
}

void clickHeading(platform::ui::BrowseList* list, Qt::KeyboardModifiers modifiers) {
    QHeaderView* h = list->horizontalHeader();
    // Ten pixels inside the first section, clear of the edge where a press would begin a resize.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, modifiers,
                      QPoint(h->sectionViewportPosition(0) + 10, h->height() / 2));
}

void doubleClickRow(platform::ui::BrowseList* list, int row) {
    testsupport::waitForInput(list->window());
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    // A single click goes first, as in a user's double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

bool choosePopupItem(platform::ui::BrowseList* list, const QString& item) {
    // Declared before owner and so destroyed after it: the timer that writes here through a
    // reference is gone first.
    bool chosen = false;
    QObject owner; // the poll ends with this call, whether the menu showed or not
    poll(
        [&chosen, item] {
            QMenu* menu = shownPopup();
            if (!menu)
                return false;
            QAction* wanted = nullptr;
            for (QAction* a : menu->actions())
                if (a->objectName() == item && a->isVisible() && a->isEnabled())
                    wanted = a;
            if (wanted) {
                // Goes through the menu's own keyboard handling, as a user would, instead of
                // triggering the action directly.
                menu->setActiveAction(wanted);
                QTest::keyClick(menu, Qt::Key_Return);
                chosen = true;
            } else {
                // A menu left open could keep openPopup() from returning.
                menu->close();
            }
            return true;
        },
        &owner);
    // Comes after the poll is set up, because the menu may run its own event loop inside this
    // call.
    openPopup(list);
    testsupport::settle(list->window());
    return chosen;
}

// Only looks and chooses nothing. An item that is visible but greyed out reads as "Insert
// (disabled)"; separators are left out.
QStringList popupItems(platform::ui::BrowseList* list) {
    QStringList out;
    QObject owner;
    poll(
        [&out] {
            QMenu* menu = shownPopup();
            if (!menu)
                return false;
            for (QAction* a : menu->actions())
                if (a->isVisible() && !a->isSeparator())
                    out << (a->isEnabled() ? a->objectName()
                                           : a->objectName() + QStringLiteral(" (disabled)"));
            menu->close();
            return true;
        },
        &owner);
    openPopup(list);
    testsupport::settle(list->window());
    return out;
}

void typeInto(QWidget* entry, const QString& text) {
    entry->setFocus();
    // Only a line edit has its text selected, so that the first key replaces it; in another widget
    // the keys go in wherever its cursor is. An empty text sends no keys and leaves the old text
    // in place.
    if (auto* e = qobject_cast<QLineEdit*>(entry))
        e->selectAll();
    QTest::keyClicks(entry, text);
}

} // namespace picktest
