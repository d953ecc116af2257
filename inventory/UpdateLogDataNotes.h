#pragma once
// The note form: one free-text note of an inventory item (a row of LogDataNotes) added, changed or
// deleted. The item form's note list runs it with ThreadRequest 1 insert (the note primed), 2 change
// or 3 delete (the highlighted note in the LogDataNotes record buffer), while the item is in the
// LogData record buffer; the note is written at once under the item's LOG:ID. It leaves 1
// completed or 2 cancelled in ThreadResponse.

#include "platform/runtime/ThreadContext.h"
#include "platform/ui/DataAdapters.h"
#include "platform/ui/WindowManager.h"

#include <QString>
#include <memory>

void UpdateLogDataNotes(platform::ThreadContext& ctx);

namespace updatelog {

class UpdateLogDataNotesWindow final : public platform::ui::WindowManager {
public:
    // Control numbers in window order.
    static constexpr int Prompt = 1;
    static constexpr int Note = 2;
    static constexpr int Ok = 3;
    static constexpr int Cancel = 4;
    // The note takes up to this many characters.
    static constexpr int NoteChars = 1023;

    explicit UpdateLogDataNotesWindow(platform::ThreadContext& ctx);
    ~UpdateLogDataNotesWindow() override;

    // The form whose window this is, or nullptr.
    static UpdateLogDataNotesWindow* of(QWidget* window);

    int init() override;
    int kill() override;
    void ask() override;
    void primeNewRecord() override;

    const QString& actionMessage() const { return m_actionMessage; }

private:
    QString m_actionMessage;
    std::unique_ptr<platform::ui::RelationFormFile> m_file;
    bool m_namePushed = false;
};

} // namespace updatelog
