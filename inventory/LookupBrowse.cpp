#include "inventory/LookupBrowse.h"

#include "dictionary/Dictionary.h"
#include "platform/data/RelationManager.h"
#include "platform/data/View.h"
#include "platform/runtime/Levels.h"
#include "platform/ui/Browse.h"
#include "platform/ui/BrowseList.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/SortHeader.h"
#include "resources/Resources.h"
#include "shell/Globals.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <array>

namespace inventory {

using namespace platform;
using namespace platform::ui;

namespace {

// The lists' views of one context: bound to the context's tables the first time a list runs there,
// kept for the life of the context.
struct PickListViews {
    std::array<std::unique_ptr<View>, 5> views;
};

View& viewOf(ThreadContext& ctx, const PickListMember& member) {
    std::unique_ptr<View>& view = ctx.local<PickListViews>().views[static_cast<std::size_t>(member.list)];
    if (!view)
        view = std::make_unique<View>(dictionary::tables(ctx).table(member.table));
    return *view;
}

SortFields valueOrder(const PickListMember& member) {
    return {{QString::fromUtf8(member.valueField)}};
}

// Shows the list's status message in the window's status bar while the list has the focus.
class StatusMessage final : public QObject {
public:
    StatusMessage(QStatusBar& bar, QString message) : m_bar(bar), m_message(std::move(message)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusIn)
            m_bar.showMessage(m_message);
        else if (e->type() == QEvent::FocusOut)
            m_bar.clearMessage();
        return false;
    }

private:
    QStatusBar& m_bar;
    QString m_message;
};

} // namespace

// The sort header: a blank order puts the list back in its key order; any other order becomes the
// list's order, with the step locator on its first field.
class LookupBrowse::ListHeader final : public SortHeader {
public:
    explicit ListHeader(LookupBrowse& owner) : m_owner(owner) {}
    void applyOrder(const SortFields& order) override;

private:
    LookupBrowse& m_owner;
};

// The browse of the list: its marks go when the list takes another sort order.
class LookupBrowse::ListBrowse final : public Browse {
public:
    explicit ListBrowse(LookupBrowse& owner) : m_owner(owner) {}

    int setSort(int order, bool force) override {
        const int result = Browse::setSort(order, force);
        if (order != m_lastSortOrder)
            m_owner.m_header->clearSortMarks();
        m_lastSortOrder = order;
        return result;
    }

private:
    LookupBrowse& m_owner;
    int m_lastSortOrder = 0; // 0 when the run starts
};

void LookupBrowse::ListHeader::applyOrder(const SortFields& order) {
    ListBrowse& b = *m_owner.m_browse;
    if (order.isEmpty()) {
        b.restoreSort();
        // A Shift-click hands the key's own fields at once after the blank order, and that order
        // reads the list again around the highlighted row. Reading it here as well would double
        // the cost of the click, and the browse's re-sort would also move the highlight to the
        // first row, so that the row highlighted before the click would be lost.
        const WindowEvent& e = m_owner.currentEvent();
        if (e.number != event::HeaderPressed || !(e.modifiers & Qt::ShiftModifier))
            b.resetSort(true);
        return;
    }
    b.locateAndReset(order, &m_owner.m_locator);
    b.rebindLocator();
}

LookupBrowse::LookupBrowse(ThreadContext& ctx, const PickListMember& member)
    : WindowManager(ctx), m_member(member), m_tables(dictionary::tables(ctx)),
      m_source(viewOf(ctx, member), *m_tables.access(member.table)),
      m_header(std::make_unique<ListHeader>(*this)), m_browse(std::make_unique<ListBrowse>(*this)) {
    QWidget* w = window();
    w->setObjectName(QString::fromUtf8(member.browseProcedure));
    w->setFont(pickListWindowFont());
    w->setWindowTitle(QString::fromUtf8(member.listTitle));
    w->setWindowIcon(kestrovaIcon(QString::fromUtf8(member.icon)));
    const DialogUnits du(w->font());

    auto* list = new BrowseList(w);
    list->setFormat(QString::fromUtf8(member.listFormat));
    list->setStatusTip(QString::fromUtf8(member.statusMessage));
    list->setMinimumWidth(du.x(member.listWidthDu));

    QPushButton* insert = pickListButton(w, "INSERT.ICO", "Insert a Record");
    QPushButton* change = pickListButton(w, member.changeIcon, "Change the Record");
    QPushButton* remove = pickListButton(w, member.deleteIcon, "Delete the Record");
    QPushButton* close = pickListButton(w, "CLOSE.ICO", member.closeTip);
    QPushButton* select = pickListButton(w, member.selectIcon, "Select the Record");

    // The list above; under it Insert, Change and Delete at the left, Select in the middle and
    // Close at the right; the status bar at the foot.
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(du.x(4), du.y(4), du.x(4), 0);
    layout->setSpacing(du.y(3));
    layout->addWidget(list, 1);
    auto* row = new QGridLayout;
    row->setHorizontalSpacing(du.x(2));
    auto* left = new QHBoxLayout;
    left->setSpacing(du.x(2));
    left->addWidget(insert);
    left->addWidget(change);
    left->addWidget(remove);
    left->addStretch(1);
    row->addLayout(left, 0, 0);
    row->addWidget(select, 0, 1, Qt::AlignCenter);
    row->addWidget(close, 0, 2, Qt::AlignRight);
    row->setColumnStretch(0, 1);
    row->setColumnStretch(2, 1);
    layout->addLayout(row);
    m_status = new QStatusBar(w);
    m_status->setObjectName(QStringLiteral("?STATUSBAR"));
    m_status->setSizeGripEnabled(true);
    layout->addWidget(m_status);
    if (!list->statusTip().isEmpty()) {
        m_focusWatch = std::make_unique<StatusMessage>(*m_status, list->statusTip());
        list->installEventFilter(m_focusWatch.get());
    }

    addControl(List, list, QStringLiteral("?BROWSE:1"));
    addControl(Insert, insert, QStringLiteral("?INSERT:3"));
    addControl(Change, change, QStringLiteral("?CHANGE:3"));
    addControl(Delete, remove, QStringLiteral("?DELETE:3"));
    addControl(Close, close, QStringLiteral("?CLOSE"));
    addControl(Select, select, QStringLiteral("?SELECT"));
    setInitialSize(member.listWidthDu + 16, 200);
}

LookupBrowse::~LookupBrowse() {
    kill();
    if (m_focusWatch)
        if (BrowseList* l = list())
            l->removeEventFilter(m_focusWatch.get());
}

void LookupBrowse::procedure(ThreadContext& ctx, const PickListMember& member) {
    WindowManager::runProcedure(std::make_unique<LookupBrowse>(ctx, member));
}

BrowseList* LookupBrowse::list() const {
    return controlAs<BrowseList>(List);
}

int LookupBrowse::init() {
    AppErrors.setProcedureName(QString::fromUtf8(m_member.browseProcedure));
    REQUEST = context().ThreadRequest;
    const int level = WindowManager::init();
    if (level != level::Benign)
        return level;
    FIRSTFIELD = List;
    VCRREQUEST = &context().ThreadVCRRequest;
    ERRORS = &AppErrors;
    context().ThreadRequest = 0;
    context().ThreadResponse = 0;
    TRANSLATOR = &AppTranslator;
    // Close completes a maintenance run; in select mode it gives up the choice.
    addButtonAction(Close, REQUEST == request::Select ? response::Cancelled : response::Completed);
    m_tables.relate(m_member.table)->open();
    FILESOPENED = true;

    ListBrowse& b = *m_browse;
    b.SelectControl = Select;
    b.HideSelect = true;
    b.USEPOPUP = true;
    b.EDITVIAPOPUP = true;
    b.USEWAITCURSOR = true;
    b.init(List, m_source, *this); // select mode when REQUEST is select
    b.InsertControl = Insert;
    b.ChangeControl = Change;
    b.DeleteControl = Delete;
    open();

    b.setPopupTranslator(&AppTranslator);
    b.setFileLoaded(true);
    const QString value = QString::fromUtf8(m_member.valueField);
    b.addSortOrder(QString::fromUtf8(m_member.key), valueOrder(m_member));
    b.setLocator(&m_locator, value);
    b.addField(value);
    b.AskProcedure = FormProcedure;
    setAlerts();
    m_header->init(*this, b, List, valueOrder(m_member));
    m_header->setLocator(&m_locator);
    m_header->USESORTCOLORS = false;
    return level::Benign;
}

int LookupBrowse::kill() {
    if (const int level = WindowManager::kill())
        return level;
    if (FILESOPENED) {
        m_tables.relate(m_member.table)->close();
        FILESOPENED = false;
        m_header->kill();
    }
    AppErrors.popProcedureName();
    return level::Benign;
}

int LookupBrowse::runChild(int procedure, int request) {
    WindowManager::runChild(procedure, request);
    return callProcedure(m_member.form, request);
}

int LookupBrowse::takeEvent() {
    if (m_header->takeEvents())
        return level::Notify;
    return WindowManager::takeEvent();
}

void LookupBrowse::setAlerts() {
    WindowManager::setAlerts();
    m_header->setAlerts();
}

} // namespace inventory
