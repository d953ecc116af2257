/*
 * Turns a list-format string into column descriptions and shows cell values in the pictures those
 * columns carry. Parsing is a single forward pass: a cursor over the string is shared by the
 * column loop and the small helpers, each of which consumes exactly the text it recognises.
 * Malformed text is skipped or read as defaults, never reported. Formatting is independent of the
 * parser and picks its path from the picture's first letter.
 */
#include "platform/ui/ListFormat.h"

#include "platform/runtime/DayNumber.h"

#include <QRegularExpression>
#include <cmath>

namespace platform::ui {
namespace {

// Keeps a reference to the string, which must outlive the reader. Past the end, peek() and take()
// return a null QChar, which matches no attribute, so callers can look ahead without checking.
class Reader {
public:
    explicit Reader(const QString& s) : m_s(s) {}
    bool atEnd() const { return m_i >= m_s.size(); }
    QChar peek(int ahead = 0) const { return m_i + ahead < m_s.size() ? m_s.at(m_i + ahead) : QChar(); }
    QChar take() { return atEnd() ? QChar() : m_s.at(m_i++); }
    int number() {
        int value = 0;
        while (!atEnd() && peek().isDigit())
            value = value * 10 + take().digitValue();
        return value;
    }
    // The text up to the next `end` (which is consumed).
    QString until(QChar end) {
        QString out;
        while (!atEnd() && peek() != end)
            out += take();
        // Steps over the end mark; when it was missing, the rest of the string has been returned
        // and this does nothing.
        take();
        return out;
    }
    // "(...)" when it follows; its contents.
    QString argument() {
        if (peek() != QLatin1Char('('))
            return {};
        take();
        return until(QLatin1Char(')'));
    }

private:
    const QString& m_s;
    qsizetype m_i = 0;
};

// Leaves `out` untouched when the letter is no alignment, so the caller's earlier value stays as
// the default.
bool alignment(QChar c, Qt::Alignment& out) {
    switch (c.toUpper().unicode()) {
    case 'L':
        out = Qt::AlignLeft;
        return true;
    case 'R':
        out = Qt::AlignRight;
        return true;
    case 'C':
        out = Qt::AlignHCenter;
        return true;
    case 'D':
        out = Qt::AlignRight;
        return true; // decimal: the points line up at the right
    default:
        return false;
    }
}

QColor parseColor(const QString& text) {
    // The H suffix is not a hex digit and would make the conversion fail. Empty or unreadable text
    // gives an invalid colour, which stands for the default.
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char('H'), Qt::CaseInsensitive))
        t.chop(1);
    bool ok = false;
    const long long value = t.toLongLong(&ok, 16);
    return ok ? colorFromValue(value) : QColor();
}

} // namespace

QColor colorFromValue(long long value) {
    if (value < 0)
        return {};
    // 0xDEC4B0 gives red 0xB0, green 0xC4 and blue 0xDE; bits above the low 24 are ignored.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QVector<ColumnFormat> parseListFormat(const QString& format) {
    QVector<ColumnFormat> columns;
    Reader r(format);
    while (!r.atEnd()) {
        // A column starts at its width, so anything before a digit is dropped. Taking a character
        // here also guarantees that the loop advances.
        if (!r.peek().isDigit()) {
            r.take(); // stray text between columns
            continue;
        }
        ColumnFormat c;
        c.width = r.number();
        if (alignment(r.peek(), c.alignment)) {
            r.take();
            c.indent = r.argument().toInt();
        }
        // The heading follows the column unless an alignment comes after its text: in
        // "64R(2)~Price~L(2)" the cells stay right-aligned and the heading turns left.
        c.headingAlignment = c.alignment;
        c.headingIndent = c.indent;
        bool afterHeading = false;
        while (!r.atEnd()) {
            const QChar ch = r.take();
            // The picture closes the column; otherwise it runs to the end of the string. The
            // leading @ is put back, the closing one is not, so "@s80@" is stored as "@s80".
            if (ch == QLatin1Char('@')) {
                c.picture = QLatin1Char('@') + r.until(QLatin1Char('@'));
                break;
            }
            switch (ch.toUpper().unicode()) {
            case '|':
                c.rightBorder = true;
                break;
            case 'M':
                c.resizable = true;
                break;
            case '*':
                c.colored = true;
                break;
            case '~':
                c.heading = r.until(QLatin1Char('~'));
                afterHeading = true;
                // Directly after the closing ~, an alignment letter belongs to the heading and no
                // longer to the cells.
                if (alignment(r.peek(), c.headingAlignment)) {
                    r.take();
                    c.headingIndent = r.argument().toInt();
                }
                break;
            case 'H': {
                const QChar which = r.take().toUpper();
                // The argument is read whatever the letter, so its contents are not taken for
                // further attributes.
                const QColor color = parseColor(r.argument());
                if (which == QLatin1Char('B'))
                    c.headingBackground = color;
                else if (which == QLatin1Char('T'))
                    c.headingForeground = color;
                break;
            }
            default:
                // Attributes the list does not use (S(60) scrolling, Z(n), B(c), ...): skipped with their
                // argument.
                r.argument();
                break;
            }
        }
        (void)afterHeading;
        columns.append(c);
    }
    return columns;
}

QString formatPicture(const QVariant& value, const QString& picture) {
    // A missing value shows as empty text instead of a zero or a date.
    if (!value.isValid() || value.isNull())
        return {};
    const QString p = picture.startsWith(QLatin1Char('@')) ? picture.mid(1) : picture;
    const QChar kind = p.isEmpty() ? QChar() : p.at(0).toLower();
    if (kind == QLatin1Char('s')) {
        const int width = p.mid(1).toInt();
        const QString text = value.toString();
        // A picture without a readable width leaves the text uncut.
        return width > 0 ? text.left(width) : text;
    }
    if (kind == QLatin1Char('n')) {
        // Decimals are the digits after a point at the very end of the picture: "n-14.2" gives 2,
        // "n8" gives 0.
        static const QRegularExpression re(QStringLiteral("\\.(\\d+)$"));
        const QRegularExpressionMatch m = re.match(p);
        const int decimals = m.hasMatch() ? m.captured(1).toInt() : 0;
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            return value.toString();
        // Only floating-point values and text are scaled to the picture's decimals; other types
        // are passed as whole numbers with 0 places.
        const int places = (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float ||
                            value.typeId() == QMetaType::QString)
                               ? decimals
                               : 0;
        // The number travels as an integer plus its places: 12.5 with 2 places becomes 1250.
        // Rounding keeps binary fractions just under a whole from losing a unit.
        const long long scaled = places ? std::llround(d * std::pow(10.0, places)) : value.toLongLong();
        return formatNumber(scaled, places, QLatin1Char('@') + p);
    }
    if (kind == QLatin1Char('d'))
        return formatDate(value.toInt(), QLatin1Char('@') + p);
    if (kind == QLatin1Char('t'))
        return formatTime(value.toInt(), QLatin1Char('@') + p);
    return value.toString();
}

} // namespace platform::ui
