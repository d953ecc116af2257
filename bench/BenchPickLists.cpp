// A pick list of many entries: opening the list window with its table read in (file-loaded), a
// keystroke of the step locator (one that steps to the next row, one that jumps) and clicks on the
// column heading (the rows held sorted again while the table is unchanged), each with the paint
// that shows it.
//   bench_picklists [entries]   (default 10000; runs offscreen in a temporary folder)

#include "dictionary/Dictionary.h"
#include "inventory/PickLists.h"
#include "platform/data/Connection.h"
#include "platform/data/FileManager.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ThreadContext.h"
#include "platform/ui/BrowseList.h"
#include "shell/Globals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double maxOf(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

void report(const char* what, const std::vector<double>& ms, double goal) {
    std::printf("%-46s median %7.2f ms   max %7.2f ms   (goal < %.0f ms)\n", what, median(ms), maxOf(ms),
                goal);
}

// Milliseconds of f and of the paint that shows its result.
double timed(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

// Texts as a store of vocabularies holds them: words and numbers, every first letter.
QStringList entries(int count) {
    static const char* const words[] = {"Arms",   "Barrel", "Carbine", "Defender", "Eagle",  "Falcon",
                                        "Garand", "Hunter", "Iron",    "Jaeger",   "Knight", "Lever",
                                        "Magnum", "Nova",   "Outdoor", "Pioneer",  "Quail",  "Ranger",
                                        "Scout",  "Target", "Ultra",   "Varmint",  "Warden", "Xtreme",
                                        "Yukon",  "Zephyr", "Classic", "Sporter"};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> word(0, int(std::size(words)) - 1);
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("%1 %2 %3")
                   .arg(QString::fromLatin1(words[word(random)]), QString::fromLatin1(words[word(random)]))
                   .arg(i + 1, 5, 10, QLatin1Char('0'));
    return out;
}

bool running(int number) {
    for (platform::ThreadContext* c : platform::ThreadContext::running())
        if (c->number() == number)
            return true;
    return false;
}

QWidget* listWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("BrowseType") && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    DatabaseOwner = QStringLiteral("sqlite.db");
    Language = QStringLiteral("English");

    using platform::ThreadContext;
    ThreadContext::addStartHandler([](ThreadContext& ctx) {
        dictionary::CreateThreadTables(ctx);
        InitThreadGlobals(ctx);
    });
    ThreadContext::addEndHandler([](ThreadContext& ctx) { KillThreadGlobals(ctx); });
    ThreadContext& main = ThreadContext::main();
    AppErrors.init(main.ThreadErrorStatus.get());
    dictionary::BindErrorObject(AppErrors);
    dictionary::InitDictionary(main);

    // The table, written in one transaction.
    {
        dictionary::Tables& t = dictionary::tables(main);
        t.Relate_Type->open();
        platform::DriverError error;
        platform::Connection& db = *t.Type.connection();
        db.begin(platform::Connection::BusyTimeoutMs, error);
        for (const QString& text : entries(count)) {
            t.Access_Type->primeRecord();
            t.Type.record.TYPE = text;
            if (t.Access_Type->insert() != platform::level::Benign)
                return 1;
        }
        db.commit(error);
        t.Relate_Type->close();
    }
    std::printf("pick list of %d entries (BrowseType, file-loaded)\n", count);

    std::vector<double> open, step, jump, plain, reverse, shift;
    for (int run = 0; run < 12; ++run) {
        int number = 0;
        open.push_back(timed([&] { number = ThreadContext::start(&BrowseType, 25000)->number(); }));
        QWidget* w = listWindow();
        auto* list = w ? w->findChild<platform::ui::BrowseList*>(QStringLiteral("?BROWSE:1")) : nullptr;
        if (!list || list->model()->rowCount() != count) {
            std::printf("the list did not open with its %d rows\n", count);
            return 1;
        }
        list->setFocus();
        // 'a' steps while the next row begins with it; the first key after the a's jumps to the b's.
        QTest::keyClick(list, 'a');
        step.push_back(timed([&] { QTest::keyClick(list, 'a'); }));
        jump.push_back(timed([&] { QTest::keyClick(list, 'n'); }));
        QHeaderView* header = list->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(0) + 10, header->height() / 2);
        plain.push_back(timed([&] { QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at); }));
        reverse.push_back(timed([&] { QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at); }));
        shift.push_back(
            timed([&] { QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::ShiftModifier, at); }));
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("?CLOSE")), Qt::LeftButton);
        while (running(number))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The first run also opens the database file and prepares its statements.
    std::printf("first open and fill: %.2f ms\n", open.front());
    open.erase(open.begin());
    const double goal = count > 10000 ? 30 : 5;
    report("open and fill", open, 100);
    report("locator keystroke that steps", step, goal);
    report("locator keystroke that jumps", jump, goal);
    report("heading click, ascending", plain, goal);
    report("heading click, reversed", reverse, goal);
    report("heading Shift-click, back to key order", shift, goal);
    AppErrors.kill();
    return 0;
}
