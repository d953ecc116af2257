/*
 * Looks up whole texts in a hash table and writes the found translations back into a window. The
 * window calls work downwards: the whole window or a range of control numbers goes control by
 * control to TranslateOneControl(), which picks the properties that suit the kind, and
 * translateProperty() reads, looks up and writes one of them. The lookup meets the table under a
 * shared lock, which is released before the window is written to, while registering and clearing
 * take the lock exclusively.
 */
#include "platform/text/Translator.h"

#include <mutex>

namespace platform {
namespace {

// Only the space character counts as blank: an empty text is blank too, but a text holding a tab
// or a line break is not.
bool isBlank(const QString& text) {
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

} // namespace

void Translator::init() {}

void Translator::kill() {
    std::unique_lock guard(m_lock);
    m_table.clear();
}

void Translator::addTranslation(std::span<const TranslationPair> pairs) {
    // One lock covers the whole table, so a reader finds either none of its pairs or all of them.
    std::unique_lock guard(m_lock);
    for (const TranslationPair& pair : pairs) {
        const QString english = QString::fromUtf8(pair.english);
        if (isBlank(english))
            continue;
        m_table.insert_or_assign(english, QString::fromUtf8(pair.translated));
    }
}

void Translator::addTranslation(const QString& english, const QString& translated) {
    if (isBlank(english))
        return;
    std::unique_lock guard(m_lock);
    m_table.insert_or_assign(english, translated);
}

std::size_t Translator::size() const {
    std::shared_lock guard(m_lock);
    return m_table.size();
}

QString Translator::TranslateText(const QString& text) {
    if (isBlank(text))
        return text;
    std::shared_lock guard(m_lock);
    auto it = m_table.find(text);
    // A pair registered with a blank translation counts as untranslated, so a control keeps its
    // English text instead of going empty.
    if (it == m_table.end() || isBlank(it->second))
        return text;
    // The cut counts UTF-16 units and touches translations only: one of 1500 units comes back with
    // 1024, while a text without a translation is returned at full length.
    return it->second.left(MaxText);
}

void Translator::translateProperty(ControlText which, int control, TranslatableWindow& window, int index) {
    const QString text = window.controlText(control, which, index);
    const QString translated = TranslateText(text);
    // Writing back an unchanged text would only disturb the control (a tip set explicitly, a model
    // told its heading changed).
    if (translated != text)
        window.setControlText(control, which, translated, index);
}

void Translator::TranslateOneControl(int control, TranslatableWindow& window) {
    switch (window.controlKind(control)) {
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::OptionGroup:
    case ControlKind::RadioButton:
    case ControlKind::GroupBox:
    case ControlKind::Tab:
        translateProperty(ControlText::Text, control, window);
        translateProperty(ControlText::Message, control, window);
        translateProperty(ControlText::Tip, control, window);
        translateProperty(ControlText::WhatsThis, control, window);
        break;
    case ControlKind::Prompt:
    case ControlKind::String:
        translateProperty(ControlText::Text, control, window);
        break;
    case ControlKind::Menu:
    case ControlKind::MenuItem:
        translateProperty(ControlText::Text, control, window);
        translateProperty(ControlText::Message, control, window);
        break;
    case ControlKind::Entry:
    case ControlKind::SpinBox:
    case ControlKind::TextBox:
        translateProperty(ControlText::Message, control, window);
        translateProperty(ControlText::Tip, control, window);
        break;
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
        translateProperty(ControlText::Message, control, window);
        translateProperty(ControlText::Tip, control, window);
        for (ControlText heading : {ControlText::ColumnHeading, ControlText::GroupHeading}) {
            const int count = window.headingCount(control, heading);
            // A blank heading is passed over, but its index still counts, so the headings after it
            // are written back to their own columns or groups.
            for (int i = 0; i < count; ++i)
                if (!isBlank(window.controlText(control, heading, i)))
                    translateProperty(heading, control, window, i);
        }
        break;
    case ControlKind::Other:
        break;
    }
}

void Translator::TranslateControlRange(int first, int last, TranslatableWindow& window) {
    for (int control : window.controls())
        if (control >= first && control <= last)
            TranslateOneControl(control, window);
}

void Translator::TranslateWholeWindow(TranslatableWindow& window) {
    // The title is compared before it is written, for the same reason as in translateProperty().
    const QString title = window.title();
    const QString translated = TranslateText(title);
    if (translated != title)
        window.setTitle(translated);
    for (int control : window.controls())
        TranslateOneControl(control, window);
}

} // namespace platform
