#pragma once
// The body of LibXLExportXLS: settles the path (asking through the dialogs seam when none is given),
// creates a workbook or loads the existing one, picks or adds the sheet, writes the titles, headings
// and typed cells, sizes the columns, saves, optionally opens the file, and returns the result text.

#include "export/LibXLExport.h"
#include "platform/workbook/LoadError.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace taburex {

namespace result {
inline const char* const Written = "";
inline const char* const Cancelled = "Cancelled";
inline const char* const CreateFailed = "Error when creating Excel file.";
inline const char* const SheetFailed = "Error when creating Excel sheet.";
// Beyond the four texts every caller knows: each names what went wrong, so the caller's message
// ("Error exporting: " and the text) tells the user why nothing was written.
inline const char* const InvalidParameters = "Error when creating Excel file: invalid export parameters.";
inline const char* const OutOfRange =
    "Error when writing Excel sheet: a row or column lies beyond the sheet.";
inline const char* const LoadPrefix = "Error when loading Excel file: ";
inline const char* const SavePrefix = "Error when saving Excel file: ";
} // namespace result

// The result text for a workbook that could not be loaded (the file is left as it is).
QString loadErrorText(platform::workbook::LoadError error);
// The result text for a path over the 255 bytes a path may hold: which path (shortened in its middle
// when the whole text would not fit the result), its length, and whether ".xlsx" was added to it.
QString pathTooLongText(const QString& path, bool extended);

struct ExportServices {
    // The handle of the calling thread's current window, for the shell-open procedure; 0 if unset.
    std::function<std::uintptr_t()> currentWindow;
    // Opens the written workbook; ShellExecuteHelper when unset.
    std::function<QString(std::uintptr_t, const QString&)> openDocument;
    // How much of an existing workbook is read before it is refused as too large.
    platform::workbook::ReadLimits limits;
};

QString writeWorkbook(LIBXLEXPORTGRP_TYPE* group, LIBXLEXPORT_QUEUE* headerQueue,
                      const LIBXLEXPORT_QUEUE* dataQueue, const ExportServices& services = {});

} // namespace taburex
