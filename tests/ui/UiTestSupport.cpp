/*
 * Serves rows and form records from memory and supplies small windows to drive them, so window
 * code can run without a database. The list source answers reads from a filtered, sorted vector of
 * indexes: a change to rows or order sets a dirty flag, and the next read rebuilds the vector. The
 * positions it hands out are the order's field values closed by the row number, and callers pass
 * them back to resume from there. The form file keeps string records in a map by number and
 * returns results queued by the test. Windows are reached through static pointers or a window
 * property, and polling helpers act on them while events are pumped.
 */
#include "tests/ui/UiTestSupport.h"

#include "tests/support/ContextRun.h"

#include "platform/runtime/Dialogs.h"
#include "platform/ui/BrowseList.h"
#include "platform/ui/KeyCodes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace platform;
using namespace platform::ui;

namespace uitest {

// --- FakeSource

FakeRow& FakeSource::add(const QString& name, int value) {
    // The reference returned points into the vector, so a later append can invalidate it. Edits
    // made through it after a read need changed(), or the old order stays.
    rows.push_back({nextId++, name, value});
    m_dirty = true;
    return rows.back();
}

// Pads the number to six digits so that name order equals number order: number 100 becomes "Item
// 000100" with value 100 % 97 = 3. nextId moves on after the row has read it.
void FakeSource::addMany(int count) {
    rows.reserve(rows.size() + std::size_t(count));
    for (int i = 0; i < count; ++i)
        rows.push_back({nextId, QStringLiteral("Item %1").arg(nextId, 6, 10, QLatin1Char('0')), nextId % 97}),
            ++nextId;
    m_dirty = true;
}

// An unknown number erases nothing but still costs a new sort at the next read.
void FakeSource::remove(int id) {
    rows.erase(std::remove_if(rows.begin(), rows.end(), [id](const FakeRow& r) { return r.id == id; }),
               rows.end());
    m_dirty = true;
}

// Matches by row number. An appended record keeps the number it carries and nextId stays put,
// because primeRecord() has already taken that number.
void FakeSource::write() {
    for (FakeRow& r : rows)
        if (r.id == record.id) {
            r = record;
            m_dirty = true;
            return;
        }
    rows.push_back(record);
    m_dirty = true;
}

// Ignores order and filter. The pointer goes stale as soon as rows grows or shrinks.
const FakeRow* FakeSource::find(int id) const {
    for (const FakeRow& r : rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

QStringList FakeSource::fields() const {
    return {QStringLiteral("TST:ID"), QStringLiteral("TST:NAME"), QStringLiteral("TST:VALUE")};
}

// Sorting waits for the next read, so several orders set in a row cost one sort.
void FakeSource::setOrder(const ListOrder& order) {
    lastOrder = order;
    ++orders;
    m_dirty = true;
}

// Matches the end of the field name in either letter case; a name with neither ending yields the
// row number.
QVariant FakeSource::valueOf(const FakeRow& r, const QString& field) const {
    if (field.endsWith(QStringLiteral("NAME"), Qt::CaseInsensitive))
        return r.name;
    if (field.endsWith(QStringLiteral("VALUE"), Qt::CaseInsensitive))
        return r.value;
    return r.id;
}

// Ordered by name, row 3 "Berry" gives ["Berry", 3]. The closing number tells apart rows with
// equal values, and fetch() and load() find the row by it.
QVariantList FakeSource::positionOf(const FakeRow& r) const {
    QVariantList p;
    for (const SortField& f : lastOrder.fields)
        p.append(valueOf(r, f.field));
    p.append(r.id);
    return p;
}

// The three values must stay in the order that fields() lists them.
SourceRow FakeSource::rowOf(const FakeRow& r) const {
    return {{r.id, r.name, r.value}, positionOf(r)};
}

// Compares the first `components` values of two positions in the current order (all when -1,
// the row number closing the order ascending).
int FakeSource::compare(const QVariantList& a, const QVariantList& b, int components) const {
    const int fields = int(lastOrder.fields.size());
    // With one order field, -1 compares two values: the field and the row number. A list that runs
    // out earlier counts as equal so far.
    const int n = components < 0 ? fields + 1 : components;
    for (int i = 0; i < n && i < a.size() && i < b.size(); ++i) {
        int c = 0;
        // One text value is enough to compare both as text without regard to case, so "berry"
        // equals "Berry".
        if (a[i].typeId() == QMetaType::QString || b[i].typeId() == QMetaType::QString)
            c = QString::compare(a[i].toString(), b[i].toString(), Qt::CaseInsensitive);
        else
            c = a[i].toLongLong() < b[i].toLongLong() ? -1 : (a[i].toLongLong() > b[i].toLongLong() ? 1 : 0);
        // The row number sits at index `fields` and is not flipped, so equal names still run by
        // ascending number in a descending order.
        if (i < fields && lastOrder.fields[i].descending)
            c = -c;
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

// A filter name with no function registered lets all rows through.
bool FakeSource::accepted(const FakeRow& r) const {
    auto it = filters.find(lastOrder.filter);
    return lastOrder.filter.isEmpty() || it == filters.end() || it->second(r);
}

// Code that edits rows or filters directly has to call changed(), or this returns early with the
// old order.
void FakeSource::sort() {
    if (!m_dirty)
        return;
    m_sorted.clear();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (accepted(rows[i]))
            m_sorted.push_back(int(i));
    // Sized for all rows, so a row index finds its key directly; filtered-out rows keep an empty
    // one. Building keys once spares the comparisons from doing it.
    std::vector<QVariantList> keys(rows.size());
    for (int i : m_sorted)
        keys[std::size_t(i)] = positionOf(rows[std::size_t(i)]);
    std::stable_sort(m_sorted.begin(), m_sorted.end(), [&](int a, int b) {
        return compare(keys[std::size_t(a)], keys[std::size_t(b)], -1) < 0;
    });
    m_dirty = false;
}

// A start of -1 or of the size is allowed and returns nothing. A negative count sets no limit. The
// call counts as a read even when it finds no rows.
std::vector<SourceRow> FakeSource::collect(std::ptrdiff_t start, int step, int count) {
    std::vector<SourceRow> out;
    ++reads;
    for (std::ptrdiff_t i = start;
         i >= 0 && i < std::ptrdiff_t(m_sorted.size()) && (count < 0 || int(out.size()) < count); i += step)
        out.push_back(rowOf(rows[std::size_t(m_sorted[std::size_t(i)])]));
    rowsRead += long(out.size());
    return out;
}

std::vector<SourceRow> FakeSource::read(const QVariantList& from, Direction direction, int count) {
    sort();
    const bool forward = direction == Direction::Forward;
    // No position means starting from the end that the direction leaves: the first row forward,
    // the last backward.
    if (from.isEmpty())
        return collect(forward ? 0 : std::ptrdiff_t(m_sorted.size()) - 1, forward ? 1 : -1, count);
    const auto positionAt = [this](int i) { return positionOf(rows[std::size_t(i)]); };
    std::ptrdiff_t start;
    if (forward) {
        // Starts strictly after the position. In Apple, Banana, Berry, Cherry, going on from Berry
        // starts at index 3. The position need not belong to an existing row.
        auto it = std::upper_bound(m_sorted.begin(), m_sorted.end(), from, [&](const QVariantList& p, int i) {
            return compare(p, positionAt(i), -1) < 0;
        });
        start = it - m_sorted.begin();
    } else {
        // Steps back from the first row not below the position, so the row itself is left out:
        // Berry at index 2 gives start 1. Rows come out nearest first.
        auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), from, [&](int i, const QVariantList& p) {
            return compare(positionAt(i), p, -1) < 0;
        });
        start = (it - m_sorted.begin()) - 1;
    }
    return collect(start, forward ? 1 : -1, count);
}

// Includes the matching row and compares just the values given: "Bz" in name order lands on
// Cherry. An empty list starts at the first row.
std::vector<SourceRow> FakeSource::readFrom(const QVariantList& leading, int count) {
    sort();
    auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), leading, [&](int i, const QVariantList& p) {
        return compare(positionOf(rows[std::size_t(i)]), p, int(p.size())) < 0;
    });
    return collect(it - m_sorted.begin(), 1, count);
}

// Looks up by the row number alone, so the other values may be out of date; the row returned
// carries a new position. A deleted or filtered-out row gives nothing.
std::optional<SourceRow> FakeSource::fetch(const QVariantList& position) {
    ++fetches;
    const FakeRow* r = position.isEmpty() ? nullptr : find(position.last().toInt());
    if (!r || !accepted(*r))
        return std::nullopt;
    return rowOf(*r);
}

std::optional<double> FakeSource::fractionOf(const QVariantList& position) {
    if (!fractions)
        return std::nullopt;
    sort();
    // Keeps the division below from dividing by zero with a single row. With four rows the third
    // gives 2 / 3.
    if (m_sorted.size() < 2)
        return 0.0;
    auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), position, [&](int i, const QVariantList& p) {
        return compare(positionOf(rows[std::size_t(i)]), p, -1) < 0;
    });
    return double(it - m_sorted.begin()) / double(m_sorted.size() - 1);
}

std::vector<SourceRow> FakeSource::readNear(double fraction, int count) {
    if (!fractions)
        return {};
    sort();
    // Reverses fractionOf(): 0.5 over 100000 rows is 49999.5, rounded to index 50000. Taking at
    // least 1 keeps the unsigned size from wrapping when the list is empty.
    const auto start =
        std::ptrdiff_t(std::lround(fraction * double(std::max<std::size_t>(1, m_sorted.size()) - 1)));
    return collect(start, 1, count);
}

// Unlike fetch(), this ignores the filter. A failed load leaves the buffer as it was.
bool FakeSource::load(const QVariantList& position) {
    ++loads;
    const FakeRow* r = position.isEmpty() ? nullptr : find(position.last().toInt());
    if (!r)
        return false;
    record = *r;
    return true;
}

QVariantList FakeSource::positionOfRecord() {
    return positionOf(record);
}

// Leaves out the row number, so the result fits readFrom(), which matches on leading values.
QVariantList FakeSource::recordOrderValues() {
    QVariantList out;
    for (const SortField& f : lastOrder.fields)
        out.append(valueOf(record, f.field));
    return out;
}

// Takes a number but adds no row until write(), so a cancelled insert leaves a gap in the numbers
// and nothing in the table.
int FakeSource::primeRecord() {
    record = FakeRow{nextId++, QString(), 0};
    return 0;
}

void FakeSource::restoreRecord(const std::any& saved) {
    // The pointer form of any_cast gives null for another type, and the buffer then stays
    // unchanged.
    if (const auto* r = std::any_cast<FakeRow>(&saved))
        record = *r;
}

// --- FakeFile

void FakeFile::prime() {
    // The row goes into the table at once; `reserved` records that a cancel has to take it out
    // again.
    const int id = nextId++;
    record = {QString::number(id), QString(), QString()};
    table[id] = record;
    reserved = true;
}

int FakeFile::insert() {
    ++inserts;
    // Results are used up one per call. A failure leaves the table and the reservation alone, so a
    // second attempt can still succeed.
    const int result = insertResults.isEmpty() ? 0 : insertResults.takeFirst();
    if (result != 0) {
        MessageRequest m;
        m.title = QStringLiteral("Duplicate Key Error");
        m.text = QStringLiteral("Adding this record creates a duplicate entry for the key: Tst:tst_name");
        m.icon = MessageIcon::Information;
        dialogs().message(m);
        return result;
    }
    table[record[0].toInt()] = record;
    reserved = false;
    return 0;
}

int FakeFile::update() {
    ++updates;
    // A queued failure keeps the old row in the table and, unlike insert(), shows no message.
    const int result = updateResults.isEmpty() ? 0 : updateResults.takeFirst();
    if (result == 0)
        table[record[0].toInt()] = record;
    return result;
}

int FakeFile::deleteRecord(bool ask) {
    // A declined question returns 4 before the count, so `deletes` holds just the deletions
    // carried out.
    if (ask) {
        MessageRequest m;
        m.title = QStringLiteral("Confirm Delete");
        m.text = QStringLiteral("Are you sure you want to delete the highlighted record?");
        m.icon = MessageIcon::Exclamation;
        m.buttons = button::Yes | button::No;
        m.defaultButton = button::Yes;
        if (dialogs().message(m) != button::Yes)
            return 4;
    }
    ++deletes;
    table.erase(record[0].toInt());
    return 0;
}

int FakeFile::cancelReservedNumber() {
    ++cancels;
    // A refused cancel keeps the reservation. Without one nothing is erased, so cancelling a
    // change leaves the existing row in place.
    if (cancelResult != 0)
        return cancelResult;
    if (reserved)
        table.erase(record[0].toInt());
    reserved = false;
    return 0;
}

// A copy of another type counts as different.
bool FakeFile::differsFrom(const std::any& copy) const {
    const auto* saved = std::any_cast<QStringList>(&copy);
    return !saved || *saved != record;
}

// Field numbers start at 1, so 2 is the name at index 1. A copy of another type blanks the field.
void FakeFile::restoreField(int number, const std::any& copy) {
    const auto* saved = std::any_cast<QStringList>(&copy);
    record[number - 1] = saved ? saved->value(number - 1) : QString();
}

// --- FakeTranslator

void FakeTranslator::TranslateWholeWindow(QWidget& window) {
    ++windowCalls;
    window.setWindowTitle(TranslateText(window.windowTitle()));
    for (QLabel* l : window.findChildren<QLabel*>())
        l->setText(TranslateText(l->text()));
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        b->setText(TranslateText(b->text()));
    // Column headings live in the model and are not child widgets, so the two loops above miss
    // them.
    for (BrowseList* list : window.findChildren<BrowseList*>()) {
        BrowseModel* m = list->browseModel();
        for (int i = 0; i < m->columnCount(); ++i)
            m->setHeaderData(i, Qt::Horizontal, TranslateText(m->headerData(i, Qt::Horizontal).toString()));
    }
}

// --- TestForm

int TestForm::created = 0;
// Being static, it stays set for later forms until a test clears it.
std::function<int(TestForm&)> TestForm::onEntryAccepted;

TestForm::TestForm(ThreadContext& ctx, FakeFile& file, WindowTranslator* translator)
    : WindowManager(ctx), m_file(file), m_translator(translator) {
    ++created;
    QWidget* w = window();
    w->setObjectName(QStringLiteral("UpdateTest"));
    // Stored from a TestForm pointer because of() casts back to that same type.
    w->setProperty("testForm", QVariant::fromValue(static_cast<void*>(this)));
    w->setWindowTitle(QStringLiteral("Test Form"));
    auto* prompt = new QLabel(QStringLiteral("Name:"), w);
    auto* entry = new QLineEdit(w);
    entry->setMaxLength(20);
    prompt->setBuddy(entry);
    auto* ok = new QPushButton(QStringLiteral("OK"), w);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), w);
    auto* row = new QHBoxLayout;
    row->addWidget(prompt);
    row->addWidget(entry);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(w);
    layout->addLayout(row);
    layout->addLayout(buttons);
    addControl(Prompt, prompt, QStringLiteral("?TST:NAME:PROMPT"));
    addControl(Entry, entry, QStringLiteral("?TST:NAME"));
    addControl(Ok, ok, QStringLiteral("?OK"));
    addControl(Cancel, cancel, QStringLiteral("?CANCEL"));
    bind(
        Entry, [this] { return m_file.record[1]; },
        [this](const QVariant& v) { m_file.record[1] = v.toString(); });
}

TestForm& TestForm::of(QWidget* window) {
    // The window must be one that a TestForm built; the property is not checked.
    return *static_cast<TestForm*>(window->property("testForm").value<void*>());
}

QLineEdit* TestForm::entry() const {
    return controlAs<QLineEdit>(Entry);
}

int TestForm::init() {
    // Copied before the context's request is cleared below.
    REQUEST = context().ThreadRequest;
    if (const int level = WindowManager::init())
        return level;
    FIRSTFIELD = Prompt;
    context().ThreadRequest = 0;
    context().ThreadResponse = 0;
    TRANSLATOR = m_translator;
    HISTORYKEY = key::CtrlH;
    setHistoryRecord(QStringLiteral("UpdateTest"));
    addHistoryField(Entry, 2);
    addButtonAction(Cancel, response::Cancelled);
    PRIMARY = &m_file;
    CHANGEACTION = action::WriteClose;
    CANCELACTION = action::Confirm;
    OKCONTROL = Ok;
    // Needs PRIMARY and the actions set above. A failure returns before open(), so `opens` stays
    // 0.
    if (primeRequest() != level::Benign)
        return level::Notify;
    open();
    setAlerts();
    return level::Benign;
}

void TestForm::ask() {
    applyTitleByRequest(m_actionMessage);
    WindowManager::ask();
}

int TestForm::open() {
    ++opens;
    return WindowManager::open();
}

int TestForm::takeAccepted() {
    const int level = WindowManager::takeAccepted();
    // The hook's level replaces that of the base step, which has already run.
    if (accepted() == Entry && onEntryAccepted)
        return onEntryAccepted(*this);
    return level;
}

void runTestForm(ThreadContext& ctx, FakeFile& file, WindowTranslator* translator) {
    WindowManager::runProcedure(std::make_unique<TestForm>(ctx, file, translator));
}

// --- HostWindow

HostWindow* HostWindow::last = nullptr;

HostWindow::HostWindow(ThreadContext& ctx) : WindowManager(ctx) {
    window()->setObjectName(QStringLiteral("Host"));
    window()->resize(200, 100);
    last = this;
}

int callChild(WindowManager& caller, const std::function<void(ThreadContext&)>& procedure, int request) {
    // Captured by reference, which relies on runInFiber() returning after the fiber is done.
    int response = -1;
    testsupport::runInFiber([&] { response = caller.callProcedure(procedure, request); }, &caller.context());
    return response;
}

HostWindow::~HostWindow() {
    // A newer host may already have taken the pointer, so it is cleared just by its owner.
    if (last == this)
        last = nullptr;
}

HostWindow* startHost() {
    // Cleared first, so a failed start returns null and not an earlier window.
    HostWindow::last = nullptr;
    ThreadContext::start(
        [](ThreadContext& ctx) { WindowManager::runProcedure(std::make_unique<HostWindow>(ctx)); }, 25000);
    return HostWindow::last;
}

void closeAndWait(WindowManager* window, int contextNumber) {
    // A null window is allowed: the wait still runs on the number, which the caller read
    // beforehand.
    if (window)
        window->post(event::CloseWindow);
    testsupport::waitForContextEnd(contextNumber);
}

void whenShown(const QString& objectName, std::function<void(QWidget*)> fn) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(5);
    // Shared, because the lambda holding it is copied. The limit of 4000 ticks at 5 ms is about 20
    // seconds.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, objectName, fn, ticks] {
        if (++*ticks > 4000) { // a window that never shows: give up rather than act in a later test
            timer->stop();
            timer->deleteLater();
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == objectName && w->isVisible()) {
                // Stopped before fn runs: fn may pump events, and another tick would call it
                // again.
                timer->stop();
                timer->deleteLater();
                fn(w);
                return;
            }
    });
    timer->start();
}

} // namespace uitest
