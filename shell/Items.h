#pragma once
// The program's translation table: every English text of its windows, menus, reports and messages
// that has a Spanish text, with that text. The frame registers it with AppTranslator once per run.

#include "platform/text/Translator.h"

#include <span>

extern const std::span<const platform::TranslationPair> ITEMS;
