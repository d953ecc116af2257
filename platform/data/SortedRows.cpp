#include "platform/data/SortedRows.h"

#include "platform/data/Connection.h"
#include "platform/data/RangeReads.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <sqlite3.h>
#include <string>

namespace platform {

namespace {

// One column value of a row as SQLite holds it, with a leading key that decides most comparisons
// alone: numbers as an order-preserving image of their double, text and binary objects as their
// first eight bytes (folded where the column compares without case).
struct Value {
    enum Kind : std::uint8_t { Null, Integer, Real, Text, Blob };
    Kind kind = Null;
    std::uint8_t storageClass = 0; // the order of SQLite's storage classes: NULL, number, text, blob
    bool exact = true;             // for a number: the leading key is the whole value
    std::uint32_t length = 0;
    std::uint64_t lead = 0;
    union {
        std::int64_t integer = 0;
        double real;
        std::uint64_t offset; // into the run's pool while it is read
        const char* bytes;
    };
};

inline unsigned char folded(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

template <class T> int threeWay(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

std::uint64_t numberLead(double d) {
    d += 0.0; // -0 and +0 are one value
    const auto bits = std::bit_cast<std::uint64_t>(d);
    constexpr std::uint64_t sign = std::uint64_t(1) << 63;
    return bits & sign ? ~bits : bits | sign;
}

std::uint64_t bytesLead(const char* p, std::uint32_t n, bool padded) {
    std::uint64_t lead = 0;
    for (std::uint32_t i = 0; i < 8; ++i) {
        const unsigned char c = i < n ? static_cast<unsigned char>(p[i]) : (padded ? ' ' : 0);
        lead = lead << 8 | c;
    }
    return lead;
}

// Bytes as they are (text that compares as NOCASE does comes folded: the ASCII capitals alone);
// padded text goes on with blanks after its end.
int compareBytes(const char* a, std::uint32_t na, const char* b, std::uint32_t nb, bool padded) {
    const std::uint32_t n = std::min(na, nb);
    if (const int c = n ? std::memcmp(a, b, n) : 0; c != 0)
        return c < 0 ? -1 : 1;
    if (padded) {
        const bool aLonger = na > nb;
        for (std::uint32_t i = n; i < std::max(na, nb); ++i)
            if (const unsigned char c = static_cast<unsigned char>(aLonger ? a[i] : b[i]); c != ' ')
                return (c > ' ') == aLonger ? 1 : -1;
        return 0;
    }
    return threeWay(na, nb);
}

int compare(const Value& a, const Value& b, const SortedRows::Column& column) {
    if (a.storageClass != b.storageClass)
        return a.storageClass < b.storageClass ? -1 : 1;
    if (a.lead != b.lead)
        return a.lead < b.lead ? -1 : 1;
    switch (a.kind) {
    case Value::Null:
        return 0;
    case Value::Integer:
    case Value::Real:
        if (a.exact && b.exact)
            return 0;
        if (a.kind == Value::Integer && b.kind == Value::Integer)
            return threeWay(a.integer, b.integer);
        // An integer against a real: long double holds every 64-bit integer exactly.
        return threeWay(a.kind == Value::Integer ? static_cast<long double>(a.integer) : a.real,
                        b.kind == Value::Integer ? static_cast<long double>(b.integer) : b.real);
    case Value::Text:
    case Value::Blob:
        return compareBytes(a.bytes, a.length, b.bytes, b.length, column.padded && a.kind == Value::Text);
    }
    return 0;
}

Value textValue(const char* bytes, std::uint32_t n, bool text, const SortedRows::Column& column,
                std::string& pool) {
    Value v;
    v.kind = text ? Value::Text : Value::Blob;
    v.storageClass = text ? 2 : 3;
    v.length = n;
    v.offset = pool.size();
    // Text that compares without case is held folded, so comparisons are plain byte comparisons.
    const bool fold = text && column.noCase;
    if (n > 0) {
        pool.append(bytes, n);
        if (fold)
            for (std::size_t i = v.offset; i < pool.size(); ++i)
                pool[i] = char(folded(static_cast<unsigned char>(pool[i])));
    }
    v.lead = bytesLead(pool.data() + v.offset, n, text && column.padded);
    return v;
}

Value integerValue(std::int64_t i) {
    Value v;
    v.kind = Value::Integer;
    v.storageClass = 1;
    v.integer = i;
    v.lead = numberLead(double(i));
    v.exact = i >= -(std::int64_t(1) << 53) && i <= (std::int64_t(1) << 53);
    return v;
}

Value realValue(double d) {
    Value v;
    v.kind = Value::Real;
    v.storageClass = 1;
    v.real = d;
    v.lead = numberLead(d);
    return v;
}

// Text from a QString: its UTF-8 into the pool; ASCII alone, as most texts are, without a
// conversion.
Value stringValue(const QString& text, const SortedRows::Column& column, std::string& pool) {
    const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
    const std::size_t n = std::size_t(text.size());
    if (!std::all_of(u, u + n, [](char16_t c) { return c < 0x80; })) {
        const QByteArray utf8 = text.toUtf8();
        return textValue(utf8.constData(), std::uint32_t(utf8.size()), true, column, pool);
    }
    Value v;
    v.kind = Value::Text;
    v.storageClass = 2;
    v.length = std::uint32_t(n);
    v.offset = pool.size();
    pool.resize(pool.size() + n);
    char* out = pool.data() + v.offset;
    // The capitals by a mask, so that the loop has no branch.
    const unsigned fold = column.noCase ? 0x20 : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned c = u[i];
        out[i] = char(c | (unsigned(c - 'A' < 26u) * fold));
    }
    v.lead = bytesLead(out, v.length, column.padded);
    return v;
}

// A value as a statement binds it: text as UTF-8, a byte array as a binary object.
Value variantValue(const QVariant& q, const SortedRows::Column& column, std::string& pool) {
    if (q.isNull())
        return {};
    switch (q.typeId()) {
    case QMetaType::QString:
        return stringValue(*static_cast<const QString*>(q.constData()), column, pool);
    case QMetaType::QByteArray: {
        const QByteArray bytes = q.toByteArray();
        return textValue(bytes.constData(), std::uint32_t(bytes.size()), false, column, pool);
    }
    case QMetaType::Double:
        return realValue(*static_cast<const double*>(q.constData()));
    case QMetaType::Float:
        return realValue(q.toDouble());
    case QMetaType::Int:
        return integerValue(*static_cast<const int*>(q.constData()));
    case QMetaType::LongLong:
        return integerValue(*static_cast<const qlonglong*>(q.constData()));
    default:
        return integerValue(q.toLongLong());
    }
}

// Text and binary values point into their pool once it no longer grows.
void pointInto(std::vector<Value>& values, const std::string& pool) {
    for (Value& v : values)
        if (v.kind == Value::Text || v.kind == Value::Blob)
            v.bytes = pool.data() + v.offset;
}

// A row in a sorted run: its first column's class and leading key, turned so that ascending
// entries are in the column's direction, and the row's place in the run. Most comparisons end on
// these without visiting the row's values.
struct Entry {
    std::uint64_t lead;
    std::uint32_t row;
    std::uint8_t storageClass;
};

// The rows of one read, sorted among themselves.
struct Run {
    std::vector<std::int64_t> rowids;
    std::vector<Value> values; // a row's values one after the other
    std::string pool;
    std::vector<Entry> order;
    DriverError error;
    bool ok = false;
};

class Sorter {
public:
    explicit Sorter(const std::vector<SortedRows::Column>& columns)
        : m_columns(columns), m_k(columns.size()) {}

    void read(Statement& s, Run& run) const {
        sqlite3_stmt* h = s.handle();
        while (s.next()) {
            run.rowids.push_back(sqlite3_column_int64(h, 0));
            for (std::size_t c = 0; c < m_k; ++c)
                run.values.push_back(valueOf(h, int(c) + 1, m_columns[c], run.pool));
        }
        run.error = s.error();
        if (run.error.failed())
            return;
        pointInto(run.values, run.pool);
        run.order = sorted(run);
        run.ok = true;
    }

    // The rows of a run whose values are all in, pointing into its pool, in order.
    std::vector<Entry> sorted(const Run& run) const {
        std::vector<Entry> order(run.rowids.size());
        if (m_k == 0) {
            // Every row ties: they stay in the order of their numbers.
            for (std::uint32_t i = 0; i < order.size(); ++i)
                order[i] = Entry{0, i, 0};
            return order;
        }
        const bool down = m_columns[0].descending;
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            const Value& v = run.values[i * m_k];
            order[i] =
                down ? Entry{~v.lead, i, std::uint8_t(3 - v.storageClass)} : Entry{v.lead, i, v.storageClass};
        }
        std::sort(order.begin(), order.end(),
                  [&](const Entry& a, const Entry& b) { return less(run, a, run, b); });
        return order;
    }

    bool less(const Run& ra, const Entry& a, const Run& rb, const Entry& b) const {
        if (a.storageClass != b.storageClass)
            return a.storageClass < b.storageClass;
        if (a.lead != b.lead)
            return a.lead < b.lead;
        return less(ra, a.row, rb, b.row);
    }

    bool less(const Run& ra, std::uint32_t a, const Run& rb, std::uint32_t b) const {
        const Value* x = &ra.values[a * m_k];
        const Value* y = &rb.values[b * m_k];
        for (std::size_t c = 0; c < m_k; ++c)
            if (const int r = compare(x[c], y[c], m_columns[c]); r != 0)
                return m_columns[c].descending ? r > 0 : r < 0;
        return ra.rowids[a] < rb.rowids[b];
    }

private:
    static Value valueOf(sqlite3_stmt* s, int i, const SortedRows::Column& column, std::string& pool) {
        Value v;
        switch (sqlite3_column_type(s, i)) {
        case SQLITE_INTEGER:
            return integerValue(sqlite3_column_int64(s, i));
        case SQLITE_FLOAT:
            return realValue(sqlite3_column_double(s, i));
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const bool text = sqlite3_column_type(s, i) == SQLITE_TEXT;
            const char* bytes = text ? reinterpret_cast<const char*>(sqlite3_column_text(s, i))
                                     : static_cast<const char*>(sqlite3_column_blob(s, i));
            return textValue(bytes, std::uint32_t(sqlite3_column_bytes(s, i)), text, column, pool);
        }
        default:
            break;
        }
        return v;
    }

    const std::vector<SortedRows::Column>& m_columns;
    std::size_t m_k;
};

} // namespace

bool SortedRows::build(Connection& connection, const Query& query, const std::vector<Column>& columns,
                       DriverError& error) {
    clear();
    const Sorter sorter(columns);
    std::vector<Run> runs;
    const auto prepare = [&runs](int ranges) { runs = std::vector<Run>(std::size_t(ranges)); };
    const auto readRange = [&](Statement& s, int k) {
        sorter.read(s, runs[std::size_t(k)]);
        return runs[std::size_t(k)].ok;
    };
    if (RangeReads::read(connection, query.table, QStringLiteral("rowid"), query.range, query.values, prepare,
                         readRange) == 0) {
        runs = std::vector<Run>(1);
        Statement s = connection.statement(query.all);
        if (!s.valid()) {
            error = s.error();
            return false;
        }
        for (int i = 0; i < int(query.values.size()); ++i)
            s.bind(i + 1, query.values[i]);
        sorter.read(s, runs[0]);
        if (!runs[0].ok) {
            error = runs[0].error;
            return false;
        }
    }

    // The sorted runs merged pairwise, each entry taking its run's number along.
    struct Merged {
        Entry entry;
        std::uint32_t run;
    };
    std::vector<std::vector<Merged>> merged(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        merged[r].reserve(runs[r].order.size());
        for (const Entry& e : runs[r].order)
            merged[r].push_back({e, std::uint32_t(r)});
        std::vector<Entry>().swap(runs[r].order);
    }
    const auto less = [&](const Merged& a, const Merged& b) {
        return sorter.less(runs[a.run], a.entry, runs[b.run], b.entry);
    };
    while (merged.size() > 1) {
        std::vector<std::vector<Merged>> next;
        for (std::size_t r = 0; r < merged.size(); r += 2) {
            if (r + 1 == merged.size()) {
                next.push_back(std::move(merged[r]));
                continue;
            }
            std::vector<Merged> both(merged[r].size() + merged[r + 1].size());
            std::merge(merged[r].begin(), merged[r].end(), merged[r + 1].begin(), merged[r + 1].end(),
                       both.begin(), less);
            next.push_back(std::move(both));
        }
        merged = std::move(next);
    }
    const std::vector<Merged>& all = merged.front();
    std::vector<std::int64_t> rowids;
    rowids.reserve(all.size());
    for (const Merged& m : all)
        rowids.push_back(runs[m.run].rowids[m.entry.row]);
    assign(rowids);
    const std::size_t leading = columns.empty() ? 0 : columns.size() - 1;
    for (std::size_t i = 1; i < all.size(); ++i) {
        // Neighbours whose first columns differ in class or leading key differ: most of them, told
        // without visiting the rows' values.
        const Entry& a = all[i - 1].entry;
        const Entry& b = all[i].entry;
        if (leading > 0 && (a.storageClass != b.storageClass || a.lead != b.lead))
            continue;
        const Value* x = &runs[all[i - 1].run].values[all[i - 1].entry.row * columns.size()];
        const Value* y = &runs[all[i].run].values[all[i].entry.row * columns.size()];
        bool same = true;
        for (std::size_t c = 0; c < leading && same; ++c)
            same = compare(x[c], y[c], columns[c]) == 0;
        if (same)
            m_ties[i / 64] |= std::uint64_t(1) << (i % 64);
    }
    return true;
}

void SortedRows::assign(const std::vector<std::int64_t>& rowids) {
    clear();
    const bool narrow = std::all_of(rowids.begin(), rowids.end(),
                                    [](std::int64_t r) { return r >= 0 && r <= std::int64_t(UINT32_MAX); });
    if (narrow)
        m_narrow.assign(rowids.begin(), rowids.end());
    else
        m_wide = rowids;
    m_ties.assign((rowids.size() + 63) / 64, 0);
}

void SortedRows::reverseOf(const SortedRows& other) {
    const std::size_t n = other.size();
    std::vector<std::int64_t> rowids;
    rowids.reserve(n);
    std::vector<bool> ties;
    ties.reserve(n);
    // The runs of equal rows from the last to the first, each in its own order.
    for (std::size_t end = n; end > 0;) {
        std::size_t start = end - 1;
        while (start > 0 && other.tiesWithPrevious(start))
            --start;
        for (std::size_t i = start; i < end; ++i) {
            rowids.push_back(other.rowid(i));
            ties.push_back(i > start);
        }
        end = start;
    }
    assign(rowids);
    for (std::size_t i = 0; i < n; ++i)
        if (ties[i])
            m_ties[i / 64] |= std::uint64_t(1) << (i % 64);
}

std::size_t SortedRows::bytes() const {
    return m_narrow.capacity() * sizeof(std::uint32_t) + m_wide.capacity() * sizeof(std::int64_t) +
           m_ties.capacity() * sizeof(std::uint64_t);
}

void SortedRows::clear() {
    std::vector<std::uint32_t>().swap(m_narrow);
    std::vector<std::int64_t>().swap(m_wide);
    std::vector<std::uint64_t>().swap(m_ties);
}

struct SortedRows::RowValues::Data {
    Run run; // the rows numbered from 0
    std::vector<Column> columns;
    bool pointed = true; // whether the values point into the texts as they are now
};

SortedRows::RowValues::RowValues(const std::vector<Column>& columns) : m_data(std::make_unique<Data>()) {
    m_data->columns = columns;
}

SortedRows::RowValues::RowValues(std::size_t rows, const std::vector<Column>& columns,
                                 const std::function<const QVariant&(std::size_t, std::size_t)>& valueOf)
    : RowValues(columns) {
    m_data->run.rowids.reserve(rows);
    m_data->run.values.reserve(rows * columns.size());
    for (std::size_t r = 0; r < rows; ++r)
        add([&](std::size_t c) -> const QVariant& { return valueOf(r, c); });
}

SortedRows::RowValues::~RowValues() = default;

void SortedRows::RowValues::add(const std::function<const QVariant&(std::size_t)>& valueOf) {
    Run& run = m_data->run;
    run.rowids.push_back(std::int64_t(run.rowids.size()));
    for (std::size_t c = 0; c < m_data->columns.size(); ++c)
        run.values.push_back(variantValue(valueOf(c), m_data->columns[c], run.pool));
    m_data->pointed = false;
}

SortedRows::RowValues::Data& SortedRows::RowValues::data() const {
    if (!m_data->pointed) {
        pointInto(m_data->run.values, m_data->run.pool);
        m_data->pointed = true;
    }
    return *m_data;
}

std::size_t SortedRows::RowValues::rows() const {
    return m_data->run.rowids.size();
}

bool SortedRows::RowValues::serves(const std::vector<Column>& columns) const {
    return std::equal(
        columns.begin(), columns.end(), m_data->columns.begin(), m_data->columns.end(),
        [](const Column& a, const Column& b) { return a.noCase == b.noCase && a.padded == b.padded; });
}

std::vector<std::uint32_t> SortedRows::order(const RowValues& values, const std::vector<Column>& columns,
                                             const std::vector<std::uint32_t>& given) {
    Q_ASSERT(values.serves(columns));
    Q_ASSERT(given.empty() || given.size() == values.rows());
    const Run& run = values.data().run;
    const std::size_t n = values.rows(), k = columns.size();
    const auto rowAt = [&given](std::size_t i) { return given.empty() ? std::uint32_t(i) : given[i]; };
    // The first column in which row a differs from row b (k when none), and whether a comes first
    // there, in that column's direction (by their numbers when none).
    struct Difference {
        std::size_t column;
        bool before;
    };
    const auto differ = [&](std::uint32_t a, std::uint32_t b) {
        for (std::size_t c = 0; c < k; ++c)
            if (const int r = compare(run.values[a * k + c], run.values[b * k + c], columns[c]); r != 0)
                return Difference{c, columns[c].descending ? r > 0 : r < 0};
        return Difference{k, a < b};
    };

    // Already in order; or in it with the leading columns (all but the last that closes the order;
    // a lone column leads) reversed, which is the runs of equal leading values taken from the
    // last, each as it stands.
    const std::size_t leading = k > 1 ? k - 1 : k;
    bool inOrder = true, runsReversed = k > 0;
    for (std::size_t i = 1; i < n && (inOrder || runsReversed); ++i) {
        const Difference d = differ(rowAt(i - 1), rowAt(i));
        inOrder = inOrder && d.before;
        runsReversed = runsReversed && (d.column < leading ? !d.before : d.before);
    }
    std::vector<std::uint32_t> out;
    out.reserve(n);
    if (inOrder) {
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(rowAt(i));
        return out;
    }
    if (runsReversed) {
        for (std::size_t end = n; end > 0;) {
            std::size_t start = end - 1;
            while (start > 0 && differ(rowAt(start - 1), rowAt(start)).column >= leading)
                --start;
            for (std::size_t i = start; i < end; ++i)
                out.push_back(rowAt(i));
            end = start;
        }
        return out;
    }
    const Sorter sorter(columns);
    for (const Entry& e : sorter.sorted(run))
        out.push_back(e.row);
    return out;
}

std::vector<std::uint32_t> SortedRows::order(const std::vector<QVariantList>& rows,
                                             const std::vector<Column>& columns) {
    static const QVariant none;
    const RowValues values(rows.size(), columns, [&rows](std::size_t r, std::size_t c) -> const QVariant& {
        return c < std::size_t(rows[r].size()) ? rows[r][qsizetype(c)] : none;
    });
    return order(values, columns);
}

std::size_t SortedRows::lowerBound(std::size_t count,
                                   const std::function<QVariantList(std::size_t)>& leadingOf,
                                   const QVariantList& values, const std::vector<Column>& columns) {
    const std::size_t k = std::min<std::size_t>(std::size_t(values.size()), columns.size());
    std::string wantedPool;
    std::vector<Value> wanted;
    for (std::size_t c = 0; c < k; ++c)
        wanted.push_back(variantValue(values[qsizetype(c)], columns[c], wantedPool));
    pointInto(wanted, wantedPool);
    // Whether a row comes before the values: compared on the leading columns, each in its direction.
    const auto before = [&](std::size_t row) {
        const QVariantList leading = leadingOf(row);
        std::string pool;
        std::vector<Value> have;
        for (std::size_t c = 0; c < k; ++c)
            have.push_back(variantValue(leading.value(qsizetype(c)), columns[c], pool));
        pointInto(have, pool);
        for (std::size_t c = 0; c < k; ++c)
            if (const int r = compare(have[c], wanted[c], columns[c]); r != 0)
                return columns[c].descending ? r > 0 : r < 0;
        return false;
    };
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (before(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace platform
