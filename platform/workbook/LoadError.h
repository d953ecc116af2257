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

// An archive may expand to much more than its own size only through a few entries that compress
// unusually well; every limit but the number of entries scales with the archive's real size.
struct ReadLimits {
    std::uint64_t maxEntries = 1000;
    std::uint64_t maxRatio = 100;             // uncompressed / compressed size of one entry, and of them all
    std::uint64_t ratioFloor = 1ull << 20;    // below this an entry, or the whole, is not ratio-checked
    std::uint64_t maxInMemory = 128ull << 20; // a part read whole (all but the rows of a sheet)
};

} // namespace platform::workbook
