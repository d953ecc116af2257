#include "inventory/UpdateLogDataImages.h"
#include "inventory/WindowLook.h"

#include "dictionary/Dictionary.h"
#include "inventory/PhotoFiles.h"
#include "platform/data/View.h"
#include "platform/image/ImageControl.h"
#include "platform/image/ImageDialogs.h"
#include "platform/image/ImageFit.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Levels.h"
#include "platform/runtime/ThreadContext.h"
#include "platform/ui/DataAdapters.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/WindowManager.h"
#include "resources/Resources.h"
#include "shell/Globals.h"
#include "shell/OpenFailureNotice.h"
#include "shell/ShellExecuteHelper.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

namespace {

using platform::ThreadContext;
namespace level = platform::level;
namespace request = platform::request;
namespace response = platform::response;

const QString kProcedure = QStringLiteral("UpdateLogDataImages");

// The window's controls by number.
namespace ctl {
constexpr int Prompt = 1;
constexpr int FileName = 2;
constexpr int LookupFile = 3;
constexpr int ClearImage = 4;
constexpr int Ok = 5;
constexpr int ImageCtrl = 6;
constexpr int OpenView = 7;
constexpr int AdjustToWindow = 8;
constexpr int AdjustTo100 = 9;
constexpr int Cancel = 10;
} // namespace ctl

// Sizes in dialog units: the window, its margins, the buttons of the first line and of the last.
constexpr int kWindowWidthDu = 353;
constexpr int kWindowHeightDu = 239;
constexpr int kMarginDu = 3;
constexpr int kButtonDu = 22;

// The open-file dialog of ?LOOKUPFILE.
const QString kSelectTitle = QStringLiteral("Select a Image file...");
const QString kSelectFilter = QStringLiteral("All Image Files") + QLatin1Char('|') +
                              QStringLiteral("*.jpg;*.png;*.gif;*.tif;*.tiff;*.bmp;*.dib;*.wma");

// The file name that a chosen path is stored under: its last component, extension kept, trailing
// blanks ignored. Both separators end a folder, so that "C:\Pictures\photo.jpg" and
// "/tmp/x/photo.jpg" are both stored as "photo.jpg".
QString fileNamePart(const QString& path) {
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == QLatin1Char(' '))
        --end;
    const QString trimmed = path.left(end);
    const qsizetype cut =
        std::max(trimmed.lastIndexOf(QLatin1Char('\\')), trimmed.lastIndexOf(QLatin1Char('/')));
    return trimmed.mid(cut + 1);
}

// The photo form's image control: a plain right-button release over the picture asks for the
// picture's popup menu.
class PhotoImageControl final : public platform::ImageControl {
public:
    std::function<void(const platform::ImageMouseRelease&)> onPlainRightClick;

protected:
    void onMouseReleased(const platform::ImageMouseRelease& release) override {
        ImageControl::onMouseReleased(release);
        if (release.isPlainRightClick() && onPlainRightClick)
            onPlainRightClick(release);
    }
};

// What a change needs to give the row its photograph back. Each form keeps its own copy: two forms
// open for change on two threads would otherwise undo each other's photograph from one shared row.
struct ScratchCopy {
    bool taken = false;
    QString fileName;
    QByteArray bytes;
};

class PhotoForm final : public platform::ui::WindowManager {
public:
    explicit PhotoForm(ThreadContext& ctx);

    int init() override;
    int kill() override;
    void ask() override;
    void primeNewRecord() override;
    int takeAccepted() override;
    int takeWindowEvent() override;

private:
    dictionary::LogDataImagesRecord& photo() const { return m_t.LogDataImages.record; }
    // Reads the photo row again by LOGI:LOGI_PK, so that the buffer holds it as stored.
    int readPhotoRow();
    int writePhotoRow();
    // Puts the stored photograph into the image control through its temporary file.
    bool loadStoredPicture();
    void ShowPhoto();

    void takeScratchCopy();
    void writeScratchRow();
    void undoChange();

    QString askImageFile();
    void lookupFile();
    void clearImage();
    void openView();
    void adjustTo100();
    void imagePopup(const platform::ImageMouseRelease& release);

    dictionary::Tables& m_t;
    QString m_actionMessage;
    QString m_chosenFile;
    bool OkPressed = false;
    std::unique_ptr<PhotoImageControl> m_imageOwner; // until the control is attached to its region
    PhotoImageControl* m_image = nullptr;
    platform::ImageDialogs m_dialogs;
    std::unique_ptr<platform::ui::PopupMenu> m_popup;
    std::unique_ptr<platform::ui::RelationFormFile> m_primary;
    ScratchCopy m_scratch;
    bool m_rowWritten = false; // this run wrote the photo row at once
    bool m_killed = false;
};

QPushButton* makeButton(QWidget* parent, const QString& text, const QString& tip, const QString& icon,
                        QSize size, QSize iconSize) {
    auto* b = new QPushButton(text, parent);
    b->setToolTip(tip);
    b->setIcon(kestrovaIcon(icon));
    b->setIconSize(iconSize);
    b->setAutoDefault(false);
    if (text.isEmpty())
        b->setFixedSize(size);
    else
        b->setMinimumHeight(size.height());
    return b;
}

PhotoForm::PhotoForm(ThreadContext& ctx)
    : WindowManager(ctx), m_t(dictionary::tables(ctx)), m_imageOwner(std::make_unique<PhotoImageControl>()),
      m_image(m_imageOwner.get()) {
    QWidget* w = window();
    w->setObjectName(kProcedure);
    w->setWindowTitle(QStringLiteral("Log Data Image"));
    w->setWindowIcon(kestrovaIcon(QStringLiteral("Icons\\delivery-list.ico")));
    w->setFont(inventoryWindowFont());

    const platform::ui::DialogUnits du(*w);
    const QSize button = du.size(kButtonDu, kButtonDu);
    const int iconSide = qBound(16, button.height() * 2 / 3, 32) & ~1;
    const QSize icon(iconSide, iconSide);

    auto* prompt = new QLabel(QStringLiteral("File Name:"), w);
    auto* fileName = new QLineEdit(w);
    fileName->setMaxLength(256);
    // Filled only from the file dialog and by "Delete Photo"; a typed name would name no bytes.
    fileName->setReadOnly(true);
    prompt->setBuddy(fileName);
    auto* lookup = makeButton(w, {}, QStringLiteral("Load a Image file"),
                              QStringLiteral("Icons\\camera_2.ico"), button, icon);
    auto* clear =
        makeButton(w, {}, QStringLiteral("Delete Photo"), QStringLiteral("ico\\camera_3.ico"), button, icon);
    auto* region = new QWidget(w);
    auto* ok = makeButton(w, {}, QStringLiteral("Accept data and close the window"), QStringLiteral("OK.ICO"),
                          button, icon);
    auto* openView =
        makeButton(w, QStringLiteral("Open/View Image"), QStringLiteral("Open / View Photo with default App"),
                   QStringLiteral("Icons\\picture.ico"), button, icon);
    auto* fit = makeButton(w, QStringLiteral("Fit to Window"), QStringLiteral("Fit Image to Window"),
                           QStringLiteral("Icons\\picture-crop.ico"), button, icon);
    auto* full = makeButton(w, QStringLiteral("Fit Full Image"), QStringLiteral("Fit Image to Window"),
                            QStringLiteral("Icons\\picture-scale.ico"), button, icon);
    auto* cancel =
        makeButton(w, {}, QStringLiteral("Cancel operation"), QStringLiteral("close.ICO"), button, icon);

    auto* first = new QHBoxLayout;
    first->setSpacing(du.x(kMarginDu));
    first->addWidget(prompt);
    first->addWidget(fileName, 1);
    first->addWidget(lookup);
    first->addWidget(clear);
    auto* last = new QHBoxLayout;
    last->setSpacing(du.x(kMarginDu));
    last->addWidget(ok);
    last->addWidget(openView);
    last->addWidget(fit);
    last->addWidget(full);
    last->addStretch(1);
    last->addWidget(cancel);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(du.x(kMarginDu), du.y(kMarginDu), du.x(kMarginDu), du.y(kMarginDu));
    layout->setSpacing(du.y(kMarginDu));
    layout->addLayout(first);
    layout->addWidget(region, 1);
    layout->addLayout(last);

    addControl(ctl::Prompt, prompt, QStringLiteral("?MAK:MAKE:PROMPT"));
    addControl(ctl::FileName, fileName, QStringLiteral("?LOGI:FILENAME"));
    addControl(ctl::LookupFile, lookup, QStringLiteral("?LOOKUPFILE"));
    addControl(ctl::ClearImage, clear, QStringLiteral("?CLEARIMAGE"));
    addControl(ctl::Ok, ok, QStringLiteral("?OK"));
    addControl(ctl::ImageCtrl, region, QStringLiteral("?IMAGECTRL"));
    addControl(ctl::OpenView, openView, QStringLiteral("?OPENVIEW"));
    addControl(ctl::AdjustToWindow, fit, QStringLiteral("?ADJUSTTOWINDOW"));
    addControl(ctl::AdjustTo100, full, QStringLiteral("?ADJUSTTO100"));
    addControl(ctl::Cancel, cancel, QStringLiteral("?CANCEL"));
    bind(
        ctl::FileName, [this] { return photo().FILENAME.value(); },
        [this](const QVariant& v) { photo().FILENAME = v.toString(); });
    setInitialSize(kWindowWidthDu, kWindowHeightDu);

    m_image->onPlainRightClick = [this](const platform::ImageMouseRelease& r) {
        onFiber([this, r] { imagePopup(r); });
    };
}

int PhotoForm::init() {
    AppErrors.setProcedureName(kProcedure);
    REQUEST = context().ThreadRequest;
    if (const int l = WindowManager::init())
        return l;
    FIRSTFIELD = ctl::Prompt;
    VCRREQUEST = &context().ThreadVCRRequest;
    ERRORS = &AppErrors;
    context().ThreadRequest = 0;
    context().ThreadResponse = 0;
    TRANSLATOR = &AppTranslator;
    HISTORYKEY = platform::ui::key::CtrlH;
    // The thread's copy starts empty the first time the form runs there and lasts as long as the thread.
    setHistoryRecord(kProcedure);
    addHistoryField(ctl::FileName, dictionary::LogDataImagesRecord::Fields::FILENAME + 1);
    addButtonAction(ctl::Cancel, response::Cancelled);

    m_t.Relate_ImagesTemp->open();
    m_t.Relate_LogData->setOpenRelated();
    m_t.Relate_LogData->open();
    FILESOPENED = true;
    m_primary =
        std::make_unique<platform::ui::RelationFormFile>(*m_t.Relate_LogDataImages, m_t.Relate_LogData);
    PRIMARY = m_primary.get();

    CHANGEACTION = platform::ui::action::WriteClose;
    CANCELACTION = platform::ui::action::Confirm;
    OKCONTROL = ctl::Ok;
    // A change starts from the row as stored, bytes included, before the saved copy is taken: the
    // scratch copy and the undo then hold the photograph as the database has it, whatever the list
    // left in the buffer.
    if (REQUEST == request::Change)
        readPhotoRow();
    // A delete is carried out here, and the window never shows.
    if (primeRequest() != level::Benign)
        return level::Notify;

    open();
    AppTranslator.TranslateWholeWindow(*window());

    // No translator: the menu is always in English.
    m_popup = std::make_unique<platform::ui::PopupMenu>();
    m_popup->addItem(QStringLiteral("&Load..."), QStringLiteral("Load"));
    m_popup->addItem(QStringLiteral("&Save As..."), QStringLiteral("SaveAs"));
    m_popup->addItem(QStringLiteral("-"), QStringLiteral("FileSep"));
    m_popup->addItem(QStringLiteral("Rescale..."), QStringLiteral("Rescale"));
    m_popup->addItem(QStringLiteral("-"), QStringLiteral("RescaleSep"));
    m_popup->addItem(QStringLiteral("&Brightness and Contrast..."), QStringLiteral("BrightContrast"));
    m_popup->addItem(QStringLiteral("&Gamma..."), QStringLiteral("Gamma"));
    m_popup->addItem(QStringLiteral("&Invert colors"), QStringLiteral("Invert"));
    m_popup->addItem(QStringLiteral("-"), QStringLiteral("ColorSep"));
    m_popup->addItem(QStringLiteral("&Rotate..."), QStringLiteral("RotateCenter"));
    m_popup->addItem(QStringLiteral("Rotate and S&kew..."), QStringLiteral("RotateSkew"));
    m_popup->addItem(QStringLiteral("&Flip"), QStringLiteral("Mirror"));
    m_popup->addItem(QStringLiteral("&Mirror"), QStringLiteral("Flip"));

    platform::ImageAttachment attachment;
    attachment.border = false;
    attachment.horizontalScrollBar = true;
    attachment.verticalScrollBar = true;
    if (!m_image->attach(widget(ctl::ImageCtrl), attachment))
        return level::Fatal;
    m_imageOwner.release(); // the region owns it now
    // A dark ground shows where the picture area is, empty or around a small picture.
    m_image->setBackgroundRole(QPalette::Dark);
    m_image->show();
    m_dialogs.bind(m_image);
    // Sizes read from this window are pixels already: widget geometry is in pixels.

    if (REQUEST == request::Change)
        takeScratchCopy();

    setAlerts();
    return level::Benign;
}

int PhotoForm::kill() {
    if (m_killed)
        return WindowManager::kill();
    m_killed = true;
    // A change that did not end with a completed OK gets its photograph back, but only from a copy
    // taken in this run and only when this run wrote the row.
    const bool completed = OkPressed && RESPONSE == response::Completed;
    if (REQUEST == request::Change && m_scratch.taken && m_rowWritten && !completed)
        undoChange();
    m_popup.reset();
    if (const int l = WindowManager::kill())
        return l;
    if (FILESOPENED) {
        m_t.Relate_ImagesTemp->close();
        m_t.Relate_LogData->close();
    }
    AppErrors.popProcedureName();
    return level::Benign;
}

void PhotoForm::ask() {
    applyTitleByRequest(m_actionMessage);
    WindowManager::ask();
}

void PhotoForm::primeNewRecord() {
    photo().LOG_ID = m_t.LogData.record.ID.get();
    WindowManager::primeNewRecord();
}

int PhotoForm::takeWindowEvent() {
    const int l = WindowManager::takeWindowEvent();
    if (eventNumber() == platform::ui::event::OpenWindow && REQUEST == request::Change)
        ShowPhoto();
    return l;
}

int PhotoForm::takeAccepted() {
    const int l = WindowManager::takeAccepted();
    switch (accepted()) {
    case ctl::LookupFile:
        lookupFile();
        break;
    case ctl::ClearImage:
        clearImage();
        break;
    case ctl::Ok:
        controlsToRecord();
        OkPressed = true;
        break;
    case ctl::OpenView:
        openView();
        break;
    case ctl::AdjustToWindow:
        controlsToRecord();
        ShowPhoto();
        break;
    case ctl::AdjustTo100:
        adjustTo100();
        break;
    default:
        break;
    }
    return l;
}

// --- the photo row

int PhotoForm::readPhotoRow() {
    const int l =
        m_t.Access_LogDataImages->tryFetch(m_t.LogDataImages.key(dictionary::LogDataImagesKeys::LOGI_PK));
    // An insert's reserved row holds no item number until the form first writes it: the number that
    // the prime-new-record step put into the buffer must survive the read.
    if (l == level::Benign && REQUEST == request::Insert)
        photo().LOG_ID = m_t.LogData.record.ID.get();
    return l;
}

// An item not saved yet may have lost its reserved number to another window or program: the
// photograph is written under the item's number only while that is still the item's own.
int PhotoForm::writePhotoRow() {
    const int l = m_t.Relate_LogData->keepReservation([this] { return m_t.Access_LogDataImages->update(); });
    if (l == level::Benign)
        m_rowWritten = true;
    return l;
}

bool PhotoForm::loadStoredPicture() {
    const QString file = TempFileFor(photo().FILENAME.str());
    if (!file.isEmpty() && CopyBlobToFile(context(), photo().IMG, file) == photofile::NoError)
        return m_image->load(file);
    // The temporary file could not be written, or the name leaves none: show the stored bytes
    // themselves rather than an older photograph that may stand under that name.
    return m_image->loadFromMemory(photo().IMG.bytes());
}

void PhotoForm::ShowPhoto() {
    readPhotoRow();
    if (photo().IMG.isEmpty())
        return; // the control keeps what it shows
    if (loadStoredPicture()) {
        const QSize region = widget(ctl::ImageCtrl)->size();
        const QSize now(m_image->pictureWidth(), m_image->pictureHeight());
        const QSize fitted =
            platform::fitToRegion(now.width(), now.height(), region.width(), region.height());
        if (fitted != now)
            m_image->resample(fitted.width(), fitted.height());
    }
    m_image->refresh();
}

// --- the scratch copy

void PhotoForm::takeScratchCopy() {
    m_scratch.fileName = photo().FILENAME.str();
    m_scratch.bytes = photo().IMG.bytes();
    m_scratch.taken = true;
    writeScratchRow();
}

// The first row of ImagesTemp holds the photograph last opened for change, as the database always
// has; the undo itself takes the form's own copy.
void PhotoForm::writeScratchRow() {
    dictionary::ImagesTempTable& temp = m_t.ImagesTemp;
    platform::View first(temp);
    const int read = first.read({}, platform::View::Direction::Forward, 1,
                                [](const platform::Record&, const platform::Position&) { return true; });
    if (read != 1) {
        temp.record.clear();
        if (m_t.Access_ImagesTemp->insert() != level::Benign)
            return;
    } else if (m_t.Access_ImagesTemp->reget(platform::Position::ofPrimary(temp.position())) !=
               level::Benign) {
        return; // the row is written over only as read here
    }
    temp.record.FILENAME = m_scratch.fileName;
    temp.record.IMG = m_scratch.bytes;
    m_t.Access_ImagesTemp->update();
}

void PhotoForm::undoChange() {
    readPhotoRow();
    photo().FILENAME = m_scratch.fileName;
    photo().IMG = m_scratch.bytes;
    m_t.Access_LogDataImages->update();
}

// --- the buttons

QString PhotoForm::askImageFile() {
    // The database and the settings file are named relative to the current folder.
    const QString folder = QDir::currentPath();
    platform::FileRequest ask;
    ask.title = kSelectTitle;
    ask.filter = kSelectFilter;
    const QString chosen = platform::dialogs().openFileName(ask);
    QDir::setCurrent(folder);
    return chosen;
}

void PhotoForm::lookupFile() {
    controlsToRecord();
    m_chosenFile = askImageFile();
    if (m_chosenFile.trimmed().isEmpty())
        return;
    const QByteArray previous = photo().IMG.bytes();
    if (LoadFileIntoBlob(context(), photo().IMG, m_chosenFile) != photofile::NoError) {
        // A read that failed part-way has already changed the bytes.
        photo().IMG = previous;
        platform::MessageRequest refused;
        refused.title = QStringLiteral("Attention !");
        refused.text = QStringLiteral("The file %1 is empty or could not be read. The photo was not changed.")
                           .arg(m_chosenFile.trimmed());
        refused.icon = platform::MessageIcon::Exclamation;
        refused.buttons = platform::button::Ok;
        refused.defaultButton = platform::button::Ok;
        platform::dialogs().message(refused);
        return;
    }
    photo().FILENAME = fileNamePart(m_chosenFile);
    writePhotoRow();
    ShowPhoto();
    display();
}

void PhotoForm::clearImage() {
    controlsToRecord();
    platform::MessageRequest question;
    question.title = QStringLiteral("Attention !");
    question.text = QStringLiteral("Do you want to delete this photo ?");
    question.icon = platform::MessageIcon::Exclamation;
    question.buttons = platform::button::Yes | platform::button::No;
    question.defaultButton = platform::button::Yes;
    if (platform::dialogs().message(question) != platform::button::Yes)
        return;
    m_image->clear();
    m_image->refresh();
    photo().FILENAME = QString();
    photo().IMG.clear();
    writePhotoRow();
    display();
}

void PhotoForm::openView() {
    controlsToRecord();
    readPhotoRow();
    if (photo().IMG.isEmpty())
        return;
    const QString file = TempFileFor(photo().FILENAME.str());
    // Only what was written now: another photograph may stand under that name.
    if (file.isEmpty() || CopyBlobToFile(context(), photo().IMG, file) != photofile::NoError)
        return;
    showOpenFailure(file, ShellExecuteHelper(static_cast<std::uintptr_t>(window()->winId()), file));
}

void PhotoForm::adjustTo100() {
    controlsToRecord();
    readPhotoRow();
    if (photo().IMG.isEmpty())
        return;
    loadStoredPicture();
    m_image->refresh();
}

// --- the image's popup menu: it works on the shown picture, never on the row

void PhotoForm::imagePopup(const platform::ImageMouseRelease& release) {
    if (!m_popup)
        return;
    const QString chosen = m_popup->ask(release.globalPosition, window());
    if (chosen == QLatin1String("Load")) {
        if (m_image->load())
            m_image->refresh();
    } else if (chosen == QLatin1String("SaveAs")) {
        if (m_image->saveAs())
            m_image->refresh();
    } else if (chosen == QLatin1String("Rescale")) {
        m_dialogs.rescale();
    } else if (chosen == QLatin1String("BrightContrast")) {
        m_dialogs.brightnessContrast();
    } else if (chosen == QLatin1String("Gamma")) {
        m_dialogs.gamma();
    } else if (chosen == QLatin1String("Invert")) {
        if (m_image->invert())
            m_image->refresh();
    } else if (chosen == QLatin1String("RotateCenter")) {
        m_dialogs.rotate();
    } else if (chosen == QLatin1String("RotateSkew")) {
        m_dialogs.rotateSkew();
    } else if (chosen == QLatin1String("Mirror")) {
        m_image->flipVertical();
        m_image->refresh();
    } else if (chosen == QLatin1String("Flip")) {
        m_image->flipHorizontal();
        m_image->refresh();
    }
}

} // namespace

void UpdateLogDataImages(platform::ThreadContext& ctx) {
    platform::ui::WindowManager::runProcedure(std::make_unique<PhotoForm>(ctx));
}
