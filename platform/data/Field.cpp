/*
 * Moves values between a record's typed fields, generic QVariants and the columns of an SQLite
 * row, applying each field kind's limits on the way in. Texts are measured in characters (code
 * points), and the set methods of both text kinds do the cutting, so assignments and copies share
 * one rule. Row reading takes a faster path: plain ASCII is decoded directly, and cutting runs
 * only when the result may need it. Comparisons check the kind before they cast, whereas assign
 * relies on its caller to pass a field of the same kind.
 */
#include "platform/data/Field.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// The first `width` characters (code points, so a pair of surrogates is never split) of s,
// without trailing blanks.
QString fitted(const QString& s, int width) {
    qsizetype end = 0;
    int count = 0;
    while (end < s.size() && count < width) {
        end += (s[end].isHighSurrogate() && end + 1 < s.size() && s[end + 1].isLowSurrogate()) ? 2 : 1;
        ++count;
    }
    // Blanks go after the cut, so one that the cut leaves at the end goes too: "ab cd" at width 3
    // becomes "ab".
    while (end > 0 && s[end - 1] == u' ')
        --end;
    return end == s.size() ? s : s.left(end);
}

int characterCount(const QString& s) {
    int count = 0;
    for (qsizetype i = 0; i < s.size(); ++i, ++count)
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
    return count;
}

// Decodes UTF-8 into target. Plain ASCII, the usual case, is its own Latin-1, which QString takes
// into its own buffer when it has one of its own that is large enough: reading row after row does
// not allocate for every text.
void assignUtf8(QString& target, const char* bytes, int n) {
    if (plainAscii(bytes, n))
        target = QLatin1StringView(bytes, n);
    else
        target = QString::fromUtf8(bytes, n);
}

QString columnText(sqlite3_stmt* statement, int column) {
    // The text is requested before its length: sqlite3_column_text may convert the column, and
    // sqlite3_column_bytes then gives the length of that UTF-8 form.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column)) : QString();
}

} // namespace

// Any byte of 128 or more leaves its top bit in high, so one test at the end covers them all. With
// n = 11, one word and three single bytes are merged.
bool plainAscii(const char* bytes, int n) {
    std::uint64_t high = 0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        high |= word;
    }
    for (; i < n; ++i)
        high |= static_cast<unsigned char>(bytes[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

int unpaddedLength(const char* bytes, int n) {
    // The padding is most of what a row holds: it is passed over 32 bytes at a time.
    constexpr std::uint64_t blanks = 0x2020202020202020ULL;
    // The result is 0 only if all eight bytes are blanks; memcpy allows any alignment.
    const auto word = [bytes](int at) {
        std::uint64_t w;
        std::memcpy(&w, bytes + at, 8);
        return w ^ blanks;
    };
    // "abc" padded to 80 bytes shrinks to 48 and 16 here, then to 8 by the word and to 3 by the
    // byte.
    while (n >= 32 && (word(n - 32) | word(n - 24) | word(n - 16) | word(n - 8)) == 0)
        n -= 32;
    while (n >= 8 && word(n - 8) == 0)
        n -= 8;
    while (n > 0 && bytes[n - 1] == ' ')
        --n;
    return n;
}

// Only the text kinds use size; a long text of 1024 gives VARCHAR(1023), leaving out its
// terminator.
QString columnType(FieldKind kind, int size) {
    switch (kind) {
    case FieldKind::Integer:
        return QStringLiteral("INTEGER");
    case FieldKind::Text:
        return QStringLiteral("CHAR(%1)").arg(size);
    case FieldKind::LongText:
        return QStringLiteral("VARCHAR(%1)").arg(size - 1);
    case FieldKind::Decimal:
        return QStringLiteral("NUMBER(%1,%2)").arg(Decimal::Digits).arg(Decimal::Places);
    case FieldKind::Blob:
        return QStringLiteral("BLOB");
    }
    return {};
}

// --- integer

void IntegerField::setValue(const QVariant& v) {
    // The integer division cuts toward zero: 1234.99 gives 1234 and -0.07 gives 0.
    if (v.typeId() == qMetaTypeId<Decimal>())
        m_value = v.value<Decimal>().hundredths() / Decimal::Scale;
    else
        m_value = v.toLongLong();
}

void IntegerField::assign(const Field& other) {
    m_value = static_cast<const IntegerField&>(other).m_value;
}

bool IntegerField::sameValue(const Field& other) const {
    // Compares the stored 64-bit values, so two that do not fit, and both read as 0, can still
    // differ.
    return other.kind() == kind() && static_cast<const IntegerField&>(other).m_value == m_value;
}

void IntegerField::readColumn(sqlite3_stmt* statement, int column) {
    m_value = sqlite3_column_int64(statement, column);
}

// --- text(n)

void TextField::set(const QString& s) {
    m_value = fitted(s, m_size);
}

QString TextField::padded() const {
    const int missing = m_size - characterCount(m_value);
    return missing > 0 ? m_value + QString(missing, u' ') : m_value;
}

bool TextField::operator==(const QString& s) const {
    // s is cut like an assigned value: a text(3) holding "abc" equals "abcd".
    return m_value == fitted(s, m_size);
}

void TextField::assign(const Field& other) {
    set(static_cast<const TextField&>(other).m_value);
}

bool TextField::sameValue(const Field& other) const {
    return other.kind() == kind() && static_cast<const TextField&>(other).m_value == m_value;
}

void TextField::readColumn(sqlite3_stmt* statement, int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!bytes) {
        m_value.clear();
        return;
    }
    // Drop the padding before decoding rather than after.
    const int n = unpaddedLength(bytes, sqlite3_column_bytes(statement, column));
    assignUtf8(m_value, bytes, n);
    if (m_value.size() > m_size || n != m_value.size()) // longer than the field, or not plain ASCII
        m_value = fitted(m_value, m_size);
}

// --- long text

void LongTextField::set(const QString& s) {
    // One character of the field is its terminator.
    if (characterCount(s) < m_size) {
        m_value = s;
        return;
    }
    // At least m_size characters are present, so the loop cannot run past the end. With m_size 4,
    // "abcde" becomes "abc".
    qsizetype end = 0;
    for (int count = 0; count < m_size - 1; ++count)
        end += (s[end].isHighSurrogate() && end + 1 < s.size() && s[end + 1].isLowSurrogate()) ? 2 : 1;
    m_value = s.left(end);
}

void LongTextField::assign(const Field& other) {
    set(static_cast<const LongTextField&>(other).m_value);
}

bool LongTextField::sameValue(const Field& other) const {
    return other.kind() == kind() && static_cast<const LongTextField&>(other).m_value == m_value;
}

void LongTextField::readColumn(sqlite3_stmt* statement, int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!bytes) {
        m_value.clear();
        return;
    }
    assignUtf8(m_value, bytes, sqlite3_column_bytes(statement, column));
    // size() counts UTF-16 units, never fewer than the characters, so a smaller result surely fits
    // and needs no count.
    if (m_value.size() >= m_size)
        set(QString(m_value));
}

// --- decimal

void DecimalField::setValue(const QVariant& v) {
    // Whole numbers skip the conversion to double; text that does not parse becomes 0.00.
    if (v.typeId() == qMetaTypeId<Decimal>())
        m_value = v.value<Decimal>();
    else if (v.typeId() == QMetaType::QString)
        m_value = Decimal::parse(v.toString()).value_or(Decimal());
    else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        m_value = Decimal::fromInt(v.toLongLong());
    else
        m_value = Decimal::fromDouble(v.toDouble());
}

void DecimalField::assign(const Field& other) {
    m_value = static_cast<const DecimalField&>(other).m_value;
}

bool DecimalField::sameValue(const Field& other) const {
    return other.kind() == kind() && static_cast<const DecimalField&>(other).m_value == m_value;
}

void DecimalField::readColumn(sqlite3_stmt* statement, int column) {
    // The column's NUMBER type lets SQLite store a whole amount such as 5.0 as the integer 5, so
    // an integer here means units, not hundredths. NULL and blobs become 0.00.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        m_value = Decimal::fromInt(sqlite3_column_int64(statement, column));
        break;
    case SQLITE_FLOAT:
        m_value = Decimal::fromDouble(sqlite3_column_double(statement, column));
        break;
    case SQLITE_TEXT:
        m_value = Decimal::parse(columnText(statement, column)).value_or(Decimal());
        break;
    default:
        m_value = {};
    }
}

// --- binary object

void BlobField::assign(const Field& other) {
    m_value = static_cast<const BlobField&>(other).m_value;
}

bool BlobField::sameValue(const Field& other) const {
    return other.kind() == kind() && static_cast<const BlobField&>(other).m_value == m_value;
}

void BlobField::readColumn(sqlite3_stmt* statement, int column) {
    // The bytes are copied, because SQLite's buffer does not outlast the current row. NULL and a
    // zero-length blob both give an empty value.
    const void* bytes = sqlite3_column_blob(statement, column);
    const int n = sqlite3_column_bytes(statement, column);
    m_value = bytes ? QByteArray(static_cast<const char*>(bytes), n) : QByteArray();
}

} // namespace platform
