#pragma once
// Fakes for the window layer's tests: a list source over rows in memory that counts its reads, a
// form file over a three-field record, a translator with a few pairs, a small form and a host
// window to run it from, and helpers that act on a window once it shows.

#include "platform/ui/BrowseSource.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/WindowManager.h"
#include "platform/ui/WindowTranslator.h"

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>

namespace uitest {

// --- a list source

struct FakeRow {
    int id = 0;
    QString name;
    int value = 0;
};

class FakeSource final : public platform::ui::BrowseSource {
public:
    std::vector<FakeRow> rows;
    FakeRow record; // the record buffer
    int nextId = 1;

    // What the list asked.
    int reads = 0;
    long long rowsRead = 0;
    int fetches = 0;
    int loads = 0;
    int orders = 0;
    platform::ui::ListOrder lastOrder;
    std::map<QString, std::function<bool(const FakeRow&)>> filters;
    bool fractions = true;

    FakeRow& add(const QString& name, int value = 0);
    void addMany(int count);
    void remove(int id);
    // Writes the record buffer into the table (an insert or a change made by a form).
    void write();
    void changed() { m_dirty = true; }
    const FakeRow* find(int id) const;
    void resetCounts() {
        reads = 0;
        rowsRead = 0;
        fetches = 0;
        loads = 0;
    }

    QStringList fields() const override;
    void setOrder(const platform::ui::ListOrder& order) override;
    std::vector<platform::ui::SourceRow> read(const QVariantList& from, Direction direction,
                                              int count) override;
    std::vector<platform::ui::SourceRow> readFrom(const QVariantList& leading, int count) override;
    std::optional<platform::ui::SourceRow> fetch(const QVariantList& position) override;
    std::optional<double> fractionOf(const QVariantList& position) override;
    std::vector<platform::ui::SourceRow> readNear(double fraction, int count) override;
    bool load(const QVariantList& position) override;
    QVariantList positionOfRecord() override;
    QVariantList recordOrderValues() override;
    int primeRecord() override;
    std::any saveRecord() override { return record; }
    void restoreRecord(const std::any& saved) override;

private:
    QVariant valueOf(const FakeRow& r, const QString& field) const;
    QVariantList positionOf(const FakeRow& r) const;
    platform::ui::SourceRow rowOf(const FakeRow& r) const;
    int compare(const QVariantList& a, const QVariantList& b, int components) const;
    bool accepted(const FakeRow& r) const;
    void sort();
    std::vector<platform::ui::SourceRow> collect(std::ptrdiff_t start, int step, int count);

    std::vector<int> m_sorted; // indexes into rows, in order, filtered
    bool m_dirty = true;
};

// --- a form's file: fields 1 ID, 2 NAME, 3 NOTE

class FakeFile final : public platform::ui::FormFile {
public:
    QStringList record{QString(), QString(), QString()};
    std::map<int, QStringList> table;
    bool reserved = false;
    int nextId = 1;
    int inserts = 0, updates = 0, deletes = 0, cancels = 0;
    QList<int> insertResults; // levels the next inserts return (0 when empty)
    QList<int> updateResults;
    int cancelResult = 0;

    // As a list primes an insert: numbers and reserves a row.
    void prime();
    void load(int id) { record = table.at(id); }

    int insert() override;
    int update() override;
    int deleteRecord(bool ask) override;
    int cancelReservedNumber() override;
    std::any copyRecord() const override { return record; }
    bool differsFrom(const std::any& copy) const override;
    void restoreField(int number, const std::any& copy) override;
};

// --- a translator

class FakeTranslator final : public platform::ui::WindowTranslator {
public:
    QHash<QString, QString> pairs;
    int windowCalls = 0;
    QString TranslateText(const QString& text) override { return pairs.value(text, text); }
    void TranslateWholeWindow(QWidget& window) override;
};

// --- a form, as the pick-list forms are: prompt 1, entry 2 on NAME, OK 3, Cancel 4

class TestForm final : public platform::ui::WindowManager {
public:
    static constexpr int Prompt = 1, Entry = 2, Ok = 3, Cancel = 4;

    TestForm(platform::ThreadContext& ctx, FakeFile& file,
             platform::ui::WindowTranslator* translator = nullptr);
    int init() override;
    void ask() override;
    int open() override;
    int takeAccepted() override;

    QLineEdit* entry() const;
    // The form whose window this is.
    static TestForm& of(QWidget* window);
    int opens = 0;
    // What the accepted-control step adds for the entry (a lookup): its level.
    static std::function<int(TestForm&)> onEntryAccepted;
    static int created;

private:
    FakeFile& m_file;
    platform::ui::WindowTranslator* m_translator;
    QString m_actionMessage;
};

// Runs the test form on a context as a procedure does (ThreadRequest in, ThreadResponse out).
void runTestForm(platform::ThreadContext& ctx, FakeFile& file,
                 platform::ui::WindowTranslator* translator = nullptr);

// A plain window that stays open on its context, to run children from.
class HostWindow final : public platform::ui::WindowManager {
public:
    explicit HostWindow(platform::ThreadContext& ctx);
    static HostWindow* last;
    ~HostWindow() override;
};

// callProcedure from `caller` as its run-child step makes it, run on a fiber while the test pumps
// events; returns the response.
int callChild(platform::ui::WindowManager& caller,
              const std::function<void(platform::ThreadContext&)>& procedure, int request);

// Starts a context whose one window is a HostWindow, and returns the window.
HostWindow* startHost();
// Closes a window and waits until its context has ended.
void closeAndWait(platform::ui::WindowManager* window, int contextNumber);

// Calls fn with the top-level widget of this object name once it shows (polling), once.
void whenShown(const QString& objectName, std::function<void(QWidget*)> fn);

} // namespace uitest
