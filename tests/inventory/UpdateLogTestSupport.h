#pragma once
// What the item form's and the note form's tests share: a context with a window open on it, from
// which the forms run as children (modal and nested, as the inventory list runs them), rows written
// straight into the tables, stand-ins for the pick lists and the photo form, and helpers that act
// on a form once it shows.

#include "dictionary/Dictionary.h"
#include "platform/runtime/ThreadContext.h"
#include "platform/ui/WindowManager.h"
#include "tests/dictionary/DictionaryFixture.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSize>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;
class QLineEdit;
class QPushButton;
class QWidget;

namespace testsupport {
class ContextFiber;
}

namespace updatelogtest {

// Once per process: the dictionary's thread handlers, "sqlite.db" as the database, ITEMS registered.
void setUpProcess();

// A plain window that stays open on its context, to run the forms from.
class Host final : public platform::ui::WindowManager {
public:
    explicit Host(platform::ThreadContext& ctx);
};

// A context (a list's thread) with a host window open on it.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    platform::ThreadContext& ctx() const { return m_context->ctx(); }
    dictionary::Tables& t() const { return m_context->t(); }
    Host& host() const { return *m_host; }

    // Runs procedure from the host with request as a run-child step does and returns its response.
    // act runs once, with the window, when a window of the object name `window` shows; when the test
    // has failed by the time act returns, the form is closed at once so that the test goes on.
    int run(const platform::ThreadContext::Procedure& procedure, int request, const QString& window,
            const std::function<void(QWidget*)>& act);
    // Whether the last run() showed its window.
    bool shown() const { return m_shown; }

private:
    std::unique_ptr<testsupport::TestContext> m_context;
    std::unique_ptr<testsupport::ContextFiber> m_hostFiber;
    Host* m_host = nullptr;
    bool m_shown = false;
};

// Calls fn once, with the window, as soon as a window of this object name shows (polling from the
// event loop, so that it also runs inside a modal window's loop).
void whenShown(const QString& objectName, std::function<void(QWidget*)> fn);
// Closes a form at once, without its questions.
void closeForm(QWidget* window);
// Processes events until no window or menu that the window opened is up any more (a child form,
// a lookup list, a popup menu, a dialog), and its context has taken what followed: a user's
// action that opens a child returns once the child shows, the rest follows on the window's fiber.
void settle(QWidget* window);

// --- rows
// The texts of an item; a blank text stays blank.
struct Item {
    int buyDate = 0;
    QString type, make, model, color, caliber, store, owner, serial;
    qint64 priceHundredths = 0;
};
// Writes rows straight into the tables (each opened and closed around the write). Returns the new
// row's number.
void addPickTexts(dictionary::Tables& t, dictionary::TableId table, const QStringList& texts);
int addItem(dictionary::Tables& t, const Item& item);
int addNote(dictionary::Tables& t, int item, const QString& text);
int addPhoto(dictionary::Tables& t, int item, const QString& fileName, const QByteArray& bytes);
// A PNG of this size.
QByteArray pngBytes(QSize size);

// Reads back what the database holds (through the tables of t, opened and closed around the read).
std::optional<dictionary::LogDataRecord> storedItem(dictionary::Tables& t, int id);
QStringList storedNotes(dictionary::Tables& t, int item);
int storedPhotos(dictionary::Tables& t, int item);
int storedItems(dictionary::Tables& t);

// Puts an item in the LogData record buffer as the inventory list does before it runs the form:
// for a change or a delete the row read, for an insert a cleared record under a reserved number.
// The list keeps LogData open meanwhile; release() closes it again.
class ListRecord {
public:
    explicit ListRecord(dictionary::Tables& t);
    ~ListRecord();
    int prime();       // the reserved number
    bool load(int id); // the row read
private:
    dictionary::Tables& m_t;
};

// --- stand-ins for the item form's children
// The five pick lists in select mode: each run takes the next answer, a text to choose or nothing
// (the list closed without a choice), and records which list ran with what text in its buffer.
class PickListStub {
public:
    struct Call {
        int number;   // run-child number
        int request;  // ThreadRequest on entry
        QString text; // the value field of the record buffer on entry
    };
    QList<std::optional<QString>> answers;
    QList<Call> calls;
    QStringList numbersCalled() const;

    // Puts the stand-ins in place of the pick lists on the context.
    void install(platform::ThreadContext& ctx);
};

// The photo form: records the requests it was run with and answers cancelled.
struct PhotoFormStub {
    QList<int> requests;
    void install(platform::ThreadContext& ctx);
};

// --- controls
QLineEdit* entry(QWidget* window, const char* name);
QPushButton* pushButton(QWidget* window, const char* name);
void click(QWidget* window, const char* name);
// Types text into an entry as the user does (the text there before is replaced).
void type(QLineEdit* entry, const QString& text);
// Leaves an entry with the Tab key.
void leave(QLineEdit* entry);
// Double-clicks a row of a list as the user does (QTest's double-click lacks the press first).
void doubleClickRow(QAbstractItemView* list, int row);

} // namespace updatelogtest
