/*
 * Puts requests for dialogs into Qt dialogs, waits for them with waitForDialog() and turns the
 * results back into the caller's terms. Opening and saving share askFile(); messages go through
 * the kButtons table in both directions. A cancelled file, folder or calendar dialog gives an
 * empty value. One QPrinter, made on first use, is shared by printer() and printSetup() across all
 * instances, as is the name of the printer last accepted in the set-up.
 */
#include "platform/ui/QtDialogs.h"

#include "platform/runtime/Clock.h"
#include "platform/runtime/DayNumber.h"
#include "platform/ui/CalendarDialog.h"
#include "platform/ui/DialogWait.h"
#include "platform/ui/PrintSetupDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>

namespace platform::ui {
namespace {

QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Hand:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonPair {
    int ours;
    QMessageBox::StandardButton qt;
};

// Read both ways by message(): to build the buttons, and to turn the clicked one into the caller's
// number.
const ButtonPair kButtons[] = {
    {button::Ok, QMessageBox::Ok},
    {button::Yes, QMessageBox::Yes},
    {button::YesToAll, QMessageBox::YesToAll},
    {button::No, QMessageBox::No},
    {button::Cancel, QMessageBox::Cancel},
};

// The file dialogs must not leave the program in the folder the user browsed to: every name the
// program uses is relative to the current folder.
class CurrentFolderKept {
public:
    CurrentFolderKept() : m_saved(QDir::currentPath()) {}
    // Restoring in the destructor covers every return of the function that holds the object, the
    // cancelled one included.
    ~CurrentFolderKept() { QDir::setCurrent(m_saved); }

private:
    QString m_saved;
};

QPrinter* g_printer = nullptr;
QString g_chosenPrinter;

void deletePrinter() {
    delete g_printer;
    // Clearing the pointer lets a later printer() make a new object instead of using the deleted
    // one.
    g_printer = nullptr;
}

QString askFile(const FileRequest& request, QFileDialog::AcceptMode mode, QWidget* parent) {
    CurrentFolderKept kept;
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(mode);
    // Saving may name a file that does not exist yet; opening may not.
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = QtDialogs::nameFilters(request.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!request.initialName.isEmpty()) {
        QFileInfo initial(request.initialName);
        // A folder is only opened. For "reports/may.txt" the dialog opens in reports with may.txt
        // selected; for "may.txt" the path is ".", so only the name is selected and the dialog
        // keeps its own starting folder.
        if (initial.isDir())
            dialog.setDirectory(initial.absoluteFilePath());
        else {
            if (!initial.path().isEmpty() && initial.path() != QStringLiteral("."))
                dialog.setDirectory(initial.absolutePath());
            dialog.selectFile(initial.fileName());
        }
    }
    if (waitForDialog(dialog) != QDialog::Accepted)
        return {};
    // value(0) gives an empty text, the same answer as cancelling, if the list is empty.
    return dialog.selectedFiles().value(0);
}

} // namespace

// Instances must end in the reverse order of their making, since each destructor installs again
// what its constructor got back.
QtDialogs::QtDialogs() : m_previous(installDialogs(this)) {}

QtDialogs::~QtDialogs() {
    while (m_busyDepth > 0)
        setBusy(false);
    installDialogs(m_previous);
}

QWidget* QtDialogs::parentWindow() {
    return contextWindow();
}

QStringList QtDialogs::nameFilters(const QString& filter) {
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Takes the parts in pairs and drops a last one without a partner: "Reports|*.rpt;
    // *.txt|All|*.*|Stray" has five parts and gives "Reports (*.rpt *.txt)" and "All (*.*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        if (patterns.isEmpty())
            continue;
        out.append(description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return out;
}

int QtDialogs::message(const MessageRequest& request) {
    QMessageBox box(request.parent ? request.parent : parentWindow());
    box.setWindowTitle(request.title);
    // Message texts carry table and file names; they are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(request.text);
    box.setIcon(qtIcon(request.icon));
    QMessageBox::StandardButtons buttons;
    for (const ButtonPair& b : kButtons)
        if (request.buttons & b.ours)
            buttons |= b.qt;
    // A request with no known button still gets OK, and setting it here lets the default and
    // Escape steps below see it.
    if (!buttons)
        buttons = QMessageBox::Ok;
    box.setStandardButtons(buttons);
    // A default that is not among the shown buttons is passed over.
    for (const ButtonPair& b : kButtons)
        if (request.defaultButton == b.ours && (buttons & b.qt))
            box.setDefaultButton(b.qt);
    // Escape answers with the most cautious button there is.
    for (QMessageBox::StandardButton escape : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
        if (buttons & escape) {
            box.setEscapeButton(escape);
            break;
        }
    waitForDialog(box);
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    // If no row matches the clicked button, the request's own default is the answer.
    for (const ButtonPair& b : kButtons)
        if (clicked == b.qt)
            return b.ours;
    return request.defaultButton;
}

QString QtDialogs::saveFileName(const FileRequest& request) {
    return askFile(request, QFileDialog::AcceptSave, parentWindow());
}

QString QtDialogs::openFileName(const FileRequest& request) {
    return askFile(request, QFileDialog::AcceptOpen, parentWindow());
}

QString QtDialogs::folder(const QString& title) {
    CurrentFolderKept kept;
    QFileDialog dialog(parentWindow(), title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (waitForDialog(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

std::optional<int> QtDialogs::calendar(const QString& title, int dayNumber) {
    // A day number without a valid date opens the calendar at today.
    QDate initial = dateFromDayNumber(dayNumber);
    if (!initial.isValid())
        initial = dateFromDayNumber(clock().today());
    CalendarDialog dialog(title, initial, parentWindow());
    if (waitForDialog(dialog) != QDialog::Accepted || !dialog.chosen().isValid())
        return std::nullopt;
    return dayNumberFromDate(dialog.chosen());
}

// Made on first use, since a QPrinter needs the application object; the reference holds until that
// object goes.
QPrinter& QtDialogs::printer() {
    if (!g_printer) {
        g_printer = new QPrinter(QPrinter::HighResolution);
        // The printer goes with the application object, before the platform's print support does.
        qAddPostRoutine(deletePrinter);
    }
    return *g_printer;
}

void QtDialogs::printSetup() {
    PrintSetupDialog dialog(printer(), parentWindow());
    if (waitForDialog(dialog) == QDialog::Accepted) {
        dialog.apply();
        // Read back from the printer after apply(), and only on OK, so cancelling keeps the
        // earlier name.
        g_chosenPrinter = printer().printerName();
    }
}

QString QtDialogs::chosenPrinter() {
    return g_chosenPrinter;
}

void QtDialogs::setBusy(bool busy) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Qt stacks override cursors, so two calls with true need two with false. The depth keeps an
    // extra false from taking off a cursor that was set elsewhere.
    if (busy) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_busyDepth;
    } else if (m_busyDepth > 0) {
        QGuiApplication::restoreOverrideCursor();
        --m_busyDepth;
    }
}

} // namespace platform::ui
