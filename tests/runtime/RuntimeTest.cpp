// The runtime's own pieces: numbered messages, the settings file, day numbers and pictures,
// and the life cycle of thread contexts.

#include "platform/runtime/Clock.h"
#include "platform/runtime/DayNumber.h"
#include "platform/runtime/ErrorClass.h"
#include "platform/runtime/Fiber.h"
#include "platform/runtime/IniFile.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ScriptedDialogs.h"
#include "platform/runtime/ThreadContext.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QTest>
#include <QTimer>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

using namespace platform;

// Most slots build what they need as locals, but thread contexts and their handlers are shared by
// the whole process. The tests that call ThreadContext::main() therefore finish with endMain(),
// and the one that adds handlers clears them again. Contexts and fibers that wait or end need the
// event loop, which the QTRY_ macros run until their condition holds or time is up.
class RuntimeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messages_data();
    void messages();
    void fatalEndsThroughHandler();
    void procedureNames();
    void iniReadsAndWrites();
    void iniKeepsWhatItDoesNotUnderstand();
    void dayNumbers_data();
    void dayNumbers();
    void pictures_data();
    void pictures();
    void unscriptedQuestionsAreReported();
    void contextsRunHandlersInOrder();
    void contextLocalsAreOwnAndReleasedInReverse();
    void contextRunsOnAGuardedStackOfItsOwn_data();
    void contextRunsOnAGuardedStackOfItsOwn();
    void longWorkOnOneFiberLetsAnotherGoOn();
};

// Each row gives a message number and the button to press, then what must be shown and the level
// that must come back. Message 11 has two rows because its level depends on the answer: Yes gives
// Benign, No gives Cancelled.
void RuntimeTest::messages_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("level");
    // The columns are plain int, and a value must be streamed with exactly its column's type,
    // hence the conversions.
    const int info = int(MessageIcon::Information), excl = int(MessageIcon::Exclamation);
    const int yesNo = button::Yes | button::No;
    QTest::newRow("15 duplicate") << 15 << button::Ok << "Duplicate Key Error"
                                  << "Adding this record creates a duplicate entry for the key: Typ:typ_desc"
                                  << info << int(button::Ok) << level::Notify;
    // The arguments hold "disk I/O error" without a full stop; the stop in the expected text
    // belongs to the message itself.
    QTest::newRow("4 insert, bars are lines")
        << 4 << button::Ok << "Record Insert Error"
        << "An error was experienced during the creation of a record.\nFile: LogData\nError: disk I/O error."
        << info << int(button::Ok) << level::Notify;
    QTest::newRow("11 yes") << 11 << button::Yes << "Confirm Delete"
                            << "Are you sure you want to delete the highlighted record?" << excl << yesNo
                            << level::Benign;
    QTest::newRow("11 no") << 11 << button::No << "Confirm Delete"
                           << "Are you sure you want to delete the highlighted record?" << excl << yesNo
                           << level::Cancelled;
    QTest::newRow("38 key token") << 38 << button::No << "Auto Increment Error"
                                  << "Attempts to automatically number this record have failed.\nFile: "
                                     "LogData\nKey: Log:log_id\nError: disk I/O error.\nTry Again?"
                                  << excl << yesNo << level::Cancelled;
}

void RuntimeTest::messages() {
    QFETCH(int, id);
    QFETCH(int, answer);
    // ErrorClass is never handed this object. Having it in place before throwMessage() is enough
    // for the message to arrive here, and the answer must be queued by then too.
    ScriptedDialogs dialogs;
    dialogs.answer(answer);
    ErrorClass errors;
    // One set of arguments serves all rows. Message 15 shows only the last, while message 38 shows
    // the file, the error and the third one, "Log:log_id".
    MessageArgs args{"LogData", "disk I/O error", "Log:log_id", "Typ:typ_desc"};
    const int got = errors.throwMessage(id, args);
    QCOMPARE(dialogs.messages().size(), 1);
    // Keeping the list in a local keeps the reference to its first entry valid for the checks
    // below.
    const QList<ScriptedDialogs::Asked> shownAll = dialogs.messages();
    const MessageRequest& shown = shownAll.first().message;
    QTEST(shown.title, "title");
    QTEST(shown.text, "text");
    QTEST(int(shown.icon), "icon");
    QTEST(shown.buttons, "buttons");
    QTEST(got, "level");
    QCOMPARE(errors.lastMessageId(), id);
}

void RuntimeTest::fatalEndsThroughHandler() {
    ScriptedDialogs dialogs;
    ErrorClass errors;
    int ended = 0;
    // The handler only counts, so control returns to throwMessage() and its level can still be
    // checked.
    errors.setFatalHandler([&] { ++ended; });
    QCOMPARE(errors.throwMessage(29, {"Config", "file is not a database", {}, {}}), level::Fatal);
    QCOMPARE(ended, 1);
    const QList<ScriptedDialogs::Asked> shownAll = dialogs.messages();
    const MessageRequest& shown = shownAll.first().message;
    QCOMPARE(shown.title, QString("File Access Error"));
    QCOMPARE(shown.text, QString("File Config could not be opened.  Error: file is not a database.  Press OK "
                                 "to end this application"));
    QCOMPARE(shown.icon, MessageIcon::Hand);
}

// The names form a stack: setting one covers the name before it, and popping uncovers that name
// again.
void RuntimeTest::procedureNames() {
    ErrorClass errors;
    errors.setProcedureName("Main");
    errors.setProcedureName("BrowseLog");
    QCOMPARE(errors.procedureName(), QString("BrowseLog"));
    errors.popProcedureName();
    QCOMPARE(errors.procedureName(), QString("Main"));
    errors.popProcedureName();
    errors.popProcedureName(); // one pop too many is harmless
    QVERIFY(errors.procedureName().isEmpty());
}

void RuntimeTest::iniReadsAndWrites() {
    // Declared ahead of the IniFile so that the folder outlives it.
    testsupport::TempFolder folder;
    IniFile ini("Kestrova.INI");
    QCOMPARE(ini.fetch("Language", "Language", "English"), QString("English")); // no file
    QVERIFY(ini.update("Language", "Language", "Spanish"));
    QVERIFY(ini.update("Main", "XPos", "10"));
    // This must replace the entry written just before, not add a second one: XPos goes from 10 to
    // 12, and 12 is read back below.
    QVERIFY(ini.update("main", "xpos", "12")); // names ignore case
    QCOMPARE(ini.fetch("LANGUAGE", "language"), QString("Spanish"));
    QCOMPARE(ini.fetch("Main", "XPos"), QString("12"));
    // The static form reads the file by name. The section exists by now but the key doesn't, so
    // the default comes back.
    QCOMPARE(IniFile::get("Kestrova.INI", "Main", "YPos", "x"), QString("x"));
}

void RuntimeTest::iniKeepsWhatItDoesNotUnderstand() {
    testsupport::TempFolder folder;
    QFile f("Kestrova.INI");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("garbage \x01\x02 line\n; a comment\n[Language]\nLanguage=Klingon\n");
    f.close();
    // The value comes back as written; the default stands in for a missing entry, not for an odd
    // value.
    QCOMPARE(IniFile::get("Kestrova.INI", "Language", "Language", "English"), QString("Klingon"));
    QVERIFY(IniFile::put("Kestrova.INI", "Main", "Width", "800"));
    // Opened again only after put() has written, and without text mode, so that the line endings
    // can be seen as they are.
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("garbage \x01\x02 line"));
    QVERIFY(text.contains("; a comment"));
    QVERIFY(text.contains("Language=Klingon"));
    // New lines end in CR LF, even though the file was started with bare LF.
    QVERIFY(text.contains("[Main]\r\nWidth=800"));
}

// Weekdays count from Sunday as 0, which is the remainder of the day number by 7: 61730 leaves 4,
// a Thursday, and day 1 leaves 1, a Monday. The first two rows tie the numbering to fixed dates;
// the third takes its number from the conversion, so it checks the weekday and the way back.
void RuntimeTest::dayNumbers_data() {
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("weekday");
    QTest::newRow("1970") << 61730 << QDate(1970, 1, 1) << 4; // a Thursday
    QTest::newRow("day 1") << 1 << QDate(1800, 12, 29) << 1;
    QTest::newRow("2026 Sunday") << dayNumberFromDate(QDate(2026, 12, 20)) << QDate(2026, 12, 20) << 0;
}

void RuntimeTest::dayNumbers() {
    QFETCH(int, day);
    QFETCH(QDate, date);
    QCOMPARE(dateFromDayNumber(day), date);
    QCOMPARE(dayNumberFromDate(date), day);
    QTEST(weekdayOfDayNumber(day), "weekday");
    // Day 0 stands for no date in both directions: it gives an invalid QDate, and an invalid QDate
    // gives 0.
    QVERIFY(!dateFromDayNumber(0).isValid());
    QCOMPARE(dayNumberFromDate(QDate()), 0);
}

// The formatting calls run here while the rows are built; pictures() only compares the finished
// texts.
void RuntimeTest::pictures_data() {
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    const int day = dayNumberFromDate(QDate(2026, 12, 18));
    const int time = timeValueFromTime(QTime(14, 5, 30));
    QTest::newRow("@d1") << formatDate(day, "@d1") << "12/18/26";
    QTest::newRow("@D4") << formatDate(day, "@D4") << "December 18, 2026";
    QTest::newRow("no date") << formatDate(0, "@D4") << "";
    QTest::newRow("@T1") << formatTime(time, "@T1") << "14:05";
    QTest::newRow("@T3") << formatTime(time, "@T3") << "2:05PM";
    // Numbers are passed as whole units with a count of decimal places, so 123456789 with 2 places
    // is 1,234,567.89.
    QTest::newRow("@n-14.2") << formatNumber(123456789, 2, "@n-14.2") << "1,234,567.89";
    // The minus sign must survive although the whole part is zero.
    QTest::newRow("@n-14.2 negative") << formatNumber(-5, 2, "@n-14.2") << "-0.05";
    QTest::newRow("@n-14.2 zero") << formatNumber(0, 2, "@n-14.2") << "0.00";
    // 1250 with 2 places is 12.50. The expected 13 means a half rounds up; rounding to the even
    // digit would give 12.
    QTest::newRow("@n9 rounds") << formatNumber(1250, 2, "@n9") << "13";
    QTest::newRow("short date round trip")
        << formatDate(parseDate(formatDate(day, "@d17"), "@d17"), "@D4") << "December 18, 2026";
    // Text that is no date gives -1, which keeps it apart from 0, the empty date.
    QTest::newRow("not a date") << QString::number(parseDate("31/31/31x", "@d17")) << "-1";
}

void RuntimeTest::pictures() {
    QFETCH(QString, got);
    QFETCH(QString, expected);
    QCOMPARE(got, expected);
}

// A question nobody scripted an answer for is reported with its text (the test set-up makes that a
// failure) and gets its default; a message with OK only, or a scripted question, is not reported.
void RuntimeTest::unscriptedQuestionsAreReported() {
    QStringList reported;
    // The handler is shared by all ScriptedDialogs objects, so the one found here is kept and put
    // back below. Otherwise later tests would call a lambda that refers to this function's dead
    // list.
    const ScriptedDialogs::UnscriptedHandler previous =
        ScriptedDialogs::setUnscriptedHandler([&reported](const QString& q) { reported << q; });
    {
        // The inner block destroys the dialogs while the collecting handler is still in place.
        ScriptedDialogs dialogs;
        MessageRequest question;
        question.title = QStringLiteral("Changes will be lost!");
        question.text = QStringLiteral("Are you sure you want to cancel?");
        question.buttons = button::Yes | button::No;
        question.defaultButton = button::No;
        QCOMPARE(dialogs.message(question), int(button::No));
        // Neither buttons nor a default are set here; a request left that way offers OK alone.
        MessageRequest notice;
        notice.title = QStringLiteral("Backup");
        notice.text = QStringLiteral("Copied");
        QCOMPARE(dialogs.message(notice), int(button::Ok));
        // The same question again, now with an answer queued: it returns Yes instead of its
        // default and adds no second report.
        dialogs.answer(button::Yes);
        QCOMPARE(dialogs.message(question), int(button::Yes));
    }
    ScriptedDialogs::setUnscriptedHandler(previous);
    // The report joins title and text with a colon. Three messages were shown, and only the first
    // is listed.
    QCOMPARE(reported,
             QStringList({QStringLiteral("Changes will be lost!: Are you sure you want to cancel?")}));
}

void RuntimeTest::contextsRunHandlersInOrder() {
    QStringList log;
    // A handler left from elsewhere would run for these contexts too.
    ThreadContext::clearHandlers();
    ThreadContext::addStartHandler([&](ThreadContext& c) { log << QString("start1 %1").arg(c.number()); });
    ThreadContext::addStartHandler([&](ThreadContext& c) {
        log << QString("start2 %1").arg(c.number());
        QCOMPARE(c.ThreadRequest, std::uint8_t(0));
    });
    ThreadContext::addEndHandler([&](ThreadContext& c) { log << QString("end %1").arg(c.number()); });
    // Called after the handlers are added because they must run for the main context as well: the
    // expected log opens with its two start lines, under number 1.
    ThreadContext& main = ThreadContext::main();
    // A value other than zero, so that a new context which copied it would fail the checks for 0.
    main.ThreadRequest = 4;
    std::size_t stack = 0;
    int number = 0;
    // The body runs inside this call, which is why the stack size and the number can be compared
    // right after it, before the event loop has turned.
    ThreadContext::start(
        [&](ThreadContext& c) {
            stack = c.stackSize();
            number = c.number();
            QCOMPARE(c.ThreadRequest, std::uint8_t(0)); // whatever the starting context held
            log << "body";
        },
        25000);
    QCOMPARE(stack, std::size_t(25000));
    QVERIFY(number != main.number());
    // The context ends once control is back in the event loop.
    QTRY_COMPARE(ThreadContext::running().size(), std::size_t(1));
    // Ending the main context runs its end handler and puts "end 1" last in the log.
    ThreadContext::endMain();
    QCOMPARE(log,
             QStringList({"start1 1", "start2 1", QString("start1 %1").arg(number),
                          QString("start2 %1").arg(number), "body", QString("end %1").arg(number), "end 1"}));
    // The handlers refer to the local log, so they must be gone before this function returns.
    ThreadContext::clearHandlers();
}

namespace {
// Kept outside the test because the destructors, which run when a context ends, have no other way
// to reach it.
QStringList g_destroyed;
struct First {
    ~First() { g_destroyed << "first"; }
    int value = 0;
};
struct Second {
    ~Second() { g_destroyed << "second"; }
};
} // namespace

void RuntimeTest::contextLocalsAreOwnAndReleasedInReverse() {
    g_destroyed.clear();
    // Starts at -1 so that the 0 expected later also proves that the body ran.
    int seenInOther = -1;
    ThreadContext::main().local<First>().value = 7;
    ThreadContext::start(
        [&](ThreadContext& c) {
            // The first use in a context creates that context's own object, so this reads 0 and
            // not the 7 set for the main one.
            seenInOther = c.local<First>().value;
            // Asking for the object is enough to create it. It comes after First and must
            // therefore be released before it.
            c.local<Second>();
        },
        50000);
    QTRY_COMPARE(ThreadContext::running().size(), std::size_t(1));
    QCOMPARE(seenInOther, 0);
    // Each name appears once because the main context's First is still alive; its value is read
    // next.
    QCOMPARE(g_destroyed, QStringList({"second", "first"}));
    QCOMPARE(ThreadContext::main().local<First>().value, 7);
    ThreadContext::endMain();
}

namespace {
// The range includes "from" and excludes "to", so neighbouring mappings never share an address.
struct Mapping {
    quintptr from = 0, to = 0;
    QByteArray permissions;
};
// The process's memory mappings, from the kernel's own account.
QList<Mapping> mappings() {
    QList<Mapping> out;
    QFile maps(QStringLiteral("/proc/self/maps"));
    // An empty list makes every lookup fail, so the test fails at its check for the stack's
    // mapping instead of passing unseen.
    if (!maps.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // A line starts with the range in hexadecimal and then the permissions: "1000-3000 rw-p"
        // gives 0x1000, 0x3000 and "rw-p".
        const QList<QByteArray> fields = line.split(' ');
        const QList<QByteArray> range = fields.value(0).split('-');
        // The empty piece after the last newline has no range and is skipped here.
        if (range.size() != 2)
            continue;
        out.append({range[0].toULongLong(nullptr, 16), range[1].toULongLong(nullptr, 16), fields.value(1)});
    }
    return out;
}
// The result points into the list passed in, so that list must stay alive and unchanged while it
// is used.
const Mapping* mappingOf(const QList<Mapping>& all, quintptr address) {
    for (const Mapping& m : all)
        if (address >= m.from && address < m.to)
            return &m;
    return nullptr;
}
} // namespace

void RuntimeTest::contextRunsOnAGuardedStackOfItsOwn_data() {
    QTest::addColumn<qulonglong>("asked");
    QTest::newRow("25,000 bytes, as the toolbar's lists ask") << qulonglong(25000);
    QTest::newRow("50,000 bytes, as the menu's lists ask") << qulonglong(50000);
    // Here the size asked decides: the larger of twice the minimum and the minimum is twice the
    // minimum.
    QTest::newRow("more than the least") << qulonglong(Fiber::MinimumStack * 2);
}

// The size asked is recorded as it was asked; the stack is at least that and at least what an
// ordinary thread reserves, the procedure's frames lie on it, and below it a page that faults.
void RuntimeTest::contextRunsOnAGuardedStackOfItsOwn() {
    QFETCH(qulonglong, asked);
    std::size_t recorded = 0;
    // "asked" is a local of this function, so its address marks the stack the test itself runs on.
    quintptr local = 0, bottom = 0, mainLocal = quintptr(&asked);
    std::size_t size = 0;
    ThreadContext* self = nullptr;
    QList<Mapping> all; // read while the stack is there: it goes with the context
    ThreadContext::start(
        [&](ThreadContext& c) {
            // Volatile keeps the variable in memory, so that its address shows where the body's
            // frame lies.
            volatile char here = 0;
            local = quintptr(&here);
            recorded = c.stackSize();
            bottom = quintptr(c.fiber()->stackBottom());
            size = c.fiber()->stackSize();
            self = ThreadContext::current();
            all = mappings();
            QCOMPARE(Fiber::current(), c.fiber());
        },
        asked);
    QCOMPARE(recorded, std::size_t(asked));
    QVERIFY(size >= std::max<std::size_t>(asked, Fiber::MinimumStack));
    // The body's local must lie within the fiber's stack, and the test's own local outside it.
    // Together they show that the body ran on another stack.
    QVERIFY(local >= bottom && local < bottom + size);
    QVERIFY(mainLocal < bottom || mainLocal >= bottom + size);
    QVERIFY(self != nullptr);
    QCOMPARE(ThreadContext::current(), nullptr); // back on the main stack
    const Mapping* stack = mappingOf(all, bottom);
    QVERIFY(stack);
    QVERIFY(stack->permissions.startsWith("rw"));
    // The stack grows down towards "bottom", so the byte just below it belongs to the guard. With
    // no permissions there, a frame that runs past the end faults instead of overwriting other
    // memory.
    const Mapping* guard = mappingOf(all, bottom - 1);
    QVERIFY(guard);
    QVERIFY2(guard->permissions.startsWith("---"), guard->permissions.constData());
    // This test never asks for the main context, so one or none may be left, depending on whether
    // it exists.
    QTRY_COMPARE(ThreadContext::running().size(), std::size_t(ThreadContext::mainExists() ? 1 : 0));
#if defined(__SANITIZE_ADDRESS__)
    // The stack goes back to the system with none of its frames still marked: memory mapped at
    // these addresses next (a database file, say) is not taken for a stack overflowed.
    QTRY_VERIFY(__asan_region_is_poisoned(reinterpret_cast<void*>(bottom), size) == nullptr);
#endif
}

// A fiber busy with long work that yields between its steps lets the event loop wake another
// fiber meanwhile: the other one finishes before the long work does.
void RuntimeTest::longWorkOnOneFiberLetsAnotherGoOn() {
    bool timerFired = false, otherDone = false;
    int steps = 0;
    Fiber other(
        [&] {
            // The fiber parks here until the condition holds, handing control back to whoever
            // resumed it; that is why it isn't finished right after resume().
            Fiber::current()->waitUntil([&] { return timerFired; });
            otherDone = true;
        },
        0);
    other.resume();
    QVERIFY(!other.finished());
    // The timer can't fire before the event loop runs, which first happens when the busy fiber
    // yields. The flag is set before wake() so that the waiting fiber finds its condition true.
    QTimer::singleShot(0, [&] {
        timerFired = true;
        other.wake();
    });
    Fiber busy(
        [&] {
            // The limit turns a yield that never lets the event loop run into a failed test
            // instead of an endless loop.
            while (!otherDone && steps < 1000) {
                ++steps;
                Fiber::yieldToEventLoop();
            }
        },
        0);
    busy.resume();
    // The busy fiber goes on only when the event loop gets back to it, so the wait drives its
    // remaining steps.
    QTRY_VERIFY(busy.finished());
    QVERIFY(otherDone);
    // Fewer than 1000 steps means the loop stopped because the other fiber was done, not because
    // the limit was reached.
    QVERIFY(steps < 1000);
    Fiber::yieldToEventLoop(); // on the main stack: nothing
}

// Timers and fibers need an event loop but no display: the dialogs are scripted, so an application
// object without a GUI is enough.
QTEST_GUILESS_MAIN(RuntimeTest)
#include "RuntimeTest.moc"
