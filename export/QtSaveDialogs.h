#pragma once
// The export library's own dialogs: the Save-As dialog and the busy cursor. Inside a Qt application
// they are that application's; a caller without one (a plain C program) gets an application made for
// the dialog's life, when a display can be opened. The library carries its own copy of the dialogs
// seam, so the program's installed dialogs are not seen here; every other question answers as the
// silent default does.

#include "platform/runtime/Dialogs.h"

#include <cstdint>

namespace taburex {

class QtSaveDialogs final : public platform::Dialogs {
public:
    // True when a QApplication exists and this is its thread, or when there is no application at all
    // and this is the process's main thread: then a dialog can be shown.
    static bool available();
    // True when the windowing system Qt would use can be reached (an X display, a Wayland socket, or
    // a platform that needs none).
    static bool displayAvailable();
    // The handle of the active window, 0 when there is none.
    static std::uintptr_t currentWindow();

    ~QtSaveDialogs() override;

    int message(const platform::MessageRequest& request) override { return request.defaultButton; }
    QString saveFileName(const platform::FileRequest& request) override;
    QString openFileName(const platform::FileRequest&) override { return {}; }
    QString folder(const QString&) override { return {}; }
    std::optional<int> calendar(const QString&, int) override { return std::nullopt; }
    void printSetup() override {}
    void setBusy(bool busy) override;

private:
    bool m_busy = false;
};

} // namespace taburex
