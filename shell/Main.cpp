// The main frame's procedure: builds the frame's window and its extender, runs the window on
// thread 1 until it closes, and takes the extender off the window again.

#include "shell/Main.h"

#include "platform/runtime/Dialogs.h"
#include "platform/ui/QtDialogs.h"
#include "shell/MainFrame.h"

#include <QApplication>
#include <memory>

namespace {

// The dialogs the frame's commands ask through: the Qt ones, unless something (a test) has
// installed its own already.
std::unique_ptr<platform::ui::QtDialogs> installQtDialogs() {
    platform::Dialogs* installed = platform::installDialogs(nullptr);
    platform::installDialogs(installed);
    if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return std::make_unique<platform::ui::QtDialogs>();
}

} // namespace

void Main(platform::ThreadContext& ctx, const ListProcedures& lists) {
    const std::unique_ptr<platform::ui::QtDialogs> dialogs = installQtDialogs();
    auto frame = std::make_unique<MainFrame>(ctx, lists);
    ctx.ThreadResponse = static_cast<std::uint8_t>(frame->run());
    frame->extender().DetachFromWindow();
}
