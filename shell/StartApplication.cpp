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
    // The program ends with its frame, not when its last window hides.
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterThreadHandlers();
    // Thread 1 runs the program on its own fiber; this stack runs only the event loop, which
    // thread 1 leaves when it has ended (the frame closes the other contexts first).
    platform::ThreadContext::startMain(
        [&lists](platform::ThreadContext& ctx) { StartApplication(ctx, lists); });
    QApplication::exec();
    platform::ThreadContext::endMain();
    KillGlobals();
    return 0;
}
