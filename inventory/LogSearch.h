#pragma once
// The inventory list's source with its tolerant search: outside a search the view of LogData in
// the order of the key or of a column; during a search every item scored against the search text
// (the item texts read once, see ItemTexts), and the matches ranked best first or in a column's
// order, read a page at a time by item number.

#include "inventory/BrowseLog.h"
#include "inventory/ItemTexts.h"
#include "platform/text/FuzzyQuery.h"
#include "platform/ui/DataAdapters.h"

#include <QString>
#include <memory>
#include <unordered_map>

namespace inventory {

// Items that score less are hidden during a search.
constexpr int kFuzzyFilterScore = 20;
// The search order's filter, by name.
inline const QString kFuzzyFilter = QStringLiteral("FuzzyFilter");
// The one field of the search order's own order: best match first (200 - score, ascending), equal
// scores in item-number order.
inline const QString kBestMatch = QStringLiteral("200-FuzzyMatch");

// Whether a search text holds nothing but blanks.
bool isBlank(const QString& s);

// The view of the list, with the search order worked out in memory. Outside a search the browse
// reads the view a page at a time in the order of the key or of a column. During a search the
// matches, best first or in the order of a column, make a ranked sequence of item numbers, which
// the browse reads a page at a time as well, each row by its number. The view is handed the same
// sequence when something walks it (the export); building the view's own index of a large
// sequence costs more than the whole ranking, so that is not done for every search.
class LogSource final : public platform::ui::ViewBrowseSource {
public:
    LogSource(platform::View& view, platform::FileManager& file, const QString& query,
              BrowseLogSearchStats& stats);

    void setOrder(const platform::ui::ListOrder& order) override;

    // After the item form: the search ranked again over the table as it is now. The items it no
    // longer lists keep their places in the sequence, so that the list can read on from an item the
    // form deleted or made a non-match; the filter hides them.
    void refresh();

    // The view takes the ranked sequence, for a walk over it in the list's order (the export).
    void handToView();

    void leaveSearch();

    std::vector<platform::ui::SourceRow> read(const QVariantList& from, Direction direction,
                                              int count) override;

    std::vector<platform::ui::SourceRow> readFrom(const QVariantList& leading, int count) override;

    std::optional<double> fractionOf(const QVariantList& position) override;

    std::vector<platform::ui::SourceRow> readNear(double fraction, int count) override;

    bool ranked() const { return m_mode == Mode::Ranked; }

private:
    enum class Mode { Plain, AllMatch, Ranked };

    struct Entry {
        int item;        // in the texts; -1 for an item gone from the table
        std::int32_t id; // its number
    };

    // A place in the current column order: the leading values of a locator, as the table holds them.
    struct Probe {
        std::vector<std::string> texts;
        std::vector<std::int64_t> numbers;
    };

    static int scoreOf(const platform::FuzzyQuery& query, const platform::Record& r);

    int placeOf(std::int32_t id) const;

    void rank(bool keepPlaces);

    // The matches, best first; the items come in item-number order, which keeps equal scores so.
    std::vector<Entry> bestFirst() const;

    // The matches in the column order. An order of one column (closed by the ascending item
    // number, as the sort header closes it) takes them from every item's order in that column,
    // made once per read of the texts, in one pass; a descending one walks its runs of equal values
    // from the last. Other orders sort the matches (sorted()).
    std::vector<Entry> inColumnOrder();

    // Items in the column order: every item, or the matches. The first column gives each item a
    // key (the first eight letters folded as the table compares them, or the number), by which a
    // radix sort orders them, keeping item-number order among equal keys; only runs of equal keys
    // whose texts run longer than the key, or an order over several columns, are sorted further.
    // With `ties`, whether each item equals the one before it in the first column.
    std::vector<Entry> sorted(bool matchesOnly, bool descending, std::vector<bool>* ties = nullptr) const;

    // The new ranking with the items of the old one that it no longer holds put back after the item
    // that stood before them in the old one.
    std::vector<Entry> withOldPlaces(const std::vector<Entry>& ranked) const;

    // Where a field of the order is kept: 0 to 7 the text fields, 8 the price, 9 the item number.
    int fieldSlot(const QString& name) const;

    // Items a and b compared on the columns of the order from `first` on.
    int compareItems(int a, int b, std::size_t first = 0) const;

    Probe probeOf(const QVariantList& leading) const;

    // Where item i stands against the probe in the current order: below 0 before it.
    int compareToProbe(int item, const Probe& p) const;

    const QString& m_query;
    BrowseLogSearchStats& m_stats;
    Mode m_mode = Mode::Plain;
    platform::ui::ListOrder m_listOrder;
    platform::ui::SortFields m_columns;        // the column order of the ranked list; empty: best first
    std::vector<std::pair<int, bool>> m_slots; // its fields as slots of the texts, and descending
    ItemTexts m_texts;
    std::shared_ptr<const platform::FuzzyQuery> m_parsed;
    std::vector<std::uint8_t> m_scores; // by item
    std::string m_scoredQuery;
    platform::FuzzyOptions m_scoredOptions;
    std::vector<int> m_places;            // the sequence as items (-1: gone from the table)
    std::vector<std::int32_t> m_sequence; // the sequence as item numbers
    std::vector<int> m_placeOfItem;       // by item: its place in the sequence, or -1
    // Every item in ascending order of one field's slot, and whether each equals the one before it
    // there; made when first needed after the texts were read.
    struct ColumnOrder {
        std::vector<int> items;
        std::vector<bool> tiesWithPrevious;
    };
    std::unordered_map<int, ColumnOrder> m_columnOrders;
    std::unordered_map<std::int32_t, int> m_placeOfGone;
};

} // namespace inventory
