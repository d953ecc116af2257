#pragma once
// Realistic inventories for benchmarks: items with their pick-list texts, serials, prices and
// purchase dates, 0 to 5 notes and 0 to 3 small photographs each, written through the table layer
// of one thread context (numbered by the managers, in batches of one transaction each).

#include "dictionary/Dictionary.h"

#include <cstdint>

namespace bench {

struct InventoryOptions {
    int items = 1000;
    std::uint32_t seed = 1;
    int maxNotes = 5;
    int maxPhotos = 3;
    int minPhotoBytes = 200;
    int maxPhotoBytes = 1500;
    int batch = 1000; // rows per transaction
};

struct InventoryCounts {
    int items = 0;
    int notes = 0;
    int photos = 0;
};

// Writes the inventory into the tables of t, which must be open (LogData with its related tables).
// Also fills the five pick lists with the texts it uses. Returns what was written.
InventoryCounts generateInventory(dictionary::Tables& t, const InventoryOptions& options);

// One item with exactly these numbers of notes and photos; returns its number.
int addItem(dictionary::Tables& t, int notes, int photos, std::uint32_t seed);

} // namespace bench
