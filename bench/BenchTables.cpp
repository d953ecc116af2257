// The table layer on a 100,000-item inventory: the interactive operations (numbering and writing
// an item, deleting an item with its notes and photos, reading a page) and whole reads in every
// key order, with the same statements stepped through SQLite alone as a reference.
//   bench_tables [items]   (default 100000; runs in a temporary folder)
// With BENCH_DB=FOLDER the sqlite.db in that folder (one kept with BENCH_KEEP=1) is read instead: no
// inventory is written and the writing operations are left out.

#include "bench/InventoryGenerator.h"
#include "dictionary/Dictionary.h"
#include "platform/data/StoredLayout.h"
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
#include <ctime>
#include <sqlite3.h>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The processor time this thread has used, in seconds: on a machine whose other work (or whose
// host) takes the processor away now and then, it varies far less than the time on the clock.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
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
    const bool reuse = qEnvironmentVariableIsSet("BENCH_DB");
    QDir::setCurrent(reuse ? qEnvironmentVariable("BENCH_DB") : dir.path());
    if (!dir.autoRemove() && !reuse)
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
    if (!reuse) {
        const bench::InventoryCounts counts = bench::generateInventory(t, {.items = items});
        const double generated = clock.elapsed() / 1000.0;
        std::printf(
            "inventory: %d items, %d notes, %d photos written in %.1f s (%.0f items/s); file %.0f MB\n",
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
    }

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

    // Rows read one at a time by number, as a form or a ranked search list reads them: each row is
    // also remembered (its digest) for the comparison before a write.
    for (auto [table, label] : {std::pair<platform::Table*, const char*>{&t.LogData, "item"},
                                std::pair<platform::Table*, const char*>{&t.LogDataImages, "photo"}}) {
        QVariant last;
        table->lastValue(table->declaration().primaryKey(), last);
        const qint64 highest = std::max<qint64>(1, last.toLongLong());
        constexpr int reads = 20000;
        int found = 0;
        clock.restart();
        for (int i = 0; i < reads; ++i)
            found += table->fetch(qint64(1 + (i * 7919LL) % highest)) == platform::Table::Read::Found;
        std::printf("read one %-5s by number:              %.2f us a row (%d of %d found)\n", label,
                    clock.nsecsElapsed() / 1e3 / reads, found, reads);
    }

    // Every row in each key order, through the view and, as a reference in this process, the same
    // statement stepped through SQLite's C API alone, each value fetched as the column holds it. The
    // two take turns, so that a change in the machine's load falls on both alike; the best of five
    // runs of each.
    sqlite3* raw = nullptr;
    // As the table layer opens its connections: without SQLite's own locking of each call, the file
    // mapped.
    sqlite3_open_v2("sqlite.db", &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(raw, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
    const platform::TableDeclaration& d = t.LogData.declaration();
    std::vector<double> ratios, cpuRatios;
    for (const platform::Key& k : d.keys) {
        view.setOrder(platform::Order::byKey(k));
        QString sql = platform::sql::selectColumns(d, true) + QStringLiteral(" ORDER BY ") +
                      t.LogData.orderTerm(k.field, k.noCase);
        if (k.field != d.primaryKey().field)
            sql += QStringLiteral(", ") + t.LogData.orderTerm(d.primaryKey().field, false);
        const QByteArray utf8 = sql.toUtf8();
        double viewSeconds = 1e9, rawSeconds = 1e9, viewCpu = 1e9, rawCpu = 1e9;
        int rows = 0, rawRows = 0;
        for (int run = 0; run < 5; ++run) {
            clock.restart();
            double cpu = threadSeconds();
            rows = view.readAll([](const platform::Record&, const platform::Position&) { return true; });
            viewSeconds = std::min(viewSeconds, clock.nsecsElapsed() / 1e9);
            viewCpu = std::min(viewCpu, threadSeconds() - cpu);

            sqlite3_stmt* st = nullptr;
            clock.restart();
            cpu = threadSeconds();
            sqlite3_prepare_v2(raw, utf8.constData(), -1, &st, nullptr);
            rawRows = 0;
            std::size_t bytes = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                ++rawRows;
                for (int c = 0, n = sqlite3_column_count(st); c < n; ++c)
                    switch (sqlite3_column_type(st, c)) {
                    case SQLITE_INTEGER:
                        bytes += std::size_t(sqlite3_column_int64(st, c) & 1);
                        break;
                    case SQLITE_FLOAT:
                        bytes += sqlite3_column_double(st, c) > 0;
                        break;
                    case SQLITE_TEXT:
                        bytes += std::size_t(sqlite3_column_bytes(st, c)) +
                                 (sqlite3_column_text(st, c) != nullptr);
                        break;
                    case SQLITE_BLOB:
                        bytes += std::size_t(sqlite3_column_bytes(st, c)) +
                                 (sqlite3_column_blob(st, c) != nullptr);
                        break;
                    default:
                        break;
                    }
            }
            sqlite3_finalize(st);
            rawSeconds = std::min(rawSeconds, clock.nsecsElapsed() / 1e9);
            rawCpu = std::min(rawCpu, threadSeconds() - cpu);
            if (bytes == 0)
                std::printf("(no bytes read)\n");
        }
        ratios.push_back(rawSeconds / viewSeconds);
        cpuRatios.push_back(rawCpu / viewCpu);
        std::printf("read all in %-20s %7d rows in %6.1f ms: %9.0f rows/s; raw SQLite %7d rows %9.0f rows/s;"
                    " %.2f of raw (processor time %.2f)\n",
                    qPrintable(k.name), rows, viewSeconds * 1000, rows / viewSeconds, rawRows,
                    rawRows / rawSeconds, ratios.back(), cpuRatios.back());
    }
    sqlite3_close(raw);
    std::printf("key-order reads: %.2f to %.2f of raw SQLite on the same statements (median %.2f)\n",
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), median(ratios));
    std::printf("key-order reads in processor time: %.2f to %.2f of raw SQLite (median %.2f)\n",
                *std::min_element(cpuRatios.begin(), cpuRatios.end()),
                *std::max_element(cpuRatios.begin(), cpuRatios.end()), median(cpuRatios));

    t.Access_LogDataImages->close();
    t.Access_LogDataNotes->close();
    t.Relate_LogData->close();
    dictionary::KillDictionary(ctx);
    dictionary::DestroyThreadTables(ctx);
    return 0;
}
