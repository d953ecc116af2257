#pragma once
// Why an existing workbook could not be taken, and the limits within which an untrusted one is read.

#include <cstdint>

namespace platform::workbook {

enum class LoadError {
    None,
    Unreadable,  // the file cannot be opened or read
    NotWorkbook, // not a zip archive, or a zip without a spreadsheet in it
    Damaged,     // a damaged archive or a part that is not well-formed
    TooLarge,    // beyond the limits below
    Strict,      // Strict Open XML, which this layer does not write
    Encrypted,   // an encrypted workbook (or a legacy .xls: both are compound files)
};

struct ReadLimits {
    std::uint64_t maxEntries = 1000;
    std::uint64_t maxTotalSize = 100ull << 20; // uncompressed, all entries together
    std::uint64_t maxRatio = 100;              // uncompressed size / compressed size of one entry
    std::uint64_t ratioFloor = 1ull << 20;     // entries smaller than this are not ratio-checked
};

} // namespace platform::workbook
