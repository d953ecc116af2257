/*
 * Exercises the extender that sits between a window and its messages: attaching and detaching, the
 * answers to session, restore and tray messages, and the moves to the tray and back. The tests
 * send messages to a small Frame whose own procedure and event handler record what gets through,
 * and a recording tray writes to the same log as the hooks and the close path. Messages are
 * answered at once, while their effects on the window arrive as posted events, so a test calls
 * deliverPosted() before it looks at them. The chain of extenders belongs to the thread and
 * outlives each test, which is why a Frame detaches in its destructor.
 */
#include "shell/WindowExtender.h"
#include "platform/os/SessionEndAdapter.h"

#include <QCloseEvent>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QtTest>

using namespace platform::os;

namespace {

// Delivers what is waiting in the event queue, including what the delivered events post in turn.
void deliverPosted() {
    // The number of rounds is fixed, so events that keep posting new ones cannot hold the test
    // here forever. Nothing waits for timers or for the window system.
    for (int i = 0; i < 8; ++i)
        QCoreApplication::sendPostedEvents();
}

struct Message {
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

// A recorder in place of the system tray; it shares the log of the frame below, so that the order of
// what happens can be asserted.
class RecordingTray final : public TrayIcon {
public:
    // Both pointers are borrowed. The flag is read at each add(), so a test decides from outside
    // whether the tray accepts the icon.
    explicit RecordingTray(QStringList* log, bool* addSucceeds) : m_log(log), m_addSucceeds(addSucceeds) {}
    bool add(const NotifyIconData& nid, const QIcon&) override {
        // The call is recorded before the result is known, so an add that fails still appears in
        // calls and in the log.
        calls.append({"add", nid});
        m_log->append("add");
        return *m_addSucceeds;
    }
    void modify(const NotifyIconData& nid, const QIcon&) override {
        calls.append({"modify", nid});
        m_log->append("modify");
    }
    void remove(const NotifyIconData& nid) override {
        calls.append({"remove", nid});
        m_log->append("remove");
    }
    // Reports a mouse message the way a tray icon would, through mouse() of the base class,
    // instead of calling a hook directly.
    void click(unsigned mouseMessage) { mouse(mouseMessage); }

    struct Call {
        QString what;
        // A copy taken at the time of the call, so later changes to the extender's data do not
        // alter what was recorded.
        NotifyIconData nid;
    };
    QList<Call> calls;

private:
    QStringList* m_log;
    bool* m_addSucceeds;
};

// Replaces the four tray hooks with entries in the log, which shows both whether a hook ran and
// where it fell among the tray calls.
class HookedExtender final : public WindowExtender {
public:
    explicit HookedExtender(QStringList* log) : m_log(log) {}
    void OnTrayClick() override { m_log->append("OnTrayClick"); }
    void OnTrayRightClick() override { m_log->append("OnTrayRightClick"); }
    void OnTrayDoubleClick() override { m_log->append("OnTrayDoubleClick"); }
    // Looks at ONTRAY while the hook runs: the longer text proves that the hook comes before the
    // restore clears the flag, and "?" would show the opposite order.
    void OnTrayRightDoubleClick() override { m_log->append(ONTRAY ? "OnTrayRightDoubleClick in tray" : "?"); }

private:
    QStringList* m_log;
};

// A frame in miniature: its own window procedure records what reaches it, its every-event step hands
// each event to the extender first, close-down closes it, and its close path tells the extender.
class Frame : public QWidget {
public:
    Frame() : window(this, platform::ThreadContext::main()), extender(&log) {
        // Set before any attach(), so this is the procedure that the extender replaces. The result
        // 77 is a marker: a test that gets it back knows the message was handed on and not
        // answered by the extender.
        window.setWindowProcedure([this](WindowHandle, unsigned m, std::uintptr_t w, std::intptr_t l) {
            replaced.append({m, w, l});
            return std::intptr_t(77);
        });
        // The extender sees the event before the frame acts on it. For CloseDown, close() then
        // leads to closeEvent(), which tells the extender a second time with CloseWindow.
        window.setEventHandler([this](int event) {
            events.append(event);
            extender.HandleEvent(event);
            if (event == windowevent::CloseDown)
                close();
        });
    }
    // Takes the extender out of the thread's chain while it still exists; otherwise the chain
    // would keep a pointer to a destroyed object for the next test. Tests that have already
    // detached run this a second time, which must be harmless.
    ~Frame() override { extender.DetachFromWindow(); }

    // Tests choose the two permissions and share the icon, the tip and the last argument. Shutdown
    // is allowed unless a test passes 0.
    void attach(std::uint8_t allowTray, std::uint8_t allowShutdown = 1) {
        extender.AttachToWindow(window, allowTray, allowShutdown, "Icons\\delivery-list.ico", "Kestrova", 0);
    }
    std::intptr_t send(unsigned m, std::uintptr_t w = 0, std::intptr_t l = 0) {
        return window.sendMessage(m, w, l);
    }

    // Declared ahead of the extender, which keeps a pointer to it and owns the tray that writes to
    // it. Members are destroyed in reverse order, so log and window both outlive the extender.
    QStringList log;
    ExtendedWindow window;
    HookedExtender extender;
    QList<Message> replaced;
    QList<int> events;
    int closes = 0;

protected:
    // The extender is told first, so that an icon in the tray is removed before "closed" enters
    // the log. One test asserts this very order.
    void closeEvent(QCloseEvent* e) override {
        extender.HandleEvent(windowevent::CloseWindow);
        log.append("closed");
        ++closes;
        e->accept();
    }
};

} // namespace

class WindowExtenderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void attachReplacesTheProcedureAndHeadsTheChain();
    void detachRestoresOnceAndIsSafeTwice();
    void messageTable_data();
    void messageTable();
    void sessionEndClosesTheWindowThroughItsClosePath_data();
    void sessionEndClosesTheWindowThroughItsClosePath();
    void restoreCommandRestoresAndOtherCommandsPassThrough();
    void iconNameRule_data();
    void iconNameRule();
    void trayNotAllowedMinimisesInstead();
    void toTrayAndBackWithARightDoubleClick();
    void trayHooksRunOnlyWhileInTheTray_data();
    void trayHooksRunOnlyWhileInTheTray();
    void closingWhileInTheTrayRemovesTheIconFirst();
    void failedAddLeavesTheWindowOut();
    void tipAndIconChangesUpdateTheTray();
    void systemTray();
};

void WindowExtenderTest::attachReplacesTheProcedureAndHeadsTheChain() {
    Frame frame;
    // One chain per thread, fetched by reference, so the checks below see each change of its head.
    auto& chain = platform::ThreadContext::main().local<ExtenderChain>();
    QCOMPARE(frame.extender.WindowThread(), 0);
    frame.attach(0);

    QCOMPARE(frame.extender.INITED, std::uint8_t(1));
    QCOMPARE(chain.head, &frame.extender);
    // The first extender on the thread has nothing behind it, so its link is null.
    QCOMPARE(frame.extender.PRVWINEXT, nullptr);
    QCOMPARE(frame.extender.WindowThread(), platform::ThreadContext::main().number());
    QCOMPARE(frame.extender.TOOLTIP, QString("Kestrova"));
    // The window's messages now pass through the extender, which hands on what it does not answer.
    QCOMPARE(frame.send(0x000F, 5, 6), std::intptr_t(77));
    QCOMPARE(frame.replaced.size(), 1);
    QCOMPARE(frame.replaced[0].wParam, std::uintptr_t(5));
    QCOMPARE(frame.replaced[0].lParam, std::intptr_t(6));

    // A second window on the same thread heads the chain in front of the first.
    Frame other;
    // The newest extender goes to the head and links to the one before it: other, then frame.
    // Detaching in reverse order walks the head back to frame and finally to null.
    other.attach(0);
    QCOMPARE(chain.head, &other.extender);
    QCOMPARE(other.extender.PRVWINEXT, &frame.extender);
    other.extender.DetachFromWindow();
    QCOMPARE(chain.head, &frame.extender);
    frame.extender.DetachFromWindow();
    QCOMPARE(chain.head, nullptr);
}

void WindowExtenderTest::detachRestoresOnceAndIsSafeTwice() {
    Frame frame;
    auto& chain = platform::ThreadContext::main().local<ExtenderChain>();
    frame.attach(0);
    frame.extender.DetachFromWindow();

    QCOMPARE(frame.extender.INITED, std::uint8_t(0));
    QCOMPARE(chain.head, nullptr);
    // While attached, the extender would answer this query itself with 1. The marker 77 therefore
    // shows that the former procedure is back.
    QCOMPARE(frame.send(WM_QUERYENDSESSION), std::intptr_t(77)); // the window's own procedure again

    // What the window and the thread do afterwards is theirs: a second detach changes none of it.
    int ownCalls = 0;
    // Stands for a procedure set after the detach. Its result 5 tells it apart from the frame's
    // 77, so a second detach that restored the old procedure again would show.
    frame.window.setWindowProcedure([&](WindowHandle, unsigned, std::uintptr_t, std::intptr_t) {
        ++ownCalls;
        return std::intptr_t(5);
    });
    WindowExtender someoneElse;
    // Another extender at the head plays the part of a window attached later; the repeated detach
    // must not unhook it.
    chain.head = &someoneElse;
    frame.extender.DetachFromWindow();
    QCOMPARE(chain.head, &someoneElse);
    QCOMPARE(frame.send(WM_QUERYENDSESSION), std::intptr_t(5));
    QCOMPARE(ownCalls, 1);
    // someoneElse is a local object and the chain lives on with the thread, so the head must not
    // keep pointing at it when the test ends.
    chain.head = nullptr;
}

// Each row sends one message to an attached window and states the answer, whether the frame's own
// procedure saw it, and the notification it left. Result 77 goes with passedOn true, because the
// marker can only come from that procedure.
void WindowExtenderTest::messageTable_data() {
    QTest::addColumn<uint>("message");
    QTest::addColumn<qulonglong>("wParam");
    QTest::addColumn<qlonglong>("lParam");
    QTest::addColumn<int>("allowShutdown");
    QTest::addColumn<qlonglong>("result");
    QTest::addColumn<bool>("passedOn"); // reached the replaced procedure
    QTest::addColumn<int>("code");      // the notification, 0 for none
    QTest::addColumn<qlonglong>("parameter");

    const uint tray = WM_TRAYCALLBACK;
    // The answer to the query is the shutdown permission itself, 1 or 0, and no notification
    // follows.
    QTest::newRow("session query") << uint(WM_QUERYENDSESSION) << 0ull << 0ll << 1 << 1ll << false << 0
                                   << 0ll;
    QTest::newRow("session query refused")
        << uint(WM_QUERYENDSESSION) << 0ull << 0ll << 0 << 0ll << false << 0 << 0ll;
    // Notification 514 comes with wParam 1 and with wParam 0 alike, so a session end that was
    // called off is treated as one that goes ahead. Only a missing permission suppresses it.
    QTest::newRow("session ends") << uint(WM_ENDSESSION) << 1ull << 0ll << 1 << 1ll << false << 514 << 0ll;
    QTest::newRow("session called off")
        << uint(WM_ENDSESSION) << 0ull << 0ll << 1 << 1ll << false << 514 << 0ll;
    QTest::newRow("session end refused")
        << uint(WM_ENDSESSION) << 1ull << 0ll << 0 << 0ll << false << 0 << 0ll;
    // Only losing the activation is answered; gaining it goes on to the frame's procedure.
    QTest::newRow("deactivated") << uint(WM_ACTIVATEAPP) << 0ull << 0ll << 1 << 1ll << false << 517 << 0ll;
    QTest::newRow("activated") << uint(WM_ACTIVATEAPP) << 1ull << 0ll << 1 << 77ll << true << 0 << 0ll;
    // The restore command and a right double-click on the tray icon both give code 1636 and differ
    // in the parameter alone, so they share the path that brings the window back.
    QTest::newRow("restore command") << uint(WM_SYSCOMMAND) << 0xF120ull << 0ll << 1 << 1ll << false << 1636
                                     << 0xF120ll;
    // The value is compared whole, without masking the low bits: 0xF122 is 0xF120 with a bit
    // added, so it passes through as an ordinary command.
    QTest::newRow("restore with a flag")
        << uint(WM_SYSCOMMAND) << 0xF122ull << 0ll << 1 << 77ll << true << 0 << 0ll;
    QTest::newRow("minimise command")
        << uint(WM_SYSCOMMAND) << 0xF020ull << 0ll << 1 << 77ll << true << 0 << 0ll;
    QTest::newRow("tray left up") << tray << 1ull << 0x202ll << 1 << 0ll << false << 1633 << 1ll;
    QTest::newRow("tray left double") << tray << 1ull << 0x203ll << 1 << 0ll << false << 1635 << 1ll;
    QTest::newRow("tray right up") << tray << 1ull << 0x205ll << 1 << 0ll << false << 1634 << 1ll;
    QTest::newRow("tray right double") << tray << 1ull << 0x206ll << 1 << 0ll << false << 1636 << 1ll;
    // The mouse message is taken from the low 16 bits: 0x12340202 leaves 0x0202, the same left
    // button release as in the first tray row.
    QTest::newRow("tray low word only") << tray << 1ull << 0x12340202ll << 1 << 0ll << false << 1633 << 1ll;
    // Pressing a button is answered with 0 and kept from the frame's procedure, but leaves no
    // notification; the release and the double-click do.
    QTest::newRow("tray left down") << tray << 1ull << 0x201ll << 1 << 0ll << false << 0 << 0ll;
    QTest::newRow("tray right down") << tray << 1ull << 0x204ll << 1 << 0ll << false << 0 << 0ll;
    QTest::newRow("any other message") << 0x000Fu << 3ull << 4ll << 1 << 77ll << true << 0 << 0ll;
}

void WindowExtenderTest::messageTable() {
    QFETCH(uint, message);
    QFETCH(qulonglong, wParam);
    QFETCH(qlonglong, lParam);
    QFETCH(int, allowShutdown);
    QFETCH(qlonglong, result);
    QFETCH(bool, passedOn);
    QFETCH(int, code);
    QFETCH(qlonglong, parameter);
    Frame frame;
    frame.attach(0, std::uint8_t(allowShutdown));

    QCOMPARE(qlonglong(frame.send(message, wParam, lParam)), result);

    QCOMPARE(frame.replaced.size(), passedOn ? 1 : 0);
    if (passedOn) {
        QCOMPARE(frame.replaced[0].message, unsigned(message));
        QCOMPARE(qulonglong(frame.replaced[0].wParam), wParam);
        QCOMPARE(qlonglong(frame.replaced[0].lParam), lParam);
    }
    Notification n;
    // Read without deliverPosted() first, so the event step has not run and the notification is
    // still waiting.
    QCOMPARE(frame.window.takeNotification(&n), code != 0);
    if (code != 0) {
        QCOMPARE(n.code, code);
        QCOMPARE(n.thread, platform::ThreadContext::main().number()); // sent from the window's thread
        QCOMPARE(qlonglong(n.parameter), parameter);
    }
    // A message leaves at most one notification: after the one taken above, or none, nothing more
    // may be waiting.
    QVERIFY(!frame.window.takeNotification(&n));
    // ONSHUTDOWN keeps the answer given to the query, so it must equal the permission passed at
    // attach.
    if (message == WM_QUERYENDSESSION)
        QCOMPARE(frame.extender.ONSHUTDOWN, std::uint8_t(allowShutdown));
}

// Both rows expect the same outcome, a closed window, in agreement with the two 514 rows of the
// message table.
void WindowExtenderTest::sessionEndClosesTheWindowThroughItsClosePath_data() {
    QTest::addColumn<bool>("ending");
    QTest::newRow("the session ends") << true;
    QTest::newRow("the end was called off") << false;
}

void WindowExtenderTest::sessionEndClosesTheWindowThroughItsClosePath() {
    QFETCH(bool, ending);
    Frame frame;
    frame.show();
    frame.attach(0);
    SessionEndAdapter* session = frame.extender.sessionEndAdapter();
    QVERIFY(session);

    QVERIFY(session->queryEndSession());
    session->endSession(ending);
    QCOMPARE(frame.closes, 0); // the close happens in the window's event loop
    deliverPosted();

    // The session messages were answered by the extender, so the frame's procedure saw none of
    // them. What the frame does see is the pair of events Notify and CloseDown, in that order, and
    // the second one closes it.
    QVERIFY(frame.replaced.isEmpty());
    QCOMPARE(frame.events, (QList<int>{windowevent::Notify, windowevent::CloseDown}));
    QCOMPARE(frame.closes, 1);
    QVERIFY(!frame.isVisible());
}

void WindowExtenderTest::restoreCommandRestoresAndOtherCommandsPassThrough() {
    Frame frame;
    frame.attach(0);
    frame.showMinimized();
    QVERIFY(frame.isMinimized());

    // The variant with an extra bit goes to the frame's procedure, which does nothing but record
    // it, so the window stays minimised even after the events are delivered.
    QCOMPARE(frame.send(WM_SYSCOMMAND, 0xF122), std::intptr_t(77));
    deliverPosted();
    QVERIFY(frame.isMinimized());
    QCOMPARE(frame.replaced.size(), 1);

    QCOMPARE(frame.send(WM_SYSCOMMAND, SC_RESTORE), std::intptr_t(1));
    deliverPosted();
    QVERIFY(!frame.isMinimized());
    QVERIFY(frame.isVisible());
    QCOMPARE(frame.replaced.size(), 1); // the restore never reached it
    QCOMPARE(frame.extender.ONTRAY, std::uint8_t(0));
}

// A name that ends in ".ico" has the dot changed to an underscore, which turns a file name into
// the name of a resource. Other endings stay as they are, and a name without a matching resource
// leaves the handle at 0.
void WindowExtenderTest::iconNameRule_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("iconName");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("the frame's icon") << "Icons\\delivery-list.ico"
                                      << "Icons\\delivery-list_ico" << true;
    QTest::newRow("from the current folder") << ".\\Icons\\delivery-list.ico"
                                             << ".\\Icons\\delivery-list_ico" << true;
    QTest::newRow("a resource name already") << "Icons\\delivery-list_ico"
                                             << "Icons\\delivery-list_ico" << true;
    QTest::newRow("no such resource") << "Icons\\missing.ico"
                                      << "Icons\\missing_ico" << false;
    QTest::newRow("no extension") << "Icons\\delivery-list"
                                  << "Icons\\delivery-list" << false;
    // The last four characters are "icon" and not ".ico", so the rule does not apply although
    // ".ico" occurs in the name.
    QTest::newRow("a longer extension") << "Icons\\delivery-list.icon"
                                        << "Icons\\delivery-list.icon" << false;
    QTest::newRow("too short for the rule") << ".ic"
                                            << ".ic" << false;
    QTest::newRow("blank") << ""
                           << "" << false;
    // 124 + 4 + 4 = 132 characters go in. The cut to 128 removes "more", and what is left ends in
    // ".ico" and becomes "_ico". Applied in the other order, the rule would find no match.
    QTest::newRow("cut to 128 first")
        << QString(124, 'x') + ".ico" + "more" << QString(124, 'x') + "_ico" << false;
}

void WindowExtenderTest::iconNameRule() {
    QFETCH(QString, name);
    QFETCH(QString, iconName);
    QFETCH(bool, loaded);
    // Never attached to a window: the name rule and the loading of the icon work without one.
    WindowExtender extender;
    extender.SetTrayIcon(name);
    QCOMPARE(extender.ICONNAME, iconName);
    QCOMPARE(extender.ICONHANDLE != 0, loaded);
}

void WindowExtenderTest::trayNotAllowedMinimisesInstead() {
    // The frame's own configuration: the tray is never entered; event 564 becomes event 547.
    Frame frame;
    frame.show();
    frame.attach(0);
    bool addSucceeds = true;
    // The extender takes ownership just below, and the plain pointer is kept to read the recorded
    // calls. It stays valid as long as the extender holds this tray.
    auto* tray = new RecordingTray(&frame.log, &addSucceeds);
    frame.extender.setTray(std::unique_ptr<TrayIcon>(tray));

    frame.extender.HandleEvent(windowevent::Iconized);
    deliverPosted();

    QVERIFY(tray->calls.isEmpty());
    QCOMPARE(frame.extender.ONTRAY, std::uint8_t(0));
    QVERIFY(frame.isVisible());
    QCOMPARE(frame.events, QList<int>{windowevent::Iconize});
}

void WindowExtenderTest::toTrayAndBackWithARightDoubleClick() {
    Frame frame;
    frame.show();
    frame.attach(1);
    bool addSucceeds = true;
    auto* tray = new RecordingTray(&frame.log, &addSucceeds);
    frame.extender.setTray(std::unique_ptr<TrayIcon>(tray));

    frame.extender.HandleEvent(windowevent::Iconized);
    QCOMPARE(frame.extender.ONTRAY, std::uint8_t(1));
    QVERIFY(!frame.isVisible());
    QCOMPARE(tray->calls.size(), 1);
    // Refers to an element inside calls, and a further tray call appends to that list and may move
    // it. The reference must not be used after the next message is sent, which is why the last
    // check reads calls again.
    const NotifyIconData& nid = tray->calls[0].nid;
    QCOMPARE(tray->calls[0].what, QString("add"));
    QCOMPARE(nid.CBSIZE, 88u);
    QCOMPARE(nid.HWND, frame.window.handle());
    QCOMPARE(nid.UID, 1);
    QCOMPARE(nid.UFLAGS, 7);
    QCOMPARE(nid.UCBMESSAGE, 0x660);
    QCOMPARE(nid.HICON, frame.extender.ICONHANDLE);
    QVERIFY(nid.HICON != 0);
    QCOMPARE(nid.TOOLTIP, QString("Kestrova"));

    frame.send(WM_TRAYCALLBACK, 1, WM_RBUTTONDBLCLK);
    deliverPosted();

    // The hook runs first, with the window still marked as in the tray, and the icon is removed
    // afterwards.
    QCOMPARE(frame.log, (QStringList{"add", "OnTrayRightDoubleClick in tray", "remove"}));
    QCOMPARE(frame.extender.ONTRAY, std::uint8_t(0));
    QVERIFY(frame.isVisible());
    QCOMPARE(tray->calls.last().nid.UFLAGS, 7);
}

void WindowExtenderTest::trayHooksRunOnlyWhileInTheTray_data() {
    QTest::addColumn<uint>("mouse");
    QTest::addColumn<QString>("hook");
    QTest::newRow("click") << uint(WM_LBUTTONUP) << "OnTrayClick";
    QTest::newRow("right click") << uint(WM_RBUTTONUP) << "OnTrayRightClick";
    QTest::newRow("double-click") << uint(WM_LBUTTONDBLCLK) << "OnTrayDoubleClick";
}

void WindowExtenderTest::trayHooksRunOnlyWhileInTheTray() {
    QFETCH(uint, mouse);
    QFETCH(QString, hook);
    Frame frame;
    frame.show();
    frame.attach(1);
    bool addSucceeds = true;
    auto* tray = new RecordingTray(&frame.log, &addSucceeds);
    frame.extender.setTray(std::unique_ptr<TrayIcon>(tray));

    // Sent while the icon is not shown: the message is still processed, but no hook may run, so
    // the log stays empty.
    tray->click(mouse); // not in the tray yet: nothing
    deliverPosted();
    QVERIFY(frame.log.isEmpty());

    frame.extender.SendToTray();
    tray->click(mouse); // as the tray icon reports it, through the window procedure
    deliverPosted();
    // The log holds no "remove", so these three mouse actions run their hook and leave the icon in
    // place. The right double-click is different and has its own test.
    QCOMPARE(frame.log, (QStringList{"add", hook}));
    QCOMPARE(frame.extender.ONTRAY, std::uint8_t(1)); // only the restore path takes it out
}

void WindowExtenderTest::closingWhileInTheTrayRemovesTheIconFirst() {
    Frame frame;
    frame.show();
    frame.attach(1);
    bool addSucceeds = true;
    frame.extender.setTray(std::make_unique<RecordingTray>(&frame.log, &addSucceeds));
    QCOMPARE(frame.extender.SendToTray(), std::uint8_t(1));

    // Runs closeEvent() at once, without the event queue, so no deliverPosted() is needed before
    // the log is checked.
    frame.close();

    QCOMPARE(frame.log, (QStringList{"add", "remove", "closed"}));
    QCOMPARE(frame.extender.ONTRAY, std::uint8_t(0));
}

void WindowExtenderTest::failedAddLeavesTheWindowOut() {
    Frame frame;
    frame.show();
    frame.attach(1);
    bool addSucceeds = false;
    frame.extender.setTray(std::make_unique<RecordingTray>(&frame.log, &addSucceeds));

    // When the tray refuses the icon, the window must stay visible, because hiding it would leave
    // the user no way back. The extender asks for an ordinary minimise instead, as it does when
    // the tray is not allowed.
    frame.extender.HandleEvent(windowevent::Iconized);
    deliverPosted();

    QCOMPARE(frame.log, QStringList{"add"});
    QCOMPARE(frame.extender.ONTRAY, std::uint8_t(0));
    QVERIFY(frame.isVisible());
    QCOMPARE(frame.events, QList<int>{windowevent::Iconize});
}

void WindowExtenderTest::tipAndIconChangesUpdateTheTray() {
    Frame frame;
    frame.show();
    frame.attach(1);
    bool addSucceeds = true;
    auto* tray = new RecordingTray(&frame.log, &addSucceeds);
    frame.extender.setTray(std::unique_ptr<TrayIcon>(tray));

    // Outside the tray, a new tip is not passed to the tray at all.
    frame.extender.SetTrayTooltip("Not in the tray");
    QVERIFY(tray->calls.isEmpty());

    frame.extender.SendToTray();
    // The tip is cut to 64 characters, so 6 of the 70 are dropped.
    frame.extender.SetTrayTooltip(QString(70, 't'));
    // An icon that cannot be loaded still updates the tray, with handle 0, and does not keep the
    // old icon.
    frame.extender.SetTrayIcon("Icons\\missing.ico");

    // One add and two changes. A change carries flags 6, where the add in the earlier test carried
    // 7.
    QCOMPARE(tray->calls.size(), 3);
    QCOMPARE(tray->calls[1].what, QString("modify"));
    QCOMPARE(tray->calls[1].nid.UFLAGS, 6);
    QCOMPARE(tray->calls[1].nid.TOOLTIP, QString(64, 't'));
    QCOMPARE(tray->calls[2].what, QString("modify"));
    QCOMPARE(tray->calls[2].nid.HICON, 0);
}

// Uses the tray the extender has by default, as no setTray() replaces it. The outcome therefore
// depends on the display, and both cases are checked.
void WindowExtenderTest::systemTray() {
    Frame frame;
    frame.show();
    frame.attach(1);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a tray the system one declines, and the window is minimised instead.
        QCOMPARE(frame.extender.SendToTray(), std::uint8_t(0));
        QVERIFY(frame.isVisible());
        QSKIP("no system tray on this display");
    }
    QCOMPARE(frame.extender.SendToTray(), std::uint8_t(1));
    QVERIFY(!frame.isVisible());
    // Calls the restore directly, without the message and the notification that normally lead to
    // it.
    frame.extender.RestoreFromTray();
    QVERIFY(frame.isVisible());
}

// Creates the application object before the tests run; the frames are widgets and cannot be built
// without it.
QTEST_MAIN(WindowExtenderTest)
#include "WindowExtenderTest.moc"
