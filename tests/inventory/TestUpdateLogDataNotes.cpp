// The note form, run as the item form's note list runs it (from a window on the context, with the
// item in the LogData record buffer), and through the item form itself: the new note under the
// item's number, the limit of the text, the history copy, Cancel, the delete request and the
// Spanish prompt.

#include "inventory/UpdateLog.h"
#include "inventory/UpdateLogDataNotes.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "platform/ui/BrowseList.h"
#include "shell/Globals.h"
#include "tests/inventory/UpdateLogTestSupport.h"
#include "tests/support/ContextRun.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace updatelogtest;
using platform::ScriptedDialogs;
using platform::level::Benign;
namespace button = platform::button;
namespace request = platform::request;
namespace response = platform::response;

namespace {

// Serves both as the name under which the form is run or awaited and as the name that must be
// absent from AppErrors after a delete.
const QString kNoteForm = QStringLiteral("UpdateLogDataNotes");

// Searches the children of the given window by object name. The item form has a text of the same
// name showing the selected note, so the window passed in decides which of the two is meant.
// Yields null when the window has no such child.
QPlainTextEdit* noteOf(QWidget* w) {
    return w->findChild<QPlainTextEdit*>(QStringLiteral("?LOGN:NOTE"));
}

// Adds one character per step, so the result has exactly the requested length. Each tenth
// character is a space and the others follow the alphabet by position: longText(12) gives
// "abcdefghi kl". The letters are lower case, which keeps them apart from the upper-case text that
// the limit test inserts.
QString longText(int length) {
    QString s;
    for (int i = 0; s.size() < length; ++i)
        s += i % 10 == 9 ? QChar(u' ') : QChar(u'a' + i % 26);
    return s;
}

// The note of this number as the database holds it, or nothing when there is no such row.
std::optional<dictionary::LogDataNotesRecord> storedNote(dictionary::Tables& t, int id) {
    // The lookup goes through the note buffer of the tables passed in and overwrites what was
    // there. While a form is working on that buffer, call this with the tables of another context,
    // as cancel() does.
    t.Relate_LogDataNotes->open();
    t.LogDataNotes.record.clear();
    t.LogDataNotes.record.ID = id;
    std::optional<dictionary::LogDataNotesRecord> out;
    if (t.Access_LogDataNotes->tryFetch(dictionary::LogDataNotesKeys::LOGN_PK) == Benign)
        out = t.LogDataNotes.record;
    t.Relate_LogDataNotes->close();
    return out;
}

// The item and the note in the record buffers as the note list leaves them before it runs the
// form: for an insert a primed note, for a change or a delete the note read.
class NoteListRecord {
public:
    // The item is loaded first and stays in its buffer, because the form takes the item number for
    // a new note from there. The notes relation then stays open until the destructor, so this
    // object has to live across the run of the form.
    NoteListRecord(dictionary::Tables& t, int item) : m_t(t), m_item(t) {
        m_item.load(item);
        m_t.Relate_LogDataNotes->open();
    }
    ~NoteListRecord() { m_t.Relate_LogDataNotes->close(); }
    // Priming already reserves a row, and its number is returned so that the test can look that
    // row up after the form has closed. Returns -1 when priming fails.
    int prime() {
        return m_t.Access_LogDataNotes->primeRecord() == Benign ? m_t.LogDataNotes.record.ID.get() : -1;
    }
    // Leaves the note in the buffer for a change or delete request. False means that no row has
    // this number, and the form should not be run then.
    bool load(int note) {
        m_t.LogDataNotes.record.clear();
        m_t.LogDataNotes.record.ID = note;
        return m_t.Access_LogDataNotes->tryFetch(dictionary::LogDataNotesKeys::LOGN_PK) == Benign;
    }

private:
    // Only a reference, so the tables must outlive this object. The tests declare it after their
    // Session, which makes it go first and lets the destructor still close the relation.
    dictionary::Tables& m_t;
    ListRecord m_item;
};

} // namespace

// Each test runs the form in a Session of its own and acts as the user in the callback given to
// run(). A failing QCOMPARE or QVERIFY inside such a callback leaves only the callback, not the
// test. Results needed later are therefore carried out in local variables and compared once the
// form has closed.
class TestUpdateLogDataNotes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void newNoteIsWrittenUnderTheItem();
    void notesThroughTheItemForm();
    void noteTakesAtMost1023Characters_data();
    void noteTakesAtMost1023Characters();
    void historyRecallPerContext();
    void cancel_data();
    void cancel();
    void unchangedChangeWritesNothing();
    void deleteNeverShowsTheForm_data();
    void deleteNeverShowsTheForm();
    void spanishTexts();

private:
    // Replaced before and dropped after each test function and each data row, so no row of a
    // table-driven test finds the files of the one before.
    std::unique_ptr<testsupport::TempFolder> m_folder;
};

void TestUpdateLogDataNotes::initTestCase() {
    setUpProcess();
}

void TestUpdateLogDataNotes::init() {
    m_folder = std::make_unique<testsupport::TempFolder>();
    Language = QStringLiteral("English");
}

// Qt Test also runs this after a failed test, so Spanish does not leak out of spanishTexts() when
// that stops halfway.
void TestUpdateLogDataNotes::cleanup() {
    Language = QStringLiteral("English");
    m_folder.reset();
}

void TestUpdateLogDataNotes::newNoteIsWrittenUnderTheItem() {
    ScriptedDialogs dialogs;
    Session s;
    const int item = addItem(s.t(), Item());
    // With this row written last, a form that took the item from the latest write instead of the
    // record buffer would store the note under the wrong number, and the LOG_ID comparison would
    // fail.
    addItem(s.t(), Item()); // another item, the one last written
    NoteListRecord list(s.t(), item);
    const int note = list.prime();
    const int r = s.run(UpdateLogDataNotes, request::Insert, kNoteForm, [&](QWidget* w) {
        QCOMPARE(w->windowTitle(), QStringLiteral("Record Will Be Added"));
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("?MAK:MAKE:PROMPT"))->text(), QStringLiteral("Note:"));
        QCOMPARE(noteOf(w)->toPlainText(), QString());
        // The test sets no focus itself, so this shows that the form opens with the cursor in the
        // note. It retries because focus arrives through the event loop, and the cast gives both
        // sides the same pointer type.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(noteOf(w)));
        QTest::keyClicks(noteOf(w), QStringLiteral("Cleaned and oiled"));
        click(w, "?OK");
    });
    QCOMPARE(r, int(response::Completed));
    const auto stored = storedNote(s.t(), note);
    QVERIFY(stored);
    QCOMPARE(int(stored->LOG_ID), item);
    QCOMPARE(stored->NOTE.str(), QStringLiteral("Cleaned and oiled"));
    QCOMPARE(dialogs.messages().size(), 0);
}

void TestUpdateLogDataNotes::notesThroughTheItemForm() {
    ScriptedDialogs dialogs;
    Session s;
    const int item = addItem(s.t(), Item());
    ListRecord list(s.t());
    QVERIFY(list.load(item));
    // Longer than the 255 characters expected in the list cell, so the cut cell and the full text
    // area below the list can be told apart.
    const QString full = longText(300);
    QString cell, area, changedCell, changeTitle, changeText;
    const int r = s.run(UpdateLog, request::Change, QStringLiteral("UpdateLog"), [&](QWidget* w) {
        w->findChild<QTabWidget*>(QStringLiteral("?CURRENTTAB"))->setCurrentIndex(2);
        auto* notes = w->findChild<platform::ui::BrowseList*>(QStringLiteral("?LIST:2"));
        // The callback for the note form is registered before the click on Insert, since that
        // click is what brings the form up.
        whenShown(kNoteForm, [&](QWidget* note) {
            noteOf(note)->setFocus();
            noteOf(note)->insertPlainText(full);
            click(note, "?OK");
        });
        click(w, "?INSERT");
        QTRY_COMPARE(notes->model()->rowCount(), 1);
        cell = notes->model()->index(0, 0).data().toString();
        area = noteOf(w)->toPlainText();
        QVERIFY(noteOf(w)->isReadOnly());

        whenShown(kNoteForm, [&](QWidget* note) {
            changeTitle = note->windowTitle();
            changeText = noteOf(note)->toPlainText();
            noteOf(note)->setFocus();
            noteOf(note)->selectAll();
            QTest::keyClicks(noteOf(note), QStringLiteral("Sling swivels replaced"));
            click(note, "?OK");
        });
        doubleClickRow(notes, 0);
        // Waits for two things: the callback has run, which sets the title, and the list shows
        // something other than the old cell. Reading the cell earlier could still give the old
        // text.
        QTRY_VERIFY(!changeTitle.isEmpty() && notes->model()->index(0, 0).data().toString() != cell);
        changedCell = notes->model()->index(0, 0).data().toString();
        click(w, "?OK");
    });
    QCOMPARE(r, int(response::Completed));
    QCOMPARE(cell, full.left(255));
    QCOMPARE(area, full);
    QCOMPARE(changeTitle, QStringLiteral("Record Will Be Changed"));
    QCOMPARE(changeText, full);
    QCOMPARE(changedCell, QStringLiteral("Sling swivels replaced"));
    // Exactly one note also proves that the second visit changed the row and did not add another.
    QCOMPARE(storedNotes(s.t(), item), QStringList({"Sling swivels replaced"}));
    QCOMPARE(dialogs.messages().size(), 0);
}

void TestUpdateLogDataNotes::noteTakesAtMost1023Characters_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("count");
    QTest::newRow("typed") << QString() << "type" << 1100;
    QTest::newRow("pasted") << QString() << "paste" << 2000;
    // The only row with text already present: 1000 characters leave room for 23 of the 50
    // inserted.
    QTest::newRow("pasted at the start of a long note") << longText(1000) << "paste" << 50;
}

void TestUpdateLogDataNotes::noteTakesAtMost1023Characters() {
    QFETCH(QString, before);
    QFETCH(QString, how);
    QFETCH(int, count);
    ScriptedDialogs dialogs;
    Session s;
    const int item = addItem(s.t(), Item());
    // A note that is to be changed has to exist before the list loads it. For a new note the -1 is
    // never used, as the number comes from prime().
    const int existing = before.isEmpty() ? -1 : addNote(s.t(), item, before);
    NoteListRecord list(s.t(), item);
    const int note = before.isEmpty() ? list.prime() : existing;
    if (!before.isEmpty())
        QVERIFY(list.load(note));
    // Running through A to Z makes the place of a cut visible. Of 1100 characters the first 1023
    // begin with A, while the last 1023 would begin with Z.
    QString added;
    for (int i = 0; added.size() < count; ++i)
        added += QChar(u'A' + i % 26);
    QString shown;
    const int r = s.run(UpdateLogDataNotes, before.isEmpty() ? request::Insert : request::Change, kNoteForm,
                        [&](QWidget* w) {
                            QPlainTextEdit* text = noteOf(w);
                            text->setFocus();
                            // Matters for the row with existing text: the insertion lands in front
                            // of it, so cutting the end of the whole text would lose old
                            // characters.
                            text->moveCursor(QTextCursor::Start);
                            // Typing reaches the limit one key at a time, whereas insertPlainText
                            // brings the whole text in a single edit that crosses the limit at
                            // once.
                            if (how == QLatin1String("type"))
                                QTest::keyClicks(text, added);
                            else
                                text->insertPlainText(added);
                            shown = text->toPlainText();
                            click(w, "?OK");
                        });
    QCOMPARE(r, int(response::Completed));
    // What came in beyond the limit is dropped from its end; the text that was there stays whole.
    const QString expected = before.isEmpty() ? added.left(1023) : added.left(1023 - before.size()) + before;
    QCOMPARE(shown, expected);
    QCOMPARE(storedNote(s.t(), note)->NOTE.str(), expected);
}

// Ctrl+H is pressed in three new notes: before anything was entered, after a note was accepted in
// the same session, and in a second session. Only the middle one may bring text back.
void TestUpdateLogDataNotes::historyRecallPerContext() {
    ScriptedDialogs dialogs;
    QString blankFirst, recalled, otherContext;
    {
        Session s;
        const int item = addItem(s.t(), Item());
        NoteListRecord list(s.t(), item);
        list.prime();
        s.run(UpdateLogDataNotes, request::Insert, kNoteForm, [&](QWidget* w) {
            noteOf(w)->setFocus();
            QTest::keyClick(noteOf(w), Qt::Key_H, Qt::ControlModifier);
            blankFirst = noteOf(w)->toPlainText();
            QTest::keyClicks(noteOf(w), QStringLiteral("Stock refinished"));
            click(w, "?OK");
        });
        // The first run used up the reserved row, so the second insert needs a freshly primed
        // note.
        list.prime();
        s.run(UpdateLogDataNotes, request::Insert, kNoteForm, [&](QWidget* w) {
            noteOf(w)->setFocus();
            QTest::keyClick(noteOf(w), Qt::Key_H, Qt::ControlModifier);
            recalled = noteOf(w)->toPlainText();
            closeForm(w);
        });
    }
    {
        // The braces end the first session before this one starts, while m_folder stays the same.
        // An empty recall here thus comes from the new context and not from a new folder.
        Session s;
        const int item = addItem(s.t(), Item());
        NoteListRecord list(s.t(), item);
        list.prime();
        s.run(UpdateLogDataNotes, request::Insert, kNoteForm, [&](QWidget* w) {
            noteOf(w)->setFocus();
            QTest::keyClick(noteOf(w), Qt::Key_H, Qt::ControlModifier);
            otherContext = noteOf(w)->toPlainText();
            closeForm(w);
        });
    }
    QCOMPARE(blankFirst, QString());
    QCOMPARE(recalled, QStringLiteral("Stock refinished"));
    QCOMPARE(otherContext, QString());
}

void TestUpdateLogDataNotes::cancel_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("noFirst");
    QTest::newRow("without typing: at once") << QString() << false;
    QTest::newRow("after typing, Yes") << "Half typed" << false;
    QTest::newRow("after typing, No keeps the form") << "Half typed" << true;
    // The values equal those of the "Yes" row; the difference is in the name. cancel() looks for
    // the prefix "Escape" to press the key instead of the button, so renaming this row would
    // silently change what it tests.
    QTest::newRow("Escape after typing asks too") << "Half typed" << false;
}

void TestUpdateLogDataNotes::cancel() {
    QFETCH(QString, typed);
    QFETCH(bool, noFirst);
    ScriptedDialogs dialogs;
    Session s;
    const int item = addItem(s.t(), Item());
    NoteListRecord list(s.t(), item);
    const int note = list.prime();
    // A second context looks at the reserved row while the form is open, which leaves the note
    // buffer of the session under test alone.
    testsupport::TestContext reader;
    bool reservedWhileOpen = false, stayed = false;
    const int r = s.run(UpdateLogDataNotes, request::Insert, kNoteForm, [&](QWidget* w) {
        reservedWhileOpen = bool(storedNote(reader.t(), note));
        if (!typed.isEmpty()) {
            noteOf(w)->setFocus();
            QTest::keyClicks(noteOf(w), typed);
        }
        if (noFirst) {
            // The answer is queued before the click, because the question comes up as a result of
            // it.
            dialogs.answer(button::No);
            click(w, "?CANCEL");
            QTRY_COMPARE(dialogs.messages().size(), 1);
            QVERIFY(testsupport::waitForInput(w));
            // After No, four things must hold: the form is visible, the typed text is intact, the
            // focus is back in the note and the row is still reserved.
            stayed = w->isVisible() && noteOf(w)->toPlainText() == typed &&
                     QApplication::focusWidget() == noteOf(w) && storedNote(reader.t(), note);
        }
        // Without typing no answer is queued, as no question is expected; the message count of 0
        // is checked below.
        if (!typed.isEmpty())
            dialogs.answer(button::Yes);
        if (QByteArray(QTest::currentDataTag()).startsWith("Escape"))
            QTest::keyClick(noteOf(w), Qt::Key_Escape); // the text has not left the note yet
        else
            click(w, "?CANCEL");
    });
    QCOMPARE(r, int(response::Cancelled));
    QVERIFY(reservedWhileOpen);
    QVERIFY(!storedNote(s.t(), note)); // the reserved row is withdrawn
    if (typed.isEmpty()) {
        QCOMPARE(dialogs.messages().size(), 0);
        return;
    }
    // The No round asks once and the final Yes asks again, which makes two messages; the other
    // rows with text ask once.
    QCOMPARE(dialogs.messages().size(), noFirst ? 2 : 1);
    QCOMPARE(dialogs.messages()[0].message.title, QStringLiteral("Changes will be lost!"));
    QCOMPARE(dialogs.messages()[0].message.text, QStringLiteral("Are you sure you want to cancel?"));
    if (noFirst)
        QVERIFY(stayed);
}

void TestUpdateLogDataNotes::unchangedChangeWritesNothing() {
    ScriptedDialogs dialogs;
    Session s;
    const int item = addItem(s.t(), Item());
    const int note = addNote(s.t(), item, QStringLiteral("As it was"));
    NoteListRecord list(s.t(), item);
    QVERIFY(list.load(note));
    const int r = s.run(UpdateLogDataNotes, request::Change, kNoteForm, [&](QWidget* w) {
        QCOMPARE(w->windowTitle(), QStringLiteral("Record Will Be Changed"));
        QCOMPARE(noteOf(w)->toPlainText(), QStringLiteral("As it was"));
        // Another list changes the row meanwhile: a write of the form would put the old text back.
        testsupport::TestContext other;
        dictionary::Tables& t = other.t();
        t.Relate_LogDataNotes->open();
        t.LogDataNotes.record.ID = note;
        QCOMPARE(t.Access_LogDataNotes->tryFetch(0), int(Benign));
        // Set only after the fetch, so that the update writes the row's other fields back as they
        // were.
        t.LogDataNotes.record.NOTE = QStringLiteral("Changed elsewhere");
        QCOMPARE(t.Relate_LogDataNotes->update(), int(Benign));
        t.Relate_LogDataNotes->close();
        click(w, "?OK");
    });
    QCOMPARE(r, int(response::Completed));
    // The text from the other context survives, which shows that OK on an untouched form completes
    // without writing its own copy.
    QCOMPARE(storedNote(s.t(), note)->NOTE.str(), QStringLiteral("Changed elsewhere"));
    QCOMPARE(dialogs.messages().size(), 0);
}

void TestUpdateLogDataNotes::deleteNeverShowsTheForm_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("response");
    QTest::newRow("No") << int(button::No) << int(response::Cancelled);
    QTest::newRow("Yes") << int(button::Yes) << int(response::Completed);
}

void TestUpdateLogDataNotes::deleteNeverShowsTheForm() {
    QFETCH(int, answer);
    QFETCH(int, response);
    ScriptedDialogs dialogs;
    // There is no window callback in which to answer, so the reply is queued before the form is
    // run.
    dialogs.answer(answer);
    Session s;
    const int item = addItem(s.t(), Item());
    const int note = addNote(s.t(), item, QStringLiteral("To go"));
    // A second note under the same item shows that Yes removes just the loaded one.
    addNote(s.t(), item, QStringLiteral("To stay"));
    NoteListRecord list(s.t(), item);
    QVERIFY(list.load(note));
    // The callback is empty because no window is expected; shown() confirms that on the next line.
    const int r = s.run(UpdateLogDataNotes, request::Delete, kNoteForm, {});
    QVERIFY(!s.shown());
    QCOMPARE(r, response);
    QCOMPARE(dialogs.messages().size(), 1);
    QCOMPARE(dialogs.messages()[0].message.title, QStringLiteral("Confirm Delete"));
    QCOMPARE(dialogs.messages()[0].message.text,
             QStringLiteral("Are you sure you want to delete the highlighted record?"));
    QCOMPARE(storedNotes(s.t(), item),
             answer == button::Yes ? QStringList({"To stay"}) : QStringList({"To go", "To stay"}));
    // Although no window came up, the form's name must not remain in the procedure list after the
    // run.
    QVERIFY(!AppErrors.procedureNames().contains(kNoteForm));
}

void TestUpdateLogDataNotes::spanishTexts() {
    Language = QStringLiteral("Spanish");
    ScriptedDialogs dialogs;
    Session s;
    const int item = addItem(s.t(), Item());
    NoteListRecord list(s.t(), item);
    list.prime();
    s.run(UpdateLogDataNotes, request::Insert, kNoteForm, [&](QWidget* w) {
        QCOMPARE(w->windowTitle(), QStringLiteral("Agregando Registro"));
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("?MAK:MAKE:PROMPT"))->text(), QStringLiteral("Nota:"));
        // The tooltips are expected in English here too; of the texts checked, only the title and
        // the prompt change with the language.
        QCOMPARE(pushButton(w, "?OK")->toolTip(), QStringLiteral("Accept data and close the window"));
        QCOMPARE(pushButton(w, "?CANCEL")->toolTip(), QStringLiteral("Cancel operation"));
        closeForm(w);
    });
    // Without this the test would pass even if the form never appeared, since all the text
    // comparisons sit in the callback.
    QVERIFY(s.shown());
}

QTEST_MAIN(TestUpdateLogDataNotes)
#include "TestUpdateLogDataNotes.moc"
