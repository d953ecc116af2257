#include "shell/StartApplication.h"

#include "dictionary/Dictionary.h"
#include "platform/runtime/ThreadContext.h"
#include "shell/Globals.h"

#include <QApplication>
#include <cfenv>

void RegisterThreadHandlers() {
    platform::ThreadContext::clearHandlers();
    // A thread's tables exist before its managers are set up, because the managers bind to them.
    platform::ThreadContext::addStartHandler([](platform::ThreadContext& ctx) {
        dictionary::CreateThreadTables(ctx);
        InitThreadGlobals(ctx);
    });
    platform::ThreadContext::addEndHandler([](platform::ThreadContext& ctx) { KillThreadGlobals(ctx); });
}

void StartApplication(platform::ThreadContext& ctx, const ListProcedures& lists) {
    AppErrors.init(ctx.ThreadErrorStatus.get());
    dictionary::BindErrorObject(AppErrors);
    AppTranslator.init();
    AppFuzzyMatcher.init();
    AppFuzzyMatcher.setOption(platform::FuzzyOption::NOCASE, 1);
    AppFuzzyMatcher.setOption(platform::FuzzyOption::WORDONLY, 0);
    AppIni.init(QString::fromLatin1(SettingsFileName));
    dictionary::InitDictionary(ctx);
    ReadLanguage();
    Main(ctx, lists);
    AppIni.kill();
    AppFuzzyMatcher.kill();
    AppTranslator.kill();
}

int ProgramEntry(int argc, char** argv, const ListProcedures& lists) {
    std::fesetenv(FE_DFL_ENV);
    InitGlobals();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    RegisterThreadHandlers();
    platform::ThreadContext& main = platform::ThreadContext::main();
    StartApplication(main, lists);
    // Lists still open when the frame has closed end with it: their windows close, and their
    // contexts end once control is back in the event loop.
    QApplication::closeAllWindows();
    for (int i = 0; i < 10 && platform::ThreadContext::running().size() > 1; ++i)
        QCoreApplication::processEvents();
    platform::ThreadContext::endMain();
    KillGlobals();
    return 0;
}
