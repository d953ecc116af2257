/*
 * Serves a table view from rows kept as they were handed over, with a separate list of the places
 * they are shown in: each place goes through rowAt() to its stored row, so another order needs new
 * places and no moving of rows. data() turns the stored value into text, alignment or colour by
 * the column's format. New columns reset the view, while changes of rows, places or tints are
 * announced as inserted, removed or changed cells. The columns must be set before setDisplay(),
 * which ignores a column number it does not have.
 */
#include "platform/ui/BrowseModel.h"

#include <QBrush>
#include <QColor>

namespace platform::ui {
namespace {

// The tint of a sorted column when a sort header colours it.
const QColor kSortColor(255, 255, 224);

// A number that gives no valid colour becomes an empty variant, so the view falls back on its own
// colours.
QVariant brush(long long value) {
    const QColor c = colorFromValue(value);
    return c.isValid() ? QVariant(QBrush(c)) : QVariant();
}

} // namespace

BrowseModel::BrowseModel(QObject* parent) : QAbstractTableModel(parent) {}

// The headings are copied out of the formats so that setHeaderData() can change them without
// touching the columns; a new set of columns discards such changes. Display functions stay with
// their column number: going from five columns to three drops the last two and keeps the first
// three.
void BrowseModel::setColumns(const QVector<ColumnFormat>& columns) {
    beginResetModel();
    m_columns = columns;
    m_headings.clear();
    for (const ColumnFormat& c : m_columns)
        m_headings.append(c.heading);
    m_display.resize(m_columns.size());
    endResetModel();
}

// Full names are tried over all fields before bare ones. With the fields LOG:TYPE and SES:TYPE,
// "ses:type" finds 1; a single pass on bare names would stop at 0.
int BrowseModel::fieldIndex(const QString& name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    // Without a colon indexOf() gives -1, so mid(0) keeps the whole name.
    const auto bare = [](const QString& s) { return s.mid(s.indexOf(QLatin1Char(':')) + 1); };
    for (int i = 0; i < m_fields.size(); ++i)
        if (bare(m_fields[i]).compare(bare(name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// An empty function puts the column back to its picture, since data() tests the function before
// calling it.
void BrowseModel::setDisplay(int column, std::function<QString(const QVariant&)> display) {
    if (column < 0 || column >= m_display.size())
        return;
    m_display[column] = std::move(display);
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, column), index(records() - 1, column));
}

// The index is a place, not a stored row number: with places {2, 0, 1}, writing place 0 changes
// m_rows[2].
void BrowseModel::put(int i, const BrowseRow& row) {
    if (i < 0 || i >= records())
        return;
    m_rows[rowAt(i)] = row;
    if (columnCount() > 0)
        Q_EMIT dataChanged(index(i, 0), index(i, columnCount() - 1));
}

// Places that are not empty need one entry per row, each below records(). Positions are set by
// stored row number, so they do not depend on the old or the new places.
void BrowseModel::reorder(std::vector<std::uint32_t> places,
                          const std::function<QVariantList(std::size_t)>& positionOf) {
    if (positionOf)
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            m_rows[i].position = positionOf(i);
    m_places = std::move(places);
    if (!m_rows.empty() && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(records() - 1, columnCount() - 1));
}

void BrowseModel::setRows(std::vector<BrowseRow> rows, std::vector<std::uint32_t> places) {
    const int before = records();
    const int after = int(rows.size());
    if (before == after) {
        m_rows = std::move(rows);
        m_places = std::move(places);
        if (after > 0 && columnCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(after - 1, columnCount() - 1));
        return;
    }
    // Rows in common keep their places, the rest come or go at the end, so a view keeps its state.
    if (after > before) {
        // From 5 rows to 8 this announces rows 5 to 7.
        beginInsertRows({}, before, after - 1);
        m_rows = std::move(rows);
        m_places = std::move(places);
        endInsertRows();
    } else {
        beginRemoveRows({}, after, before - 1);
        m_rows.resize(std::size_t(after));
        // The old places may name rows just cut off, and a view may read the model while
        // endRemoveRows() runs, so they go first.
        m_places.clear();
        endRemoveRows();
        m_rows = std::move(rows);
        m_places = std::move(places);
    }
    // The shared rows may hold new contents: from 5 rows to 8 these are rows 0 to 4. From or to an
    // empty list there are none.
    if (std::min(before, after) > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(std::min(before, after) - 1, columnCount() - 1));
}

void BrowseModel::setSortedColumns(const QSet<int>& columns) {
    if (columns == m_sorted)
        return;
    m_sorted = columns;
    if (!m_rows.empty() && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(records() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

int BrowseModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : records();
}

int BrowseModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant BrowseModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= records() || index.column() >= columnCount())
        return {};
    const BrowseRow& r = m_rows[rowAt(index.row())];
    const int column = index.column();
    const ColumnFormat& format = m_columns[column];
    // A row may carry fewer colours than columns; the rest take the default of -1.
    const CellColors colors = column < r.colors.size() ? r.colors[column] : CellColors{};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        const QVariant value = r.values.value(column);
        if (m_display.value(column))
            return m_display[column](value);
        return formatPicture(value, format.picture);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(format.alignment | Qt::AlignVCenter));
    case Qt::ForegroundRole:
        return format.colored ? brush(colors.normalFg) : QVariant();
    case Qt::BackgroundRole: {
        // The cell's own background wins over the sort tint.
        const QVariant own = format.colored ? brush(colors.normalBg) : QVariant();
        if (own.isValid() || !m_sorted.contains(column))
            return own;
        return QBrush(kSortColor);
    }
    case SelectedForegroundRole:
        return format.colored ? brush(colors.selectedFg) : QVariant();
    case SelectedBackgroundRole:
        return format.colored ? brush(colors.selectedBg) : QVariant();
    case PositionRole:
        return r.position;
    default:
        return {};
    }
}

// Vertical headers and sections out of range are left to the base class.
QVariant BrowseModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const ColumnFormat& format = m_columns[section];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_headings.value(section);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(format.headingAlignment | Qt::AlignVCenter));
    case Qt::BackgroundRole:
        return format.headingBackground.isValid() ? QVariant(QBrush(format.headingBackground)) : QVariant();
    case Qt::ForegroundRole:
        return format.headingForeground.isValid() ? QVariant(QBrush(format.headingForeground)) : QVariant();
    default:
        return {};
    }
}

bool BrowseModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount() ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    m_headings[section] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags BrowseModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace platform::ui
