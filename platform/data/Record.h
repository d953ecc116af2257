#pragma once
// A table's record buffer. A record class declares its fields as typed members and describes them
// once in a layout (name after the prefix, kind, size, how to reach the member), so the same record
// serves typed code (rec.TYPE) and generic code (rec.field(2), copies by field number, orders).
//
//   struct TypeRecord final : platform::RecordOf<TypeRecord> {
//       platform::Text<80> TYPE;
//       const platform::RecordLayout& layout() const override {
//           static const auto l =
//           platform::RecordLayout::Builder<TypeRecord>().add<&TypeRecord::TYPE>("TYPE").build(); return l;
//       }
//   };

#include "platform/data/Field.h"

#include <QString>
#include <QVector>
#include <memory>
#include <type_traits>

namespace platform {

class Record;

struct FieldInfo {
    QString name; // the name after the prefix: the column name
    FieldKind kind;
    int size;
    Field& (*access)(Record&);
};

template <class R> class RecordLayoutBuilder;

class RecordLayout {
public:
    // Fields first, in declaration order, then the binary objects.
    const QVector<FieldInfo>& columns() const { return m_columns; }
    int fieldCount() const { return m_fieldCount; }
    int columnCount() const { return int(m_columns.size()); }
    // The columns that hold integers.
    const QVector<int>& integerColumns() const { return m_integers; }
    // Index of the column named `name` (case-insensitive), or -1.
    int indexOf(const QString& name) const;

    template <class R> using Builder = RecordLayoutBuilder<R>;

private:
    template <class R> friend class RecordLayoutBuilder;
    QVector<FieldInfo> m_columns;
    QVector<int> m_integers;
    int m_fieldCount = 0;
};

template <class R> class RecordLayoutBuilder {
public:
    template <auto Member> RecordLayoutBuilder& add(const char* name) {
        using F = std::remove_cvref_t<decltype(std::declval<R&>().*Member)>;
        FieldInfo info{QString::fromLatin1(name), F::Kind, F::Size,
                       [](Record& r) -> Field& { return static_cast<R&>(r).*Member; }};
        if (F::Kind == FieldKind::Blob)
            m_blobs.append(info);
        else
            m_layout.m_columns.append(info);
        return *this;
    }
    RecordLayout build() {
        m_layout.m_fieldCount = int(m_layout.m_columns.size());
        m_layout.m_columns += m_blobs;
        for (int i = 0; i < m_layout.columnCount(); ++i)
            if (m_layout.m_columns[i].kind == FieldKind::Integer)
                m_layout.m_integers.append(i);
        return m_layout;
    }

private:
    RecordLayout m_layout;
    QVector<FieldInfo> m_blobs;
};

class Record {
public:
    virtual ~Record() = default;
    virtual const RecordLayout& layout() const = 0;
    virtual std::unique_ptr<Record> clone() const = 0;

    // Fields (not binary objects) are numbered 0 .. fieldCount()-1, binary objects after them.
    int fieldCount() const { return layout().fieldCount(); }
    int columnCount() const { return layout().columnCount(); }
    Field& field(int i) { return layout().columns()[i].access(*this); }
    const Field& field(int i) const { return layout().columns()[i].access(const_cast<Record&>(*this)); }
    const QString& fieldName(int i) const { return layout().columns()[i].name; }
    int indexOf(const QString& name) const { return layout().indexOf(name); }

    void clear();
    // Copies every field and binary object of a record with the same layout.
    void assign(const Record& other);
    // Whether every field and binary object holds the same value as in `other` (same layout).
    bool sameValues(const Record& other) const;
    // Whether every field holds what was stored in it: an integer beyond its field's range does not.
    bool fits() const;

protected:
    Record() = default;
    Record(const Record&) = default;
    Record& operator=(const Record&) = default;
};

template <class Derived> class RecordOf : public Record {
public:
    std::unique_ptr<Record> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

} // namespace platform
