#pragma once
// The Qt implementation of the dialogs seam: message boxes, file and folder dialogs, the calendar,
// print set-up and the busy cursor. It is the only code of the program that shows such dialogs.
// Installs itself while it lives (and puts back the implementation it replaced).

#include "platform/runtime/Dialogs.h"

#include <QStringList>

class QPrinter;
class QWidget;

namespace platform::ui {

class QtDialogs final : public Dialogs {
public:
    QtDialogs();
    ~QtDialogs() override;
    QtDialogs(const QtDialogs&) = delete;
    QtDialogs& operator=(const QtDialogs&) = delete;

    int message(const MessageRequest& request) override;
    QString saveFileName(const FileRequest& request) override;
    QString openFileName(const FileRequest& request) override;
    QString folder(const QString& title) override;
    std::optional<int> calendar(const QString& title, int dayNumber) override;
    void printSetup() override;
    void setBusy(bool busy) override;

    // The printer that print set-up configures and the report prints on.
    static QPrinter& printer();
    // The printer the user chose in the print set-up, or an empty text when none was chosen there.
    static QString chosenPrinter();

    // "Description|*.a;*.b|Other|*.c" as Qt's name filters: "Description (*.a *.b)", "Other (*.c)".
    static QStringList nameFilters(const QString& filter);

private:
    static QWidget* parentWindow();

    Dialogs* m_previous = nullptr;
    int m_busyDepth = 0;
};

} // namespace platform::ui
