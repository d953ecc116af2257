/*
 * Builds a window of toolbar and page view, shows a report in it until it is closed, and prints
 * the report on request. One call to display() covers a whole showing: it lends the document to
 * the view and the printer, waits, then takes it back and tells whether it was printed. The view
 * is the source of the current page: toolbar and page box ask it to move, and its change signal
 * brings the box and the count up to date. Until the user acts, a shared flag makes every move of
 * the scroll bars snap back to the top left.
 */
#include "platform/report/PrintPreview.h"

#include "platform/report/PageView.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/WindowPosition.h"
#include "platform/runtime/Fiber.h"
#include "platform/ui/DialogWait.h"
#include "platform/ui/QtDialogs.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QPrintDialog>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace platform {

namespace {
// Name of the dynamic property that holds a text before translation, so applyTexts() can start
// from the English each time instead of translating a translation.
const char* const kText = "englishText";
const QString kPageOf = QStringLiteral("of %1");
constexpr double kZoomStep = 1.25;
} // namespace

PrintPreview::PrintPreview(QWidget* parent)
    : QDialog(parent), m_printer(QPrinter::HighResolution), m_toolBar(new QToolBar(this)),
      m_view(new PageView(this)), m_page(new QSpinBox(this)), m_pageCount(new QLabel(this)) {
    setObjectName(QStringLiteral("PrintPreview"));
    setProperty(kText, QStringLiteral("Print Preview"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_toolBar->setObjectName(QStringLiteral("?PREVIEW:TOOLBAR"));
    m_view->setObjectName(QStringLiteral("?PREVIEW:PAGES"));
    m_page->setObjectName(QStringLiteral("?PREVIEW:PAGE"));
    m_pageCount->setObjectName(QStringLiteral("?PREVIEW:PAGECOUNT"));
    m_printer.setFullPage(true);

    QStyle* s = style();
    // The program gives the Print button its printer icon (the style has none of its own).
    QAction* print = addAction(QStringLiteral("?PREVIEW:PRINT"), QStringLiteral("Print"), {});
    m_toolBar->addSeparator();
    QAction* zoomIn = addAction(QStringLiteral("?PREVIEW:ZOOMIN"), QStringLiteral("Zoom In"), {});
    QAction* zoomOut = addAction(QStringLiteral("?PREVIEW:ZOOMOUT"), QStringLiteral("Zoom Out"), {});
    QAction* fitWidth = addAction(QStringLiteral("?PREVIEW:FITWIDTH"), QStringLiteral("Page Width"), {});
    QAction* fitPage = addAction(QStringLiteral("?PREVIEW:FITPAGE"), QStringLiteral("Whole Page"), {});
    // Gathered so that display() can show or hide them together by ALLOWUSERZOOM at each showing.
    m_zoomActions = {zoomIn, zoomOut, fitWidth, fitPage};
    m_toolBar->addSeparator();
    QAction* first = addAction(QStringLiteral("?PREVIEW:FIRST"), QStringLiteral("First Page"),
                               s->standardIcon(QStyle::SP_MediaSkipBackward));
    QAction* previous = addAction(QStringLiteral("?PREVIEW:PREVIOUS"), QStringLiteral("Previous Page"),
                                  s->standardIcon(QStyle::SP_MediaSeekBackward));
    m_toolBar->addWidget(m_page);
    m_toolBar->addWidget(m_pageCount);
    QAction* next = addAction(QStringLiteral("?PREVIEW:NEXT"), QStringLiteral("Next Page"),
                              s->standardIcon(QStyle::SP_MediaSeekForward));
    QAction* last = addAction(QStringLiteral("?PREVIEW:LAST"), QStringLiteral("Last Page"),
                              s->standardIcon(QStyle::SP_MediaSkipForward));
    m_toolBar->addSeparator();
    QAction* close = addAction(QStringLiteral("?PREVIEW:CLOSE"), QStringLiteral("Close"),
                               s->standardIcon(QStyle::SP_DialogCloseButton));
    zoomIn->setShortcut(QKeySequence::ZoomIn);
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    previous->setShortcut(QKeySequence::MoveToPreviousPage);
    next->setShortcut(QKeySequence::MoveToNextPage);
    print->setShortcut(QKeySequence::Print);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_view, 1);

    // The print dialog is waited for on the fiber that shows the preview.
    connect(print, &QAction::triggered, this, [this] {
        if (m_fiber)
            m_fiber->post([this] { printPages(); });
        else
            printPages();
    });
    connect(zoomIn, &QAction::triggered, m_view, [this] { m_view->zoomIn(kZoomStep); });
    connect(zoomOut, &QAction::triggered, m_view, [this] { m_view->zoomOut(kZoomStep); });
    connect(fitWidth, &QAction::triggered, m_view, &PageView::fitToWidth);
    connect(fitPage, &QAction::triggered, m_view, &PageView::fitInView);
    connect(first, &QAction::triggered, m_view, [this] { m_view->setCurrentPage(1); });
    // From page 1 this asks for page 0, which the view ignores; Next on the last page runs out in
    // the same way.
    connect(previous, &QAction::triggered, m_view,
            [this] { m_view->setCurrentPage(m_view->currentPage() - 1); });
    connect(next, &QAction::triggered, m_view, [this] { m_view->setCurrentPage(m_view->currentPage() + 1); });
    connect(last, &QAction::triggered, m_view, [this] { m_view->setCurrentPage(m_view->pageCount()); });
    connect(close, &QAction::triggered, this, &QDialog::reject);
    // Connected before the slot that moves the view, since slots run in the order of connection.
    // The other way round, keepTop() would undo the jump to the page just entered.
    connect(m_page, &QSpinBox::valueChanged, this, [this] { m_holdTop = false; });
    connect(m_page, &QSpinBox::valueChanged, m_view, [this](int page) {
        // A number that is already the current page leaves the view where it is, so a page
        // scrolled halfway does not jump back to its top.
        if (page != m_view->currentPage())
            m_view->setCurrentPage(page);
    });
    connect(m_view, &PageView::previewChanged, this, &PrintPreview::showPage);
    for (QScrollBar* bar : {m_view->verticalScrollBar(), m_view->horizontalScrollBar()}) {
        // The window's first sizes (shown, maximised by the window manager, fitted again) each
        // move the view; until the user moves it, it is put back at the top left. A scroll bar
        // tells of the user's own moves before it makes them.
        connect(bar, &QScrollBar::actionTriggered, this, [this] { m_holdTop = false; });
        connect(bar, &QScrollBar::rangeChanged, this, &PrintPreview::keepTop);
        connect(bar, &QScrollBar::valueChanged, this, &PrintPreview::keepTop);
    }
    // Mouse events of a scroll area arrive at its viewport, so the filter has to sit there and not
    // on the view itself.
    m_view->viewport()->installEventFilter(this);
}

PrintPreview::~PrintPreview() = default;

QAction* PrintPreview::addAction(const QString& name, const QString& text, const QIcon& icon) {
    QAction* a = m_toolBar->addAction(icon, text);
    // Connected first, so that a command's own move of the view is the user's.
    connect(a, &QAction::triggered, this, [this] { m_holdTop = false; });
    a->setObjectName(name);
    a->setProperty(kText, text);
    a->setToolTip(text);
    return a;
}

// The toolbar is the parent of its actions, so they are found by the object name given in
// addAction(); an unknown name gives null.
QAction* PrintPreview::action(const QString& objectName) const {
    return m_toolBar->findChild<QAction*>(objectName);
}

// Only the pointer is kept, and display() uses it both before and after its wait, so the settings
// must outlive the showing. With null the window's place is neither restored nor saved.
void PrintPreview::setSettings(IniFile* ini, const QString& section) {
    m_ini = ini;
    m_section = section;
}

void PrintPreview::setTranslator(std::function<QString(const QString&)> translate) {
    m_translate = std::move(translate);
}

void PrintPreview::applyTexts() {
    auto tr = [this](const QString& text) { return m_translate ? m_translate(text) : text; };
    setWindowTitle(tr(property(kText).toString()));
    // Separators and the actions that wrap the page box and the label carry no English text and
    // are passed over.
    for (QAction* a : m_toolBar->actions()) {
        const QString text = a->property(kText).toString();
        if (!text.isEmpty()) {
            a->setText(tr(text));
            a->setToolTip(tr(text));
        }
    }
    // Unlike the actions, the label's property takes the translated pattern, because showPage()
    // still has to fill in the count: "of %1" becomes "of 12". This must therefore run before
    // showPage().
    m_pageCount->setProperty(kText, tr(kPageOf));
}

void PrintPreview::showPage() {
    const int count = m_view->pageCount();
    // Without the blocker, setting the box here would count as the user's own entry: it would
    // release the hold on the top and could scroll the view.
    const QSignalBlocker block(m_page);
    // The range goes first, as the box clamps its value: after a report of 3 pages, page 7 of the
    // next one would be cut to 3. With no pages both range and value are 0.
    m_page->setRange(count > 0 ? 1 : 0, count);
    m_page->setValue(m_view->currentPage());
    m_pageCount->setText(m_pageCount->property(kText).toString().arg(count));
}

// The document is used by address until this returns, so the caller must keep it alive and
// unchanged through the wait.
bool PrintPreview::display(const ReportDocument& document) {
    m_document = &document;
    m_printed = false;
    m_printer.setPageLayout(document.pageLayout());
    // The page layout just set brings its own mode with it, so full page has to be asked for
    // again.
    m_printer.setFullPage(true);
    m_printer.setDocName(document.title());
    applyTexts();
    for (QAction* a : m_zoomActions)
        a->setVisible(ALLOWUSERZOOM);

    bool placed = m_ini && WindowPosition::restore(*this, *m_ini, m_section);
    if (!placed) {
        const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
        // With no place to restore, the window takes four fifths of the free screen: 1920 by 1040
        // gives 1536 by 832.
        resize(screen.size() * 4 / 5);
    }
    if (MAXIMIZE)
        setWindowState(windowState() | Qt::WindowMaximized);
    m_view->setDocument(&document);
    m_view->setCurrentPage(1);
    m_view->fitToWidth();
    // Set anew for each showing, since the last one may have ended with the hold released.
    m_holdTop = true;
    scrollToTop();
    showPage();
    // Told from inside the window's own loop, so that whoever listens may close it at once.
    QTimer::singleShot(0, this, [this] { Q_EMIT shown(); });
    // Set only around the wait, so that Print posts its work to a fiber that is there to run it;
    // printPages() can then wait for its own dialog inside this wait.
    m_fiber = Fiber::current();
    ui::waitForDialog(*this, ui::DialogWait::Window);
    m_fiber = nullptr;
    if (m_ini)
        WindowPosition::save(*this, *m_ini, m_section);
    // The pages drawn for the view go with the document.
    m_view->setDocument(nullptr);
    // From here on printPages() returns at once, so a late call cannot reach a document its owner
    // may have destroyed.
    m_document = nullptr;
    return m_printed;
}

void PrintPreview::keepTop() {
    if (m_holdTop)
        scrollToTop();
}

void PrintPreview::scrollToTop() {
    // Setting a bar calls keepTop() again through valueChanged, but the repeated call sets the
    // same value, which signals nothing, so the recursion ends.
    for (QScrollBar* bar : {m_view->verticalScrollBar(), m_view->horizontalScrollBar()})
        bar->setValue(bar->minimum());
}

bool PrintPreview::eventFilter(QObject* watched, QEvent* event) {
    // A press in the pages (a drag with the hand, a click) is the user taking the view.
    if (watched == m_view->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel))
        m_holdTop = false;
    // The event is only observed: the hold is released first, and the view then receives the press
    // or wheel turn as usual.
    return QDialog::eventFilter(watched, event);
}

// Returns false and leaves the preview open when there are no pages, the dialog is cancelled or
// printing fails, so the user can try again.
bool PrintPreview::printPages() {
    if (!m_document || m_document->pageCount() == 0)
        return false;
    // The printer chosen in the print set-up is where the print dialog starts.
    const QString setUp = ui::QtDialogs::chosenPrinter();
    // Only native output takes the name: giving a valid printer name to a printer set to PDF would
    // switch it back to native.
    if (!setUp.isEmpty() && m_printer.outputFormat() == QPrinter::NativeFormat)
        m_printer.setPrinterName(setUp);
    QPrintDialog dialog(&m_printer, this);
    dialog.setMinMax(1, m_document->pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (ui::waitForDialog(dialog) != QDialog::Accepted)
        return false;
    if (!m_document->print(m_printer))
        return false;
    // Set before the signal and accept(), because either may end the wait in display(), which
    // returns this value.
    m_printed = true;
    Q_EMIT printed();
    accept();
    return true;
}

} // namespace platform
