// The form flow: requests, the saved copy, the accept-all pass, the completions, the questions on
// cancel and on a failed update, the history copy per thread context, the title by request.

#include "platform/runtime/ScriptedDialogs.h"
#include "platform/ui/KeyCodes.h"
#include "tests/support/ContextRun.h"
#include "tests/ui/UiTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace platform;
using namespace platform::ui;
using namespace uitest;

namespace {

// Runs the test form from the host with a request; `act` runs once the form shows.
int runForm(HostWindow* host, FakeFile& file, int request, std::function<void(TestForm&)> act,
            WindowTranslator* translator = nullptr) {
    // An empty act registers no hook. The hook has to be in place before callChild, because the
    // callers read the response and their flags right after runForm returns, so the form has
    // already been shown and closed by then. That is also why act may hold references to the
    // caller's locals.
    if (act)
        whenShown(QStringLiteral("UpdateTest"), [act](QWidget* w) { act(TestForm::of(w)); });
    return callChild(
        *host, [&](ThreadContext& ctx) { runTestForm(ctx, file, translator); }, request);
}

void click(TestForm& f, int control) {
    QTest::mouseClick(f.controlAs<QPushButton>(control), Qt::LeftButton);
}

// Selecting everything first makes the keys replace the old text: typing "Epsilon" over "Delta"
// gives "Epsilon", not "DeltaEpsilon". The focus is left in the entry, so the text is typed but
// not yet accepted when this returns.
void type(TestForm& f, const QString& text) {
    f.entry()->setFocus();
    f.entry()->selectAll();
    QTest::keyClicks(f.entry(), text);
}

// value() gives a default message when there is no entry at i, so a question that was never asked
// shows up as a failed comparison of its title or text, not as an access out of range.
MessageRequest question(const ScriptedDialogs& d, int i) {
    return d.messages().value(i).message;
}

} // namespace

class FormFlowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void insertOkWritesTheReservedRow();
    void insertCancel_data();
    void insertCancel();
    void typingNotYetLeftCountsOnClose_data();
    void typingNotYetLeftCountsOnClose();
    void failedInsertKeepsTheFormOpen();
    void failedWithdrawalKeepsTheFormOpen();
    void changeWithoutEditsWritesNothing();
    void changeWritesTheRow();
    void recordUpdateError_data();
    void recordUpdateError();
    void deleteNeverShowsTheWindow_data();
    void deleteNeverShowsTheWindow();
    void declinedStepStopsTheAcceptAllPass();
    void historyCopyPerContext();
    void titleByRequest_data();
    void titleByRequest();

private:
    // Qt Test runs init and cleanup around each data row as well as each plain test, so every row
    // gets a new host and, with it, a new thread context.
    HostWindow* m_host = nullptr;
    // Kept apart from the window, because cleanup still needs the number after the host has been
    // closed and m_host may no longer be used.
    int m_hostContext = 0;
};

void FormFlowTest::initTestCase() {
    TestForm::onEntryAccepted = nullptr;
}

void FormFlowTest::init() {
    m_host = startHost();
    QVERIFY(m_host);
    m_hostContext = m_host->context().number();
    // The hook is static and outlives the test that set it. It is cleared here as well as in
    // cleanup, because a failed check in cleanup returns before the reset there.
    TestForm::onEntryAccepted = nullptr;
}

void FormFlowTest::cleanup() {
    closeAndWait(m_host, m_hostContext);
    // A context that is still running would carry over into the next test, so its end is checked
    // and not just requested.
    QVERIFY(!testsupport::contextRunning(m_hostContext));
    TestForm::onEntryAccepted = nullptr;
}

void FormFlowTest::insertOkWritesTheReservedRow() {
    ScriptedDialogs dialogs;
    FakeFile file;
    file.prime();
    // The id is taken from the primed record before the form runs. The finished row is then looked
    // up under that same id, which shows that the insert filled the reserved row and did not add
    // another.
    const int id = file.record[0].toInt();
    // A failed check inside the lambda leaves only the lambda, not the test function. The flag is
    // set on its last line, so it shows that all the steps were reached.
    bool checked = false;
    const int response = runForm(m_host, file, request::Insert, [&](TestForm& f) {
        QCOMPARE(f.window()->windowTitle(), QStringLiteral("Record Will Be Added"));
        QVERIFY(f.isModal());
        // The form reports itself modal while Qt is told NonModal. Modality set through Qt would
        // let Qt block input to other windows of the application, so the form has to keep its own
        // account of it.
        QCOMPARE(f.window()->windowModality(), Qt::NonModal);
        // The focus arrives only once the window has become active, so this polls while events are
        // processed. The cast gives both sides the same type, which QCOMPARE needs.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.entry()));
        // The request belongs to the child's context; the host's own stays 0 while the form runs
        // with Insert.
        QCOMPARE(m_host->context().ThreadRequest, 0);
        type(f, QStringLiteral("Alpha"));
        click(f, TestForm::Ok);
        checked = true;
    });
    QVERIFY(checked);
    QCOMPARE(response, int(response::Completed));
    QCOMPARE(file.inserts, 1);
    QCOMPARE(file.table.at(id).value(1), QStringLiteral("Alpha"));
    QVERIFY(!file.reserved);
    QCOMPARE(dialogs.messages().size(), 0);
}

void FormFlowTest::insertCancel_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    // The 0 stands for no answer: nothing is scripted for this row, and it must not match
    // button::No, which selects the longer path in the test.
    QTest::newRow("unchanged: no question") << QString() << 0 << false;
    QTest::newRow("changed, Yes") << QStringLiteral("Beta") << button::Yes << true;
    QTest::newRow("changed, No keeps the form") << QStringLiteral("Beta") << button::No << true;
}

void FormFlowTest::insertCancel() {
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    ScriptedDialogs dialogs;
    if (asked)
        dialogs.answer(answer);
    FakeFile file;
    file.prime();
    const int id = file.record[0].toInt();
    bool keptOpen = false;
    const int response = runForm(m_host, file, request::Insert, [&](TestForm& f) {
        if (!typed.isEmpty())
            type(f, typed);
        click(f, TestForm::Cancel);
        // After No the form is still open, and runForm returns only once it closes. So Yes is
        // scripted before the second Cancel, which asks the same question again.
        if (answer == button::No) {
            // The question is answered from the loop; the form must still be there afterwards.
            QTRY_COMPARE(dialogs.messages().size(), 1);
            QVERIFY(testsupport::waitForInput(f.window()));
            // The state goes into a flag and is checked after the form has closed. A failing check
            // here would leave the lambda before the second Cancel and the form would stay open.
            keptOpen = f.window()->isVisible() && f.entry()->text() == typed && file.cancels == 0 &&
                       QApplication::focusWidget() == f.entry();
            dialogs.answer(button::Yes);
            click(f, TestForm::Cancel);
        }
    });
    QCOMPARE(response, int(response::Cancelled));
    if (asked) {
        const MessageRequest q = question(dialogs, 0);
        QCOMPARE(q.title, QStringLiteral("Changes will be lost!"));
        QCOMPARE(q.text, QStringLiteral("Are you sure you want to cancel?"));
        QCOMPARE(q.buttons, button::Yes | button::No);
    } else {
        QCOMPARE(dialogs.messages().size(), 0);
    }
    if (answer == button::No)
        QVERIFY(keptOpen);
    // This is 1 in the No row too, although Cancel was clicked twice there: the withdrawal happens
    // only once the loss has been confirmed.
    QCOMPARE(file.cancels, 1);
    QVERIFY(!file.table.count(id)); // the reserved row is withdrawn
    QCOMPARE(file.inserts, 0);
}

// Four rows cover every pairing of two settings: each request is closed both by the close box and
// by Escape, and each request and each way of closing meets both Yes and No.
void FormFlowTest::typingNotYetLeftCountsOnClose_data() {
    QTest::addColumn<int>("request");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<int>("answer");
    QTest::newRow("insert, close box, No keeps the typing") << int(request::Insert) << false << button::No;
    QTest::newRow("insert, Escape, Yes") << int(request::Insert) << true << button::Yes;
    QTest::newRow("change, close box, Yes") << int(request::Change) << false << button::Yes;
    QTest::newRow("change, Escape, No keeps the typing") << int(request::Change) << true << button::No;
}

// Text typed into an entry that still has the focus has not been accepted yet; closing the window
// must still count it as a change and ask before it is lost.
void FormFlowTest::typingNotYetLeftCountsOnClose() {
    QFETCH(int, request);
    QFETCH(bool, escape);
    QFETCH(int, answer);
    ScriptedDialogs dialogs;
    dialogs.answer(answer);
    FakeFile file;
    if (request == request::Insert) {
        file.prime();
    } else {
        file.table[7] = {QStringLiteral("7"), QStringLiteral("Delta"), QStringLiteral("note")};
        file.load(7);
    }
    bool keptOpen = false;
    const int response = runForm(m_host, file, request, [&](TestForm& f) {
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.entry()));
        type(f, QStringLiteral("Kappa"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.entry())); // never left
        // Neither way clicks another control, which could take the focus and have the text
        // accepted before the close is handled.
        if (escape)
            QTest::keyClick(f.entry(), Qt::Key_Escape);
        else
            f.window()->close();
        QTRY_COMPARE(dialogs.messages().size(), 1);
        if (answer == button::No) {
            QVERIFY(testsupport::waitForInput(f.window()));
            keptOpen = f.window()->isVisible() && f.entry()->text() == QStringLiteral("Kappa") &&
                       QApplication::focusWidget() == f.entry();
            dialogs.answer(button::Yes);
            f.window()->close();
        }
    });
    QCOMPARE(response, int(response::Cancelled));
    QVERIFY(!dialogs.messages().isEmpty());
    QCOMPARE(question(dialogs, 0).title, QStringLiteral("Changes will be lost!"));
    if (answer == button::No) {
        QVERIFY(keptOpen);
        // Two questions: the first close is answered No, the second Yes.
        QCOMPARE(dialogs.messages().size(), 2);
    }
    QCOMPARE(file.inserts, 0);
    QCOMPARE(file.updates, 0);
    // The edit may have reached the record in memory, but the stored row must still hold the old
    // name.
    if (request == request::Change)
        QCOMPARE(file.table.at(7).value(1), QStringLiteral("Delta"));
}

void FormFlowTest::failedInsertKeepsTheFormOpen() {
    ScriptedDialogs dialogs;
    FakeFile file;
    file.prime();
    // One failing result is listed, so it is used up by the first insert and the second OK goes
    // through.
    file.insertResults = {level::Notify};
    bool stayed = false;
    const int response = runForm(m_host, file, request::Insert, [&](TestForm& f) {
        type(f, QStringLiteral("Gamma"));
        click(f, TestForm::Ok);
        QTRY_COMPARE(file.inserts, 1);
        QVERIFY(testsupport::waitForInput(f.window()));
        // After the failure the user must be able to correct the text at once: it is kept and the
        // focus is back in the entry.
        stayed = f.window()->isVisible() && f.entry()->text() == QStringLiteral("Gamma") &&
                 QApplication::focusWidget() == f.entry();
        click(f, TestForm::Ok);
    });
    QVERIFY(stayed);
    QCOMPARE(response, int(response::Completed));
    // The counter counts attempts, failed ones included: one refused, one written.
    QCOMPARE(file.inserts, 2);
    QCOMPARE(question(dialogs, 0).title, QStringLiteral("Duplicate Key Error"));
}

void FormFlowTest::failedWithdrawalKeepsTheFormOpen() {
    ScriptedDialogs dialogs;
    FakeFile file;
    file.prime();
    // Unlike the list of insert results, this single value holds for each withdrawal until it is
    // changed, so it is set back to 0 before the second Cancel.
    file.cancelResult = level::Notify;
    bool stayed = false;
    const int response = runForm(m_host, file, request::Insert, [&](TestForm& f) {
        // Nothing was typed, so no question comes first and the click leads straight to the
        // withdrawal that fails.
        click(f, TestForm::Cancel);
        QTRY_COMPARE(file.cancels, 1);
        QVERIFY(testsupport::waitForInput(f.window()));
        stayed = f.window()->isVisible();
        file.cancelResult = 0;
        click(f, TestForm::Cancel);
    });
    QVERIFY(stayed);
    QCOMPARE(response, int(response::Cancelled));
    QCOMPARE(file.cancels, 2);
}

// OK on an unedited record completes the request without an update, so a count of 0 here is
// success, not a refusal.
void FormFlowTest::changeWithoutEditsWritesNothing() {
    ScriptedDialogs dialogs;
    FakeFile file;
    file.table[7] = {QStringLiteral("7"), QStringLiteral("Delta"), QStringLiteral("note")};
    file.load(7);
    const int response = runForm(m_host, file, request::Change, [&](TestForm& f) {
        QCOMPARE(f.entry()->text(), QStringLiteral("Delta"));
        click(f, TestForm::Ok);
    });
    QCOMPARE(response, int(response::Completed));
    QCOMPARE(file.updates, 0);
    QCOMPARE(dialogs.messages().size(), 0);
}

void FormFlowTest::changeWritesTheRow() {
    ScriptedDialogs dialogs;
    FakeFile file;
    file.table[7] = {QStringLiteral("7"), QStringLiteral("Delta"), QStringLiteral("note")};
    file.load(7);
    const int response = runForm(m_host, file, request::Change, [&](TestForm& f) {
        type(f, QStringLiteral("Epsilon"));
        click(f, TestForm::Ok);
    });
    QCOMPARE(response, int(response::Completed));
    QCOMPARE(file.updates, 1);
    QCOMPARE(file.table.at(7).value(1), QStringLiteral("Epsilon"));
    // The column that was not edited has to survive the update of the whole row.
    QCOMPARE(file.table.at(7).value(2), QStringLiteral("note"));
}

void FormFlowTest::recordUpdateError_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("response");
    QTest::addColumn<int>("updates");
    QTest::addColumn<QString>("stored");
    // Updates counts attempts. With one failure listed, Yes gives 1 failed + 1 written = 2 and
    // stores "Zeta"; the other answers stop at 1 and leave "Delta".
    QTest::newRow("Yes tries again") << button::Yes << int(response::Completed) << 2
                                     << QStringLiteral("Zeta");
    QTest::newRow("No closes, nothing written")
        << button::No << int(response::Cancelled) << 1 << QStringLiteral("Delta");
    // This answer alone does not end the form. The Cancelled response comes from the Cancel click
    // that the test makes afterwards.
    QTest::newRow("Cancel keeps the form")
        << button::Cancel << int(response::Cancelled) << 1 << QStringLiteral("Delta");
}

void FormFlowTest::recordUpdateError() {
    QFETCH(int, answer);
    QFETCH(int, response);
    QFETCH(int, updates);
    QFETCH(QString, stored);
    ScriptedDialogs dialogs;
    dialogs.answer(answer);
    FakeFile file;
    file.table[7] = {QStringLiteral("7"), QStringLiteral("Delta"), QString()};
    file.load(7);
    file.updateResults = {level::Notify};
    bool keptOpen = false;
    const int result = runForm(m_host, file, request::Change, [&](TestForm& f) {
        type(f, QStringLiteral("Zeta"));
        click(f, TestForm::Ok);
        if (answer == button::Cancel) {
            QTRY_COMPARE(dialogs.messages().size(), 1);
            QVERIFY(testsupport::waitForInput(f.window()));
            keptOpen = f.window()->isVisible() && f.entry()->text() == QStringLiteral("Zeta") &&
                       QApplication::focusWidget() == f.entry();
            // The typed "Zeta" is still unsaved, so the Cancel click asks a second question, and
            // its answer has to be scripted before the click.
            dialogs.answer(button::Yes); // "Changes will be lost!"
            click(f, TestForm::Cancel);
        }
    });
    QCOMPARE(result, response);
    QCOMPARE(file.updates, updates);
    QCOMPARE(file.table.at(7).value(1), stored);
    const MessageRequest q = question(dialogs, 0);
    QCOMPARE(q.title, QStringLiteral("Record Update Error"));
    QCOMPARE(q.text, QStringLiteral(
                         "An error was experienced changing this record. Do you want to try to save again?"));
    QCOMPARE(q.buttons, button::Yes | button::No | button::Cancel);
    // The default is the one answer that keeps both the form and the typing, so pressing Enter by
    // reflex loses nothing.
    QCOMPARE(q.defaultButton, button::Cancel);
    if (answer == button::Cancel)
        QVERIFY(keptOpen);
    if (answer == button::No)
        QCOMPARE(dialogs.messages().size(), 1); // no "Changes will be lost!" after No
}

void FormFlowTest::deleteNeverShowsTheWindow_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("response");
    QTest::addColumn<bool>("gone");
    QTest::newRow("Yes") << button::Yes << int(response::Completed) << true;
    QTest::newRow("No") << button::No << int(response::Cancelled) << false;
}

// Yes removes the row and completes, No leaves it and cancels, and in both cases the form object
// is built but its window is not opened. runForm is not used, because the test needs the object
// itself to read its open count.
void FormFlowTest::deleteNeverShowsTheWindow() {
    QFETCH(int, answer);
    QFETCH(int, response);
    QFETCH(bool, gone);
    ScriptedDialogs dialogs;
    dialogs.answer(answer);
    FakeFile file;
    file.table[3] = {QStringLiteral("3"), QStringLiteral("Eta"), QString()};
    file.load(3);
    // The counter is static and already includes forms built by earlier tests, so only the
    // difference is compared.
    const int created = TestForm::created;
    // The start value differs from the expected 0, so a child procedure that did not run cannot
    // pass for a form that did not open.
    int opens = -1;
    const int result = callChild(
        *m_host,
        [&](ThreadContext& ctx) {
            auto form = std::make_unique<TestForm>(ctx, file);
            TestForm* f = form.get();
            const int r = f->run();
            // Copied out while the form still exists; it is destroyed at the end of the lambda,
            // inside its own context.
            opens = f->opens;
            // The form is run by hand here, so its result must be put into the context for
            // callChild to hand it back.
            ctx.ThreadResponse = std::uint8_t(r);
        },
        request::Delete);
    QCOMPARE(TestForm::created, created + 1);
    QCOMPARE(opens, 0);
    QCOMPARE(result, response);
    QCOMPARE(file.table.count(3) == 0, gone);
    QCOMPARE(question(dialogs, 0).text,
             QStringLiteral("Are you sure you want to delete the highlighted record?"));
}

void FormFlowTest::declinedStepStopsTheAcceptAllPass() {
    ScriptedDialogs dialogs;
    FakeFile file;
    file.prime();
    int passes = 0;
    bool pass = false;
    // The hook also runs when the entry is accepted simply by being left, and those calls are let
    // through uncounted. During the accept-all pass a nonzero return stops the pass, so no insert
    // follows. The cast of level::Notify keeps every return an int, as the deduced return type
    // requires.
    TestForm::onEntryAccepted = [&](TestForm& f) {
        if (!f.acceptingAll())
            return 0;
        ++passes;
        if (pass)
            return 0;
        // A lookup of the pass replaced the text, then a later one was cancelled and gave the
        // focus back.
        file.record[1] = QStringLiteral("Theta chosen");
        f.select(TestForm::Entry);
        return int(level::Notify);
    };
    bool stayed = false;
    const int response = runForm(m_host, file, request::Insert, [&](TestForm& f) {
        type(f, QStringLiteral("Theta"));
        click(f, TestForm::Ok);
        QTRY_COMPARE(passes, 1);
        QVERIFY(testsupport::waitForInput(f.window()));
        // The record was changed to "Theta chosen" while the entry still showed "Theta". The entry
        // must take the new text from the record; writing its own text back would undo the lookup.
        stayed = f.window()->isVisible() && file.inserts == 0 &&
                 f.entry()->text() == QStringLiteral("Theta chosen");
        pass = true;
        click(f, TestForm::Ok);
    });
    QVERIFY(stayed);
    // One pass for each OK: the first was stopped, the second ran through and led to the single
    // insert.
    QCOMPARE(passes, 2);
    QCOMPARE(response, int(response::Completed));
    QCOMPARE(file.inserts, 1);
    QCOMPARE(file.table.at(file.record[0].toInt()).value(1), QStringLiteral("Theta chosen"));
}

void FormFlowTest::historyCopyPerContext() {
    ScriptedDialogs dialogs;
    FakeFile file;
    file.prime();
    runForm(m_host, file, request::Insert, [&](TestForm& f) {
        type(f, QStringLiteral("Alpha"));
        click(f, TestForm::Ok);
    });

    // The same context: Ctrl+H brings back the name of the last OK, and nothing else.
    file.prime();
    // The third column is set to a value the first form did not have. If the recall copied the
    // whole record and not just the name, this would be overwritten.
    file.record[2] = QStringLiteral("kept");
    QString recalled;
    runForm(m_host, file, request::Insert, [&](TestForm& f) {
        // Nothing is typed before the key, so the text read next can only come from the history
        // copy.
        QTest::keyClick(f.entry(), Qt::Key_H, Qt::ControlModifier);
        recalled = f.entry()->text();
        click(f, TestForm::Ok);
    });
    QCOMPARE(recalled, QStringLiteral("Alpha"));
    QCOMPARE(file.record[2], QStringLiteral("kept"));

    // Another context has its own copy: blank before its first completion.
    HostWindow* other = startHost();
    QVERIFY(other);
    const int otherContext = other->context().number();
    FakeFile second;
    second.prime();
    // The expected result is empty, so the start value is not: otherwise a form that never showed
    // would pass.
    QString elsewhere = QStringLiteral("unset");
    runForm(other, second, request::Insert, [&](TestForm& f) {
        // With text in the entry first, the blank copy has to replace it visibly; an ignored key
        // would leave "typed" behind.
        type(f, QStringLiteral("typed"));
        QTest::keyClick(f.entry(), Qt::Key_H, Qt::ControlModifier);
        elsewhere = f.entry()->text();
        // Scripted before Cancel, so that the form closes even if the click asks about changes.
        // Whether it asks is not checked here.
        dialogs.answer(button::Yes);
        click(f, TestForm::Cancel);
    });
    QCOMPARE(elsewhere, QString());
    // The cleanup knows only m_host, so this second host is closed here, by the number saved while
    // its window was still there.
    closeAndWait(other, otherContext);
}

void FormFlowTest::titleByRequest_data() {
    QTest::addColumn<int>("request");
    QTest::addColumn<bool>("spanish");
    QTest::addColumn<QString>("title");
    QTest::newRow("insert") << int(request::Insert) << false << QStringLiteral("Record Will Be Added");
    QTest::newRow("change") << int(request::Change) << false << QStringLiteral("Record Will Be Changed");
    QTest::newRow("insert, translated")
        << int(request::Insert) << true << QStringLiteral("Agregando Registro");
    QTest::newRow("change, translated")
        << int(request::Change) << true << QStringLiteral("Cambiando el Registro");
    // A request other than insert or change has no title text, and the window title is then empty.
    QTest::newRow("select: empty") << int(request::Select) << false << QString();
}

void FormFlowTest::titleByRequest() {
    QFETCH(int, request);
    QFETCH(bool, spanish);
    QFETCH(QString, title);
    ScriptedDialogs dialogs;
    FakeTranslator translator;
    translator.pairs = {{QStringLiteral("Record Will Be Added"), QStringLiteral("Agregando Registro")},
                        {QStringLiteral("Record Will Be Changed"), QStringLiteral("Cambiando el Registro")}};
    FakeFile file;
    // Only an insert needs a reserved row. The others get a filled record and no stored row, which
    // is enough because OK is clicked without an edit and so writes nothing.
    if (request == request::Insert)
        file.prime();
    else
        file.record = {QStringLiteral("1"), QStringLiteral("Iota"), QString()};
    // The title is copied while the window is shown, since the form has ended by the time it is
    // compared.
    QString shown;
    runForm(
        m_host, file, request,
        [&](TestForm& f) {
            shown = f.window()->windowTitle();
            click(f, TestForm::Ok);
        },
        spanish ? &translator : nullptr);
    QCOMPARE(shown, title);
    if (spanish)
        QCOMPARE(translator.windowCalls, 2); // when the window opens, and at its first open event
}

QTEST_MAIN(FormFlowTest)
#include "tst_ui_formflow.moc"
