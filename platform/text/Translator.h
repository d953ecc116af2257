#pragma once
// The platform's translator: a table from whole English texts to their translations, and the window
// operations that pass a window's title and its controls' texts through it. Shared by every thread;
// the table is guarded by the translator's own lock.

#include <QList>
#include <QString>
#include <cstddef>
#include <shared_mutex>
#include <span>
#include <unordered_map>

namespace platform {

// One pair of a translation table, both texts UTF-8.
struct TranslationPair {
    const char* english;
    const char* translated;
};

// The kinds of control, as far as translation tells them apart.
enum class ControlKind {
    Button,
    CheckBox,
    OptionGroup,
    RadioButton,
    GroupBox,
    Tab,
    Prompt,
    String,
    Menu,
    MenuItem,
    Entry,
    ComboBox,
    ListBox,
    SpinBox,
    TextBox,
    Other, // no text of its own (an image, a toolbar, a panel)
};

// The text properties of a control.
enum class ControlText {
    Text,          // the text shown on the control
    Message,       // the help message shown in the status bar
    Tip,           // the tool tip
    WhatsThis,     // the longer help of a button-like control, where the window has one
    ColumnHeading, // a list's column heading, by column index
    GroupHeading,  // a list's column group heading, by group index
};

// A window as the translator sees it. platform/ui implements it over its windows; tests over fakes.
class TranslatableWindow {
public:
    virtual ~TranslatableWindow() = default;

    virtual QString title() const = 0;
    virtual void setTitle(const QString& title) = 0;

    // The numbers of the window's controls, in the window's own order.
    virtual QList<int> controls() const = 0;
    virtual ControlKind controlKind(int control) const = 0;
    virtual QString controlText(int control, ControlText which, int index = 0) const = 0;
    virtual void setControlText(int control, ControlText which, const QString& text, int index = 0) = 0;
    // How many column headings (ColumnHeading) or column group headings (GroupHeading) a list has.
    virtual int headingCount(int /*control*/, ControlText /*which*/) const { return 0; }
};

class Translator {
public:
    static constexpr int MaxText = 1024;

    Translator() = default;
    virtual ~Translator() = default;
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // Start and end of service; kill() forgets every registered pair.
    void init();
    void kill();

    // Registers a table in its order: a pair with an empty English text is skipped, a pair whose
    // English text is already registered replaces the earlier translation.
    void addTranslation(std::span<const TranslationPair> pairs);
    void addTranslation(const QString& english, const QString& translated);
    std::size_t size() const;

    // The texts of one control, by its kind (buttons and the like: text, message, tip; prompts: text;
    // menus: text, message; entries and lists: message, tip; lists also their headings).
    virtual void TranslateOneControl(int control, TranslatableWindow& window);
    // Every control whose number lies between first and last, both included, in the window's order.
    virtual void TranslateControlRange(int first, int last, TranslatableWindow& window);
    // Reads one text of a control, translates it with TranslateText and writes it back.
    void translateProperty(ControlText which, int control, TranslatableWindow& window, int index = 0);
    // The registered translation of the whole text ("&" marks included), or the text itself when it
    // is blank or has none.
    virtual QString TranslateText(const QString& text);
    // The title, then every control in the window's order.
    virtual void TranslateWholeWindow(TranslatableWindow& window);

private:
    mutable std::shared_mutex m_lock;
    std::unordered_map<QString, QString> m_table;
};

} // namespace platform
