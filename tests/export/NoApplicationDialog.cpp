// LibXLExportXLS called with a blank path by a program that has no Qt application of its own, as a
// plain C caller: the library makes an application for its Save-As dialog's life, so the user is
// asked; "Cancelled" comes only from the user's Cancel, or when no display can be opened.

#include "export/LibXLExport.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

int failures = 0;
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        ++failures;
    }
}

// What the user does once the dialog shows: type this name and accept, or cancel when it is empty.
std::string g_answer;
bool g_asked = false;

// Runs in every application the library makes: answers its dialog once it shows.
void answerDialog() {
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            g_asked = dialog->windowTitle() == QLatin1String("Save As ...");
            if (g_answer.empty()) {
                dialog->reject();
            } else {
                if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    edit->setText(QString::fromStdString(g_answer));
                static_cast<QDialog*>(dialog)->accept();
            }
        }
    });
    poll->start();
}

void setFixed(char* field, std::size_t size, const char* text) {
    std::memset(field, ' ', size);
    std::memcpy(field, text, std::min(size, std::strlen(text)));
}

std::string exportWith(const std::string& answer, LIBXLEXPORTGRP_TYPE& group) {
    g_answer = answer;
    g_asked = false;
    qAddPreRoutine(answerDialog);
    std::memset(&group, ' ', sizeof group);
    group.PIN_TITLEROW = group.PIN_TITLECOL = 1;
    group.PIN_SUBTITLEROW = group.PIN_SUBTITLECOL = group.PIN_SUBTITLEROW2 = group.PIN_SUBTITLECOL2 = 0;
    group.PIN_DATAROWINITIAL = group.PIN_DATACOLUMNINITIAL = 1;
    group.PIN_OPENAFTEREXPORTING = 0;
    group.POUT_LASTDATAROW = group.POUT_LASTDATACOL = 0;
    setFixed(group.PIN_TITLE, sizeof group.PIN_TITLE, "Inventory List");
    static const LIBXLEXPORT_FIELD headerFields[] = LIBXLEXPORT_HEADER_FIELDS;
    static const LIBXLEXPORT_FIELD dataFields[] = LIBXLEXPORT_DATA_FIELDS;
    LIBXLEXPORT_QUEUE headers{0, sizeof(LIBXLEXPORT_HEADERENTRY), nullptr, 4, headerFields};
    LIBXLEXPORT_QUEUE data{0, sizeof(LIBXLEXPORT_DATAENTRY), nullptr, 20, dataFields};
    char result[LIBXLEXPORT_RESULT_MAX + 1];
    LibXLExportXLS(&group, &headers, &data, result, sizeof result);
    return result;
}

} // namespace

int main() {
    char folder[] = "/tmp/taburex-noapp-XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    const std::string chosen = std::string(folder) + "/chosen";
    LIBXLEXPORTGRP_TYPE group;

    check(exportWith(chosen, group).empty(), "a name typed in the dialog is written");
    check(g_asked, "the Save-As dialog was shown");
    check(access((chosen + ".xlsx").c_str(), R_OK) == 0, "the workbook exists");
    check(std::strncmp(group.PINOUT_XLSFILENAME, (chosen + ".xlsx").c_str(), chosen.size() + 5) == 0,
          "the path written comes back");
    check(!QCoreApplication::instance(), "the application lived only as long as the dialog");

    check(exportWith("", group) == "Cancelled", "Cancel in the dialog gives Cancelled");
    check(g_asked, "the dialog was shown again");

    // No display to open: nothing can be asked.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("DISPLAY");
    check(exportWith(chosen, group) == "Cancelled", "without a display the call is Cancelled");
    check(!g_asked, "no dialog without a display");

    unlink((chosen + ".xlsx").c_str());
    rmdir(folder);
    return failures ? 1 : 0;
}
