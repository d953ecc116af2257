/*
 * Defines the process-wide objects and sets them up and tears them down at two levels: once for
 * the process and once for each thread. InitGlobals() puts the plain data into its starting state
 * and KillGlobals() releases what the run gathered. The thread pair does the same for one
 * ThreadContext, whose tables must exist beforehand.
 */
#include "shell/Globals.h"

#include "dictionary/Dictionary.h"
#include "platform/runtime/ThreadContext.h"

#include <cstring>

std::atomic<std::uint8_t> FuzzySearchOn{0};
LIBXLEXPORTGRP_TYPE XLGRP_1;
ExportQueue<LIBXLEXPORT_HEADERENTRY> ExportHeaderList;
ExportQueue<LIBXLEXPORT_DATAENTRY> ExportDataList;

platform::ErrorClass AppErrors;
LanguageTranslator AppTranslator;
platform::FuzzyMatcher AppFuzzyMatcher;
platform::IniFile AppIni;

namespace {

// Fills the whole field with spaces and leaves no terminating zero, so the length has to come from
// sizeof.
void blank(char* field, std::size_t size) {
    std::memset(field, ' ', size);
}

} // namespace

int FuzzyMatch(const QString& query, const QString& text) {
    return AppFuzzyMatcher.match(query.toUtf8().toStdString(), text.toUtf8().toStdString());
}

void InitGlobals() {
    Language.clear();
    DatabaseOwner.clear();
    ExportHeaderList.clearBuffer();
    ExportDataList.clearBuffer();
    // Zeroing comes first: done after the blank() calls, it would wipe out their spaces.
    std::memset(&XLGRP_1, 0, sizeof XLGRP_1);
    blank(XLGRP_1.PINOUT_XLSFILENAME, sizeof XLGRP_1.PINOUT_XLSFILENAME);
    blank(XLGRP_1.PINOUT_SHEETNAME, sizeof XLGRP_1.PINOUT_SHEETNAME);
    blank(XLGRP_1.PIN_TITLE, sizeof XLGRP_1.PIN_TITLE);
    blank(XLGRP_1.PIN_SUBTITLE, sizeof XLGRP_1.PIN_SUBTITLE);
    blank(XLGRP_1.PIN_SUBTITLE2, sizeof XLGRP_1.PIN_SUBTITLE2);
    // The four global objects are constructed with the process and carry their own locks.
}

void KillGlobals() {
    AppIni.kill();
    AppErrors.kill();
    AppTranslator.kill();
    ExportDataList.free();
    ExportHeaderList.free();
}

void InitThreadGlobals(platform::ThreadContext& ctx) {
    ctx.ThreadErrorStatus = std::make_unique<platform::ErrorStatus>();
    ctx.ThreadRequest = 0;
    ctx.ThreadResponse = 0;
    ctx.ThreadVCRRequest = 0;
    dictionary::InitThreadDictionary(ctx);
}

// Runs in the order shown, the thread's tables going last.
void KillThreadGlobals(platform::ThreadContext& ctx) {
    dictionary::KillThreadDictionary(ctx);
    ctx.ThreadErrorStatus.reset();
    dictionary::DestroyThreadTables(ctx);
}
