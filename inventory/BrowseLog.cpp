/*
 * Shows the log items in a browse window and switches the list between key order and a ranked
 * search. BrowseLog makes the window over a view kept per context; its init opens the table,
 * registers the two sort orders and binds the search entry. An accepted button reaches
 * takeAccepted, which copies the entry into searchText and calls resetSort; that reads the
 * accepted control and FuzzySearchOn to pick the order, and fillPage then stripes the rows. Export
 * reads the same view, so the source hands its state over first.
 */
#include "inventory/BrowseLog.h"
#include "inventory/LogSearch.h"
#include "inventory/WindowLook.h"

#include "dictionary/Dictionary.h"
#include "inventory/ExportLogToExcel.h"
#include "inventory/PrintLog.h"
#include "inventory/UpdateLog.h"
#include "platform/data/FileManager.h"
#include "platform/data/RelationManager.h"
#include "platform/data/View.h"
#include "platform/runtime/Levels.h"
#include "platform/ui/Browse.h"
#include "platform/ui/BrowseList.h"
#include "platform/ui/DataAdapters.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/SortHeader.h"
#include "platform/ui/StepLocator.h"
#include "platform/ui/WindowManager.h"
#include "resources/Resources.h"
#include "shell/Globals.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

using platform::ThreadContext;
using platform::View;
using platform::ui::Browse;
using platform::ui::PageRequest;
using platform::ui::SortFields;
using platform::ui::WindowManager;

using inventory::isBlank;
using inventory::kBestMatch;
using inventory::kFuzzyFilter;
using inventory::LogSource;

namespace {

namespace level = platform::level;
namespace response = platform::response;

// The control numbers, in window order.
namespace ctl {
// These numbers tie three places together: addControl registers a widget under its number,
// browse.init and the InsertControl group refer to it, and accepted() is compared with it.
constexpr int Browse = 1;
constexpr int Insert = 2;
constexpr int Change = 3;
constexpr int Delete = 4;
constexpr int Close = 5;
constexpr int ExportToExcel = 6;
constexpr int FuzzyGroup = 7;
constexpr int FuzzyQuery = 8;
constexpr int FuzzyGo = 9;
constexpr int FuzzyClear = 10;
constexpr int Print = 11;
} // namespace ctl

const QString kProcedure = QStringLiteral("BrowseLog");
// The nine headings stand in the same order as the first nine addField calls in init; moving a
// column means changing both, and kColumns too if the number of columns changes.
const QString kListFormat = QStringLiteral(
    "67L(2)|M*HB(00DEC4B0H)~Type~@s80@76L(2)|M*~Make / Manufacturer~@s80@89L(2)|M*~Model~@s80@"
    "62L(2)|M*~Color~@s40@60L(2)|M*~Size / Caliber~@s60@87L(2)|M*~Store Purchased~@s80@"
    "120L(2)|M*~Owner Applied Identifiers~@s100@87L(2)|M*~Serial~@s20@64R(2)|M*~Price~L(2)@n-14.2@");
constexpr int kColumns = 9;
// Limits the search text twice: as the entry's maximum length, and again when the bound value is
// stored in searchText.
constexpr int kSearchTextSize = 255;
const QString kKey = QStringLiteral("LOG:LOG_ID");
const QString kKeyField = QStringLiteral("LOG:ID");

// The stripes of the even places of the page.
constexpr platform::ui::CellColors kStripe{-1, 13555644, 16777215, -1};

// --- the window

ThreadContext::Procedure itemFormOf(ThreadContext& ctx) {
    if (const ThreadContext::Procedure& stand_in = browseLogWatch(ctx).itemForm)
        return stand_in;
    return UpdateLog;
}

// The sizes come from the parent's font, so that font must be set before the button is made.
// Auto-default is off so that Enter in a dialog does not press whichever button is near the focus.
QPushButton* iconButton(QWidget* parent, const QString& icon, const QString& tip) {
    auto* b = new QPushButton(parent);
    b->setIcon(kestrovaIcon(icon));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    const platform::ui::DialogUnits du(parent->font());
    b->setFixedSize(du.size(22, 20));
    // Both sides use the vertical unit, which keeps the icon square whatever the font's
    // proportions.
    b->setIconSize(QSize(du.y(12), du.y(12)));
    return b;
}

// Has no fixed size, unlike iconButton, so the button can grow when its text is translated.
QPushButton* textButton(QWidget* parent, const QString& text, const QString& icon, const QString& tip) {
    auto* b = new QPushButton(kestrovaIcon(icon), text, parent);
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

// Shows the list's status text in the window's status bar while the list has the focus. The text is
// read when the list takes the focus, so that it is the translated one.
class StatusText final : public QObject {
public:
    // Keeps references only: the bar and the list must both exist for as long as events are
    // filtered.
    StatusText(QStatusBar& bar, QWidget& list) : m_bar(bar), m_list(list) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusIn)
            m_bar.showMessage(m_list.statusTip());
        else if (e->type() == QEvent::FocusOut)
            m_bar.clearMessage();
        // The event is only observed; returning true would keep the focus change from the list
        // itself.
        return false;
    }

private:
    QStatusBar& m_bar;
    QWidget& m_list;
};

// The browse and the header hold a reference to the window, while the window holds both by value
// and needs their full types. Hence this declaration first, and their method bodies after the
// window class.
class BrowseLogWindow;

// Adds the search to the plain browse: which order applies, where a refill starts, the stripes,
// and what happens to the list after an item form returns.
class LogBrowse final : public Browse {
public:
    explicit LogBrowse(BrowseLogWindow& owner) : m_owner(owner) {}

    int setSort(int order, bool force) override;
    int resetSort(bool force) override;
    void fillPage(const PageRequest& request) override;
    void afterUpdate(int request, int response) override;

private:
    BrowseLogWindow& m_owner;
    // The next refill that would start at the first row is read around the highlighted row instead.
    bool m_keepPlace = false;
};

class LogHeader final : public platform::ui::SortHeader {
public:
    explicit LogHeader(BrowseLogWindow& owner) : m_owner(owner) {}
    void applyOrder(const SortFields& order) override;

private:
    BrowseLogWindow& m_owner;
};

// Owns the search state, the source, the header and the browse of one run. The constructor only
// builds and registers widgets; data is attached in init.
class BrowseLogWindow final : public WindowManager {
public:
    BrowseLogWindow(ThreadContext& ctx, View& view);
    ~BrowseLogWindow() override;

    int init() override;
    int kill() override;
    int runChild(int procedure, int request) override;
    void setAlerts() override;
    int takeEvent() override;
    int takeAccepted() override;

    // The search state of the run.
    QString searchText; // "FuzzyQuery8": the entry's value
    // The number addSortOrder gave the ranked order in init; setSort takes it to switch the list
    // to the search.
    int searchOrder = 0;
    // The order of the latest setSort call, 0 before the first. It is a byte, so order numbers
    // must stay within 255 for the comparison in setSort to hold.
    std::uint8_t lastSortOrder = 0;

    // Members are constructed in the order declared: source is built from tables and searchText,
    // so both must stay above it.
    dictionary::Tables& tables;
    View& view;
    LogSource source;
    LogHeader header;
    LogBrowse browse;
    platform::ui::StepLocator locator;

private:
    // installEventFilter does not take ownership, so the window keeps the filter alive here.
    std::unique_ptr<StatusText> m_statusText;
};

// Heading marks are dropped only when the order number changes: going from 1 to searchOrder clears
// them, while sorting by 1 again leaves them.
int LogBrowse::setSort(int order, bool force) {
    const int result = Browse::setSort(order, force);
    if (order != m_owner.lastSortOrder)
        m_owner.header.clearSortMarks();
    m_owner.lastSortOrder = static_cast<std::uint8_t>(order);
    return result;
}

// Decides from the accepted control first, then from FuzzySearchOn. Search with text turns the
// flag on and returns at once; Clear turns it off and empties the text; anything else keeps the
// flag. So a blank Search during a search stays in the search order, and with the flag off the
// list goes to order 1.
int LogBrowse::resetSort(bool force) {
    const int control = m_owner.accepted();
    if (control == ctl::FuzzyGo) {
        if (!isBlank(m_owner.searchText)) {
            FuzzySearchOn = 1;
            return setSort(m_owner.searchOrder, force);
        }
        // An empty Search in item-number order changes nothing: the list is read again where it is.
        if (FuzzySearchOn == 0 && sortOrder() == 1)
            m_keepPlace = true;
    } else if (control == ctl::FuzzyClear) {
        FuzzySearchOn = 0;
        m_owner.searchText.clear();
    }
    int result = 0;
    if (FuzzySearchOn == 1)
        // A list opened during a search starts in the search order, which it has not taken yet.
        result = sortOrder() ? Browse::resetSort(force) : setSort(m_owner.searchOrder, force);
    else
        result = setSort(1, force);
    // The wish to keep the place covers only the refill made by the setSort above; left set, it
    // would hold later refills away from the first row.
    m_keepPlace = false;
    return result;
}

// A request for the first page becomes one around the highlighted row only when m_keepPlace is set
// and a position is known. The row keeps its place in the page; a negative highlight counts as 0.
void LogBrowse::fillPage(const PageRequest& request) {
    if (m_keepPlace && request.kind == PageRequest::Kind::First && !highlightedPosition().isEmpty()) {
        PageRequest around;
        around.kind = PageRequest::Kind::Around;
        around.position = highlightedPosition();
        around.index = std::max(0, highlighted());
        Browse::fillPage(around);
    } else {
        Browse::fillPage(request);
    }
    // Stripes by the place in the page, not by the item: the first row of the page is never coloured.
    for (int i = 0; i < records(); ++i) {
        // The row is changed as a local copy, so it has to be put back. With i = 0, (i + 1) % 2 is
        // 1 and the cells get default colours; with i = 1 it is 0 and they get kStripe. Defaults
        // are written too, so that no row keeps an earlier stripe.
        platform::ui::BrowseRow row = get(i);
        for (int c = 0; c < kColumns && c < row.colors.size(); ++c)
            row.colors[c] = (i + 1) % 2 ? platform::ui::CellColors{} : kStripe;
        put(i, row);
    }
}

void LogBrowse::afterUpdate(int request, int response) {
    LogSource& source = m_owner.source;
    // Comes first because the test below asks the source whether the changed item is listed.
    source.refresh();
    // A new item that the search does not list: the list stays on the row it showed highlighted
    // (the browse would look for the new one and end on the last row).
    if (request == platform::request::Insert && response == response::Completed && source.ranked() &&
        !source.fetch(source.positionOfRecord())) {
        Browse::afterUpdate(request, response::Cancelled);
        return;
    }
    Browse::afterUpdate(request, response);
}

// An empty order means that no heading order is left: the browse's own sort is restored and
// resetSort picks key or search order again. Otherwise the list is reset to the heading's order,
// and the locator is bound anew after that.
void LogHeader::applyOrder(const SortFields& order) {
    if (order.isEmpty()) {
        m_owner.browse.restoreSort();
        m_owner.browse.resetSort(true);
        return;
    }
    m_owner.browse.locateAndReset(order, &m_owner.locator);
    m_owner.browse.rebindLocator();
}

BrowseLogWindow::BrowseLogWindow(ThreadContext& ctx, View& v)
    : WindowManager(ctx), tables(dictionary::tables(ctx)), view(v),
      source(v, *tables.Access_LogData, searchText, browseLogWatch(ctx).search), header(*this),
      browse(*this) {
    QWidget* w = window();
    w->setObjectName(kProcedure);
    w->setWindowTitle(QStringLiteral("Inventory Log"));
    w->setWindowIcon(kestrovaIcon(QStringLiteral("Icons\\delivery-list.ico")));
    w->setFont(inventoryWindowFont());
    // Taken after setFont, since all margins and spacings below are measured in units of this
    // font.
    const platform::ui::DialogUnits du(w->font());

    auto* list = new platform::ui::BrowseList(w);
    list->setFormat(kListFormat);
    list->setStatusTip(QStringLiteral("Browsing the Log file"));

    QPushButton* insert = iconButton(w, QStringLiteral("INSERT.ICO"), QStringLiteral("Insert a Record"));
    QPushButton* change = iconButton(w, QStringLiteral("CHANGE.ICO"), QStringLiteral("Change the Record"));
    QPushButton* remove = iconButton(w, QStringLiteral("DELETE.ICO"), QStringLiteral("Delete the Record"));
    QPushButton* close = iconButton(w, QStringLiteral("CLOSE.ICO"), QStringLiteral("Close Window"));
    QPushButton* exportButton =
        iconButton(w, QStringLiteral("Icons\\export-to-excel.ico"), QStringLiteral("Export List to Excel"));

    auto* group = new QGroupBox(QStringLiteral("Enter Search Options"), w);
    auto* query = new QLineEdit(group);
    query->setMaxLength(kSearchTextSize);
    query->setToolTip(QStringLiteral("Enter search criteria - partials are okay."));
    query->setMinimumWidth(du.x(150));
    QPushButton* go = textButton(group, QStringLiteral("&Search"), QStringLiteral("Icons\\filter_2.ico"),
                                 QStringLiteral("Click to search log"));
    QPushButton* clear = textButton(group, QStringLiteral("&Clear"), QStringLiteral("Icons\\filter.ico"),
                                    QStringLiteral("Clear search criteria"));
    // Enter in the entry searches, as the Search button does.
    QObject::connect(query, &QLineEdit::returnPressed, go, &QPushButton::click);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->setContentsMargins(du.x(4), du.y(2), du.x(4), du.y(3));
    groupLayout->setSpacing(du.x(3));
    groupLayout->addWidget(query, 1);
    groupLayout->addWidget(go);
    groupLayout->addWidget(clear);

    QPushButton* print = iconButton(w, QStringLiteral("Icons\\printer.ico"), QStringLiteral("Print List"));

    // The list above; under it the search group at the left, then the record buttons, print and
    // export, and Close at the right; the status bar at the foot.
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(du.x(4), du.y(4), du.x(4), 0);
    layout->setSpacing(du.y(3));
    // The stretch of 1 gives the list the spare height when the window grows; the row below keeps
    // its own.
    layout->addWidget(list, 1);
    auto* row = new QHBoxLayout;
    row->setSpacing(du.x(2));
    row->addWidget(group, 0, Qt::AlignBottom);
    // Takes up the spare width, which holds the search group at the left and pushes the buttons to
    // the right.
    row->addStretch(1);
    for (QPushButton* b : {insert, change, remove})
        row->addWidget(b, 0, Qt::AlignBottom);
    row->addSpacing(du.x(6));
    row->addWidget(print, 0, Qt::AlignBottom);
    row->addWidget(exportButton, 0, Qt::AlignBottom);
    row->addSpacing(du.x(6));
    row->addWidget(close, 0, Qt::AlignBottom);
    layout->addLayout(row);
    auto* status = new QStatusBar(w);
    status->setObjectName(QStringLiteral("?STATUSBAR"));
    layout->addWidget(status);
    m_statusText = std::make_unique<StatusText>(*status, *list);
    list->installEventFilter(m_statusText.get());

    addControl(ctl::Browse, list, QStringLiteral("?BROWSE:1"));
    addControl(ctl::Insert, insert, QStringLiteral("?INSERT:3"));
    addControl(ctl::Change, change, QStringLiteral("?CHANGE:3"));
    addControl(ctl::Delete, remove, QStringLiteral("?DELETE:3"));
    addControl(ctl::Close, close, QStringLiteral("?CLOSE"));
    addControl(ctl::ExportToExcel, exportButton, QStringLiteral("?EXPORTTOEXCEL"));
    addControl(ctl::FuzzyGroup, group, QStringLiteral("?FUZZYGROUP:2"));
    addControl(ctl::FuzzyQuery, query, QStringLiteral("?FUZZYQUERY:2"));
    addControl(ctl::FuzzyGo, go, QStringLiteral("?FUZZYGO:3"));
    addControl(ctl::FuzzyClear, clear, QStringLiteral("?FUZZYCLEAR:3"));
    addControl(ctl::Print, print, QStringLiteral("?BUTTON:PRINT"));

    // The columns' own width, the list's frame and its scroll bar.
    setInitialSize(730, 300);

    browse.USEPOPUP = true;
    browse.EDITVIAPOPUP = true;
    browse.USEWAITCURSOR = true;
}

// Within a destructor the call binds to this class's kill, and the members it uses still exist at
// this point.
BrowseLogWindow::~BrowseLogWindow() {
    kill();
}

int BrowseLogWindow::init() {
    AppErrors.setProcedureName(kProcedure);
    // Must be read before ThreadRequest is set to 0 below, or the window would lose the request it
    // was started with.
    REQUEST = context().ThreadRequest;
    if (const int l = WindowManager::init())
        return l;
    FIRSTFIELD = ctl::Browse;
    VCRREQUEST = &context().ThreadVCRRequest;
    ERRORS = &AppErrors;
    context().ThreadRequest = 0;
    context().ThreadResponse = 0;
    TRANSLATOR = &AppTranslator;
    addButtonAction(ctl::Close, response::Completed);
    // A failed open has been reported by the table layer; the window opens all the same.
    tables.Relate_LogData->setOpenRelated();
    tables.Relate_LogData->open();
    FILESOPENED = true;
    browse.init(ctl::Browse, source, *this);
    browse.InsertControl = ctl::Insert;
    browse.ChangeControl = ctl::Change;
    browse.DeleteControl = ctl::Delete;
    open();
    AppTranslator.TranslateWholeWindow(*window());
    browse.setPopupTranslator(&AppTranslator);
    // Must be the first order added: resetSort relies on the key order being number 1.
    browse.addSortOrder(kKey, {{kKeyField}});
    browse.setLocator(&locator, kKeyField);
    // The first nine fields follow the columns of kListFormat; LOG:ID comes last and has no
    // column.
    for (const char* f : {"LOG:TYPE", "LOG:MAKE", "LOG:MODEL", "LOG:COLOR", "LOG:CALIBER", "LOG:BOUGHTWHERE",
                          "LOG:OWNERAPPLIEDINDENTIFIERS", "LOG:SERIAL", "LOG:PRICE", "LOG:ID"})
        browse.addField(QString::fromLatin1(f));
    // Joins the entry and searchText in both directions; controlsToRecord stores through the
    // second function and display shows through the first.
    bind(
        ctl::FuzzyQuery, [this] { return QVariant(searchText); },
        [this](const QVariant& v) { searchText = v.toString().left(kSearchTextSize); });
    // The ranked order has no key. The sort expression and filter set next belong to it, so these
    // calls must stay together and after the key order.
    searchOrder = browse.addSortOrder();
    browse.addOrder({{kBestMatch}});
    browse.setFilter(kFuzzyFilter);
    browse.AskProcedure = 1;
    setAlerts();
    header.init(*this, browse, ctl::Browse, {{kKeyField}});
    header.setLocator(&locator);
    header.USESORTCOLORS = false;
    // Published at the end of init, so a caller that finds a browse here finds one already set up.
    browseLogWatch(context()).browse = &browse;
    browseLogWatch(context()).view = &view;
    return level::Benign;
}

// Undoes init. A nonzero level from the base ends it early, leaving the rest undone.
int BrowseLogWindow::kill() {
    if (const int l = WindowManager::kill())
        return l;
    if (FILESOPENED) {
        tables.Relate_LogData->close();
        header.kill();
    }
    AppErrors.popProcedureName();
    source.leaveSearch();
    // The watch belongs to the context and the browse to this window; without the reset a caller
    // would be left with a dangling pointer.
    browseLogWatch(context()).browse = nullptr;
    browseLogWatch(context()).view = nullptr;
    return level::Benign;
}

// The procedure number does not choose the form: Insert, Change and Delete all run the same one,
// told apart by request. The result returned is the form's, not the base's.
int BrowseLogWindow::runChild(int procedure, int request) {
    WindowManager::runChild(procedure, request);
    return callProcedure(itemFormOf(context()), request);
}

void BrowseLogWindow::setAlerts() {
    WindowManager::setAlerts();
    header.setAlerts();
}

// The header sees each event first; one it has taken is not passed on to the base.
int BrowseLogWindow::takeEvent() {
    if (header.takeEvents())
        return level::Notify;
    return WindowManager::takeEvent();
}

// The base handles the control first and its level is what is returned, whatever the buttons below
// do.
int BrowseLogWindow::takeAccepted() {
    const int l = WindowManager::takeAccepted();
    switch (accepted()) {
    case ctl::ExportToExcel:
        // The export reads the view directly and knows nothing of the source, so the source must
        // hand over before the call for the rows to match the list.
        source.handToView();
        ExportLogToExcel(context(), view);
        break;
    case ctl::FuzzyGo:
    case ctl::FuzzyClear:
        // The search text takes what the entry shows, also when the entry itself was not accepted.
        controlsToRecord();
        // Tells Search from Clear through accepted(). For Clear it empties the text just taken
        // from the entry, and the display below then blanks the entry.
        browse.resetSort(true);
        display(ctl::FuzzyQuery);
        break;
    case ctl::Print:
        controlsToRecord();
        PrintLog(context());
        reset(false);
        break;
    default:
        break;
    }
    return l;
}

// The view exists once per context and outlives the windows run there.
struct BrowseLogThread {
    std::unique_ptr<View> view;
};

} // namespace

BrowseLogWatch& browseLogWatch(ThreadContext& ctx) {
    return ctx.local<BrowseLogWatch>();
}

// The view is made on the first run in a context and used again by later ones. The window only
// refers to it, while runProcedure takes ownership of the window.
void BrowseLog(ThreadContext& ctx) {
    BrowseLogThread& thread = ctx.local<BrowseLogThread>();
    if (!thread.view)
        thread.view = std::make_unique<View>(dictionary::tables(ctx).LogData);
    WindowManager::runProcedure(std::make_unique<BrowseLogWindow>(ctx, *thread.view));
}
