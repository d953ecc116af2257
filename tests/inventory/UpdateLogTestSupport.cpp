#include "tests/inventory/UpdateLogTestSupport.h"

#include "tests/support/ContextRun.h"

#include "dictionary/DatabaseOwner.h"
#include "inventory/UpdateLog.h"
#include "inventory/UpdateLogDataNotes.h"
#include "platform/data/View.h"
#include "platform/runtime/Levels.h"
#include "shell/Globals.h"
#include "shell/Items.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using platform::level::Benign;

namespace updatelogtest {

// The static flag makes a repeated call do nothing, so several test classes in one process can
// each call this without registering ITEMS or the handlers twice.
void setUpProcess() {
    static bool done = false;
    if (done)
        return;
    done = true;
    testsupport::installThreadHandlers();
    DatabaseOwner = QStringLiteral("sqlite.db");
    AppTranslator.addTranslation(ITEMS);
}

// --- Host and Session

Host::Host(platform::ThreadContext& ctx) : WindowManager(ctx) {
    window()->setObjectName(QStringLiteral("UpdateLogTestHost"));
    window()->resize(240, 120);
}

Session::Session() : m_context(std::make_unique<testsupport::TestContext>()) {
    // The host's loop runs on a fiber of its own, as a list's does, and stays open.
    m_hostFiber = std::make_unique<testsupport::ContextFiber>(
        [this] {
            auto host = std::make_unique<Host>(ctx());
            // Ownership moves into runProcedure, so only a plain pointer is kept. It is cleared
            // once the window's loop has ended, which is how the destructor tells an open host
            // from one that is already gone.
            m_host = host.get();
            platform::ui::WindowManager::runProcedure(std::move(host));
            m_host = nullptr;
        },
        &ctx());
}

// The order matters: the host is told to close so that its loop can return, then its fiber goes,
// and the context goes last because the fiber's procedure works on it.
Session::~Session() {
    if (m_host)
        m_host->closeNow();
    m_hostFiber.reset();
    m_context.reset();
}

namespace {

// Polls the top-level windows until one of the name shows or `stop` is set.
void poll(const QString& objectName, std::function<void(QWidget*)> fn, std::shared_ptr<bool> stop) {
    // The timer belongs to the application, not to the caller, and goes through deleteLater
    // because its own slot is still running at that point. The flag is shared so that a tick after
    // the caller has returned still reads a live value.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, objectName, fn, stop] {
        if (*stop) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == objectName && w->isVisible()) {
                // Stopped before anything else happens: both the wait for activation and fn can
                // process events, and a further tick in there would call fn a second time.
                timer->stop();
                timer->deleteLater();
                // Focus moves (and entries are left) only in the active window; a popup menu
                // takes no focus of its own.
                if (!w->inherits("QMenu") && !QTest::qWaitForWindowActive(w))
                    qWarning("%s did not become the active window", qPrintable(objectName));
                fn(w);
                return;
            }
    });
    timer->start();
}

} // namespace

void whenShown(const QString& objectName, std::function<void(QWidget*)> fn) {
    // No one else holds this flag, so the poll ends only when the window shows.
    poll(objectName, std::move(fn), std::make_shared<bool>(false));
}

void settle(QWidget* window) {
    testsupport::settle(window);
}

// The window is tried as an item form first and then as a note form; one that is neither is left
// alone.
void closeForm(QWidget* window) {
    if (auto* f = updatelog::UpdateLogWindow::of(window))
        f->closeNow();
    else if (auto* n = updatelog::UpdateLogDataNotesWindow::of(window))
        n->closeNow();
}

int Session::run(const platform::ThreadContext::Procedure& procedure, int request, const QString& window,
                 const std::function<void(QWidget*)>& act) {
    m_shown = false;
    auto stop = std::make_shared<bool>(false);
    bool* shown = &m_shown;
    // The poll has to be running before the call below, which does not come back until the form
    // has ended.
    poll(
        window,
        [shown, act](QWidget* w) {
            *shown = true;
            // act may close the form and so destroy the window; the guarded pointer then reads
            // null and the check below leaves it alone.
            QPointer<QWidget> form(w);
            if (act)
                act(w);
            // A failed check inside act only leaves act. Without this the form would stay open
            // with nobody to operate it, and the call would never return.
            if (QTest::currentTestFailed() && form && form->isVisible())
                closeForm(form);
        },
        stop);
    int response = -1;
    // The flag set after the call ends a poll whose window never came, so that it cannot pick up a
    // window of the same name in a later run.
    testsupport::runInFiber([&] { response = m_host->callProcedure(procedure, request); }, &ctx());
    *stop = true;
    return response;
}

// --- rows

void addPickTexts(dictionary::Tables& t, dictionary::TableId table, const QStringList& texts) {
    platform::RelationManager* relation = t.relate(table);
    platform::FileManager* file = t.access(table);
    relation->open();
    for (const QString& text : texts) {
        file->primeRecord();
        // The pick tables have different record types, so the text is reached by position: it is
        // field 0 in each table used here.
        t.table(table).rec().field(0).setValue(text);
        QCOMPARE(file->insert(), int(Benign));
    }
    relation->close();
}

// Gives -1 when priming or the insert is refused. The table is closed on either path, and the
// number is read from the buffer only after the insert has succeeded.
int addItem(dictionary::Tables& t, const Item& item) {
    t.Relate_LogData->open();
    int id = -1;
    if (t.Access_LogData->primeRecord() == Benign) {
        dictionary::LogDataRecord& r = t.LogData.record;
        r.BUYDATE = item.buyDate;
        r.TYPE = item.type;
        r.MAKE = item.make;
        r.MODEL = item.model;
        r.COLOR = item.color;
        r.CALIBER = item.caliber;
        r.BOUGHTWHERE = item.store;
        r.OWNERAPPLIEDINDENTIFIERS = item.owner;
        r.SERIAL = item.serial;
        // Whole hundredths keep binary fractions out of the price: 129950 stands for 1299.50.
        r.PRICE = platform::Decimal::fromHundredths(item.priceHundredths);
        if (t.Access_LogData->insert() == Benign)
            id = r.ID.get();
    }
    t.Relate_LogData->close();
    return id;
}

int addNote(dictionary::Tables& t, int item, const QString& text) {
    t.Relate_LogDataNotes->open();
    int id = -1;
    if (t.Access_LogDataNotes->primeRecord() == Benign) {
        // LOG_ID ties the note to its item and is what storedNotes filters on; the item's
        // existence is not checked here.
        t.LogDataNotes.record.LOG_ID = item;
        t.LogDataNotes.record.NOTE = text;
        if (t.Access_LogDataNotes->insert() == Benign)
            id = t.LogDataNotes.record.ID.get();
    }
    t.Relate_LogDataNotes->close();
    return id;
}

int addPhoto(dictionary::Tables& t, int item, const QString& fileName, const QByteArray& bytes) {
    t.Relate_LogDataImages->open();
    int id = -1;
    if (t.Access_LogDataImages->primeRecord() == Benign) {
        t.LogDataImages.record.LOG_ID = item;
        t.LogDataImages.record.FILENAME = fileName;
        t.LogDataImages.record.IMG = bytes;
        if (t.Access_LogDataImages->insert() == Benign)
            id = t.LogDataImages.record.ID.get();
    }
    t.Relate_LogDataImages->close();
    return id;
}

// Encodes in memory without a file. An empty size makes a null image, which cannot be saved, so
// the result is then an empty array.
QByteArray pngBytes(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(70, 110, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::optional<dictionary::LogDataRecord> storedItem(dictionary::Tables& t, int id) {
    t.Relate_LogData->open();
    // The lookup takes its key value from the buffer, so the buffer is cleared and given the ID
    // first. This replaces whatever row a ListRecord on the same tables had put there.
    t.LogData.record.clear();
    t.LogData.record.ID = id;
    std::optional<dictionary::LogDataRecord> out;
    if (t.Access_LogData->tryFetch(dictionary::LogDataKeys::LOG_ID) == Benign)
        out = t.LogData.record;
    t.Relate_LogData->close();
    return out;
}

QStringList storedNotes(dictionary::Tables& t, int item) {
    t.Relate_LogDataNotes->open();
    QStringList out;
    platform::View view(t.LogDataNotes);
    // Reading by this key gives the notes a fixed order, so that a test can compare whole lists.
    view.setOrder(platform::Order::byKey(t.LogDataNotes.key(dictionary::LogDataNotesKeys::LOGN_PK)));
    view.setFilter(platform::Filter::fieldEquals(dictionary::LogDataNotesRecord::Fields::LOG_ID, item));
    view.readAll([&out](const platform::Record& r, const platform::Position&) {
        out << r.field(dictionary::LogDataNotesRecord::Fields::NOTE).text();
        return true;
    });
    t.Relate_LogDataNotes->close();
    return out;
}

int storedPhotos(dictionary::Tables& t, int item) {
    t.Relate_LogDataImages->open();
    platform::View view(t.LogDataImages);
    // Only the number of rows matters, so the image data is left out of the read.
    view.setBlobs(false);
    view.setFilter(platform::Filter::fieldEquals(dictionary::LogDataImagesRecord::Fields::LOG_ID, item));
    const int n = view.readAll([](const platform::Record&, const platform::Position&) { return true; });
    t.Relate_LogDataImages->close();
    return n;
}

int storedItems(dictionary::Tables& t) {
    t.Relate_LogData->open();
    platform::View view(t.LogData);
    const int n = view.readAll([](const platform::Record&, const platform::Position&) { return true; });
    t.Relate_LogData->close();
    return n;
}

// Opening here and closing in the destructor ties the open table to this object's scope, so it has
// to outlive the form's run.
ListRecord::ListRecord(dictionary::Tables& t) : m_t(t) {
    m_t.Relate_LogData->open();
}

ListRecord::~ListRecord() {
    m_t.Relate_LogData->close();
}

int ListRecord::prime() {
    return m_t.Access_LogData->primeRecord() == Benign ? m_t.LogData.record.ID.get() : -1;
}

// Returns false when no row has this ID.
bool ListRecord::load(int id) {
    m_t.LogData.record.clear();
    m_t.LogData.record.ID = id;
    return m_t.Access_LogData->tryFetch(dictionary::LogDataKeys::LOG_ID) == Benign;
}

// --- stand-ins

QStringList PickListStub::numbersCalled() const {
    QStringList out;
    for (const Call& c : calls)
        out << QString::number(c.number);
    return out;
}

// The closures keep a pointer to this stub, so it must outlive every run on the context. Child
// numbers start at 1 and the array at 0: child 3 works on tables[2], the models.
void PickListStub::install(platform::ThreadContext& ctx) {
    const dictionary::TableId tables[] = {dictionary::TableId::Type, dictionary::TableId::Make,
                                          dictionary::TableId::Model, dictionary::TableId::Caliber,
                                          dictionary::TableId::BoughtWhere};
    UpdateLogChildren& children = updateLogChildren(ctx);
    for (int number = 1; number <= 5; ++number) {
        const dictionary::TableId table = tables[number - 1];
        children[number] = [this, number, table](platform::ThreadContext& c) {
            platform::Field& value = dictionary::tables(c).table(table).rec().field(0);
            calls.append({number, c.ThreadRequest, value.text()});
            c.ThreadRequest = 0;
            // An exhausted queue counts as a cancel. With the answers "Red" and nothing, the first
            // run writes Red into the buffer and completes; the second and later ones cancel and
            // leave the buffer as it was.
            const std::optional<QString> answer = answers.isEmpty() ? std::nullopt : answers.takeFirst();
            if (answer) {
                value.setValue(*answer);
                c.ThreadResponse = platform::response::Completed;
            } else {
                c.ThreadResponse = platform::response::Cancelled;
            }
        };
    }
}

void PhotoFormStub::install(platform::ThreadContext& ctx) {
    updateLogChildren(ctx)[updatelog::child::Photos] = [this](platform::ThreadContext& c) {
        // Recorded before the next line clears it.
        requests.append(c.ThreadRequest);
        c.ThreadRequest = 0;
        c.ThreadResponse = platform::response::Cancelled;
    };
}

// --- controls

QLineEdit* entry(QWidget* window, const char* name) {
    return window->findChild<QLineEdit*>(QString::fromLatin1(name));
}

QPushButton* pushButton(QWidget* window, const char* name) {
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
}

void click(QWidget* window, const char* name) {
    QPushButton* b = pushButton(window, name);
    // A missing button fails the test under its name, but only this helper returns early; the
    // caller carries on.
    QVERIFY2(b, name);
    QTest::mouseClick(b, Qt::LeftButton);
}

void type(QLineEdit* entry, const QString& text) {
    entry->setFocus();
    entry->selectAll();
    // keyClicks sends nothing for an empty text, so the selected old text is removed with
    // Backspace instead.
    if (text.isEmpty())
        QTest::keyClick(entry, Qt::Key_Backspace);
    else
        QTest::keyClicks(entry, text);
}

void leave(QLineEdit* entry) {
    QTest::keyClick(entry, Qt::Key_Tab);
}

void doubleClickRow(QAbstractItemView* list, int row) {
    // The point is in viewport coordinates, which is why the events go to the viewport and not to
    // the list. The row must be scrolled into view for them to reach it.
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace updatelogtest
