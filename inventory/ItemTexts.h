#pragma once
// Every item's text for the inventory list's search: the nine shown fields and the item number of
// each item, read from the table once for a search (in ranges on worker threads for a large table)
// and folded once, with the places of the fields, the numbers and the prices kept for orders on a
// column during a search.

#include "dictionary/Dictionary.h"
#include "platform/data/Connection.h"
#include "platform/data/Record.h"
#include "platform/data/Table.h"

#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace inventory {

using LogField = dictionary::LogDataRecord::Fields;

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

// Appends s as UTF-8; plain ASCII, the usual case, without a conversion of its own.
void appendUtf8(std::string& out, const QString& s);
// The text an item is scored by: its nine shown fields and its item number joined by one blank, the
// text fields without the blanks that pad them, the price and the number as plain number text
// ("1234.50", "17"). When slices is given it takes where each of the first nine fields starts.
void appendItemText(std::string& out, const platform::Record& r, std::uint32_t* slices = nullptr);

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
    bool read(platform::Statement& s, platform::Record& row, const QVector<platform::FieldInfo>& columns);

    void append(const platform::Statement& statement, platform::Record& row,
                const QVector<platform::FieldInfo>& columns);
};

// Every item's text, read from the table once for a search and folded once, in item-number order.
// A large table is read in ranges of item numbers on several system threads at once, each over a
// read-only connection of its own: a single connection spends longer taking the rows apart than the
// matcher then takes to score them.
class ItemTexts {
public:
    // What tells whether the table changed since the texts were read.
    using Version = platform::Connection::ChangeStamp;

    static Version versionOf(platform::Table& table);

    bool loaded() const { return m_loaded; }
    const Version& version() const { return m_version; }
    int count() const { return m_count; }
    std::size_t bytes() const { return m_bytes; }
    std::int32_t id(int i) const;
    std::int64_t price(int i) const;
    std::string_view text(int i) const;
    // Text field f (0 to 7: type to serial) of item i.
    std::string_view field(int i, int f) const;
    // The item with this number, or -1.
    int indexOf(std::int32_t id) const;
    // Scores every item with fn(text, folded), in item order.
    template <class F> void scoreAll(std::vector<std::uint8_t>& scores, F&& fn) const {
        scores.resize(std::size_t(m_count));
        std::size_t i = 0;
        for (const TextRun& r : m_runs)
            for (std::size_t k = 0; k < r.ids.size(); ++k)
                scores[i++] = static_cast<std::uint8_t>(fn(slice(r, r.text, k), slice(r, r.folded, k)));
    }

    // Reads every item of the table; false when the read failed (the texts are then empty).
    bool load(platform::Table& table, double& readMs);

    void clear();

private:
    static std::string_view slice(const TextRun& r, const std::string& s, std::size_t k);
    std::pair<const TextRun*, std::size_t> locate(int i) const;
    void adopt(std::vector<TextRun> runs);

    std::vector<TextRun> m_runs; // in item-number order
    std::vector<int> m_starts;   // the index of each run's first item
    int m_count = 0;
    std::size_t m_bytes = 0;
    Version m_version;
    bool m_loaded = false;
};

} // namespace inventory
