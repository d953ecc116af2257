/*
 * Fills an inventory with pseudo-random data through the table managers. generateInventory writes
 * the pick lists first, then the items in batches, and each item goes through writeItem, which
 * numbers it, fills it and hangs its notes and photos on that number. Every random choice for a
 * run comes from one generator, so the order of the draws is part of the result: an extra draw
 * anywhere changes everything after it. addItem takes the same path for a single item with a
 * generator of its own.
 */
#include "bench/InventoryGenerator.h"

#include "platform/runtime/Levels.h"

#include <QStringList>
#include <random>

namespace bench {
namespace {

const QStringList kTypes = {"Rifle",     "Shotgun",    "Handgun", "Camera",    "Lens",
                            "Laptop",    "Guitar",     "Watch",   "Drill",     "Bicycle",
                            "Kayak",     "Telescope",  "Tablet",  "Amplifier", "Saw",
                            "Generator", "Binoculars", "Ring",    "Necklace",  "Television"};
const QStringList kMakes = {"Remington", "Browning", "Canon",   "Nikon", "Sony",      "Fender", "Gibson",
                            "Seiko",     "DeWalt",   "Makita",  "Trek",  "Celestron", "Apple",  "Dell",
                            "Ruger",     "Beretta",  "Marantz", "Honda", "Zeiss",     "Omega"};
const QStringList kModels = {"Model 700",    "A5",          "EOS R6",      "D850",        "Alpha 7 IV",
                             "Stratocaster", "Les Paul",    "Presage",     "DCD791",      "XFD131",
                             "Domane SL5",   "NexStar 8SE", "MacBook Air", "XPS 13",      "10/22",
                             "A400 Xcel",    "PM7000N",     "EU2200i",     "Conquest HD", "Speedmaster"};
const QStringList kColors = {"Black",    "Silver", "Walnut",     "Blued", "Stainless", "Red",
                             "Sunburst", "White",  "Olive drab", "Blue",  "Gold",      "Graphite"};
const QStringList kCalibers = {".308 Win", "12 gauge", "9mm Luger", ".22 LR", "24-70mm", "13 inch",
                               "18V",      "Medium",   "700c",      "8 inch", ".45 ACP", "Size 9"};
const QStringList kStores = {"Cabela's",      "Bass Pro Shops", "B&H Photo",       "Best Buy",
                             "Guitar Center", "Home Depot",     "Local pawn shop", "Estate sale",
                             "Amazon",        "Gift from Dad",  "Costco",          "Craigslist"};
const QStringList kNotes = {
    "Receipt is in the filing cabinet, top drawer.",
    "Insured under the household policy, rider 3.",
    "Scratch on the left side from the move in 2019.",
    "Serviced at the dealer; next service due in spring.",
    "Original box and manuals kept in the attic.",
    "Engraved with initials on the back plate.",
    "Bought together with the case and two spare batteries.",
    "Appraised value noted on the insurance schedule; see the letter from the appraiser dated March.",
    "Warranty card registered online, confirmation number written on the receipt.",
    "Lent to my brother for the summer; returned in good condition.",
};

class Random {
public:
    explicit Random(std::uint32_t seed) : m_engine(seed) {}
    // Both bounds of the distribution are inclusive, hence n - 1; n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_engine); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_engine); }
    // The list must not be empty. The reference points into the list, so the list has to outlive
    // it.
    const QString& pick(const QStringList& l) { return l[below(int(l.size()))]; }
    QString serial() {
        static const char alphabet[] = "ABCDEFGHJKLMNPRSTUVWXYZ0123456789";
        QString s;
        // The length is drawn once, before the characters. sizeof counts the closing zero byte, so
        // with 33 characters it is 34 and below(33) yields 0 to 32, never the terminator.
        for (int i = 0, n = between(6, 14); i < n; ++i)
            s += QLatin1Char(alphabet[below(int(sizeof alphabet) - 1)]);
        return s;
    }
    // lo must be at least 2, because the first two bytes are overwritten whatever the drawn
    // length.
    QByteArray photo(int lo, int hi) {
        QByteArray b(between(lo, hi), '\0');
        for (char& c : b)
            c = char(below(256));
        b[0] = char(0xFF); // looks like the start of a JPEG
        b[1] = char(0xD8);
        return b;
    }

private:
    std::mt19937 m_engine;
};

bool ok(int level) {
    return level == platform::level::Benign;
}

// Leaves ID alone: primeRecord has already set it, and writeItem reads it afterwards.
void fillItem(dictionary::Tables& t, Random& r) {
    auto& rec = t.LogData.record;
    rec.BUYDATE = 61730 + r.between(8000, 19800); // 1992 to 2024
    rec.TYPE = r.pick(kTypes);
    rec.MAKE = r.pick(kMakes);
    rec.MODEL = r.pick(kModels);
    rec.COLOR = r.pick(kColors);
    rec.CALIBER = r.pick(kCalibers);
    rec.BOUGHTWHERE = r.pick(kStores);
    // About one item in three gets a text; the others get a null string.
    rec.OWNERAPPLIEDINDENTIFIERS = r.below(3) == 0 ? QStringLiteral("UV pen mark under the base") : QString();
    rec.SERIAL = r.serial();
    // Drawn in hundredths, so 500 to 500000 gives prices from 5.00 to 5000.00.
    rec.PRICE = platform::Decimal::fromHundredths(r.between(500, 500000));
}

// Stops at the first step that fails and returns false without undoing rows already inserted. id
// is set before the insert, so only the return value tells whether the item was written.
bool writeItem(dictionary::Tables& t, Random& r, int notes, int photos, int minBytes, int maxBytes, int& id) {
    if (!ok(t.Access_LogData->primeRecord()))
        return false;
    fillItem(t, r);
    id = t.LogData.record.ID;
    if (!ok(t.Access_LogData->insert()))
        return false;
    for (int n = 0; n < notes; ++n) {
        if (!ok(t.Access_LogDataNotes->primeRecord()))
            return false;
        // The link to the item is set after primeRecord and before insert, so that the numbered
        // row is stored with its owner.
        t.LogDataNotes.record.LOG_ID = id;
        t.LogDataNotes.record.NOTE = r.pick(kNotes);
        if (!ok(t.Access_LogDataNotes->insert()))
            return false;
    }
    for (int p = 0; p < photos; ++p) {
        if (!ok(t.Access_LogDataImages->primeRecord()))
            return false;
        t.LogDataImages.record.LOG_ID = id;
        t.LogDataImages.record.FILENAME = QStringLiteral("IMG_%1.jpg").arg(r.between(1000, 9999));
        t.LogDataImages.record.IMG = r.photo(minBytes, maxBytes);
        if (!ok(t.Access_LogDataImages->insert()))
            return false;
    }
    return true;
}

// Adds only texts that the list lacks, so filling it again makes no duplicates. The lookup uses
// key 0, which in a pick list is the text itself.
void fillPickList(platform::FileManager& fm, const QStringList& texts) {
    for (const QString& s : texts) {
        fm.record->clear();
        fm.record->field(0).setValue(s);
        if (fm.tryFetch(0) != platform::level::Benign) {
            // Set again so that the insert does not depend on what the failed lookup left in the
            // record.
            fm.record->field(0).setValue(s);
            fm.insert();
        }
    }
}

} // namespace

InventoryCounts generateInventory(dictionary::Tables& t, const InventoryOptions& o) {
    using dictionary::TableId;
    for (auto [id, texts] : {std::pair{TableId::Type, &kTypes}, std::pair{TableId::Make, &kMakes},
                             std::pair{TableId::Model, &kModels}, std::pair{TableId::Caliber, &kCalibers},
                             std::pair{TableId::BoughtWhere, &kStores}}) {
        platform::FileManager& fm = *t.access(id);
        // The pick lists are opened and closed here, one by one; the caller need not have them
        // open.
        fm.open();
        fillPickList(fm, *texts);
        fm.close();
    }
    Random r(o.seed);
    InventoryCounts c;
    platform::Connection& db = *t.LogData.connection();
    platform::DriverError error;
    // With 2500 items and a batch of 1000 the ranges are 0 to 999, 1000 to 1999 and 2000 to 2499.
    // The batch must be at least 1, or i would not advance.
    for (int i = 0; i < o.items; i += o.batch) {
        db.begin(platform::Connection::BusyTimeoutMs, error);
        for (int k = i; k < std::min(o.items, i + o.batch); ++k) {
            const int notes = r.between(0, o.maxNotes);
            const int photos = r.between(0, o.maxPhotos);
            int id = 0;
            // Leaves only the inner loop: the batch is still committed and the next one starts, so
            // the returned counts can be lower than asked for.
            if (!writeItem(t, r, notes, photos, o.minPhotoBytes, o.maxPhotoBytes, id))
                break;
            ++c.items;
            c.notes += notes;
            c.photos += photos;
        }
        db.commit(error);
    }
    return c;
}

// Begins no transaction itself. The same seed gives the same contents under a new number; -1 means
// that some row could not be written.
int addItem(dictionary::Tables& t, int notes, int photos, std::uint32_t seed) {
    Random r(seed);
    int id = 0;
    return writeItem(t, r, notes, photos, 200, 1500, id) ? id : -1;
}

} // namespace bench
