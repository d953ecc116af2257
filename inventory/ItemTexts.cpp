/*
 * Reads the items' search texts from a table into memory, as runs in item-number order, and
 * answers lookups by item index or item number. load() fills one TextRun per range of numbers, or
 * a single run when the range read does not succeed, and adopt() installs them with the index of
 * each run's first item. locate() then turns an item index into a run and a place in it, on which
 * id(), price(), text() and field() rest. The texts are a snapshot: the version kept by load() is
 * what a caller compares to learn whether the table changed since.
 */
#include "inventory/ItemTexts.h"

#include "platform/data/RangeReads.h"
#include "platform/text/CaseFold.h"

#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <memory>

namespace inventory {

using platform::Record;

// Makes room for one byte per UTF-16 unit, which is exact for ASCII, and narrows the characters in
// place. The first character from 0x80 up cuts the output back to where it began and converts the
// whole string, so nothing of the partial copy stays.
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

// slices, when given, needs room for nine entries. Each start is taken after the joining blank, so
// it points at the field's first byte: "Gun" followed by "Colt" in an empty string gives 0 and 4.
void appendItemText(std::string& out, const Record& r, std::uint32_t* slices) {
    for (std::size_t i = 0; i < kTextFields.size(); ++i) {
        if (i > 0)
            out += ' ';
        if (slices && i < kTextFields.size() - 1)
            slices[i] = std::uint32_t(out.size());
        appendUtf8(out, r.field(kTextFields[i]).text());
    }
}

// The run is folded in one call, and slice() later cuts the folded text with the places taken from
// the plain one. That holds only while folding keeps every byte offset.
bool TextRun::read(platform::Statement& s, Record& row, const QVector<platform::FieldInfo>& columns) {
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

// Adds one item: nine field starts, then the end of its text. No blank separates two items, so the
// next one starts at the offset where this one ends. Offsets count from the start of the run and
// have 32 bits, so one run's text must stay below 4 GiB.
void TextRun::append(const platform::Statement& statement, Record& row,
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
            const int n = platform::unpaddedLength(stored.data(), int(stored.size()));
            // This path leaves the record alone, so its text fields may still hold an earlier
            // item's values. Below, a text field is read only after readColumn has filled it.
            if (n <= info.size && platform::plainAscii(stored.data(), n)) {
                text.append(stored.data(), std::size_t(n));
                continue;
            }
        }
        field.readColumn(statement.handle(), int(k));
        // Numbers as text straight from their value.
        if (info.kind == platform::FieldKind::Decimal) {
            static_cast<const platform::DecimalField&>(field).get().appendTo(text);
        } else if (info.kind == platform::FieldKind::Integer) {
            // A signed 64-bit number takes at most 20 characters with its sign, so to_chars has
            // room enough.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, field.sqlValue().toLongLong()).ptr;
            text.append(digits, std::size_t(end - digits));
        } else {
            appendUtf8(text, field.text());
        }
    }
    slots[Slots - 1] = std::uint32_t(text.size());
    slices.insert(slices.end(), slots, slots + Slots);
    // The number and the price can come from the record because neither is a text column:
    // readColumn filled both in the loop above.
    ids.push_back(static_cast<const platform::IntegerField&>(row.field(LogField::ID)).get());
    prices.push_back(
        static_cast<const platform::DecimalField&>(row.field(LogField::PRICE)).get().hundredths());
}

ItemTexts::Version ItemTexts::versionOf(platform::Table& table) {
    platform::Connection* c = table.connection();
    return c ? c->changeStamp() : Version{};
}

std::int32_t ItemTexts::id(int i) const {
    const auto [r, k] = locate(i);
    return r->ids[k];
}

std::int64_t ItemTexts::price(int i) const {
    const auto [r, k] = locate(i);
    return r->prices[k];
}

std::string_view ItemTexts::text(int i) const {
    const auto [r, k] = locate(i);
    return slice(*r, r->text, k);
}

// The end is one byte before the next start, which drops the joining blank: starts 0 and 4 give
// bytes 0 to 2. f must not pass 7, since the last slot is the end of the whole text and not the
// start of another field.
std::string_view ItemTexts::field(int i, int f) const {
    const auto [r, k] = locate(i);
    const std::uint32_t* s = &r->slices[k * TextRun::Slots];
    return std::string_view(r->text).substr(s[f], s[f + 1] - 1 - s[f]);
}

// The first run whose last number reaches id is the only one that can hold it. With runs {1, 2, 5}
// and {8, 9}, number 8 passes over the first run and gives index 3, while 6 lands on 8 in the
// second run and gives -1.
int ItemTexts::indexOf(std::int32_t id) const {
    for (std::size_t r = 0; r < m_runs.size(); ++r) {
        const std::vector<std::int32_t>& ids = m_runs[r].ids;
        if (ids.empty() || id > ids.back())
            continue;
        const auto it = std::lower_bound(ids.begin(), ids.end(), id);
        return it != ids.end() && *it == id ? m_starts[r] + int(it - ids.begin()) : -1;
    }
    return -1;
}

bool ItemTexts::load(platform::Table& table, double& readMs) {
    clear();
    QElapsedTimer clock;
    clock.start();
    // Taken before the first row is read: a change that arrives during the read then makes the
    // table's stamp differ from this one, and the texts count as outdated.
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
    // Each range gets a record and a run of its own, so that readers working at once share
    // neither. The vector has its full size before any range is read, so references into it stay
    // good.
    const auto prepare = [&](int n) {
        ranges = std::vector<Range>(std::size_t(n));
        for (Range& r : ranges)
            r.row = table.rec().clone();
    };
    const auto readRange = [&](platform::Statement& s, int k) {
        Range& r = ranges[std::size_t(k)];
        return r.run.read(s, *r.row, columns);
    };
    // A result of zero or less leads to the single statement below, which reads the whole table in
    // the same order.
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
    // Drops whatever rows came before the failure, so that a partial read is not taken for the
    // whole table. readMs keeps its former value.
    if (!ok) {
        clear();
        return false;
    }
    // In milliseconds; it includes the folding, which is part of reading a run.
    readMs = clock.nsecsElapsed() / 1e6;
    m_loaded = true;
    return true;
}

void ItemTexts::clear() {
    adopt({});
    m_loaded = false;
    m_version = {};
}

// s is the run's plain or folded text; the same places serve both.
std::string_view ItemTexts::slice(const TextRun& r, const std::string& s, std::size_t k) {
    const std::uint32_t* p = &r.slices[k * TextRun::Slots];
    return std::string_view(s).substr(p[0], p[TextRun::Slots - 1] - p[0]);
}

// i must lie between 0 and count() - 1. With starts {0, 3}, item 2 gives run 0, place 2, and item
// 3 gives run 1, place 0.
std::pair<const TextRun*, std::size_t> ItemTexts::locate(int i) const {
    const auto r = std::size_t(std::upper_bound(m_starts.begin(), m_starts.end(), i) - m_starts.begin() - 1);
    return {&m_runs[r], std::size_t(i - m_starts[r])};
}

// The runs must come in ascending item-number order, because indexOf() stops at the first run that
// reaches the number. The byte total covers the plain texts without their folded copies.
void ItemTexts::adopt(std::vector<TextRun> runs) {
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

} // namespace inventory
