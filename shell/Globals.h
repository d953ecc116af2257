#pragma once
// The process-wide globals and global objects of the program. Per-thread state is not here: it
// lives in each platform::ThreadContext.

#include "export/LibXLExport.h"
#include "platform/runtime/ErrorClass.h"
#include "platform/runtime/IniFile.h"
#include "platform/runtime/ThreadContext.h"
#include "platform/text/FuzzyMatcher.h"
#include "shell/LanguageTranslator.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

// A queue of fixed-size entries as the export library takes it, with its record buffer.
template <class Entry> struct ExportQueue {
    std::vector<Entry> entries;
    Entry buffer{};

    void clearBuffer() { buffer = Entry{}; }
    void add() { entries.push_back(buffer); }
    void free() { entries.clear(); }
};

// The inventory list's search flag, shared by every list window on every context: 1 while a
// search is in force. Atomic so that concurrent windows read a whole value; no more than that.
extern std::atomic<std::uint8_t> FuzzySearchOn;

// The export parameter group and its two queues (one for the whole process).
extern LIBXLEXPORTGRP_TYPE XLGRP_1;
extern ExportQueue<LIBXLEXPORT_HEADERENTRY> ExportHeaderList;
extern ExportQueue<LIBXLEXPORT_DATAENTRY> ExportDataList;

extern platform::ErrorClass AppErrors;
extern LanguageTranslator AppTranslator;
extern platform::FuzzyMatcher AppFuzzyMatcher;
extern platform::IniFile AppIni;

// The settings file of the program, in the current folder.
inline constexpr char SettingsFileName[] = "Kestrova.INI";

// 0 to 100: how well text matches query, by the program's one fuzzy matcher.
int FuzzyMatch(const QString& query, const QString& text);

// Process start and end.
void InitGlobals();
void KillGlobals();
// Thread start (after the context's tables exist) and thread end.
void InitThreadGlobals(platform::ThreadContext& ctx);
void KillThreadGlobals(platform::ThreadContext& ctx);
