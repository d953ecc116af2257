// The five pick-list forms, each run from a host window as its list runs it: insert with the
// duplicate-key message, change with and without edits, delete without a window, the questions
// answered No, the history copy per context, the entry's picture width and the Spanish texts.

#include "dictionary/Dictionary.h"
#include "inventory/LookupForm.h"
#include "inventory/PickListMembers.h"
#include "platform/data/FileManager.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "shell/Globals.h"
#include "tests/dictionary/SqliteProbe.h"
#include "tests/inventory/PickListTestSupport.h"
#include "tests/support/ContextRun.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace platform;
using inventory::PickList;
using inventory::PickListMember;
using inventory::pickListMember;
using picktest::Host;

// Lets the enum travel through the test data columns and QFETCH, which carry their values as
// QVariant. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(inventory::PickList)

namespace {

const QString kAdded = QStringLiteral("Record Will Be Added");
const QString kChanged = QStringLiteral("Record Will Be Changed");

// Indexed by the numeric value of PickList, so the order must follow the enum. These are the
// endings of the duplicate-key message, one for each list.
const char* const kKeyLabels[] = {"Typ:typ_desc", "Mak:mak_desc", "Mod:mod_desc", "Cal:cal_desc",
                                  "Bou:bou_desc"};

QString keyLabel(PickList list) {
    return QString::fromLatin1(kKeyLabels[static_cast<int>(list)]);
}

QLineEdit* entryOf(QWidget* w, const PickListMember& m) {
    return w->findChild<QLineEdit*>(QString::fromUtf8(m.entryName));
}

QLabel* promptOf(QWidget* w, const PickListMember& m) {
    return w->findChild<QLabel*>(QString::fromUtf8(m.promptName));
}

void click(QWidget* w, const char* button) {
    QPushButton* b = picktest::buttonOf(w, button);
    // A failed check returns from this helper only; the test is marked as failed but the calling
    // callback goes on.
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Puts a stored row into the record buffer as the list does before a change or a delete.
void loadRow(ThreadContext& ctx, const PickListMember& m, const QString& text) {
    dictionary::Tables& t = dictionary::tables(ctx);
    t.relate(m.table)->open();
    picktest::setBufferValue(ctx, m, text);
    QCOMPARE(t.access(m.table)->tryFetch(0), int(level::Benign));
    t.relate(m.table)->close();
}

// A cleared record, as the list primes it before an insert.
void primeRow(ThreadContext& ctx, const PickListMember& m) {
    dictionary::tables(ctx).access(m.table)->primeRecord();
}

// Counts the writes of rows of the member's table from outside the table layer.
void countUpdates(const PickListMember& m) {
    // Only the declared table name is needed, so the main context's tables serve for this.
    const QString table = dictionary::tables(ThreadContext::main()).table(m.table).declaration().name;
    // SQLite fires the trigger for each row an UPDATE touches, even when the new text equals the
    // old one, so a needless write is counted although the stored rows look the same. Inserts are
    // not counted. The plain CREATE TABLE fails if the table exists, so this can be called once
    // per database.
    QCOMPARE(testsupport::execute(QStringLiteral("sqlite.db"),
                                  QStringLiteral("CREATE TABLE written(n INTEGER);"
                                                 "CREATE TRIGGER counted AFTER UPDATE ON \"%1\" "
                                                 "BEGIN INSERT INTO written VALUES(1); END;")
                                      .arg(table)),
             QString());
}

// Needs countUpdates first, which creates the table read here.
int updatesCounted() {
    return testsupport::scalar(QStringLiteral("sqlite.db"), QStringLiteral("SELECT COUNT(*) FROM written"))
        .toInt();
}

// One data row for each member, named after its form procedure. A new member joins these tests by
// itself, but the arrays in this file that are indexed by PickList then need an entry too.
void addMembers() {
    QTest::addColumn<PickList>("list");
    for (const PickListMember& m : inventory::pickListMembers())
        QTest::newRow(m.formProcedure) << m.list;
}

} // namespace

class PickListFormsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { picktest::setUpProcess(); }
    void init();
    void cleanup();

    void insertRefusesADuplicate_data() { addMembers(); }
    void insertRefusesADuplicate();
    void change_data();
    void change();
    void deleteNeverShowsTheWindow_data();
    void deleteNeverShowsTheWindow();
    void cancelWithChanges_data() { addMembers(); }
    void cancelWithChanges();
    void recordUpdateError_data();
    void recordUpdateError();
    void historyCopyPerContext_data() { addMembers(); }
    void historyCopyPerContext();
    void entryTakesItsPictureWidth_data();
    void entryTakesItsPictureWidth();
    void spanishTexts_data();
    void spanishTexts();

private:
    std::unique_ptr<testsupport::TempFolder> m_folder;
    // Set by init and ended by cleanup. Tests call the forms through it and use its context's
    // record buffers.
    Host* m_host = nullptr;
};

// Qt Test runs init and cleanup around each data row, so every row gets its own folder and host.
// The folder comes before the host so that the host's context starts with it in place.
void PickListFormsTest::init() {
    Language = QStringLiteral("English");
    m_folder = std::make_unique<testsupport::TempFolder>();
    m_host = Host::start();
    QVERIFY(m_host);
}

// Also runs after a failed check, when a form may still be up. Leftover windows go first, then the
// host, and the folder last, after its users have ended. The language is put back because it is a
// global that spanishTexts changes.
void PickListFormsTest::cleanup() {
    picktest::clearLeftovers();
    if (m_host)
        m_host->end();
    m_host = nullptr;
    m_folder.reset();
    Language = QStringLiteral("English");
}

void PickListFormsTest::insertRefusesADuplicate() {
    QFETCH(PickList, list);
    const PickListMember& m = pickListMember(list);
    ThreadContext& ctx = m_host->context();
    picktest::addRows(ctx, m, {QStringLiteral("Apple")});
    ScriptedDialogs dialogs;
    primeRow(ctx, m);
    bool refused = false;
    // A failed check in the callback only leaves the callback. This flag shows that the window
    // came up at all, and refused shows that the steps after the first OK were reached.
    bool looked = false;
    // Registered before the call further down, because that call does not return until the form
    // has closed. The steps in here run while it is waiting.
    picktest::whenShown(QString::fromUtf8(m.formProcedure), [&](QWidget* w) {
        looked = true;
        QCOMPARE(w->windowTitle(), kAdded);
        QCOMPARE(AppErrors.procedureName(), QString::fromUtf8(m.formProcedure));
        QLineEdit* entry = entryOf(w, m);
        QVERIFY(entry);
        // Focus can arrive some events after the window shows, so this retries and does not check
        // just once.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(entry));
        picktest::typeInto(entry, QStringLiteral("Apple"));
        click(w, "?OK");
        QTRY_COMPARE(dialogs.messages().size(), 1);
        // A recorded message shows only that it was raised. The form must take input again before
        // its focus and text can be judged and the next text typed.
        QVERIFY(testsupport::waitForInput(w));
        refused = w->isVisible() && entry->text() == QStringLiteral("Apple") &&
                  QApplication::focusWidget() == entry;
        // A text that no row holds, so this OK is accepted, closes the form and lets the call
        // return Completed.
        picktest::typeInto(entry, QStringLiteral("Banana"));
        click(w, "?OK");
    });
    QCOMPARE(m_host->call(m.form, request::Insert), int(response::Completed));
    QVERIFY(looked);
    QVERIFY(refused);
    // value(0) gives an empty entry when no message was recorded, so the comparisons below fail
    // cleanly where an index would run past the end.
    const MessageRequest message = dialogs.messages().value(0).message;
    QCOMPARE(message.title, QStringLiteral("Duplicate Key Error"));
    QCOMPARE(message.text,
             QStringLiteral("Adding this record creates a duplicate entry for the key: ") + keyLabel(list));
    QCOMPARE(dialogs.messages().size(), 1);
    QCOMPARE(picktest::storedRows(ctx, m), QStringList({QStringLiteral("Apple"), QStringLiteral("Banana")}));
    // The name was on the error handler's stack while the form was open, as checked in the
    // callback; by now it must be off again.
    QVERIFY(!AppErrors.procedureNames().contains(QString::fromUtf8(m.formProcedure)));
}

void PickListFormsTest::change_data() {
    QTest::addColumn<PickList>("list");
    QTest::addColumn<QString>("typed"); // empty: OK without an edit
    // UPDATE statements expected from the trigger's count. The stored rows alone could not tell a
    // skipped write from one that wrote the same text again.
    QTest::addColumn<int>("writes");
    QTest::addColumn<QStringList>("stored");
    for (const PickListMember& m : inventory::pickListMembers()) {
        QTest::addRow("%s, no edit", m.formProcedure)
            << m.list << QString() << 0 << QStringList{QStringLiteral("Apple"), QStringLiteral("Cherry")};
        QTest::addRow("%s, edited", m.formProcedure)
            << m.list << QStringLiteral("Banana") << 1
            << QStringList{QStringLiteral("Banana"), QStringLiteral("Cherry")};
        // Typing the same text again is no change either.
        QTest::addRow("%s, retyped", m.formProcedure)
            << m.list << QStringLiteral("Apple") << 0
            << QStringList{QStringLiteral("Apple"), QStringLiteral("Cherry")};
    }
}

void PickListFormsTest::change() {
    QFETCH(PickList, list);
    QFETCH(QString, typed);
    QFETCH(int, writes);
    QFETCH(QStringList, stored);
    const PickListMember& m = pickListMember(list);
    ThreadContext& ctx = m_host->context();
    picktest::addRows(ctx, m, {QStringLiteral("Apple"), QStringLiteral("Cherry")});
    // Placed after the rows are added and before the form runs, so that the count covers the
    // form's own writes.
    countUpdates(m);
    ScriptedDialogs dialogs;
    loadRow(ctx, m, QStringLiteral("Apple"));
    QString shown;
    picktest::whenShown(QString::fromUtf8(m.formProcedure), [&](QWidget* w) {
        QCOMPARE(w->windowTitle(), kChanged);
        // Copied out so that the comparison happens after the call. If the callback never ran, the
        // text stays empty and the test fails there.
        shown = entryOf(w, m)->text();
        if (!typed.isEmpty())
            picktest::typeInto(entryOf(w, m), typed);
        click(w, "?OK");
    });
    QCOMPARE(m_host->call(m.form, request::Change), int(response::Completed));
    QCOMPARE(shown, QStringLiteral("Apple"));
    QCOMPARE(updatesCounted(), writes);
    QCOMPARE(picktest::storedRows(ctx, m), stored);
    QCOMPARE(dialogs.messages().size(), 0);
}

void PickListFormsTest::deleteNeverShowsTheWindow_data() {
    QTest::addColumn<PickList>("list");
    QTest::addColumn<int>("answer");
    // Yes must remove Apple and complete the request; No must cancel it and leave both rows.
    QTest::addColumn<int>("response");
    QTest::addColumn<QStringList>("stored");
    for (const PickListMember& m : inventory::pickListMembers()) {
        QTest::addRow("%s, Yes", m.formProcedure)
            << m.list << button::Yes << int(response::Completed) << QStringList{QStringLiteral("Cherry")};
        QTest::addRow("%s, No", m.formProcedure)
            << m.list << button::No << int(response::Cancelled)
            << QStringList{QStringLiteral("Apple"), QStringLiteral("Cherry")};
    }
}

void PickListFormsTest::deleteNeverShowsTheWindow() {
    QFETCH(PickList, list);
    QFETCH(int, answer);
    QFETCH(int, response);
    QFETCH(QStringList, stored);
    const PickListMember& m = pickListMember(list);
    ThreadContext& ctx = m_host->context();
    picktest::addRows(ctx, m, {QStringLiteral("Apple"), QStringLiteral("Cherry")});
    ScriptedDialogs dialogs;
    // Queued before the call, since the question comes up during it and no window callback exists
    // here that could answer.
    dialogs.answer(answer);
    loadRow(ctx, m, QStringLiteral("Apple"));
    // Has to exist before the call to see any show. It catches a window that appears only briefly,
    // which a check after the call would miss.
    picktest::ShowCounter shows(QString::fromUtf8(m.formProcedure));
    QCOMPARE(m_host->call(m.form, request::Delete), response);
    QCOMPARE(shows.shows(), 0);
    QCOMPARE(dialogs.messages().size(), 1);
    QCOMPARE(dialogs.messages().value(0).message.title, QStringLiteral("Confirm Delete"));
    QCOMPARE(dialogs.messages().value(0).message.text,
             QStringLiteral("Are you sure you want to delete the highlighted record?"));
    QCOMPARE(picktest::storedRows(ctx, m), stored);
    // The table was closed again and the procedure name popped.
    QVERIFY(!dictionary::tables(ctx).access(m.table)->openCount);
    QVERIFY(!AppErrors.procedureNames().contains(QString::fromUtf8(m.formProcedure)));
}

void PickListFormsTest::cancelWithChanges() {
    QFETCH(PickList, list);
    const PickListMember& m = pickListMember(list);
    ThreadContext& ctx = m_host->context();
    picktest::addRows(ctx, m, {QStringLiteral("Apple")});
    ScriptedDialogs dialogs;
    // The No is for the first press of Cancel and must keep the form open with its text. The Yes
    // for the second press is queued only after that has been checked.
    dialogs.answer(button::No);
    primeRow(ctx, m);
    bool kept = false;
    picktest::whenShown(QString::fromUtf8(m.formProcedure), [&](QWidget* w) {
        QLineEdit* entry = entryOf(w, m);
        picktest::typeInto(entry, QStringLiteral("Kiwi"));
        click(w, "?CANCEL");
        QTRY_COMPARE(dialogs.messages().size(), 1);
        QVERIFY(testsupport::waitForInput(w));
        // Judged while the form is still open, since afterwards there is no window left to look
        // at; the result is verified once the call has returned.
        kept =
            w->isVisible() && entry->text() == QStringLiteral("Kiwi") && QApplication::focusWidget() == entry;
        dialogs.answer(button::Yes);
        click(w, "?CANCEL");
    });
    QCOMPARE(m_host->call(m.form, request::Insert), int(response::Cancelled));
    QVERIFY(kept);
    const MessageRequest q = dialogs.messages().value(0).message;
    QCOMPARE(q.title, QStringLiteral("Changes will be lost!"));
    QCOMPARE(q.text, QStringLiteral("Are you sure you want to cancel?"));
    QCOMPARE(q.buttons, button::Yes | button::No);
    // One question for each press of Cancel, the first answered No and the second Yes.
    QCOMPARE(dialogs.messages().size(), 2);
    QCOMPARE(picktest::storedRows(ctx, m), QStringList({QStringLiteral("Apple")}));

    // Without a change Cancel asks nothing.
    dialogs.clear();
    loadRow(ctx, m, QStringLiteral("Apple"));
    picktest::whenShown(QString::fromUtf8(m.formProcedure), [&](QWidget* w) { click(w, "?CANCEL"); });
    QCOMPARE(m_host->call(m.form, request::Change), int(response::Cancelled));
    QCOMPARE(dialogs.messages().size(), 0);
}

void PickListFormsTest::recordUpdateError_data() {
    QTest::addColumn<PickList>("list");
    // A Yes tries the same write again. The other row still holds the text, so the write fails
    // again and a further question follows; each list therefore ends with an answer that stops the
    // retries.
    QTest::addColumn<QList<int>>("answers"); // to "Record Update Error", in turn
    QTest::addColumn<int>("response");
    for (const PickListMember& m : inventory::pickListMembers()) {
        QTest::addRow("%s, No", m.formProcedure)
            << m.list << QList<int>{button::No} << int(response::Cancelled);
        QTest::addRow("%s, Yes then No", m.formProcedure)
            << m.list << QList<int>{button::Yes, button::No} << int(response::Cancelled);
        // Cancel at this question only leads back to the form. The Cancelled response comes from
        // the Cancel button that the test presses afterwards.
        QTest::addRow("%s, Cancel", m.formProcedure)
            << m.list << QList<int>{button::Cancel} << int(response::Cancelled);
    }
}

// A changed text that another row holds is refused by the key; the form asks whether to try again.
void PickListFormsTest::recordUpdateError() {
    QFETCH(PickList, list);
    QFETCH(QList<int>, answers);
    QFETCH(int, response);
    const PickListMember& m = pickListMember(list);
    ThreadContext& ctx = m_host->context();
    picktest::addRows(ctx, m, {QStringLiteral("Apple"), QStringLiteral("Cherry")});
    countUpdates(m);
    ScriptedDialogs dialogs;
    // Each failed write reports its own notice, then the question.
    for (int answer : answers) {
        // The answers are used up in the order queued, so each failed write needs a pair. For Yes
        // then No the queue is Ok, Yes, Ok, No.
        dialogs.answer(button::Ok);
        dialogs.answer(answer);
    }
    // Only the last answer decides how the run ends: with Cancel the form is still open and has to
    // be closed by the test.
    const bool cancel = answers.last() == button::Cancel;
    loadRow(ctx, m, QStringLiteral("Apple"));
    bool kept = false;
    picktest::whenShown(QString::fromUtf8(m.formProcedure), [&](QWidget* w) {
        QLineEdit* entry = entryOf(w, m);
        picktest::typeInto(entry, QStringLiteral("Cherry"));
        click(w, "?OK");
        // After a final No the form closes by itself, so the window must not be touched from here
        // on.
        if (!cancel)
            return;
        // Nothing pending means that both the notice and the question have been answered.
        QTRY_COMPARE(dialogs.pending(), 0);
        QVERIFY(testsupport::waitForInput(w));
        kept = w->isVisible() && entry->text() == QStringLiteral("Cherry") &&
               QApplication::focusWidget() == entry;
        dialogs.answer(button::Yes); // "Changes will be lost!"
        click(w, "?CANCEL");
    });
    QCOMPARE(m_host->call(m.form, request::Change), response);
    if (cancel)
        QVERIFY(kept);
    // An UPDATE refused by the unique key changes no row and leaves nothing in the counting table,
    // so even two attempts give 0.
    QCOMPARE(updatesCounted(), 0);
    QCOMPARE(picktest::storedRows(ctx, m), QStringList({QStringLiteral("Apple"), QStringLiteral("Cherry")}));
    // The recorded messages also hold the notices and, after Cancel, the question about lost
    // changes, so only those with this title are counted. Yes then No must give 2.
    int questions = 0;
    for (const ScriptedDialogs::Asked& a : dialogs.messages()) {
        if (a.message.title != QStringLiteral("Record Update Error"))
            continue;
        ++questions;
        QCOMPARE(a.message.text,
                 QStringLiteral(
                     "An error was experienced changing this record. Do you want to try to save again?"));
        QCOMPARE(a.message.buttons, button::Yes | button::No | button::Cancel);
    }
    QCOMPARE(questions, int(answers.size()));
}

void PickListFormsTest::historyCopyPerContext() {
    QFETCH(PickList, list);
    const PickListMember& m = pickListMember(list);
    ThreadContext& ctx = m_host->context();
    ScriptedDialogs dialogs;
    const QString name = QString::fromUtf8(m.formProcedure);

    // Before the first OK on a context the copy is blank.
    primeRow(ctx, m);
    // A starting value that differs from a blank copy, so that a callback which never ran is not
    // taken for a blank recall.
    QString recalled = QStringLiteral("unset");
    picktest::whenShown(name, [&](QWidget* w) {
        QLineEdit* entry = entryOf(w, m);
        picktest::typeInto(entry, QStringLiteral("Apple"));
        // Ctrl+H replaces the entry's text with the copy. Typing something first makes a blank
        // copy visible: Apple has to disappear.
        QTest::keyClick(entry, Qt::Key_H, Qt::ControlModifier);
        recalled = entry->text();
        // Typed again because the recall has just emptied the entry; this OK is what fills the
        // copy for the next run.
        picktest::typeInto(entry, QStringLiteral("Apple"));
        click(w, "?OK");
    });
    QCOMPARE(m_host->call(m.form, request::Insert), int(response::Completed));
    QCOMPARE(recalled, QString());

    // The same context: the text of the last OK, in an insert and in a change alike.
    primeRow(ctx, m);
    picktest::whenShown(name, [&](QWidget* w) {
        QLineEdit* entry = entryOf(w, m);
        QTest::keyClick(entry, Qt::Key_H, Qt::ControlModifier);
        recalled = entry->text();
        picktest::typeInto(entry, QStringLiteral("Banana"));
        click(w, "?OK");
    });
    QCOMPARE(m_host->call(m.form, request::Insert), int(response::Completed));
    QCOMPARE(recalled, QStringLiteral("Apple"));
    // Apple is stored by now through the first insert, so the lookup finds it.
    loadRow(ctx, m, QStringLiteral("Apple"));
    picktest::whenShown(name, [&](QWidget* w) {
        QLineEdit* entry = entryOf(w, m);
        QTest::keyClick(entry, Qt::Key_H, Qt::ControlModifier);
        recalled = entry->text();
        // The recall puts Banana over the loaded Apple. That counts as a change, so Cancel asks
        // its question and needs this answer.
        dialogs.answer(button::Yes);
        click(w, "?CANCEL");
    });
    QCOMPARE(m_host->call(m.form, request::Change), int(response::Cancelled));
    QCOMPARE(recalled, QStringLiteral("Banana"));

    // Another context keeps its own copy: blank there.
    Host* other = Host::start();
    QVERIFY(other);
    primeRow(other->context(), m);
    picktest::whenShown(name, [&](QWidget* w) {
        QLineEdit* entry = entryOf(w, m);
        picktest::typeInto(entry, QStringLiteral("typed"));
        QTest::keyClick(entry, Qt::Key_H, Qt::ControlModifier);
        recalled = entry->text();
        click(w, "?CANCEL"); // blank again: unchanged, no question
    });
    QCOMPARE(other->call(m.form, request::Insert), int(response::Cancelled));
    QCOMPARE(recalled, QString());
    // Ended here because cleanup knows only m_host.
    other->end();
    // Shows that the Yes queued for the change was used, so the question did come up there.
    QCOMPARE(dialogs.pending(), 0);
}

void PickListFormsTest::entryTakesItsPictureWidth_data() {
    QTest::addColumn<PickList>("list");
    QTest::addColumn<int>("chars");
    // Expected number of characters, indexed by PickList value like the key labels: the caliber
    // takes 60.
    const int widths[] = {80, 20, 80, 60, 80}; // the make's picture is narrower than its field
    for (const PickListMember& m : inventory::pickListMembers())
        QTest::newRow(m.formProcedure) << m.list << widths[static_cast<int>(m.list)];
}

void PickListFormsTest::entryTakesItsPictureWidth() {
    QFETCH(PickList, list);
    QFETCH(int, chars);
    const PickListMember& m = pickListMember(list);
    ThreadContext& ctx = m_host->context();
    ScriptedDialogs dialogs;
    primeRow(ctx, m);
    QString typed;
    // Appends one digit a turn until there are 100: 0123456789 repeated. That is longer than the
    // widest picture of 80, so each entry has to cut it. A width of 20 leaves two full runs of the
    // digits.
    for (int i = 0; typed.size() < 100; ++i)
        typed += QString::number(i % 10);
    int shown = 0;
    picktest::whenShown(QString::fromUtf8(m.formProcedure), [&](QWidget* w) {
        picktest::typeInto(entryOf(w, m), typed);
        // Read before OK, which shows that the cut happens in the entry while typing and not only
        // when the row is stored.
        shown = int(entryOf(w, m)->text().size());
        click(w, "?OK");
    });
    QCOMPARE(m_host->call(m.form, request::Insert), int(response::Completed));
    QCOMPARE(shown, chars);
    // The stored text must be the leading characters, the same ones the entry kept.
    QCOMPARE(picktest::storedRows(ctx, m), QStringList(typed.left(chars)));
}

void PickListFormsTest::spanishTexts_data() {
    QTest::addColumn<PickList>("list");
    QTest::addColumn<int>("request");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("tip");
    // Indexed by PickList value. They go through fromUtf8 because one of them holds a letter
    // outside ASCII.
    const char* const prompts[] = {"Tipo:", "Marca:", "Modelo:", "Tamaño / Calibre:", "Tienda:"};
    for (const PickListMember& m : inventory::pickListMembers()) {
        const QString prompt = QString::fromUtf8(prompts[static_cast<int>(m.list)]);
        QTest::addRow("%s, insert", m.formProcedure)
            << m.list << int(request::Insert) << QStringLiteral("Agregando Registro") << prompt
            << QString::fromUtf8(m.entryTip);
        QTest::addRow("%s, change", m.formProcedure)
            << m.list << int(request::Change) << QStringLiteral("Cambiando el Registro") << prompt
            << QString::fromUtf8(m.entryTip);
    }
}

void PickListFormsTest::spanishTexts() {
    QFETCH(PickList, list);
    QFETCH(int, request);
    QFETCH(QString, title);
    QFETCH(QString, prompt);
    QFETCH(QString, tip);
    const PickListMember& m = pickListMember(list);
    ThreadContext& ctx = m_host->context();
    picktest::addRows(ctx, m, {QStringLiteral("Apple")});
    // Set before the form is called, so that its texts are chosen under this language.
    Language = QStringLiteral("Spanish");
    ScriptedDialogs dialogs;
    // The local variable request does not hide the namespace here, because a name in front of ::
    // is looked up among namespaces and types only.
    if (request == request::Insert)
        primeRow(ctx, m);
    else
        loadRow(ctx, m, QStringLiteral("Apple"));
    // Collected as one list and compared after the call, so a window that never showed leaves it
    // empty and fails the test.
    QStringList seen;
    picktest::whenShown(QString::fromUtf8(m.formProcedure), [&](QWidget* w) {
        seen << w->windowTitle() << promptOf(w, m)->text() << entryOf(w, m)->toolTip()
             << picktest::buttonOf(w, "?OK")->toolTip() << picktest::buttonOf(w, "?CANCEL")->toolTip();
        // Nothing was edited, so the form closes without a question and no answer has to be
        // queued.
        click(w, "?CANCEL");
    });
    m_host->call(m.form, request);
    // The title and prompt are expected in Spanish, while the tips of the two buttons stay in
    // English.
    QCOMPARE(seen, QStringList({title, prompt, tip, QStringLiteral("Accept data and close the window"),
                                QStringLiteral("Cancel operation")}));
}

// Builds a main with a QApplication, which the widgets need. The moc file is included below
// because the test class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(PickListFormsTest)
#include "tst_picklist_forms.moc"
