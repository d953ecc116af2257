#pragma once
// A list report of the kind the program prints: a page header with a title and framed column
// titles, a detail line per record, a note band with a growing text box, a picture band and a page
// footer with date, time and page number. Its fields are bound to `current` and `note`.

#include "platform/report/Report.h"

#include <QBuffer>
#include <QImage>
#include <QList>
#include <QStringList>

namespace testsupport {

struct SampleRecord {
    int id = 0;
    QString date;
    QString type;
    QString make;
    QString price;
    QStringList notes;
    QList<QSize> pictures; // in thousandths of an inch; an empty size is an empty picture
};

// A picture whose natural size in report units is size, as the bytes of a PNG file.
inline QByteArray pictureBytes(const QSize& size) {
    if (size.isEmpty())
        return {};
    // 100 dots per inch: ten thousandths of an inch a dot.
    QImage image(size / 10, QImage::Format_RGB32);
    image.fill(QColor(70, 110, 160));
    image.setDotsPerMeterX(3937);
    image.setDotsPerMeterY(3937);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Fits a natural size into the 2.5 by 2.0 inch frame, keeping its proportions.
inline QSize fitPicture(QSize s) {
    if (s.width() > 2500)
        s = QSize(2500, qRound(double(s.height()) / s.width() * 2500));
    if (s.height() > 2000)
        s = QSize(qRound(double(s.width()) / s.height() * 2000), 2000);
    return s;
}

class SampleReport {
public:
    SampleRecord current;
    QString note;
    platform::Report report;

    SampleReport() {
        using platform::ReportBandKind;
        report.setJobName(QStringLiteral("Sample Report"));
        report.setDefaultFont({QStringLiteral("DejaVu Sans"), 8, false});

        static const int widths[] = {900, 1100, 1100, 1100, 900, 1000, 1100, 1200, 1000, 900};
        static const char* const titles[] = {"Date", "Type",  "Make",  "Model",  "Color",
                                             "Size", "Store", "Owner", "Serial", "Price"};
        auto& header = report.addBand(ReportBandKind::PageHeader, 1, QStringLiteral("?HEADER"), 650);
        header
            .addString(2, QStringLiteral("?REPORTTITLE"), {0, 40, 10400, 250},
                       QStringLiteral("Sample List Report"))
            .setFont({{}, 12, true})
            .setAlignment(Qt::AlignHCenter);
        header.addBox(3, QStringLiteral("?HEADERBOX"), {0, 380, 10400, 250});
        auto& detail = report.addBand(ReportBandKind::Detail, 24, QStringLiteral("?DETAIL"), 312);
        detail.addBox(45, QStringLiteral("?HEADERBOX:2"), {0, 0, 10400, 312});
        int x = 0;
        for (int c = 0; c < 10; ++c) {
            header
                .addString(12 + c, QStringLiteral("?HEADERTITLE:%1").arg(c + 1),
                           {x + 40, 380, widths[c] - 80, 250}, QString::fromLatin1(titles[c]))
                .setBold(true)
                .setAlignment(c == 0 || c == 9 ? Qt::AlignRight : Qt::AlignLeft);
            if (c > 0) {
                header.addLine(4 + c, QStringLiteral("?HEADERLINE:%1").arg(c), {x, 380, 0, 250});
                detail.addLine(25 + c, QStringLiteral("?DETAILLINE:%1").arg(c), {x, 0, 0, 312});
            }
            x += widths[c];
        }
        auto field = [&](int number, const char* name, int column, auto value, Qt::Alignment a) {
            int left = 0;
            for (int c = 0; c < column; ++c)
                left += widths[c];
            detail.addString(number, QString::fromLatin1(name), {left + 40, 60, widths[column] - 80, 190})
                .setFont({QStringLiteral("DejaVu Sans"), 8, false})
                .setAlignment(a)
                .bind(value);
        };
        field(
            34, "?DATE", 0, [this] { return current.date; }, Qt::AlignRight);
        field(
            35, "?TYPE", 1, [this] { return current.type; }, Qt::AlignLeft);
        field(
            36, "?MAKE", 2, [this] { return current.make; }, Qt::AlignLeft);
        field(
            40, "?PRICE", 9, [this] { return current.price; }, Qt::AlignRight);

        auto& notes = report.addBand(ReportBandKind::Detail, 46, QStringLiteral("?DETAIL2"), 167);
        notes.addTextBox(47, QStringLiteral("?NOTE"), {292, 20, 9833, 0}).bind([this] { return note; });

        auto& pictures = report.addBand(ReportBandKind::Detail, 48, QStringLiteral("?DETAIL1"), 2094);
        pictures.addImage(49, QStringLiteral("?IMAGE1"), {10, 31, 2500, 2000});

        auto& footer = report.addBand(ReportBandKind::PageFooter, 50, QStringLiteral("?FOOTER"), 250);
        footer.setFont({QStringLiteral("DejaVu Sans"), 8, false});
        footer.addString(51, QStringLiteral("?REPORTDATEPROMPT:2"), {0, 40, 450, 190},
                         QStringLiteral("Date:"));
        footer.addString(52, QStringLiteral("?REPORTDATESTAMP:2"), {460, 40, 1200, 190},
                         QStringLiteral("<-- Date Stamp -->"));
        footer.addString(53, QStringLiteral("?REPORTTIMEPROMPT:2"), {1800, 40, 450, 190},
                         QStringLiteral("Time:"));
        footer.addString(54, QStringLiteral("?REPORTTIMESTAMP:2"), {2260, 40, 1200, 190},
                         QStringLiteral("<-- Time Stamp -->"));
        footer.addPageNumber(55, QStringLiteral("?PAGECOUNT:2"), {9000, 40, 1400, 190})
            .setAlignment(Qt::AlignRight);
    }

    platform::ReportControl& picture() { return *report.control(49); }
};

} // namespace testsupport
