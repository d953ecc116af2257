// Throughput of the fuzzy matcher over a generated inventory, in MB of item text a second, and a scoring
// filter for checking scores by hand.
//
//   bench_fuzzy [--items N] [--threads N]     the figures
//   bench_fuzzy --scores [--case] [--wordonly] < lines     one score per "query<TAB>text" line

#include "platform/text/CaseFold.h"
#include "platform/text/FuzzyMatcher.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Item texts in one block, as the list holds them once read: each the nine fields and the item number
// joined by one blank, the text fields without the blanks that pad them where they are stored, the
// price with its two places.
struct Corpus {
    // Items stand back to back with no separator between them, so the boundaries exist only in
    // starts.
    std::string text;
    // Stays empty until runBenchmark() fills it. foldedItem() cuts it with the offsets taken from
    // text, so folding has to leave every byte at its position.
    std::string folded;
    // Holds one entry more than there are items: two items of 90 and 110 bytes give 0, 90, 200.
    std::vector<std::size_t> starts; // item i is [starts[i], starts[i + 1])

    // Needs the closing offset that generate() pushes even for zero items; with starts empty the
    // unsigned subtraction would wrap.
    std::size_t size() const { return starts.size() - 1; }
    // The view points into text and is valid only while that string is neither changed nor
    // destroyed.
    std::string_view item(std::size_t i) const {
        return std::string_view(text).substr(starts[i], starts[i + 1] - starts[i]);
    }
    std::string_view foldedItem(std::size_t i) const {
        return std::string_view(folded).substr(starts[i], starts[i + 1] - starts[i]);
    }
};

// Takes the array by reference so that N is deduced. Each call uses up one random number, and an
// entry listed twice is twice as likely: "Pistol" fills 3 of the 18 types, one item in six.
template <std::size_t N> const char* pick(std::mt19937_64& random, const char* const (&list)[N]) {
    return list[random() % N];
}

// Builds the same corpus on every run, which keeps figures comparable. Adding, removing or
// reordering a draw, or changing the length of a list, changes the items that follow.
Corpus generate(std::size_t items) {
    static const char* const types[] = {"Pistol",   "Pistol",  "Pistol",       "Revolver",   "Rifle",
                                        "Rifle",    "Shotgun", "Holster",      "Scope",      "Red Dot",
                                        "Magazine", "Sling",   "Weapon Light", "Suppressor", "Hard Case",
                                        "Bipod",    "Knife",   "Ammunition"};
    static const char* const makes[] = {"Glock",          "Sig Sauer", "Ruger",       "Smith & Wesson",
                                        "Beretta",        "Colt",      "Remington",   "Springfield Armory",
                                        "Heckler & Koch", "CZ",        "Taurus",      "Mossberg",
                                        "Winchester",     "Browning",  "Savage Arms", "Walther",
                                        "Kimber",         "Henry",     "Vortex",      "Leupold",
                                        "Trijicon",       "Aimpoint",  "Safariland",  "Magpul",
                                        "Streamlight",    "SureFire",  "Benchmade",   "Federal",
                                        "Hornady",        "Pelican"};
    static const char* const models[] = {"G19 Gen5",       "G17",
                                         "G43X",           "G26",
                                         "P320 Compact",   "P365 XL",
                                         "SR9c",           "10/22 Carbine",
                                         "LCP II",         "M&P Shield Plus",
                                         "686 Plus",       "Model 29",
                                         "92FS",           "1911 Government",
                                         "870 Express",    "590A1",
                                         "AR-15",          "M4 Carbine",
                                         "Mini-14 Ranch",  "Viper PST Gen II",
                                         "Mark 4HD",       "ACOG TA31",
                                         "Micro T-2",      "ALS 6390",
                                         "PMAG 30 Gen M3", "TLR-1 HL",
                                         "X300 Ultra",     "Bugout 535",
                                         "PPQ M2",         "VP9",
                                         "Hellcat",        "Super Black Eagle",
                                         "SBE3",           "Model 70",
                                         "Axis II",        "Golden Boy",
                                         "1500 Case",      "HST 124gr"};
    static const char* const colors[] = {"Black",     "Black",    "Flat Dark Earth", "OD Green",
                                         "Stainless", "Two-Tone", "Blued",           "Tan",
                                         "Gray",      "Walnut",   "Coyote Brown",    "Nickel"};
    // The last entry is empty. An empty field still gets its blank in the join below, so such an
    // item has two blanks in a row there.
    static const char* const calibers[] = {
        "9mm",         "9mm",           ".45 ACP",  ".40 S&W",  ".380 ACP",      ".357 Magnum",
        ".38 Special", "5.56 NATO",     ".223 Rem", ".308 Win", "12 Gauge",      "20 Gauge",
        ".22 LR",      "6.5 Creedmoor", "7.62x39",  "10mm",     ".300 Blackout", ""};
    // "Armería Álamo" is the one entry in these lists with letters outside ASCII, so folding and
    // matching meet them too.
    static const char* const stores[] = {"Cabela's",       "Bass Pro Shops", "Sportsman's Warehouse",
                                         "Academy Sports", "Brownells",      "MidwayUSA",
                                         "Local gun shop", "Gun show",       "Private sale",
                                         "Scheels",        "Armería Álamo",  "Guns & Ammo Depot"};
    // Three of the twelve entries are empty, about a quarter of the items. "Tag #" is compared
    // literally below to get its number, so both places must change together.
    static const char* const identifiers[] = {"",
                                              "",
                                              "",
                                              "Safe 1, top shelf",
                                              "Engraved initials J.D.",
                                              "Blue tape on grip",
                                              "Tag #",
                                              "Bedroom safe",
                                              "Truck vault",
                                              "Inherited from Dad",
                                              "Range bag",
                                              "Gift 2019"};
    // Upper limits in bytes, in the order of fields[0] to fields[7]. The texts generated here are
    // all shorter, so nothing is cut unless longer entries are added.
    static const int widths[] = {80, 80, 80, 40, 60, 80, 100, 20};

    std::mt19937_64 random(57);
    Corpus c;
    // An item comes to under 200 bytes, so the block is never outgrown and does not move while it
    // is filled.
    c.text.reserve(items * 575);
    char buffer[64];
    for (std::size_t i = 0; i < items; ++i) {
        c.starts.push_back(c.text.size());
        std::string fields[8];
        fields[0] = pick(random, types);
        fields[1] = pick(random, makes);
        fields[2] = pick(random, models);
        fields[3] = pick(random, colors);
        fields[4] = pick(random, calibers);
        fields[5] = pick(random, stores);
        fields[6] = pick(random, identifiers);
        if (fields[6] == "Tag #")
            fields[6] += std::to_string(random() % 5000);
        static const char alnum[] = "ABCDEFGHJKLMNPRSTUVWXYZ0123456789";
        // Gives 6 to 11 characters, within the 20 that widths allows for this field.
        const int serialLength = 6 + static_cast<int>(random() % 6);
        // sizeof counts the terminating NUL of alnum; the 1 taken off keeps it out of the serial.
        for (int k = 0; k < serialLength; ++k)
            fields[7] += alnum[random() % (sizeof(alnum) - 1)];
        for (int f = 0; f < 8; ++f) {
            c.text += fields[f].substr(0, static_cast<std::size_t>(widths[f]));
            c.text += ' ';
        }
        // Ranges from 1999 to 251998, that is 19.99 to 2519.98.
        const unsigned cents = 1999 + static_cast<unsigned>(random() % 250000);
        // %02u keeps the zero of small remainders: 2004 cents print as 20.04. The item number
        // counts from 1.
        std::snprintf(buffer, sizeof buffer, "%u.%02u %zu", cents / 100, cents % 100, i + 1);
        c.text += buffer;
    }
    // Closes the last item, since item() reads starts[i + 1] for it as well.
    c.starts.push_back(c.text.size());
    return c;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of several runs, so that a stray interruption does not count.
template <typename F> double bestSeconds(int runs, F&& f) {
    // Larger than any real run, so the first one replaces it. f is called once per run and must do
    // the same work each time.
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        f();
        best = std::min(best, secondsSince(start));
    }
    return best;
}

// Times each query in three ways over the same corpus and returns the exit code: 0 when the fast
// and plain scores agree for all queries, 1 otherwise.
int runBenchmark(std::size_t items, unsigned threads) {
    auto start = Clock::now();
    Corpus corpus = generate(items);
    const double generated = secondsSince(start);
    // Every MB/s figure divides this size of the unfolded text, in units of a million bytes, so
    // the rates can be compared with each other.
    const double megabytes = static_cast<double>(corpus.text.size()) / 1e6;
    std::printf("corpus: %zu items, %.1f MB (%.0f characters an item on average), generated in %.2f s\n",
                corpus.size(), megabytes, static_cast<double>(corpus.text.size()) / corpus.size(), generated);

    // Folds the whole block in one call and must come before the query loop, because foldedItem()
    // reads the result.
    const double foldSeconds = bestSeconds(3, [&] { corpus.folded = platform::foldForSearch(corpus.text); });
    std::printf("fold once: %.1f ms (%.0f MB/s)\n\n", foldSeconds * 1e3, megabytes / foldSeconds);

    platform::FuzzyMatcher matcher;
    matcher.init();
    const char* const queries[] = {"Glock",
                                   "ruger",
                                   "9mm",
                                   "xyzzy",
                                   "Sig P320",
                                   "glock black",
                                   "Smith Wesson 686",
                                   "ruger 10/22 walnut",
                                   "remington 870 12"};

    std::printf("%-20s %5s %8s | %9s %9s | %9s %9s | %9s %9s\n", "query", "words", "matches", "fast ms",
                "fast MB/s", "plain ms", "plain MB/s", "threads", "MB/s");
    // Allocated once, outside the timed code, so that no allocation for the results enters the
    // figures.
    std::vector<int> fast(corpus.size());
    std::vector<int> plain(corpus.size());
    int mismatches = 0;
    for (const char* queryText : queries) {
        // Prepared once per query, outside the timing, whereas match() below is handed the query
        // text again for each item. The worker threads share this one object, so scoreFolded()
        // must bear concurrent calls.
        const auto query = matcher.query(queryText);
        const double fastSeconds = bestSeconds(5, [&] {
            for (std::size_t i = 0; i < corpus.size(); ++i)
                fast[i] = query->scoreFolded(corpus.item(i), corpus.foldedItem(i));
        });
        const double plainSeconds = bestSeconds(2, [&] {
            for (std::size_t i = 0; i < corpus.size(); ++i)
                plain[i] = matcher.match(queryText, corpus.item(i));
        });
        // Starting and joining the threads is part of the measured time, which weighs more the
        // smaller the corpus is.
        const double threadedSeconds = bestSeconds(5, [&] {
            std::vector<std::thread> pool;
            // t is captured by value because the loop goes on changing it while workers run; the
            // references stay valid because the workers are joined before the lambda returns.
            for (unsigned t = 0; t < threads; ++t)
                pool.emplace_back([&, t] {
                    // Neighbouring ranges share their bound, so every item is scored exactly once
                    // and no two workers write the same element; no lock is needed. Ten items on
                    // four threads split at 0, 2, 5, 7, 10. With more threads than items some
                    // ranges are empty.
                    const std::size_t from = corpus.size() * t / threads;
                    const std::size_t to = corpus.size() * (t + 1) / threads;
                    for (std::size_t i = from; i < to; ++i)
                        fast[i] = query->scoreFolded(corpus.item(i), corpus.foldedItem(i));
                });
            // Destroying a std::thread that is still joinable ends the program, so each is joined
            // before pool goes away.
            for (std::thread& worker : pool)
                worker.join();
        });
        // By now fast holds the scores of the last threaded run, written over the single-threaded
        // ones, so those are what is compared with plain.
        for (std::size_t i = 0; i < corpus.size(); ++i)
            mismatches += fast[i] != plain[i];
        const auto passing = std::count_if(fast.begin(), fast.end(), [](int s) { return s >= 20; });
        std::printf("%-20s %5zu %8td | %9.1f %9.0f | %9.1f %9.0f | %9u %9.0f\n", queryText,
                    query->wordCount(), passing, fastSeconds * 1e3, megabytes / fastSeconds,
                    plainSeconds * 1e3, megabytes / plainSeconds, threads, megabytes / threadedSeconds);
    }
    std::printf("\nfast path and plain match(): %s\n",
                mismatches == 0 ? "equal scores on every item" : "DIFFER");
    return mismatches == 0 ? 0 : 1;
}

// Writes exactly one score for each input line, in order, so the output can be set beside the
// input. An empty line counts too, as an empty query with an empty text.
int runScores(bool caseSensitive, bool wordOnly) {
    platform::FuzzyMatcher matcher;
    matcher.init();
    // The sense is reversed: --case turns NOCASE off, and without it the option is 1.
    matcher.setOption(platform::FuzzyOption::NOCASE, caseSensitive ? 0 : 1);
    matcher.setOption(platform::FuzzyOption::WORDONLY, wordOnly ? 1 : 0);
    std::string line;
    std::string out;
    while (std::getline(std::cin, line)) {
        // Lines ending in CR LF would otherwise carry the CR into the text and could change its
        // score.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string_view whole(line);
        // Only the first tab separates; later ones belong to the text. Without a tab this is npos,
        // and substr(0, npos) below yields the whole line.
        const std::size_t tab = whole.find('\t');
        // A line without a tab is a query with an empty text.
        const std::string_view query = whole.substr(0, tab);
        const std::string_view text =
            tab == std::string_view::npos ? std::string_view() : whole.substr(tab + 1);
        out = std::to_string(matcher.match(query, text));
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return 0;
}

} // namespace

// Options of the mode not chosen are accepted and have no effect.
int main(int argc, char** argv) {
    bool scores = false;
    bool caseSensitive = false;
    bool wordOnly = false;
    std::size_t items = 100000;
    unsigned threads = 8;
    // A count that is no number reads as 0 and is raised to 1, which also keeps the division by
    // threads valid. --items or --threads as the last argument lacks its value and ends in the
    // usage text.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--scores")
            scores = true;
        else if (arg == "--case")
            caseSensitive = true;
        else if (arg == "--wordonly")
            wordOnly = true;
        else if (arg == "--items" && i + 1 < argc)
            items = std::max(1L, std::strtol(argv[++i], nullptr, 10));
        else if (arg == "--threads" && i + 1 < argc)
            threads = static_cast<unsigned>(std::max(1L, std::strtol(argv[++i], nullptr, 10)));
        else {
            std::fprintf(stderr,
                         "usage: bench_fuzzy [--items N] [--threads N]\n"
                         "       bench_fuzzy --scores [--case] [--wordonly] < query<TAB>text lines\n");
            return 2;
        }
    }
    return scores ? runScores(caseSensitive, wordOnly) : runBenchmark(items, threads);
}
