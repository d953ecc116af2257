// The window manager: how windows run (non-modal on a context of their own, modal and nested for a
// child, the frame's loop), the events delivered by number, the close step, controls and keys,
// positions in the settings file, dialog units.

#include "platform/runtime/IniFile.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/WindowManager.h"
#include "platform/ui/WindowPositions.h"
#include "tests/support/ContextRun.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/UiTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace platform;
using namespace platform::ui;
using namespace uitest;

namespace {

// A window with a Close button (response 1) and an entry, that records the events it sees.
class RecordingWindow final : public WindowManager {
public:
    // The numbers under which the controls are registered. The tests use them to fetch a control
    // and to recognise it in the recorded events.
    static constexpr int Entry = 1, Close = 2, Press = 3;
    // The window constructed most recently, not owned. When a child closes this becomes nullptr
    // and doesn't go back to its caller, so tests keep their own pointer to the earlier window.
    static RecordingWindow* last;

    // The widgets are children of window(), so Qt deletes them with it. A nonzero initLevel makes
    // init() return that level, as a window that can't open would.
    explicit RecordingWindow(ThreadContext& ctx, int initLevel = 0)
        : WindowManager(ctx), m_initLevel(initLevel) {
        last = this;
        window()->setObjectName(QStringLiteral("Recording"));
        auto* entry = new QLineEdit(window());
        auto* close = new QPushButton(QStringLiteral("Close"), window());
        auto* press = new QPushButton(QStringLiteral("Press"), window());
        auto* layout = new QVBoxLayout(window());
        layout->addWidget(entry);
        layout->addWidget(close);
        layout->addWidget(press);
        addControl(Entry, entry, QStringLiteral("?LOG:TYPE"));
        addControl(Close, close, QStringLiteral("?CLOSE"));
        addControl(Press, press, QStringLiteral("?PRESS"));
    }
    ~RecordingWindow() override {
        // Only the newest window clears the pointer; an older one that closes first must not wipe
        // out its successor's entry.
        if (last == this)
            last = nullptr;
    }
    int init() override {
        // Copied before the context's field is cleared below. A test can then see the request in
        // REQUEST while ThreadRequest is already 0.
        REQUEST = context().ThreadRequest;
        if (const int level = WindowManager::init())
            return level;
        context().ThreadRequest = 0;
        context().ThreadResponse = 0;
        // Leaves after the request and response have been cleared but before the button action and
        // the alert key are set up.
        if (m_initLevel)
            return m_initLevel;
        // Pressing Close ends the window with Completed; other ways of closing leave no response.
        addButtonAction(Close, response::Completed);
        alertKey(key::CtrlH, Entry);
        return level::Benign;
    }
    // Notes the event's number before the base class acts on it, so events that close the window
    // are recorded too.
    int takeEvent() override {
        events.append(eventNumber());
        if (eventNumber() == event::Notify) {
            int code = 0, thread = 0, parameter = 0;
            // Several notifications may be waiting behind one event, so they are taken until none
            // is left. Each is stored as code, sending context, parameter.
            while (takeNotification(code, thread, parameter))
                notifications.append({code, thread, parameter});
        }
        return WindowManager::takeEvent();
    }
    int takeAccepted() override {
        accepts.append(accepted());
        return WindowManager::takeAccepted();
    }
    // Records the field and key code of alerted keys and passes every field event on to the base.
    int takeFieldEvent() override {
        if (eventNumber() == event::AlertKey)
            alerts.append({field(), keyCode()});
        return WindowManager::takeFieldEvent();
    }
    // Counts each request to close. While keepOpen is above zero it spends one and answers Notify,
    // which keeps the window open; after that the base decides. With keepOpen at 2, two requests
    // are refused and the third goes through.
    int takeCloseEvent() override {
        ++closeAsks;
        return keepOpen > 0 ? (--keepOpen, int(level::Notify)) : WindowManager::takeCloseEvent();
    }

    QList<int> events;
    QList<int> accepts;
    QList<QPair<int, int>> alerts;
    QList<QList<int>> notifications;
    int closeAsks = 0;
    int keepOpen = 0;

private:
    int m_initLevel;
};

RecordingWindow* RecordingWindow::last = nullptr;

// Filled together by one end handler, so a context's position in this list is also the position of
// its response in the next one.
QList<int> g_ended;        // context numbers, as their end handlers ran
QList<int> g_endResponses; // ThreadResponse at the end

// Starts a context that runs one recording window. By the time this returns the window has been
// constructed, so callers may read RecordingWindow::last straight away; the number serves to wait
// for the context's end and to look up its response.
int startRecording(int initLevel = 0) {
    ThreadContext* ctx = ThreadContext::start(
        [initLevel](ThreadContext& c) {
            WindowManager::runProcedure(std::make_unique<RecordingWindow>(c, initLevel));
        },
        50000);
    return ctx->number();
}

} // namespace

// The tests share RecordingWindow::last and the two end lists. Those that start a context close
// its window and wait for the end, so the next test doesn't meet a window left over.
class WindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void nonModalWindowEndsItsContextWhenItCloses();
    void failedInitEndsTheContextAtOnce();
    void childRunsModalAndTheCallerWaits();
    void frameRunsItsLoopUntilItCloses();
    void eventsByNumber();
    void closeStepCanKeepTheWindowOpen();
    void controlsAndKeys();
    void positionsRoundTrip_data();
    void positionsRoundTrip();
    void nonsensePositionsLeaveTheWindow_data();
    void nonsensePositionsLeaveTheWindow();
    void dialogUnits();
};

// Runs once before the tests, so the contexts they start are recorded. The handler is called while
// ThreadResponse can still be read.
void WindowTest::initTestCase() {
    ThreadContext::addEndHandler([](ThreadContext& ctx) {
        g_ended.append(ctx.number());
        g_endResponses.append(ctx.ThreadResponse);
    });
}

// Opens two windows in two contexts and closes them in different ways, to show that each ends its
// own context with its own response.
void WindowTest::nonModalWindowEndsItsContextWhenItCloses() {
    const int first = startRecording();
    RecordingWindow* a = RecordingWindow::last;
    QVERIFY(a);
    const int second = startRecording();
    RecordingWindow* b = RecordingWindow::last;
    QVERIFY(b && a != b);

    // Both are open at once, non-modal, each holding its own context.
    QVERIFY(a->window()->isVisible() && b->window()->isVisible());
    QVERIFY(!a->isModal());
    QCOMPARE(a->window()->windowModality(), Qt::NonModal);
    QVERIFY(testsupport::contextRunning(first) && testsupport::contextRunning(second));
    // value(0) gives 0 instead of failing an assertion when nothing has been recorded.
    QCOMPARE(a->events.value(0), event::OpenWindow);

    QTest::mouseClick(a->controlAs<QPushButton>(RecordingWindow::Close), Qt::LeftButton);
    QVERIFY(testsupport::waitForContextEnd(first));
    // Ending the first context must leave the second running.
    QVERIFY(testsupport::contextRunning(second));
    QCOMPARE(g_endResponses.value(g_ended.indexOf(first)), int(response::Completed));

    // Closed by its close box: no response, so cancelled.
    b->window()->close();
    QVERIFY(testsupport::waitForContextEnd(second));
    QCOMPARE(g_endResponses.value(g_ended.indexOf(second)), int(response::Cancelled));
    // The second window was the newest, so its destructor cleared the pointer; the first one's
    // destructor had left it alone.
    QVERIFY(!RecordingWindow::last);
}

// init() returns Notify, so the procedure ends by itself without anyone closing the window, and
// the context reports Cancelled.
void WindowTest::failedInitEndsTheContextAtOnce() {
    const int number = startRecording(level::Notify);
    QVERIFY(testsupport::waitForContextEnd(number));
    QCOMPARE(g_endResponses.value(g_ended.indexOf(number)), int(response::Cancelled));
}

// callChild doesn't return until the child closes, so the checks on the open child are queued
// beforehand and run from the event loop while the caller waits.
void WindowTest::childRunsModalAndTheCallerWaits() {
    const int hostContext = startRecording();
    RecordingWindow* host = RecordingWindow::last;
    QVERIFY(host);
    QStringList steps;
    bool checked = false;
    // Capturing locals by reference works because the child closes only through the click at the
    // end of this lambda, and callChild can't return before that.
    QTimer::singleShot(0, [&] {
        RecordingWindow* child = RecordingWindow::last;
        QVERIFY(child && child != host);
        // Modal within its context: the window layer blocks the caller, not Qt's modality, which
        // would block every window sharing an ancestor with it.
        QVERIFY(child->isModal());
        QCOMPARE(child->window()->windowModality(), Qt::NonModal);
        QCOMPARE(child->window()->parentWidget(), host->window());
        // Cascaded from the window that runs it, never exactly over it.
        QVERIFY(child->window()->frameGeometry().topLeft() != host->window()->frameGeometry().topLeft());
        // The child took the request over and cleared it, so a window it opened in turn would not
        // inherit Change.
        QCOMPARE(child->REQUEST, std::uint8_t(request::Change));
        QCOMPARE(child->context().ThreadRequest, std::uint8_t(0));
        // The caller takes no input while its child runs.
        const int accepts = host->accepts.size();
        QTest::mouseClick(host->controlAs<QPushButton>(RecordingWindow::Press), Qt::LeftButton);
        QCOMPARE(host->accepts.size(), accepts);
        QVERIFY(!host->waitsForInput());
        steps << QStringLiteral("child open");
        // Set after the checks: a failing one leaves the lambda early, and checked then stays
        // false.
        checked = true;
        QTest::mouseClick(child->controlAs<QPushButton>(RecordingWindow::Close), Qt::LeftButton);
    });
    // Finds the manager that belongs to a widget; the host must be the one for its own window.
    QCOMPARE(WindowManager::of(host->window()), host);
    QVERIFY(host->waitsForInput());
    // The response arrives twice, as the return value and in the host context's ThreadResponse,
    // and both are compared below.
    const int response = callChild(
        *host,
        [](ThreadContext& ctx) { WindowManager::runProcedure(std::make_unique<RecordingWindow>(ctx)); },
        request::Change);
    steps << QStringLiteral("returned");
    QVERIFY(checked);
    // The order is the proof that the caller waited: "returned" may come only after "child open".
    QCOMPARE(steps, QStringList({QStringLiteral("child open"), QStringLiteral("returned")}));
    QCOMPARE(response, int(response::Completed));
    QCOMPARE(host->context().ThreadResponse, std::uint8_t(response::Completed));
    QCOMPARE(RecordingWindow::last, nullptr); // the child's object went with its procedure
    // The caller takes input again.
    QVERIFY(host->waitsForInput());
    // The click that was ignored while the child was open is now accepted.
    QTest::mouseClick(host->controlAs<QPushButton>(RecordingWindow::Press), Qt::LeftButton);
    QCOMPARE(host->accepts.last(), int(RecordingWindow::Press));
    host->window()->close();
    QVERIFY(testsupport::waitForContextEnd(hostContext));
}

// The frame runs on the main context instead of a started one. runInFiber returns when its loop
// ends, so the check and the closing event are queued first.
void WindowTest::frameRunsItsLoopUntilItCloses() {
    ThreadContext& main = ThreadContext::main();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        RecordingWindow* frame = RecordingWindow::last;
        QVERIFY(frame);
        // Stays false both when the callback never ran and when the frame was hidden or modal.
        seen = frame->window()->isVisible() && !frame->isModal();
        // CloseDown ends the loop without a response, hence Cancelled below.
        frame->post(event::CloseDown);
    });
    testsupport::runInFiber([&main] { WindowManager::runProcedure(std::make_unique<RecordingWindow>(main)); },
                            &main);
    QVERIFY(seen);
    QCOMPARE(main.ThreadResponse, std::uint8_t(response::Cancelled));
}

// Drives the timer, a posted event, a notification and minimizing in turn, and looks for the
// number of each among the recorded events.
void WindowTest::eventsByNumber() {
    const int number = startRecording();
    RecordingWindow* w = RecordingWindow::last;
    QVERIFY(w);
    w->setTimer(2);
    // Two ticks, not one, show that the timer repeats.
    QTRY_VERIFY(w->events.count(event::Timer) >= 2);
    w->setTimer(0);

    w->post(event::Restore);
    QTRY_VERIFY(w->events.contains(event::Restore));
    w->notify(1636, 7);
    QTRY_COMPARE(w->notifications.size(), 1);
    // The middle value is a context number. The window is notified on its own context here, so it
    // is the window's own.
    QCOMPARE(w->notifications[0], QList<int>({1636, number, 7}));

    w->window()->showMinimized();
    QTRY_VERIFY(w->events.contains(event::Iconize));
    w->window()->showNormal();
    w->window()->close();
    QVERIFY(testsupport::waitForContextEnd(number));
}

// Refuses two closes that arrive by different routes, then lets a posted CloseWindow through.
void WindowTest::closeStepCanKeepTheWindowOpen() {
    const int number = startRecording();
    RecordingWindow* w = RecordingWindow::last;
    QVERIFY(w);
    w->keepOpen = 2;
    w->window()->close(); // the close box
    QTRY_COMPARE(w->closeAsks, 1);
    QVERIFY(w->window()->isVisible());
    QTest::keyClick(w->window(), Qt::Key_Escape); // Escape takes the same path
    QTRY_COMPARE(w->closeAsks, 2);
    QVERIFY(w->window()->isVisible());
    // Both refused attempts came in as CloseWindow, so the close box and Escape share one path.
    // Counted before the third request is posted.
    QCOMPARE(w->events.count(event::CloseWindow), 2);
    w->post(event::CloseWindow);
    QVERIFY(testsupport::waitForContextEnd(number));
}

// Covers how controls are registered and looked up, when an entry counts as accepted, and which
// keys are kept from the control.
void WindowTest::controlsAndKeys() {
    QCOMPARE(key::CtrlH, 584);
    const int number = startRecording();
    RecordingWindow* w = RecordingWindow::last;
    QVERIFY(w);
    auto* entry = w->controlAs<QLineEdit>(RecordingWindow::Entry);
    QCOMPARE(entry->objectName(), QStringLiteral("?LOG:TYPE"));
    // The control was registered as ?CLOSE, so the lookup by name ignores case.
    QCOMPARE(w->controlNumber(QStringLiteral("?close")), int(RecordingWindow::Close));
    QCOMPARE(w->controls(), QVector<int>({1, 2, 3}));

    // An entry is accepted when it is left changed, not when it is only passed through.
    entry->setFocus();
    // Return leaves the entry with its text unchanged and accepts nothing; after "Rifle" is typed
    // the same key accepts it exactly once.
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(w->accepts.count(RecordingWindow::Entry), 0);
    QTest::keyClicks(entry, QStringLiteral("Rifle"));
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(w->accepts.count(RecordingWindow::Entry), 1);

    // An alerted key reaches the window's steps with its code and not the control.
    QTest::keyClick(entry, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(w->alerts.value(0), qMakePair(int(RecordingWindow::Entry), key::CtrlH));
    // The text is untouched, so the key was stopped before the line edit could act on it.
    QCOMPARE(entry->text(), QStringLiteral("Rifle"));

    QTest::mouseClick(w->controlAs<QPushButton>(RecordingWindow::Press), Qt::LeftButton);
    QCOMPARE(w->accepts.last(), int(RecordingWindow::Press));
    w->window()->close();
    QVERIFY(testsupport::waitForContextEnd(number));
}

void WindowTest::positionsRoundTrip_data() {
    QTest::addColumn<bool>("maximized");
    QTest::newRow("normal") << false;
    QTest::newRow("maximized") << true;
}

// Saves one window's position, then applies it to a fresh one that has nothing in common with it
// but the file.
void WindowTest::positionsRoundTrip() {
    QFETCH(bool, maximized);
    testsupport::TempFolder folder;
    IniFile ini(folder.file(QStringLiteral("Kestrova.INI")));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRect saved;
    {
        QWidget w;
        // Placed relative to the usable screen area, which need not start at 0,0, so the saved
        // position lies on a screen when it is read back.
        w.setGeometry(QRect(screen.topLeft() + QPoint(40, 30), QSize(320, 210)));
        w.show();
        // Read before the window is maximized, because geometry() would then report the maximized
        // size.
        saved = w.geometry();
        if (maximized)
            w.setWindowState(Qt::WindowMaximized);
        QVERIFY(updateWindowPosition(ini, QStringLiteral("Main"), w));
    }
    QCOMPARE(ini.fetch(QStringLiteral("Main"), QStringLiteral("Maximize")),
             maximized ? QStringLiteral("Yes") : QStringLiteral("No"));
    QCOMPARE(ini.fetch(QStringLiteral("Main"), QStringLiteral("Minimize")), QStringLiteral("No"));
    // The same 320 by 210 is expected in both rows: a maximized window is saved with its normal
    // size, and only Maximize differs.
    QCOMPARE(ini.fetch(QStringLiteral("Main"), QStringLiteral("Width")), QStringLiteral("320"));
    QCOMPARE(ini.fetch(QStringLiteral("Main"), QStringLiteral("Height")), QStringLiteral("210"));
    QCOMPARE(ini.fetch(QStringLiteral("Main"), QStringLiteral("XPos")), QString::number(saved.x()));
    QCOMPARE(ini.fetch(QStringLiteral("Main"), QStringLiteral("YPos")), QString::number(saved.y()));

    QWidget restored;
    fetchWindowPosition(ini, QStringLiteral("Main"), restored);
    QCOMPARE(restored.geometry(), saved); // a maximised window comes back to its normal place when restored
    QCOMPARE(bool(restored.windowState() & Qt::WindowMaximized), maximized);
}

// Each text spoils the file differently: values that aren't numbers, an empty one, a negative
// height, a place no screen covers, and no section at all.
void WindowTest::nonsensePositionsLeaveTheWindow_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("not numbers") << QStringLiteral(
        "[Main]\nXPos=left\nYPos=\nWidth=wide\nHeight=-5\nMaximize=perhaps\n");
    QTest::newRow("off every screen") << QStringLiteral("[Main]\nXPos=-90000\nYPos=-90000\n");
    QTest::newRow("no section") << QStringLiteral("garbage\x01\x02\n");
}

void WindowTest::nonsensePositionsLeaveTheWindow() {
    QFETCH(QString, text);
    testsupport::TempFolder folder;
    const QString path = folder.file(QStringLiteral("Kestrova.INI"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    // Closed so that the bytes are on disk before IniFile reads the path.
    f.close();
    IniFile ini(path);
    QWidget w;
    // A known starting geometry; after the fetch it must be exactly the same, not corrected to
    // some default.
    w.setGeometry(50, 60, 300, 200);
    fetchWindowPosition(ini, QStringLiteral("Main"), w);
    QCOMPARE(w.geometry(), QRect(50, 60, 300, 200));
    QVERIFY(!(w.windowState() & Qt::WindowMaximized));
}

// Recomputes the dialog base units from the font's metrics and compares the conversions, then
// checks that a window sizes itself by the same rule.
void WindowTest::dialogUnits() {
    QFont font(QStringLiteral("Sans Serif"), 10);
    const DialogUnits du(font);
    const QFontMetrics m(font);
    // The average letter width, rounded to the nearest pixel by dividing in two steps. If the 52
    // letters are 390 wide, 390 / 26 = 15, and (15 + 1) / 2 = 8 for a true average of 7.5.
    const int average =
        (m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 +
         1) /
        2;
    QCOMPARE(du.baseWidth(), average);
    QCOMPARE(du.baseHeight(), m.height());
    // Four horizontal units make one average letter and eight vertical units one line height, so
    // these come out without rounding.
    QCOMPARE(du.x(4), average);
    QCOMPARE(du.y(8), m.height());
    // Adding half the divisor rounds to the nearest pixel. With an average of 7, size(22, 22) has
    // a width of (154 + 2) / 4 = 39 where 154 / 4 is 38.5.
    QCOMPARE(du.x(371), (371 * average + 2) / 4);
    QCOMPARE(du.size(22, 22), QSize((22 * average + 2) / 4, (22 * m.height() + 4) / 8));

    ThreadContext& main = ThreadContext::main();
    // Built directly, without runProcedure, since only the sizing is tested and no loop is needed.
    RecordingWindow w(main);
    // The font goes in before the size, because the units are converted with the window's font.
    w.window()->setFont(font);
    w.setInitialSize(193, 45);
    QCOMPARE(w.window()->size(), du.size(193, 45));
}

QTEST_MAIN(WindowTest)
#include "tst_ui_window.moc"
