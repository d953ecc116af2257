/*
 * Runs the form that adds, changes or deletes one inventory item, with its photographs and notes
 * on two further tabs. The constructor builds the controls and binds them to the record in the
 * context's tables; init then opens the files, connects the two child lists and opens the window,
 * and kill closes the files again. What the user enters passes through takeAccepted, which checks
 * the date and looks pick-list texts up in their tables, opening the pick list when a text is not
 * found. Child procedures are reached by number through a table kept per context, whose entries a
 * caller may replace. The lists, the preview and the note text work on the records of those same
 * tables, so the order in which records are loaded and shown matters throughout.
 */
#include "inventory/UpdateLog.h"
#include "inventory/WindowLook.h"

#include "dictionary/Dictionary.h"
#include "inventory/PickLists.h"
#include "inventory/UpdateLogDataImages.h"
#include "inventory/UpdateLogDataNotes.h"
#include "platform/data/View.h"
#include "platform/image/ImageFit.h"
#include "platform/image/PictureDecoder.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/DayNumber.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Levels.h"
#include "platform/ui/BrowseList.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/KeyCodes.h"
#include "resources/Resources.h"
#include "shell/Globals.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

using dictionary::LogDataRecord;
using dictionary::TableId;
using platform::level::Benign;
using platform::level::Notify;
namespace request = platform::request;
namespace response = platform::response;

namespace {

// Serves as the window's object name, as the procedure name given to AppErrors and as the name of
// the history record.
const QString kProcedure = QStringLiteral("UpdateLog");
// The window carries a pointer back to its form under this property: build writes it and
// UpdateLogWindow::of reads it.
const char kFormProperty[] = "updateLogWindow";
// One picture formats the date, parses what is typed and sizes the entry, so the three cannot
// disagree.
const QString kDatePicture = QStringLiteral("@d17");
const QString kPricePicture = QStringLiteral("@n-14.2");
// Each filter text is given twice in init, to addFilter with the condition it stands for and to
// setFilter on the list; one constant keeps the two the same.
const QString kPhotoFilter = QStringLiteral("(LogI:log_id = Log:id)");
const QString kNoteFilter = QStringLiteral("(LogN:log_id = Log:id)");
// The price entry takes, and shows whole, the widest text the price picture prints for a value
// the field holds: "-999,999,999.99" is one character more than the picture's 14.
QString widestPrice() {
    // The most negative value is measured because its sign makes it the longer one: the same
    // digits without the minus take 14 characters.
    return platform::formatNumber(-platform::Decimal::MaxHundredths, platform::Decimal::Places,
                                  kPricePicture);
}

// The width in pixels at which an entry shows `text` without scrolling it.
int widthShowing(const QLineEdit& e, const QString& text) {
    // initFrom does not set lineWidth, so it is filled in from the style before the contents
    // rectangle is asked for. The option takes the entry's present size, and the difference
    // between that width and the inner one is what the frame uses up.
    QStyleOptionFrame frame;
    frame.initFrom(&e);
    frame.lineWidth = e.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, &e);
    const QRect inside = e.style()->subElementRect(QStyle::SE_LineEditContents, &frame, &e);
    // For example, a text 90 pixels wide in a frame that takes 4, with no text margins, needs 90 +
    // 4 + 4 + 1 = 99 pixels.
    const QMargins margins = e.textMargins();
    // QLineEdit keeps two pixels free on either side of its text, and one for the cursor.
    return e.fontMetrics().horizontalAdvance(text) + (e.width() - inside.width()) + margins.left() +
           margins.right() + 2 * 2 + 1;
}
constexpr int kActionMessageChars = 40;

// Kept once per context. The flag records that the default procedures were put in, so that a later
// call does not write them over a caller's replacement.
struct ChildrenState {
    bool filled = false;
    UpdateLogChildren children;
};

// The views of the two child lists, bound to the context's tables the first time the form runs on it.
struct ChildViews {
    // The two views are made together, which is why init tests only this one before making both.
    std::unique_ptr<platform::View> photos;
    std::unique_ptr<platform::View> notes;
};

// The ten history controls and the field each brings back (counted from 1).
struct HistoryControl {
    int control;
    int fieldNumber;
};
// The numbers start at 2; field 1 has no control here.
constexpr HistoryControl kHistory[] = {
    {updatelog::ctl::BuyDate, 2},     {updatelog::ctl::Type, 3},
    {updatelog::ctl::Make, 4},        {updatelog::ctl::Model, 5},
    {updatelog::ctl::Color, 6},       {updatelog::ctl::Caliber, 7},
    {updatelog::ctl::BoughtWhere, 8}, {updatelog::ctl::OwnerIdentifiers, 9},
    {updatelog::ctl::Serial, 10},     {updatelog::ctl::Price, 11},
};

// The five pick-list entries: the pick list that looks the text up, and whether the accept-all
// pass looks it up again.
struct Lookup {
    int control;
    // The number under which updateLogChildren holds the pick list, passed to runChild.
    int child;
    bool inAcceptAll;
    TableId table; // its one field is field 1 of the record, its one key the key looked in
    // Counted from 0, as record.field() takes it, unlike the field numbers of the history
    // controls.
    int itemField; // field index in the LogData record
};
// Model and BoughtWhere stay out of the accept-all pass: a text missing from their tables opens
// the pick list when that entry alone is accepted, but does not hold up the saving of the form.
constexpr Lookup kLookups[] = {
    {updatelog::ctl::Type, updatelog::child::BrowseType, true, TableId::Type, LogDataRecord::Fields::TYPE},
    {updatelog::ctl::Make, updatelog::child::BrowseMake, true, TableId::Make, LogDataRecord::Fields::MAKE},
    {updatelog::ctl::Model, updatelog::child::BrowseModel, false, TableId::Model,
     LogDataRecord::Fields::MODEL},
    {updatelog::ctl::Caliber, updatelog::child::BrowseCaliber, true, TableId::Caliber,
     LogDataRecord::Fields::CALIBER},
    {updatelog::ctl::BoughtWhere, updatelog::child::BrowseBoughtWhere, false, TableId::BoughtWhere,
     LogDataRecord::Fields::BOUGHTWHERE},
};

// Gives null for a control without a pick list. takeAccepted uses that as its test before it calls
// lookup, which takes the result as present.
const Lookup* lookupOf(int control) {
    for (const Lookup& l : kLookups)
        if (l.control == control)
            return &l;
    return nullptr;
}

// A number of up to nine places before the point and two after it, with thousands separators
// allowed where the shown value has them. Anything else cannot be typed.
class PriceValidator final : public QValidator {
public:
    using QValidator::QValidator;
    // Invalid refuses the keystroke, while Intermediate lets an unfinished text stand as long as
    // the user is typing. A text of the right shape that Decimal::parse cannot read is therefore
    // Intermediate.
    State validate(QString& input, int&) const override {
        // Every part of the shape is optional, so an empty text, a lone sign and "12." get past
        // this test on the way to a full number.
        static const QRegularExpression shape(QStringLiteral("^[+-]?[0-9,]*(\\.[0-9]{0,2})?$"));
        const QString t = input.trimmed();
        if (!shape.match(t).hasMatch())
            return Invalid;
        // Only digits before the point count towards the nine, not the sign or the commas:
        // "-999,999,999" counts nine and passes, "1234567890" counts ten and is refused.
        const QString whole = t.section(QLatin1Char('.'), 0, 0);
        int digits = 0;
        for (const QChar c : whole)
            digits += c.isDigit() ? 1 : 0;
        if (digits > 9)
            return Invalid;
        return platform::Decimal::parse(t) ? Acceptable : Intermediate;
    }
};

// A date as long as the short date format makes them (a two-digit day and month).
QString longestDate() {
    return platform::formatDate(platform::dayNumberFromDate(QDate(2000, 12, 28)), kDatePicture);
}

// The characters the date entry takes.
int dateChars() {
    // Ten characters hold a two-digit day and month, a four-digit year and two separators, so such
    // a date can be typed even where the short format is briefer.
    return std::max<int>(10, int(longestDate().size()));
}

} // namespace

// Returns a reference into the context's own storage: an entry that a caller overwrites stays in
// force there for the forms that follow. The defaults go in on the first call only, whether that
// comes from a caller or from runChild.
UpdateLogChildren& updateLogChildren(platform::ThreadContext& ctx) {
    ChildrenState& s = ctx.local<ChildrenState>();
    if (!s.filled) {
        s.filled = true;
        UpdateLogChildren& c = s.children;
        c[updatelog::child::BrowseType] = BrowseType;
        c[updatelog::child::BrowseMake] = BrowseMake;
        c[updatelog::child::BrowseModel] = BrowseModel;
        c[updatelog::child::BrowseCaliber] = BrowseCaliber;
        c[updatelog::child::BrowseBoughtWhere] = BrowseBoughtWhere;
        c[updatelog::child::Notes] = UpdateLogDataNotes;
        c[updatelog::child::Photos] = UpdateLogDataImages;
    }
    return s.children;
}

// Each call makes a new form and hands its ownership to runProcedure. What the form is to do is
// not an argument: init reads it from the context's ThreadRequest.
void UpdateLog(platform::ThreadContext& ctx) {
    platform::ui::WindowManager::runProcedure(std::make_unique<updatelog::UpdateLogWindow>(ctx));
}

namespace updatelog {

using namespace platform::ui;

// --- ChildBrowse

void ChildBrowse::takeNewSelection() {
    // The callback is empty until init sets it, so a selection before that passes without effect.
    if (onNewSelection)
        onNewSelection();
}

// --- UpdateLogWindow

UpdateLogWindow::UpdateLogWindow(platform::ThreadContext& ctx) : WindowManager(ctx) {
    // build registers the controls under the numbers by which bindFields then names them, so it
    // comes first.
    build();
    bindFields();
}

UpdateLogWindow::~UpdateLogWindow() = default;

UpdateLogWindow* UpdateLogWindow::of(QWidget* window) {
    // A window without the property yields an invalid QVariant and so a null pointer, which lets a
    // caller test whether a window is this form. The cast is right because build turned a pointer
    // of exactly this type into void*.
    return window ? static_cast<UpdateLogWindow*>(window->property(kFormProperty).value<void*>()) : nullptr;
}

void UpdateLogWindow::build() {
    QWidget* w = window();
    w->setObjectName(kProcedure);
    w->setProperty(kFormProperty, QVariant::fromValue(static_cast<void*>(this)));
    w->setWindowTitle(QStringLiteral("Inventory List Entry"));
    w->setWindowIcon(kestrovaIcon(QStringLiteral("icons\\delivery-list.ico")));
    w->setFont(inventoryWindowFont());
    // The units come from the window's font, so the font must be set before this line; sizes
    // worked out with them follow the font.
    const DialogUnits du(w->font());

    // The controls are made in window order, each on the page it stands on, so that the window's
    // translation meets them in that order; the layouts below put them in their rows.
    auto* tabs = new QTabWidget(w);
    tabs->setUsesScrollButtons(false);
    addControl(ctl::CurrentTab, tabs, QStringLiteral("?CURRENTTAB"));

    // General
    auto* general = new QWidget;
    // The page joins the window before its entries are made, so that they take over the window's
    // font and the widths measured below are those of the font really used.
    tabs->addTab(general, kestrovaIcon(QStringLiteral("Icons\\delivery-list.ico")),
                 QStringLiteral("General"));
    addControl(ctl::Tab1, general, QStringLiteral("?TAB1"));
    // Makes a prompt on the General page and registers it at once, so the order of these calls is
    // the window order.
    const auto prompt = [&](int number, const char* name, const char* text) {
        auto* label = new QLabel(QString::fromUtf8(text), general);
        addControl(number, label, QString::fromLatin1(name));
        return label;
    };
    // The character count limits what can be typed and has no bearing on the width, which is given
    // apart in dialog units. The date and price entries may be widened after they are made.
    const auto entry = [&](int number, const char* name, const char* tip, int chars, int widthDu) {
        auto* e = new QLineEdit(general);
        e->setMaxLength(chars);
        e->setToolTip(QString::fromUtf8(tip));
        e->setFixedWidth(du.x(widthDu));
        addControl(number, e, QString::fromLatin1(name));
        return e;
    };
    QLabel* datePrompt = prompt(ctl::BuyDatePrompt, "?LOG:BUYDATE:PROMPT", "Date of Purchase:");
    QLineEdit* date = entry(ctl::BuyDate, "?LOG:BUYDATE", "Enter purchase date", dateChars(), 52);
    // A short date with the month's name takes more room than the 52 units some fonts give.
    date->setFixedWidth(
        std::max(date->width(), date->fontMetrics().horizontalAdvance(longestDate()) + du.x(14)));
    QPushButton* calendar = iconButton(general, QStringLiteral("Icons\\calendar2.ico"),
                                       QStringLiteral("Calendar"), du.size(18, 14));
    addControl(ctl::Calendar, calendar, QStringLiteral("?CALENDAR"));
    QLabel* typePrompt = prompt(ctl::TypePrompt, "?TYP:TYPE:PROMPT", "Type:");
    QLineEdit* type = entry(ctl::Type, "?LOG:TYPE", "Enter Item type", 80, 249);
    QLabel* makePrompt = prompt(ctl::MakePrompt, "?TYP:TYPE:PROMPT:3", "Make / Manufacturer:");
    QLineEdit* make = entry(ctl::Make, "?LOG:MAKE", "Enter Maker / Manufacturer", 80, 249);
    QLabel* modelPrompt = prompt(ctl::ModelPrompt, "?TYP:TYPE:PROMPT:2", "Model:");
    QLineEdit* model = entry(ctl::Model, "?LOG:MODEL", "Enter Model", 80, 249);
    QLineEdit* color = entry(ctl::Color, "?LOG:COLOR", "Enter the color", 40, 249);
    QLabel* storePrompt = prompt(ctl::StorePrompt, "?TYP:TYPE:PROMPT:4", "Store Purchased:");
    QLineEdit* caliber = entry(ctl::Caliber, "?LOG:CALIBER", "Enter size or caliber", 60, 249);
    QLineEdit* store = entry(ctl::BoughtWhere, "?LOG:BOUGHTWHERE", "Enter where purchased", 80, 249);
    QLineEdit* owner = entry(ctl::OwnerIdentifiers, "?LOG:OWNERAPPLIEDINDENTIFIERS",
                             "Enter the marks or identifiers you applied to the item", 100, 249);
    QLabel* serialPrompt = prompt(ctl::SerialPrompt, "?LOG:SERIAL_:PROMPT", "Serial# / ID# / VIN#:");
    QLineEdit* serial = entry(ctl::Serial, "?LOG:SERIAL", "Enter serial number", 20, 249);
    QLabel* pricePrompt = prompt(ctl::PricePrompt, "?LOG:PRICE_:PROMPT", "Purchase Price:");
    QLineEdit* price = entry(ctl::Price, "?LOG:PRICE", "Enter Purchase Price", int(widestPrice().size()), 72);
    // The larger of the two widths is taken, so the entry keeps its 72 units unless the font needs
    // more for the widest price.
    price->setFixedWidth(std::max(price->width(), widthShowing(*price, widestPrice())));
    // The entry is the validator's parent and deletes it along with itself.
    price->setValidator(new PriceValidator(price));
    price->setAlignment(Qt::AlignRight);
    QLabel* colorPrompt = prompt(ctl::ColorPrompt, "?TYP:TYPE:PROMPT:5", "Color:");
    QLabel* caliberPrompt = prompt(ctl::CaliberPrompt, "?TYP:TYPE:PROMPT:6", "Size / Caliber:");
    QLabel* ownerPrompt = prompt(ctl::OwnerPrompt, "?TYP:TYPE:PROMPT:7", "Owner App. Identifier:");

    // Each prompt stands on the row of the entry it names.
    const std::pair<QLabel*, QWidget*> rows[] = {
        {datePrompt, date},     {typePrompt, type},       {makePrompt, make},   {modelPrompt, model},
        {colorPrompt, color},   {caliberPrompt, caliber}, {storePrompt, store}, {ownerPrompt, owner},
        {serialPrompt, serial}, {pricePrompt, price},
    };
    auto* grid = new QGridLayout(general);
    grid->setContentsMargins(du.x(7), du.y(6), du.x(7), du.y(4));
    grid->setHorizontalSpacing(du.x(4));
    grid->setVerticalSpacing(du.y(3));
    grid->setColumnMinimumWidth(0, du.x(73));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        rows[i].first->setBuddy(rows[i].second);
        grid->addWidget(rows[i].first, i, 0, Qt::AlignLeft | Qt::AlignVCenter);
        // The date shares its cell with the calendar button, so both go into a line of their own,
        // and the stretch behind them keeps them at the left.
        if (rows[i].second == date) {
            auto* line = new QHBoxLayout;
            line->setSpacing(du.x(2));
            line->addWidget(date);
            line->addWidget(calendar);
            line->addStretch();
            grid->addLayout(line, i, 1);
        } else {
            grid->addWidget(rows[i].second, i, 1, Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    grid->setColumnStretch(1, 1);
    // The ten rows have the indexes 0 to 9; the empty row 10 takes up spare height, so that the
    // entries stay together at the top.
    grid->setRowStretch(int(std::size(rows)), 1);
    // The Tab key follows the rows, the calendar after the date.
    QWidget* chain[] = {date, calendar, type, make, model, color, caliber, store, owner, serial, price};
    // Each call puts the second widget directly behind the first, so the pairs have to be set from
    // front to back for the chain to hold.
    for (std::size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);

    const QSize listButton = du.size(22, 16);
    const auto childList = [&](QWidget* page, int number, const char* name, const QString& format) {
        auto* list = new BrowseList(page);
        list->setFormat(format);
        list->setFixedSize(du.size(150, 148));
        addControl(number, list, QString::fromLatin1(name));
        return list;
    };
    // The stretch at both ends centres the three buttons under their list.
    const auto buttonRow = [&](QPushButton* insert, QPushButton* change, QPushButton* remove) {
        auto* row = new QHBoxLayout;
        row->setSpacing(du.x(4));
        row->addStretch();
        row->addWidget(insert);
        row->addWidget(change);
        row->addWidget(remove);
        row->addStretch();
        return row;
    };

    // Images
    auto* images = new QWidget;
    tabs->addTab(images, kestrovaIcon(QStringLiteral("Icons\\attach.ico")), QStringLiteral("Images"));
    addControl(ctl::Tab2, images, QStringLiteral("?TAB2"));
    BrowseList* photoList = childList(images, ctl::PhotoList, "?LIST",
                                      QStringLiteral("159L(2)|M~Image File Name~S(255)@s255@"
                                                     "0R(2)|M~~@n-14@0R(2)|M~~@n-14@"));
    // The two number columns stand for LOG_ID and ID, which init adds as fields behind the file
    // name. They are hidden, not left out, so that columns and fields keep the same order.
    photoList->setColumnHidden(1, true);
    photoList->setColumnHidden(2, true);
    QPushButton* photoInsert = iconButton(images, QStringLiteral("insert.ico"), QString(), listButton);
    addControl(ctl::PhotoInsert, photoInsert, QStringLiteral("?INSERT:2"));
    QPushButton* photoChange = iconButton(images, QStringLiteral("change.ico"), QString(), listButton);
    addControl(ctl::PhotoChange, photoChange, QStringLiteral("?CHANGE:2"));
    QPushButton* photoDelete = iconButton(images, QStringLiteral("delete.ico"), QString(), listButton);
    addControl(ctl::PhotoDelete, photoDelete, QStringLiteral("?DELETE:2"));
    // The preview stands at the top left of its frame, at the size the photograph is given.
    auto* frame = new QWidget(images);
    frame->setFixedSize(du.size(PreviewWidth, PreviewHeight));
    // The label stands in no layout, and its frame has a fixed size. showPreview can thus fit the
    // label to each picture without moving the rest of the tab.
    m_image = new QLabel(frame);
    m_image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_image->move(0, 0);
    // Stays hidden until showPreview has a picture for it.
    m_image->hide();
    addControl(ctl::Image, m_image, QStringLiteral("?IMAGE1"));
    {
        auto* row = new QHBoxLayout(images);
        row->setContentsMargins(du.x(6), du.y(4), du.x(6), du.y(4));
        row->setSpacing(du.x(4));
        auto* left = new QVBoxLayout;
        left->setSpacing(du.y(3));
        left->addWidget(photoList);
        left->addLayout(buttonRow(photoInsert, photoChange, photoDelete));
        left->addStretch();
        row->addLayout(left);
        row->addWidget(frame, 0, Qt::AlignTop);
        row->addStretch();
    }

    // Notes
    auto* notes = new QWidget;
    tabs->addTab(notes, kestrovaIcon(QStringLiteral("notes")), QStringLiteral("Notes"));
    addControl(ctl::Tab3, notes, QStringLiteral("?TAB3"));
    BrowseList* noteList = childList(notes, ctl::NoteList, "?LIST:2",
                                     QStringLiteral("100L(2)|M~Note~S(255)@s255@0R(2)|M~~@n-14@"));
    // The second column stands for the note's ID, the second field that init adds to this list.
    noteList->setColumnHidden(1, true);
    auto* noteText = new QPlainTextEdit(notes);
    // Matches the binding in bindFields, which has no setter for this control.
    noteText->setReadOnly(true);
    noteText->setFixedSize(du.size(195, 137));
    addControl(ctl::NoteText, noteText, QStringLiteral("?LOGN:NOTE"));
    QPushButton* noteInsert =
        iconButton(notes, QStringLiteral("insert.ico"), QStringLiteral("Insert a Record"), listButton);
    addControl(ctl::NoteInsert, noteInsert, QStringLiteral("?INSERT"));
    QPushButton* noteChange =
        iconButton(notes, QStringLiteral("change.ico"), QStringLiteral("Change the Record"), listButton);
    addControl(ctl::NoteChange, noteChange, QStringLiteral("?CHANGE"));
    QPushButton* noteDelete =
        iconButton(notes, QStringLiteral("delete.ico"), QStringLiteral("Delete the Record"), listButton);
    addControl(ctl::NoteDelete, noteDelete, QStringLiteral("?DELETE"));
    auto* noteLabel = new QLabel(QStringLiteral("Full note of selected record:"), notes);
    addControl(ctl::NoteLabel, noteLabel, QStringLiteral("?STRING2"));
    {
        auto* row = new QHBoxLayout(notes);
        row->setContentsMargins(du.x(6), du.y(4), du.x(6), du.y(4));
        row->setSpacing(du.x(4));
        auto* left = new QVBoxLayout;
        left->setSpacing(du.y(3));
        left->addWidget(noteList);
        left->addLayout(buttonRow(noteInsert, noteChange, noteDelete));
        left->addStretch();
        row->addLayout(left);
        auto* right = new QVBoxLayout;
        right->setSpacing(du.y(2));
        right->addWidget(noteLabel);
        right->addWidget(noteText);
        right->addStretch();
        row->addLayout(right);
        row->addStretch();
    }

    QPushButton* ok = iconButton(w, QStringLiteral("OK.ICO"),
                                 QStringLiteral("Accept data and close the window"), du.size(22, 22));
    addControl(ctl::Ok, ok, QStringLiteral("?OK"));
    QPushButton* cancel =
        iconButton(w, QStringLiteral("close.ICO"), QStringLiteral("Cancel operation"), du.size(22, 22));
    addControl(ctl::Cancel, cancel, QStringLiteral("?CANCEL"));
    // Continues the chain of the General page from its last entry to the two buttons below the
    // tabs.
    QWidget::setTabOrder(price, ok);
    QWidget::setTabOrder(ok, cancel);

    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(du.x(3), du.y(4), du.x(3), du.y(2));
    layout->setSpacing(du.y(3));
    layout->addWidget(tabs, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addStretch();
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    setInitialSize(371, 221);
}

// Ties each entry to its field by a getter for the text to show and a setter for the text typed.
// The functions hold references into the context's tables, so these must outlive the form.
void UpdateLogWindow::bindFields() {
    dictionary::Tables& t = dictionary::tables(context());
    LogDataRecord& r = t.LogData.record;
    bind(
        ctl::BuyDate, [&r] { return platform::formatDate(r.BUYDATE, kDatePicture); },
        [&r](const QVariant& v) {
            // A text that is not a date leaves the date as it was; the entry refuses it.
            const int day = platform::parseDate(v.toString(), kDatePicture);
            // parseDate reports failure with a negative number; checkDate makes the same test on
            // the entry's text to raise its message.
            if (day >= 0)
                r.BUYDATE = day;
        });
    // The field is captured by reference, so the control shows what the record holds at the time
    // it is displayed, not what it held when it was bound.
    const auto bindText = [this](int control, platform::Field& field) {
        bind(
            control, [&field] { return field.value(); }, [&field](const QVariant& v) { field.setValue(v); });
    };
    bindText(ctl::Type, r.TYPE);
    bindText(ctl::Make, r.MAKE);
    bindText(ctl::Model, r.MODEL);
    bindText(ctl::Color, r.COLOR);
    bindText(ctl::Caliber, r.CALIBER);
    bindText(ctl::BoughtWhere, r.BOUGHTWHERE);
    bindText(ctl::OwnerIdentifiers, r.OWNERAPPLIEDINDENTIFIERS);
    bindText(ctl::Serial, r.SERIAL);
    // The price is handed to the formatter as whole hundredths with two places: 123450 stands for
    // 1,234.50.
    bind(
        ctl::Price, [&r] { return platform::formatNumber(r.PRICE.get().hundredths(), 2, kPricePicture); },
        [&r](const QVariant& v) {
            // Unlike the date, a price that cannot be read does not keep its old value: a default
            // Decimal is stored in its place.
            const auto value = platform::Decimal::parse(v.toString());
            r.PRICE = value ? *value : platform::Decimal();
        });
    // What the note list loads; nothing typed there is ever stored.
    dictionary::LogDataNotesRecord& note = t.LogDataNotes.record;
    bind(ctl::NoteText, [&note] { return note.NOTE.value(); }, {});
}

// Prepares the form in a fixed order: name and request, files, the record the request asks for,
// child lists, window, and last the sort orders and fields of the lists. Benign means the form is
// ready to be used; any other result means it must not run.
int UpdateLogWindow::init() {
    platform::ThreadContext& ctx = context();
    dictionary::Tables& t = dictionary::tables(ctx);
    // Set before the base class starts, so that an error raised there is reported under this
    // procedure. The flag tells kill that there is a name to take off again, even if init stops
    // early.
    AppErrors.setProcedureName(kProcedure);
    m_namePushed = true;
    REQUEST = ctx.ThreadRequest;
    if (const int level = WindowManager::init())
        return level;
    // The prompt of the date: the focus starts in the date entry and comes back there after a
    // failed save.
    FIRSTFIELD = ctl::BuyDatePrompt;
    VCRREQUEST = &ctx.ThreadVCRRequest;
    ERRORS = &AppErrors;
    // The request has been copied to REQUEST above. Clearing it here keeps the next procedure on
    // this context from taking it for its own, and the cleared response keeps an earlier result
    // from being read as this form's.
    ctx.ThreadRequest = 0;
    ctx.ThreadResponse = 0;
    TRANSLATOR = &AppTranslator;
    HISTORYKEY = platform::ui::key::CtrlH;
    setHistoryRecord(kProcedure);
    for (const HistoryControl& h : kHistory)
        addHistoryField(h.control, h.fieldNumber);
    // The form owns this object, because PRIMARY below is given only a plain pointer to it.
    m_file = std::make_unique<RelationFormFile>(*t.Relate_LogData);
    addButtonAction(ctl::Cancel, response::Cancelled);

    // lookup fetches from the pick tables, so they are opened along with the item's own file. kill
    // closes the same seven; a file added here needs its close there.
    t.Relate_BoughtWhere->open();
    t.Relate_Caliber->open();
    t.Relate_Color->open();
    t.Relate_LogData->setOpenRelated();
    t.Relate_LogData->open();
    t.Relate_Make->open();
    t.Relate_Model->open();
    t.Relate_Type->open();
    FILESOPENED = true;
    PRIMARY = m_file.get();

    CHANGEACTION = action::WriteClose;
    CANCELACTION = action::Confirm;
    OKCONTROL = ctl::Ok;
    // The files must be open by now, since a delete is carried out in this call. FILESOPENED is
    // already set, so kill closes them when init stops here too.
    if (primeRequest() != Benign)
        return Notify; // a delete was carried out (or declined) here; the window never opens

    // The views belong to the context and are used again by later forms on it; the sources made
    // from them below belong to this form.
    ChildViews& views = ctx.local<ChildViews>();
    if (!views.photos) {
        views.photos = std::make_unique<platform::View>(t.LogDataImages);
        views.photos->setBlobs(false); // the list shows names; the preview reads its photograph itself
        views.notes = std::make_unique<platform::View>(t.LogDataNotes);
    }
    m_photoSource = std::make_unique<ViewBrowseSource>(*views.photos, *t.Access_LogDataImages);
    // The condition is a function rather than a fixed value: it reads the item's ID from the
    // record when it is called, so after a change of number a reset of the list is enough to
    // select the right rows.
    m_photoSource->addFilter(kPhotoFilter, [&t] {
        return platform::Filter::fieldEquals(dictionary::LogDataImagesRecord::Fields::LOG_ID,
                                             t.LogData.record.ID.get());
    });
    m_noteSource = std::make_unique<ViewBrowseSource>(*views.notes, *t.Access_LogDataNotes);
    m_noteSource->addFilter(kNoteFilter, [&t] {
        return platform::Filter::fieldEquals(dictionary::LogDataNotesRecord::Fields::LOG_ID,
                                             t.LogData.record.ID.get());
    });
    // EDITVIAPOPUP is taken back for the note list at the end of init.
    for (ChildBrowse* b : {&m_photos, &m_notes}) {
        b->USEPOPUP = true;
        b->EDITVIAPOPUP = true;
        b->USEWAITCURSOR = true;
    }
    m_photos.init(ctl::PhotoList, *m_photoSource, *this);
    m_photos.InsertControl = ctl::PhotoInsert;
    m_photos.ChangeControl = ctl::PhotoChange;
    m_photos.DeleteControl = ctl::PhotoDelete;
    // The callback holds the form's address, which is sound because the list is a member of the
    // form.
    m_photos.onNewSelection = [this] { showPreview(); };
    m_notes.init(ctl::NoteList, *m_noteSource, *this);
    m_notes.InsertControl = ctl::NoteInsert;
    m_notes.ChangeControl = ctl::NoteChange;
    m_notes.DeleteControl = ctl::NoteDelete;
    m_notes.onNewSelection = [this] { showNote(); };

    open();

    // An item has a few photographs and notes: each list reads them all.
    m_photos.setPopupTranslator(&AppTranslator);
    m_photos.setFileLoaded(true);
    m_photos.addSortOrder(QStringLiteral("LOGI:LOGI_PK"), {{QStringLiteral("LOGI:ID")}});
    m_photos.setFilter(kPhotoFilter);
    // The fields follow the columns of the list's format: the name first, then the two hidden
    // numbers.
    m_photos.addField(QStringLiteral("LOGI:FILENAME"));
    m_photos.addField(QStringLiteral("LOGI:LOG_ID"));
    m_photos.addField(QStringLiteral("LOGI:ID"));
    m_notes.setPopupTranslator(&AppTranslator);
    m_notes.setFileLoaded(true);
    m_notes.addSortOrder(QStringLiteral("LOGN:LOGN_PK"), {{QStringLiteral("LOGN:ID")}});
    m_notes.setFilter(kNoteFilter);
    m_notes.addField(QStringLiteral("LOGN:NOTE"));
    m_notes.addField(QStringLiteral("LOGN:ID"));
    // These are the numbers with which runChild finds the form for a photograph or a note in
    // updateLogChildren.
    m_photos.AskProcedure = child::Photos;
    m_notes.AskProcedure = child::Notes;
    // The note list takes no keys and offers no menu items of its own: insert and delete through
    // its buttons only, change through its button or a double-click.
    m_notes.EDITVIAPOPUP = false;
    setAlerts();
    return Benign;
}

void UpdateLogWindow::primeNewRecord() {
    // Only the purchase date gets a starting value here. It comes from the platform's clock, as
    // does the example date in the message of checkDate.
    dictionary::tables(context()).LogData.record.BUYDATE = platform::clock().today();
}

void UpdateLogWindow::ask() {
    applyTitleByRequest(m_actionMessage);
    // Cut only after applyTitleByRequest has had the message, and before the base class runs the
    // window.
    m_actionMessage.truncate(kActionMessageChars);
    WindowManager::ask();
}

int UpdateLogWindow::takeAccepted() {
    // The base class goes first, so that the bindings have carried the typed text into the record,
    // where lookup reads it. A failed date check or lookup then replaces the base's level with
    // Notify; otherwise that level is passed on unchanged.
    const int level = WindowManager::takeAccepted();
    const int control = accepted();
    if (control == ctl::Calendar) {
        chooseDate();
    } else if (control == ctl::BuyDate) {
        if (checkDate() != Benign)
            return Notify;
    } else if (lookupOf(control)) {
        if (lookup(control) != Benign)
            return Notify;
    }
    return level;
}

// Runs the procedure held under this number and returns its response. The base version is called
// first, but its result is not used.
int UpdateLogWindow::runChild(int procedure, int request) {
    WindowManager::runChild(procedure, request);
    UpdateLogChildren& children = updateLogChildren(context());
    // A number without a procedure counts as cancelled, so lookup treats it like a pick list left
    // without a choice.
    if (!children.has(procedure))
        return response::Cancelled;
    // A copy: the procedure may be replaced while it runs.
    const platform::ThreadContext::Procedure p = children[procedure];
    dictionary::LogDataRecord& item = dictionary::tables(context()).LogData.record;
    // Kept for the comparison after the call. If the item was 17 before and is 18 afterwards, the
    // filters, which read the number from the record, must be run again to list the rows of 18.
    const int number = item.ID.get();
    const int response = callProcedure(p, request);
    // The child's write found the item's reserved number taken and gave the item a new one: both
    // lists follow the item to it.
    if (item.ID.get() != number) {
        m_photos.reset(true);
        m_notes.reset(true);
    }
    return response;
}

// Checks a pick-list text against its table. If "Camera" is in the table, it stands as typed; if
// not, the pick list opens, and choosing "Cameras" there puts that into the item. Benign means the
// entry may be left, Notify that nothing was chosen. The control must be one of kLookups.
int UpdateLogWindow::lookup(int control) {
    const Lookup& l = *lookupOf(control);
    if (!l.inAcceptAll && acceptingAll()) {
        reset();
        return Benign;
    }
    dictionary::Tables& t = dictionary::tables(context());
    platform::Field& item = t.LogData.record.field(l.itemField);
    // An entry left empty, or holding only spaces, needs no match and opens no pick list.
    if (item.text().trimmed().isEmpty()) {
        reset();
        return Benign;
    }
    // The pick table's record serves twice: the typed text goes into its key field for the fetch,
    // and after the pick list has run the same field gives the chosen text.
    platform::Field& pick = t.table(l.table).rec().field(0);
    pick.setValue(item.value());
    platform::FileManager* file = t.access(l.table);
    // Without a file manager the text counts as not found, and the pick list opens.
    if (file && file->tryFetch(0) == Benign) {
        reset(); // the text stays as it was typed
        return Benign;
    }
    if (runChild(l.child, request::Select) == response::Completed) {
        // The choice goes into the record only, so the entry has to be displayed again to show it.
        item.setValue(pick.value());
        display(control);
        reset();
        return Benign;
    }
    // The unmatched text stays in the item; the focus goes back to the entry, where the user can
    // correct it or try again.
    select(control);
    return Notify;
}

// Tests the text in the entry rather than the record, because the setter keeps the old date when a
// text does not parse and the record would look right. Without an entry to read, the check passes.
int UpdateLogWindow::checkDate() {
    auto* entry = controlAs<QLineEdit>(ctl::BuyDate);
    if (!entry || platform::parseDate(entry->text(), kDatePicture) >= 0)
        return Benign;
    platform::MessageRequest m;
    m.title = QStringLiteral("Invalid Date");
    // Both values are filled in by a single arg call, so a "%2" typed by the user is shown as
    // typed and not taken for the second place marker.
    m.text = platform::messageText(
        QStringLiteral(
            "\"%1\" is not a date.|Enter the date of purchase as the day, month and year, like %2.")
            .arg(entry->text().trimmed(), platform::formatDate(platform::clock().today(), kDatePicture)));
    m.icon = platform::MessageIcon::Exclamation;
    m.buttons = platform::button::Ok;
    m.defaultButton = platform::button::Ok;
    platform::dialogs().message(m);
    display(ctl::BuyDate); // the previous date again
    select(ctl::BuyDate);
    return Notify;
}

// The calendar is given the item's present date. When it returns no day, the record and the entry
// stay as they were; the reset follows in both cases.
void UpdateLogWindow::chooseDate() {
    LogDataRecord& r = dictionary::tables(context()).LogData.record;
    if (const auto day = platform::dialogs().calendar(QStringLiteral("Select a Date"), r.BUYDATE)) {
        r.BUYDATE = *day;
        display(ctl::BuyDate);
    }
    reset(true);
}

// Shows the photograph of the highlighted row. Every step that fails, from a missing row to a
// picture that cannot be decoded, ends in the same hide, so that the picture of an earlier row
// does not stay beside the new one.
void UpdateLogWindow::showPreview() {
    const auto hide = [this] {
        m_image->hide();
        m_image->clear();
        m_previewSize = {};
    };
    if (m_photos.highlighted() < 0)
        return hide();
    dictionary::Tables& t = dictionary::tables(context());
    // The list reads no bytes: the photograph's whole row is read again by its key.
    if (t.Access_LogDataImages->tryFetch(dictionary::LogDataImagesKeys::LOGI_PK) != Benign ||
        t.LogDataImages.record.IMG.length() <= 0)
        return hide();
    const QByteArray bytes = t.LogDataImages.record.IMG.bytes();
    // The header is read before the picture is decoded: its size is needed for the fit, and bytes
    // without a valid header go no further.
    const platform::PictureHeader header = platform::readPictureHeader(bytes);
    if (!header.isValid())
        return hide();
    // The fit and the shown size are both in pixels: the frame's in pixels, the picture's own, and a
    // picture that already fits shown pixel for pixel.
    const QSize frame = DialogUnits(*window()).size(PreviewWidth, PreviewHeight);
    const QSize fitted =
        platform::fitInside(header.size.width(), header.size.height(), frame.width(), frame.height());
    const QImage picture = platform::decodePicture(bytes, fitted);
    if (picture.isNull())
        return hide();
    // Recorded only once the picture has been decoded, so an empty size means that no photograph
    // is shown.
    m_previewSize = fitted;
    m_image->setFixedSize(fitted);
    m_image->setPixmap(QPixmap::fromImage(picture));
    m_image->show();
}

void UpdateLogWindow::showNote() {
    // With no row highlighted, the record may still hold the note shown last; it is emptied so
    // that the text box does not go on showing it.
    if (m_notes.highlighted() < 0)
        dictionary::tables(context()).LogDataNotes.record.NOTE.clear();
    display(ctl::NoteText);
}

// Undoes what init did. Each part is guarded by its own flag, which is cleared afterwards, so kill
// can follow an init that stopped halfway and can be called again. When the base class returns a
// level other than zero, nothing further is done here.
int UpdateLogWindow::kill() {
    if (const int level = WindowManager::kill())
        return level;
    if (FILESOPENED) {
        dictionary::Tables& t = dictionary::tables(context());
        t.Relate_BoughtWhere->close();
        t.Relate_Caliber->close();
        t.Relate_Color->close();
        t.Relate_LogData->close();
        t.Relate_Make->close();
        t.Relate_Model->close();
        t.Relate_Type->close();
        FILESOPENED = false;
    }
    // The name is taken off last, so that an error while the files are closing is still reported
    // under this procedure.
    if (m_namePushed) {
        AppErrors.popProcedureName();
        m_namePushed = false;
    }
    return Benign;
}

} // namespace updatelog
