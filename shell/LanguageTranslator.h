#pragma once
// The program's translator: the platform's translator, at work only while the language setting is
// not "English". Every other value of Language, "Spanish" included, gives the Spanish texts of ITEMS.
// It is also the translator that the window layer hands each window's widgets to.

#include "platform/text/Translator.h"
#include "platform/ui/WindowTranslator.h"

#include <QString>

// The language setting, 30 characters: blank until ReadLanguage() runs at start-up, then unchanged
// for the whole run (a new choice is written to the settings file and takes effect at the next start).
extern QString Language;

// The settings file that holds the language: "Kestrova.INI" in the current folder.
inline constexpr char LanguageSettingsFile[] = "Kestrova.INI";

// Language compared with value as a blank-padded string: trailing blanks do not count.
bool LanguageIs(const QString& value);

// Reads Language from the settings file, section "Language", entry "Language" ("English" when the
// file, the section or the entry is missing).
void ReadLanguage();

// Writes a choice of language to the settings file; Language itself keeps the value read at start.
bool WriteLanguage(const QString& value);

class LanguageTranslator : public platform::Translator, public platform::ui::WindowTranslator {
public:
    void TranslateOneControl(int control, platform::TranslatableWindow& window) override;
    void TranslateControlRange(int first, int last, platform::TranslatableWindow& window) override;
    QString TranslateText(const QString& text) override;
    void TranslateWholeWindow(platform::TranslatableWindow& window) override;
    // A Qt window: its widgets and actions as platform::ui::WidgetTranslation sees them.
    void TranslateWholeWindow(QWidget& window) override;

private:
    static bool active();
};
