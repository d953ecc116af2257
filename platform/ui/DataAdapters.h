#pragma once
// The browse's source and the form flow's file over the table layer. ViewBrowseSource reads a list
// through a View of a thread's table (its record buffer is the table's, left as it was by every
// read but load()); RelationFormFile writes a form's record through the table's relation manager.

#include "platform/data/View.h"
#include "platform/ui/BrowseSource.h"
#include "platform/ui/FormFile.h"

#include <QHash>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class FileManager;
class RelationManager;
} // namespace platform

namespace platform::ui {

class RelationFormFile final : public FormFile {
public:
    // With `reservedParent`, an insert is the row of a child written under the parent's number: the
    // parent's reservation is checked in the same transaction (RelationManager::keepReservation).
    explicit RelationFormFile(RelationManager& relation, RelationManager* reservedParent = nullptr)
        : m_relation(relation), m_parent(reservedParent) {}

    int prepare() override;
    int insert() override;
    int update() override;
    int deleteRecord(bool ask) override;
    int cancelReservedNumber() override;
    std::any copyRecord() const override;
    bool differsFrom(const std::any& copy) const override;
    void restoreField(int number, const std::any& copy) override;

private:
    Record& record() const;
    RelationManager& m_relation;
    RelationManager* m_parent;
};

class ViewBrowseSource : public BrowseSource {
public:
    // The view's table is the one `file` manages. Fields are named with the table's prefix
    // ("LOG:TYPE").
    ViewBrowseSource(View& view, FileManager& file);
    // The view outlives the window: the orders it holds for the window go with the source.
    ~ViewBrowseSource() override { m_view.releaseHeldOrders(); }

    // A filter that sort orders name.
    void addFilter(const QString& name, std::function<Filter()> filter);
    // An order that is not an order of fields (a ranked sequence of rows): a sort order whose one
    // field has this name installs it on the view.
    void addNamedOrder(const QString& name, std::function<void(View&)> install);

    View& view() const { return m_view; }

    QStringList fields() const override;
    void setOrder(const ListOrder& order) override;
    std::vector<SourceRow> read(const QVariantList& from, Direction direction, int count) override;
    std::vector<SourceRow> readFrom(const QVariantList& leading, int count) override;
    std::optional<SourceRow> fetch(const QVariantList& position) override;
    std::optional<double> fractionOf(const QVariantList& position) override;
    std::vector<SourceRow> readNear(double fraction, int count) override;
    std::optional<QVariant> changeMark() override;
    HeldRows readHeld() override;
    bool arrange(HeldRows& rows, bool& positionsChanged) override;
    std::optional<std::size_t> firstFrom(const HeldRows& rows, const QVariantList& leading) override;
    bool load(const QVariantList& position) override;
    QVariantList positionOfRecord() override;
    QVariantList recordOrderValues() override;
    int primeRecord() override;
    std::any saveRecord() override;
    void restoreRecord(const std::any& saved) override;
    int rowsLeftOut() const override { return m_view.rowsLeftOut(); }
    QString tableLabel() const override;

private:
    // What it keeps with the rows a list holds: the fields their positions hold values of, and
    // their comparison values for orders of these fields.
    struct HeldComparison {
        std::vector<int> positionFields;
        std::vector<int> valueFields;
        std::unique_ptr<SortedRows::RowValues> values;
    };

    int fieldNumber(const QString& name) const;
    SourceRow rowOf(const Record& r, const Position& p) const;
    bool filterAccepts(const Record& r) const;
    // The current order's columns when rows as read can be ordered in memory (no sequence, no
    // filter, fields compared by their values).
    std::optional<std::vector<View::OrderColumn>> columnsInMemory() const;

    View& m_view;
    FileManager& m_file;
    QHash<QString, std::function<Filter()>> m_filters;
    QHash<QString, std::function<void(View&)>> m_namedOrders;
    ListOrder m_order;
};

} // namespace platform::ui
