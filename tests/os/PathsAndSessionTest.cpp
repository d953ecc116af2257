/*
 * Checks the program's own path and folder against Qt's answers, and the adapter that turns
 * session-end requests into window messages. The adapter gets a callback in place of a window,
 * which records each message and supplies the window's answer.
 */
#include "platform/os/ProgramPaths.h"
#include "platform/os/SessionEndAdapter.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QtTest>

using namespace platform::os;

class PathsAndSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void programPathIsTheRunningProgram();
    void sessionRequestsBecomeMessages_data();
    void sessionRequestsBecomeMessages();
    void disarmedAdapterSendsNothing();
};

void PathsAndSessionTest::programPathIsTheRunningProgram() {
    testsupport::TempFolder tmp; // a current folder that is not the program's
    QCOMPARE(programPath(), QCoreApplication::applicationFilePath());
    QCOMPARE(programFolder(), QCoreApplication::applicationDirPath());
    // Without a trailing slash, a file name can be joined on with exactly one.
    QVERIFY(!programFolder().endsWith('/'));
    QVERIFY(QFileInfo(programPath()).isExecutable());
}

struct Sent {
    unsigned message;
    std::uintptr_t wParam;
};

void PathsAndSessionTest::sessionRequestsBecomeMessages_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("the window lets the session end") << 1;
    QTest::newRow("the window refuses") << 0;
}

void PathsAndSessionTest::sessionRequestsBecomeMessages() {
    QFETCH(int, answer);
    QList<Sent> sent;
    // Only the query gets the row's answer; the result for the end message is 0 in both rows.
    SessionEndAdapter adapter([&](unsigned m, std::uintptr_t w, std::intptr_t) {
        sent.append({m, w});
        return m == WM_QUERYENDSESSION ? std::intptr_t(answer) : std::intptr_t(0);
    });

    QCOMPARE(adapter.queryEndSession(), answer != 0);
    adapter.endSession(answer != 0);

    // The end message follows even after a refusal, with wParam 0 to say that the session goes on.
    // With answer 1 it carries 1.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].message, WM_QUERYENDSESSION);
    QCOMPARE(sent[0].wParam, std::uintptr_t(0));
    QCOMPARE(sent[1].message, WM_ENDSESSION);
    QCOMPARE(sent[1].wParam, std::uintptr_t(answer));
}

// After disarm() the callback is not called again, and a query is answered with yes.
void PathsAndSessionTest::disarmedAdapterSendsNothing() {
    int sent = 0;
    SessionEndAdapter adapter([&](unsigned, std::uintptr_t, std::intptr_t) {
        ++sent;
        return std::intptr_t(0);
    });
    adapter.disarm();
    QVERIFY(adapter.queryEndSession()); // nobody left to object
    adapter.endSession(true);
    QCOMPARE(sent, 0);
}

QTEST_MAIN(PathsAndSessionTest)
#include "PathsAndSessionTest.moc"
