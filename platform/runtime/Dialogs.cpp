#include "platform/runtime/Dialogs.h"

#include <atomic>

namespace platform {
namespace {

// Answers every question with its default and every dialog with a cancel, so that code run
// without a screen and without a test script never blocks.
class SilentDialogs final : public Dialogs {
public:
    int message(const MessageRequest& r) override { return r.defaultButton; }
    QString saveFileName(const FileRequest&) override { return {}; }
    QString openFileName(const FileRequest&) override { return {}; }
    QString folder(const QString&) override { return {}; }
    std::optional<int> calendar(const QString&, int) override { return std::nullopt; }
    void printSetup() override {}
    void setBusy(bool) override {}
};

SilentDialogs g_silent;
std::atomic<Dialogs*> g_installed{nullptr};

} // namespace

Dialogs& dialogs() {
    Dialogs* d = g_installed.load();
    return d ? *d : g_silent;
}

Dialogs* installDialogs(Dialogs* d) {
    return g_installed.exchange(d);
}

QString messageText(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return out;
}

} // namespace platform
