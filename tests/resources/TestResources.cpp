// The program's own icons under every name the windows give them, the names of the window extender's
// icon-resource rule, the wallpaper and the help document.

#include "resources/Resources.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>

namespace {

// Every icon name the windows use, spelled as each window spells it, and the icon it stands for.
struct IconName {
    // The text a window passes to the lookup, which also labels the table's test rows, so each
    // spelling appears once.
    const char* name;
    // The bare lower-case name without folder or ending; canonicalPath() adds both, so "ok" stands
    // for ":/icons/ok.svg".
    const char* icon;
};

// Three table-driven tests and the check on the carried set read this table. A new row therefore
// needs an SVG under ":/icons" and the same bytes under its extender name. Spellings that differ
// only in case are separate rows because resource paths are case-sensitive: "INSERT.ICO" needs
// ":/INSERT_ICO" and "insert.ico" needs ":/insert_ico".
constexpr IconName usedNames[] = {
    {"Icons\\delivery-list.ico", "delivery-list"},
    {"ico\\delivery-list.ico", "delivery-list"},
    {"icons\\delivery-list.ico", "delivery-list"},
    {"Icons\\printer.ico", "printer"},
    {"NewName\\ico\\shopping-basket-grey.ico", "shopping-basket-grey"},
    {"NewName\\ico\\subject-engineering.ico", "subject-engineering"},
    {"Icons\\barcode.ico", "barcode"},
    {"Icons\\ruler.ico", "ruler"},
    {"NewName\\ico\\tag-price-blue.ico", "tag-price-blue"},
    {".\\Icons\\help.ico", "help"},
    {"Icons\\email.ico", "email"},
    {".\\Icons\\email.ico", "email"},
    {"Icons\\save2.ico", "save2"},
    {"NewName\\ico\\button-help.ico", "button-help"},
    {"INSERT.ICO", "insert"},
    {"CHANGE.ICO", "change"},
    {"DELETE.ICO", "delete"},
    {"CLOSE.ICO", "close"},
    {"Icons\\export-to-excel.ico", "export-to-excel"},
    {"Icons\\filter_2.ico", "filter_2"},
    {"Icons\\filter.ico", "filter"},
    {"Icons\\calendar2.ico", "calendar2"},
    {"Icons\\attach.ico", "attach"},
    {"insert.ico", "insert"},
    {"change.ico", "change"},
    {"delete.ico", "delete"},
    {"OK.ICO", "ok"},
    {"close.ICO", "close"},
    {"Icons\\camera_2.ico", "camera_2"},
    {"ico\\camera_3.ico", "camera_3"},
    {"Icons\\picture.ico", "picture"},
    {"Icons\\picture-crop.ico", "picture-crop"},
    {"Icons\\picture-scale.ico", "picture-scale"},
    {"WACANCEL.ICO", "wacancel"},
    {"Change.ico", "change"},
    {"select.ico", "select"},
    {"Select.ico", "select"},
};

// Icons carried for a window that names none: the item form's Notes tab.
constexpr const char* unnamedIcons[] = {"notes"};

QString canonicalPath(const QString& icon) {
    return QStringLiteral(":/icons/") + icon + QStringLiteral(".svg");
}

// The resource the window extender loads for an icon file name: backslashes become slashes, and a "."
// fourth from the end becomes "_" ("Icons\delivery-list.ico" gives ":/Icons/delivery-list_ico").
QString extenderPath(const QString& name) {
    // Only the separators and the dot change. Case and a leading "./" stay, so ".\Icons\help.ico"
    // gives ":/./Icons/help_ico".
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The length test keeps the index from going negative. In "INSERT.ICO", ten characters long,
    // the dot is at index 6; a name with a longer or shorter ending is left as it is.
    if (path.size() >= 4 && path.at(path.size() - 4) == QLatin1Char('.'))
        path[path.size() - 4] = QLatin1Char('_');
    return QStringLiteral(":/") + path;
}

// A file that can't be opened reads as empty, so two missing files would compare equal. Callers
// that compare contents check existence first or compare against a file known to be there.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pixels that are more than half covered: an icon that draws nothing, or only a speck, has few.
int coveredPixels(const QImage& image) {
    // A fixed format with an alpha channel lets the count work for whatever format the pixmap
    // hands over. An image without alpha becomes opaque throughout and counts in full.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            covered += qAlpha(argb.pixel(x, y)) > 128 ? 1 : 0;
    return covered;
}

// Shared by the _data slots of the three table-driven tests. The columns have to be declared
// before the first row, and each row fills them in that order.
void addUsedNameRows() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    for (const IconName& used : usedNames)
        QTest::newRow(used.name) << QString::fromLatin1(used.name) << QString::fromLatin1(used.icon);
}

} // namespace

// Qt Test runs the slots in the order they are declared and calls a slot named with "_data" just
// before its test, once, to build the rows.
class TestResources : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs first, before anything has called into Resources.cpp.
    void linkingRegistersTheResources() {
        // Both files are looked up through QFile alone. If this slot moved below one that calls
        // initKestrovaResources(), that call could hide resources that no longer register at link
        // time.
        QVERIFY(QFile::exists(QString::fromLatin1(kestrovaWallpaperPath)));
        QVERIFY(QFile::exists(QStringLiteral(":/Icons/delivery-list_ico")));
    }

    void initCanBeCalledAgain() {
        // The second call must leave the resources registered, which the icon lookup after it
        // confirms.
        initKestrovaResources();
        initKestrovaResources();
        QVERIFY(!kestrovaIcon(QStringLiteral("Icons\\delivery-list.ico")).isNull());
    }

    void usedNameResolves_data() { addUsedNameRows(); }
    void usedNameResolves() {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        // The folder, the case and the ending of the window's spelling must all drop out:
        // "Icons\printer.ico" gives ":/icons/printer.svg".
        QCOMPARE(kestrovaIconPath(name), canonicalPath(icon));
        // Fixed-length texts reach the lookup padded with blanks.
        QCOMPARE(kestrovaIconPath(name + QStringLiteral("     ")), canonicalPath(icon));
        QVERIFY(!kestrovaIcon(name).isNull());
    }

    void usedNameRenders_data() { addUsedNameRows(); }
    void usedNameRenders() {
        QFETCH(QString, name);
        const QIcon icon = kestrovaIcon(name);
        for (const int side : {16, 24}) {
            const QPixmap pixmap = icon.pixmap(side);
            QVERIFY2(!pixmap.isNull(), qPrintable(QStringLiteral("%1 px").arg(side)));
            // QIcon may return a pixmap smaller than asked, and the coverage limits below are
            // worked out from the full square.
            QCOMPARE(pixmap.size(), QSize(side, side));
            // A legible icon covers a fair part of its square and leaves some of it clear.
            const int covered = coveredPixels(pixmap.toImage());
            // At 16 pixels the square has 256 and at least 32 must be covered; at 24 it has 576
            // and the least is 72.
            QVERIFY2(covered >= side * side / 8,
                     qPrintable(QStringLiteral("%1 px: %2").arg(side).arg(covered)));
            QVERIFY2(covered < side * side, qPrintable(QStringLiteral("%1 px: %2").arg(side).arg(covered)));
        }
    }

    void extenderNameExists_data() { addUsedNameRows(); }
    void extenderNameExists() {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        const QString path = extenderPath(name);
        // Existence comes first so that the comparison of contents can't pass on two empty reads.
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QCOMPARE(contents(path), contents(canonicalPath(icon)));
        // The extender loads its icon at 16 x 16.
        QVERIFY(!QIcon(path).pixmap(16).isNull());
    }

    void frameIconUnderExtenderName() {
        // The expected path is written out here, which pins down extenderPath() itself. The
        // table-driven test takes its paths from that helper and would follow it into a mistake.
        QCOMPARE(extenderPath(QStringLiteral("Icons\\delivery-list.ico")),
                 QStringLiteral(":/Icons/delivery-list_ico"));
        QVERIFY(QFile::exists(QStringLiteral(":/Icons/delivery-list_ico")));
        QCOMPARE(contents(QStringLiteral(":/Icons/delivery-list_ico")),
                 contents(canonicalPath("delivery-list")));
    }

    void otherSpellingsResolve_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::newRow("bare name") << "insert"
                                   << "insert";
        QTest::newRow("mixed case and folder") << "ICONS\\Printer.Ico"
                                               << "printer";
        QTest::newRow("slashes") << "NewName/ico/tag-price-blue.ico"
                                 << "tag-price-blue";
        QTest::newRow("extender name") << ":/Icons/delivery-list_ico"
                                       << "delivery-list";
        // The underscore in "filter_2" is part of the name and must survive, unlike the one in the
        // "_ico" ending of the row above.
        QTest::newRow("resource path") << ":/icons/filter_2.svg"
                                       << "filter_2";
        QTest::newRow("leading blanks") << "  OK.ICO"
                                        << "ok";
        // No row of usedNames covers this icon, so its lookup is checked here.
        QTest::newRow("the Notes tab") << "notes"
                                       << "notes";
    }
    void otherSpellingsResolve() {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QCOMPARE(kestrovaIconPath(name), canonicalPath(icon));
    }

    void unknownNameGivesNullIcon_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "    ";
        QTest::newRow("no such icon") << "nosuch.ico";
        QTest::newRow("no such icon in a folder") << "Icons\\nosuch.ico";
        // The last part is a known icon in this row and the next two, so a lookup that looked only
        // at the file name would wrongly accept them.
        QTest::newRow("another folder") << "Other\\insert.ico";
        QTest::newRow("two folders") << "Icons\\ico\\insert.ico";
        QTest::newRow("climbing out") << "Icons\\..\\insert.ico";
        QTest::newRow("other ending") << "insert.png";
        // "filter_" is the start of "filter_2"; a name has to match in full.
        QTest::newRow("prefix of a name") << "filter_";
        QTest::newRow("only the ending") << ".ico";
        // This is a picture the program has, but not one of its icons.
        QTest::newRow("the wallpaper") << "wallpaper.png";
    }
    void unknownNameGivesNullIcon() {
        QFETCH(QString, name);
        // Qt treats a null and an empty string as equal, so either one passes.
        QCOMPARE(kestrovaIconPath(name), QString());
        QVERIFY(kestrovaIcon(name).isNull());
    }

    // Every SVG carried is one the windows use, none is missing, and none is a copy of another.
    void carriedIconsAreTheUsedOnes() {
        // A set folds the repeated spellings together: the three delivery-list rows leave one
        // entry.
        QSet<QString> expected;
        for (const IconName& used : usedNames)
            expected.insert(QString::fromLatin1(used.icon));
        for (const char* icon : unnamedIcons)
            expected.insert(QString::fromLatin1(icon));
        const QStringList carried = kestrovaIconNames();
        QCOMPARE(QSet<QString>(carried.begin(), carried.end()), expected);

        // Maps each SVG's bytes to the icon that first had them. It also catches a name listed
        // twice, which the comparison of sets above can't see.
        QHash<QByteArray, QString> seen;
        for (const QString& icon : carried) {
            const QByteArray svg = contents(canonicalPath(icon));
            QVERIFY2(!seen.contains(svg),
                     qPrintable(icon + QStringLiteral(" is a copy of ") + seen.value(svg)));
            seen.insert(svg, icon);
        }
    }

    void iconsAreValidSvgOnTheGrid() {
        for (const QString& icon : kestrovaIconNames()) {
            QSvgRenderer renderer(canonicalPath(icon));
            QVERIFY2(renderer.isValid(), qPrintable(icon));
            // Every icon shares one coordinate grid, so a drawing made on a 32 by 32 box fails
            // here even if it renders well.
            QCOMPARE(renderer.viewBoxF(), QRectF(0, 0, 24, 24));
        }
    }

    void wallpaperLoads() {
        QImage wallpaper;
        QVERIFY(wallpaper.load(QString::fromLatin1(kestrovaWallpaperPath)));
        QVERIFY2(wallpaper.width() >= 1600 && wallpaper.height() >= 1000,
                 qPrintable(QStringLiteral("%1 x %2").arg(wallpaper.width()).arg(wallpaper.height())));
        // A calm background: dark everywhere, so that the windows in front of it stand out.
        const QImage small = wallpaper.scaled(64, 40);
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x)
                QVERIFY2(qGray(small.pixel(x, y)) < 96, qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
    }

    void helpDocumentIsBuilt() {
        const QString binary = qEnvironmentVariable("KESTROVA_BINARY_DIR");
        if (binary.isEmpty())
            QSKIP("KESTROVA_BINARY_DIR is not set");
        // A missing file reads as empty and fails at the header check.
        const QByteArray pdf = contents(QDir(binary).filePath(QStringLiteral("resources/KestrovaHelp.pdf")));
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
        // More than one page: the help is there, not just a blank sheet.
        QVERIFY(pdf.count("/Type /Page") - pdf.count("/Type /Pages") >= 2);
    }
};

// Pixmaps need a GUI application object, which this main creates before the tests run.
QTEST_MAIN(TestResources)
#include "TestResources.moc"
