#pragma once
// The columns of a list as the list-format notation gives them:
// "67L(2)|M*HB(00DEC4B0H)~Type~@s80@64R(2)|M*~Price~L(2)@n-14.2@" is a column 67 dialog units
// wide, left-aligned with an indent of 2, with a right border, resizable, coloured from its row,
// under the heading "Type" on a background colour, shown in the picture @s80; then a right-aligned
// price whose heading is left-aligned.

#include <QColor>
#include <QString>
#include <QVariant>
#include <QVector>

namespace platform::ui {

struct ColumnFormat {
    int width = 0; // dialog units
    Qt::Alignment alignment = Qt::AlignLeft;
    int indent = 0; // dialog units
    bool rightBorder = false;
    bool resizable = false;
    bool colored = false; // per-row colours
    QString heading;
    Qt::Alignment headingAlignment = Qt::AlignLeft;
    int headingIndent = 0;
    QColor headingBackground; // invalid: the default
    QColor headingForeground;
    QString picture; // "@s80", "@n-14.2", "@d17"
};

QVector<ColumnFormat> parseListFormat(const QString& format);

// A colour as the format and the row colours give it: a number 00BBGGRRh (red in the low byte);
// -1 is no colour of its own.
QColor colorFromValue(long long value);

// A value shown in a display picture: text cut at its width, numbers with their places and
// separators, day numbers as dates, time values as times.
QString formatPicture(const QVariant& value, const QString& picture);

} // namespace platform::ui
