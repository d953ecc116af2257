#include "inventory/UpdateLogDataNotes.h"
#include "inventory/WindowLook.h"

#include "dictionary/Dictionary.h"
#include "platform/runtime/Levels.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/KeyCodes.h"
#include "resources/Resources.h"
#include "shell/Globals.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

using platform::level::Benign;
using platform::level::Notify;
namespace response = platform::response;

namespace {

const QString kProcedure = QStringLiteral("UpdateLogDataNotes");
const char kFormProperty[] = "updateLogDataNotesWindow";
constexpr int kActionMessageChars = 40;

// A text area that takes no more than a number of characters: what is typed or pasted beyond them
// is dropped from the end of what came in, and the rest of the text stays as it was.
class LimitedTextEdit final : public QPlainTextEdit {
public:
    LimitedTextEdit(int maxChars, QWidget* parent) : QPlainTextEdit(parent), m_max(maxChars) {
        connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
            m_position = position;
            m_added = added;
        });
        connect(this, &QPlainTextEdit::textChanged, this, [this] { trim(); });
    }

private:
    void trim() {
        if (m_trimming)
            return;
        int excess = int(toPlainText().size()) - m_max;
        if (excess <= 0)
            return;
        m_trimming = true;
        const int last = document()->characterCount() - 1; // the last position a cursor takes
        const int end = std::clamp(m_position + m_added, 0, last);
        const int start = std::clamp(end - excess, std::clamp(m_position, 0, last), end);
        QTextCursor cursor(document());
        if (start < end) {
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        excess = int(toPlainText().size()) - m_max;
        if (excess > 0) {
            cursor.movePosition(QTextCursor::End);
            cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, excess);
            cursor.removeSelectedText();
        }
        m_trimming = false;
    }

    int m_max;
    int m_position = 0;
    int m_added = 0;
    bool m_trimming = false;
};

} // namespace

void UpdateLogDataNotes(platform::ThreadContext& ctx) {
    platform::ui::WindowManager::runProcedure(std::make_unique<updatelog::UpdateLogDataNotesWindow>(ctx));
}

namespace updatelog {

using namespace platform::ui;

UpdateLogDataNotesWindow::UpdateLogDataNotesWindow(platform::ThreadContext& ctx) : WindowManager(ctx) {
    QWidget* w = window();
    w->setObjectName(kProcedure);
    w->setProperty(kFormProperty, QVariant::fromValue(static_cast<void*>(this)));
    w->setWindowTitle(QStringLiteral("Log Data Note"));
    w->setWindowIcon(kestrovaIcon(QStringLiteral("NewName\\ico\\shopping-basket-grey.ico")));
    w->setFont(inventoryWindowFont());
    const DialogUnits du(w->font());

    auto* prompt = new QLabel(QStringLiteral("Note:"), w);
    addControl(Prompt, prompt, QStringLiteral("?MAK:MAKE:PROMPT"));
    auto* note = new LimitedTextEdit(NoteChars, w);
    note->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    note->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    note->setTabChangesFocus(true);
    note->setMinimumSize(du.size(182, 141));
    addControl(Note, note, QStringLiteral("?LOGN:NOTE"));
    prompt->setBuddy(note);
    QPushButton* ok = iconButton(w, QStringLiteral("OK.ICO"),
                                 QStringLiteral("Accept data and close the window"), du.size(22, 22));
    addControl(Ok, ok, QStringLiteral("?OK"));
    QPushButton* cancel =
        iconButton(w, QStringLiteral("close.ICO"), QStringLiteral("Cancel operation"), du.size(22, 22));
    addControl(Cancel, cancel, QStringLiteral("?CANCEL"));

    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(du.x(5), du.y(3), du.x(5), du.y(2));
    layout->setSpacing(du.y(1));
    layout->addWidget(prompt);
    layout->addWidget(note, 1);
    layout->addSpacing(du.y(2));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addStretch();
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    setInitialSize(193, 182);

    dictionary::LogDataNotesRecord& r = dictionary::tables(ctx).LogDataNotes.record;
    bind(
        Note, [&r] { return r.NOTE.value(); }, [&r](const QVariant& v) { r.NOTE.setValue(v); });
}

UpdateLogDataNotesWindow::~UpdateLogDataNotesWindow() = default;

UpdateLogDataNotesWindow* UpdateLogDataNotesWindow::of(QWidget* window) {
    return window ? static_cast<UpdateLogDataNotesWindow*>(window->property(kFormProperty).value<void*>())
                  : nullptr;
}

int UpdateLogDataNotesWindow::init() {
    platform::ThreadContext& ctx = context();
    dictionary::Tables& t = dictionary::tables(ctx);
    AppErrors.setProcedureName(kProcedure);
    m_namePushed = true;
    REQUEST = ctx.ThreadRequest;
    if (const int level = WindowManager::init())
        return level;
    // The prompt: the focus starts in the note and comes back there after a failed save.
    FIRSTFIELD = Prompt;
    VCRREQUEST = &ctx.ThreadVCRRequest;
    ERRORS = &AppErrors;
    ctx.ThreadRequest = 0;
    ctx.ThreadResponse = 0;
    TRANSLATOR = &AppTranslator;
    HISTORYKEY = key::CtrlH;
    setHistoryRecord(kProcedure);
    addHistoryField(Note, dictionary::LogDataNotesRecord::Fields::NOTE + 1);
    // A note of an item not saved yet is written under the item's reserved number only while that
    // is still the item's own (another window or program may have taken it).
    m_file = std::make_unique<RelationFormFile>(*t.Relate_LogDataNotes, t.Relate_LogData);
    addButtonAction(Cancel, response::Cancelled);

    t.Relate_LogData->setOpenRelated();
    t.Relate_LogData->open();
    FILESOPENED = true;
    PRIMARY = m_file.get();

    CHANGEACTION = action::WriteClose;
    CANCELACTION = action::Confirm;
    OKCONTROL = Ok;
    if (primeRequest() != Benign)
        return Notify; // a delete was carried out (or declined) here; the window never opens
    open();
    setAlerts();
    return Benign;
}

void UpdateLogDataNotesWindow::primeNewRecord() {
    // The note belongs to the item open in the item form, also while that item is itself being
    // inserted under its primed number.
    dictionary::Tables& t = dictionary::tables(context());
    t.LogDataNotes.record.LOG_ID = t.LogData.record.ID.get();
}

void UpdateLogDataNotesWindow::ask() {
    applyTitleByRequest(m_actionMessage);
    m_actionMessage.truncate(kActionMessageChars);
    WindowManager::ask();
}

int UpdateLogDataNotesWindow::kill() {
    if (const int level = WindowManager::kill())
        return level;
    if (FILESOPENED) {
        dictionary::tables(context()).Relate_LogData->close();
        FILESOPENED = false;
    }
    if (m_namePushed) {
        AppErrors.popProcedureName();
        m_namePushed = false;
    }
    return Benign;
}

} // namespace updatelog
