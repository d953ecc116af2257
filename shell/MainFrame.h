#pragma once
// The window of the main frame: the menu bar, toolbar and status bar of the program, the commands
// that start the lists, back up the program's folder, open the help document and the contact page
// and choose the language, and the frame's part in the window extender.

#include "platform/ui/WindowManager.h"
#include "shell/Main.h"
#include "shell/WindowExtender.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMainWindow;

// The frame's extender: a double-click on the tray icon also asks the frame to come back. The frame
// attaches it with the tray not allowed, so this runs only for a frame that is in the tray.
class MainWindowExtender final : public WindowExtender {
public:
    explicit MainWindowExtender(std::function<void(int event)> postToFrame)
        : m_post(std::move(postToFrame)) {}
    void OnTrayDoubleClick() override;

private:
    std::function<void(int)> m_post;
};

class MainFrame final : public platform::ui::WindowManager {
public:
    // Stack sizes of the lists the frame starts, in bytes.
    static constexpr std::size_t MenuListStack = 50000;
    static constexpr std::size_t CaliberMenuListStack = 25000;
    static constexpr std::size_t ToolbarListStack = 25000;
    // The timer's interval in hundredths of a second as the window comes, and the bounds it is
    // brought into before the loop starts.
    static constexpr int LayoutTimer = 100;
    static constexpr int MaxTimer = 100;

    static const QString Title;
    static const QString TitleSuffix;
    static const QString IconName;
    static const QString WebHost;
    static const QString ContactPage;
    static const QString HelpDocument;
    static const QString WeekdayNames;

    MainFrame(platform::ThreadContext& ctx, const ListProcedures& lists);
    ~MainFrame() override;

    // --- steps
    int init() override;
    int kill() override;
    // Event-loop step: brings the timer within bounds and fills the status bar before the loop.
    void ask() override;
    // Every-event step: every numbered event reaches the window extender first.
    int takeEvent() override;
    // Window-event step: a timer event refreshes the status bar.
    int takeWindowEvent() override;
    // Accepted-control step: the frame's commands around the platform's own.
    int takeAccepted() override;
    // Close-window step: the frame's end ends the program, so every other context closes first,
    // each by its own close path; when one of them stays open, so does the frame.
    int takeCloseEvent() override;

    // The weekday and long date in zone 3, the time in zone 4, from the program's clock.
    void refreshStatusBar();
    // Zone 3's text for a day number: "Monday, May 6, 2024".
    QString weekdayAndDate(int dayNumber) const;

    QMainWindow* frameWindow() const;
    // A menu item or toolbar button by its control name ("?BROWSELOG", "?BUTTON1:5").
    QAction* action(const QString& name) const;
    // The text of status bar zone 1 to 4.
    QString statusZone(int zone) const;

    MainWindowExtender& extender() { return m_extender; }
    ExtendedWindow& extendedWindow() { return *m_extended; }

    // The program file whose folder the backup copies: the running program unless set.
    void setProgramPath(const QString& path) { m_programPath = path; }
    QString programPath() const;

    // The procedure's locals.
    QString LOC_WEB;      // LOC:WEB, 20 characters
    QString weekdayNames; // seven names in slots of 9 characters, Sunday first

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    QAction* addAction(QObject* parent, const QString& name, const QString& text, const QString& message,
                       const QString& icon);
    void startList(const platform::ThreadContext::Procedure& procedure, std::size_t stackSize);
    void languageCommand(const QString& selected);
    void openDocument(const QString& name);
    void aboutCommand();
    void menuCommand(const QString& name);
    void toolbarCommand(const QString& name);

    ListProcedures m_lists;
    QMainWindow* m_frame;
    QLabel* m_zones[4] = {};
    QLineEdit* m_web = nullptr;
    QAction* m_webAction = nullptr;
    int m_webControl = 0;
    QString m_programPath;
    bool m_windowOpened = false;
    std::unique_ptr<ExtendedWindow> m_extended;
    MainWindowExtender m_extender;
};
