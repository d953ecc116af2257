// Turns the help document's HTML into the PDF that the frame's Help command opens.
//
//   make_help_pdf <in.html> <out.pdf>
//
// An image source "icon:<name>" in the HTML shows the program's own icon of that name.

#include "resources/Resources.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>

namespace {

// Icons are drawn large, so that they stay sharp at the PDF's resolution.
constexpr int iconPixels = 96;

// False when the HTML names an icon that the program does not carry.
bool addIcons(QTextDocument& document, const QString& html) {
    static const QRegularExpression source(QStringLiteral("src=\"icon:([^\"]+)\""));
    bool allFound = true;
    for (auto it = source.globalMatch(html); it.hasNext();) {
        const QString name = it.next().captured(1);
        const QIcon icon = kestrovaIcon(name);
        if (icon.isNull()) {
            std::fprintf(stderr, "make_help_pdf: no icon \"%s\"\n", qPrintable(name));
            allFound = false;
            continue;
        }
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("icon:") + name),
                             icon.pixmap(iconPixels).toImage());
    }
    return allFound;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_help_pdf <in.html> <out.pdf>\n");
        return 2;
    }

    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make_help_pdf: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString html = QString::fromUtf8(in.readAll());

    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10.0);
    document.setDefaultFont(font);
    if (!addIcons(document, html))
        return 1;
    document.setHtml(html);

    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setTitle(QStringLiteral("Kestrova Help"));
    writer.setCreator(QStringLiteral("Kestrova"));
    writer.setResolution(300);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    // Prints with page numbers and margins of 2 cm; an empty file means the writer failed.
    document.print(&writer);
    if (QFile(QString::fromLocal8Bit(argv[2])).size() == 0) {
        std::fprintf(stderr, "make_help_pdf: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
