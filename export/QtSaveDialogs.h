#pragma once
// The export library's own dialogs when it runs inside a Qt application: the Save-As dialog and the
// busy cursor. The library carries its own copy of the dialogs seam, so the program's installed
// dialogs are not seen here; every other question answers as the silent default does.

#include "platform/runtime/Dialogs.h"

#include <cstdint>

namespace taburex {

class QtSaveDialogs final : public platform::Dialogs {
public:
    // True when a QApplication exists and this is its thread: only then can a dialog be shown.
    static bool available();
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
