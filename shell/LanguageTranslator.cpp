/*
 * Puts a language check in front of the platform's translator. Each override asks active() and
 * then either calls the base class or leaves the window or text as it is. Language is the shared
 * state behind that answer, so ReadLanguage() has to run before anything is translated: a blank
 * Language counts as not English.
 */
#include "shell/LanguageTranslator.h"

#include "platform/runtime/IniFile.h"
#include "platform/ui/WidgetTranslation.h"

namespace {

constexpr int kLanguageWidth = 30;

QString clipped(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

} // namespace

QString Language;

// Case counts, unlike trailing blanks: "English  " equals "English", but "english" does not and
// would switch translation on.
bool LanguageIs(const QString& value) {
    return clipped(Language) == clipped(value);
}

void ReadLanguage() {
    Language = platform::IniFile::get(QString::fromLatin1(LanguageSettingsFile), QStringLiteral("Language"),
                                      QStringLiteral("Language"), QStringLiteral("English"))
                   .left(kLanguageWidth);
}

bool WriteLanguage(const QString& value) {
    return platform::IniFile::put(QString::fromLatin1(LanguageSettingsFile), QStringLiteral("Language"),
                                  QStringLiteral("Language"), value);
}

bool LanguageTranslator::active() {
    return !LanguageIs(QStringLiteral("English"));
}

void LanguageTranslator::TranslateOneControl(int control, platform::TranslatableWindow& window) {
    if (active())
        platform::Translator::TranslateOneControl(control, window);
}

void LanguageTranslator::TranslateControlRange(int first, int last, platform::TranslatableWindow& window) {
    if (active())
        platform::Translator::TranslateControlRange(first, last, window);
}

QString LanguageTranslator::TranslateText(const QString& text) {
    return active() ? platform::Translator::TranslateText(text) : text;
}

void LanguageTranslator::TranslateWholeWindow(platform::TranslatableWindow& window) {
    if (active())
        platform::Translator::TranslateWholeWindow(window);
}

void LanguageTranslator::TranslateWholeWindow(QWidget& window) {
    if (!active())
        return;
    // Wraps the widget for the overload above, which asks active() once more before calling the
    // base class.
    platform::ui::WidgetTranslation view(&window);
    TranslateWholeWindow(view);
}
