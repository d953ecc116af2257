// The inventory report over a generated inventory whose every item has a photograph (an 800 x 600
// JPEG, or of the size asked for): the time from the print button's call to the preview shown, and the memory
// of the process at the preview, at its peak and after the preview closed; then the pages printed to a PDF
// file from the preview, with the time it took and the peak memory while it was written. Resident memory is
// told apart into the process's own (anonymous) and the files it maps (the database is mapped by SQLite, and
// its pages read stay resident until the system needs them).
//
//   bench_report [items] [WIDTHxHEIGHT]   (default 3000 and 800x600; runs offscreen in a temporary
//   folder; 4000x3000 is a camera's photograph, which the report keeps as a copy at print size)

#include "bench/BenchProgram.h"
#include "bench/InventoryGenerator.h"
#include "dictionary/Dictionary.h"
#include "inventory/PrintLog.h"
#include "platform/data/Connection.h"
#include "platform/report/PageView.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/ReportManager.h"
#include "platform/runtime/Fiber.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ThreadContext.h"
#include "shell/Globals.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

using platform::ThreadContext;

// A line of /proc/self/status in MB ("VmRSS", "VmHWM").
double statusMb(const char* name) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Resets the peak resident size (VmHWM) to the current one; false where the system does not let it.
bool resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

QString rss() {
    return QStringLiteral("%1 MB (own %2 MB, mapped files %3 MB)")
        .arg(statusMb("VmRSS"), 0, 'f', 0)
        .arg(statusMb("RssAnon"), 0, 'f', 0)
        .arg(statusMb("RssFile"), 0, 'f', 0);
}

double heapMb() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1e6;
}

// Photographs as a camera gives them, each a little different so that none compresses away.
std::vector<QByteArray> photographs(int count, const QSize& size) {
    std::vector<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        QImage image(800, 600, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 800, 600);
        g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 220));
        g.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 90));
        p.fillRect(image.rect(), g);
        for (int k = 0; k < 400; ++k) {
            p.setPen(QColor::fromHsv((k * 13 + i) % 360, 255, 255));
            p.drawEllipse(QPoint((k * 97 + i * 31) % 800, (k * 53 + i * 17) % 600), 4 + k % 30, 3 + k % 20);
        }
        p.end();
        if (size != image.size())
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 85);
        out.push_back(bytes);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (!text.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", qPrintable(text));
    });
    QApplication app(argc, argv);
    const int items = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3000;
    QSize size(800, 600);
    if (argc > 2) {
        const QStringList sides = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        size = QSize(sides.value(0).toInt(), sides.value(1).toInt());
        if (size.isEmpty()) {
            std::fprintf(stderr, "a photograph's size is WIDTHxHEIGHT, as 4000x3000\n");
            return 2;
        }
    }
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    startProgramForBench();
    ThreadContext& main = ThreadContext::main();

    // The items with their notes, then one photograph each, in one transaction.
    {
        dictionary::Tables& t = dictionary::tables(main);
        t.Relate_LogData->open();
        t.Access_LogDataNotes->open();
        t.Access_LogDataImages->open();
        bench::generateInventory(t, {.items = items, .maxPhotos = 0});
        const std::vector<QByteArray> photos = photographs(16, size);
        platform::DriverError error;
        platform::Connection& db = *t.LogDataImages.connection();
        db.begin(platform::Connection::BusyTimeoutMs, error);
        std::size_t bytes = 0;
        for (int id = 1; id <= items; ++id) {
            t.Access_LogDataImages->primeRecord();
            t.LogDataImages.record.LOG_ID = id;
            t.LogDataImages.record.FILENAME = QStringLiteral("IMG_%1.jpg").arg(id);
            t.LogDataImages.record.IMG = photos[std::size_t(id) % photos.size()];
            bytes += std::size_t(photos[std::size_t(id) % photos.size()].size());
            if (t.Access_LogDataImages->insert() != platform::level::Benign)
                return 1;
        }
        db.commit(error);
        t.Access_LogDataImages->close();
        t.Access_LogDataNotes->close();
        t.Relate_LogData->close();
        std::printf("inventory: %d items, each with one %d x %d JPEG photograph (%.1f MB of photographs)\n",
                    items, size.width(), size.height(), bytes / 1e6);
    }

    const QString rssBefore = rss();
    const double heapBefore = heapMb();
    double toPreview = 0, peakToPreview = 0, pdfSeconds = 0, pdfPeak = 0, pdfMb = 0;
    bool peakReset = false, pdfWritten = false;
    QString rssAtPreview;
    int pages = 0;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    QElapsedTimer clock;
    PrintLogWatch& watch = printLogWatch(main);
    watch.initialised = [&](platform::ReportManager& manager) {
        platform::PrintPreview* preview = manager.preview();
        platform::ReportManager* report = &manager;
        QObject::connect(preview, &platform::PrintPreview::shown, preview, [&, preview, report] {
            toPreview = clock.nsecsElapsed() / 1e6;
            // What the preview holds once it has painted its first pages.
            QTimer::singleShot(200, preview, [&, preview, report] {
                rssAtPreview = rss();
                peakToPreview = statusMb("VmHWM");
                pages = preview->pages()->pageCount();
                // Printed to a PDF file as the print dialog's PDF printer prints it.
                peakReset = resetPeak();
                QElapsedTimer pdfClock;
                pdfClock.start();
                pdfWritten = report->saveAsPdf(pdf);
                pdfSeconds = pdfClock.nsecsElapsed() / 1e9;
                pdfPeak = statusMb("VmHWM");
                pdfMb = QFileInfo(pdf).size() / 1e6;
                preview->reject();
            });
        });
    };
    clock.start();
    // The report runs on a fiber, as on a list's context; the benchmark pumps the event loop.
    platform::Fiber report([&main] { PrintLog(main); }, 0);
    report.context = &main;
    report.resume();
    while (!report.finished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    watch = {};
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QString rssAfter = rss();
    const double heapAfter = heapMb();
    malloc_trim(0);
    std::printf("time to the preview: %.2f s (%d pages)\n", toPreview / 1000, pages);
    std::printf("resident memory before the report: %s\n", qPrintable(rssBefore));
    std::printf("resident memory at the preview:    %s; peak until then %.0f MB\n", qPrintable(rssAtPreview),
                peakToPreview);
    if (pdfWritten)
        std::printf("printed to PDF: %.2f s, %.1f MB; peak while printing %.0f MB%s\n", pdfSeconds, pdfMb,
                    pdfPeak, peakReset ? "" : " (the peak could not be reset: peak of the whole run)");
    else
        std::printf("printed to PDF: failed\n");
    std::printf("resident memory after it closed:   %s\n", qPrintable(rssAfter));
    std::printf("heap in use after the preview closed: %+.1f MB over before the report; resident once the"
                " allocator gave its free memory back: %s\n",
                heapAfter - heapBefore, qPrintable(rss()));
    AppErrors.kill();
    return 0;
}
