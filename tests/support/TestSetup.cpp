// Linked into every test: a question that a test's scripted dialogs find no answer for fails the
// test, with the question's text, instead of being answered silently.

#include "platform/runtime/ScriptedDialogs.h"

#include <QTest>

namespace {

const bool g_installed = [] {
    platform::ScriptedDialogs::setUnscriptedHandler([](const QString& question) {
        QTest::qFail(qPrintable(QStringLiteral("unscripted question: ") + question), __FILE__, __LINE__);
    });
    return true;
}();

} // namespace
