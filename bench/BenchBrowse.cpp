// The inventory list over generated inventories: opening it to the first page shown, scrolling by a
// line and by a page at the top and in the middle, Search with one and three words (the matcher's
// time and the reading of the item texts printed apart), scrolling inside the search result, header
// clicks, the matcher's throughput, and the memory of an open list outside a search.
//
//   bench_browse [--sizes 1000,10000,100000] [--repeat N]
//   bench_browse --shots FOLDER [--items N]    pictures of the window (run it under a display)
//
// Each inventory is written to a temporary folder; the list runs on a context of its own, as the
// frame starts it.

#include "bench/BenchProgram.h"
#include "bench/InventoryGenerator.h"
#include "dictionary/Dictionary.h"
#include "inventory/BrowseLog.h"
#include "platform/data/RangeReads.h"
#include "platform/data/ReaderPool.h"
#include "platform/data/View.h"
#include "platform/runtime/ThreadContext.h"
#include "platform/ui/Browse.h"
#include "platform/ui/BrowseList.h"
#include "shell/Globals.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::ThreadContext;
using platform::ui::BrowseList;

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// The resident memory of the process, in MB.
double residentMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

// The heap in use, in MB: RSS also counts the pages of the database file that SQLite maps.
double heapMb() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1e6;
}

// The processor time of every thread of the process so far, in ms: on a machine shared with
// others it tells the work done apart from the time waited for a processor.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Milliseconds of fn and of the paint that shows its result; the time of fn alone (the rows read
// into the list) is added to `alone` when given, the processor time of fn alone to `cpu`.
double timed(const std::function<void()>& fn, std::vector<double>* alone = nullptr,
             std::vector<double>* cpu = nullptr) {
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = processCpuMs();
    fn();
    if (cpu)
        cpu->push_back(processCpuMs() - cpuBefore);
    if (alone)
        alone->push_back(clock.nsecsElapsed() / 1e6);
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// An open list window on its context, found by its controls' names.
class OpenList {
public:
    OpenList() {
        m_ctx = ThreadContext::start(BrowseLog, 50000);
        m_number = m_ctx->number();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("BrowseLog") && w->isVisible())
                m_window = w;
    }
    ~OpenList() { close(); }

    void close() {
        if (!m_window)
            return;
        button("?CLOSE")->click();
        m_window = nullptr;
        const auto running = [this] {
            for (ThreadContext* c : ThreadContext::running())
                if (c->number() == m_number)
                    return true;
            return false;
        };
        while (running())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    QWidget* window() const { return m_window; }
    BrowseList* list() const { return m_window->findChild<BrowseList*>(QStringLiteral("?BROWSE:1")); }
    QAbstractButton* button(const char* name) const {
        return m_window->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
    platform::ui::Browse& browse() const { return *browseLogWatch(*m_ctx).browse; }
    platform::View& view() const { return *browseLogWatch(*m_ctx).view; }
    const BrowseLogSearchStats& stats() const { return browseLogWatch(*m_ctx).search; }

    void search(const QString& text) {
        m_window->findChild<QLineEdit*>(QStringLiteral("?FUZZYQUERY:2"))->setText(text);
        button("?FUZZYGO:3")->click();
    }
    void lines(int n) {
        list()->pageScrollBar()->triggerAction(n > 0 ? QAbstractSlider::SliderSingleStepAdd
                                                     : QAbstractSlider::SliderSingleStepSub);
    }
    void pages(int n) {
        list()->pageScrollBar()->triggerAction(n > 0 ? QAbstractSlider::SliderPageStepAdd
                                                     : QAbstractSlider::SliderPageStepSub);
    }
    void clickHeader(int column) { Q_EMIT list()->horizontalHeader()->sectionClicked(column); }
    int firstId() const {
        const auto* m = list()->browseModel();
        return m->records() ? m->row(0).values.value(9).toInt() : 0;
    }

private:
    ThreadContext* m_ctx = nullptr;
    int m_number = 0;
    QWidget* m_window = nullptr;
};

// Writes an inventory of this size into sqlite.db of the current folder, through thread 1's tables.
void writeInventory(int items) {
    dictionary::Tables& t = dictionary::tables(ThreadContext::main());
    t.Relate_LogData->open();
    t.Access_LogDataNotes->open();
    t.Access_LogDataImages->open();
    QElapsedTimer clock;
    clock.start();
    const bench::InventoryCounts c = bench::generateInventory(t, {.items = items, .maxPhotos = 1});
    std::printf("  inventory: %d items, %d notes, %d photos, written in %.1f s\n", c.items, c.notes, c.photos,
                clock.elapsed() / 1000.0);
    t.Access_LogDataImages->close();
    t.Access_LogDataNotes->close();
    t.Relate_LogData->close();
}

void line(const char* what, const std::vector<double>& ms, const std::vector<double>& alone = {},
          const std::vector<double>& cpu = {}) {
    char read[64] = "", processor[64] = "";
    if (!alone.empty())
        std::snprintf(read, sizeof read, "   (read %.2f ms, the rest painting)", median(alone));
    if (!cpu.empty())
        std::snprintf(processor, sizeof processor, "   (read in %.2f ms of processor time)", median(cpu));
    std::printf("  %-52s median %7.2f ms   worst %7.2f ms%s%s\n", what, median(ms), worst(ms), read,
                processor);
    std::fflush(stdout);
}

// Scrolls down and back up, n times each, by a line or by a page.
void scrolls(OpenList& l, const char* where, int repeat) {
    std::vector<double> lines, pages, linesRead, pagesRead;
    for (int i = 0; i < repeat; ++i) {
        lines.push_back(timed([&] { l.lines(1); }, &linesRead));
        lines.push_back(timed([&] { l.lines(-1); }, &linesRead));
    }
    for (int i = 0; i < repeat; ++i) {
        pages.push_back(timed([&] { l.pages(1); }, &pagesRead));
        pages.push_back(timed([&] { l.pages(-1); }, &pagesRead));
    }
    std::printf("  scroll %s:\n", where);
    line("    by one line (down and up)", lines, linesRead);
    line("    by one page (down and up)", pages, pagesRead);
}

void searchLine(const char* what, double ms, const BrowseLogSearchStats& s, bool read) {
    std::printf("  %-36s %7.2f ms to the first page: %s %.2f ms matching, %.2f ms ordering; %d of %d items"
                " match\n",
                what, ms,
                read ? qPrintable(QStringLiteral("%1 ms reading the texts,").arg(s.readMs, 0, 'f', 2))
                     : "texts kept,",
                s.matchMs, s.orderMs, s.matches, s.items);
}

void runSize(int items, int repeat, double& rss, double& heap) {
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    std::printf("\n%d items\n", items);
    writeInventory(items);

    // One window opened and closed first, so that what every window costs once (fonts, icons, the
    // connection) is not counted in the list's own memory.
    { OpenList warm; }
    settle();
    const double before = residentMb();
    const double heapBefore = heapMb();
    std::vector<double> opens, filled;
    for (int i = 0; i < repeat; ++i) {
        std::unique_ptr<OpenList> l;
        opens.push_back(timed([&] { l = std::make_unique<OpenList>(); }, &filled));
        if (i + 1 < repeat)
            l.reset();
        else {
            settle();
            rss = residentMb() - before;
            heap = heapMb() - heapBefore;
            line("open the list to the first page shown", opens, filled);
            std::printf("  memory of the open list outside a search: RSS +%.1f MB, heap +%.2f MB\n", rss,
                        heap);

            OpenList& list = *l;
            scrolls(list, "at the top", repeat);
            list.browse().locate({items / 2});
            settle();
            std::printf("  (now at item %d)\n", list.firstId());
            scrolls(list, "in the middle", repeat);

            // Header clicks outside a search, each one reversing the order: an indexed column and
            // one without an index.
            std::vector<double> up, down, price, upRead, downRead, priceRead, priceCpu;
            for (int k = 0; k < repeat; ++k) {
                up.push_back(timed([&] { list.clickHeader(0); }, &upRead));
                down.push_back(timed([&] { list.clickHeader(0); }, &downRead));
            }
            line("header click on Type (indexed), ascending", up, upRead);
            line("header click on Type (indexed), descending", down, downRead);
            // Columns no index holds. The first click on Price reads the column (the held orders
            // let go first, as for a new window); reversing it, reversing back, and coming back to
            // it after a first click on Serial read nothing while the data is unchanged.
            std::vector<double> reverse, reverseRead, serial, serialRead, back, backRead;
            platform::View& view = list.view();
            int heldReads = 0, heldClicks = 0;
            for (int k = 0; k < std::min(repeat, 5); ++k) {
                list.clickHeader(0);
                view.releaseHeldOrders();
                price.push_back(timed([&] { list.clickHeader(8); }, &priceRead, &priceCpu));
                int reads = view.sortsRead();
                reverse.push_back(timed([&] { list.clickHeader(8); }, &reverseRead));
                reverse.push_back(timed([&] { list.clickHeader(8); }, &reverseRead));
                heldReads += view.sortsRead() - reads;
                serial.push_back(timed([&] { list.clickHeader(7); }, &serialRead));
                reads = view.sortsRead();
                back.push_back(timed([&] { list.clickHeader(8); }, &backRead));
                heldReads += view.sortsRead() - reads;
                heldClicks += 3;
            }
            line("header click on Price (no index), first", price, priceRead, priceCpu);
            line("header click on Price again, reversed", reverse, reverseRead);
            line("header click on Serial (no index), first", serial, serialRead);
            line("header click back on Price", back, backRead);
            std::printf("  table reads for the %d reversing and returning clicks: %d; orders held %.1f bytes "
                        "an item\n",
                        heldClicks, heldReads, double(view.heldBytes()) / items);
            std::printf("  memory in the Price order: heap +%.2f MB\n", heapMb() - heapBefore);
            scrolls(list, "in the Price order", repeat);
            // The same clicks with the columns read on the list's own connection alone.
            platform::RangeReads::setMaxReaders(1);
            std::vector<double> single, singleRead;
            for (int k = 0; k < std::min(repeat, 5); ++k) {
                view.releaseHeldOrders();
                single.push_back(timed([&] { list.clickHeader(8); }, &singleRead));
            }
            platform::RangeReads::setMaxReaders(8);
            line("header click on Price, one reading thread", single, singleRead);
            // The column order stays with the window: a new window starts in item-number order.
            l.reset();
            OpenList fresh;
            OpenList& s = fresh;

            const double rssBefore = residentMb();
            const double heapAtSearch = heapMb();
            std::vector<double> coldCpu;
            const double cold = timed([&] { s.search(QStringLiteral("Canon")); }, nullptr, &coldCpu);
            searchLine("first Search \"Canon\"", cold, s.stats(), s.stats().textReads == 1);
            std::printf("    (%.2f ms of processor time)\n", coldCpu.front());
            std::printf(
                "  memory during the search: RSS +%.1f MB (the mapped database file included), heap +%.1f MB"
                " (item text %.1f MB)\n",
                residentMb() - rssBefore, heapMb() - heapAtSearch, s.stats().textBytes / 1e6);
            std::vector<double> one, three, oneRead, threeRead;
            const char* oneWord[] = {"Nikon", "walnut", "Gibson", "lens"};
            const char* threeWords[] = {"nikon lens black", "rifle remington walnut",
                                        "guitar fender sunburst", "camera canon 24-70mm"};
            BrowseLogSearchStats oneStats, threeStats;
            for (int k = 0; k < repeat; ++k) {
                one.push_back(timed([&] { s.search(QString::fromLatin1(oneWord[k % 4])); }, &oneRead));
                oneStats = s.stats();
                three.push_back(timed([&] { s.search(QString::fromLatin1(threeWords[k % 4])); }, &threeRead));
                threeStats = s.stats();
            }
            line("Search, one word, to the first page", one, oneRead);
            searchLine("  the last of them", one.back(), oneStats, false);
            line("Search, three words, to the first page", three, threeRead);
            searchLine("  the last of them", three.back(), threeStats, false);
            std::printf("  matcher: %.0f MB/s for one word, %.0f MB/s for three (%.1f MB of item text)\n",
                        oneStats.textBytes / 1e6 / (oneStats.matchMs / 1e3),
                        threeStats.textBytes / 1e6 / (threeStats.matchMs / 1e3), oneStats.textBytes / 1e6);

            s.search(QStringLiteral("e"));
            settle();
            std::printf("  search \"e\": %d matches\n", s.stats().matches);
            std::vector<double> scroll, scrollRead;
            for (int k = 0; k < repeat; ++k) {
                scroll.push_back(timed([&] { s.pages(1); }, &scrollRead));
                scroll.push_back(timed([&] { s.pages(-1); }, &scrollRead));
            }
            line("scroll by one page inside the search result", scroll, scrollRead);
            std::vector<double> clicks, clicksRead;
            for (int k = 0; k < repeat; ++k)
                clicks.push_back(timed([&] { s.clickHeader(k % 2 ? 8 : 0); }, &clicksRead));
            line("header click inside the search result", clicks, clicksRead);
            std::printf("    (the last of them ordered the matches in %.2f ms)\n", s.stats().orderMs);
            const int reads = s.stats().textReads;
            const double again = timed([&] { s.search(QStringLiteral("Canon")); });
            searchLine("Search \"Canon\" in the column order", again, s.stats(),
                       s.stats().textReads != reads);

            // Another context writes an item: the next search reads the texts again.
            dictionary::Tables& t = dictionary::tables(ThreadContext::main());
            t.Relate_LogData->open();
            bench::addItem(t, 0, 0, 7);
            t.Relate_LogData->close();
            const double changed = timed([&] { s.search(QStringLiteral("Nikon")); });
            searchLine("Search after another list wrote an item", changed, s.stats(),
                       s.stats().textReads != reads);
        }
    }
    QDir::setCurrent(QDir::tempPath());
}

int shots(const QString& folder, int items) {
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    writeInventory(items);
    QDir().mkpath(folder);
    OpenList l;
    settle();
    l.window()->grab().save(folder + QStringLiteral("/browselog-items.png"));
    l.lines(1);
    settle();
    l.window()->grab().save(folder + QStringLiteral("/browselog-scrolled.png"));
    // Descending by price, a few pages down: the thumb shows the place in that order too.
    l.clickHeader(8);
    l.clickHeader(8);
    for (int i = 0; i < 5; ++i)
        l.pages(1);
    settle();
    l.window()->grab().save(folder + QStringLiteral("/browselog-price.png"));
    l.clickHeader(8);
    settle();
    l.search(QStringLiteral("canon black"));
    settle();
    l.window()->grab().save(folder + QStringLiteral("/browselog-search.png"));
    l.clickHeader(8);
    settle();
    l.window()->grab().save(folder + QStringLiteral("/browselog-search-price.png"));
    l.close();
    std::printf("pictures in %s\n", qPrintable(folder));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QString shotsFolder;
    std::vector<int> sizes = {1000, 10000, 100000};
    int repeat = 20;
    int shotItems = 1000;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool more = i + 1 < argc;
        if (arg == QLatin1String("--shots") && more)
            shotsFolder = QString::fromLocal8Bit(argv[++i]);
        else if (arg == QLatin1String("--items") && more)
            shotItems = std::atoi(argv[++i]);
        else if (arg == QLatin1String("--no-pool")) // every range read on a connection opened for it
            platform::ReaderPool::setCapacity(0);
        else if (arg == QLatin1String("--repeat") && more)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (arg == QLatin1String("--sizes") && more) {
            sizes.clear();
            for (const QString& s : QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(',')))
                sizes.push_back(s.toInt());
        } else {
            std::fprintf(stderr, "usage: bench_browse [--sizes 1000,10000,100000] [--repeat N] [--no-pool]\n"
                                 "       bench_browse --shots FOLDER [--items N]\n");
            return 2;
        }
    }
    if (shotsFolder.isEmpty() && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says at every window that it cannot pass size hints on.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (!text.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", qPrintable(text));
    });
    QApplication app(argc, argv);
    startProgramForBench();
    if (!shotsFolder.isEmpty())
        return shots(QDir(shotsFolder).absolutePath(), shotItems);

    std::vector<std::pair<double, double>> memory;
    for (int items : sizes) {
        double rss = 0, heap = 0;
        runSize(items, repeat, rss, heap);
        memory.push_back({rss, heap});
    }
    std::printf("\nmemory of an open list outside a search:\n");
    for (std::size_t i = 0; i < sizes.size(); ++i)
        std::printf("  %7d items: RSS +%.1f MB, heap +%.2f MB\n", sizes[i], memory[i].first,
                    memory[i].second);
    return 0;
}
