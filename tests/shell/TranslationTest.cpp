/*
 * Checks the English-to-Spanish translation of the shell at three levels: the pair table and its
 * registration, single texts and controls in a fake window, and a real Qt frame. The outcome
 * depends on the global Language setting as well as on the table, so tests that need a particular
 * language hold a LanguageScope while they run. One translator, loaded before the first test,
 * serves the tests that use the shell's own table; the registration test builds its own. The fake
 * window counts reads and writes, which is how the English case is shown to do no work. The widget
 * tests then run the same translator over menus, labels, tabs and headers, and check how controls
 * are numbered.
 */
#include "platform/ui/WidgetTranslation.h"
#include "shell/Items.h"
#include "shell/LanguageTranslator.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>
#include <map>

using platform::ControlKind;
using platform::ControlText;

namespace {

// A window of plain controls that counts every read, so that a test can tell "nothing was looked up".
class FakeWindow final : public platform::TranslatableWindow {
public:
    struct Control {
        ControlKind kind;
        // A property missing from this map reads back as an empty string through controlText(),
        // but the tests that fetch it with at() need it to be present, because at() throws for a
        // missing key.
        std::map<ControlText, QString> texts;
        QStringList headings;
    };

    QString title() const override {
        ++reads;
        return m_title;
    }
    // Leaves the writes counter alone, so a changed title shows in m_title and not in writes.
    void setTitle(const QString& title) override { m_title = title; }
    // Gives the numbers in the order of the add() calls. Going through m_controls instead would
    // sort them by number.
    QList<int> controls() const override {
        ++reads;
        return QList<int>(m_order.begin(), m_order.end());
    }
    // An unknown control number makes at() throw std::out_of_range, so a translator that asks for
    // a control the window never listed fails the test instead of reading a default.
    ControlKind controlKind(int control) const override {
        ++reads;
        return m_controls.at(control).kind;
    }
    // The index matters for column headings alone and is ignored for the other texts.
    // QStringList::value() returns an empty string for an index out of range, so a heading read
    // past the end does no harm.
    QString controlText(int control, ControlText which, int index) const override {
        ++reads;
        const Control& c = m_controls.at(control);
        if (which == ControlText::ColumnHeading)
            return c.headings.value(index);
        // A lookup with find() keeps the method const and inserts nothing for a property the
        // control lacks, where operator[] would do neither.
        auto it = c.texts.find(which);
        return it == c.texts.end() ? QString() : it->second;
    }
    // The two branches differ in what they accept: a heading must already exist at the index,
    // because a QStringList does not grow on access, while a text that was absent is inserted into
    // the map.
    void setControlText(int control, ControlText which, const QString& text, int index) override {
        ++writes;
        Control& c = m_controls.at(control);
        if (which == ControlText::ColumnHeading)
            c.headings[index] = text;
        else
            c.texts[which] = text;
    }
    // Other kinds of text have no index range, hence 0 for them. This call does not raise reads.
    int headingCount(int control, ControlText which) const override {
        return which == ControlText::ColumnHeading ? int(m_controls.at(control).headings.size()) : 0;
    }

    // Numbers must be distinct within a window: adding one again would replace the control in the
    // map but list its number twice in m_order.
    void add(int number, Control control) {
        m_order.push_back(number);
        m_controls[number] = std::move(control);
    }
    // Lets a test inspect the result without raising reads, unlike the overrides that the
    // translator calls.
    const Control& control(int number) const { return m_controls.at(number); }

    QString m_title;
    // Mutable because the lookups that raise it are const in the interface.
    mutable int reads = 0;
    int writes = 0;

private:
    // Kept beside the map because the map sorts by number and would lose the order of adding.
    std::vector<int> m_order;
    std::map<int, Control> m_controls;
};

// Every text property holding one English text of the table, to see which the kind translates.
FakeWindow::Control everyText(ControlKind kind) {
    // The four texts and the outer headings have entries in the table, so an unchanged one means
    // the kind leaves that property alone. The blank middle heading checks that a gap neither gets
    // a text nor shifts the headings after it.
    return {kind,
            {{ControlText::Text, "Help"},
             {ControlText::Message, "Notes"},
             {ControlText::Tip, "Model"},
             {ControlText::WhatsThis, "Images"}},
            {"Make", "", "Caliber"}};
}

// Sets the global Language for one block and puts the former value back in the destructor. That
// also happens when a failed QCOMPARE returns early from the test, so one failure does not leak
// its language into the next test. Scopes nest, since the inner one is destroyed first.
class LanguageScope {
public:
    // The member initializer saves the old value before the body overwrites it; the two steps
    // cannot be swapped.
    explicit LanguageScope(const QString& value) : m_saved(Language) { Language = value; }
    ~LanguageScope() { Language = m_saved; }

private:
    QString m_saved;
};

} // namespace

// Qt Test runs the private slots in the order declared here. A slot with the suffix _data fills
// the rows for the slot of the same name, which then runs once per row and reads its columns with
// QFETCH.
class TranslationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void theTableHoldsThePairsAsListed_data();
    void theTableHoldsThePairsAsListed();
    void registeringATable();
    void translatingText_data();
    void translatingText();
    void whatEachKindOfControlTranslates_data();
    void whatEachKindOfControlTranslates();
    void aRangeOfControlsIncludesBothEnds();
    void englishLooksNothingUp_data();
    void englishLooksNothingUp();
    void anyOtherLanguageGivesSpanish_data();
    void anyOtherLanguageGivesSpanish();
    void readingTheSetting_data();
    void readingTheSetting();
    void aWidgetWindowIsTranslatedOnce();
    void widgetControlsAreNumberedInWindowOrder();

private:
    // Shared by the test functions, so a test that registers other pairs or empties a table does
    // so on a local Translator and leaves this one as loaded.
    LanguageTranslator m_translator;
};

// Qt Test calls this slot by its name once, before the first test function, so the table is loaded
// a single time for the whole run.
void TranslationTest::initTestCase() {
    m_translator.init();
    m_translator.addTranslation(ITEMS);
}

// The rows sample the table by position, from 0 to 98, and pick entries that are easy to damage
// when the table is edited: accelerators, dots, accents, doubled entries and odd spellings.
void TranslationTest::theTableHoldsThePairsAsListed_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("spanish");
    QTest::newRow("first") << 0 << "Kestrova - Personal Inventory"
                           << "Kestrova - Inventario Personal";
    QTest::newRow("accelerator") << 1 << "&File"
                                 << "&Archivo";
    QTest::newRow("dots") << 2 << "&Print Setup ..."
                          << "&Impresora ...";
    // QStringLiteral stores the accented letter as UTF-16 at compile time, so the expected value
    // does not depend on the character set the compiler uses for narrow strings.
    QTest::newRow("accent") << 21 << "Enter Filter/Search" << QStringLiteral("Ingrese Filtro/B\u00fasqueda");
    QTest::newRow("accent in a question")
        << 43 << "Are you sure you want to delete the highlighted record?"
        << QStringLiteral("Est\u00e1 seguro que desea borrar el registro seleccionado?");
    // The bar stands in both languages, so the translation must keep it along with the text around
    // it.
    QTest::newRow("line break mark") << 72 << "was created. |Do you want to open it?"
                                     << QStringLiteral("fu\u00e9 creado. |Desea abrirlo ahora?");
    QTest::newRow("first of the doubled pair") << 70 << "Error exporting:"
                                               << "Error exportando:";
    QTest::newRow("second of the doubled pair") << 84 << "Error exporting:"
                                                << "Error exportando:";
    // The English side is the lookup key and has to match the text in the windows letter for
    // letter. Correcting the spelling in the table alone would stop the match.
    QTest::newRow("misspelt as it stands") << 62 << "Firearm / Accesory Item"
                                           << "Arma / Accesorio";
    QTest::newRow("no colon in the translation") << 97 << "Owner App. Identifier:"
                                                 << "Marcas del Propietario";
    QTest::newRow("last") << 98 << "Serial# / ID# / VIN#:" << QStringLiteral("Serie / Identificaci\u00f3n:");
}

void TranslationTest::theTableHoldsThePairsAsListed() {
    QFETCH(int, position);
    QFETCH(QString, english);
    QFETCH(QString, spanish);
    // Comes before the indexing on purpose: a shorter table fails here and returns, so a position
    // such as 98 is not read past the end.
    QCOMPARE(ITEMS.size(), std::size_t(99));
    // The table holds its texts as UTF-8 bytes, which need decoding before they can be compared
    // with the accented expectations.
    QCOMPARE(QString::fromUtf8(ITEMS[position].english), english);
    QCOMPARE(QString::fromUtf8(ITEMS[position].translated), spanish);
}

void TranslationTest::registeringATable() {
    platform::Translator t;
    // The doubled "Error exporting:" counts once.
    t.addTranslation(ITEMS);
    // The table has 99 pairs and the same English text stands at positions 70 and 84, so 99 - 1 =
    // 98 entries remain.
    QCOMPARE(t.size(), std::size_t(98));

    // Five pairs leave two entries. The empty and the all-spaces English texts are not registered,
    // the two "Help" pairs share one entry, and "Blank" counts although its translation is empty.
    const platform::TranslationPair pairs[] = {
        {"", "skipped"}, {"   ", "skipped too"}, {"Help", "first"}, {"Help", "second"}, {"Blank", ""}};
    platform::Translator u;
    u.addTranslation(pairs);
    QCOMPARE(u.size(), std::size_t(2));
    QCOMPARE(u.TranslateText("Help"), QString("second")); // the later pair replaces the earlier
    QCOMPARE(u.TranslateText("Blank"), QString("Blank")); // a blank translation leaves the text

    // A registered translation comes back cut to 1024 characters: of the 2000 here, 976 are
    // dropped. The limit concerns translations only, as the next lookup shows with a text of 2000
    // characters that has no entry.
    u.addTranslation(QString("Long"), QString(2000, 'x'));
    QCOMPARE(u.TranslateText("Long"), QString(1024, 'x'));
    const QString untranslated(2000, 'y');
    QCOMPARE(u.TranslateText(untranslated), untranslated); // nothing to translate, nothing lost

    // After kill() the table is empty, and a text that was translated a moment ago comes back
    // unchanged, with no error.
    u.kill();
    QCOMPARE(u.size(), std::size_t(0));
    QCOMPARE(u.TranslateText("Help"), QString("Help"));
}

// A lookup needs the whole text to match exactly. Case, trailing spaces, the & mark and the dots
// all count, and a text without a match comes back as it went in.
void TranslationTest::translatingText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("translated");
    QTest::newRow("menu") << "&File"
                          << "&Archivo";
    // The accelerator is part of the stored translation and not computed: "E&xit" marks its second
    // letter, "&Salir" its first.
    QTest::newRow("accelerator moves") << "E&xit"
                                       << "&Salir";
    QTest::newRow("help") << "Help"
                          << "Ayuda";
    QTest::newRow("without the mark") << "File"
                                      << "File";
    // The prompt with a colon and the heading without one are separate entries, so neither serves
    // for the other.
    QTest::newRow("prompt") << "Make:"
                            << "Marca:";
    QTest::newRow("heading") << "Make"
                             << "Marca";
    QTest::newRow("frame title") << "Kestrova - Personal Inventory"
                                 << "Kestrova - Inventario Personal";
    QTest::newRow("part of a text") << "&Print Setup"
                                    << "&Print Setup";
    QTest::newRow("other spacing") << "Make: "
                                   << "Make: ";
    QTest::newRow("other case") << "help"
                                << "help";
    QTest::newRow("accented result") << "Images" << QStringLiteral("Im\u00e1genes");
    QTest::newRow("blank") << "   "
                           << "   ";
    QTest::newRow("empty") << ""
                           << "";
    // Spanish text is not itself a key here, so it passes through. Translating a window twice
    // relies on this.
    QTest::newRow("already Spanish") << "&Archivo"
                                     << "&Archivo";
}

void TranslationTest::translatingText() {
    QFETCH(QString, text);
    QFETCH(QString, translated);
    LanguageScope spanish("Spanish");
    QCOMPARE(m_translator.TranslateText(text), translated);
}

// Each row gives a control kind and the seven strings expected after everyText() has been
// translated: four texts in the order of the column comment, then three headings. English left in
// a list marks a property that the kind does not translate.
void TranslationTest::whatEachKindOfControlTranslates_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("translated"); // text, message, tip, whats-this, headings

    const QStringList buttonLike{"Ayuda", "Notas", "Modelo", QStringLiteral("Im\u00e1genes"),
                                 "Make",  "",      "Caliber"};
    const QStringList textOnly{"Ayuda", "Notes", "Model", "Images", "Make", "", "Caliber"};
    // Menus have their text and message translated, while the tip and the whats-this text stay
    // English.
    const QStringList menuLike{"Ayuda", "Notas", "Model", "Images", "Make", "", "Caliber"};
    const QStringList entryLike{"Help", "Notas", "Modelo", "Images", "Make", "", "Caliber"};
    // List and combo boxes are the kinds whose column headings change, "Make" to "Marca" and
    // "Caliber" to "Calibre". Their own Text stays as it is.
    const QStringList listLike{"Help", "Notas", "Modelo", "Images", "Marca", "", "Calibre"};
    const QStringList nothing{"Help", "Notes", "Model", "Images", "Make", "", "Caliber"};
    // The explicit std::pair in front fixes the element type of the list, and the bare braces
    // after it convert to that type. Without it the loop would not compile.
    for (auto [kind, name] : {std::pair{ControlKind::Button, "button"},
                              {ControlKind::CheckBox, "check box"},
                              {ControlKind::OptionGroup, "option group"},
                              {ControlKind::RadioButton, "radio"},
                              {ControlKind::GroupBox, "group box"},
                              {ControlKind::Tab, "tab"}})
        QTest::newRow(name) << int(kind) << buttonLike;
    QTest::newRow("prompt") << int(ControlKind::Prompt) << textOnly;
    QTest::newRow("string") << int(ControlKind::String) << textOnly;
    QTest::newRow("menu") << int(ControlKind::Menu) << menuLike;
    QTest::newRow("menu item") << int(ControlKind::MenuItem) << menuLike;
    for (auto [kind, name] : {std::pair{ControlKind::Entry, "entry"},
                              {ControlKind::SpinBox, "spin box"},
                              {ControlKind::TextBox, "text box"}})
        QTest::newRow(name) << int(kind) << entryLike;
    QTest::newRow("list box") << int(ControlKind::ListBox) << listLike;
    QTest::newRow("combo box") << int(ControlKind::ComboBox) << listLike;
    // A kind outside the groups above must come back wholly in English, although the table knows
    // its texts.
    QTest::newRow("image") << int(ControlKind::Other) << nothing;
}

void TranslationTest::whatEachKindOfControlTranslates() {
    QFETCH(int, kind);
    QFETCH(QStringList, translated);
    LanguageScope spanish("Spanish");
    FakeWindow window;
    // A lone control numbered 7 shows that the argument is the control's number and not its
    // position in the window.
    window.add(7, everyText(ControlKind(kind)));

    m_translator.TranslateOneControl(7, window);

    const FakeWindow::Control& c = window.control(7);
    // Gathers the texts in the order used by the data lists, so that one comparison covers the
    // seven strings and a failure names the first index that differs.
    const QStringList texts{c.texts.at(ControlText::Text), c.texts.at(ControlText::Message),
                            c.texts.at(ControlText::Tip), c.texts.at(ControlText::WhatsThis)};
    QCOMPARE(texts + c.headings, translated);
}

// The range goes by control number with both limits included: of 10, 20, 30 and 40, the call with
// 20 and 30 changes exactly the two in the middle.
void TranslationTest::aRangeOfControlsIncludesBothEnds() {
    LanguageScope spanish("Spanish");
    FakeWindow window;
    for (int number : {10, 20, 30, 40})
        window.add(number, {ControlKind::Prompt, {{ControlText::Text, "Make:"}}, {}});

    m_translator.TranslateControlRange(20, 30, window);

    QCOMPARE(window.control(10).texts.at(ControlText::Text), QString("Make:"));
    QCOMPARE(window.control(20).texts.at(ControlText::Text), QString("Marca:"));
    QCOMPARE(window.control(30).texts.at(ControlText::Text), QString("Marca:"));
    QCOMPARE(window.control(40).texts.at(ControlText::Text), QString("Make:"));
}

void TranslationTest::englishLooksNothingUp_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "English";
    // "English" has 7 characters, so 23 spaces are added to reach 30. A padded setting must still
    // count as English.
    QTest::newRow("blank-padded") << QString("English").leftJustified(30, ' ');
}

void TranslationTest::englishLooksNothingUp() {
    QFETCH(QString, language);
    LanguageScope english(language);
    // Confirms the premise first; otherwise a failure further down could not be told apart from a
    // setting that was not recognised as English.
    QVERIFY(LanguageIs("English"));
    FakeWindow window;
    window.m_title = "Kestrova - Personal Inventory";
    window.add(1, everyText(ControlKind::Button));
    window.add(2, everyText(ControlKind::ListBox));

    QCOMPARE(m_translator.TranslateText("&File"), QString("&File"));
    m_translator.TranslateWholeWindow(window);
    m_translator.TranslateOneControl(1, window);
    m_translator.TranslateControlRange(1, 2, window);

    // Zero reads is stronger than unchanged texts: the translator must return before it asks for
    // the title or the list of controls.
    QCOMPARE(window.reads, 0);
    QCOMPARE(window.writes, 0);
}

// Spanish is the result for any setting that LanguageIs("English") rejects. The comparison
// respects case, so "english" in small letters gives Spanish too.
void TranslationTest::anyOtherLanguageGivesSpanish_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("Spanish") << "Spanish";
    QTest::newRow("a language the table does not know") << "Klingon";
    QTest::newRow("another case") << "english";
}

void TranslationTest::anyOtherLanguageGivesSpanish() {
    QFETCH(QString, language);
    LanguageScope scope(language);
    QVERIFY(!LanguageIs("English"));
    FakeWindow window;
    window.m_title = "Kestrova - Personal Inventory";
    window.add(1, {ControlKind::MenuItem, {{ControlText::Text, "E&xit"}}, {}});

    m_translator.TranslateWholeWindow(window);

    QCOMPARE(window.m_title, QString("Kestrova - Inventario Personal"));
    QCOMPARE(window.control(1).texts.at(ControlText::Text), QString("&Salir"));
}

// A missing file, section or entry falls back to English, whereas a language the program has no
// table for is read as it stands. An empty byte array tells the test to create no file.
void TranslationTest::readingTheSetting_data() {
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<QString>("language");
    QTest::newRow("no settings file") << QByteArray() << "English";
    QTest::newRow("no section") << QByteArray("[Main]\nXPos=10\n") << "English";
    QTest::newRow("no entry") << QByteArray("[Language]\nOther=1\n") << "English";
    QTest::newRow("Spanish") << QByteArray("[Main]\nXPos=10\n[Language]\nLanguage=Spanish\n") << "Spanish";
    QTest::newRow("English") << QByteArray("[Language]\r\nLanguage=English\r\n") << "English";
    QTest::newRow("unknown language") << QByteArray("[Language]\nLanguage=Klingon\n") << "Klingon";
    // The explicit length matters: the text has 21 characters, and 22 takes in the closing zero
    // byte as well, so the file holds control bytes at both ends.
    QTest::newRow("nonsense") << QByteArray("\x01\x02 not = [an ini\n]]]\n", 22) << "English";
    // The value in the file has 40 characters, of which the first 30 are kept.
    QTest::newRow("cut to 30 characters") << QByteArray("[Language]\nLanguage=") + QByteArray(40, 'S') + "\n"
                                          << QString(30, 'S');
}

void TranslationTest::readingTheSetting() {
    QFETCH(QByteArray, file);
    QFETCH(QString, language);
    testsupport::TempFolder folder;
    // ReadLanguage() overwrites the global setting, so the scope is needed here to put the former
    // value back after each row.
    LanguageScope scope("");
    if (!file.isEmpty()) {
        // The inner block matters: f is closed at its end, which writes buffered bytes to disk
        // before ReadLanguage() looks at the file.
        QFile f(folder.file("Kestrova.INI"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }

    ReadLanguage();

    QCOMPARE(Language, language);
    if (!file.isEmpty()) {
        QFile f(folder.file("Kestrova.INI"));
        // Opened without the Text flag, so the line ends are compared byte for byte, including the
        // \r\n of one row.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), file); // read, never rewritten
    }
}

// Builds a frame with one widget of many sorts and compares a snapshot of its texts at three
// moments: after a pass in English, after the first Spanish pass and after a second one.
void TranslationTest::aWidgetWindowIsTranslatedOnce() {
    LanguageScope spanish("Spanish");
    QMainWindow frame;
    frame.setWindowTitle("Kestrova - Personal Inventory");
    QMenu* file = frame.menuBar()->addMenu("&File");
    QAction* setup = file->addAction("&Print Setup ...");
    setup->setStatusTip("Setup printer");
    file->addSeparator();
    QAction* exitItem = file->addAction("E&xit");
    QMenu* help = frame.menuBar()->addMenu("Help");
    QAction* backup = help->addAction("Backup");
    QToolBar* toolbar = frame.addToolBar("Toolbar");
    QAction* list = toolbar->addAction("List");
    list->setToolTip("Inventory List");

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* make = new QLabel("Make:");
    auto* apply = new QPushButton("&Apply");
    apply->setToolTip("Help");
    auto* sold = new QCheckBox("Sold");
    auto* group = new QGroupBox("Images");
    auto* search = new QLineEdit;
    search->setToolTip("Model");
    search->setText("Make"); // the user's own value, never translated
    auto* tabs = new QTabWidget;
    tabs->addTab(new QWidget, "Notes");
    tabs->setTabToolTip(0, "Note");
    auto* view = new QTreeView;
    // The view is the model's parent and deletes it. The third heading, "Unknown", has no
    // translation and shows that such a heading stays as it is.
    auto* model = new QStandardItemModel(0, 3, view);
    model->setHorizontalHeaderLabels({"Make", "Model", "Unknown"});
    view->setModel(model);
    // The variables have different pointer types, so the list names QWidget* explicitly. The
    // layout belongs to central, which the frame takes over as its central widget and deletes.
    for (QWidget* w : std::initializer_list<QWidget*>{make, apply, sold, group, search, tabs, view})
        layout->addWidget(w);
    frame.setCentralWidget(central);
    auto* dialog = new QDialog(&frame); // a window of its own: not part of the frame
    dialog->setWindowTitle("Question");

    // As the window layer calls it.
    platform::ui::WindowTranslator& translator = m_translator;
    // Captures by reference and reads the widgets afresh on each call. The order of the entries
    // must stay in step with the expected list below, because the two are compared by position.
    auto snapshot = [&] {
        return QStringList{frame.windowTitle(),
                           file->title(),
                           setup->text(),
                           setup->statusTip(),
                           exitItem->text(),
                           help->title(),
                           backup->text(),
                           list->toolTip(),
                           make->text(),
                           apply->text(),
                           apply->toolTip(),
                           sold->text(),
                           group->title(),
                           search->toolTip(),
                           search->text(),
                           tabs->tabText(0),
                           tabs->tabToolTip(0),
                           model->headerData(0, Qt::Horizontal).toString(),
                           model->headerData(1, Qt::Horizontal).toString(),
                           model->headerData(2, Qt::Horizontal).toString(),
                           dialog->windowTitle()};
    };

    {
        // The inner scope switches to English for this block only. Its destructor brings Spanish
        // back, which the next pass relies on.
        LanguageScope english("English");
        const QStringList before = snapshot();
        translator.TranslateWholeWindow(frame);
        QCOMPARE(snapshot(), before);
    }

    translator.TranslateWholeWindow(frame);
    const QStringList once = snapshot();
    // Four entries stay English: the status tip "Setup printer", the "Make" typed into the search
    // field, the heading "Unknown" and the title of the separate dialog.
    const QStringList expected{"Kestrova - Inventario Personal",
                               "&Archivo",
                               "&Impresora ...",
                               "Setup printer",
                               "&Salir",
                               "Ayuda",
                               "Copia de seguridad",
                               "Lista de Inventario",
                               "Marca:",
                               "&Aplicar",
                               "Ayuda",
                               "Vendido",
                               QStringLiteral("Im\u00e1genes"),
                               "Modelo",
                               "Make",
                               "Notas",
                               "Nota",
                               "Marca",
                               "Modelo",
                               "Unknown",
                               "Question"};
    QCOMPARE(once, expected);

    // As the window's open event does: the texts already translated stay as they are.
    translator.TranslateWholeWindow(frame);
    QCOMPARE(snapshot(), once);
}

// Controls are found by the object name of the widget or action, and menus are numbered before the
// contents of the window. The names are set before the WidgetTranslation is built over the
// finished frame.
void TranslationTest::widgetControlsAreNumberedInWindowOrder() {
    QMainWindow frame;
    QMenu* file = frame.menuBar()->addMenu("&File");
    file->setObjectName("?FILEMENU");
    file->addAction("&Print Setup ...")->setObjectName("?PRINTSETUP");
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* prompt = new QLabel("Make:");
    prompt->setObjectName("?LOG:MAKE:Prompt");
    auto* entry = new QLineEdit;
    entry->setObjectName("?LOG:MAKE");
    layout->addWidget(prompt);
    layout->addWidget(entry);
    frame.setCentralWidget(central);

    platform::ui::WidgetTranslation window(&frame);

    QCOMPARE(window.controlNumber("?FILEMENU"), 1);
    QCOMPARE(window.controlNumber("?PRINTSETUP"), 2);
    // Compares the two only with each other, so the numbers of other widgets in the frame may
    // change without breaking the test.
    QVERIFY(window.controlNumber("?LOG:MAKE:Prompt") < window.controlNumber("?LOG:MAKE"));
    QCOMPARE(window.controlKind(window.controlNumber("?FILEMENU")), ControlKind::Menu);
    QCOMPARE(window.controlKind(window.controlNumber("?PRINTSETUP")), ControlKind::MenuItem);
    QCOMPARE(window.controlKind(window.controlNumber("?LOG:MAKE:Prompt")), ControlKind::Prompt);
    QCOMPARE(window.controlKind(window.controlNumber("?LOG:MAKE")), ControlKind::Entry);
    // Goes from name to number and back, so both directions of the lookup must agree.
    QCOMPARE(window.controlName(window.controlNumber("?LOG:MAKE")), QString("?LOG:MAKE"));
    // 0 means that no control has the name, which fits a numbering that starts at 1.
    QCOMPARE(window.controlNumber("?NOSUCH"), 0);
}

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TranslationTest)
#include "TranslationTest.moc"
