#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace platform::ui {

namespace {

QPointer<QWidget>& frameWindow() {
    static QPointer<QWidget> frame;
    return frame;
}

// The parentless windows placed so far, oldest first.
std::vector<QPointer<QWidget>>& cascade() {
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

// Set on a window placeNewWindow has fitted already, so that its first show does not fit it again.
constexpr const char* kFitted = "kestrovaPlacementFitted";

bool shown(const QWidget* w) {
    return w && w->isVisible() && !w->isMinimized();
}

QScreen* screenFor(const QWidget& window, const QWidget* near) {
    if (shown(near) && near->screen())
        return near->screen();
    if (shown(frameWindow()) && frameWindow()->screen())
        return frameWindow()->screen();
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

// The window manager's frame around a window: as it is around a window already shown, otherwise a
// title bar and thin borders as the style draws them.
QMargins decorations(const QWidget& window, const QWidget* near) {
    for (const QWidget* w : {near, static_cast<const QWidget*>(frameWindow())}) {
        if (!shown(w))
            continue;
        const QRect outer = w->frameGeometry();
        const QRect inner = w->geometry();
        const QMargins m(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
        if (!m.isNull())
            return m;
    }
    const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    const int border = std::max(1, title / 6);
    return {border, title + border, border, border};
}

void fitNear(QWidget& window, const QWidget* near) {
    const QScreen* screen = screenFor(window, near);
    if (!screen)
        return;
    const QSize room = screen->availableGeometry().size().shrunkBy(decorations(window, near));
    const QSize size = window.size();
    if (size.width() <= room.width() && size.height() <= room.height())
        return;
    // The layout's own minimum is kept: below it the controls would overlap or be cut off.
    const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
    window.resize(size.boundedTo(room).expandedTo(least));
}

// Where a cascade begins: the top left of the frame's own area, below its menu and toolbar, so
// that the frame's commands stay in reach; without a frame the top left of the available area.
QPoint cascadeStart(const QRect& area) {
    const QWidget* frame = frameWindow();
    if (!shown(frame))
        return area.topLeft();
    const auto* main = qobject_cast<const QMainWindow*>(frame);
    const QWidget* inside = main && main->centralWidget() ? main->centralWidget() : frame;
    return inside->mapToGlobal(QPoint(0, 0));
}

// Offset from `from` by the height of a title bar, so that the title of the window beneath stays in
// sight (at the start of the cascade when `from` is the frame), and kept inside the available area.
// A window that can move neither right nor down from `from` there starts the cascade again.
void cascadeFrom(QWidget& window, const QWidget& from) {
    const QMargins m = decorations(window, &from);
    const int step =
        std::max(m.top(), window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
    const QRect area = screenFor(window, &from)->availableGeometry();
    const QSize outer = window.size().grownBy(m);
    const auto inside = [&](QPoint p) {
        p.setX(std::max(area.x(), std::min(p.x(), area.x() + area.width() - outer.width())));
        p.setY(std::max(area.y(), std::min(p.y(), area.y() + area.height() - outer.height())));
        return p;
    };
    const QPoint start = inside(cascadeStart(area));
    const QPoint beneath = from.frameGeometry().topLeft();
    QPoint at = &from == frameWindow() ? start : inside(beneath + QPoint(step, step));
    if (at.x() <= beneath.x() && at.y() <= beneath.y())
        at = start;
    window.move(at);
}

// Makes each parentless top-level window transient for the frame, and fits it to its screen unless
// placeNewWindow did, as it is shown for the first time (a window's show event comes before the
// window system maps it).
class Watcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        QWidget* frame = frameWindow();
        if (!w->isWindow() || w == frame || w->property(kWatched).toBool())
            return false;
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Window && type != Qt::Dialog)
            return false;
        w->setProperty(kWatched, true);
        if (!w->parentWidget() && frame && frame->windowHandle() && w->windowHandle() &&
            !w->windowHandle()->transientParent())
            w->windowHandle()->setTransientParent(frame->windowHandle());
        if (!w->property(kFitted).toBool())
            fitNear(*w, w->parentWidget() ? w->parentWidget()->window() : nullptr);
        return false;
    }

private:
    static constexpr const char* kWatched = "kestrovaPlacementSeen";
};

} // namespace

void setApplicationFrame(QWidget* frame) {
    frameWindow() = frame;
    static bool installed = false;
    if (!installed && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        installed = true;
        QCoreApplication::instance()->installEventFilter(new Watcher(QCoreApplication::instance()));
    }
}

QWidget* applicationFrame() {
    return frameWindow();
}

void placeNewWindow(QWidget& window, QWidget* parent) {
    fitNear(window, parent);
    window.setProperty(kFitted, true);
    if (&window == frameWindow() || window.testAttribute(Qt::WA_Moved))
        return;
    if (parent) {
        if (shown(parent))
            cascadeFrom(window, *parent);
        return;
    }
    auto& placed = cascade();
    placed.erase(std::remove_if(placed.begin(), placed.end(), [](const QPointer<QWidget>& w) { return !w; }),
                 placed.end());
    const QWidget* from = frameWindow();
    for (auto it = placed.rbegin(); it != placed.rend(); ++it)
        if (*it != &window && shown(*it)) {
            from = *it;
            break;
        }
    placed.erase(std::remove(placed.begin(), placed.end(), &window), placed.end());
    placed.emplace_back(&window);
    if (shown(from))
        cascadeFrom(window, *from);
}

} // namespace platform::ui
