/*
 * Shows the rows of a BrowseSource in a list control and runs the insert, change, delete and
 * select actions on them. User moves, sort changes and finished updates become a PageRequest for
 * fill(), which reads the rows, settles which one is highlighted and then brings the selection,
 * the thumb and the buttons into line. A page-loaded list holds one page and remembers whether
 * rows lie beyond either end; a file-loaded list holds every row read and rearranges them where it
 * can. The highlight is kept both as a place in the list and as a position in the source, so it
 * can be found again when rows move. init() must have found the list and its model before a fill
 * has any effect.
 */
#include "platform/ui/Browse.h"

#include "platform/runtime/Dialogs.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/StepLocator.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>

namespace platform::ui {
namespace {

// A browse's own event: rows were left out of the list (fill()).
constexpr int kRowsLeftOutEvent = 0x4b01;

// These are the ids of the popup's items; showPopup() uses them to set the items' state and to
// tell which one was chosen.
const QString kInsert = QStringLiteral("Insert");
const QString kChange = QStringLiteral("Change");
const QString kDelete = QStringLiteral("Delete");
const QString kSelect = QStringLiteral("Select");

using Direction = BrowseSource::Direction;

// The full name is tried against every entry before prefixes are ignored, so an exact match later
// in the list wins over a bare one before it: in {"A:Id", "B:Id"} the name "B:Id" gives 1, not 0,
// while "id" gives 0. A name without a colon is its own bare form, as indexOf() gives -1 and mid()
// then starts at 0.
int fieldIndexIn(const QStringList& names, const QString& name) {
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    const auto bare = [](const QString& s) { return s.mid(s.indexOf(QLatin1Char(':')) + 1); };
    for (int i = 0; i < names.size(); ++i)
        if (bare(names[i]).compare(bare(name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

// m_connections is the context object of the selection signal's connection, so Qt drops that
// connection when the object is destroyed with the browse.
Browse::Browse() : m_connections(std::make_unique<QObject>()) {
    m_popup.addItem(QStringLiteral("&Insert"), kInsert);
    m_popup.addItem(QStringLiteral("&Change"), kChange);
    m_popup.addItem(QStringLiteral("&Delete"), kDelete);
    m_popup.addItem(QStringLiteral("&Select"), kSelect);
}

Browse::~Browse() {
    if (m_window)
        m_window->removeItem(this);
    // The callbacks capture this browse, and a list that outlives it must not call them any more.
    if (m_list) {
        m_list->onMove = nullptr;
        m_list->onScroll = nullptr;
        m_list->onThumb = nullptr;
        m_list->onCharacter = nullptr;
        m_list->onContextMenu = nullptr;
        m_list->onResized = nullptr;
    }
}

void Browse::init(int listControl, BrowseSource& source, WindowManager& window) {
    m_window = &window;
    m_source = &source;
    m_listControl = listControl;
    m_list = qobject_cast<BrowseList*>(window.widget(listControl));
    // Without a list no model is set and the browse is not added to the window's items; fill()
    // then returns before reading anything.
    if (!m_list) {
        qWarning("Browse::init: control %d is not a BrowseList", listControl);
        return;
    }
    m_model = m_list->browseModel();
    m_model->setFields(m_fields);
    // A lookup saves the caller's record before browsing loads others over it; kill() puts it back
    // when no row is chosen.
    m_selectMode = window.REQUEST == request::Select;
    if (m_selectMode)
        m_savedRecord = source.saveRecord();
    m_list->setPageLoaded(!m_fileLoaded);
    // The list's callbacks come from Qt on the main stack; they run on the window's fiber, where a
    // message of the table layer can wait for its answer.
    m_list->onMove = [this](BrowseList::Move m) { m_window->onFiber([this, m] { move(m); }); };
    m_list->onScroll = [this](int lines) { m_window->onFiber([this, lines] { scrollLines(lines); }); };
    // The two ends of the bar ask for the real first or last page; only places in between are left
    // to the source's estimate.
    m_list->onThumb = [this](double f) {
        m_window->onFiber([this, f] {
            PageRequest r;
            r.kind = f <= 0   ? PageRequest::Kind::First
                     : f >= 1 ? PageRequest::Kind::Last
                              : PageRequest::Kind::Near;
            r.fraction = f;
            fill(r);
        });
    };
    m_list->onCharacter = [this](const QString& text) {
        m_window->onFiber([this, text] { character(text); });
    };
    m_list->onContextMenu = [this](const QPoint& at) { m_window->onFiber([this, at] { showPopup(at); }); };
    m_list->onResized = [this] { m_window->onFiber([this] { resized(); }); };
    QObject::connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, m_connections.get(),
                     [this](const QModelIndex& now) {
                         // Selection changes made while a fill or applyHighlight() is at work are
                         // the browse's own and must not come back as moves of the user.
                         if (m_filling || !now.isValid())
                             return;
                         // The row number is taken out now because the index belongs to the model
                         // as it stands, and the rows may be replaced before the fiber runs.
                         const int row = now.row();
                         m_window->onFiber([this, row] { setHighlight(row); });
                     });
    window.addItem(this);
}

void Browse::setFileLoaded(bool on) {
    // Before init() only the flag is kept; init() then hands it to the list.
    m_fileLoaded = on;
    if (m_list)
        m_list->setPageLoaded(!on);
}

void Browse::addField(const QString& name) {
    m_fields.append(name);
    // Emptying the column map makes its size differ from the field count, which is how toRow()
    // knows to build it again.
    m_sourceIndex.clear();
    if (m_model)
        m_model->setFields(m_fields);
}

QString Browse::fieldOfColumn(int column) const {
    return m_fields.value(column);
}

// --- sort orders

int Browse::addSortOrder(const QString& key, const SortFields& keyFields) {
    SortOrder order;
    order.order.key = key;
    order.order.fields = keyFields;
    m_orders.push_back(order);
    // Orders are numbered from 1, so the new size is the number of the order just added; 0 can
    // then stand for no order.
    return int(m_orders.size());
}

int Browse::addSortOrder() {
    m_orders.push_back({});
    return int(m_orders.size());
}

// Like setFilter() and setLocator(), this changes the order added last, and first adds an empty
// one when there is none.
void Browse::addOrder(const SortFields& fields) {
    if (m_orders.empty())
        addSortOrder();
    m_orders.back().order.fields = fields;
}

void Browse::setFilter(const QString& name) {
    if (m_orders.empty())
        addSortOrder();
    m_orders.back().order.filter = name;
}

void Browse::setLocator(StepLocator* locator, const QString& field) {
    if (m_orders.empty())
        addSortOrder();
    m_orders.back().locator = locator;
    m_orders.back().locatorField = field;
}

ListOrder Browse::orderOf(int sortOrder) const {
    if (sortOrder < 1 || sortOrder > sortOrders())
        return {};
    return m_orders[std::size_t(sortOrder - 1)].order;
}

// Gives null while no valid order is chosen, so callers must check before using it.
Browse::SortOrder* Browse::current() {
    return (m_current >= 1 && m_current <= sortOrders()) ? &m_orders[std::size_t(m_current - 1)] : nullptr;
}

const Browse::SortOrder* Browse::current() const {
    return const_cast<Browse*>(this)->current();
}

// Returns 1 when the list was filled again and 0 when nothing was done, either because the number
// is out of range or because that order already stands and force is off.
int Browse::setSort(int order, bool force) {
    if (!m_source || order < 1 || order > sortOrders())
        return 0;
    if (order == m_current && !force && m_filled)
        return 0;
    m_current = order;
    m_source->setOrder(current()->order);
    // The rows held by a file-loaded list still stand in the old order; clearing this makes the
    // next fill arrange or read them again.
    m_heldInOrder = false;
    PageRequest r;
    // m_refillAround holds for one call from locateAndReset(), while m_refillAfterRestore waits
    // from restoreSort() until the next re-sort and is used up here.
    const bool around = m_refillAround || m_refillAfterRestore;
    m_refillAfterRestore = false;
    if (around && m_filled && !m_highlightPosition.isEmpty()) {
        r.kind = PageRequest::Kind::Around;
        r.position = m_highlightPosition;
        // The row's place on the page goes along, so the highlighted row stays on the same line
        // while its neighbours change.
        r.index = std::max(0, m_highlight);
    } else if (!m_filled && m_selectMode) {
        // A lookup opens on the value it was given, or on the next one in order.
        r.kind = PageRequest::Kind::From;
        r.values = m_source->recordOrderValues();
    }
    // Set only after the tests above, which need to tell the first fill from later ones.
    m_filled = true;
    fill(r);
    return 1;
}

int Browse::resetSort(bool force) {
    // Before any order has been chosen, the first one is used.
    return setSort(m_current ? m_current : 1, force);
}

void Browse::locateAndReset(const SortFields& fields, StepLocator* locator) {
    SortOrder* so = current();
    if (!so)
        return;
    // Only the first call saves the order. Sorting by A and then by B still lets restoreSort()
    // return to what stood before A.
    if (!m_kept)
        m_kept = Kept{so->order.key, so->order.fields, so->locator, so->locatorField};
    so->order.key.clear();
    so->order.fields = fields;
    // A null locator leaves the present one in place. Its field is not changed here;
    // rebindLocator() moves it to the first sort field.
    if (locator)
        so->locator = locator;
    // The flag is up only during this setSort(), so that the new order is filled around the
    // highlighted row. Force is needed because the order's number stays the same.
    m_refillAround = true;
    setSort(m_current, true);
    m_refillAround = false;
}

void Browse::restoreSort() {
    SortOrder* so = current();
    if (!so || !m_kept)
        return;
    so->order.key = m_kept->key;
    so->order.fields = m_kept->fields;
    so->locator = m_kept->locator;
    so->locatorField = m_kept->locatorField;
    // With the saved copy gone, the next locateAndReset() saves the order afresh.
    m_kept.reset();
    // The order put back applies at the next re-sort, which keeps the highlighted row as every
    // change of order does.
    m_refillAfterRestore = true;
}

void Browse::rebindLocator() {
    if (SortOrder* so = current(); so && !so->order.fields.isEmpty())
        so->locatorField = so->order.fields.first().field;
}

QString Browse::locatorField() const {
    const SortOrder* so = current();
    return so ? so->locatorField : QString();
}

// Gives the direction of the locator's field within the sort fields; a field that is not among
// them counts as ascending.
bool Browse::locatorDescending() const {
    const SortOrder* so = current();
    if (!so)
        return false;
    for (const SortField& f : so->order.fields)
        if (f.field.compare(so->locatorField, Qt::CaseInsensitive) == 0)
            return f.descending;
    return false;
}

// --- filling

int Browse::pageSize() const {
    return m_list ? m_list->visibleRows() : 1;
}

BrowseRow Browse::toRow(const SourceRow& row) const {
    // The map from list columns to source fields is built on first use and kept for later rows. A
    // column whose name the source does not know gets -1 and shows an empty value.
    if (m_sourceIndex.size() != m_fields.size()) {
        auto& index = const_cast<QVector<int>&>(m_sourceIndex);
        index.clear();
        const QStringList names = m_source->fields();
        for (const QString& f : m_fields)
            index.append(fieldIndexIn(names, f));
    }
    BrowseRow out;
    out.values.reserve(m_fields.size());
    for (int i : m_sourceIndex)
        out.values.append(i >= 0 ? row.values.value(i) : QVariant());
    out.colors.resize(m_fields.size());
    out.position = row.position;
    return out;
}

// Each change of the rows shown comes through here. The steps after the read depend on it:
// applyHighlight() needs the new rows and m_highlight, updateThumb() the new first row, and
// updateWindow() the settled highlight.
void Browse::fill(const PageRequest& request) {
    if (!m_source || !m_model)
        return;
    if (USEWAITCURSOR)
        dialogs().setBusy(true);
    // Replacing the model's rows can move the list's current row; the flag keeps that from being
    // taken for a move of the user.
    m_filling = true;
    fillPage(request);
    m_filling = false;
    if (USEWAITCURSOR)
        dialogs().setBusy(false);
    // The flag makes the notice appear once per browse, however many fills leave rows out.
    if (!m_toldLeftOut && m_source->rowsLeftOut() > 0) {
        // Told from the window's own loop, not from inside whatever asked for the fill.
        m_toldLeftOut = true;
        m_window->post(kRowsLeftOutEvent);
    }
    applyHighlight();
    updateThumb();
    updateWindow();
}

void Browse::fillPage(const PageRequest& request) {
    if (m_fileLoaded)
        fillFileLoaded(request);
    else
        fillPageLoaded(request);
}

// Builds one page in a local vector and hands it to the model at the end, so Down, Up and Near can
// still copy the rows shown. Each read asks for one row more than it needs: with a page of 10, an
// eleventh row proves that more follow and is then dropped.
void Browse::fillPageLoaded(const PageRequest& request) {
    const int n = pageSize();
    m_pageRows = n;
    std::vector<BrowseRow> page;
    int hl = 0;

    const auto convert = [this](const std::vector<SourceRow>& rows, std::vector<BrowseRow>& out) {
        for (const SourceRow& r : rows)
            out.push_back(toRow(r));
    };
    const auto first = [&] {
        auto rows = m_source->read({}, Direction::Forward, n + 1);
        m_moreAfter = int(rows.size()) > n;
        rows.resize(std::min<std::size_t>(rows.size(), std::size_t(n)));
        m_moreBefore = false;
        convert(rows, page);
        hl = 0;
    };
    const auto last = [&] {
        // Reading backward gives the row nearest the end first, so the rows are reversed before
        // they are shown. On an empty list hl becomes -1, which the end of the method allows for.
        auto rows = m_source->read({}, Direction::Backward, n + 1);
        m_moreBefore = int(rows.size()) > n;
        rows.resize(std::min<std::size_t>(rows.size(), std::size_t(n)));
        std::reverse(rows.begin(), rows.end());
        m_moreAfter = false;
        convert(rows, page);
        hl = int(page.size()) - 1;
    };
    // The page that holds `anchor` at place k, or as near to it as the ends of the list allow.
    const auto around = [&](const SourceRow& anchor, int k) {
        // With n = 10 and k = 4, up to 4 rows are kept before the anchor and 5 after it. If only 2
        // come before, wantAfter grows to 7, so a shortage above is made up from below.
        k = std::clamp(k, 0, n - 1);
        auto before = m_source->read(anchor.position, Direction::Backward, k + 1);
        m_moreBefore = int(before.size()) > k;
        before.resize(std::min<std::size_t>(before.size(), std::size_t(k)));
        const int wantAfter = n - 1 - int(before.size());
        auto after = m_source->read(anchor.position, Direction::Forward, wantAfter + 1);
        m_moreAfter = int(after.size()) > wantAfter;
        after.resize(std::min<std::size_t>(after.size(), std::size_t(wantAfter)));
        std::vector<SourceRow> rows(before.rbegin(), before.rend());
        hl = int(rows.size());
        rows.push_back(anchor);
        rows.insert(rows.end(), after.begin(), after.end());
        // A shortage below is made up from above. With 4 rows before the anchor and 2 after it
        // there are 7, so 3 more are put in front and the anchor moves from place 4 to place 7.
        if (int(rows.size()) < n && m_moreBefore) {
            const int need = n - int(rows.size());
            auto extra = m_source->read(rows.front().position, Direction::Backward, need + 1);
            m_moreBefore = int(extra.size()) > need;
            extra.resize(std::min<std::size_t>(extra.size(), std::size_t(need)));
            rows.insert(rows.begin(), extra.rbegin(), extra.rend());
            hl += int(extra.size());
        }
        convert(rows, page);
    };
    // Used when the row itself cannot be shown: the next one in order takes its place, and past
    // the end of the list the last page is shown.
    const auto afterPosition = [&](const QVariantList& position, int k) {
        auto next = m_source->read(position, Direction::Forward, 1);
        if (next.empty())
            last();
        else
            around(next.front(), k);
    };

    switch (request.kind) {
    case PageRequest::Kind::First:
        first();
        break;
    case PageRequest::Kind::Last:
        last();
        break;
    case PageRequest::Kind::Around:
        if (request.position.isEmpty())
            first();
        else if (auto anchor = m_source->fetch(request.position))
            around(*anchor, request.index);
        else
            afterPosition(request.position, request.index);
        break;
    // Unlike Around, this does not look for the row itself, because after a delete the list should
    // go on to the row that followed.
    case PageRequest::Kind::After:
        if (request.position.isEmpty())
            first();
        else
            afterPosition(request.position, request.index);
        break;
    case PageRequest::Kind::From: {
        auto from = m_source->readFrom(request.values, 1);
        if (from.empty())
            last();
        else
            around(from.front(), request.index);
        break;
    }
    case PageRequest::Kind::Down:
    case PageRequest::Kind::Up: {
        // With no rows to extend, a scroll becomes a read of the first page.
        if (m_model->records() == 0) {
            first();
            break;
        }
        const bool down = request.kind == PageRequest::Kind::Down;
        for (int i = 0; i < m_model->records(); ++i)
            page.push_back(m_model->row(i));
        hl = m_highlight;
        const bool more = down ? m_moreAfter : m_moreBefore;
        if (more && request.count > 0) {
            // The reference points into page, so the read must come before page is changed below.
            const QVariantList& from = down ? page.back().position : page.front().position;
            auto rows =
                m_source->read(from, down ? Direction::Forward : Direction::Backward, request.count + 1);
            (down ? m_moreAfter : m_moreBefore) = int(rows.size()) > request.count;
            rows.resize(std::min<std::size_t>(rows.size(), std::size_t(request.count)));
            std::vector<BrowseRow> added;
            convert(rows, added);
            // A full page of 10 that gains 1 row must lose 1 at the other end. Scrolling down, a
            // highlight at place 9 then follows its row to place 8.
            const int drop = std::max(0, int(page.size() + added.size()) - n);
            if (down) {
                page.insert(page.end(), added.begin(), added.end());
                page.erase(page.begin(), page.begin() + drop);
                hl -= drop;
                // The rows just dropped now lie beyond this end, so there are more on that side
                // without asking the source.
                if (drop > 0)
                    m_moreBefore = true;
            } else {
                // Rows read upward come nearest first and go in reversed to stand in list order.
                page.insert(page.begin(), added.rbegin(), added.rend());
                page.resize(page.size() - std::size_t(drop));
                hl += int(added.size());
                if (drop > 0)
                    m_moreAfter = true;
            }
        }
        // A place given in the request replaces the one that followed the row. It may lie past the
        // page, as with the INT_MAX of moveDown(), since the clamp below brings it to the last
        // row.
        if (request.highlight >= 0)
            hl = request.highlight;
        break;
    }
    case PageRequest::Kind::Near: {
        auto rows = m_source->readNear(request.fraction, n + 1);
        if (rows.empty()) {
            // A source that cannot place the thumb: the page stays where it is.
            for (int i = 0; i < m_model->records(); ++i)
                page.push_back(m_model->row(i));
            hl = m_highlight;
            break;
        }
        m_moreAfter = int(rows.size()) > n;
        rows.resize(std::min<std::size_t>(rows.size(), std::size_t(n)));
        // One row is enough here, as only the presence of earlier rows matters.
        m_moreBefore = !m_source->read(rows.front().position, Direction::Backward, 1).empty();
        convert(rows, page);
        hl = 0;
        break;
    }
    }
    // A highlighted row that was scrolled off gives a place outside the page, and the clamp moves
    // the highlight to the nearest edge: -3 becomes 0. An empty page has -1.
    m_highlight = page.empty() ? -1 : std::clamp(hl, 0, int(page.size()) - 1);
    m_model->setRows(std::move(page));
}

// Does the least work that serves the request: rows already shown in order stay, held rows in a
// new order are only rearranged, and the source is read again when neither will do. The place to
// highlight is worked out afterwards.
void Browse::fillFileLoaded(const PageRequest& request) {
    // The rows held are read again only when the data may have changed; a new order puts them in
    // new places.
    const std::optional<QVariant> mark = m_source->changeMark();
    // A source that gives no mark cannot show that its data is unchanged, so its rows are read
    // again at every fill.
    const bool unchanged = mark && m_heldMark && *mark == *m_heldMark;
    // Whether the list shows the rows held, as they stand.
    bool shown = unchanged && std::size_t(m_model->records()) == m_held.rows.size();
    // The row highlighted, while it is the row at the place asked for (the rows' count: none).
    std::size_t highlighted = m_held.rows.size();
    // This must be found before arrange() runs, because the place in m_highlight refers to the old
    // order. rowAt() turns it into a row number that placeOf() can turn back into a place in the
    // new order.
    if (shown && request.kind == PageRequest::Kind::Around && m_highlight >= 0 && m_highlight < records() &&
        !request.position.isEmpty() && m_model->row(m_highlight).position == request.position)
        highlighted = m_held.rowAt(std::size_t(m_highlight));
    bool arranged = false, positionsChanged = false;
    // When the source cannot arrange the held rows itself, the result stays false and the next
    // step reads them in the new order.
    if (unchanged && !m_heldInOrder)
        arranged = m_source->arrange(m_held, positionsChanged);
    if (!unchanged || (!m_heldInOrder && !arranged)) {
        m_held = m_source->readHeld();
        m_heldMark = mark;
        // The row numbers and the rows on show belong to the former read, so neither may be used
        // from here on.
        shown = false;
        highlighted = m_held.rows.size();
    }
    m_heldInOrder = true;
    // All rows are in the list itself, so nothing lies beyond its ends.
    m_moreBefore = m_moreAfter = false;
    const int count = int(m_held.rows.size());
    const auto positionAt = [&](int i) -> const QVariantList& {
        return m_held.rows[m_held.rowAt(std::size_t(i))].position;
    };
    // Reordering keeps the model's rows and moves only their places. Positions are handed over
    // only if arranging changed them; otherwise an empty function leaves them out.
    if (shown && arranged) {
        const std::vector<SourceRow>& rows = m_held.rows;
        m_model->reorder(m_held.places,
                         positionsChanged ? std::function([&rows](std::size_t r) { return rows[r].position; })
                                          : std::function<QVariantList(std::size_t)>());
    } else if (!shown) {
        std::vector<BrowseRow> rows;
        rows.reserve(m_held.rows.size());
        for (const SourceRow& r : m_held.rows)
            rows.push_back(toRow(r));
        m_model->setRows(std::move(rows), m_held.places);
    }

    // The request ends in one of three forms: an anchor position to search for, the last row, or a
    // place already known in hl.
    QVariantList anchor;
    bool toLast = false;
    const auto firstAfter = [&](const QVariantList& position) {
        auto next = m_source->read(position, Direction::Forward, 1);
        if (next.empty())
            toLast = true;
        else
            anchor = next.front().position;
    };
    int hl = 0;
    switch (request.kind) {
    case PageRequest::Kind::First:
        break;
    case PageRequest::Kind::Last:
        toLast = true;
        break;
    case PageRequest::Kind::Around:
        if (request.position.isEmpty())
            break;
        // The row is known from before the rearranging, which saves both the fetch and the search
        // through all rows.
        if (highlighted < m_held.rows.size()) {
            hl = int(m_held.placeOf(highlighted));
            break;
        }
        if (auto row = m_source->fetch(request.position))
            anchor = row->position;
        else
            firstAfter(request.position);
        break;
    case PageRequest::Kind::After:
        if (!request.position.isEmpty())
            firstAfter(request.position);
        break;
    case PageRequest::Kind::From: {
        // The held rows are asked first. A place at or beyond their count means that no row
        // reaches the values, so the last one is taken; without an answer the source is read
        // instead.
        if (const auto at = m_source->firstFrom(m_held, request.values)) {
            if (*at >= m_held.rows.size())
                toLast = true;
            else
                hl = int(*at);
            break;
        }
        auto from = m_source->readFrom(request.values, 1);
        if (from.empty())
            toLast = true;
        else
            anchor = from.front().position;
        break;
    }
    default:
        // The remaining kinds only scroll, which moves no highlight here. The highlighted row is
        // looked up by its position, and its old place serves if it is not found.
        anchor = m_highlightPosition;
        hl = m_highlight;
        break;
    }
    if (toLast)
        hl = count - 1;
    else if (!anchor.isEmpty()) {
        // When no row matches the anchor, hl keeps the value it had before the search.
        for (int i = 0; i < count; ++i)
            if (positionAt(i) == anchor) {
                hl = i;
                break;
            }
    }
    m_highlight = count == 0 ? -1 : std::clamp(hl, 0, count - 1);
    // The count of rows serves as the page size here, as the whole list is one page.
    m_pageRows = count;
}

// Brings the list's selection to m_highlight, first clamping it, since a row number that waited
// for the fiber may no longer exist.
void Browse::applyHighlight() {
    const int n = records();
    m_highlight = n == 0 ? -1 : std::clamp(m_highlight, 0, n - 1);
    m_filling = true;
    if (m_highlight >= 0) {
        const QModelIndex index = m_model->index(m_highlight, 0);
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
        // A file-loaded list is longer than what is visible, so the row must be scrolled into
        // view.
        if (m_fileLoaded)
            m_list->scrollTo(index);
    } else {
        m_list->selectionModel()->clear();
    }
    m_filling = false;
    const QVariantList position = m_highlight >= 0 ? m_model->row(m_highlight).position : QVariantList();
    // Positions are compared, not places: a row that only moved on the page is not loaded again,
    // while another row at the same place is. afterUpdate() empties the old position to force the
    // load.
    if (position != m_highlightPosition) {
        m_highlightPosition = position;
        highlightChanged();
    }
}

void Browse::highlightChanged() {
    // The source's record follows the highlight. On an empty list nothing is loaded, but
    // takeNewSelection() is still called.
    if (!m_highlightPosition.isEmpty())
        m_source->load(m_highlightPosition);
    takeNewSelection();
}

// Sets the page scroll bar from what is known beyond the page, and only asks the source for a
// fraction when rows lie on both sides.
void Browse::updateThumb() {
    if (m_fileLoaded || !m_list)
        return;
    QScrollBar* bar = m_list->pageScrollBar();
    bar->setEnabled(m_moreBefore || m_moreAfter);
    if (!m_moreBefore) {
        m_list->setThumb(0);
    } else if (!m_moreAfter) {
        m_list->setThumb(BrowseList::ThumbRange);
    } else {
        const auto f = m_source->fractionOf(m_model->row(0).position);
        // Neither end: never at an end of the bar, so the user can tell.
        const int value = f ? int(std::lround(*f * BrowseList::ThumbRange)) : BrowseList::ThumbRange / 2;
        m_list->setThumb(std::clamp(value, 1, BrowseList::ThumbRange - 1));
    }
}

void Browse::setHighlight(int index) {
    m_highlight = index;
    applyHighlight();
    updateWindow();
}

QVariant Browse::highlightedValue(const QString& field) const {
    if (!m_model || m_highlight < 0)
        return {};
    const int i = m_model->fieldIndex(field);
    return i < 0 ? QVariant() : m_model->row(m_highlight).values.value(i);
}

// Tells whether there was a next row to go to. On the last row of a page with more below, the page
// moves by one row and the highlight lands on the new last row.
bool Browse::moveDown() {
    if (records() == 0)
        return false;
    if (m_highlight < records() - 1) {
        setHighlight(m_highlight + 1);
        return true;
    }
    if (!m_fileLoaded && m_moreAfter) {
        PageRequest r;
        r.kind = PageRequest::Kind::Down;
        r.count = 1;
        r.highlight = INT_MAX;
        fill(r);
        return true;
    }
    return false;
}

void Browse::locate(const QVariantList& values) {
    PageRequest r;
    r.kind = PageRequest::Kind::From;
    r.values = values;
    // The row found is shown at the line now highlighted, or as near to it as the ends of the list
    // allow.
    r.index = std::max(0, m_highlight);
    fill(r);
}

void Browse::move(BrowseList::Move m) {
    const int n = records();
    PageRequest r;
    switch (m) {
    case BrowseList::Move::LineDown:
        moveDown();
        return;
    case BrowseList::Move::LineUp:
        if (m_highlight > 0)
            setHighlight(m_highlight - 1);
        else if (m_moreBefore) {
            r.kind = PageRequest::Kind::Up;
            r.count = 1;
            r.highlight = 0;
            fill(r);
        }
        return;
    case BrowseList::Move::PageDown:
        // The highlight keeps its line while the rows change beneath it. With no rows left below,
        // the key goes to the last row instead.
        if (m_moreAfter) {
            r.kind = PageRequest::Kind::Down;
            r.count = pageSize();
            r.highlight = m_highlight;
            fill(r);
        } else if (n > 0) {
            setHighlight(n - 1);
        }
        return;
    case BrowseList::Move::PageUp:
        // The mirror of PageDown: one page up on the same line, or the first row when nothing lies
        // above.
        if (m_moreBefore) {
            r.kind = PageRequest::Kind::Up;
            r.count = pageSize();
            r.highlight = m_highlight;
            fill(r);
        } else if (n > 0) {
            setHighlight(0);
        }
        return;
    case BrowseList::Move::First:
        r.kind = PageRequest::Kind::First;
        fill(r);
        return;
    case BrowseList::Move::Last:
        r.kind = PageRequest::Kind::Last;
        fill(r);
        return;
    }
}

// Scrolls the page without choosing a new highlight: fillPageLoaded() lets it follow its row. At
// an end of the list, or for 0 lines, nothing is read.
void Browse::scrollLines(int lines) {
    PageRequest r;
    r.count = std::abs(lines);
    if (lines > 0 && m_moreAfter)
        r.kind = PageRequest::Kind::Down;
    else if (lines < 0 && m_moreBefore)
        r.kind = PageRequest::Kind::Up;
    else
        return;
    fill(r);
}

void Browse::character(const QString& text) {
    SortOrder* so = current();
    if (!so || !so->locator || text.isEmpty())
        return;
    // Only the first character is passed on, even if the text holds more.
    so->locator->takeKey(*this, text.at(0));
}

void Browse::resized() {
    // A change in height that leaves the number of whole rows the same needs no read. m_pageRows
    // is the size the last fill worked with.
    if (!m_filled || m_fileLoaded || pageSize() == m_pageRows)
        return;
    PageRequest r;
    r.kind = PageRequest::Kind::Around;
    r.position = m_highlightPosition;
    // A place beyond the smaller page is clamped by the fill: place 8 on a page cut from 10 rows
    // to 6 becomes place 5.
    r.index = std::max(0, m_highlight);
    fill(r);
}

// --- actions

bool Browse::enabled(int control) const {
    const QWidget* w = m_window ? m_window->widget(control) : nullptr;
    return w && w->isEnabled();
}

// With a control set, the action takes the same way as a press of that button: the event is posted
// and takeEvent() acts on it later, and a disabled button stops it. Without a control the action
// runs at once.
void Browse::press(int control, int request) {
    if (control) {
        if (enabled(control))
            m_window->post(event::Accepted, control);
        return;
    }
    if (request == request::Select)
        choose();
    else
        askRecord(request);
}

void Browse::choose() {
    if (m_highlight < 0)
        return;
    // kill() reads this response to decide that the chosen row, not the saved record, goes back to
    // the caller.
    m_window->RESPONSE = response::Completed;
    m_window->post(event::CloseWindow);
}

void Browse::showPopup(const QPoint& at) {
    if (!USEPOPUP)
        return;
    // Without a highlighted row only Insert can be enabled. For each action an unset control does
    // not hold it back, while a disabled one does.
    const bool any = m_highlight >= 0;
    m_popup.setItemVisible(kInsert, EDITVIAPOPUP);
    m_popup.setItemVisible(kChange, EDITVIAPOPUP);
    m_popup.setItemVisible(kDelete, EDITVIAPOPUP);
    m_popup.setItemVisible(kSelect, EDITVIAPOPUP && m_selectMode);
    m_popup.setItemEnabled(kInsert, !InsertControl || enabled(InsertControl));
    m_popup.setItemEnabled(kChange, any && (!ChangeControl || enabled(ChangeControl)));
    m_popup.setItemEnabled(kDelete, any && (!DeleteControl || enabled(DeleteControl)));
    m_popup.setItemEnabled(kSelect, any && (!SelectControl || enabled(SelectControl)));
    const QString chosen = m_popup.ask(at, m_list);
    // An answer that matches none of the four ids does nothing.
    if (chosen == kInsert)
        press(InsertControl, request::Insert);
    else if (chosen == kChange)
        press(ChangeControl, request::Change);
    else if (chosen == kDelete)
        press(DeleteControl, request::Delete);
    else if (chosen == kSelect)
        press(SelectControl, request::Select);
}

// Runs the update procedure for one record and returns level::Benign once it has run, or
// level::Notify when no record could be made ready for it.
int Browse::askRecord(int request) {
    if (!m_source || !m_window)
        return level::Notify;
    if (request == request::Insert) {
        // A new record is primed; for the other requests the highlighted row is loaded again, and
        // a row that can no longer be loaded stops the request.
        if (m_source->primeRecord() != level::Benign)
            return level::Notify;
    } else if (m_highlight < 0 || !m_source->load(m_highlightPosition)) {
        return level::Notify;
    }
    const int response = m_window->runChild(AskProcedure, request);
    afterUpdate(request, response);
    return level::Benign;
}

// Fills the list again after an update procedure, choosing the row to highlight by what was done
// and whether it was completed.
void Browse::afterUpdate(int request, int response) {
    PageRequest r;
    r.index = std::max(0, m_highlight);
    if (response == response::Completed && (request == request::Insert || request == request::Change)) {
        r.kind = PageRequest::Kind::Around;
        // The position is taken from the record just written, since a new row has no place in the
        // list yet and a change may have moved the row in the order.
        r.position = m_source->positionOfRecord();
    } else if (response == response::Completed && request == request::Delete) {
        // The deleted row's position is still good for finding the row after it, which then takes
        // over its line.
        r.kind = PageRequest::Kind::After;
        r.position = m_highlightPosition;
    } else {
        // An update that was not completed returns to the row highlighted before.
        r.kind = PageRequest::Kind::Around;
        r.position = m_highlightPosition;
    }
    // The row written may be the one highlighted before: its record is loaded again either way.
    m_highlightPosition.clear();
    // The request carries its own copy of the position, so emptying the member above does not lose
    // the row to return to.
    fill(r);
    m_window->select(m_listControl);
}

// --- component

void Browse::reset(bool force) {
    resetSort(force);
}

// Turns the window's current event into an action of the browse. The result is level::Benign in
// every case, whatever the action gave.
int Browse::takeEvent() {
    if (!m_window || !m_list)
        return level::Benign;
    const WindowEvent& e = m_window->currentEvent();
    if (e.number == kRowsLeftOutEvent) {
        const int n = m_source->rowsLeftOut();
        MessageRequest notice;
        notice.title = QStringLiteral("Rows Left Out");
        // The number fills %1, and the five texts then fill %2 to %6 in a single pass, so a
        // percent sign in the table's label is not taken for a marker. With 1 row it reads "1
        // record of the ... file is not listed: it holds a number ...".
        notice.text = QStringLiteral("%1 %2 of the %3 file %4 not listed: %5 a number larger than this "
                                     "program's fields can hold, and changing %6 here could change "
                                     "another record.")
                          .arg(n)
                          .arg(n == 1 ? QStringLiteral("record") : QStringLiteral("records"),
                               m_source->tableLabel(), n == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                               n == 1 ? QStringLiteral("it holds") : QStringLiteral("they hold"),
                               n == 1 ? QStringLiteral("it") : QStringLiteral("them"));
        notice.icon = MessageIcon::Information;
        dialogs().message(notice);
        return level::Benign;
    }
    if (e.number == event::Accepted) {
        if (e.control == m_listControl) {
            if (e.keyCode == key::MouseLeft2 && m_highlight >= 0) {
                // The list's own event chooses the row in a lookup and otherwise opens it for
                // change, through press() so that a disabled button is respected.
                if (m_selectMode)
                    press(SelectControl, request::Select);
                else
                    press(ChangeControl, request::Change);
            }
        } else if (InsertControl && e.control == InsertControl) {
            // The button's event acts directly. Going through press() would post the same event
            // again, without end.
            askRecord(request::Insert);
        } else if (ChangeControl && e.control == ChangeControl) {
            askRecord(request::Change);
        } else if (DeleteControl && e.control == DeleteControl) {
            askRecord(request::Delete);
        } else if (SelectControl && e.control == SelectControl) {
            choose();
        }
    } else if (e.number == event::AlertKey && e.control == m_listControl) {
        // These are the keys asked for in setAlerts(). Insert also works on an empty list, while
        // the other two need a highlighted row.
        switch (e.keyCode) {
        case key::Insert:
            press(InsertControl, request::Insert);
            break;
        case key::Delete:
            if (m_highlight >= 0)
                press(DeleteControl, request::Delete);
            break;
        case key::CtrlEnter:
            if (m_highlight >= 0)
                press(ChangeControl, request::Change);
            break;
        default:
            break;
        }
    }
    return level::Benign;
}

// Enables the buttons that need a row. An unset control number is 0 and is skipped, and the insert
// button is left alone because it needs no row.
void Browse::updateWindow() {
    if (!m_window)
        return;
    const bool any = m_highlight >= 0;
    if (QWidget* w = ChangeControl ? m_window->widget(ChangeControl) : nullptr)
        w->setEnabled(any);
    if (QWidget* w = DeleteControl ? m_window->widget(DeleteControl) : nullptr)
        w->setEnabled(any);
    if (QWidget* w = SelectControl ? m_window->widget(SelectControl) : nullptr) {
        auto* button = qobject_cast<QPushButton*>(w);
        if (m_selectMode) {
            w->show();
            w->setEnabled(any);
            // The select button is the default only while there is a row to choose; in a browse
            // that is not a lookup it gives that role up.
            if (button)
                button->setDefault(any);
        } else {
            if (HideSelect)
                w->hide();
            w->setEnabled(false);
            if (button)
                button->setDefault(false);
        }
    }
}

// Without these calls the list's keys would not be asked for as alert keys, which takeEvent()
// waits for. They go with the popup's edit items and depend on the same EDITVIAPOPUP switch.
void Browse::setAlerts() {
    if (!m_window || !EDITVIAPOPUP)
        return;
    m_window->alertKey(key::Insert, m_listControl);
    m_window->alertKey(key::Delete, m_listControl);
    m_window->alertKey(key::CtrlEnter, m_listControl);
}

void Browse::kill() {
    // The rows and their mark go together: with no mark held, a later fill cannot take the empty
    // set for unchanged data and reads again.
    m_held = HeldRows();
    m_heldMark.reset();
    if (!m_selectMode || !m_source || !m_window)
        return;
    // A lookup hands back the chosen row, or the record as the caller left it.
    if (m_window->RESPONSE == response::Completed && !m_highlightPosition.isEmpty())
        m_source->load(m_highlightPosition);
    else
        m_source->restoreRecord(m_savedRecord);
}

} // namespace platform::ui
