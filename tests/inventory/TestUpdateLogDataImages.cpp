// The photo form over a real database: what a change, an insert and a delete leave in the photo row
// (the immediate writes, the undo of a cancelled change, the reserved row of a cancelled insert),
// the file names it stores, files it refuses, the fitting of the picture, the popup commands that
// act on the shown picture only, the texts in Spanish, the temporary file, and two forms at once.

#include "dictionary/Dictionary.h"
#include "inventory/PhotoFiles.h"
#include "inventory/UpdateLogDataImages.h"
#include "platform/data/View.h"
#include "platform/image/ImageControl.h"
#include "platform/image/ImageFit.h"
#include "platform/image/RotateDialog.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "platform/ui/WindowManager.h"
#include "shell/Globals.h"
#include "shell/Items.h"
#include "tests/dictionary/DictionaryFixture.h"
#include "tests/dictionary/SqliteProbe.h"
#include "tests/os/FakeShellCommands.h"
#include "tests/support/ContextRun.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using platform::ScriptedDialogs;
using testsupport::TestContext;
namespace button = platform::button;
namespace request = platform::request;
namespace response = platform::response;

namespace {

// Object name by which visibleForms() recognises the photo form among the top-level windows; if
// the form's window carried another name, openForm() would return null and the tests would fail on
// their first check.
const QString kForm = QStringLiteral("UpdateLogDataImages");

// A picture in four coloured quarters: red top left, green top right, blue bottom left, white
// bottom right, so that a flip or a mirror shows in its corners.
QByteArray photo(QSize size) {
    // A QImage built from a size starts with undefined pixels, so the four rectangles below must
    // cover all of it.
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, w, h, Qt::red);
    // The right and bottom quarters take the remainder, so an odd size leaves no gap: a width of 5
    // gives w = 2 and a right part of 3 columns.
    painter.fillRect(w, 0, size.width() - w, h, Qt::green);
    painter.fillRect(0, h, w, size.height() - h, Qt::blue);
    painter.fillRect(w, h, size.width() - w, size.height() - h, Qt::white);
    // The painter must let go of the image before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG loses nothing, so the exact colours and sizes can be compared after the picture has been
    // through the database and the form.
    image.save(&buffer, "PNG");
    return bytes;
}

// Top left, top right, bottom left, bottom right.
QList<QRgb> corners(const QImage& image) {
    // The last column and row are one less than the size: 39 and 29 for a 40 by 30 picture. An
    // empty image has no corners to read, so the caller must pass one that holds a picture.
    const int r = image.width() - 1;
    const int b = image.height() - 1;
    // The mask drops the alpha byte: an opaque red pixel reads 0xffff0000 and becomes 0xff0000,
    // which equals kRed.
    return {image.pixel(0, 0) & 0xffffff, image.pixel(r, 0) & 0xffffff, image.pixel(0, b) & 0xffffff,
            image.pixel(r, b) & 0xffffff};
}

// Colours without alpha, in the form corners() returns them.
constexpr QRgb kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kWhite = 0xffffff;
// The inverses of the four colours above, in the same order: 0xffffff minus red 0xff0000 is cyan
// 0x00ffff.
constexpr QRgb kCyan = 0x00ffff, kMagenta = 0xff00ff, kYellow = 0xffff00, kBlack = 0x000000;

// Replaces the file if it exists and reports true if every byte was taken. Empty bytes count as
// success (0 == 0) and leave a file of length zero, which the refusal test uses. The file is
// closed on return, so the form can read it at once.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives empty bytes for a missing file as well as for an empty one; compared with bytes that are
// not empty, it therefore also proves that the file exists.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A photo row as the database holds it, read through a connection of its own.
struct Stored {
    // Stays false when no row was found. The other fields are then empty too, so a test that
    // expects a blank row has to check this one as well.
    bool exists = false;
    int logId = 0;
    QString name;
    QByteArray bytes;
};

// Reads the row from the database file in the current folder, the same file name that
// initTestCase() gives the program. The picture is asked for as hexadecimal text because the rows
// come back as strings, and is turned back into bytes here.
Stored stored(int id) {
    const QList<QStringList> rows = testsupport::query(
        QDir::current().filePath(QStringLiteral("sqlite.db")),
        QStringLiteral("SELECT LOG_ID, FILENAME, hex(IMG) FROM LogDataImages WHERE ID = %1").arg(id));
    Stored s;
    // Anything but one row of three columns counts as no row, and the caller gets the defaults.
    if (rows.size() != 1 || rows.first().size() != 3)
        return s;
    s.exists = true;
    s.logId = rows.first().at(0).toInt();
    // Trimmed, so that a name of blanks compares equal to an empty one.
    s.name = rows.first().at(1).trimmed();
    s.bytes = QByteArray::fromHex(rows.first().at(2).toLatin1());
    return s;
}

// Forms that are hidden are left out, which lets the delete test tell that its window was not on
// screen while the question was asked.
QList<QWidget*> visibleForms() {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == kForm && w->isVisible())
            out.append(w);
    return out;
}

// Lets the window's queued steps run until it has gone.
bool closed(const QPointer<QWidget>& form) {
    // The pointer turns null when the window is destroyed, so a window that is merely hidden does
    // not end the loop. The count of 5000 rounds makes a window that refuses to close a failed
    // check instead of a test that hangs.
    for (int i = 0; form && i < 5000; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !form;
}

// Closes what a failed test left open, answering Yes to every question, so that its context can end.
void closeLeftOpenForms() {
    // Guarded pointers, because closing one window processes events in which another of them may
    // be destroyed.
    QList<QPointer<QWidget>> forms;
    for (QWidget* w : visibleForms())
        forms.append(w);
    // Returns before a new script of answers is set up, so in the usual case, with nothing open,
    // the dialogs are left alone.
    if (forms.isEmpty())
        return;
    ScriptedDialogs yes;
    // Two answers for each window, so two open forms get four; a form may ask more than once on
    // its way out.
    for (int i = 0; i < 2 * forms.size(); ++i)
        yes.answer(button::Yes);
    for (const QPointer<QWidget>& form : forms) {
        if (form)
            form->close();
        // Each window is waited for before the next is closed. The result is not used: this is
        // tidying after a failure that has been reported already.
        closed(form);
    }
}

// The item form with its photos list, as the photo form meets them on their thread: LogData open
// with its related tables, the item in the LogData buffer, the photo row in the LogDataImages buffer.
class ItemForm {
public:
    // Opens LogData with its related tables, then primes and inserts one item, whose number is
    // read once the insert is done. Related opening has to be asked for before open(). The photo
    // tests hang their rows on this item through itemId.
    explicit ItemForm(TestContext& c) : m_t(c.t()) {
        m_t.Relate_LogData->setOpenRelated();
        // Remembered so that the destructor closes the tables only if they were opened here.
        m_opened = m_t.Relate_LogData->open() == platform::level::Benign;
        m_t.Access_LogData->primeRecord();
        m_t.LogData.record.TYPE = QStringLiteral("Rifle");
        m_t.Access_LogData->insert();
        itemId = m_t.LogData.record.ID.get();
    }
    // The forms go first, because they work on the tables closed after them. Tests declare this
    // object after their TestContext and before their ScriptedDialogs: at the end of a test its
    // dialogs go first, then this object, then the context.
    ~ItemForm() {
        closeLeftOpenForms();
        if (m_opened)
            m_t.Relate_LogData->close();
    }
    // Not copyable, since the destructor of a second copy would close the same tables again.
    ItemForm(const ItemForm&) = delete;
    ItemForm& operator=(const ItemForm&) = delete;

    // Inserts a photo row for the item and returns its number, or -1 if the insert is refused;
    // stored(-1) then finds no row and the test fails there. Tests that change or delete the photo
    // call select() next, as the list would.
    int addPhoto(const QString& name, const QByteArray& bytes) {
        // Priming comes first, since it sets up the new row, number included; the fields filled in
        // afterwards would otherwise belong to the record before it.
        m_t.Access_LogDataImages->primeRecord();
        dictionary::LogDataImagesRecord& r = m_t.LogDataImages.record;
        r.LOG_ID = itemId;
        r.FILENAME = name;
        r.IMG = bytes;
        return m_t.Access_LogDataImages->insert() == platform::level::Benign ? r.ID.get() : -1;
    }
    // The list loads the highlighted row through its view before a change or a delete.
    void select(int photoId) {
        // The view lives only for this fetch; what matters is the row it leaves in the
        // LogDataImages buffer, from which the form starts.
        platform::View list(m_t.LogDataImages);
        list.fetch(platform::Position::ofPrimary(photoId));
    }
    // Before an insert the list primes the new row: numbered and reserved.
    int prime() {
        // The item number is not filled in here; the insert tests check that the row nevertheless
        // carries it once the form has written it.
        m_t.Access_LogDataImages->primeRecord();
        return m_t.LogDataImages.record.ID.get();
    }
    bool opened() const { return m_opened; }

    int itemId = 0;

private:
    dictionary::Tables& m_t;
    bool m_opened = false;
};

// Runs the form on the context as its first window, so that it stays open when the call returns;
// returns the window it opened (none for a delete).
QPointer<QWidget> openForm(platform::ThreadContext& ctx, int requested) {
    // The forms already on screen are noted first, so that with two forms open the second call
    // returns the second window and not the first.
    const QList<QWidget*> before = visibleForms();
    // The request must be in the context before the procedure starts. The field holds one byte,
    // hence the cast.
    ctx.ThreadRequest = static_cast<std::uint8_t>(requested);
    // The lambda keeps a reference to the context, which therefore has to outlive the form; the
    // tests own it and end it last.
    testsupport::startInFiber([&ctx] { UpdateLogDataImages(ctx); }, &ctx);
    for (QWidget* w : visibleForms())
        if (!before.contains(w))
            return w;
    // No new window is left on screen: for a delete request this is the expected result, for a
    // change or an insert the test fails on it.
    return nullptr;
}

// False means that the form is gone or has no such button, so calls are wrapped in QVERIFY. True
// says only that the click was sent; what it did is for the test to check, which it can do on the
// next line.
bool click(QWidget* form, const QString& name) {
    auto* b = form ? form->findChild<QPushButton*>(name) : nullptr;
    if (!b)
        return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

// Returns null if the form has no image control; the form itself must not be null, as the lookup
// starts from it.
platform::ImageControl* imageOf(QWidget* form) {
    return form->findChild<platform::ImageControl*>();
}

// The area the picture is fitted to. Its size is what the tests pass to fitToRegion() to work out
// the size they expect.
QWidget* regionOf(QWidget* form) {
    return form->findChild<QWidget*>(QStringLiteral("?IMAGECTRL"));
}

// The size as shown, not as stored: an 800 by 600 photo fitted to a width of 520 gives 520 by 390
// here.
QSize pictureSize(QWidget* form) {
    return {imageOf(form)->pictureWidth(), imageOf(form)->pictureHeight()};
}

// Runs a step from the event loop, again and again, until it reports done: for what a nested loop
// shows (the popup menu, a picture dialog, a child form).
class Poller {
public:
    // Timers also fire inside nested event loops, so the step gets its turn while a menu or a
    // modal window holds up the code that started it. The object must be created before that code
    // is called and stay alive as long as the step may be needed.
    explicit Poller(std::function<bool()> step) : m_step(std::move(step)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The step returns false for "not there yet" and is tried again at the next tick; true
            // stops the timer, so the step does its work once.
            if (m_step())
                m_timer.stop();
        });
        m_timer.start(5);
    }

private:
    std::function<bool()> m_step;
    // Declared after the step and so destroyed before it: no tick can reach a step that has gone.
    QTimer m_timer;
};

// A mouse button let go over the image; when the popup menu shows, its items are recorded and the
// item named `choose` is chosen (none: the menu is closed without a choice).
struct Popup {
    // Stays false when no menu came up before the wait ran out.
    bool shown = false;
    QStringList items; // "name|text", "-" for a separator
};

// Clicks the image with the given button and keys and reports what menu appeared. The poller is
// set up before the click because the menu runs from the event loop. For a command, the call
// returns after the form has carried it out, so the caller can look at the picture straight away.
Popup release(QWidget* form, Qt::MouseButton mouseButton, Qt::KeyboardModifiers modifiers,
              const QString& choose = {}) {
    Popup seen;
    Poller menuPoller([&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The name is checked so that another popup is not taken for the form's menu.
        if (!menu || menu->objectName() != QStringLiteral("?POPUP"))
            return false;
        seen.shown = true;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            // Recorded in menu order with separators included, so the whole list can be compared
            // with kPopupItems in one step.
            seen.items << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + '|' + a->text());
            if (!a->isSeparator() && a->objectName() == choose)
                chosen = a;
        }
        // A name that is not in the menu, like an empty one, leaves nothing chosen and the menu is
        // closed with Escape.
        if (chosen) {
            // The item is made current and taken with Return, so the choice passes through the
            // menu's own key handling and the menu closes as it would for a user.
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
        return true;
    });
    // The click goes to the viewport, since that is the part of a scrolling widget that receives
    // the mouse.
    QTest::mouseClick(imageOf(form)->viewport(), mouseButton, modifiers, QPoint(5, 5));
    // The menu waits on the form's fiber; the choice is taken there once the menu has gone.
    testsupport::pumpUntil([&seen] { return seen.shown; }, 1000);
    // The form goes on only after the menu has closed, so its result cannot be read before this.
    testsupport::pumpUntil([] { return !QApplication::activePopupWidget(); }, 1000);
    // A command that asks with a dialog of the form's own is answered meanwhile (a Poller); the
    // form has carried it out once it waits for input again.
    testsupport::settle(form);
    return seen;
}

// The full menu as release() records it, name before the bar and caption after it. Two entries
// cross over: the item named Mirror carries the caption Flip, and the one named Flip carries
// Mirror. Tests choose by name, so "Mirror" is the command that turns the picture upside down.
const QStringList kPopupItems{
    QStringLiteral("Load|&Load..."),
    QStringLiteral("SaveAs|&Save As..."),
    QStringLiteral("-"),
    QStringLiteral("Rescale|Rescale..."),
    QStringLiteral("-"),
    QStringLiteral("BrightContrast|&Brightness and Contrast..."),
    QStringLiteral("Gamma|&Gamma..."),
    QStringLiteral("Invert|&Invert colors"),
    QStringLiteral("-"),
    QStringLiteral("RotateCenter|&Rotate..."),
    QStringLiteral("RotateSkew|Rotate and S&kew..."),
    QStringLiteral("Mirror|&Flip"),
    QStringLiteral("Flip|&Mirror"),
};

// The item form's window, whose run-child step runs the photo form as number 7.
class ItemFormWindow final : public platform::ui::WindowManager {
public:
    using WindowManager::WindowManager;
    // Number 7 starts the photo form through callProcedure(), and the result it hands back is the
    // response the insert test compares. Every other number goes to the base class.
    int runChild(int procedure, int requested) override {
        if (procedure == 7)
            return callProcedure(UpdateLogDataImages, requested);
        return WindowManager::runChild(procedure, requested);
    }
};

// An index out of range gives an empty message, so the comparison fails instead of the program
// crashing. The index counts message boxes, not file dialogs: after a file was chosen and refused,
// the refusal is number 0.
platform::MessageRequest asked(const ScriptedDialogs& d, int i) {
    return d.messages().value(i).message;
}

} // namespace

// Qt Test runs a slot once for each row of the slot of the same name ending in _data, with init()
// before and cleanup() after each row. Rows thus share no folder, opener or language, but they do
// share the one database, so tests look at the rows they made by number.
class TestUpdateLogDataImages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void cancelledChangeGetsThePhotoBack_data();
    void cancelledChangeGetsThePhotoBack();
    void deletePhotoKeepsTheRowBlank_data();
    void deletePhotoKeepsTheRowBlank();
    void cancelledInsertDeletesTheReservedRow();
    void insertWithoutAFileKeepsABlankRow_data();
    void insertWithoutAFileKeepsABlankRow();
    void loadStoresTheFileNameOnly_data();
    void loadStoresTheFileNameOnly();
    void unreadableFileIsRefused_data();
    void unreadableFileIsRefused();
    void fitToWindowAndFullSize_data();
    void fitToWindowAndFullSize();
    void popupCommandsChangeOnlyTheShownPicture_data();
    void popupCommandsChangeOnlyTheShownPicture();
    void popupOnlyOnAPlainRightRelease_data();
    void popupOnlyOnAPlainRightRelease();
    void spanishTexts_data();
    void spanishTexts();
    void temporaryFileOutlivesTheForm();
    void openViewWithoutAProgramSaysWhereThePhotoIs();
    void twoFormsEachGetTheirOwnPhotoBack();
    void deleteRequestNeverShowsTheWindow_data();
    void deleteRequestNeverShowsTheWindow();

private:
    // The program's private temporary folder, emptied after each test.
    static QString tempFolder() { return TempFolderPath(); }

    // Declared before the opener, which is built on this folder's path, and therefore destroyed
    // after it.
    std::unique_ptr<testsupport::TempFolder> m_folder;
    std::unique_ptr<testsupport::FakeShellCommands> m_shell;
};

// Settings that hold for the whole run. The translations in ITEMS have to be added before the
// Spanish test can find its texts.
void TestUpdateLogDataImages::initTestCase() {
    testsupport::installThreadHandlers();
    // Must be the file name that stored() reads; with another name the tests would look for their
    // rows in the wrong database.
    DatabaseOwner = QStringLiteral("sqlite.db");
    AppTranslator.addTranslation(ITEMS);
}

void TestUpdateLogDataImages::init() {
    // The folder comes first, since the opener below is given its path.
    m_folder = std::make_unique<testsupport::TempFolder>();
    // Qt takes an empty directory path for the current folder, and cleanup() removes every file in
    // the folder named here, so the path must not be empty.
    QVERIFY(!tempFolder().isEmpty());
    // No test opens a real program; the one that opens a photograph installs its own opener.
    m_shell = std::make_unique<testsupport::FakeShellCommands>(m_folder->path(), QStringList());
    Language = QStringLiteral("English");
}

// Notes whether a form was left open, puts everything back, and only then fails if one was.
// Checking at once would return early and hand the open window and the changed language to the
// next test.
void TestUpdateLogDataImages::cleanup() {
    // A form a failed test left open is closed before the next test starts.
    const bool noneLeft = visibleForms().isEmpty();
    testsupport::closeLeftoverWindows();
    Language = QStringLiteral("English");
    // The opener goes before the folder it was built on.
    m_shell.reset();
    QDir temp(tempFolder());
    // The form leaves its temporary picture behind on purpose, so it is removed here; an old
    // photo.png would otherwise let a later test pass without its form writing anything. Hidden
    // and system files are listed too.
    for (const QString& name : temp.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QVERIFY(temp.remove(name));
    m_folder.reset();
    QVERIFY(noneLeft);
}

void TestUpdateLogDataImages::cancelledChangeGetsThePhotoBack_data() {
    // False loads another file over the photo, true deletes it; in both cases the row is changed
    // before Cancel is pressed.
    QTest::addColumn<bool>("deletePhoto");
    QTest::newRow("another file loaded") << false;
    QTest::newRow("photo deleted") << true;
}

// Shows first that the change has reached the database and then that Cancel undoes it. Without the
// check in between, a form that wrote nothing until OK would pass as well.
void TestUpdateLogDataImages::cancelledChangeGetsThePhotoBack() {
    QFETCH(bool, deletePhoto);
    TestContext c;
    ItemForm item(c);
    QVERIFY(item.opened());
    const QByteArray old = photo({40, 30});
    const int id = item.addPhoto(QStringLiteral("old.png"), old);
    item.select(id);
    const QString other = m_folder->file(QStringLiteral("other.png"));
    QVERIFY(writeFile(other, photo({20, 20})));

    // Answers are used up in the order they are queued, so each must be queued before the click
    // that leads to its question.
    ScriptedDialogs dialogs;
    QPointer<QWidget> form = openForm(c.ctx(), request::Change);
    QVERIFY(form);
    QVERIFY(imageOf(form)->hasPicture());
    if (deletePhoto) {
        dialogs.answer(button::Yes);
        QVERIFY(click(form, QStringLiteral("?CLEARIMAGE")));
        QCOMPARE(stored(id).name, QString());
        QVERIFY(stored(id).bytes.isEmpty());
    } else {
        // The answer to a file dialog is the path chosen.
        dialogs.answer(other);
        QVERIFY(click(form, QStringLiteral("?LOOKUPFILE")));
        QCOMPARE(stored(id).name, QStringLiteral("other.png"));
        QCOMPARE(stored(id).bytes, fileBytes(other));
    }
    dialogs.answer(button::Yes); // "Are you sure you want to cancel?"
    QVERIFY(click(form, QStringLiteral("?CANCEL")));
    QVERIFY(closed(form));

    // Both sides are turned into int because QCOMPARE wants the same type on each.
    QCOMPARE(int(c.ctx().ThreadResponse), int(response::Cancelled));
    const Stored after = stored(id);
    QVERIFY(after.exists);
    QCOMPARE(after.name, QStringLiteral("old.png"));
    QCOMPARE(after.bytes, old);
    QCOMPARE(after.logId, item.itemId);
    // The question about cancelling is the last message: number 0 after a load, whose file dialog
    // is not counted, and number 1 after a delete, which asked its own question first.
    QCOMPARE(asked(dialogs, dialogs.messages().size() - 1).title, QStringLiteral("Changes will be lost!"));
    // Nothing left in the queue proves that every question the test prepared for was really asked.
    QCOMPARE(dialogs.pending(), 0);
}

void TestUpdateLogDataImages::deletePhotoKeepsTheRowBlank_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes empties the row") << int(button::Yes);
    QTest::newRow("No keeps the photo") << int(button::No);
}

// Follows both answers through three places: the fields on the form, the row right after the
// click, and the row after OK. With No, all three keep the old photo.
void TestUpdateLogDataImages::deletePhotoKeepsTheRowBlank() {
    QFETCH(int, answer);
    TestContext c;
    ItemForm item(c);
    const QByteArray old = photo({40, 30});
    const int id = item.addPhoto(QStringLiteral("old.png"), old);
    item.select(id);

    ScriptedDialogs dialogs;
    dialogs.answer(answer);
    QPointer<QWidget> form = openForm(c.ctx(), request::Change);
    QVERIFY(form);
    QVERIFY(click(form, QStringLiteral("?CLEARIMAGE")));
    const platform::MessageRequest question = asked(dialogs, 0);
    QCOMPARE(question.title, QStringLiteral("Attention !"));
    QCOMPARE(question.text, QStringLiteral("Do you want to delete this photo ?"));
    QCOMPARE(question.icon, platform::MessageIcon::Exclamation);
    // The buttons are a bit mask, so this checks that Yes and No are offered and nothing else.
    QCOMPARE(question.buttons, button::Yes | button::No);

    const bool yes = answer == button::Yes;
    auto* name = form->findChild<QLineEdit*>(QStringLiteral("?LOGI:FILENAME"));
    QVERIFY(name);
    // A null and an empty QString compare equal, so QString() stands for a cleared field.
    QCOMPARE(name->text(), yes ? QString() : QStringLiteral("old.png"));
    QCOMPARE(imageOf(form)->hasPicture(), !yes);
    // Written at once: the row stays, blank and empty.
    Stored now = stored(id);
    QVERIFY(now.exists);
    QCOMPARE(now.name, yes ? QString() : QStringLiteral("old.png"));
    QCOMPARE(now.bytes, yes ? QByteArray() : old);

    QVERIFY(click(form, QStringLiteral("?OK")));
    QVERIFY(closed(form));
    QCOMPARE(int(c.ctx().ThreadResponse), int(response::Completed));
    // Read again, because OK saves the record once more and must not bring the deleted photo back.
    now = stored(id);
    QVERIFY(now.exists);
    QCOMPARE(now.logId, item.itemId);
    QCOMPARE(now.name, yes ? QString() : QStringLiteral("old.png"));
    QCOMPARE(now.bytes, yes ? QByteArray() : old);
    // The delete question was the only one; OK closes the form without asking.
    QCOMPARE(dialogs.messages().size(), 1);
}

// Run as the item form runs it: as its child number 7, modal, with the reserved row primed.
void TestUpdateLogDataImages::cancelledInsertDeletesTheReservedRow() {
    TestContext c;
    ItemForm item(c);
    const int id = item.prime();
    // The reserved row is in the database before the form opens, so its absence at the end is the
    // work of Cancel.
    QVERIFY(stored(id).exists);
    const QString file = m_folder->file(QStringLiteral("new.png"));
    QVERIFY(writeFile(file, photo({30, 20})));

    // The window and the form pointer are taken while the unique_ptr still owns the form.
    // Ownership then passes into the lambda as a plain pointer and is taken up again by
    // runProcedure(), so hostForm may be used only while the host window is open.
    auto owned = std::make_unique<ItemFormWindow>(c.ctx());
    QPointer<QWidget> host = owned->window();
    ItemFormWindow* hostForm = owned.get();
    testsupport::startInFiber(
        [window = owned.release()] {
            platform::ui::WindowManager::runProcedure(std::unique_ptr<ItemFormWindow>(window));
        },
        &c.ctx());
    QVERIFY(host && host->isVisible());

    ScriptedDialogs dialogs;
    dialogs.answer(file);
    dialogs.answer(button::Yes); // "Are you sure you want to cancel?"
    // Filled in by the poller below and checked after the child has closed: QVERIFY returns from
    // the function it stands in without a value, which a step that returns bool cannot do.
    bool acted = false;
    Stored written;
    QString title;
    bool emptyAtOpen = false;
    // The child is modal, so runChild() does not return until it closes; loading and cancelling
    // have to be done from the event loop meanwhile.
    Poller act([&] {
        const QList<QWidget*> forms = visibleForms();
        if (forms.isEmpty())
            return false;
        QWidget* form = forms.first();
        title = form->windowTitle();
        // Taken before the load, when the new row has no picture yet.
        emptyAtOpen = !imageOf(form)->hasPicture();
        click(form, QStringLiteral("?LOOKUPFILE"));
        // The one moment at which the loaded file is in the row: the Cancel that follows deletes
        // it.
        written = stored(id);
        click(form, QStringLiteral("?CANCEL"));
        acted = true;
        return true;
    });
    // The call must run on a fiber of the context, like the form's own code, and gives back the
    // child's response once the poller has closed it.
    const int result =
        testsupport::inFiber([hostForm] { return hostForm->runChild(7, request::Insert); }, &c.ctx());

    QVERIFY(acted);
    QCOMPARE(title, QStringLiteral("Record Will Be Added"));
    QVERIFY(emptyAtOpen);
    QCOMPARE(written.name, QStringLiteral("new.png"));
    QCOMPARE(written.bytes, fileBytes(file));
    QCOMPARE(written.logId, item.itemId);
    QCOMPARE(result, int(response::Cancelled));
    QVERIFY(!stored(id).exists);
    // Counts by item and not by number, so a second row written under another number would show up
    // too.
    QCOMPARE(testsupport::scalar(
                 QDir::current().filePath(QStringLiteral("sqlite.db")),
                 QStringLiteral("SELECT count(*) FROM LogDataImages WHERE LOG_ID = %1").arg(item.itemId)),
             QStringLiteral("0"));
    QCOMPARE(dialogs.pending(), 0);

    // The host has to go while the context and the tables still exist.
    hostForm->post(platform::ui::event::CloseWindow);
    QVERIFY(closed(host));
}

void TestUpdateLogDataImages::insertWithoutAFileKeepsABlankRow_data() {
    // The button to press before OK; the empty string stands for none.
    QTest::addColumn<QString>("pressed");
    QTest::newRow("OK at once") << QString();
    QTest::newRow("after Fit to Window") << QStringLiteral("?ADJUSTTOWINDOW");
    QTest::newRow("after Fit Full Image") << QStringLiteral("?ADJUSTTO100");
    QTest::newRow("after Open/View Image") << QStringLiteral("?OPENVIEW");
}

// With no picture loaded, the three buttons have nothing to work on: the test expects no message,
// no program started and the same blank row as with OK at once.
void TestUpdateLogDataImages::insertWithoutAFileKeepsABlankRow() {
    QFETCH(QString, pressed);
    TestContext c;
    ItemForm item(c);
    const int id = item.prime();

    ScriptedDialogs dialogs;
    QPointer<QWidget> form = openForm(c.ctx(), request::Insert);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Record Will Be Added"));
    QVERIFY(!imageOf(form)->hasPicture());
    if (!pressed.isEmpty())
        QVERIFY(click(form, pressed));
    QVERIFY(click(form, QStringLiteral("?OK")));
    QVERIFY(closed(form));

    QCOMPARE(int(c.ctx().ThreadResponse), int(response::Completed));
    const Stored row = stored(id);
    // Unlike Cancel, OK keeps the reserved row even though no file was chosen, and the row carries
    // the item's number.
    QVERIFY(row.exists);
    QCOMPARE(row.logId, item.itemId);
    QCOMPARE(row.name, QString());
    QVERIFY(row.bytes.isEmpty());
    // No answer was scripted, so no message may have come up on the way.
    QCOMPARE(dialogs.messages().size(), 0);
    QVERIFY(!m_shell->opened());
}

void TestUpdateLogDataImages::loadStoresTheFileNameOnly_data() {
    QTest::addColumn<QString>("chosen"); // relative to the test's folder
    QTest::addColumn<int>("requested");
    // On this system a name with backslashes is a file of its own in the current folder.
    QTest::newRow("backslashes, change") << QStringLiteral("C:\\Pictures\\photo.jpg") << int(request::Change);
    QTest::newRow("slashes, change") << QStringLiteral("x/photo.jpg") << int(request::Change);
    QTest::newRow("slashes, insert") << QStringLiteral("x/photo.jpg") << int(request::Insert);
}

void TestUpdateLogDataImages::loadStoresTheFileNameOnly() {
    QFETCH(QString, chosen);
    QFETCH(int, requested);
    QVERIFY(QDir(m_folder->path()).mkpath(QStringLiteral("x")));
    // A name with a slash is placed in the test's folder, while the one with backslashes is used
    // as it stands and so lies in the current folder. Both must be stored as photo.jpg.
    const QString path = chosen.contains(QLatin1Char('/')) ? m_folder->file(chosen) : chosen;
    // PNG bytes under a .jpg name: the picture has to show all the same, and the bytes must arrive
    // in the row as they were in the file.
    const QByteArray bytes = photo({64, 48});
    QVERIFY(writeFile(path, bytes));

    TestContext c;
    ItemForm item(c);
    int id = 0;
    // A change starts from a row with an old photo that has to be replaced, an insert from the
    // primed row.
    if (requested == request::Change) {
        id = item.addPhoto(QStringLiteral("old.png"), photo({10, 10}));
        item.select(id);
    } else {
        id = item.prime();
    }

    ScriptedDialogs dialogs;
    const QString folder = QDir::currentPath();
    // The file dialog may leave another current folder; the form puts its own back.
    dialogs.answerWith([&](const ScriptedDialogs::Asked&) {
        // Done inside the answer, so the folder changes at the moment a file dialog would change
        // it; the check after the click shows that the form restored it.
        QDir::setCurrent(QDir::tempPath());
        return QVariant(path);
    });
    QPointer<QWidget> form = openForm(c.ctx(), requested);
    QVERIFY(form);
    QVERIFY(click(form, QStringLiteral("?LOOKUPFILE")));
    QCOMPARE(QDir::currentPath(), folder);

    QCOMPARE(dialogs.asked().size(), 1);
    const platform::FileRequest file = dialogs.asked().first().file;
    QCOMPARE(dialogs.asked().first().kind, ScriptedDialogs::Kind::OpenFile);
    QCOMPARE(file.title, QStringLiteral("Select a Image file..."));
    QCOMPARE(file.filter, QStringLiteral("All Image Files|*.jpg;*.png;*.gif;*.tif;*.tiff;*.bmp;*.dib;*.wma"));

    QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("?LOGI:FILENAME"))->text(),
             QStringLiteral("photo.jpg"));
    QCOMPARE(stored(id).name, QStringLiteral("photo.jpg"));
    QCOMPARE(stored(id).bytes, bytes);
    // Shown at once, fitted to the region.
    const QSize region = regionOf(form)->size();
    // The expected size comes from fitToRegion() with the region's present size, so the check does
    // not depend on how large the window opens.
    QCOMPARE(pictureSize(form), platform::fitToRegion(64, 48, region.width(), region.height()));
    // The form also puts a copy in the temporary folder, under the stored name and with the same
    // bytes.
    QCOMPARE(fileBytes(QDir(tempFolder()).filePath(QStringLiteral("photo.jpg"))), bytes);

    QVERIFY(click(form, QStringLiteral("?OK")));
    QVERIFY(closed(form));
    QCOMPARE(int(c.ctx().ThreadResponse), int(response::Completed));
    // Read again after OK, since the final save writes the row once more.
    const Stored row = stored(id);
    QCOMPARE(row.name, QStringLiteral("photo.jpg"));
    QCOMPARE(row.bytes, bytes);
    QCOMPARE(row.logId, item.itemId);
}

void TestUpdateLogDataImages::unreadableFileIsRefused_data() {
    QTest::addColumn<QString>("chosen");
    QTest::newRow("missing") << QStringLiteral("missing.png");
    QTest::newRow("empty") << QStringLiteral("empty.png");
    QTest::newRow("a folder") << QStringLiteral("folder.png");
}

// Each row offers a file that cannot become a photo: one that does not exist, one of zero bytes
// and a directory. The form has to say so and leave the name, the shown picture and the row as
// they were.
void TestUpdateLogDataImages::unreadableFileIsRefused() {
    QFETCH(QString, chosen);
    // Both obstacles are made for every row; missing.png is the one that is not.
    QVERIFY(writeFile(m_folder->file(QStringLiteral("empty.png")), {}));
    QVERIFY(QDir(m_folder->path()).mkpath(QStringLiteral("folder.png")));
    const QString path = m_folder->file(chosen);

    TestContext c;
    ItemForm item(c);
    const QByteArray old = photo({40, 30});
    const int id = item.addPhoto(QStringLiteral("old.png"), old);
    item.select(id);

    ScriptedDialogs dialogs;
    dialogs.answer(path);
    // Closes the refusal; the path above it is used up by the file dialog first.
    dialogs.answer(button::Ok);
    QPointer<QWidget> form = openForm(c.ctx(), request::Change);
    QVERIFY(form);
    // Taken before the attempt, to show that the refused file did not disturb the picture.
    const QSize shown = pictureSize(form);
    QVERIFY(click(form, QStringLiteral("?LOOKUPFILE")));

    const platform::MessageRequest refused = asked(dialogs, 0);
    QCOMPARE(refused.title, QStringLiteral("Attention !"));
    QCOMPARE(refused.icon, platform::MessageIcon::Exclamation);
    QCOMPARE(refused.buttons, button::Ok);
    // The message has to name the file with its full path; the rest of its wording is left open.
    QVERIFY(refused.text.contains(path));
    QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("?LOGI:FILENAME"))->text(),
             QStringLiteral("old.png"));
    QCOMPARE(pictureSize(form), shown);
    QCOMPARE(stored(id).name, QStringLiteral("old.png"));
    QCOMPARE(stored(id).bytes, old);

    // Nothing changed, so Cancel asks nothing.
    QVERIFY(click(form, QStringLiteral("?CANCEL")));
    QVERIFY(closed(form));
    QCOMPARE(int(c.ctx().ThreadResponse), int(response::Cancelled));
    // Still the refusal alone, which shows that Cancel did not ask about lost changes.
    QCOMPARE(dialogs.messages().size(), 1);
    QCOMPARE(stored(id).name, QStringLiteral("old.png"));
    QCOMPARE(stored(id).bytes, old);
}

void TestUpdateLogDataImages::fitToWindowAndFullSize_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("fitted");
    // Sizes for a region of 520 by 300. A picture at least as wide as it is high takes the full
    // width: 800 by 600 becomes 520 by 600 * 520 / 800 = 390, higher than the region. A taller one
    // takes the full height: 600 by 800 becomes 600 * 300 / 800 = 225 by 300. Small pictures are
    // enlarged, so 400 by 400 gives 520 by 520.
    QTest::newRow("wide") << QSize(800, 600) << QSize(520, 390);
    QTest::newRow("tall") << QSize(600, 800) << QSize(225, 300);
    QTest::newRow("square") << QSize(400, 400) << QSize(520, 520);
    QTest::newRow("the region's size") << QSize(520, 300) << QSize(520, 300);
}

void TestUpdateLogDataImages::fitToWindowAndFullSize() {
    QFETCH(QSize, picture);
    QFETCH(QSize, fitted);
    TestContext c;
    ItemForm item(c);
    const QByteArray bytes = photo(picture);
    const int id = item.addPhoto(QStringLiteral("photo.png"), bytes);
    item.select(id);

    ScriptedDialogs dialogs;
    QPointer<QWidget> form = openForm(c.ctx(), request::Change);
    QVERIFY(form);
    QWidget* region = regionOf(form);
    QVERIFY(region);
    // Shown fitted to the region as the window opened.
    QCOMPARE(pictureSize(form),
             platform::fitToRegion(picture.width(), picture.height(), region->width(), region->height()));

    // A fixed size makes the expected numbers independent of the screen and the window layout.
    region->setFixedSize(520, 300);
    // Applies the new size now; otherwise the layout would wait for the event loop and the button
    // would fit the picture to the old region.
    form->layout()->activate();
    QCOMPARE(region->size(), QSize(520, 300));
    QVERIFY(click(form, QStringLiteral("?ADJUSTTOWINDOW")));
    QCOMPARE(pictureSize(form), fitted);
    // The rendered image is checked as well as the size the control reports.
    QCOMPARE(imageOf(form)->displayImage().size(), fitted);

    // "&Save As..." writes the picture as it is shown.
    const QString saved = m_folder->file(QStringLiteral("saved.png"));
    dialogs.answer(saved);
    QVERIFY(release(form, Qt::RightButton, Qt::NoModifier, QStringLiteral("SaveAs")).shown);
    // The saved file has the fitted size and not that of the stored photo.
    QCOMPARE(QImage(saved).size(), fitted);

    QVERIFY(click(form, QStringLiteral("?ADJUSTTO100")));
    QCOMPARE(pictureSize(form), picture);
    platform::ImageControl* image = imageOf(form);
    // A scroll bar has room to move only where the picture is larger than the region. The square
    // of 400 by 400 scrolls up and down (400 > 300) but not sideways, and one of exactly 520 by
    // 300 needs neither bar.
    QCOMPARE(image->horizontalScrollBar()->maximum() > 0, picture.width() > 520);
    QCOMPARE(image->verticalScrollBar()->maximum() > 0, picture.height() > 300);

    QVERIFY(click(form, QStringLiteral("?CANCEL")));
    QVERIFY(closed(form));
    // Fitting, saving elsewhere and going back to full size have not touched the stored photo.
    QCOMPARE(stored(id).bytes, bytes);
    QCOMPARE(dialogs.pending(), 0);
}

void TestUpdateLogDataImages::popupCommandsChangeOnlyTheShownPicture_data() {
    QTest::addColumn<QString>("command");
    // Corner colours in the order corners() gives them. Upside down, the bottom pair blue and
    // white comes to the top; left to right, each pair changes places. An empty list means that
    // the corners are not compared.
    QTest::addColumn<QList<QRgb>>("after");
    QTest::addColumn<QSize>("size");
    const QSize natural(40, 30);
    QTest::newRow("\"&Flip\" turns it upside down")
        << QStringLiteral("Mirror") << QList<QRgb>{kBlue, kWhite, kRed, kGreen} << natural;
    QTest::newRow("\"&Mirror\" mirrors it left to right")
        << QStringLiteral("Flip") << QList<QRgb>{kGreen, kRed, kWhite, kBlue} << natural;
    QTest::newRow("invert") << QStringLiteral("Invert") << QList<QRgb>{kCyan, kMagenta, kYellow, kBlack}
                            << natural;
    // A quarter turn swaps the sides, so 40 by 30 becomes 30 by 40; the size is enough to tell
    // that it happened.
    QTest::newRow("rotate") << QStringLiteral("RotateCenter") << QList<QRgb>() << natural.transposed();
}

void TestUpdateLogDataImages::popupCommandsChangeOnlyTheShownPicture() {
    QFETCH(QString, command);
    QFETCH(QList<QRgb>, after);
    QFETCH(QSize, size);
    TestContext c;
    ItemForm item(c);
    const QByteArray bytes = photo({40, 30});
    const int id = item.addPhoto(QStringLiteral("photo.png"), bytes);
    item.select(id);

    ScriptedDialogs dialogs;
    QPointer<QWidget> form = openForm(c.ctx(), request::Change);
    QVERIFY(form);
    // At full size each pixel is one of the photo, so the corner colours are exact and the size is
    // the natural one.
    QVERIFY(click(form, QStringLiteral("?ADJUSTTO100")));
    QCOMPARE(corners(imageOf(form)->displayImage()), (QList<QRgb>{kRed, kGreen, kBlue, kWhite}));

    // Serves the rotate row, whose dialog appears while release() is still waiting. In the other
    // rows no such dialog comes up, and the poller just ends with the test.
    Poller rotation([] {
        platform::RotateDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<platform::RotateDialog*>(w); d && d->isVisible())
                dialog = d;
        if (!dialog)
            return false;
        dialog->setAngle(90);
        dialog->accept();
        return true;
    });
    QVERIFY(release(form, Qt::RightButton, Qt::NoModifier, command).shown);
    const QImage shown = imageOf(form)->displayImage();
    QCOMPARE(shown.size(), size);
    if (!after.isEmpty())
        QCOMPARE(corners(shown), after);

    QVERIFY(click(form, QStringLiteral("?OK")));
    QVERIFY(closed(form));
    QCOMPARE(int(c.ctx().ThreadResponse), int(response::Completed));
    // OK saves the record, yet the row keeps the bytes it had: the commands worked on the shown
    // picture alone.
    QCOMPARE(stored(id).bytes, bytes);
    QCOMPARE(stored(id).name, QStringLiteral("photo.png"));
    QCOMPARE(dialogs.asked().size(), 0);
}

void TestUpdateLogDataImages::popupOnlyOnAPlainRightRelease_data() {
    // Button and keys travel as plain int and are turned back into Qt types in the test.
    QTest::addColumn<int>("mouseButton");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("shown");
    QTest::newRow("right") << int(Qt::RightButton) << int(Qt::NoModifier) << true;
    QTest::newRow("right with Shift") << int(Qt::RightButton) << int(Qt::ShiftModifier) << false;
    QTest::newRow("right with Ctrl") << int(Qt::RightButton) << int(Qt::ControlModifier) << false;
    QTest::newRow("right with Alt") << int(Qt::RightButton) << int(Qt::AltModifier) << false;
    QTest::newRow("left") << int(Qt::LeftButton) << int(Qt::NoModifier) << false;
}

// One form is opened for each combination. Where no menu is expected, release() waits until its
// limit and reports shown as false.
void TestUpdateLogDataImages::popupOnlyOnAPlainRightRelease() {
    QFETCH(int, mouseButton);
    QFETCH(int, modifiers);
    QFETCH(bool, shown);
    TestContext c;
    ItemForm item(c);
    const int id = item.addPhoto(QStringLiteral("photo.png"), photo({40, 30}));
    item.select(id);

    ScriptedDialogs dialogs;
    QPointer<QWidget> form = openForm(c.ctx(), request::Change);
    QVERIFY(form);
    // Kept for comparison after the menu has closed, pixel for pixel.
    const QImage before = imageOf(form)->displayImage();
    const Popup popup =
        release(form, Qt::MouseButton(mouseButton), Qt::KeyboardModifiers(modifiers), QString());
    QCOMPARE(popup.shown, shown);
    if (shown)
        QCOMPARE(popup.items, kPopupItems);
    // Closing the menu without a choice does nothing.
    QCOMPARE(imageOf(form)->displayImage(), before);

    QVERIFY(click(form, QStringLiteral("?CANCEL")));
    QVERIFY(closed(form));
    QCOMPARE(dialogs.asked().size(), 0);
}

void TestUpdateLogDataImages::spanishTexts_data() {
    QTest::addColumn<int>("requested");
    QTest::addColumn<QString>("title");
    QTest::newRow("change") << int(request::Change) << QStringLiteral("Cambiando el Registro");
    QTest::newRow("insert") << int(request::Insert) << QStringLiteral("Agregando Registro");
}

void TestUpdateLogDataImages::spanishTexts() {
    QFETCH(int, requested);
    QFETCH(QString, title);
    // Set before the form is built, as its texts are checked right after it opens; cleanup() puts
    // English back.
    Language = QStringLiteral("Spanish");
    TestContext c;
    ItemForm item(c);
    const int id = item.addPhoto(QStringLiteral("photo.png"), photo({40, 30}));
    if (requested == request::Change)
        item.select(id);
    else
        item.prime();

    ScriptedDialogs dialogs;
    // For the delete question near the end; No leaves the photo alone.
    dialogs.answer(button::No);
    QPointer<QWidget> form = openForm(c.ctx(), requested);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), title);
    QCOMPARE(form->findChild<QLabel*>(QStringLiteral("?MAK:MAKE:PROMPT"))->text(),
             QStringLiteral("Archivo:"));
    // What each button must show in Spanish. An empty caption marks a button that shows an icon
    // alone. The captions are translated, while the tips, the popup menu and the delete question
    // are expected in English.
    const struct {
        const char* name;
        const char* text;
        const char* tip;
    } buttons[] = {
        {"?LOOKUPFILE", "", "Load a Image file"},
        {"?CLEARIMAGE", "", "Delete Photo"},
        {"?OK", "", "Accept data and close the window"},
        {"?OPENVIEW", "Abrir/Ver Imagen", "Open / View Photo with default App"},
        {"?ADJUSTTOWINDOW", "Ajustar a Ventana", "Fit Image to Window"},
        {"?ADJUSTTO100", "Tamaño Completo", "Fit Image to Window"},
        {"?CANCEL", "", "Cancel operation"},
    };
    for (const auto& b : buttons) {
        auto* pushButton = form->findChild<QPushButton*>(QString::fromLatin1(b.name));
        QVERIFY2(pushButton, b.name);
        // Read as UTF-8 because of the ñ in "Tamaño"; the button names above are plain ASCII.
        QCOMPARE(pushButton->text(), QString::fromUtf8(b.text));
        QCOMPARE(pushButton->toolTip(), QString::fromUtf8(b.tip));
        // Every button needs an icon; the name is given so that a failure says which one lacks it.
        QVERIFY2(!pushButton->icon().isNull(), b.name);
    }
    const Popup popup = release(form, Qt::RightButton, Qt::NoModifier);
    QCOMPARE(popup.items, kPopupItems);

    QVERIFY(click(form, QStringLiteral("?CLEARIMAGE")));
    QCOMPARE(asked(dialogs, 0).title, QStringLiteral("Attention !"));
    QCOMPARE(asked(dialogs, 0).text, QStringLiteral("Do you want to delete this photo ?"));

    QVERIFY(click(form, QStringLiteral("?CANCEL")));
    QVERIFY(closed(form));
    QCOMPARE(dialogs.pending(), 0);
}

void TestUpdateLogDataImages::temporaryFileOutlivesTheForm() {
    // The old opener is removed first, because make_unique would otherwise build the new one while
    // the old is still installed.
    m_shell.reset();
    // This one has a program for PNG pictures, so Open/View has something to start.
    m_shell = std::make_unique<testsupport::FakeShellCommands>(m_folder->path(), QStringList{"image/png"});
    TestContext c;
    ItemForm item(c);
    const QByteArray bytes = photo({40, 30});
    const int id = item.addPhoto(QStringLiteral("photo.png"), bytes);
    item.select(id);
    const QString temporary = QDir(tempFolder()).filePath(QStringLiteral("photo.png"));

    ScriptedDialogs dialogs;
    QPointer<QWidget> form = openForm(c.ctx(), request::Change);
    QVERIFY(form);
    QCOMPARE(fileBytes(temporary), bytes); // written to be shown
    // With the file gone, the button has to write it again before handing it to the program.
    QVERIFY(QFile::remove(temporary));
    QVERIFY(click(form, QStringLiteral("?OPENVIEW")));
    // The program receives the absolute path and nothing else.
    QCOMPARE(m_shell->openedArguments(), QStringList{QFileInfo(temporary).absoluteFilePath()});

    QVERIFY(click(form, QStringLiteral("?CANCEL")));
    QVERIFY(closed(form));
    // The file remains after the form has closed, since the program that was started may still be
    // reading it.
    QCOMPARE(fileBytes(temporary), bytes);
    QCOMPARE(dialogs.asked().size(), 0);
}

// The opener from init() knows no program, so the button must start nothing and tell the user
// where the picture lies, with the full path in the message.
void TestUpdateLogDataImages::openViewWithoutAProgramSaysWhereThePhotoIs() {
    TestContext c; // no program is associated with PNG pictures
    ItemForm item(c);
    const int id = item.addPhoto(QStringLiteral("photo.png"), photo({40, 30}));
    item.select(id);
    const QString temporary =
        QFileInfo(QDir(tempFolder()).filePath(QStringLiteral("photo.png"))).absoluteFilePath();

    ScriptedDialogs dialogs;
    QPointer<QWidget> form = openForm(c.ctx(), request::Change);
    QVERIFY(form);
    QVERIFY(click(form, QStringLiteral("?OPENVIEW")));
    QVERIFY(!m_shell->opened());
    QCOMPARE(dialogs.messages().size(), 1);
    QCOMPARE(asked(dialogs, 0).icon, platform::MessageIcon::Exclamation);
    QCOMPARE(asked(dialogs, 0).text,
             QStringLiteral("No program associated with this file:\n") + temporary +
                 QStringLiteral("\n\nOpen it by hand with a program of your choice."));
    QVERIFY(click(form, QStringLiteral("?CANCEL")));
    QVERIFY(closed(form));
}

// Two contexts hold a form each, both open at once and both with a change to undo. If the forms
// shared the copy kept for Cancel, one photo would come back in the wrong row or not at all.
void TestUpdateLogDataImages::twoFormsEachGetTheirOwnPhotoBack() {
    TestContext first;
    ItemForm firstItem(first);
    const QByteArray firstPhoto = photo({40, 30});
    const int firstId = firstItem.addPhoto(QStringLiteral("first.png"), firstPhoto);
    firstItem.select(firstId);
    TestContext second;
    ItemForm secondItem(second);
    // The sides are swapped against the first photo, so the bytes differ and a mix-up shows.
    const QByteArray secondPhoto = photo({30, 40});
    const int secondId = secondItem.addPhoto(QStringLiteral("second.png"), secondPhoto);
    secondItem.select(secondId);
    const QString other = m_folder->file(QStringLiteral("other.png"));
    QVERIFY(writeFile(other, photo({16, 16})));

    ScriptedDialogs dialogs;
    QPointer<QWidget> firstForm = openForm(first.ctx(), request::Change);
    QPointer<QWidget> secondForm = openForm(second.ctx(), request::Change);
    QVERIFY(firstForm && secondForm && firstForm != secondForm);
    // Both forms draw on the same queue of answers, so each answer is queued just before the click
    // it is meant for.
    dialogs.answer(other);
    QVERIFY(click(firstForm, QStringLiteral("?LOOKUPFILE")));
    dialogs.answer(other);
    QVERIFY(click(secondForm, QStringLiteral("?LOOKUPFILE")));
    QCOMPARE(stored(firstId).name, QStringLiteral("other.png"));
    QCOMPARE(stored(secondId).name, QStringLiteral("other.png"));

    dialogs.answer(button::Yes);
    QVERIFY(click(firstForm, QStringLiteral("?CANCEL")));
    // The first form is gone before the second is cancelled, which shows that its end did not
    // disturb the other's undo.
    QVERIFY(closed(firstForm));
    dialogs.answer(button::Yes);
    QVERIFY(click(secondForm, QStringLiteral("?CANCEL")));
    QVERIFY(closed(secondForm));

    QCOMPARE(stored(firstId).name, QStringLiteral("first.png"));
    QCOMPARE(stored(firstId).bytes, firstPhoto);
    QCOMPARE(stored(secondId).name, QStringLiteral("second.png"));
    QCOMPARE(stored(secondId).bytes, secondPhoto);
    QCOMPARE(dialogs.pending(), 0);
}

void TestUpdateLogDataImages::deleteRequestNeverShowsTheWindow_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("expected");
    QTest::newRow("Yes deletes") << int(button::Yes) << int(response::Completed);
    QTest::newRow("No keeps") << int(button::No) << int(response::Cancelled);
}

void TestUpdateLogDataImages::deleteRequestNeverShowsTheWindow() {
    QFETCH(int, answer);
    QFETCH(int, expected);
    TestContext c;
    ItemForm item(c);
    const int id = item.addPhoto(QStringLiteral("photo.png"), photo({40, 30}));
    item.select(id);

    ScriptedDialogs dialogs;
    // Starts as true, so the test also fails if the question is never asked.
    bool shownWhileAsked = true;
    dialogs.answerWith([&](const ScriptedDialogs::Asked&) {
        // Looked up while the question is open, the moment at which a visible form would be
        // noticed.
        shownWhileAsked = !visibleForms().isEmpty();
        return QVariant(answer);
    });
    // No window remains after the call, and the response is already set because the procedure has
    // finished.
    QVERIFY(!openForm(c.ctx(), request::Delete));
    QVERIFY(!shownWhileAsked);
    QCOMPARE(int(c.ctx().ThreadResponse), expected);
    QCOMPARE(asked(dialogs, 0).text,
             QStringLiteral("Are you sure you want to delete the highlighted record?"));
    // The row survives a No and is gone after a Yes.
    QCOMPARE(stored(id).exists, answer == button::No);
}

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// meta-object code that a Q_OBJECT class defined in a .cpp file requires.
QTEST_MAIN(TestUpdateLogDataImages)
#include "TestUpdateLogDataImages.moc"
