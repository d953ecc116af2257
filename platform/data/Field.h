#pragma once
// The field kinds of a record buffer. Each field is a typed member of its record (rec.TYPE,
// rec.IMG) and, through the record's layout, also reachable by number for generic code: views,
// history copies, relations, sort orders and "differs from the saved copy".

#include "platform/data/Decimal.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <climits>
#include <cstdint>

struct sqlite3_stmt;

namespace platform {

enum class FieldKind {
    Integer,  // 32-bit signed integer                 INTEGER
    Text,     // text(n): n characters, blank-padded   CHAR(n)
    LongText, // zero-terminated text of up to n-1     VARCHAR(n-1)
    Decimal,  // decimal(11,2), exact                  NUMBER(11,2)
    Blob,     // bytes held with the row, outside the fixed record    BLOB
};

class Field {
public:
    virtual ~Field() = default;

    virtual FieldKind kind() const = 0;
    // Characters for text, the field width for long text (1024), digits for decimals, 4 for
    // integers, 0 for binary objects.
    virtual int size() const = 0;
    virtual void clear() = 0;
    virtual bool isEmpty() const = 0;

    // Generic value: int, QString (text without trailing blanks), Decimal, QByteArray.
    virtual QVariant value() const = 0;
    // Takes what value() gives, and the obvious conversions (numbers from text, text from numbers).
    virtual void setValue(const QVariant& v) = 0;
    // The value as a list or report shows it.
    virtual QString text() const = 0;
    // Copies the value of a field of the same kind.
    virtual void assign(const Field& other) = 0;
    virtual bool sameValue(const Field& other) const = 0;

    // The value as the database holds it: qint64, double, QString (text with all n characters),
    // QByteArray, or a null QVariant for an empty binary object.
    virtual QVariant sqlValue() const = 0;
    // Reads column `column` of the current row of a statement.
    virtual void readColumn(sqlite3_stmt* statement, int column) = 0;

protected:
    Field() = default;
    Field(const Field&) = default;
    Field& operator=(const Field&) = default;
};

// A 32-bit field. The database may hold any 64-bit integer in its column (another program may
// have written one): a value is read whole and never cut to its low bits. One the field cannot
// hold is kept as stored (value(), text(), sqlValue() give it) while the field reads as 0 and
// fits() is false; lists and lookups leave such rows out.
class IntegerField final : public Field {
public:
    static constexpr FieldKind Kind = FieldKind::Integer;
    static constexpr int Size = 4;
    static constexpr std::int64_t Lowest = INT32_MIN;
    static constexpr std::int64_t Highest = INT32_MAX;

    IntegerField() = default;
    IntegerField(std::int32_t v) : m_value(v) {}
    IntegerField& operator=(std::int32_t v) {
        m_value = v;
        return *this;
    }
    operator std::int32_t() const { return get(); }
    std::int32_t get() const { return fits() ? std::int32_t(m_value) : 0; }
    bool fits() const { return m_value >= Lowest && m_value <= Highest; }

    FieldKind kind() const override { return Kind; }
    int size() const override { return Size; }
    void clear() override { m_value = 0; }
    bool isEmpty() const override { return m_value == 0; }
    QVariant value() const override {
        return fits() ? QVariant(std::int32_t(m_value)) : QVariant(qint64(m_value));
    }
    void setValue(const QVariant& v) override;
    QString text() const override { return QString::number(m_value); }
    void assign(const Field& other) override;
    bool sameValue(const Field& other) const override;
    QVariant sqlValue() const override { return qint64(m_value); }
    void readColumn(sqlite3_stmt* statement, int column) override;

private:
    std::int64_t m_value = 0;
};

// text(n). Held without its trailing blanks (a fixed text cannot tell them apart) and cut at n
// characters; written to the database with all n characters.
class TextField : public Field {
public:
    FieldKind kind() const override { return FieldKind::Text; }
    int size() const override { return m_size; }
    void clear() override { m_value.clear(); }
    bool isEmpty() const override { return m_value.isEmpty(); }
    QVariant value() const override { return m_value; }
    void setValue(const QVariant& v) override { set(v.toString()); }
    QString text() const override { return m_value; }
    void assign(const Field& other) override;
    bool sameValue(const Field& other) const override;
    QVariant sqlValue() const override { return padded(); }
    void readColumn(sqlite3_stmt* statement, int column) override;

    void set(const QString& s);
    // Without trailing blanks.
    const QString& str() const { return m_value; }
    // All n characters.
    QString padded() const;
    TextField& operator=(const QString& s) {
        set(s);
        return *this;
    }
    // Compared as fixed texts are: trailing blanks do not count.
    bool operator==(const QString& s) const;

protected:
    explicit TextField(int size) : m_size(size) {}
    TextField(const TextField&) = default;
    TextField& operator=(const TextField&) = default;

private:
    QString m_value;
    int m_size;
};

template <int N> class Text final : public TextField {
public:
    static constexpr FieldKind Kind = FieldKind::Text;
    static constexpr int Size = N;
    Text() : TextField(N) {}
    Text(const QString& s) : TextField(N) { set(s); }
    Text(const Text&) = default;
    Text& operator=(const Text&) = default;
    using TextField::operator=;
};

// long text(n): up to n-1 characters, stored without padding.
class LongTextField : public Field {
public:
    FieldKind kind() const override { return FieldKind::LongText; }
    int size() const override { return m_size; }
    void clear() override { m_value.clear(); }
    bool isEmpty() const override { return m_value.isEmpty(); }
    QVariant value() const override { return m_value; }
    void setValue(const QVariant& v) override { set(v.toString()); }
    QString text() const override { return m_value; }
    void assign(const Field& other) override;
    bool sameValue(const Field& other) const override;
    QVariant sqlValue() const override { return m_value; }
    void readColumn(sqlite3_stmt* statement, int column) override;

    void set(const QString& s);
    const QString& str() const { return m_value; }
    LongTextField& operator=(const QString& s) {
        set(s);
        return *this;
    }
    bool operator==(const QString& s) const { return m_value == s; }

protected:
    explicit LongTextField(int size) : m_size(size) {}
    LongTextField(const LongTextField&) = default;
    LongTextField& operator=(const LongTextField&) = default;

private:
    QString m_value;
    int m_size;
};

template <int N> class LongText final : public LongTextField {
public:
    static constexpr FieldKind Kind = FieldKind::LongText;
    static constexpr int Size = N;
    LongText() : LongTextField(N) {}
    LongText(const LongText&) = default;
    LongText& operator=(const LongText&) = default;
    using LongTextField::operator=;
};

// decimal(11,2): written to the database as a floating-point number, read back rounded to two places.
class DecimalField final : public Field {
public:
    static constexpr FieldKind Kind = FieldKind::Decimal;
    static constexpr int Size = Decimal::Digits;

    DecimalField() = default;
    DecimalField& operator=(Decimal d) {
        m_value = d;
        return *this;
    }
    operator Decimal() const { return m_value; }
    Decimal get() const { return m_value; }

    FieldKind kind() const override { return Kind; }
    int size() const override { return Size; }
    void clear() override { m_value = {}; }
    bool isEmpty() const override { return m_value.isZero(); }
    QVariant value() const override { return QVariant::fromValue(m_value); }
    void setValue(const QVariant& v) override;
    QString text() const override { return m_value.toString(); }
    void assign(const Field& other) override;
    bool sameValue(const Field& other) const override;
    QVariant sqlValue() const override { return m_value.toDouble(); }
    void readColumn(sqlite3_stmt* statement, int column) override;

private:
    Decimal m_value;
};

class BlobField final : public Field {
public:
    static constexpr FieldKind Kind = FieldKind::Blob;
    static constexpr int Size = 0;

    BlobField() = default;
    BlobField& operator=(const QByteArray& b) {
        m_value = b;
        return *this;
    }
    const QByteArray& bytes() const { return m_value; }
    qsizetype length() const { return m_value.size(); }
    // Grows with zero bytes or cuts at n bytes.
    void resize(qsizetype n) { m_value.resize(n < 0 ? 0 : n, '\0'); }
    // Bytes first..last (counted from 0, both included), as far as they exist.
    QByteArray range(qsizetype first, qsizetype last) const {
        return first < 0 || first >= m_value.size() || last < first ? QByteArray()
                                                                    : m_value.mid(first, last - first + 1);
    }
    // Writes bytes from position first on, growing the object when they reach past its end.
    void store(qsizetype first, const QByteArray& bytes) {
        if (first < 0)
            return;
        if (first + bytes.size() > m_value.size())
            m_value.resize(first + bytes.size(), '\0');
        std::copy(bytes.begin(), bytes.end(), m_value.begin() + first);
    }

    FieldKind kind() const override { return Kind; }
    int size() const override { return Size; }
    void clear() override { m_value.clear(); }
    bool isEmpty() const override { return m_value.isEmpty(); }
    QVariant value() const override { return m_value; }
    void setValue(const QVariant& v) override { m_value = v.toByteArray(); }
    QString text() const override { return {}; }
    void assign(const Field& other) override;
    bool sameValue(const Field& other) const override;
    QVariant sqlValue() const override { return m_value.isEmpty() ? QVariant() : QVariant(m_value); }
    void readColumn(sqlite3_stmt* statement, int column) override;

private:
    QByteArray m_value;
};

// Texts as the database holds them (UTF-8, a text(n) padded with blanks to its width), for code
// that takes them straight from a statement. The length without the padding:
int unpaddedLength(const char* bytes, int n);
// Whether the bytes are plain ASCII (each its own character).
bool plainAscii(const char* bytes, int n);

// The column type of a field in the table statement ("INTEGER", "CHAR(80)", ...).
QString columnType(FieldKind kind, int size);

} // namespace platform
