#pragma once
// The item form: one inventory item (a row of LogData) added, changed or deleted, on three tabs
// (General, Images, Notes). Its five pick-list entries are looked up in their lists; the item's
// photographs and notes are edited in their own forms, which the form runs for its two lists.
// The inventory list runs it with ThreadRequest 1 insert (the row primed), 2 change or 3 delete
// (the highlighted row in the LogData record buffer); it leaves 1 completed or 2 cancelled in
// ThreadResponse.

#include "platform/runtime/ThreadContext.h"
#include "platform/ui/Browse.h"
#include "platform/ui/DataAdapters.h"
#include "platform/ui/WindowManager.h"

#include <QSize>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

void UpdateLog(platform::ThreadContext& ctx);

// The procedures the item form runs through its run-child step, by number: 1 BrowseType,
// 2 BrowseMake, 3 BrowseModel, 4 BrowseCaliber, 5 BrowseBoughtWhere (each with the select request),
// 6 UpdateLogDataNotes, 7 UpdateLogDataImages. They start as the program's own, once per context;
// a caller (a test) may put others in their place. A number left without a procedure answers
// cancelled.
struct UpdateLogChildren {
    static constexpr int Count = 7;
    std::array<platform::ThreadContext::Procedure, Count + 1> byNumber; // [0] is unused

    platform::ThreadContext::Procedure& operator[](int number) { return byNumber.at(std::size_t(number)); }
    bool has(int number) const {
        return number >= 1 && number <= Count && bool(byNumber[std::size_t(number)]);
    }
};
UpdateLogChildren& updateLogChildren(platform::ThreadContext& ctx);

namespace updatelog {

// Control numbers in window order.
namespace ctl {
constexpr int CurrentTab = 1;
constexpr int Tab1 = 2;
constexpr int BuyDatePrompt = 3;
constexpr int BuyDate = 4;
constexpr int Calendar = 5;
constexpr int TypePrompt = 6;
constexpr int Type = 7;
constexpr int MakePrompt = 8;
constexpr int Make = 9;
constexpr int ModelPrompt = 10;
constexpr int Model = 11;
constexpr int Color = 12;
constexpr int StorePrompt = 13;
constexpr int Caliber = 14;
constexpr int BoughtWhere = 15;
constexpr int OwnerIdentifiers = 16;
constexpr int SerialPrompt = 17;
constexpr int Serial = 18;
constexpr int PricePrompt = 19;
constexpr int Price = 20;
constexpr int ColorPrompt = 21;
constexpr int CaliberPrompt = 22;
constexpr int OwnerPrompt = 23;
constexpr int Tab2 = 24;
constexpr int PhotoList = 25;
constexpr int PhotoInsert = 26;
constexpr int PhotoChange = 27;
constexpr int PhotoDelete = 28;
constexpr int Image = 29;
constexpr int Tab3 = 30;
constexpr int NoteList = 31;
constexpr int NoteText = 32;
constexpr int NoteInsert = 33;
constexpr int NoteChange = 34;
constexpr int NoteDelete = 35;
constexpr int NoteLabel = 36;
constexpr int Ok = 37;
constexpr int Cancel = 38;
} // namespace ctl

// Run-child numbers.
namespace child {
constexpr int BrowseType = 1;
constexpr int BrowseMake = 2;
constexpr int BrowseModel = 3;
constexpr int BrowseCaliber = 4;
constexpr int BrowseBoughtWhere = 5;
constexpr int Notes = 6;
constexpr int Photos = 7;
} // namespace child

// The frame inside which a photograph is previewed, in dialog units.
constexpr int PreviewWidth = 200;
constexpr int PreviewHeight = 150;

// A child list of the form: the browse with the form's own step for its new selection.
class ChildBrowse final : public platform::ui::Browse {
public:
    std::function<void()> onNewSelection;

    void takeNewSelection() override;
};

class UpdateLogWindow final : public platform::ui::WindowManager {
public:
    explicit UpdateLogWindow(platform::ThreadContext& ctx);
    ~UpdateLogWindow() override;

    // The form whose window this is, or nullptr.
    static UpdateLogWindow* of(QWidget* window);

    int init() override;
    int kill() override;
    void ask() override;
    int takeAccepted() override;
    int runChild(int procedure, int request) override;
    void primeNewRecord() override;

    ChildBrowse& photos() { return m_photos; }
    ChildBrowse& notes() { return m_notes; }
    // The size ?IMAGE1 was given for the highlighted photograph, in pixels (empty while it is hidden).
    QSize previewSize() const { return m_previewSize; }
    const QString& actionMessage() const { return m_actionMessage; }

private:
    void build();
    void bindFields();
    // The entry's lookup in its pick list; 0 when the entry may be left, 5 when it may not.
    int lookup(int control);
    // A date that is not a date is refused with the previous date kept; 0 when the entry may be left.
    int checkDate();
    void chooseDate();
    void showPreview();
    void showNote();

    QString m_actionMessage;
    std::unique_ptr<platform::ui::RelationFormFile> m_file;
    std::unique_ptr<platform::ui::ViewBrowseSource> m_photoSource;
    std::unique_ptr<platform::ui::ViewBrowseSource> m_noteSource;
    ChildBrowse m_photos;
    ChildBrowse m_notes;
    QLabel* m_image = nullptr;
    QSize m_previewSize;
    bool m_namePushed = false;
};

} // namespace updatelog
