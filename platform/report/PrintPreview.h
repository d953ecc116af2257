#pragma once
// The print preview of a report: the pages in a window of their own, with zoom, page
// navigation and printing through the print dialog. It keeps its place in the settings file.

#include <QDialog>
#include <QPrinter>
#include <functional>

class QAction;
class QLabel;
class QSpinBox;
class QToolBar;

namespace platform {

class Fiber;
class IniFile;
class PageView;
class ReportDocument;

class PrintPreview : public QDialog {
    Q_OBJECT
public:
    explicit PrintPreview(QWidget* parent = nullptr);
    ~PrintPreview() override;

    // The settings file and the section in which the window keeps its place.
    void setSettings(IniFile* ini, const QString& section);
    // Passes the preview's own texts through translate when it is shown.
    void setTranslator(std::function<QString(const QString&)> translate);

    bool ALLOWUSERZOOM = true;
    bool MAXIMIZE = false;

    // Shows the pages until the user closes the window. True when the user printed them; the
    // window closes after printing.
    bool display(const ReportDocument& document);

    PageView* pages() const { return m_view; }
    QPrinter& printer() { return m_printer; }
    QAction* action(const QString& objectName) const;

public Q_SLOTS:
    // Asks for a printer with the print dialog and prints to it.
    bool printPages();

Q_SIGNALS:
    void shown();
    void printed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTexts();
    void showPage();
    void scrollToTop();
    void keepTop();
    QAction* addAction(const QString& name, const QString& text, const QIcon& icon);

    QPrinter m_printer;
    const ReportDocument* m_document = nullptr;
    QToolBar* m_toolBar;
    PageView* m_view;
    QSpinBox* m_page;
    QLabel* m_pageCount;
    QList<QAction*> m_zoomActions;
    IniFile* m_ini = nullptr;
    QString m_section;
    std::function<QString(const QString&)> m_translate;
    bool m_printed = false;
    // The view keeps to the top left of the first page while the window opens, until the user
    // moves it.
    bool m_holdTop = false;
    Fiber* m_fiber = nullptr; // the fiber waiting while the preview shows
};

} // namespace platform
