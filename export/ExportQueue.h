#pragma once
// Reads a queue of the export interface by the ordinal numbers of its fields, through its field
// table, after checking that every field lies inside its entry.

#include "export/LibXLExport.h"

#include <QString>
#include <cstdint>

namespace taburex {

class ExportQueue {
public:
    explicit ExportQueue(const LIBXLEXPORT_QUEUE& queue) : m_queue(queue) {}

    // True when the table is sound: entries present, every field inside an entry and of a known kind.
    static bool isSound(const LIBXLEXPORT_QUEUE* queue);

    std::uint32_t count() const { return m_queue.entryCount; }
    std::uint32_t fieldCount() const { return m_queue.fieldCount; }
    bool isText(std::uint32_t field) const;
    bool isInteger(std::uint32_t field) const;
    // Entry index from 0, field number from 1. Text of a text field; value of an integer field.
    QString text(std::uint32_t entry, std::uint32_t field) const;
    long long integer(std::uint32_t entry, std::uint32_t field) const;

    // Orders the entries in place by the integer field, ascending, keeping the order of equal ones.
    static void sortByField(LIBXLEXPORT_QUEUE& queue, std::uint32_t field);

private:
    const char* at(std::uint32_t entry, std::uint32_t field) const;
    const LIBXLEXPORT_QUEUE& m_queue;
};

} // namespace taburex
