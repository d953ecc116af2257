/*
 * Reads numbered fields out of a raw byte queue and can reorder its entries by one integer field.
 * The accessors check field and entry numbers themselves but rely on the sizes and offsets that
 * isSound verifies, so isSound has to come first. sortByField reads its keys through the same
 * accessors before it moves whole entries.
 */
#include "export/ExportQueue.h"

#include "export/QueueText.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace taburex {
namespace {

bool isTextKind(std::uint32_t kind) {
    return kind == LIBXLEXPORT_FIELD_CTEXT || kind == LIBXLEXPORT_FIELD_TEXT;
}

bool isIntegerKind(std::uint32_t kind) {
    return kind == LIBXLEXPORT_FIELD_SHORT || kind == LIBXLEXPORT_FIELD_LONG ||
           kind == LIBXLEXPORT_FIELD_BYTE;
}

std::uint32_t integerSize(std::uint32_t kind) {
    return kind == LIBXLEXPORT_FIELD_SHORT ? 2 : kind == LIBXLEXPORT_FIELD_LONG ? 4 : 1;
}

} // namespace

bool ExportQueue::isSound(const LIBXLEXPORT_QUEUE* q) {
    if (!q)
        return false;
    // An empty queue may have null entries, but if it lists fields, entrySize must still be large
    // enough to hold them.
    if (q->entryCount > 0 && (!q->entries || q->entrySize == 0))
        return false;
    if (q->fieldCount > 0 && !q->fields)
        return false;
    for (std::uint32_t i = 0; i < q->fieldCount; ++i) {
        const LIBXLEXPORT_FIELD& f = q->fields[i];
        // The sum is taken in 64 bits: offset 4294967295 with size 2 would wrap to 1 in 32 bits
        // and pass.
        if (std::uint64_t(f.offset) + f.size > q->entrySize || f.size == 0)
            return false;
        // An integer must have its exact width, since integer() reads that many bytes; a text may
        // have any nonzero size, and an unknown kind fails.
        if (isIntegerKind(f.kind) ? f.size != integerSize(f.kind) : !isTextKind(f.kind))
            return false;
    }
    return true;
}

bool ExportQueue::isText(std::uint32_t field) const {
    return field >= 1 && field <= m_queue.fieldCount && isTextKind(m_queue.fields[field - 1].kind);
}

bool ExportQueue::isInteger(std::uint32_t field) const {
    return field >= 1 && field <= m_queue.fieldCount && isIntegerKind(m_queue.fields[field - 1].kind);
}

// The caller must have checked both numbers. Entry 2, field 3 of the 123-byte header entries lies
// at 2 * 123 + 102 = 348.
const char* ExportQueue::at(std::uint32_t entry, std::uint32_t field) const {
    return static_cast<const char*>(m_queue.entries) + std::size_t(entry) * m_queue.entrySize +
           m_queue.fields[field - 1].offset;
}

QString ExportQueue::text(std::uint32_t entry, std::uint32_t field) const {
    if (!isText(field) || entry >= m_queue.entryCount)
        return {};
    return fieldText(at(entry, field), m_queue.fields[field - 1].size);
}

long long ExportQueue::integer(std::uint32_t entry, std::uint32_t field) const {
    if (!isInteger(field) || entry >= m_queue.entryCount)
        return 0;
    const char* p = at(entry, field);
    switch (m_queue.fields[field - 1].kind) {
    case LIBXLEXPORT_FIELD_SHORT: {
        std::int16_t v;
        // Packed entries can put a value at an odd address; memcpy avoids a misaligned read.
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case LIBXLEXPORT_FIELD_LONG: {
        std::int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default:
        // Going through unsigned char makes a byte of 200 read as 200, not -56, where char is
        // signed.
        return static_cast<unsigned char>(*p);
    }
}

// Sorts a list of indexes first: keys 3, 1, 1 give the order 1, 2, 0. A field that is not an
// integer reads as 0 throughout, which leaves the entries as they were.
void ExportQueue::sortByField(LIBXLEXPORT_QUEUE& queue, std::uint32_t field) {
    const ExportQueue reader(queue);
    const std::uint32_t n = queue.entryCount;
    if (n < 2)
        return;
    std::vector<long long> keys(n);
    for (std::uint32_t i = 0; i < n; ++i)
        keys[i] = reader.integer(i, field);
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    const std::size_t size = queue.entrySize;
    // Entries are gathered in a second buffer because order refers to their old positions; copying
    // back afterwards leaves the queue's entries pointer unchanged.
    std::vector<char> sorted(std::size_t(n) * size);
    for (std::uint32_t i = 0; i < n; ++i)
        std::memcpy(sorted.data() + std::size_t(i) * size,
                    static_cast<const char*>(queue.entries) + std::size_t(order[i]) * size, size);
    std::memcpy(queue.entries, sorted.data(), sorted.size());
}

} // namespace taburex
