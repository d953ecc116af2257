#include "inventory/BrowseLog.h"
#include "inventory/WindowLook.h"

#include "dictionary/Dictionary.h"
#include "inventory/ExportLogToExcel.h"
#include "inventory/PrintLog.h"
#include "inventory/UpdateLog.h"
#include "platform/data/FileManager.h"
#include "platform/data/RangeReads.h"
#include "platform/data/RelationManager.h"
#include "platform/data/View.h"
#include "platform/runtime/Levels.h"
#include "platform/text/CaseFold.h"
#include "platform/text/FuzzyQuery.h"
#include "platform/ui/Browse.h"
#include "platform/ui/BrowseList.h"
#include "platform/ui/DataAdapters.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/SortHeader.h"
#include "platform/ui/StepLocator.h"
#include "platform/ui/WindowManager.h"
#include "resources/Resources.h"
#include "shell/Globals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using platform::Record;
using platform::ThreadContext;
using platform::View;
using platform::ui::Browse;
using platform::ui::ListOrder;
using platform::ui::PageRequest;
using platform::ui::SortField;
using platform::ui::SortFields;
using platform::ui::SourceRow;
using platform::ui::WindowManager;

namespace {

namespace level = platform::level;
namespace response = platform::response;
using LogField = dictionary::LogDataRecord::Fields;

// The control numbers, in window order.
namespace ctl {
constexpr int Browse = 1;
constexpr int Insert = 2;
constexpr int Change = 3;
constexpr int Delete = 4;
constexpr int Close = 5;
constexpr int ExportToExcel = 6;
constexpr int FuzzyGroup = 7;
constexpr int FuzzyQuery = 8;
constexpr int FuzzyGo = 9;
constexpr int FuzzyClear = 10;
constexpr int Print = 11;
} // namespace ctl

const QString kProcedure = QStringLiteral("BrowseLog");
const QString kListFormat = QStringLiteral(
    "67L(2)|M*HB(00DEC4B0H)~Type~@s80@76L(2)|M*~Make / Manufacturer~@s80@89L(2)|M*~Model~@s80@"
    "62L(2)|M*~Color~@s40@60L(2)|M*~Size / Caliber~@s60@87L(2)|M*~Store Purchased~@s80@"
    "120L(2)|M*~Owner Applied Identifiers~@s100@87L(2)|M*~Serial~@s20@64R(2)|M*~Price~L(2)@n-14.2@");
constexpr int kColumns = 9;
constexpr int kSearchTextSize = 255;
// Items that score less are hidden during a search.
constexpr int kFuzzyFilterScore = 20;
const QString kFuzzyFilter = QStringLiteral("FuzzyFilter");
// The one field of the search order's own order: best match first (200 - score, ascending), equal
// scores in item-number order.
const QString kBestMatch = QStringLiteral("200-FuzzyMatch");
const QString kKey = QStringLiteral("LOG:LOG_ID");
const QString kKeyField = QStringLiteral("LOG:ID");

// The stripes of the even places of the page.
constexpr platform::ui::CellColors kStripe{-1, 13555644, 16777215, -1};

// The fields of an item's text, in order: the nine columns and the item number.
constexpr std::array<int, 10> kTextFields = {LogField::TYPE,
                                             LogField::MAKE,
                                             LogField::MODEL,
                                             LogField::COLOR,
                                             LogField::CALIBER,
                                             LogField::BOUGHTWHERE,
                                             LogField::OWNERAPPLIEDINDENTIFIERS,
                                             LogField::SERIAL,
                                             LogField::PRICE,
                                             LogField::ID};
// The first eight are text; their slices are kept for orders on a column during a search.
constexpr int kTextSlices = 8;

bool isBlank(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c == QLatin1Char(' '); });
}

// Appends s as UTF-8; plain ASCII, the usual case, without a conversion of its own.
void appendUtf8(std::string& out, const QString& s) {
    const std::size_t at = out.size();
    out.resize(at + std::size_t(s.size()));
    const QChar* p = s.constData();
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = p[i].unicode();
        if (c >= 0x80) {
            out.resize(at);
            const QByteArray bytes = s.toUtf8();
            out.append(bytes.constData(), std::size_t(bytes.size()));
            return;
        }
        out[at + std::size_t(i)] = char(c);
    }
}

// The text an item is scored by: its nine shown fields and its item number joined by one blank, the
// text fields without the blanks that pad them, the price and the number as plain number text
// ("1234.50", "17"). When slices is given it takes where each of the first nine fields starts.
void appendItemText(std::string& out, const Record& r, std::uint32_t* slices = nullptr) {
    for (std::size_t i = 0; i < kTextFields.size(); ++i) {
        if (i > 0)
            out += ' ';
        if (slices && i < kTextFields.size() - 1)
            slices[i] = std::uint32_t(out.size());
        appendUtf8(out, r.field(kTextFields[i]).text());
    }
}

// Letters compared as the table driver's NOCASE collation compares them (ASCII letters only), so
// that a column order in memory lists the items as the view lists them outside a search.
int compareNoCase(std::string_view a, std::string_view b) {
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
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <class T> int compareValues(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <class T> void freeVector(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

// --- the item texts

// A run of items' texts in item-number order, with each item's number, price and the places of its
// shown fields in the text.
struct TextRun {
    // Per item: where its nine shown fields start, and where its text ends.
    static constexpr std::size_t Slots = 10;

    std::string text;
    std::string folded;
    std::vector<std::uint32_t> slices;
    std::vector<std::int32_t> ids;
    std::vector<std::int64_t> prices;

    // Takes the rows of a statement whose columns are the fields of kTextFields in order. The texts
    // are taken as the driver holds them where they are plain ASCII within their width, as they
    // nearly always are, without decoding each into a string of the record (which costs more than
    // the read itself); any other text goes through its field, so that every text is the one the
    // record's fields give (appendItemText). False when the read failed.
    bool read(platform::Statement& s, Record& row, const QVector<platform::FieldInfo>& columns) {
        while (s.next())
            append(s, row, columns);
        // The texts stay for the whole search: without the room they grew into.
        text.shrink_to_fit();
        slices.shrink_to_fit();
        ids.shrink_to_fit();
        prices.shrink_to_fit();
        folded = platform::foldForSearch(text);
        return !s.error().failed();
    }

    void append(const platform::Statement& statement, Record& row,
                const QVector<platform::FieldInfo>& columns) {
        std::uint32_t slots[Slots];
        for (std::size_t k = 0; k < kTextFields.size(); ++k) {
            if (k > 0)
                text += ' ';
            if (k < Slots - 1)
                slots[k] = std::uint32_t(text.size());
            const platform::FieldInfo& info = columns[kTextFields[k]];
            platform::Field& field = info.access(row);
            if (info.kind == platform::FieldKind::Text) {
                const std::string_view stored = statement.text(int(k));
                const char* bytes = stored.data();
                auto n = stored.size();
                while (n > 0 && bytes[n - 1] == ' ')
                    --n;
                if (n <= std::size_t(info.size) &&
                    std::all_of(bytes, bytes + n, [](char c) { return (c & 0x80) == 0; })) {
                    text.append(bytes, n);
                    continue;
                }
            }
            field.readColumn(statement.handle(), int(k));
            appendUtf8(text, field.text());
        }
        slots[Slots - 1] = std::uint32_t(text.size());
        slices.insert(slices.end(), slots, slots + Slots);
        ids.push_back(static_cast<const platform::IntegerField&>(row.field(LogField::ID)).get());
        prices.push_back(
            static_cast<const platform::DecimalField&>(row.field(LogField::PRICE)).get().hundredths());
    }
};

// Every item's text, read from the table once for a search and folded once, in item-number order.
// A large table is read in ranges of item numbers on several system threads at once, each over a
// read-only connection of its own: a single connection spends longer taking the rows apart than the
// matcher then takes to score them.
class ItemTexts {
public:
    // What tells whether the table changed since the texts were read.
    using Version = platform::Connection::ChangeStamp;

    static Version versionOf(platform::Table& table) {
        platform::Connection* c = table.connection();
        return c ? c->changeStamp() : Version{};
    }

    bool loaded() const { return m_loaded; }
    const Version& version() const { return m_version; }
    int count() const { return m_count; }
    std::size_t bytes() const { return m_bytes; }
    std::int32_t id(int i) const {
        const auto [r, k] = locate(i);
        return r->ids[k];
    }
    std::int64_t price(int i) const {
        const auto [r, k] = locate(i);
        return r->prices[k];
    }
    std::string_view text(int i) const {
        const auto [r, k] = locate(i);
        return slice(*r, r->text, k);
    }
    // Text field f (0 to 7: type to serial) of item i.
    std::string_view field(int i, int f) const {
        const auto [r, k] = locate(i);
        const std::uint32_t* s = &r->slices[k * TextRun::Slots];
        return std::string_view(r->text).substr(s[f], s[f + 1] - 1 - s[f]);
    }
    // The item with this number, or -1.
    int indexOf(std::int32_t id) const {
        for (std::size_t r = 0; r < m_runs.size(); ++r) {
            const std::vector<std::int32_t>& ids = m_runs[r].ids;
            if (ids.empty() || id > ids.back())
                continue;
            const auto it = std::lower_bound(ids.begin(), ids.end(), id);
            return it != ids.end() && *it == id ? m_starts[r] + int(it - ids.begin()) : -1;
        }
        return -1;
    }
    // Scores every item with fn(text, folded), in item order.
    template <class F> void scoreAll(std::vector<std::uint8_t>& scores, F&& fn) const {
        scores.resize(std::size_t(m_count));
        std::size_t i = 0;
        for (const TextRun& r : m_runs)
            for (std::size_t k = 0; k < r.ids.size(); ++k)
                scores[i++] = static_cast<std::uint8_t>(fn(slice(r, r.text, k), slice(r, r.folded, k)));
    }

    // Reads every item of the table; false when the read failed (the texts are then empty).
    bool load(platform::Table& table, double& readMs) {
        clear();
        QElapsedTimer clock;
        clock.start();
        m_version = versionOf(table);
        platform::Connection* c = table.connection();
        if (!c)
            return false;
        const platform::TableDeclaration& d = table.declaration();
        QStringList names;
        for (int f : kTextFields)
            names << platform::sql::identifier(d.layout->columns()[f].name);
        const QString id = table.column(d.primaryKey().field);
        const QString select = QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) +
                               QStringLiteral(" FROM ") + platform::sql::identifier(d.name);
        const QString order = QStringLiteral(" ORDER BY ") + id;

        const QVector<platform::FieldInfo>& columns = d.layout->columns();
        struct Range {
            std::unique_ptr<Record> row;
            TextRun run;
        };
        std::vector<Range> ranges;
        const auto prepare = [&](int n) {
            ranges = std::vector<Range>(std::size_t(n));
            for (Range& r : ranges)
                r.row = table.rec().clone();
        };
        const auto readRange = [&](platform::Statement& s, int k) {
            Range& r = ranges[std::size_t(k)];
            return r.run.read(s, *r.row, columns);
        };
        bool ok = platform::RangeReads::read(*c, platform::sql::identifier(d.name), id,
                                             select + QStringLiteral(" WHERE ") + id +
                                                 QStringLiteral(" BETWEEN ?1 AND ?2") + order,
                                             {}, prepare, readRange) > 0;
        if (ok) {
            std::vector<TextRun> runs;
            for (Range& r : ranges)
                runs.push_back(std::move(r.run));
            adopt(std::move(runs));
        }
        if (!ok) {
            // On the context's own connection, which also sees what this context has not committed.
            std::vector<TextRun> runs(1);
            platform::Statement s = c->statement(select + order);
            const std::unique_ptr<Record> row = table.rec().clone();
            ok = s.valid() && runs[0].read(s, *row, d.layout->columns());
            adopt(std::move(runs));
        }
        if (!ok) {
            clear();
            return false;
        }
        readMs = clock.nsecsElapsed() / 1e6;
        m_loaded = true;
        return true;
    }

    void clear() {
        adopt({});
        m_loaded = false;
        m_version = {};
    }

private:
    static std::string_view slice(const TextRun& r, const std::string& s, std::size_t k) {
        const std::uint32_t* p = &r.slices[k * TextRun::Slots];
        return std::string_view(s).substr(p[0], p[TextRun::Slots - 1] - p[0]);
    }
    std::pair<const TextRun*, std::size_t> locate(int i) const {
        const auto r =
            std::size_t(std::upper_bound(m_starts.begin(), m_starts.end(), i) - m_starts.begin() - 1);
        return {&m_runs[r], std::size_t(i - m_starts[r])};
    }
    void adopt(std::vector<TextRun> runs) {
        // A range of numbers without items leaves no run: locate() takes every run to hold one.
        std::erase_if(runs, [](const TextRun& r) { return r.ids.empty(); });
        m_runs = std::move(runs);
        m_starts.clear();
        m_count = 0;
        m_bytes = 0;
        for (const TextRun& r : m_runs) {
            m_starts.push_back(m_count);
            m_count += int(r.ids.size());
            m_bytes += r.text.size();
        }
    }

    std::vector<TextRun> m_runs; // in item-number order
    std::vector<int> m_starts;   // the index of each run's first item
    int m_count = 0;
    std::size_t m_bytes = 0;
    Version m_version;
    bool m_loaded = false;
};

// --- the list's source

// The value a list shows of a field: decimals as plain numbers, which the number pictures take.
QVariant shown(const platform::Field& f) {
    if (f.kind() == platform::FieldKind::Decimal)
        return static_cast<const platform::DecimalField&>(f).get().toDouble();
    return f.value();
}

// The view of the list, with the search order worked out in memory. Outside a search the browse
// reads the view a page at a time in the order of the key or of a column. During a search the
// matches, best first or in the order of a column, make a ranked sequence of item numbers, which
// the browse reads a page at a time as well, each row by its number. The view is handed the same
// sequence when something walks it (the export); building the view's own index of a large
// sequence costs more than the whole ranking, so that is not done for every search.
class LogSource final : public platform::ui::ViewBrowseSource {
public:
    LogSource(View& view, platform::FileManager& file, const QString& query, BrowseLogSearchStats& stats)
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

    void setOrder(const ListOrder& order) override {
        if (order.filter.compare(kFuzzyFilter, Qt::CaseInsensitive) != 0) {
            leaveSearch();
            ViewBrowseSource::setOrder(order);
            return;
        }
        m_listOrder = order;
        rank(false);
    }

    // After the item form: the search ranked again over the table as it is now. The items it no
    // longer lists keep their places in the sequence, so that the list can read on from an item the
    // form deleted or made a non-match; the filter hides them.
    void refresh() {
        if (m_mode == Mode::Ranked)
            rank(true);
    }

    // The view takes the ranked sequence, for a walk over it in the list's order (the export).
    void handToView() {
        if (m_mode != Mode::Ranked || view().inSequence())
            return;
        QVector<QVariant> ids;
        ids.reserve(qsizetype(m_sequence.size()));
        for (std::int32_t id : m_sequence)
            ids.append(id);
        view().setSequence(ids);
    }

    void leaveSearch() {
        m_mode = Mode::Plain;
        m_parsed.reset();
        m_texts.clear();
        freeVector(m_scores);
        freeVector(m_sequence);
        freeVector(m_places);
        freeVector(m_placeOfItem);
        m_placeOfGone.clear();
        m_scoredQuery.clear();
    }

    std::vector<SourceRow> read(const QVariantList& from, Direction direction, int count) override {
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
        const std::unique_ptr<Record> buffer = table.rec().clone();
        const QVariant position = table.position();
        const platform::Filter& filter = view().filter();
        for (; at >= 0 && at < std::ptrdiff_t(m_sequence.size()) && (count < 0 || int(rows.size()) < count);
             at += step) {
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
            row.position = p.values;
            rows.push_back(std::move(row));
        }
        table.rec().assign(*buffer);
        table.setPosition(position);
        return rows;
    }

    std::vector<SourceRow> readFrom(const QVariantList& leading, int count) override {
        if (m_mode != Mode::Ranked || m_slots.empty() || leading.isEmpty())
            return ViewBrowseSource::readFrom(leading, count);
        const Probe probe = probeOf(leading);
        std::size_t at = 0;
        for (; at < m_places.size(); ++at)
            if (m_places[at] >= 0 && compareToProbe(m_places[at], probe) >= 0)
                break;
        if (at == m_sequence.size())
            return {};
        return read(at == 0 ? QVariantList() : QVariantList{m_sequence[at - 1]}, Direction::Forward, count);
    }

    std::optional<double> fractionOf(const QVariantList& position) override {
        if (m_mode != Mode::Ranked)
            return ViewBrowseSource::fractionOf(position);
        if (position.isEmpty() || m_sequence.size() < 2)
            return std::nullopt;
        const int place = placeOf(position.last().toInt());
        if (place < 0)
            return std::nullopt;
        return double(place) / double(m_sequence.size() - 1);
    }

    std::vector<SourceRow> readNear(double fraction, int count) override {
        if (m_mode != Mode::Ranked)
            return ViewBrowseSource::readNear(fraction, count);
        if (m_sequence.empty())
            return {};
        const auto at = std::size_t(std::clamp(fraction, 0.0, 1.0) * double(m_sequence.size() - 1) + 0.5);
        return read(at == 0 ? QVariantList() : QVariantList{m_sequence[at - 1]}, Direction::Forward, count);
    }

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

    static int scoreOf(const platform::FuzzyQuery& query, const Record& r) {
        std::string text;
        appendItemText(text, r);
        return query.scoreFolded(text, platform::foldForSearch(text));
    }

    int placeOf(std::int32_t id) const {
        const int item = m_texts.indexOf(id);
        if (item >= 0)
            return m_placeOfItem[std::size_t(item)];
        const auto it = m_placeOfGone.find(id);
        return it == m_placeOfGone.end() ? -1 : it->second;
    }

    void rank(bool keepPlaces) {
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
            m_mode = Mode::AllMatch;
            ViewBrowseSource::setOrder({m_listOrder.key, m_columns, {}});
            return;
        }
        platform::Table& table = view().table();
        if (!m_texts.loaded() || !(ItemTexts::versionOf(table) == m_texts.version())) {
            m_texts.load(table, m_stats.readMs);
            ++m_stats.textReads;
            m_scoredQuery.clear();
        }
        const QByteArray query = m_query.toUtf8();
        m_parsed = AppFuzzyMatcher.query(std::string_view(query.constData(), std::size_t(query.size())));
        QElapsedTimer clock;
        clock.start();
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
        m_stats.matches = 0;
        for (int p : m_places)
            m_stats.matches += p >= 0 && m_scores[std::size_t(p)] >= kFuzzyFilterScore;
    }

    // The matches, best first; the items come in item-number order, which keeps equal scores so.
    std::vector<Entry> bestFirst() const {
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

    // The matches in the column order. The first column gives each item a key (the first eight
    // letters folded as the table compares them, or the number), by which a radix sort orders the
    // matches, keeping item-number order among equal keys; only runs of equal keys whose texts run
    // longer than the key, or an order over several columns, are sorted further.
    std::vector<Entry> inColumnOrder() const {
        struct Keyed {
            std::uint64_t key;
            std::string_view text;
            int item;
            std::int32_t id;
        };
        const auto [slot, descending] = m_slots.front();
        std::vector<Keyed> keyed;
        keyed.reserve(std::size_t(m_texts.count()));
        for (int i = 0; i < m_texts.count(); ++i) {
            if (m_scores[std::size_t(i)] < kFuzzyFilterScore)
                continue;
            Keyed k{0, {}, i, m_texts.id(i)};
            if (slot >= 0 && slot < kTextSlices) {
                k.text = m_texts.field(i, slot);
                for (std::size_t b = 0; b < 8; ++b) {
                    unsigned char c = b < k.text.size() ? static_cast<unsigned char>(k.text[b]) : 0;
                    if (c >= 'A' && c <= 'Z')
                        c = static_cast<unsigned char>(c + 32);
                    k.key = (k.key << 8) | c;
                }
            } else if (slot == kTextSlices) {
                k.key = std::uint64_t(m_texts.price(i)) ^ (std::uint64_t(1) << 63);
            } else if (slot == kTextSlices + 1) {
                k.key = std::uint64_t(std::int64_t(k.id)) ^ (std::uint64_t(1) << 63);
            }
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
            if (std::any_of(at.begin(), at.end(), [&](std::size_t n) { return n == keyed.size(); }))
                continue;
            for (std::size_t i = 1; i < at.size(); ++i)
                at[i] += at[i - 1];
            for (const Keyed& k : keyed)
                other[at[(k.key >> shift) & 0xFF]++] = k;
            keyed.swap(other);
        }
        const auto rest = [&, descending = descending](const Keyed& a, const Keyed& b) {
            // The texts agree on their first eight letters; numbers have no text.
            int c = compareNoCase(a.text.substr(std::min<std::size_t>(8, a.text.size())),
                                  b.text.substr(std::min<std::size_t>(8, b.text.size())));
            if (c == 0)
                c = compareValues(a.text.size(), b.text.size());
            if (c != 0)
                return descending ? c > 0 : c < 0;
            return compareItems(a.item, b.item, 1) < 0;
        };
        // The items come in item-number order and every pass keeps it, so an order closed by the
        // ascending item number alone needs nothing more where the first column's values agree.
        const bool byMore =
            m_slots.size() > 2 ||
            (m_slots.size() == 2 && (m_slots[1].first != kTextSlices + 1 || m_slots[1].second));
        for (std::size_t from = 0; from < keyed.size();) {
            std::size_t to = from + 1;
            bool alike = true; // the same text throughout, as in a column of few values
            for (; to < keyed.size() && keyed[to].key == keyed[from].key; ++to)
                alike = alike && keyed[to].text.size() == keyed[from].text.size() &&
                        (keyed[to].text.size() <= 8 || compareNoCase(keyed[to].text, keyed[from].text) == 0);
            if (to - from > 1 && (byMore || !alike))
                std::stable_sort(keyed.begin() + std::ptrdiff_t(from), keyed.begin() + std::ptrdiff_t(to),
                                 rest);
            from = to;
        }
        std::vector<Entry> out;
        out.reserve(keyed.size());
        for (const Keyed& k : keyed)
            out.push_back({k.item, k.id});
        return out;
    }

    // The new ranking with the items of the old one that it no longer holds put back after the item
    // that stood before them in the old one.
    std::vector<Entry> withOldPlaces(const std::vector<Entry>& ranked) const {
        std::vector<char> listed(std::size_t(m_texts.count()), 0);
        for (const Entry& e : ranked)
            listed[std::size_t(e.item)] = 1;
        // The old items left out, by the listed item after which they stood (-1: before the first).
        std::unordered_map<int, std::vector<Entry>> leftOut;
        int anchor = -1;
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

    // Where a field of the order is kept: 0 to 7 the text fields, 8 the price, 9 the item number.
    int fieldSlot(const QString& name) const {
        const QString bare = name.mid(name.indexOf(QLatin1Char(':')) + 1);
        for (int s = 0; s < kTextSlices; ++s)
            if (bare.compare(view().table().rec().fieldName(kTextFields[std::size_t(s)]),
                             Qt::CaseInsensitive) == 0)
                return s;
        if (bare.compare(QLatin1String("PRICE"), Qt::CaseInsensitive) == 0)
            return kTextSlices;
        if (bare.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            return kTextSlices + 1;
        return -1;
    }

    // Items a and b compared on the columns of the order from `first` on.
    int compareItems(int a, int b, std::size_t first = 0) const {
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

    Probe probeOf(const QVariantList& leading) const {
        Probe p;
        const std::unique_ptr<Record> scratch = view().table().rec().clone();
        for (std::size_t i = 0; i < std::size_t(leading.size()) && i < m_slots.size(); ++i) {
            const int slot = m_slots[i].first;
            std::string text;
            std::int64_t number = 0;
            if (slot >= 0 && slot < kTextSlices) {
                platform::Field& f = scratch->field(kTextFields[std::size_t(slot)]);
                f.setValue(leading[qsizetype(i)]);
                appendUtf8(text, f.text());
            } else if (slot == kTextSlices) {
                platform::Field& f = scratch->field(LogField::PRICE);
                f.setValue(leading[qsizetype(i)]);
                number = static_cast<platform::DecimalField&>(f).get().hundredths();
            } else if (slot == kTextSlices + 1) {
                number = leading[qsizetype(i)].toLongLong();
            }
            p.texts.push_back(std::move(text));
            p.numbers.push_back(number);
        }
        return p;
    }

    // Where item i stands against the probe in the current order: below 0 before it.
    int compareToProbe(int item, const Probe& p) const {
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

    const QString& m_query;
    BrowseLogSearchStats& m_stats;
    Mode m_mode = Mode::Plain;
    ListOrder m_listOrder;
    SortFields m_columns;                      // the column order of the ranked list; empty: best first
    std::vector<std::pair<int, bool>> m_slots; // its fields as slots of the texts, and descending
    ItemTexts m_texts;
    std::shared_ptr<const platform::FuzzyQuery> m_parsed;
    std::vector<std::uint8_t> m_scores; // by item
    std::string m_scoredQuery;
    platform::FuzzyOptions m_scoredOptions;
    std::vector<int> m_places;            // the sequence as items (-1: gone from the table)
    std::vector<std::int32_t> m_sequence; // the sequence as item numbers
    std::vector<int> m_placeOfItem;       // by item: its place in the sequence, or -1
    std::unordered_map<std::int32_t, int> m_placeOfGone;
};

// --- the window

ThreadContext::Procedure itemFormOf(ThreadContext& ctx) {
    if (const ThreadContext::Procedure& stand_in = browseLogWatch(ctx).itemForm)
        return stand_in;
    return UpdateLog;
}

QPushButton* iconButton(QWidget* parent, const QString& icon, const QString& tip) {
    auto* b = new QPushButton(parent);
    b->setIcon(kestrovaIcon(icon));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    const platform::ui::DialogUnits du(parent->font());
    b->setFixedSize(du.size(22, 20));
    b->setIconSize(QSize(du.y(12), du.y(12)));
    return b;
}

QPushButton* textButton(QWidget* parent, const QString& text, const QString& icon, const QString& tip) {
    auto* b = new QPushButton(kestrovaIcon(icon), text, parent);
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

// Shows the list's status text in the window's status bar while the list has the focus. The text is
// read when the list takes the focus, so that it is the translated one.
class StatusText final : public QObject {
public:
    StatusText(QStatusBar& bar, QWidget& list) : m_bar(bar), m_list(list) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusIn)
            m_bar.showMessage(m_list.statusTip());
        else if (e->type() == QEvent::FocusOut)
            m_bar.clearMessage();
        return false;
    }

private:
    QStatusBar& m_bar;
    QWidget& m_list;
};

class BrowseLogWindow;

class LogBrowse final : public Browse {
public:
    explicit LogBrowse(BrowseLogWindow& owner) : m_owner(owner) {}

    int setSort(int order, bool force) override;
    int resetSort(bool force) override;
    void fillPage(const PageRequest& request) override;
    void afterUpdate(int request, int response) override;

private:
    BrowseLogWindow& m_owner;
    // The next refill that would start at the first row is read around the highlighted row instead.
    bool m_keepPlace = false;
};

class LogHeader final : public platform::ui::SortHeader {
public:
    explicit LogHeader(BrowseLogWindow& owner) : m_owner(owner) {}
    void applyOrder(const SortFields& order) override;

private:
    BrowseLogWindow& m_owner;
};

class BrowseLogWindow final : public WindowManager {
public:
    BrowseLogWindow(ThreadContext& ctx, View& view);
    ~BrowseLogWindow() override;

    int init() override;
    int kill() override;
    int runChild(int procedure, int request) override;
    void setAlerts() override;
    int takeEvent() override;
    int takeAccepted() override;

    // The search state of the run.
    QString searchText; // "FuzzyQuery8": the entry's value
    int searchOrder = 0;
    std::uint8_t lastSortOrder = 0;

    dictionary::Tables& tables;
    View& view;
    LogSource source;
    LogHeader header;
    LogBrowse browse;
    platform::ui::StepLocator locator;

private:
    std::unique_ptr<StatusText> m_statusText;
};

int LogBrowse::setSort(int order, bool force) {
    const int result = Browse::setSort(order, force);
    if (order != m_owner.lastSortOrder)
        m_owner.header.clearSortMarks();
    m_owner.lastSortOrder = static_cast<std::uint8_t>(order);
    return result;
}

int LogBrowse::resetSort(bool force) {
    const int control = m_owner.accepted();
    if (control == ctl::FuzzyGo) {
        if (!isBlank(m_owner.searchText)) {
            FuzzySearchOn = 1;
            return setSort(m_owner.searchOrder, force);
        }
        // An empty Search in item-number order changes nothing: the list is read again where it is.
        if (FuzzySearchOn == 0 && sortOrder() == 1)
            m_keepPlace = true;
    } else if (control == ctl::FuzzyClear) {
        FuzzySearchOn = 0;
        m_owner.searchText.clear();
    }
    int result = 0;
    if (FuzzySearchOn == 1)
        // A list opened during a search starts in the search order, which it has not taken yet.
        result = sortOrder() ? Browse::resetSort(force) : setSort(m_owner.searchOrder, force);
    else
        result = setSort(1, force);
    m_keepPlace = false;
    return result;
}

void LogBrowse::fillPage(const PageRequest& request) {
    if (m_keepPlace && request.kind == PageRequest::Kind::First && !highlightedPosition().isEmpty()) {
        PageRequest around;
        around.kind = PageRequest::Kind::Around;
        around.position = highlightedPosition();
        around.index = std::max(0, highlighted());
        Browse::fillPage(around);
    } else {
        Browse::fillPage(request);
    }
    // Stripes by the place in the page, not by the item: the first row of the page is never coloured.
    for (int i = 0; i < records(); ++i) {
        platform::ui::BrowseRow row = get(i);
        for (int c = 0; c < kColumns && c < row.colors.size(); ++c)
            row.colors[c] = (i + 1) % 2 ? platform::ui::CellColors{} : kStripe;
        put(i, row);
    }
}

void LogBrowse::afterUpdate(int request, int response) {
    LogSource& source = m_owner.source;
    source.refresh();
    // A new item that the search does not list: the list stays on the row it showed highlighted
    // (the browse would look for the new one and end on the last row).
    if (request == platform::request::Insert && response == response::Completed && source.ranked() &&
        !source.fetch(source.positionOfRecord())) {
        Browse::afterUpdate(request, response::Cancelled);
        return;
    }
    Browse::afterUpdate(request, response);
}

void LogHeader::applyOrder(const SortFields& order) {
    if (order.isEmpty()) {
        m_owner.browse.restoreSort();
        m_owner.browse.resetSort(true);
        return;
    }
    m_owner.browse.locateAndReset(order, &m_owner.locator);
    m_owner.browse.rebindLocator();
}

BrowseLogWindow::BrowseLogWindow(ThreadContext& ctx, View& v)
    : WindowManager(ctx), tables(dictionary::tables(ctx)), view(v),
      source(v, *tables.Access_LogData, searchText, browseLogWatch(ctx).search), header(*this),
      browse(*this) {
    QWidget* w = window();
    w->setObjectName(kProcedure);
    w->setWindowTitle(QStringLiteral("Inventory Log"));
    w->setWindowIcon(kestrovaIcon(QStringLiteral("Icons\\delivery-list.ico")));
    w->setFont(inventoryWindowFont());
    const platform::ui::DialogUnits du(w->font());

    auto* list = new platform::ui::BrowseList(w);
    list->setFormat(kListFormat);
    list->setStatusTip(QStringLiteral("Browsing the Log file"));

    QPushButton* insert = iconButton(w, QStringLiteral("INSERT.ICO"), QStringLiteral("Insert a Record"));
    QPushButton* change = iconButton(w, QStringLiteral("CHANGE.ICO"), QStringLiteral("Change the Record"));
    QPushButton* remove = iconButton(w, QStringLiteral("DELETE.ICO"), QStringLiteral("Delete the Record"));
    QPushButton* close = iconButton(w, QStringLiteral("CLOSE.ICO"), QStringLiteral("Close Window"));
    QPushButton* exportButton =
        iconButton(w, QStringLiteral("Icons\\export-to-excel.ico"), QStringLiteral("Export List to Excel"));

    auto* group = new QGroupBox(QStringLiteral("Enter Search Options"), w);
    auto* query = new QLineEdit(group);
    query->setMaxLength(kSearchTextSize);
    query->setToolTip(QStringLiteral("Enter search criteria - partials are okay."));
    query->setMinimumWidth(du.x(150));
    QPushButton* go = textButton(group, QStringLiteral("&Search"), QStringLiteral("Icons\\filter_2.ico"),
                                 QStringLiteral("Click to search log"));
    QPushButton* clear = textButton(group, QStringLiteral("&Clear"), QStringLiteral("Icons\\filter.ico"),
                                    QStringLiteral("Clear search criteria"));
    // Enter in the entry searches, as the Search button does.
    QObject::connect(query, &QLineEdit::returnPressed, go, &QPushButton::click);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->setContentsMargins(du.x(4), du.y(2), du.x(4), du.y(3));
    groupLayout->setSpacing(du.x(3));
    groupLayout->addWidget(query, 1);
    groupLayout->addWidget(go);
    groupLayout->addWidget(clear);

    QPushButton* print = iconButton(w, QStringLiteral("Icons\\printer.ico"), QStringLiteral("Print List"));

    // The list above; under it the search group at the left, then the record buttons, print and
    // export, and Close at the right; the status bar at the foot.
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(du.x(4), du.y(4), du.x(4), 0);
    layout->setSpacing(du.y(3));
    layout->addWidget(list, 1);
    auto* row = new QHBoxLayout;
    row->setSpacing(du.x(2));
    row->addWidget(group, 0, Qt::AlignBottom);
    row->addStretch(1);
    for (QPushButton* b : {insert, change, remove})
        row->addWidget(b, 0, Qt::AlignBottom);
    row->addSpacing(du.x(6));
    row->addWidget(print, 0, Qt::AlignBottom);
    row->addWidget(exportButton, 0, Qt::AlignBottom);
    row->addSpacing(du.x(6));
    row->addWidget(close, 0, Qt::AlignBottom);
    layout->addLayout(row);
    auto* status = new QStatusBar(w);
    status->setObjectName(QStringLiteral("?STATUSBAR"));
    layout->addWidget(status);
    m_statusText = std::make_unique<StatusText>(*status, *list);
    list->installEventFilter(m_statusText.get());

    addControl(ctl::Browse, list, QStringLiteral("?BROWSE:1"));
    addControl(ctl::Insert, insert, QStringLiteral("?INSERT:3"));
    addControl(ctl::Change, change, QStringLiteral("?CHANGE:3"));
    addControl(ctl::Delete, remove, QStringLiteral("?DELETE:3"));
    addControl(ctl::Close, close, QStringLiteral("?CLOSE"));
    addControl(ctl::ExportToExcel, exportButton, QStringLiteral("?EXPORTTOEXCEL"));
    addControl(ctl::FuzzyGroup, group, QStringLiteral("?FUZZYGROUP:2"));
    addControl(ctl::FuzzyQuery, query, QStringLiteral("?FUZZYQUERY:2"));
    addControl(ctl::FuzzyGo, go, QStringLiteral("?FUZZYGO:3"));
    addControl(ctl::FuzzyClear, clear, QStringLiteral("?FUZZYCLEAR:3"));
    addControl(ctl::Print, print, QStringLiteral("?BUTTON:PRINT"));

    // The columns' own width, the list's frame and its scroll bar.
    setInitialSize(730, 300);

    browse.USEPOPUP = true;
    browse.EDITVIAPOPUP = true;
    browse.USEWAITCURSOR = true;
}

BrowseLogWindow::~BrowseLogWindow() {
    kill();
}

int BrowseLogWindow::init() {
    AppErrors.setProcedureName(kProcedure);
    REQUEST = context().ThreadRequest;
    if (const int l = WindowManager::init())
        return l;
    FIRSTFIELD = ctl::Browse;
    VCRREQUEST = &context().ThreadVCRRequest;
    ERRORS = &AppErrors;
    context().ThreadRequest = 0;
    context().ThreadResponse = 0;
    TRANSLATOR = &AppTranslator;
    addButtonAction(ctl::Close, response::Completed);
    // A failed open has been reported by the table layer; the window opens all the same.
    tables.Relate_LogData->setOpenRelated();
    tables.Relate_LogData->open();
    FILESOPENED = true;
    browse.init(ctl::Browse, source, *this);
    browse.InsertControl = ctl::Insert;
    browse.ChangeControl = ctl::Change;
    browse.DeleteControl = ctl::Delete;
    open();
    AppTranslator.TranslateWholeWindow(*window());
    browse.setPopupTranslator(&AppTranslator);
    browse.addSortOrder(kKey, {{kKeyField}});
    browse.setLocator(&locator, kKeyField);
    for (const char* f : {"LOG:TYPE", "LOG:MAKE", "LOG:MODEL", "LOG:COLOR", "LOG:CALIBER", "LOG:BOUGHTWHERE",
                          "LOG:OWNERAPPLIEDINDENTIFIERS", "LOG:SERIAL", "LOG:PRICE", "LOG:ID"})
        browse.addField(QString::fromLatin1(f));
    bind(
        ctl::FuzzyQuery, [this] { return QVariant(searchText); },
        [this](const QVariant& v) { searchText = v.toString().left(kSearchTextSize); });
    searchOrder = browse.addSortOrder();
    browse.addOrder({{kBestMatch}});
    browse.setFilter(kFuzzyFilter);
    browse.AskProcedure = 1;
    setAlerts();
    header.init(*this, browse, ctl::Browse, {{kKeyField}});
    header.setLocator(&locator);
    header.USESORTCOLORS = false;
    browseLogWatch(context()).browse = &browse;
    browseLogWatch(context()).view = &view;
    return level::Benign;
}

int BrowseLogWindow::kill() {
    if (const int l = WindowManager::kill())
        return l;
    if (FILESOPENED) {
        tables.Relate_LogData->close();
        header.kill();
    }
    AppErrors.popProcedureName();
    source.leaveSearch();
    browseLogWatch(context()).browse = nullptr;
    browseLogWatch(context()).view = nullptr;
    return level::Benign;
}

int BrowseLogWindow::runChild(int procedure, int request) {
    WindowManager::runChild(procedure, request);
    return callProcedure(itemFormOf(context()), request);
}

void BrowseLogWindow::setAlerts() {
    WindowManager::setAlerts();
    header.setAlerts();
}

int BrowseLogWindow::takeEvent() {
    if (header.takeEvents())
        return level::Notify;
    return WindowManager::takeEvent();
}

int BrowseLogWindow::takeAccepted() {
    const int l = WindowManager::takeAccepted();
    switch (accepted()) {
    case ctl::ExportToExcel:
        source.handToView();
        ExportLogToExcel(context(), view);
        break;
    case ctl::FuzzyGo:
    case ctl::FuzzyClear:
        // The search text takes what the entry shows, also when the entry itself was not accepted.
        controlsToRecord();
        browse.resetSort(true);
        display(ctl::FuzzyQuery);
        break;
    case ctl::Print:
        controlsToRecord();
        PrintLog(context());
        reset(false);
        break;
    default:
        break;
    }
    return l;
}

// The view exists once per context and outlives the windows run there.
struct BrowseLogThread {
    std::unique_ptr<View> view;
};

} // namespace

BrowseLogWatch& browseLogWatch(ThreadContext& ctx) {
    return ctx.local<BrowseLogWatch>();
}

void BrowseLog(ThreadContext& ctx) {
    BrowseLogThread& thread = ctx.local<BrowseLogThread>();
    if (!thread.view)
        thread.view = std::make_unique<View>(dictionary::tables(ctx).LogData);
    WindowManager::runProcedure(std::make_unique<BrowseLogWindow>(ctx, *thread.view));
}
