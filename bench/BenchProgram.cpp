/*
 * Runs the set-up steps in order: globals and thread handlers, then the error object, which is
 * initialised and bound to the dictionary before InitDictionary() runs; the language and database
 * name are assigned last.
 */
#include "bench/BenchProgram.h"

#include "dictionary/Dictionary.h"
#include "platform/runtime/ThreadContext.h"
#include "shell/Globals.h"
#include "shell/StartApplication.h"

void startProgramForBench() {
    InitGlobals();
    RegisterThreadHandlers();
    platform::ThreadContext& main = platform::ThreadContext::main();
    AppErrors.init(main.ThreadErrorStatus.get());
    dictionary::BindErrorObject(AppErrors);
    AppTranslator.init();
    AppFuzzyMatcher.init();
    AppFuzzyMatcher.setOption(platform::FuzzyOption::NOCASE, 1);
    AppFuzzyMatcher.setOption(platform::FuzzyOption::WORDONLY, 0);
    dictionary::InitDictionary(main);
    Language = QStringLiteral("English");
    DatabaseOwner = QStringLiteral("sqlite.db");
}
