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
    // The entry at a place in the list.
    const BrowseRow& row(int i) const { return m_rows.at(rowAt(i)); }
    // Writes an entry back.
    void put(int i, const BrowseRow& row);
    // The rows, and the places they are shown in: place i shows rows[places[i]] (empty: as given).
    void setRows(std::vector<BrowseRow> rows, std::vector<std::uint32_t> places = {});
    // The same rows in other places, each with a new position where positionOf is given (by the
    // row's number as setRows() got it).
    void reorder(std::vector<std::uint32_t> places,
                 const std::function<QVariantList(std::size_t)>& positionOf = {});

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
    std::size_t rowAt(int place) const {
        return m_places.empty() ? std::size_t(place) : m_places.at(std::size_t(place));
    }

    std::vector<BrowseRow> m_rows;
    std::vector<std::uint32_t> m_places;
    QSet<int> m_sorted;
};

} // namespace platform::ui
