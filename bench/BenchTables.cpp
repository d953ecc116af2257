// The table layer on a 100,000-item inventory: the interactive operations (numbering and writing
// an item, deleting an item with its notes and photos, reading a page) and whole reads in every
// key order.  bench_tables [items]   (default 100000; runs in a temporary folder)

#include "bench/InventoryGenerator.h"
#include "dictionary/Dictionary.h"
#include "platform/data/View.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ThreadContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double maxOf(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int items = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    dir.setAutoRemove(!qEnvironmentVariableIsSet("BENCH_KEEP"));
    QDir::setCurrent(dir.path());
    if (!dir.autoRemove())
        std::printf("database kept in %s\n", qPrintable(dir.path()));
    DatabaseOwner = QStringLiteral("sqlite.db");

    platform::ThreadContext& ctx = platform::ThreadContext::main();
    dictionary::CreateThreadTables(ctx);
    dictionary::InitDictionary(ctx);
    dictionary::Tables& t = dictionary::tables(ctx);
    t.Relate_LogData->open();
    t.Access_LogDataNotes->open();
    t.Access_LogDataImages->open();

    QElapsedTimer clock;
    clock.start();
    const bench::InventoryCounts counts = bench::generateInventory(t, {.items = items});
    const double generated = clock.elapsed() / 1000.0;
    std::printf("inventory: %d items, %d notes, %d photos written in %.1f s (%.0f items/s); file %.0f MB\n",
                counts.items, counts.notes, counts.photos, generated, counts.items / generated,
                QFileInfo(QStringLiteral("sqlite.db")).size() / 1e6);

    // One item numbered (reserved row) and written, each its own commit as in the item form.
    std::vector<double> write;
    for (int i = 0; i < 50; ++i) {
        clock.restart();
        t.Access_LogData->primeRecord();
        t.LogData.record.TYPE = QStringLiteral("Rifle");
        t.LogData.record.SERIAL = QStringLiteral("BENCH%1").arg(i);
        t.Access_LogData->insert();
        write.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("number and write one item:            median %.2f ms, worst %.2f ms\n", median(write),
                maxOf(write));

    // One item with 20 notes and 10 photos deleted with its cascade (one transaction).
    std::vector<int> doomed;
    for (int i = 0; i < 20; ++i)
        doomed.push_back(bench::addItem(t, 20, 10, 1000 + i));
    std::vector<double> del;
    for (int id : doomed) {
        t.LogData.record.ID = id;
        t.Access_LogData->tryFetch(0);
        clock.restart();
        if (t.Relate_LogData->deleteRecord(false) != platform::level::Benign)
            std::printf("delete failed\n");
        del.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("delete one item, 20 notes, 10 photos: median %.2f ms, worst %.2f ms\n", median(del),
                maxOf(del));

    // A page of 50 rows by keyset from the middle of the table, in each key order.
    platform::View view(t.LogData);
    std::vector<double> page;
    for (const platform::Key& k : t.LogData.declaration().keys) {
        view.setOrder(platform::Order::byKey(k));
        platform::Position middle;
        int n = 0;
        view.read({}, platform::View::Direction::Forward, items / 2,
                  [&](const platform::Record&, const platform::Position& p) {
                      if (++n == items / 2)
                          middle = p;
                      return true;
                  });
        for (int i = 0; i < 20; ++i) {
            clock.restart();
            platform::Position last;
            view.read(middle,
                      i % 2 ? platform::View::Direction::Backward : platform::View::Direction::Forward, 50,
                      [&](const platform::Record&, const platform::Position& p) {
                          last = p;
                          return true;
                      });
            page.push_back(clock.nsecsElapsed() / 1e6);
        }
    }
    std::printf("page of 50 rows from the middle:      median %.2f ms, worst %.2f ms\n", median(page),
                maxOf(page));

    // Every row in each key order.
    for (const platform::Key& k : t.LogData.declaration().keys) {
        view.setOrder(platform::Order::byKey(k));
        clock.restart();
        const int rows =
            view.readAll([](const platform::Record&, const platform::Position&) { return true; });
        const double s = clock.nsecsElapsed() / 1e9;
        std::printf("read all in %-20s %7d rows in %6.1f ms: %9.0f rows/s\n", qPrintable(k.name), rows,
                    s * 1000, rows / s);
    }

    t.Access_LogDataImages->close();
    t.Access_LogDataNotes->close();
    t.Relate_LogData->close();
    dictionary::KillDictionary(ctx);
    dictionary::DestroyThreadTables(ctx);
    return 0;
}
