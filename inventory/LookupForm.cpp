/*
 * Runs the entry form of one pick-list table, with texts, sizes and table all taken from a
 * PickListMember. The constructor builds the controls and binds the entry to the table's record
 * buffer. init() then takes the request from the context, opens the table and primes the request,
 * and the window opens only if priming returns Benign. kill() gives back what init() took, and the
 * destructor calls it too.
 */
#include "inventory/LookupForm.h"

#include "dictionary/Dictionary.h"
#include "platform/data/RelationManager.h"
#include "platform/runtime/Levels.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/KeyCodes.h"
#include "resources/Resources.h"
#include "shell/Globals.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace inventory {

using namespace platform;
using namespace platform::ui;

// The member is kept by reference, so it must outlive the form. m_file is built from m_tables,
// which must therefore stay declared before it in the class.
LookupForm::LookupForm(ThreadContext& ctx, const PickListMember& member)
    : WindowManager(ctx), m_member(member), m_tables(dictionary::tables(ctx)),
      m_file(*m_tables.relate(member.table)) {
    QWidget* w = window();
    w->setObjectName(QString::fromUtf8(member.formProcedure));
    w->setFont(pickListWindowFont());
    w->setWindowTitle(QString::fromUtf8(member.formTitle));
    w->setWindowIcon(kestrovaIcon(QString::fromUtf8(member.icon)));

    auto* prompt = new QLabel(QString::fromUtf8(member.promptText), w);
    auto* entry = new QLineEdit(w);
    entry->setMaxLength(member.entryChars);
    entry->setToolTip(QString::fromUtf8(member.entryTip));
    prompt->setBuddy(entry);
    QPushButton* ok = pickListButton(w, "OK.ICO", "Accept data and close the window");
    QPushButton* cancel = pickListButton(w, "close.ICO", "Cancel operation");

    // The prompt and its entry on one line, OK and Cancel under the end of the entry.
    const DialogUnits du(w->font());
    auto* layout = new QGridLayout(w);
    layout->setContentsMargins(du.x(4), du.y(4), du.x(4), du.y(3));
    layout->setHorizontalSpacing(du.x(4));
    layout->setVerticalSpacing(du.y(3));
    layout->addWidget(prompt, 0, 0);
    layout->addWidget(entry, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(du.x(2));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    // Row 2 is empty and takes the spare height, so the prompt and the buttons stay together at
    // the top when the window grows.
    layout->setRowStretch(2, 1);

    addControl(Prompt, prompt, QString::fromUtf8(member.promptName));
    addControl(Entry, entry, QString::fromUtf8(member.entryName));
    addControl(Ok, ok, QStringLiteral("?OK"));
    addControl(Cancel, cancel, QStringLiteral("?CANCEL"));

    // The entry edits field 1 of the table's record buffer on this context: the row that the list
    // has put there.
    Record& record = m_tables.table(member.table).rec();
    bind(
        Entry, [&record] { return record.field(0).value(); },
        [&record](const QVariant& v) { record.field(0).setValue(v); });
    setInitialSize(member.formWidthDu, member.formHeightDu);
}

// kill() has to be called here: once the base's destructor runs, a virtual call no longer reaches
// this override, and a table still open would not be closed.
LookupForm::~LookupForm() {
    kill();
}

void LookupForm::procedure(ThreadContext& ctx, const PickListMember& member) {
    WindowManager::runProcedure(std::make_unique<LookupForm>(ctx, member));
}

QLineEdit* LookupForm::entry() const {
    return controlAs<QLineEdit>(Entry);
}

void LookupForm::ask() {
    applyTitleByRequest(m_actionMessage);
    WindowManager::ask();
}

int LookupForm::init() {
    AppErrors.setProcedureName(QString::fromUtf8(m_member.formProcedure));
    // Copied before the context's request is set to 0 below; after that only REQUEST still holds
    // it.
    REQUEST = context().ThreadRequest;
    const int level = WindowManager::init();
    if (level != level::Benign)
        return level;
    FIRSTFIELD = Prompt;
    VCRREQUEST = &context().ThreadVCRRequest;
    ERRORS = &AppErrors;
    context().ThreadRequest = 0;
    context().ThreadResponse = 0;
    TRANSLATOR = &AppTranslator;
    HISTORYKEY = key::CtrlH;
    setHistoryRecord(QString::fromUtf8(m_member.formProcedure));
    // Fields count from 1 here, but from 0 in the binding: this is the field(0) of the
    // constructor.
    addHistoryField(Entry, 1);
    addButtonAction(Cancel, response::Cancelled);
    m_tables.relate(m_member.table)->open();
    // Set before the request is primed, so that kill() closes the table also when init() returns
    // early below.
    FILESOPENED = true;
    PRIMARY = &m_file;
    CHANGEACTION = action::WriteClose;
    CANCELACTION = action::Confirm;
    OKCONTROL = Ok;
    // A delete is done here (or declined): the window never opens.
    if (primeRequest() != level::Benign)
        return level::Notify;
    open();
    setAlerts();
    return level;
}

// A non-zero level from the base returns before the table is closed or the procedure name popped.
// Clearing FILESOPENED keeps a repeated call from closing the table twice.
int LookupForm::kill() {
    if (const int level = WindowManager::kill())
        return level;
    if (FILESOPENED) {
        m_tables.relate(m_member.table)->close();
        FILESOPENED = false;
    }
    AppErrors.popProcedureName();
    return level::Benign;
}

// The base handles the event first; on OK the controls are then copied to the record, whatever
// level the base returned, and that level is passed on unchanged.
int LookupForm::takeAccepted() {
    const int level = WindowManager::takeAccepted();
    if (accepted() == Ok)
        controlsToRecord();
    return level;
}

} // namespace inventory
