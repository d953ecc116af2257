/*
 * Builds the program's main window and turns its events into commands. The constructor makes the
 * menus, toolbar, status bar and wallpaper and registers each command under a name such as
 * "?BACKUP"; init() then opens the database and the window, translates it and restores its
 * position. While the window runs, takeAccepted() passes the name of the accepted control to
 * menuCommand() and toolbarCommand(), which start a list or run a command of the frame. kill()
 * undoes init() as far as the flags FILESOPENED and m_windowOpened say it got.
 */
#include "shell/MainFrame.h"

#include "dictionary/Dictionary.h"
#include "platform/os/ProgramPaths.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/DayNumber.h"
#include "platform/runtime/Dialogs.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/WindowFont.h"
#include "platform/ui/WindowPlacement.h"
#include "resources/Resources.h"
#include "shell/Backup.h"
#include "shell/Globals.h"
#include "shell/Items.h"
#include "shell/OpenFailureNotice.h"
#include "shell/ShellExecuteHelper.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>

using platform::ui::event::Timer;

const QString MainFrame::Title = QStringLiteral("Kestrova - Personal Inventory");
// init() appends this after translating the window, so the translator meets the bare Title. The 25
// spaces set the two apart.
const QString MainFrame::TitleSuffix = QString(25, QLatin1Char(' ')) +
                                       QStringLiteral("Personal inventory of firearms and accessories") +
                                       QStringLiteral("  Version 20240502");
const QString MainFrame::IconName = QStringLiteral("Icons\\delivery-list.ico");
const QString MainFrame::WebHost = QStringLiteral("www.kestrova.com");
const QString MainFrame::ContactPage = QStringLiteral("https://www.kestrova.com/contact");
const QString MainFrame::HelpDocument = QStringLiteral("KestrovaHelp.pdf");
// Seven slots of kWeekdaySlot characters, Sunday first. "Wednesday" fills its slot and so runs
// straight into "Thursday"; a name longer than nine characters would shift every later slot.
const QString MainFrame::WeekdayNames =
    QStringLiteral("Sunday   Monday   Tuesday  WednesdayThursday Friday   Saturday ");

namespace {

// Serves as the window's object name, as the procedure name for AppErrors and as the key of the
// saved window position. Changing it would lose the position already stored.
const QString kProcedure = QStringLiteral("Main");
const QString kDatabase = QStringLiteral("sqlite.db");
// Holds both languages at once, so languageCommand() shows it without passing it through
// AppTranslator.
const QString kRestartMessage =
    QStringLiteral("Restart program to take effect...|Reiniciar el programa para que tome efecto...");
const QString kAttention = QStringLiteral("Attention!");
// The limit in characters for LOC_WEB, applied in the constructor, in the edit field and in the
// setter bound to it. WebHost, at 16 characters, fits uncut.
constexpr int kWebWidth = 20;
constexpr int kWeekdaySlot = 9;
// The toolbar's buttons, in dialog units.
constexpr int kButtonWidthDu = 26;
constexpr int kButtonHeightDu = 24;
constexpr int kInitialWidthDu = 581;
constexpr int kInitialHeightDu = 386;

// Removes spaces at the end only; a text of nothing but spaces becomes empty.
QString withoutTrailingBlanks(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

// The frame's central area: the wallpaper, scaled to cover the area and centred, so that it is never
// stretched out of shape nor shows a seam.
class Wallpaper final : public QWidget {
public:
    // The picture is read once from the resources. If that fails the image stays null and
    // paintEvent() fills the area with a plain colour instead.
    explicit Wallpaper(QWidget* parent)
        : QWidget(parent), m_image(QString::fromLatin1(kestrovaWallpaperPath)) {
        // Tells Qt not to clear the area before painting, so paintEvent() must cover every pixel
        // on each path, or old content would show through.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (m_image.isNull()) {
            painter.fillRect(rect(), QColor(0x1f, 0x29, 0x37));
            return;
        }
        // Scaling works in device pixels to stay sharp on high-density screens: an area of 1000 x
        // 600 at ratio 1.5 needs 1500 x 900.
        const qreal ratio = devicePixelRatioF();
        const QSize device = (QSizeF(size()) * ratio).toSize();
        // Smooth scaling is the costly step, so its result is kept and made again only when the
        // size in device pixels changes.
        if (m_cache.isNull() || m_cacheFor != device) {
            // Expanding makes the picture at least as large as the area in both directions. A 1920
            // x 1200 picture over 1500 x 900 becomes 1500 x 937; the crop then starts 18 rows down
            // and drops the other 19 at the bottom.
            const QSize covering = m_image.size().scaled(device, Qt::KeepAspectRatioByExpanding);
            const QImage scaled = m_image.scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QRect crop((scaled.width() - device.width()) / 2, (scaled.height() - device.height()) / 2,
                             device.width(), device.height());
            m_cache = QPixmap::fromImage(scaled.copy(crop));
            // Without the ratio, painting would take the pixmap's 1500 x 900 device pixels as
            // logical ones and draw it 1.5 times too large.
            m_cache.setDevicePixelRatio(ratio);
            m_cacheFor = device;
        }
        painter.drawPixmap(0, 0, m_cache);
    }

private:
    QImage m_image;
    QPixmap m_cache;
    QSize m_cacheFor;
};

} // namespace

// The base class handles the double click first; the Restore event is posted afterwards, and only
// if a callback was given. MainFrame's constructor supplies one that calls its post().
void MainWindowExtender::OnTrayDoubleClick() {
    WindowExtender::OnTrayDoubleClick();
    if (m_post)
        m_post(platform::ui::event::Restore);
}

// The base class receives the new QMainWindow, and m_frame is that same window under its own type.
// The cast is valid only because window() gives back what was passed in here, so the base must be
// initialised before m_frame.
MainFrame::MainFrame(platform::ThreadContext& ctx, const ListProcedures& lists)
    : WindowManager(ctx, new QMainWindow), m_lists(lists), m_frame(static_cast<QMainWindow*>(window())),
      m_extender([this](int e) { post(e); }) {
    LOC_WEB = WebHost.left(kWebWidth);
    weekdayNames = WeekdayNames;

    m_frame->setObjectName(kProcedure);
    platform::ui::setApplicationFrame(m_frame);
    m_frame->setWindowTitle(Title);
    m_frame->setWindowIcon(kestrovaIcon(IconName));
    // The program's dialogs carry the frame's icon too.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(m_frame->windowIcon());
    // Set before buildToolbar(), whose button sizes are in dialog units, which follow the window's
    // font.
    m_frame->setFont(platform::ui::windowFont(QStringLiteral("Segoe UI")));
    m_frame->setCentralWidget(new Wallpaper(m_frame));
    buildMenus();
    buildToolbar();
    buildStatusBar();
    setTimer(LayoutTimer);
    setInitialSize(kInitialWidthDu, kInitialHeightDu);

    // init() attaches the extender to this object and openDocument() takes its window handle from
    // it, so it has to exist before either runs.
    m_extended = std::make_unique<ExtendedWindow>(m_frame, ctx);
    // The events the extender raises for the frame take the frame's own event path.
    m_extended->setEventHandler([this](int e) { post(e); });
}

MainFrame::~MainFrame() {
    // Main() detaches as well once run() has returned, so on that path this is a second call. It
    // also covers a frame destroyed without reaching that point.
    m_extender.DetachFromWindow();
}

// Creates one command and registers it under its name, by which action() and takeAccepted() find
// it again. The parent decides where it appears: a QMenu or a QToolBar gets it as an entry, while
// any other parent merely owns it. An empty icon name leaves the action without a picture.
QAction* MainFrame::addAction(QObject* parent, const QString& name, const QString& text,
                              const QString& message, const QString& icon) {
    auto* a = new QAction(text, parent);
    a->setStatusTip(message);
    if (!icon.isEmpty())
        a->setIcon(kestrovaIcon(icon));
    if (auto* menu = qobject_cast<QMenu*>(parent))
        menu->addAction(a);
    else if (auto* bar = qobject_cast<QToolBar*>(parent))
        bar->addAction(a);
    addControl(a, name);
    return a;
}

// The names given here are the link to the commands: menuCommand() compares them as whole strings,
// so renaming an item in one place alone leaves it without effect.
void MainFrame::buildMenus() {
    QMenuBar* bar = m_frame->menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    addControl(file, QStringLiteral("?FILEMENU"));
    addAction(file, QStringLiteral("?PRINTSETUP"), QStringLiteral("&Print Setup ..."),
              QStringLiteral("Setup printer"), QStringLiteral("Icons\\printer.ico"));
    addControl(file->addSeparator(), QStringLiteral("?SEPARATOR1"));
    addAction(file, QStringLiteral("?EXIT"), QStringLiteral("E&xit"), QStringLiteral("Exit this application"),
              {});

    QMenu* operations = bar->addMenu(QStringLiteral("Operations"));
    addControl(operations, QStringLiteral("?MENU2"));
    QMenu* databases = operations->addMenu(kestrovaIcon(QStringLiteral("Icons\\delivery-list.ico")),
                                           QStringLiteral("&Databases"));
    addControl(databases, QStringLiteral("?BROWSEMENU"));
    addAction(databases, QStringLiteral("?BROWSELOG"), QStringLiteral("Inventory Log"),
              QStringLiteral("Browse List"), QStringLiteral("ico\\delivery-list.ico"));
    addControl(databases->addSeparator(), QStringLiteral("?SEPARATOR2"));
    addAction(databases, QStringLiteral("?BROWSETYPE"), QStringLiteral("Types"),
              QStringLiteral("Browse Type"), QStringLiteral("NewName\\ico\\shopping-basket-grey.ico"));
    addAction(databases, QStringLiteral("?BROWSEMAKE"), QStringLiteral("Makers / Manufacturers"),
              QStringLiteral("Browse Make"), QStringLiteral("NewName\\ico\\subject-engineering.ico"));
    addAction(databases, QStringLiteral("?BROWSEMODEL"), QStringLiteral("Models"),
              QStringLiteral("Browse Model"), QStringLiteral("Icons\\barcode.ico"));
    addAction(databases, QStringLiteral("?BROWSECALIBER"), QStringLiteral("Sizes / Calibers"), {},
              QStringLiteral("Icons\\ruler.ico"));
    addAction(databases, QStringLiteral("?BROWSEBOUGHTWHERE"), QStringLiteral("Stores"),
              QStringLiteral("Browse BoughtWhere"), QStringLiteral("NewName\\ico\\tag-price-blue.ico"));

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    addControl(help, QStringLiteral("?MENU1"));
    addAction(help, QStringLiteral("?HELPITEM"), QStringLiteral("Help"), {},
              QStringLiteral(".\\Icons\\help.ico"));
    addAction(help, QStringLiteral("?ABOUTITEM"), QStringLiteral("About"), {},
              QStringLiteral("Icons\\delivery-list.ico"));
    addAction(help, QStringLiteral("?CONTACTITEM"), QStringLiteral("Contact / email"), {},
              QStringLiteral("Icons\\email.ico"));
    addAction(help, QStringLiteral("?BACKUPITEM"), QStringLiteral("Backup"), {},
              QStringLiteral("Icons\\save2.ico"));
    addControl(help->addSeparator(), QStringLiteral("?SEPARATOR3"));
    // Both marks are independent check boxes as far as Qt is concerned, with no action group
    // between them. init() sets them from Language, and languageCommand() clears the other one
    // when a choice is made.
    addAction(help, QStringLiteral("?ENGLISH"), QStringLiteral("English"), {}, {})->setCheckable(true);
    addAction(help, QStringLiteral("?SPANISH"), QStringLiteral("Spanish"), {}, {})->setCheckable(true);

    // Each name must be that of an action created above, since action() returns null for an
    // unknown name and the loop uses its result directly.
    const std::pair<const char*, const platform::ThreadContext::Procedure*> lists[] = {
        {"?BROWSELOG", &m_lists.BrowseLog},         {"?BROWSETYPE", &m_lists.BrowseType},
        {"?BROWSEMAKE", &m_lists.BrowseMake},       {"?BROWSEMODEL", &m_lists.BrowseModel},
        {"?BROWSECALIBER", &m_lists.BrowseCaliber}, {"?BROWSEBOUGHTWHERE", &m_lists.BrowseBoughtWhere},
    };
    for (const auto& [name, procedure] : lists)
        action(QString::fromLatin1(name))->setEnabled(bool(*procedure));
}

// Builds the icon buttons from a table and puts the web address field at the right end. A button
// and a menu item for the same list have different names, which is how takeAccepted() tells them
// apart.
void MainFrame::buildToolbar() {
    auto* toolbar = new QToolBar(m_frame);
    addControl(toolbar, QStringLiteral("?TOOLBAR1"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_frame->addToolBar(Qt::TopToolBarArea, toolbar);

    // A null list marks a button that needs no list procedure, such as backup or help; it stays
    // enabled.
    struct Button {
        const char* name;
        const char* tip;
        const char* icon;
        const platform::ThreadContext::Procedure* list;
    };
    // Icon names may be written in any form kestrovaIconPath() accepts: ".\Icons\email.ico" loses
    // its leading ".\", the folder and the ending, and is found as ":/icons/email.svg".
    const Button buttons[] = {
        {"?BUTTON1", "Inventory List", "Icons\\delivery-list.ico", &m_lists.BrowseLog},
        {"?BUTTON1:5", "Item Type", "NewName\\ico\\shopping-basket-grey.ico", &m_lists.BrowseType},
        {"?BUTTON1:2", "Manufacturer / Maker", "NewName\\ico\\subject-engineering.ico", &m_lists.BrowseMake},
        {"?BUTTON1:6", "Model", "Icons\\barcode.ico", &m_lists.BrowseModel},
        {"?BUTTON1:9", "Size or Claiber", "Icons\\ruler.ico", &m_lists.BrowseCaliber},
        {"?BUTTON1:3", "Store where purchased", "NewName\\ico\\tag-price-blue.ico",
         &m_lists.BrowseBoughtWhere},
        {"?BACKUP", "Back up program to thumb drive?", "Icons\\save2.ico", nullptr},
        {"?CONTACT", "eMail Kestrova for help", ".\\Icons\\email.ico", nullptr},
        {"?CONTACT:2", "Help", "NewName\\ico\\button-help.ico", nullptr},
    };
    const platform::ui::DialogUnits du(*m_frame);
    const QSize buttonSize = du.size(kButtonWidthDu, kButtonHeightDu);
    // The icon fills the button less a margin, as on the toolbars of the desktop's own programs.
    const int iconSide = qBound(16, buttonSize.height() * 2 / 3, 48) & ~1;
    // The side is two thirds of the button's height, kept between 16 and 48 and rounded down to an
    // even number: a height of 50 gives 33 and then 32.
    toolbar->setIconSize(QSize(iconSide, iconSide));
    for (const Button& b : buttons) {
        QAction* a = addAction(toolbar, QString::fromLatin1(b.name), {}, {}, QString::fromLatin1(b.icon));
        a->setToolTip(QString::fromLatin1(b.tip));
        if (b.list)
            a->setEnabled(bool(*b.list));
        // The toolbar creates the button itself when the action is added, so its minimum size can
        // be set only from here on.
        if (QWidget* button = toolbar->widgetForAction(a))
            button->setMinimumSize(buttonSize);
    }

    // LOC:WEB stands at the toolbar's right end, hidden until the window has been initialised.
    auto* spacer = new QWidget(toolbar);
    // An empty widget that takes up all the spare width, which pushes the field after it to the
    // right.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    m_web = new QLineEdit(toolbar);
    m_web->setMaxLength(kWebWidth);
    m_web->setReadOnly(true);
    m_web->setFocusPolicy(Qt::ClickFocus);
    m_web->setAlignment(Qt::AlignCenter);
    m_web->setFixedWidth(QFontMetrics(m_web->font()).horizontalAdvance(QString(kWebWidth, QLatin1Char('x'))) +
                         16);
    // Once a widget is in a toolbar, Qt shows and hides it through the action returned here, not
    // through the widget's own visibility. init() makes it visible.
    m_webAction = toolbar->addWidget(m_web);
    m_webAction->setVisible(false);
    m_webControl = addControl(m_web, QStringLiteral("?LOC:WEB"));
    // Ties the field to LOC_WEB in both directions; the setter cuts to kWebWidth, so the variable
    // keeps its limit whatever value arrives.
    bind(
        m_webControl, [this] { return QVariant(LOC_WEB); },
        [this](const QVariant& v) { LOC_WEB = v.toString().left(kWebWidth); });
}

// Zone 1 is an ordinary widget that stretches over the free space, where Qt's temporary messages
// may cover it. The other three are permanent widgets, which stay visible at the right while a
// message shows.
void MainFrame::buildStatusBar() {
    QStatusBar* bar = m_frame->statusBar();
    bar->setSizeGripEnabled(true);
    const QFontMetrics metrics(bar->font());
    // The zones stand apart by a thin rule, as in the desktop's own programs, not in sunken boxes.
    auto addRule = [bar] {
        auto* rule = new QFrame(bar);
        rule->setFrameShape(QFrame::VLine);
        rule->setFrameShadow(QFrame::Sunken);
        bar->addPermanentWidget(rule);
    };
    // The array counts from 0, while the object names and statusZone() count from 1: m_zones[2] is
    // "StatusZone3", the date.
    for (int i = 0; i < 4; ++i) {
        m_zones[i] = new QLabel(bar);
        m_zones[i]->setObjectName(QStringLiteral("StatusZone%1").arg(i + 1));
        m_zones[i]->setContentsMargins(8, 2, 8, 2);
    }
    // Zone 1 is where help messages show; zone 2 names the database in use, since the data live in
    // the folder the program was started in.
    bar->addWidget(m_zones[0], 1);
    // The full path is worked out once, from the current folder at this moment, while
    // DatabaseOwner later holds the bare name. Both mean the same file as long as the current
    // folder stays the same, which is why it matters that Backup() restores it.
    const QString database = QDir::current().absoluteFilePath(kDatabase);
    // A path wider than 48 times the letter x is shortened in the middle, so that drive and file
    // name remain readable; the tool tip carries it whole.
    m_zones[1]->setText(
        metrics.elidedText(database, Qt::ElideMiddle, metrics.horizontalAdvance(QLatin1Char('x')) * 48));
    m_zones[1]->setToolTip(database);
    addRule();
    bar->addPermanentWidget(m_zones[1]);
    // Measured from a long sample date, so that the zone does not change width when a shorter date
    // is set. The time zone below is sized in the same way.
    m_zones[2]->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("Wednesday, September 30, 2000")) +
                                12);
    m_zones[2]->setAlignment(Qt::AlignCenter);
    addRule();
    bar->addPermanentWidget(m_zones[2]);
    m_zones[3]->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("12:00PM")) + 16);
    m_zones[3]->setAlignment(Qt::AlignCenter);
    addRule();
    bar->addPermanentWidget(m_zones[3]);
}

QMainWindow* MainFrame::frameWindow() const {
    return m_frame;
}

QAction* MainFrame::action(const QString& name) const {
    // The search goes through all levels below the frame, so it reaches actions in submenus and in
    // the toolbar. It returns null when no action has the name.
    return m_frame->findChild<QAction*>(name);
}

QString MainFrame::statusZone(int zone) const {
    // Zones are numbered 1 to 4; any other number gives an empty string.
    return zone >= 1 && zone <= 4 ? m_zones[zone - 1]->text() : QString();
}

QString MainFrame::programPath() const {
    // A path set in m_programPath takes precedence over that of the running program. Backup()
    // derives the folder it copies from this result.
    return m_programPath.isEmpty() ? platform::os::programPath() : m_programPath;
}

// --- steps

int MainFrame::init() {
    // Pushes the procedure name that kill() takes off again at its end, so the two calls have to
    // stay paired.
    AppErrors.setProcedureName(kProcedure);
    AppTranslator.addTranslation(ITEMS);
    // Read before ThreadRequest is set to 0 further down; afterwards the caller's request would be
    // lost.
    REQUEST = context().ThreadRequest;
    // A nonzero level ends the start here. Neither flag is set yet, so kill() will close no file
    // and save no position.
    if (const int level = WindowManager::init())
        return level;
    FIRSTFIELD = 1;
    // Points into the context instead of copying, so a later change to ThreadVCRRequest is seen
    // through it.
    VCRREQUEST = &context().ThreadVCRRequest;
    ERRORS = &AppErrors;
    context().ThreadRequest = 0;
    context().ThreadResponse = 0;
    TRANSLATOR = &AppTranslator;
    // From here on every table opens "sqlite.db" in the current folder, before any list can start.
    DatabaseOwner = kDatabase;
    dictionary::tables(context()).Relate_Config->open();
    // Set only once the open call has returned, so that kill() closes just what was opened.
    FILESOPENED = true;
    open();
    m_windowOpened = true;
    translateWindow();
    // The marks show the language this run works in. A Language that is neither of the two, which
    // still gives Spanish texts, leaves both unmarked.
    action(QStringLiteral("?ENGLISH"))->setChecked(LanguageIs(QStringLiteral("English")));
    action(QStringLiteral("?SPANISH"))->setChecked(LanguageIs(QStringLiteral("Spanish")));
    m_extender.AttachToWindow(*m_extended, 0, 1, IconName, QString(), 0);
    // Uses the same settings object and key as savePosition() in kill(); the two must agree for
    // the window to come back where it was.
    restorePosition(AppIni, kProcedure);
    setAlerts();
    m_webAction->setVisible(true);
    // Copies LOC_WEB into the field, which has shown nothing until now.
    display(m_webControl);
    // Must follow translateWindow(): with the suffix already attached, the title would no longer
    // be the text that Title holds.
    m_frame->setWindowTitle(m_frame->windowTitle() + TitleSuffix);
    return platform::level::Benign;
}

int MainFrame::kill() {
    // A nonzero level from the base class stops the shutdown before files, position and procedure
    // name are touched.
    if (const int level = WindowManager::kill())
        return level;
    // Each flag is cleared after its step, so a repeated call neither closes the file nor saves
    // the position twice.
    if (FILESOPENED) {
        dictionary::tables(context()).Relate_Config->close();
        FILESOPENED = false;
    }
    if (m_windowOpened) {
        savePosition(AppIni, kProcedure);
        m_windowOpened = false;
    }
    AppErrors.popProcedureName();
    return platform::level::Benign;
}

void MainFrame::ask() {
    // At least one timer event a second keeps the clock in the status bar current.
    if (timer() < 1 || timer() > MaxTimer)
        setTimer(MaxTimer);
    // Fills in date and time before the window starts waiting, so that they do not stay blank
    // until the first timer event.
    refreshStatusBar();
    WindowManager::ask();
}

int MainFrame::takeEvent() {
    // The extender sees each event before the base class acts on it; None stands for no event and
    // is not passed on.
    if (eventNumber() != platform::ui::event::None)
        m_extender.HandleEvent(eventNumber());
    return WindowManager::takeEvent();
}

int MainFrame::takeWindowEvent() {
    // The base class handles the event first, and its level is returned unchanged; updating the
    // clock has no influence on it.
    const int level = WindowManager::takeWindowEvent();
    if (eventNumber() == Timer)
        refreshStatusBar();
    return level;
}

// Commands run in two groups, one before and one after the base class's own handling. Names are
// compared whole and no name occurs in both groups, so one click runs at most one command:
// "?CONTACT:2" opens the help here, while "?CONTACT" waits for toolbarCommand().
int MainFrame::takeAccepted() {
    QObject* c = control(accepted());
    // Without an accepted control the name is empty and matches no command. It is read once,
    // before the base class runs, and serves both groups.
    const QString name = c ? c->objectName() : QString();
    if (name == QLatin1String("?BACKUP"))
        Backup(m_frame, programPath());
    else if (name == QLatin1String("?CONTACT:2"))
        openDocument(HelpDocument);
    else
        menuCommand(name);
    // The level is held back until the toolbar's command has run, so that command starts whatever
    // the base class answers.
    const int level = WindowManager::takeAccepted();
    toolbarCommand(name);
    return level;
}

int MainFrame::takeCloseEvent() {
    if (const int level = WindowManager::takeCloseEvent())
        return level;
    // Reached only when the base class has no objection. The frame then depends on the other
    // contexts: it answers Benign only if closeDownOthers() returns true, and Notify otherwise.
    return context().closeDownOthers() ? platform::level::Benign : platform::level::Notify;
}

// --- commands

void MainFrame::menuCommand(const QString& name) {
    // Refers to the procedures in m_lists without copying them. The stack size is given per list
    // because the caliber list uses one of its own.
    const struct {
        const char* name;
        const platform::ThreadContext::Procedure& list;
        std::size_t stack;
    } lists[] = {
        {"?BROWSELOG", m_lists.BrowseLog, MenuListStack},
        {"?BROWSETYPE", m_lists.BrowseType, MenuListStack},
        {"?BROWSEMAKE", m_lists.BrowseMake, MenuListStack},
        {"?BROWSEMODEL", m_lists.BrowseModel, MenuListStack},
        {"?BROWSECALIBER", m_lists.BrowseCaliber, CaliberMenuListStack},
        {"?BROWSEBOUGHTWHERE", m_lists.BrowseBoughtWhere, MenuListStack},
    };
    for (const auto& l : lists) {
        if (name == QLatin1String(l.name)) {
            startList(l.list, l.stack);
            return;
        }
    }
    // "?EXIT" does not close the window here; it posts CloseWindow, so closing goes through the
    // frame's event path like any other event.
    if (name == QLatin1String("?PRINTSETUP"))
        platform::dialogs().printSetup();
    else if (name == QLatin1String("?EXIT"))
        post(platform::ui::event::CloseWindow);
    else if (name == QLatin1String("?ENGLISH") || name == QLatin1String("?SPANISH"))
        languageCommand(name);
    else if (name == QLatin1String("?BACKUPITEM"))
        Backup(m_frame, programPath());
    else if (name == QLatin1String("?CONTACTITEM"))
        openDocument(ContactPage);
    else if (name == QLatin1String("?HELPITEM"))
        openDocument(HelpDocument);
    else if (name == QLatin1String("?ABOUTITEM"))
        aboutCommand();
}

// The toolbar's counterpart to menuCommand(). It starts the same six procedures, but all with
// ToolbarListStack.
void MainFrame::toolbarCommand(const QString& name) {
    const struct {
        const char* name;
        const platform::ThreadContext::Procedure& list;
    } lists[] = {
        {"?BUTTON1", m_lists.BrowseLog},       {"?BUTTON1:5", m_lists.BrowseType},
        {"?BUTTON1:2", m_lists.BrowseMake},    {"?BUTTON1:6", m_lists.BrowseModel},
        {"?BUTTON1:9", m_lists.BrowseCaliber}, {"?BUTTON1:3", m_lists.BrowseBoughtWhere},
    };
    for (const auto& l : lists) {
        if (name == QLatin1String(l.name)) {
            startList(l.list, ToolbarListStack);
            return;
        }
    }
    if (name == QLatin1String("?CONTACT"))
        openDocument(ContactPage);
}

void MainFrame::startList(const platform::ThreadContext::Procedure& procedure, std::size_t stackSize) {
    // A list whose window is not there has its commands disabled; a command that still arrives
    // (a queued click) has nothing to start.
    if (procedure)
        platform::ThreadContext::start(procedure, stackSize);
}

// Stores the chosen language for the next start and moves the check mark. Language itself is not
// changed, so the texts of this run stay as they are.
void MainFrame::languageCommand(const QString& selected) {
    const bool english = selected == QLatin1String("?ENGLISH");
    QAction* chosen = action(selected);
    QAction* other = action(english ? QStringLiteral("?SPANISH") : QStringLiteral("?ENGLISH"));
    platform::MessageRequest message;
    message.title = kAttention;
    message.buttons = platform::button::Ok;
    message.defaultButton = platform::button::Ok;
    // Qt switches a checkable action's mark before it reports the click, so a marked action here
    // is one that was just chosen.
    if (chosen->isChecked()) {
        // Remembered so that a failed write can restore both marks: with English in force and
        // Spanish picked, Spanish loses its new mark and English gets its old one back.
        const bool otherWasChecked = other->isChecked();
        other->setChecked(false);
        if (!WriteLanguage(english ? QStringLiteral("English") : QStringLiteral("Spanish"))) {
            // Nothing changes at the next start, so the marks go back to what the file still says.
            chosen->setChecked(false);
            other->setChecked(otherWasChecked);
            message.text = platform::messageText(
                QStringLiteral("The language could not be saved:|%1 cannot be written.")
                    .arg(QDir::current().absoluteFilePath(QString::fromLatin1(LanguageSettingsFile))));
            message.icon = platform::MessageIcon::Exclamation;
            platform::dialogs().message(message);
            // Returns before the restart message, which would promise a change that was not saved.
            return;
        }
    }
    message.text = platform::messageText(kRestartMessage);
    message.icon = platform::MessageIcon::Information;
    platform::dialogs().message(message);
}

// Takes a web address or a file name alike. The helper runs first, and its result goes to
// showOpenFailure() together with the name, so every command that opens something reports failure
// in the same way.
void MainFrame::openDocument(const QString& name) {
    showOpenFailure(name, ShellExecuteHelper(m_extended->handle(), name));
}

void MainFrame::aboutCommand() {
    platform::MessageRequest message;
    message.title = AppTranslator.TranslateText(QStringLiteral("About"));
    // The version text stands here and in TitleSuffix; a new version has to be entered in both.
    message.text = platform::messageText(AppTranslator.TranslateText(Title) +
                                         QStringLiteral("|Version 20240502|") + WebHost);
    message.icon = platform::MessageIcon::Information;
    message.buttons = platform::button::Ok;
    message.defaultButton = platform::button::Ok;
    platform::dialogs().message(message);
}

// --- status bar

QString MainFrame::weekdayAndDate(int dayNumber) const {
    // Slot 0 is Sunday. For Tuesday, slot 2, the nine characters from position 18 are "Tuesday"
    // and two blanks; these are cut off, or they would stand before the comma.
    const int slot = platform::weekdayOfDayNumber(dayNumber);
    return withoutTrailingBlanks(weekdayNames.mid(slot * kWeekdaySlot, kWeekdaySlot)) + QStringLiteral(", ") +
           platform::formatDate(dayNumber, QStringLiteral("@D4"));
}

// Called by ask() and again on each timer event. It fills the third and fourth zones; the database
// zone keeps the text it was built with.
void MainFrame::refreshStatusBar() {
    const platform::Clock& clock = platform::clock();
    m_zones[2]->setText(weekdayAndDate(clock.today()));
    m_zones[3]->setText(platform::formatTime(clock.timeOfDay(), QStringLiteral("@T3")));
}
