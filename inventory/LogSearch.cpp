/*
 * Feeds the inventory list its rows, and during a search ranks the items in memory. setOrder()
 * with the fuzzy filter leads to rank(), which loads the texts if they are outdated, scores them,
 * orders the matches by score or by columns, and stores the result as a sequence of item numbers.
 * In Ranked mode the reads walk that sequence and fetch each row through the view; in the other
 * modes they go to ViewBrowseSource. Scores and m_placeOfItem are indexed by item, m_sequence and
 * m_places by place in the list, so a reload of the texts, which renumbers the items, must be
 * followed by new scores and places.
 */
#include "inventory/LogSearch.h"

#include "platform/text/CaseFold.h"
#include "shell/Globals.h"

#include <QElapsedTimer>
#include <algorithm>
#include <array>

namespace inventory {

using platform::Record;
using platform::View;
using platform::ui::ListOrder;
using platform::ui::SortField;
using platform::ui::SourceRow;

namespace {

// Letters compared as the table driver's NOCASE collation compares them (ASCII letters only), so
// that a column order in memory lists the items as the view lists them outside a search.
int compareNoCase(std::string_view a, std::string_view b) {
    // The bytes are compared unsigned, so the bytes of non-ASCII letters sort after all ASCII
    // ones.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Where one text is the beginning of the other, the shorter comes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <class T> int compareValues(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Swapping with an empty vector gives the memory back, which clear() need not do.
template <class T> void freeVector(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

// The value a list shows of a field: decimals as plain numbers, which the number pictures take.
QVariant shown(const platform::Field& f) {
    if (f.kind() == platform::FieldKind::Decimal)
        return static_cast<const platform::DecimalField&>(f).get().toDouble();
    return f.value();
}

} // namespace

// An empty string counts as blank; a tab does not.
bool isBlank(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c == QLatin1Char(' '); });
}

// Registers the fuzzy filter under its name. The predicate holds its own copy of m_parsed, so one
// already handed out keeps its query when a later search replaces m_parsed or leaveSearch() resets
// it. Without a parsed query the filter has no predicate, which is why rank() parses before it
// sets the order that names the filter.
LogSource::LogSource(View& view, platform::FileManager& file, const QString& query,
                     BrowseLogSearchStats& stats)
    : ViewBrowseSource(view, file), m_query(query), m_stats(stats) {
    addFilter(kFuzzyFilter, [this] {
        platform::Filter f;
        if (m_parsed)
            f.accept = [query = m_parsed](const Record& r) {
                return scoreOf(*query, r) >= kFuzzyFilterScore;
            };
        return f;
    });
}

// The filter's name alone decides whether this is a search. A new order ranks afresh, without
// holding on to the places of items that dropped out.
void LogSource::setOrder(const ListOrder& order) {
    if (order.filter.compare(kFuzzyFilter, Qt::CaseInsensitive) != 0) {
        leaveSearch();
        ViewBrowseSource::setOrder(order);
        return;
    }
    m_listOrder = order;
    rank(false);
}

// Ranks again but keeps items that no longer match at their old places, so that a position on one
// of them can still be found.
void LogSource::refresh() {
    if (m_mode == Mode::Ranked)
        rank(true);
}

// Gives the view the ranking as key values, for a walk that moves the view itself. A view already
// in a sequence is left as it is.
void LogSource::handToView() {
    if (m_mode != Mode::Ranked || view().inSequence())
        return;
    QVector<QVariant> ids;
    ids.reserve(qsizetype(m_sequence.size()));
    for (std::int32_t id : m_sequence)
        ids.append(id);
    view().setSequence(ids);
}

// Frees the search's memory and returns to Plain. The order and its columns stay, because rank()
// still needs them after calling this for a blank query.
void LogSource::leaveSearch() {
    m_mode = Mode::Plain;
    m_parsed.reset();
    m_texts.clear();
    m_columnOrders.clear();
    freeVector(m_scores);
    freeVector(m_sequence);
    freeVector(m_places);
    freeVector(m_placeOfItem);
    m_placeOfGone.clear();
    m_scoredQuery.clear();
}

// In Ranked mode the last value of from is an item number, and reading starts one place beyond it;
// an empty from starts at the first or last place, by direction. An unknown number gives no rows.
// A negative count reads to the end of the sequence.
std::vector<SourceRow> LogSource::read(const QVariantList& from, Direction direction, int count) {
    if (m_mode != Mode::Ranked)
        return ViewBrowseSource::read(from, direction, count);
    const int step = direction == Direction::Forward ? 1 : -1;
    std::ptrdiff_t at = step > 0 ? 0 : std::ptrdiff_t(m_sequence.size()) - 1;
    if (!from.isEmpty()) {
        const int place = placeOf(from.last().toInt());
        if (place < 0)
            return {};
        at = place + step;
    }
    std::vector<SourceRow> rows;
    platform::Table& table = view().table();
    // fetch() goes through the table's shared record, so its content and the table's position are
    // kept here and put back after the loop, also when a fetch fails.
    const std::unique_ptr<Record> buffer = table.rec().clone();
    const QVariant position = table.position();
    const platform::Filter& filter = view().filter();
    for (; at >= 0 && at < std::ptrdiff_t(m_sequence.size()) && (count < 0 || int(rows.size()) < count);
         at += step) {
        // Skipped items do not count towards count, so the loop goes on until enough rows are
        // found or the sequence ends. A failed fetch ends it with the rows read so far.
        const platform::Position p = platform::Position::ofPrimary(m_sequence[std::size_t(at)]);
        const platform::Table::Read r = view().fetch(p);
        if (r == platform::Table::Read::Failed)
            break;
        // Gone since the ranking, or no longer a match.
        if (r == platform::Table::Read::NotFound || (filter.accept && !filter.accept(table.rec())))
            continue;
        SourceRow row;
        const Record& rec = table.rec();
        row.values.reserve(rec.fieldCount());
        for (int i = 0; i < rec.fieldCount(); ++i)
            row.values.append(shown(rec.field(i)));
        // The key values go back to the caller as the row's position, from which a later read()
        // takes the item number.
        row.position = p.values;
        rows.push_back(std::move(row));
    }
    table.rec().assign(*buffer);
    table.setPosition(position);
    return rows;
}

// Finds the first place whose item does not sort before the given column values. Places holding
// -1, items the texts no longer contain, have no values to compare and are passed over. A
// best-match order has no columns to compare, so it goes to the base class.
std::vector<SourceRow> LogSource::readFrom(const QVariantList& leading, int count) {
    if (m_mode != Mode::Ranked || m_slots.empty() || leading.isEmpty())
        return ViewBrowseSource::readFrom(leading, count);
    const Probe probe = probeOf(leading);
    std::size_t at = 0;
    for (; at < m_places.size(); ++at)
        if (m_places[at] >= 0 && compareToProbe(m_places[at], probe) >= 0)
            break;
    if (at == m_sequence.size())
        return {};
    // read() starts after the position it is given, so it gets the item one place earlier: to
    // start at place 5 it takes the number at place 4, and for place 0 an empty position.
    return read(at == 0 ? QVariantList() : QVariantList{m_sequence[at - 1]}, Direction::Forward, count);
}

// The first place gives 0 and the last gives 1; place 25 of 101 gives 0.25. Fewer than two items
// give no fraction, which also keeps the divisor above zero.
std::optional<double> LogSource::fractionOf(const QVariantList& position) {
    if (m_mode != Mode::Ranked)
        return ViewBrowseSource::fractionOf(position);
    if (position.isEmpty() || m_sequence.size() < 2)
        return std::nullopt;
    const int place = placeOf(position.last().toInt());
    if (place < 0)
        return std::nullopt;
    return double(place) / double(m_sequence.size() - 1);
}

std::vector<SourceRow> LogSource::readNear(double fraction, int count) {
    if (m_mode != Mode::Ranked)
        return ViewBrowseSource::readNear(fraction, count);
    if (m_sequence.empty())
        return {};
    // The reverse of fractionOf(), rounded to the nearest place: 0.25 of 101 items is 25.5 before
    // the cut, so place 25. Fractions outside 0 to 1 are clamped to the ends.
    const auto at = std::size_t(std::clamp(fraction, 0.0, 1.0) * double(m_sequence.size() - 1) + 0.5);
    return read(at == 0 ? QVariantList() : QVariantList{m_sequence[at - 1]}, Direction::Forward, count);
}

// Builds the same text from a record that the loaded texts hold for an item, so that the filter's
// check of a fetched row and the ranking judge by the same rule.
int LogSource::scoreOf(const platform::FuzzyQuery& query, const Record& r) {
    std::string text;
    appendItemText(text, r);
    return query.scoreFolded(text, platform::foldForSearch(text));
}

// An item in the texts answers from the table by item index, -1 when it is not in the list. A
// number the texts lack may still have a place that a refresh kept for it.
int LogSource::placeOf(std::int32_t id) const {
    const int item = m_texts.indexOf(id);
    if (item >= 0)
        return m_placeOfItem[std::size_t(item)];
    const auto it = m_placeOfGone.find(id);
    return it == m_placeOfGone.end() ? -1 : it->second;
}

// The steps depend on each other: the texts give the item indexes, the scores follow them, and the
// entries must be complete before m_sequence is overwritten, since withOldPlaces() reads the
// previous one. keepPlaces is for a refresh of the list already shown.
void LogSource::rank(bool keepPlaces) {
    // A best-match field is left out of both lists, so empty m_slots means order by score.
    m_columns.clear();
    m_slots.clear();
    for (const SortField& f : m_listOrder.fields)
        if (f.field.compare(kBestMatch, Qt::CaseInsensitive) != 0) {
            m_columns.append(f);
            m_slots.push_back({fieldSlot(f.field), f.descending});
        }
    if (isBlank(m_query)) {
        // Every item scores 100: the order alone decides, and the view reads it page by page.
        leaveSearch();
        // Set after leaveSearch(), which puts the mode back to Plain.
        m_mode = Mode::AllMatch;
        ViewBrowseSource::setOrder({m_listOrder.key, m_columns, {}});
        return;
    }
    platform::Table& table = view().table();
    // A reload can shift every item index, so the cached column orders and the scores, both kept
    // by index, must go too. After a failed read the texts are empty and not loaded, so the next
    // ranking tries again.
    if (!m_texts.loaded() || !(ItemTexts::versionOf(table) == m_texts.version())) {
        m_texts.load(table, m_stats.readMs);
        m_columnOrders.clear();
        ++m_stats.textReads;
        m_scoredQuery.clear();
    }
    const QByteArray query = m_query.toUtf8();
    m_parsed = AppFuzzyMatcher.query(std::string_view(query.constData(), std::size_t(query.size())));
    QElapsedTimer clock;
    clock.start();
    // Scores depend on the texts, the query and its options, not on the order. A click on another
    // column therefore reuses them, and matchMs then keeps its last value.
    if (m_scores.size() != std::size_t(m_texts.count()) || m_scoredQuery != m_parsed->text() ||
        m_scoredOptions.noCase != m_parsed->options().noCase ||
        m_scoredOptions.wordOnly != m_parsed->options().wordOnly) {
        const platform::FuzzyQuery& parsed = *m_parsed;
        m_texts.scoreAll(m_scores, [&parsed](std::string_view text, std::string_view folded) {
            return parsed.scoreFolded(text, folded);
        });
        m_scoredQuery = m_parsed->text();
        m_scoredOptions = m_parsed->options();
        m_stats.matchMs = clock.nsecsElapsed() / 1e6;
        ++m_stats.rankings;
    }
    clock.restart();

    std::vector<Entry> entries = m_slots.empty() ? bestFirst() : inColumnOrder();
    if (keepPlaces)
        entries = withOldPlaces(entries);
    m_places.resize(entries.size());
    m_sequence.resize(entries.size());
    // Starts with -1 for every item, so that items outside the list have no place.
    m_placeOfItem.assign(std::size_t(m_texts.count()), -1);
    m_placeOfGone.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        m_places[i] = entries[i].item;
        m_sequence[i] = entries[i].id;
        if (entries[i].item >= 0)
            m_placeOfItem[std::size_t(entries[i].item)] = int(i);
        else
            m_placeOfGone[entries[i].id] = int(i);
    }
    // The view's own order is the key's, so that every position it gives is the item number.
    ViewBrowseSource::setOrder({QString(), {}, kFuzzyFilter});
    m_mode = Mode::Ranked;
    m_stats.orderMs = clock.nsecsElapsed() / 1e6;
    m_stats.textBytes = m_texts.bytes();
    m_stats.items = m_texts.count();
    // Items kept only for their old place are in m_places but are not counted as matches.
    m_stats.matches = 0;
    for (int p : m_places)
        m_stats.matches += p >= 0 && m_scores[std::size_t(p)] >= kFuzzyFilterScore;
}

// Counting sort by score, highest first, with equal scores in item-number order. Scores must not
// exceed 100.
std::vector<LogSource::Entry> LogSource::bestFirst() const {
    // Slot b + 1 first counts the items that score 100 - b; the running sum then makes slot b the
    // first place of that score. If scores 100, 90, 100 all match, score 100 starts at place 0 and
    // 90 at place 2, which lists items 0, 2, 1. The last slot holds the total.
    std::array<int, 102> from{};
    for (std::uint8_t s : m_scores)
        if (s >= kFuzzyFilterScore)
            ++from[std::size_t(100 - s) + 1];
    for (std::size_t i = 1; i < from.size(); ++i)
        from[i] += from[i - 1];
    std::vector<Entry> out(std::size_t(from.back()));
    for (int i = 0; i < m_texts.count(); ++i)
        if (const int s = m_scores[std::size_t(i)]; s >= kFuzzyFilterScore)
            out[std::size_t(from[std::size_t(100 - s)]++)] = {i, 0};
    for (Entry& e : out)
        e.id = m_texts.id(e.item);
    return out;
}

// An order on one column, alone or followed by the ascending item number, comes from a cached
// order of all items, which a new query only has to filter by score. Any other combination is
// sorted anew from the matches.
std::vector<LogSource::Entry> LogSource::inColumnOrder() {
    const auto [slot, descending] = m_slots.front();
    const bool oneColumn = m_slots.size() == 1 ||
                           (m_slots.size() == 2 && m_slots[1].first == kTextSlices + 1 && !m_slots[1].second);
    if (!oneColumn)
        return sorted(true, descending);
    auto it = m_columnOrders.find(slot);
    if (it == m_columnOrders.end()) {
        ColumnOrder order;
        // Sorted ascending and over all items whatever was asked for, because the cache is keyed
        // by column alone and serves both directions and later queries.
        for (const Entry& e : sorted(false, false, &order.tiesWithPrevious))
            order.items.push_back(e.item);
        it = m_columnOrders.emplace(slot, std::move(order)).first;
    }
    const ColumnOrder& all = it->second;
    std::vector<Entry> out;
    out.reserve(all.items.size());
    const auto take = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (const int item = all.items[i]; m_scores[std::size_t(item)] >= kFuzzyFilterScore)
                out.push_back({item, m_texts.id(item)});
    };
    if (!descending) {
        take(0, all.items.size());
        return out;
    }
    // Equal values keep item-number order in either direction.
    for (std::size_t end = all.items.size(); end > 0;) {
        std::size_t start = end - 1;
        while (start > 0 && all.tiesWithPrevious[start])
            --start;
        take(start, end);
        end = start;
    }
    return out;
}

// Sorts by the first column through a 64-bit key with a radix sort, then settles the groups of
// equal keys with full comparisons. ties, when given, takes for each place whether its
// first-column value equals the one before it.
std::vector<LogSource::Entry> LogSource::sorted(bool matchesOnly, bool descending,
                                                std::vector<bool>* ties) const {
    struct Keyed {
        std::uint64_t key;
        std::string_view text;
        int item;
        std::int32_t id;
    };
    // A column that fieldSlot() did not recognise leaves all keys equal, so the further columns
    // and then the item number decide.
    const int slot = m_slots.front().first;
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(m_texts.count()));
    for (int i = 0; i < m_texts.count(); ++i) {
        if (matchesOnly && m_scores[std::size_t(i)] < kFuzzyFilterScore)
            continue;
        Keyed k{0, {}, i, m_texts.id(i)};
        if (slot >= 0 && slot < kTextSlices) {
            k.text = m_texts.field(i, slot);
            // Packs the first eight bytes, in lower case, with the first byte highest, so that
            // comparing keys as numbers compares the texts. Shorter texts are filled with zeros
            // and come before longer ones they begin: "Colt" gives 63 6F 6C 74 00 00 00 00.
            for (std::size_t b = 0; b < 8; ++b) {
                unsigned char c = b < k.text.size() ? static_cast<unsigned char>(k.text[b]) : 0;
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<unsigned char>(c + 32);
                k.key = (k.key << 8) | c;
            }
        } else if (slot == kTextSlices) {
            // Flipping the sign bit makes signed values sort rightly as unsigned ones: -1 becomes
            // 7FFF...FF and 0 becomes 8000...00.
            k.key = std::uint64_t(m_texts.price(i)) ^ (std::uint64_t(1) << 63);
        } else if (slot == kTextSlices + 1) {
            k.key = std::uint64_t(std::int64_t(k.id)) ^ (std::uint64_t(1) << 63);
        }
        // Inverting the key reverses the order of the values while stable passes still leave equal
        // ones in ascending item order, which reversing the result would not.
        if (descending)
            k.key = ~k.key;
        keyed.push_back(k);
    }
    // Least significant byte first, each pass stable; a byte that all keys share needs no pass.
    std::vector<Keyed> other(keyed.size());
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<std::size_t, 257> at{};
        for (const Keyed& k : keyed)
            ++at[((k.key >> shift) & 0xFF) + 1];
        // Checked before the running sums, while the slots are still plain counts. With no items
        // at all every pass is skipped here.
        if (std::any_of(at.begin(), at.end(), [&](std::size_t n) { return n == keyed.size(); }))
            continue;
        // Turns the counts into the first place of each byte value; the loop below advances that
        // place with each item it puts down.
        for (std::size_t i = 1; i < at.size(); ++i)
            at[i] += at[i - 1];
        for (const Keyed& k : keyed)
            other[at[(k.key >> shift) & 0xFF]++] = k;
        keyed.swap(other);
    }
    const auto rest = [&](const Keyed& a, const Keyed& b) {
        // The texts agree on their first eight letters; numbers have no text.
        int c = compareNoCase(a.text.substr(std::min<std::size_t>(8, a.text.size())),
                              b.text.substr(std::min<std::size_t>(8, b.text.size())));
        // Reached with different lengths only when texts of up to eight bytes differ by zero bytes
        // at the end, which the key's filling hides.
        if (c == 0)
            c = compareValues(a.text.size(), b.text.size());
        if (c != 0)
            return descending ? c > 0 : c < 0;
        // The first column is settled by now, so the comparison starts at the second, each with
        // its own direction.
        return compareItems(a.item, b.item, 1) < 0;
    };
    // The items come in item-number order and every pass keeps it, so an order closed by the
    // ascending item number alone needs nothing more where the first column's values agree.
    const bool byMore = m_slots.size() > 2 ||
                        (m_slots.size() == 2 && (m_slots[1].first != kTextSlices + 1 || m_slots[1].second));
    // Takes each group of equal keys in turn. A group is sorted only if further columns matter or
    // its texts differ beyond the key; the stable sort leaves full equals in item-number order.
    for (std::size_t from = 0; from < keyed.size();) {
        std::size_t to = from + 1;
        bool alike = true; // the same text throughout, as in a column of few values
        for (; to < keyed.size() && keyed[to].key == keyed[from].key; ++to)
            alike = alike && keyed[to].text.size() == keyed[from].text.size() &&
                    (keyed[to].text.size() <= 8 || compareNoCase(keyed[to].text, keyed[from].text) == 0);
        if (to - from > 1 && (byMore || !alike))
            std::stable_sort(keyed.begin() + std::ptrdiff_t(from), keyed.begin() + std::ptrdiff_t(to), rest);
        from = to;
    }
    std::vector<Entry> out;
    out.reserve(keyed.size());
    for (const Keyed& k : keyed)
        out.push_back({k.item, k.id});
    if (ties) {
        // Equal keys are equal numbers; texts are equal when they also agree beyond the key.
        const bool text = slot >= 0 && slot < kTextSlices;
        // The first place stays false, as it has nothing before it; the backward walk in
        // inColumnOrder() relies on these marks to find where a group starts.
        ties->assign(keyed.size(), false);
        for (std::size_t i = 1; i < keyed.size(); ++i) {
            const Keyed& a = keyed[i - 1];
            const Keyed& b = keyed[i];
            (*ties)[i] =
                a.key == b.key && (!text || (a.text.size() == b.text.size() &&
                                             (a.text.size() <= 8 || compareNoCase(a.text, b.text) == 0)));
        }
    }
    return out;
}

// Puts items of the previous list that the new ranking lacks back behind the item they followed.
// If the old list was 10, 20, 30 and the new ranking is 30, 10, then 20 goes after 10: 30, 10, 20.
// read() passes over such rows when they are gone or do not match, yet placeOf() still finds them
// as a starting point.
std::vector<LogSource::Entry> LogSource::withOldPlaces(const std::vector<Entry>& ranked) const {
    std::vector<char> listed(std::size_t(m_texts.count()), 0);
    for (const Entry& e : ranked)
        listed[std::size_t(e.item)] = 1;
    // The old items left out, by the listed item after which they stood (-1: before the first).
    std::unordered_map<int, std::vector<Entry>> leftOut;
    int anchor = -1;
    // Goes by item number, since item indexes of the previous ranking may no longer fit reloaded
    // texts. A number the texts lack gets index -1. Neighbours that both dropped out share an
    // anchor and keep their order.
    for (std::int32_t id : m_sequence) {
        const int i = m_texts.indexOf(id);
        if (i >= 0 && listed[std::size_t(i)])
            anchor = i;
        else
            leftOut[anchor].push_back({i, id});
    }
    if (leftOut.empty())
        return ranked;
    std::vector<Entry> out;
    out.reserve(ranked.size() + leftOut.size());
    const auto putLeftOut = [&](int after) {
        if (const auto it = leftOut.find(after); it != leftOut.end())
            out.insert(out.end(), it->second.begin(), it->second.end());
    };
    putLeftOut(-1);
    for (const Entry& e : ranked) {
        out.push_back(e);
        putLeftOut(e.item);
    }
    return out;
}

// Drops a prefix up to the first colon and compares without case, so "X:Price" gives 8. Slots 0 to
// 7 are the text fields, 8 the price and 9 the item number; -1 stands for any other name, and the
// comparisons then treat that column as equal.
int LogSource::fieldSlot(const QString& name) const {
    const QString bare = name.mid(name.indexOf(QLatin1Char(':')) + 1);
    for (int s = 0; s < kTextSlices; ++s)
        if (bare.compare(view().table().rec().fieldName(kTextFields[std::size_t(s)]), Qt::CaseInsensitive) ==
            0)
            return s;
    if (bare.compare(QLatin1String("PRICE"), Qt::CaseInsensitive) == 0)
        return kTextSlices;
    if (bare.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
        return kTextSlices + 1;
    return -1;
}

// Compares column by column from index first on, and the first difference decides, turned round
// for a descending column. Zero means equal in all of them.
int LogSource::compareItems(int a, int b, std::size_t first) const {
    for (std::size_t k = first; k < m_slots.size(); ++k) {
        const auto [slot, descending] = m_slots[k];
        int c = 0;
        if (slot >= 0 && slot < kTextSlices)
            c = compareNoCase(m_texts.field(a, slot), m_texts.field(b, slot));
        else if (slot == kTextSlices)
            c = compareValues(m_texts.price(a), m_texts.price(b));
        else if (slot == kTextSlices + 1)
            c = compareValues(m_texts.id(a), m_texts.id(b));
        if (c != 0)
            return descending ? -c : c;
    }
    return 0;
}

// Brings the given values into the form the texts hold, by way of a scratch record so that the
// table's own stays untouched. Values beyond the number of order columns are ignored.
LogSource::Probe LogSource::probeOf(const QVariantList& leading) const {
    Probe p;
    const std::unique_ptr<Record> scratch = view().table().rec().clone();
    for (std::size_t i = 0; i < std::size_t(leading.size()) && i < m_slots.size(); ++i) {
        const int slot = m_slots[i].first;
        std::string text;
        std::int64_t number = 0;
        if (slot >= 0 && slot < kTextSlices) {
            // Passing the value through the field gives it the same text form as a stored one, so
            // that both compare alike.
            platform::Field& f = scratch->field(kTextFields[std::size_t(slot)]);
            f.setValue(leading[qsizetype(i)]);
            appendUtf8(text, f.text());
        } else if (slot == kTextSlices) {
            platform::Field& f = scratch->field(LogField::PRICE);
            f.setValue(leading[qsizetype(i)]);
            // Prices are compared in hundredths: 12.50 becomes 1250.
            number = static_cast<platform::DecimalField&>(f).get().hundredths();
        } else if (slot == kTextSlices + 1) {
            number = leading[qsizetype(i)].toLongLong();
        }
        // Both lists grow for every column, whichever one it uses, so that index k means the same
        // column in each.
        p.texts.push_back(std::move(text));
        p.numbers.push_back(number);
    }
    return p;
}

// Compares only the columns the probe has values for, so an item that agrees in all of them gives
// 0 and readFrom() stops at the first such item. A descending column turns the result round, so
// "before" means earlier in the list. Item numbers are widened to 64 bits, so a probe number
// beyond the 32-bit range still compares rightly.
int LogSource::compareToProbe(int item, const Probe& p) const {
    for (std::size_t k = 0; k < p.texts.size(); ++k) {
        const auto& [slot, descending] = m_slots[k];
        int c = 0;
        if (slot >= 0 && slot < kTextSlices)
            c = compareNoCase(m_texts.field(item, slot), p.texts[k]);
        else if (slot == kTextSlices)
            c = compareValues(m_texts.price(item), p.numbers[k]);
        else if (slot == kTextSlices + 1)
            c = compareValues(std::int64_t(m_texts.id(item)), p.numbers[k]);
        if (c != 0)
            return descending ? -c : c;
    }
    return 0;
}

} // namespace inventory
