/*
 * Works on whole records by walking the column numbers of their layout, so that fields and binary
 * objects are treated alike.
 */
#include "platform/data/Record.h"

namespace platform {

int RecordLayout::indexOf(const QString& name) const {
    for (int i = 0; i < int(m_columns.size()); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void Record::clear() {
    for (int i = 0; i < columnCount(); ++i)
        field(i).clear();
}

void Record::assign(const Record& other) {
    if (&other == this)
        return;
    // Layouts are compared by address. With Qt's asserts off, columns are paired by number alone.
    Q_ASSERT(&other.layout() == &layout());
    for (int i = 0; i < columnCount(); ++i)
        field(i).assign(other.field(i));
}

bool Record::sameValues(const Record& other) const {
    for (int i = 0; i < columnCount(); ++i)
        if (!field(i).sameValue(other.field(i)))
            return false;
    return true;
}

bool Record::fits() const {
    // Asked of every row a list reads: the layout is looked up once, and only its integers visited.
    const RecordLayout& l = layout();
    // The cast to IntegerField holds because integerColumns() lists only columns of kind Integer.
    for (int i : l.integerColumns())
        if (!static_cast<const IntegerField&>(l.columns()[i].access(const_cast<Record&>(*this))).fits())
            return false;
    return true;
}

} // namespace platform
