// The Qt side of the dialogs seam, driven offscreen: each question is asked on a fiber as a context
// asks it, the dialog is found among the top-level windows once it shows and answered as a user would.
// Which window a dialog stands above.

#include "platform/runtime/Clock.h"
#include "platform/runtime/DayNumber.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ThreadContext.h"
#include "platform/ui/CalendarDialog.h"
#include "platform/ui/PrintSetupDialog.h"
#include "platform/ui/QtDialogs.h"
#include "platform/ui/WindowManager.h"
#include "platform/ui/WindowPlacement.h"
#include "tests/support/ContextRun.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextCharFormat>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

using namespace platform;
using namespace platform::ui;

namespace {

// Scans the application's top-level widgets and hands back the first visible one of type T, or
// nullptr. The visibility test matters: a dialog that is built but not yet shown is passed over,
// so the caller keeps polling instead of answering too early.
template <class T> T* shownDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Calls fn with the dialog of type T once it is up.
template <class T> void whenModal(std::function<void(T*)> fn) {
    // The timer belongs to qApp and is its own connection context, so it goes on working after
    // this function returns and the caller has blocked in the dialog call.
    auto* timer = new QTimer(qApp);
    // Counted on the heap because a non-mutable lambda can't change an int it captured by value.
    auto ticks = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn, ticks] {
        T* dialog = shownDialog<T>();
        // Polls every 5 ms. Ticks 1 to 1999 without a dialog return here; tick 2000, about ten
        // seconds in, falls through, and the timer goes away without calling fn. A test that
        // depends on fn therefore needs its own sign that it ran.
        if (!dialog && ++*ticks < 2000)
            return;
        // Stopped before fn runs: fn clicks buttons and sends keys, and a tick arriving meanwhile
        // would answer the same dialog twice. deleteLater, because the timer is still emitting the
        // signal being handled.
        timer->stop();
        timer->deleteLater();
        if (dialog)
            fn(dialog);
    });
    timer->start();
}

// A window whose opening tells something before the window shows, as a list does when its file
// opens read-only.
class NoticeOnOpen final : public WindowManager {
public:
    // The one way for the test to reach a window made inside another context. It doesn't own the
    // window; the destructor resets it, so nullptr means that no such window exists.
    static inline NoticeOnOpen* last = nullptr;
    explicit NoticeOnOpen(ThreadContext& ctx) : WindowManager(ctx) { last = this; }
    ~NoticeOnOpen() override { last = nullptr; }
    // The base opens first and a nonzero level from it is passed straight on. The notice then
    // names no parent, which leaves the choice of the window it stands above to the dialogs
    // object.
    int init() override {
        if (const int l = WindowManager::init())
            return l;
        MessageRequest notice;
        notice.title = QStringLiteral("Access Denied");
        notice.text = QStringLiteral("Could not get write access to LogData so trying read-only.");
        notice.icon = MessageIcon::Information;
        // The answer is ignored, but the call must come back before init can return, so the window
        // can't show until the notice has been answered.
        dialogs().message(notice);
        return level::Benign;
    }
};

} // namespace

// Tests that raise a dialog arm whenModal first and make the call afterwards, since that call
// doesn't return until the dialog is answered. Qt Test runs each _data slot before the slot it is
// named for and repeats the test per row.
class QtDialogsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void message_data();
    void message();
    void aNoticeBeforeAContextShowsAWindowBelongsToNoOtherWindow_data();
    void aNoticeBeforeAContextShowsAWindowBelongsToNoOtherWindow();
    void nameFilters_data();
    void nameFilters();
    void fileDialogsKeepTheCurrentFolder_data();
    void fileDialogsKeepTheCurrentFolder();
    void folderDialog();
    void calendar_data();
    void calendar();
    void printSetupKeepsItsChoicesWithoutPrinting_data();
    void printSetupKeepsItsChoicesWithoutPrinting();
    void busyCursorNests();
};

// The pressed button and the expected answer are separate columns because Escape presses no button
// yet must still give an answer. Icons and buttons are given in the platform's own constants, with
// the Qt icon expected for each beside them.
void QtDialogsTest::message_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("press"); // 0: Escape
    QTest::addColumn<int>("qtIcon");
    QTest::addColumn<int>("answer");
    QTest::newRow("information, OK") << int(MessageIcon::Information) << button::Ok << button::Ok
                                     << button::Ok << int(QMessageBox::Information) << button::Ok;
    // Yes is the default but No is pressed, so an implementation that merely returned the default
    // would fail.
    QTest::newRow("exclamation, Yes/No, No pressed")
        << int(MessageIcon::Exclamation) << (button::Yes | button::No) << button::Yes << button::No
        << int(QMessageBox::Warning) << button::No;
    QTest::newRow("question, Yes/No/Cancel, Escape")
        << int(MessageIcon::Question) << (button::Yes | button::No | button::Cancel) << button::Cancel << 0
        << int(QMessageBox::Question) << button::Cancel;
    // Without a Cancel button Escape falls to No. The default here is Yes, which shows that Escape
    // and the default button are independent; in the row above they coincide on Cancel.
    QTest::newRow("Yes/No, Escape answers No")
        << int(MessageIcon::Question) << (button::Yes | button::No) << button::Yes << 0
        << int(QMessageBox::Question) << button::No;
    QTest::newRow("hand") << int(MessageIcon::Hand) << button::Ok << button::Ok << button::Ok
                          << int(QMessageBox::Critical) << button::Ok;
    QTest::newRow("overwrite question, Yes to All")
        << int(MessageIcon::Question) << (button::Yes | button::YesToAll | button::No | button::Cancel)
        << button::Yes << button::YesToAll << int(QMessageBox::Question) << button::YesToAll;
}

// Checks the message box from inside while message() is still waiting, then answers it and
// compares what the call returns.
void QtDialogsTest::message() {
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(int, defaultButton);
    QFETCH(int, press);
    QFETCH(int, qtIcon);
    QFETCH(int, answer);
    QtDialogs dialogs;
    // Constructing a QtDialogs is enough to make it the object that platform::dialogs() returns;
    // code under test reaches it that way.
    QCOMPARE(&platform::dialogs(), static_cast<Dialogs*>(&dialogs));
    QWidget owner;
    owner.show();
    // A second window is activated on purpose: a box that simply took the active window as its
    // parent would fail the parent check below.
    QWidget other;
    other.show();
    other.activateWindow();
    bool seen = false;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        seen = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("Record Update Error"));
        QCOMPARE(box->text(), QStringLiteral("first <b>line</b>\nsecond"));
        // The text holds a tag and a line break. As plain text both appear as written; with Qt's
        // automatic format the tag could be taken for markup.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(int(box->icon()), qtIcon);
        // Only the presence of a button is compared, as bool, because the request's flags and Qt's
        // StandardButton are separate sets of numbers.
        QCOMPARE(bool(box->standardButtons() & QMessageBox::Yes), bool(buttons & button::Yes));
        QCOMPARE(bool(box->standardButtons() & QMessageBox::Cancel), bool(buttons & button::Cancel));
        QCOMPARE(bool(box->standardButtons() & QMessageBox::YesToAll), bool(buttons & button::YesToAll));
        // Above the window the request names, whichever window is active.
        QCOMPARE(box->parentWidget(), &owner);
        // Translates the platform's button numbers to Qt's, for finding both the default button
        // and the one to press.
        const QMap<int, QMessageBox::StandardButton> map{{button::Ok, QMessageBox::Ok},
                                                         {button::Yes, QMessageBox::Yes},
                                                         {button::YesToAll, QMessageBox::YesToAll},
                                                         {button::No, QMessageBox::No},
                                                         {button::Cancel, QMessageBox::Cancel}};
        QCOMPARE(box->defaultButton(), box->button(map.value(defaultButton)));
        if (press)
            box->button(map.value(press))->click();
        else
            QTest::keyClick(box, Qt::Key_Escape);
    });
    MessageRequest request;
    request.title = QStringLiteral("Record Update Error");
    request.text = QStringLiteral("first <b>line</b>\nsecond");
    request.icon = static_cast<MessageIcon>(icon);
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    request.parent = &owner;
    // The call runs on a fiber, so the event loop can go on, fire the whenModal timer and press
    // the button while message() waits.
    QCOMPARE(testsupport::inFiber([&] { return dialogs.message(request); }), answer);
    QVERIFY(seen);
}

void QtDialogsTest::aNoticeBeforeAContextShowsAWindowBelongsToNoOtherWindow_data() {
    QTest::addColumn<bool>("otherListActive"); // else the frame, whose command opened the list
    QTest::newRow("the frame active") << false;
    QTest::newRow("another context's list active") << true;
}

// Starts a real context whose window gives a notice while opening, and records which windows the
// notice is tied to. Both rows expect the same result, whichever window was active at that moment.
void QtDialogsTest::aNoticeBeforeAContextShowsAWindowBelongsToNoOtherWindow() {
    QFETCH(bool, otherListActive);
    QtDialogs dialogs;
    QMainWindow frame;
    frame.setCentralWidget(new QWidget);
    frame.resize(400, 300);
    // Registers the frame for the whole program, not just for this dialogs object, so it has to be
    // withdrawn at the end.
    setApplicationFrame(&frame);
    frame.show();
    QWidget otherList;
    otherList.resize(200, 100);
    otherList.show();
    (otherListActive ? static_cast<QWidget&>(otherList) : frame).activateWindow();
    // Activation is only requested by activateWindow and takes effect through events. Without this
    // wait the context could start before the row's situation holds.
    QVERIFY(QTest::qWaitForWindowActive(otherListActive ? static_cast<QWidget*>(&otherList) : &frame));

    bool seen = false;
    // Starts as the frame and not as nullptr, so the null check further down can pass only if the
    // callback really wrote the box's parent.
    QWidget* parent = &frame;
    QWindow* transientParent = nullptr;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        seen = true;
        parent = box->parentWidget();
        // A widget has no QWindow until its native window exists, hence the guard.
        transientParent = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
        box->button(QMessageBox::Ok)->click();
    });
    ThreadContext* context = ThreadContext::start(
        [](ThreadContext& c) { WindowManager::runProcedure(std::make_unique<NoticeOnOpen>(c)); }, 50000);
    // Taken while the context is running, since the wait at the end goes by number and not by
    // pointer.
    const int number = context->number();
    // Runs events until the list is on screen. As the notice has to be answered before that, the
    // callback has finished once this succeeds. The check for last covers the time before the
    // window is constructed.
    QVERIFY(testsupport::pumpUntil(
        [] { return NoticeOnOpen::last && NoticeOnOpen::last->window()->isVisible(); }));
    QVERIFY(seen);
    // No other context's window holds it (that window takes input meanwhile and may close), and it
    // stays above the frame as every window of the program does.
    QCOMPARE(parent, nullptr);
    // Two different relations: parentWidget is Qt's ownership, which is absent here, while the
    // transient parent tells the window system what to stack the box above.
    QCOMPARE(transientParent, frame.windowHandle());
    // Once told, the list comes up in front.
    QWidget* list = NoticeOnOpen::last->window();
    QVERIFY(QTest::qWaitForWindowActive(list));

    // The context must have ended before frame, otherList and dialogs go out of scope, and the
    // frame is unregistered while it is still alive.
    list->close();
    QVERIFY(testsupport::waitForContextEnd(number));
    setApplicationFrame(nullptr);
}

// The source format alternates descriptions and patterns between bars, with semicolons between the
// patterns of one group. Each pair becomes one Qt filter: the bar turns into parentheses and
// semicolons into spaces.
void QtDialogsTest::nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one") << QStringLiteral("All Image Files|*.jpg;*.png;*.gif")
                         << QStringList{QStringLiteral("All Image Files (*.jpg *.png *.gif)")};
    QTest::newRow("two") << QStringLiteral("Excel|*.xlsx|All files|*.*")
                         << QStringList{QStringLiteral("Excel (*.xlsx)"), QStringLiteral("All files (*.*)")};
    QTest::newRow("none") << QString() << QStringList{};
    // A description whose pattern part is empty yields no filter at all, not one with empty
    // parentheses.
    QTest::newRow("description without patterns") << QStringLiteral("Excel|") << QStringList{};
}

// The conversion is static, so it is tested without a dialogs object or a fiber.
void QtDialogsTest::nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(QtDialogs::nameFilters(filter), expected);
}

void QtDialogsTest::fileDialogsKeepTheCurrentFolder_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("accept");
    QTest::newRow("save as") << true << true;
    QTest::newRow("save as, cancelled") << true << false;
    QTest::newRow("open") << false << true;
}

// Leads the dialog into another folder, then checks both the returned path and that the process's
// current folder hasn't moved.
void QtDialogsTest::fileDialogsKeepTheCurrentFolder() {
    QFETCH(bool, save);
    QFETCH(bool, accept);
    testsupport::TempFolder folder;
    // The relative name works because TempFolder has made its folder the current one;
    // folder.file() below finds the same directory.
    QVERIFY(QDir().mkdir(QStringLiteral("elsewhere")));
    const QString target =
        QDir(folder.file(QStringLiteral("elsewhere"))).filePath(QStringLiteral("list.xlsx"));
    // Opening needs a file that exists, while saving names a new one. The file is closed when f
    // leaves this block, before the dialog looks at it.
    if (!save) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString current = QDir::currentPath();
    QtDialogs dialogs;
    whenModal<QFileDialog>([&](QFileDialog* d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Save the list"));
        // The request's "Excel|*.xlsx" has to arrive already converted to Qt's form.
        QCOMPARE(d->nameFilters(), QStringList({QStringLiteral("Excel (*.xlsx)")}));
        QCOMPARE(d->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        if (!accept) {
            d->reject();
            return;
        }
        d->setDirectory(folder.file(QStringLiteral("elsewhere")));
        d->selectFile(QStringLiteral("list.xlsx"));
        // accept() is protected in QFileDialog, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(d, "accept");
    });
    FileRequest request{QStringLiteral("Save the list"), QStringLiteral("list.xlsx"),
                        QStringLiteral("Excel|*.xlsx")};
    const QString chosen = testsupport::inFiber(
        [&] { return save ? dialogs.saveFileName(request) : dialogs.openFileName(request); });
    // A cancelled dialog answers with an empty string, even though the request proposed a file
    // name.
    QCOMPARE(chosen, accept ? target : QString());
    QCOMPARE(QDir::currentPath(), current);
}

void QtDialogsTest::folderDialog() {
    testsupport::TempFolder folder;
    QVERIFY(QDir().mkdir(QStringLiteral("backup")));
    const QString current = QDir::currentPath();
    QtDialogs dialogs;
    whenModal<QFileDialog>([&](QFileDialog* d) {
        QCOMPARE(d->fileMode(), QFileDialog::Directory);
        // The same text is passed to folder() below; change both together.
        QCOMPARE(d->windowTitle(), QStringLiteral("Select backup destination dirve:\\folder"));
        d->setDirectory(folder.file(QStringLiteral("backup")));
        QMetaObject::invokeMethod(d, "accept");
    });
    const QString chosen = testsupport::inFiber(
        [&] { return dialogs.folder(QStringLiteral("Select backup destination dirve:\\folder")); });
    // Compared as canonical paths, because the temporary folder may be reached through a symbolic
    // link and then be spelled in two ways.
    QCOMPARE(QDir(chosen).canonicalPath(), QDir(folder.file(QStringLiteral("backup"))).canonicalPath());
    QCOMPARE(QDir::currentPath(), current);
}

// The day goes in and comes back as a day number, while the expected value is a QDate; an invalid
// one stands for an empty answer.
void QtDialogsTest::calendar_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("start");
    QTest::addColumn<QDate>("expected"); // invalid: nothing chosen
    const int day = dayNumberFromDate(QDate(2024, 5, 2));
    QTest::newRow("Close takes the highlighted day") << QStringLiteral("close") << day << QDate(2024, 5, 9);
    QTest::newRow("a click on a day") << QStringLiteral("click") << day << QDate(2024, 5, 17);
    QTest::newRow("Escape: nothing") << QStringLiteral("escape") << day << QDate();
    // A start of 0 means no date, so the calendar opens on the clock's today, which the test fixes
    // at 18 December 2026.
    QTest::newRow("no date starts on today") << QStringLiteral("today") << 0 << QDate(2026, 12, 18);
}

void QtDialogsTest::calendar() {
    QFETCH(QString, how);
    QFETCH(int, start);
    QFETCH(QDate, expected);
    // Fixes the program's clock, not the system's, so that the row starting on today has a known
    // result.
    platform::clock().setFixed(QDateTime(QDate(2026, 12, 18), QTime(10, 0)));
    QtDialogs dialogs;
    bool seen = false;
    whenModal<CalendarDialog>([&](CalendarDialog* d) {
        seen = true;
        QCalendarWidget* c = d->calendar();
        QCOMPARE(d->windowTitle(), QStringLiteral("Select a Date"));
        QCOMPARE(c->firstDayOfWeek(), Qt::Sunday);
        QCOMPARE(c->weekdayTextFormat(Qt::Saturday).foreground().color(), QColor(255, 0, 0));
        QCOMPARE(c->weekdayTextFormat(Qt::Sunday).foreground().color(), QColor(255, 0, 0));
        QCOMPARE(c->weekdayTextFormat(Qt::Wednesday).foreground().color(), QColor(0, 0, 0));
        QCOMPARE(d->closeButton()->text(), QStringLiteral("&Close"));
        if (how == QStringLiteral("close")) {
            QCOMPARE(c->selectedDate(), QDate(2024, 5, 2));
            // Moves the highlight from 2 to 9 May without a click. Close must answer with the 9th,
            // not with the day passed in.
            c->setSelectedDate(QDate(2024, 5, 9));
            QTest::mouseClick(d->closeButton(), Qt::LeftButton);
        } else if (how == QStringLiteral("click")) {
            // Emits the calendar's signal directly, which avoids having to find the day's cell on
            // screen. The selected date stays 2 May, so the answer of 17 May must come from the
            // signal's argument.
            Q_EMIT c->clicked(QDate(2024, 5, 17));
        } else if (how == QStringLiteral("escape")) {
            QTest::keyClick(d, Qt::Key_Escape);
        } else {
            QCOMPARE(c->selectedDate(), QDate(2026, 12, 18));
            QTest::mouseClick(d->closeButton(), Qt::LeftButton);
        }
    });
    const std::optional<int> chosen =
        testsupport::inFiber([&] { return dialogs.calendar(QStringLiteral("Select a Date"), start); });
    // Released before the checks, since a failing QVERIFY returns at once and would leave the
    // clock fixed for the tests that follow.
    platform::clock().clearFixed();
    QVERIFY(seen);
    QCOMPARE(chosen.has_value(), expected.isValid());
    if (chosen)
        QCOMPARE(dateFromDayNumber(*chosen), expected);
}

void QtDialogsTest::printSetupKeepsItsChoicesWithoutPrinting_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("OK keeps the choices") << true;
    QTest::newRow("Cancel keeps the printer as it was") << false;
}

// Changes paper and orientation in the dialog in both rows, then leaves by OK or Cancel and reads
// the result from the shared printer.
void QtDialogsTest::printSetupKeepsItsChoicesWithoutPrinting() {
    QFETCH(bool, accept);
    QtDialogs dialogs;
    // One printer serves the whole program and keeps its settings between rows, so each row first
    // puts it back to Letter, portrait.
    QPrinter& shared = QtDialogs::printer();
    shared.setPageSize(QPageSize(QPageSize::Letter));
    shared.setPageOrientation(QPageLayout::Portrait);
    // Gathered while the dialog exists and compared after it has closed.
    QStringList buttons;
    QString title;
    whenModal<PrintSetupDialog>([&](PrintSetupDialog* d) {
        title = d->windowTitle();
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            buttons << b->text();
        // Looked up by Qt's own name for the size, as the list shows it; findText gives -1 when it
        // is missing.
        const int a5 = d->paperSizes()->findText(QPageSize(QPageSize::A5).name());
        QVERIFY(a5 >= 0);
        d->paperSizes()->setCurrentIndex(a5);
        QTest::mouseClick(d->findChild<QRadioButton*>(QStringLiteral("?LANDSCAPE")), Qt::LeftButton);
        d->findChild<QPushButton*>(accept ? QStringLiteral("?OK") : QStringLiteral("?CANCEL"))->click();
    });
    testsupport::inFiber([&] { dialogs.printSetup(); });
    QCOMPARE(title, QStringLiteral("Print Setup"));
    // A set-up dialog: it has no button that prints.
    QVERIFY(!buttons.isEmpty());
    QVERIFY(!buttons.contains(QStringLiteral("&Print")) && !buttons.contains(QStringLiteral("Print")));
    // With OK the printer ends at A5, landscape. With Cancel it is still Letter, portrait, though
    // the same choices were made.
    QCOMPARE(shared.pageLayout().pageSize().id(), accept ? QPageSize::A5 : QPageSize::Letter);
    QCOMPARE(shared.pageLayout().orientation(), accept ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// Follows the count through 1, 2, 1, 0: the wait cursor appears with the first true and goes only
// with the matching last false. The extra false leaves the count at 0, so the next true works
// again.
void QtDialogsTest::busyCursorNests() {
    {
        QtDialogs dialogs;
        dialogs.setBusy(true);
        dialogs.setBusy(true);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        dialogs.setBusy(false);
        QVERIFY(QGuiApplication::overrideCursor());
        dialogs.setBusy(false);
        QVERIFY(!QGuiApplication::overrideCursor());
        dialogs.setBusy(false); // one too many does no harm
        QVERIFY(!QGuiApplication::overrideCursor());
        // Left busy at the end of the block so that the destructor has a cursor to give back.
        dialogs.setBusy(true);
    }
    // Going away it gives the cursor back.
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Supplies main with a QApplication. The moc include below is needed because a Q_OBJECT class is
// defined in this .cpp file.
QTEST_MAIN(QtDialogsTest)
#include "tst_ui_qtdialogs.moc"
