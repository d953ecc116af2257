// Fuzz target: the workbook reader on any bytes taken as an existing workbook to append to, then what
// an export does with one it admitted: every sheet taken, cells written into existing and new rows,
// a column sized, and the whole saved again.

#include "platform/workbook/Workbook.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QString g_folder; // private to this process, made once

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/fuzz-workbook-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    g_folder = QString::fromLocal8Bit(folder);
    std::atexit([] { ::rmdir(QFile::encodeName(g_folder).constData()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::workbook;
    const QString input = g_folder + QStringLiteral("/input.xlsx");
    const QString output = g_folder + QStringLiteral("/output.xlsx");
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    {
        std::unique_ptr<Workbook> book = Workbook::create();
        ReadLimits limits;
        limits.maxInMemory = 1u << 20; // so that a small input can reach the limit
        if (book->load(input, limits) == LoadError::None) {
            Format* format = book->addFormat();
            format->setNumFormat(4);
            for (int i = 0; i < book->sheetCount() && i < 4; ++i) {
                Sheet* sheet = book->sheet(i);
                if (!sheet)
                    continue;
                sheet->writeText(0, 2, QStringLiteral("written over"));
                sheet->writeNumber(1, 0, 1234.5, format);
                sheet->writeText(40, 1, QStringLiteral(" new row "));
                sheet->setColumn(1, 1, 1.2 * sheet->columnWidth(1) + 1, format);
            }
            book->addSheet(QStringLiteral("Added"));
            book->save(output);
        }
    }
    ::unlink(QFile::encodeName(input).constData());
    ::unlink(QFile::encodeName(output).constData());
    return 0;
}
