#pragma once
// The list queue of a browse as an item model: one entry per row held (only the page shown in a
// page-loaded list), each with the values of the queue's fields, four colours per field and the
// row's position. Column i shows field i in its column's display picture.

#include "platform/ui/ListFormat.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform::ui {

// Colours of one cell as numbers 00BBGGRRh; -1 is the list's own colour.
struct CellColors {
    long long normalFg = -1;
    long long normalBg = -1;
    long long selectedFg = -1;
    long long selectedBg = -1;
};

struct BrowseRow {
    QVariantList values;        // by queue field
    QVector<CellColors> colors; // by queue field (missing ones are -1)
    QVariantList position;
    std::uint8_t mark = 0;
};

class BrowseModel final : public QAbstractTableModel {
public:
    enum Role {
        SelectedForegroundRole = Qt::UserRole + 1,
        SelectedBackgroundRole,
        PositionRole,
    };

    explicit BrowseModel(QObject* parent = nullptr);

    void setColumns(const QVector<ColumnFormat>& columns);
    const QVector<ColumnFormat>& columns() const { return m_columns; }
    // The queue's fields, in order; column i shows field i.
    void setFields(const QStringList& fields) { m_fields = fields; }
    const QStringList& fields() const { return m_fields; }
    // The queue field of this name ("LOG:TYPE"; the part after the prefix also matches), or -1.
    int fieldIndex(const QString& name) const;
    // How one column shows its value, in place of its picture.
    void setDisplay(int column, std::function<QString(const QVariant&)> display);

    int records() const { return int(m_rows.size()); }
    const BrowseRow& row(int i) const { return m_rows.at(std::size_t(i)); }
    // Writes an entry back.
    void put(int i, const BrowseRow& row);
    void setRows(std::vector<BrowseRow> rows);
    // The same rows in another order: place i takes the row at moved[i], with a new position.
    void reorder(const std::vector<std::uint32_t>& moved, const std::function<QVariantList(int)>& positionOf);

    // Columns shown in the sort colour (when sort colours are on).
    void setSortedColumns(const QSet<int>& columns);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QVector<ColumnFormat> m_columns;
    QStringList m_headings;
    QStringList m_fields;
    QVector<std::function<QString(const QVariant&)>> m_display;
    std::vector<BrowseRow> m_rows;
    QSet<int> m_sorted;
};

} // namespace platform::ui
