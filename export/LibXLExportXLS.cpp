// The one function the export library exports, with C linkage.

#include "export/LibXLExport.h"
#include "export/QtSaveDialogs.h"
#include "export/WorkbookWriter.h"

#include <cstring>
#include <new>
#include <optional>

namespace {

// The library asks with its own Qt dialog, unless dialogs were installed in its seam: inside the
// caller's Qt application, or, for a caller without one, in an application of its own (a blank path
// is then "Cancelled" only when the user cancels or no display can be opened).
class LibraryDialogs {
public:
    LibraryDialogs() {
        m_previous = platform::installDialogs(nullptr);
        if (m_previous)
            platform::installDialogs(m_previous);
        else if (taburex::QtSaveDialogs::available()) {
            m_qt.emplace();
            platform::installDialogs(&*m_qt);
        }
    }
    ~LibraryDialogs() {
        if (m_qt)
            platform::installDialogs(m_previous);
    }
    LibraryDialogs(const LibraryDialogs&) = delete;
    LibraryDialogs& operator=(const LibraryDialogs&) = delete;

private:
    platform::Dialogs* m_previous = nullptr;
    std::optional<taburex::QtSaveDialogs> m_qt;
};

// The length of text cut to at most max bytes without splitting a character.
std::size_t cutLength(const QByteArray& text, std::size_t max) {
    std::size_t n = std::size_t(text.size());
    if (n <= max)
        return n;
    n = max;
    while (n > 0 && (static_cast<unsigned char>(text[qsizetype(n)]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

extern "C" LIBXLEXPORT_API size_t LibXLExportXLS(LIBXLEXPORTGRP_TYPE* group, LIBXLEXPORT_QUEUE* headerQueue,
                                                 const LIBXLEXPORT_QUEUE* dataQueue, char* result,
                                                 size_t resultSize) {
    QByteArray text;
    try {
        LibraryDialogs dialogs;
        taburex::ExportServices services;
        services.currentWindow = &taburex::QtSaveDialogs::currentWindow;
        text = taburex::writeWorkbook(group, headerQueue, dataQueue, services).toUtf8();
    } catch (const std::bad_alloc&) {
        text = "Error when creating Excel file: out of memory.";
    } catch (...) {
        text = taburex::result::CreateFailed;
    }
    text.truncate(qsizetype(cutLength(text, LIBXLEXPORT_RESULT_MAX)));
    if (result && resultSize > 0) {
        const std::size_t n = cutLength(text, resultSize - 1);
        std::memcpy(result, text.constData(), n);
        result[n] = '\0';
    }
    return std::size_t(text.size());
}
