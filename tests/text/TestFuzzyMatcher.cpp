// The fuzzy matcher's score on the list's item texts and on the rule's corner cases, the fast path over
// pre-folded texts against the plain one, and two threads matching at once.

#include "platform/text/CaseFold.h"
#include "platform/text/FuzzyMatcher.h"

#include <QTest>

#include <atomic>
#include <latch>
#include <random>
#include <string>
#include <thread>

using platform::FuzzyMatcher;
using platform::FuzzyOption;
using platform::FuzzyOptions;
using platform::FuzzyQuery;

namespace {

// Wraps the array's bytes without copying them, so the array must outlive the view.
std::string_view view(const QByteArray& b) {
    return {b.constData(), static_cast<std::size_t>(b.size())};
}

// An inventory item's fields as the list hands them to the matcher.
struct Item {
    // The rows lean on these defaults: Black and 9mm are there to be found, while Glock and
    // Beretta occur in none of them.
    const char* type = "Pistol";
    const char* make = "Ruger";
    const char* model = "SR9";
    const char* color = "Black";
    const char* caliber = "9mm";
    const char* store = "Cabela's";
    const char* ids = "Safe 2";
    const char* serial = "RG12345";
    const char* price = "489.99";
    const char* id = "17";
};

// The nine fields and the item number joined by one blank; the text fields padded to their widths as the
// table stores them, or unpadded.
QByteArray itemText(const Item& item, bool padded = true) {
    // The order is part of the expected scores: type comes first, so a match there starts the
    // whole text (90), while the same word as the make has a blank before it (85).
    const char* texts[] = {item.type,    item.make,  item.model, item.color,
                           item.caliber, item.store, item.ids,   item.serial};
    // Runs parallel to texts, and the loop's 8 counts both. leftJustified counts bytes and does
    // not cut a longer field: "Armería Álamo" is 13 characters in 15 bytes and gets 65 blanks.
    const int widths[] = {80, 80, 80, 40, 60, 80, 100, 20};
    QByteArray out;
    for (int i = 0; i < 8; ++i) {
        QByteArray field(texts[i]);
        if (padded)
            field = field.leftJustified(widths[i], ' ');
        out += field + ' ';
    }
    return out + item.price + ' ' + item.id;
}

// Steyr replaces the default Ruger so that of "Beretta Ruger Glock" only the third word occurs: 20
// percent of 90 is 18.
Item glockType() {
    Item i;
    i.type = "Glock";
    i.make = "Steyr";
    return i;
}
Item withMake(const char* make) {
    Item i;
    i.make = make;
    i.model = "G19";
    return i;
}
Item withModel(const char* model) {
    Item i;
    i.make = "Steyr";
    i.model = model;
    return i;
}

// Row n - 1 holds the percentages for a query of n words, in word order. Each row sums to 100; the
// cells past the n-th are zero and not read.
const int kWeights[10][10] = {
    {100},
    {65, 35},
    {50, 30, 20},
    {40, 30, 20, 10},
    {34, 27, 20, 13, 6},
    {29, 24, 19, 14, 9, 5},
    {25, 21, 17, 14, 11, 8, 4},
    {20, 18, 15, 14, 11, 10, 7, 5},
    {20, 17, 15, 13, 11, 9, 7, 5, 3},
    {19, 17, 15, 13, 11, 9, 7, 5, 3, 1},
};

} // namespace

// Qt Test runs the private slots as tests in order of declaration, except score_data, which fills
// the table that score() runs through row by row.
class TestFuzzyMatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void score_data();
    void score();
    void optionsAndKillReachTheCachedQuery();
    void foldedPathEqualsMatch();
    void twoThreadsMatchAtOnce();
};

// The scores for one word add up alike: 100 if it is the whole text, 90 if it starts the text, 85
// elsewhere; then 10 off for other case, 10 for a letter or digit before, 5 for one after. The
// best occurrence counts. MiniGlock2 as the model gives 85 - 10 - 5 = 70.
void TestFuzzyMatcher::score_data() {
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("noCase");
    QTest::addColumn<bool>("wordOnly");
    QTest::addColumn<int>("expected");

    // The order of the << values must follow that of the addColumn calls, and their types must
    // match the columns, hence QByteArray for the texts.
    auto row = [](const char* name, const QByteArray& query, const QByteArray& text, int expected,
                  bool noCase = true, bool wordOnly = false) {
        QTest::newRow(name) << query << text << noCase << wordOnly << expected;
    };

    // The list's item texts.
    row("Glock as the type", "Glock", itemText(glockType()), 90);
    row("Glock as the make", "Glock", itemText(withMake("Glock")), 85);
    row("Glock19 as the model", "Glock", itemText(withModel("Glock19")), 80);
    row("GLOCK as the make", "Glock", itemText(withMake("GLOCK")), 75);
    row("Glock as the make, fields unpadded", "Glock", itemText(withMake("Glock"), false), 85);
    row("at the end of a longer word", "Glock", itemText(withModel("MiniGlock")), 75);
    row("in the middle of a longer word", "Glock", itemText(withModel("MiniGlock2")), 70);
    // 65 and 35 percent of 85, each cut to a whole number: 55.25 gives 55 and 29.75 gives 29,
    // together 84.
    row("two words, both occur", "Glock 9mm", itemText(withMake("Glock")), 84);
    row("blanks before and between words", "   Glock    9mm  ", itemText(withMake("Glock")), 84);
    row("three words at 85: the fraction is dropped after each word", "Glock G19 Black",
        itemText(withMake("Glock")), 84);
    row("two words, only the second occurs", "Beretta Glock", itemText(withMake("Glock")), 29);
    // The occurrence scores 85 - 10 for case - 10 - 5 for the two X = 60, and 35 percent of that
    // is 21.
    row("two words, only the second occurs, lowest", "Beretta glock", itemText(withModel("XGLOCKX")), 21);
    row("two words, only the second occurs, highest", "Beretta Glock", "Glock", 35);
    row("three words, only the third occurs", "Beretta Ruger Glock", itemText(glockType()), 18);
    row("no word occurs", "Beretta", itemText(withMake("Glock")), 0);

    // Empty texts, blank queries, trailing blanks.
    row("empty text", "Glock", "", 0);
    row("text of blanks only", "Glock", "     ", 0);
    // With both empty the text decides: 0, not the 100 that a blank query gets in the next two
    // rows.
    row("blank query, empty text", "", "", 0);
    row("empty query", "", itemText(Item()), 100);
    row("blank query", "     ", "Pistol", 100);
    row("trailing blanks of both ignored: L = T", "Glock   ", "Glock   ", 100);
    // Without its blanks the text is L = T in other case, 100 - 10. Were they counted, this would
    // be a match at the start, 90 - 10 = 80.
    row("trailing blanks of the text ignored", "Glock", "glock    ", 90);

    // L = T and p = 1.
    row("L = T, same case", "Glock", "Glock", 100);
    row("L = T, other case", "Glock", "GLOCK", 90);
    row("L = T counts characters", "álamo", "ÁLAMO", 90);
    row("p = 1, blank after", "Glock", "Glock 19", 90);
    row("p = 1, '-' after", "Glock", "Glock-19", 88);
    row("p = 1, letter after", "Glock", "Glock19", 85);
    row("p = 1, other case, letter after", "Glock", "GLOCK19", 75);
    row("leading blanks of the text are part of it", "Glock", "  Glock", 85);

    // The characters next to an occurrence.
    row("'.' after", "Glock", "Buy Glock.", 85);
    row("',' after", "Glock", "Buy Glock, 19", 85);
    row("'!' after", "Glock", "Buy Glock!", 85);
    row("'?' after", "Glock", "Buy Glock?", 85);
    row("apostrophe after", "Glock", "Buy Glock's", 85);
    row("double quotes around", "Glock", "Buy \"Glock\"", 85);
    // A hyphen costs less than a letter: 2 after the word, 3 before it. Slash and colon cost the
    // full 5 after it, and an opening parenthesis the full 10 before it.
    row("'-' after", "Glock", "Buy Glock-19", 83);
    row("'/' after", "Glock", "Buy Glock/19", 80);
    row("':' after", "Glock", "Buy Glock:", 80);
    row("apostrophe before", "Glock", "a 'Glock", 85);
    row("'-' before", "Glock", "Mini-Glock", 82);
    row("'(' before, ')' after", "Glock", "(Glock)", 70);
    row("a non-ASCII letter before", "Glock", "ÑGlock", 75);
    // x'x stands at positions 2 and 4, sharing an x. The first scores 75 for the Z before it and
    // uses up that x; counting the second would give 85, as an apostrophe costs nothing.
    row("occurrences do not overlap", "x'x", "Zx'x'x", 75);

    // Only the first twenty occurrences count.
    row("the 21st occurrence is not looked at", "Glock", QByteArray("aGLOCKa ").repeated(20) + "Glock", 60);
    // Each aGLOCKa scores 85 - 10 - 10 - 5 = 60. Here the bare Glock is number 20 and lifts the
    // result to 85.
    row("the 20th occurrence counts", "Glock", QByteArray("aGLOCKa ").repeated(19) + "Glock", 85);

    // More than ten words: the first ten count, with the weights of ten.
    row("eleven words, the first occurs", "Glock zz2 zz3 zz4 zz5 zz6 zz7 zz8 zz9 zz10 zz11",
        itemText(glockType()), 17);
    row("eleven words, only the eleventh occurs", "zz1 zz2 zz3 zz4 zz5 zz6 zz7 zz8 zz9 zz10 Glock",
        itemText(glockType()), 0);
    // 85 under the ten weights, cut word by word: 16 + 14 + 12 + 11 + 9 + 7 + 5 + 4 + 2 + 0 = 80.
    // The leading x keeps ka from starting the text, where it would score 90.
    row("ten words at 85", "ka kb kc kd ke kf kg kh ki kj", "x ka kb kc kd ke kf kg kh ki kj", 80);
    // Each weight: the one word that occurs is the whole text and scores 100.
    for (int n = 1; n <= 10; ++n) {
        for (int k = 0; k < n; ++k) {
            // The zz fillers do not occur in the text, so the total is one weight alone: "zz0
            // Glock zz2 " gives 30.
            QByteArray query;
            for (int i = 0; i < n; ++i)
                query += (i == k ? QByteArray("Glock") : "zz" + QByteArray::number(i)) + ' ';
            const QByteArray name =
                "weight of word " + QByteArray::number(k + 1) + " of " + QByteArray::number(n);
            row(name.constData(), query, "Glock", kWeights[n - 1][k]);
        }
    }

    // Letters beyond ASCII fold too, and keep their accents.
    row("accented capital vs small", "ÁLAMO", itemText(withMake("Armería Álamo")), 75);
    row("accented, same case", "Álamo", itemText(withMake("Armería Álamo")), 85);
    row("accents are letters of their own", "alamo", itemText(withMake("Armería Álamo")), 0);
    row("Latin Extended-A", "łódź", "ŁÓDŹ", 90);
    row("Cyrillic", "глок", "Пистолет ГЛОК", 75);
    // Small sigma has a second form for the end of a word, U+03C2; 90 shows that it folds to the
    // same letter as the capital.
    row("Greek, final sigma", "ΟΔΟΣ", "οδο\u03c2", 90);
    row("a malformed byte is a character of its own", "\xA9", "a\xA9", 75);
    // In UTF-8 é is the bytes C3 A9, so a plain byte search would find A9 here; the match has to
    // respect character bounds.
    row("a stray continuation byte does not match inside a character", "\xA9", "é", 0);
    row("a lone lead byte does not match the start of a character", "\xC3", "é \xC3-", 83);
    row("case-sensitive: other case does not occur", "Glock", "Pistol GLOCK", 0, false);
    row("case-sensitive: same case", "Glock", "Pistol Glock", 85, false);
    row("case-sensitive, non-ASCII", "ÁLAMO", "álamo", 0, false);

    // Whole words only.
    row("inside a word, matches inside words on", "Glock", "Glock19 Pistol", 85, true, false);
    row("whole words: inside a word does not count", "Glock", "Glock19 Pistol", 0, true, true);
    row("whole words: '-' bounds a word", "Glock", "Glock-19", 88, true, true);
    row("whole words: the later whole word counts", "Glock", "MiniGlock Glock", 85, true, true);
    row("whole words: a non-ASCII letter touches it", "Glock", "ÑGlock", 0, true, true);
    // Bounding a word is separate from the cost of a neighbour: the guillemets let the word count,
    // yet still take off 10 and 5.
    row("whole words: guillemets bound a word", "Glock", "«Glock»", 70, true, true);
    // The a touches the occurrence at position 2, so the search goes on inside it and finds the
    // one at 4: 85 - 3 for the hyphen before it. Stepping over the whole x-x would leave nothing
    // to find.
    row("whole words: a touched occurrence is skipped, not consumed", "x-x", "ax-x-x", 82, true, true);
    row("whole words, item text", "Glock", itemText(withMake("Glock")), 85, true, true);
}

void TestFuzzyMatcher::score() {
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, text);
    QFETCH(bool, noCase);
    QFETCH(bool, wordOnly);
    QFETCH(int, expected);

    FuzzyMatcher matcher;
    matcher.init();
    matcher.setOption(FuzzyOption::NOCASE, noCase ? 1 : 0);
    matcher.setOption(FuzzyOption::WORDONLY, wordOnly ? 1 : 0);
    QCOMPARE(matcher.match(view(query), view(text)), expected);

    // The same row through the fast path, with the query parsed apart from any matcher and the
    // text handed over with its fold.
    const FuzzyQuery parsed(view(query), {noCase, wordOnly});
    QCOMPARE(parsed.scoreFolded(view(text), platform::foldForSearch(view(text))), expected);
}

// The same query and text come back after each change of options, so a parsed query kept from an
// earlier call would show as an old score. The 75 is 90 - 10 for case - 5 for the 1 after the
// word.
void TestFuzzyMatcher::optionsAndKillReachTheCachedQuery() {
    FuzzyMatcher matcher;
    matcher.init();
    QCOMPARE(matcher.option(FuzzyOption::NOCASE), 1);
    QCOMPARE(matcher.option(FuzzyOption::WORDONLY), 0);
    QCOMPARE(matcher.match("Glock", "GLOCK19"), 75);

    matcher.setOption(FuzzyOption::NOCASE, 0);
    QCOMPARE(matcher.match("Glock", "GLOCK19"), 0);
    matcher.setOption(FuzzyOption::NOCASE, 1);
    matcher.setOption(FuzzyOption::WORDONLY, 1);
    QCOMPARE(matcher.match("Glock", "GLOCK19"), 0);
    QCOMPARE(matcher.query("Glock")->options().wordOnly, true);

    matcher.kill();
    matcher.init();
    // WORDONLY was 1 before kill(); 75 instead of 0 shows that it is back at its default.
    QCOMPARE(matcher.match("Glock", "GLOCK19"), 75);

    // Another matcher on the same thread has options of its own.
    FuzzyMatcher caseSensitive;
    caseSensitive.setOption(FuzzyOption::NOCASE, 0);
    QCOMPARE(caseSensitive.match("Glock", "GLOCK19"), 0);
    // Asked again after the other matcher used the same query case-sensitively on this thread: the
    // query's text alone must not decide which parsed query is reused.
    QCOMPARE(matcher.match("Glock", "GLOCK19"), 75);
}

void TestFuzzyMatcher::foldedPathEqualsMatch() {
    // Short words over a small alphabet give many occurrences (past the cap of twenty), self-overlaps and
    // every neighbour rule; malformed bytes and multi-byte letters check that both paths step alike.
    const char* pieces[] = {"a", "b", "A", "B", "ab", "é",  "É", "ß", "Σ", "σ",    "ς",    " ",
                            " ", " ", "-", ".", "'",  "\"", "x", "1", "/", "\xC3", "\xA9", "\xE2\x82"};
    // Holds no blank, which would split a word. A9 is also the second byte of é, so a query can
    // ask for half a character of the text.
    const char* wordPieces[] = {"a", "b", "A", "B", "é", "É", "σ", "Σ", "-", "'", "x", "1", "\xA9"};
    // The fixed seed gives the same cases on every run, and pick uses % because the library's
    // distributions may differ between implementations.
    std::mt19937 random(20240502);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    FuzzyMatcher matcher;
    int nonZero = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        // One text in four may have up to 399 pieces, to get past twenty occurrences; a length of
        // 0 gives an empty text.
        const int length = pick(4) == 0 ? pick(400) : pick(40);
        for (int i = 0; i < length; ++i)
            text += pieces[pick(std::size(pieces))];
        if (pick(4) == 0)
            text += "   ";

        // Up to two leading blanks and 0 to 12 words cover the blank query as well as queries
        // longer than the ten words that count.
        std::string query(pick(3), ' ');
        const int words = pick(13);
        for (int w = 0; w < words; ++w) {
            const int wordLength = 1 + pick(3);
            for (int i = 0; i < wordLength; ++i)
                query += wordPieces[pick(std::size(wordPieces))];
            query += std::string(1 + pick(2), ' ');
        }

        const FuzzyOptions options{pick(4) != 0, pick(3) == 0};
        // Set on every round, as the one matcher keeps its options from the round before.
        matcher.setOption(FuzzyOption::NOCASE, options.noCase);
        matcher.setOption(FuzzyOption::WORDONLY, options.wordOnly);
        const int plain = matcher.match(query, text);
        const int folded = FuzzyQuery(query, options).scoreFolded(text, platform::foldForSearch(text));
        if (plain != folded)
            QFAIL(qPrintable(
                QStringLiteral("query \"%1\" text \"%2\" noCase %3 wordOnly %4: match %5, folded %6")
                    .arg(QString::fromStdString(query), QString::fromStdString(text))
                    .arg(int(options.noCase))
                    .arg(int(options.wordOnly))
                    .arg(plain)
                    .arg(folded)));
        // Leaves out 0 and 100, which an empty text or a blank query yields without any search.
        nonZero += plain > 0 && plain < 100;
    }
    QVERIFY(nonZero > 1000); // the cases exercise the search, not only its early exits
}

void TestFuzzyMatcher::twoThreadsMatchAtOnce() {
    FuzzyMatcher matcher;
    matcher.init();
    const QByteArray glockMake = itemText(withMake("Glock"));
    const QByteArray rugerMake = itemText(withMake("Ruger"));

    struct Case {
        const char* query;
        QByteArray text;
        int expected;
    };
    // The threads share the matcher but no query or text, so a mix-up shows: Glock scored on the
    // Ruger text gives 0, not 85. The 29 is 35 percent of 85, cut.
    const Case first[] = {{"Glock", glockMake, 85}, {"Glock 9mm", glockMake, 84}};
    const Case second[] = {{"Ruger", rugerMake, 85}, {"Beretta Ruger", rugerMake, 29}};

    // The threads only count mismatches, since a failing QCOMPARE inside the lambda would return
    // from the lambda alone.
    std::atomic<int> wrong{0};
    // Holds each thread until both have arrived, so that neither gets through its calls before the
    // other begins.
    std::latch start(2);
    auto run = [&](const Case* cases) {
        start.arrive_and_wait();
        for (int i = 0; i < 20000; ++i) {
            // Every few calls the thread's query changes, so each thread parses again while the other scores.
            const Case& c = cases[(i / 7) % 2];
            if (matcher.match(c.query, view(c.text)) != c.expected)
                ++wrong;
        }
    };
    std::thread a(run, first);
    std::thread b(run, second);
    // Both joins come before the check, so the count is final, and before the matcher and cases
    // that the threads use go out of scope.
    a.join();
    b.join();
    QCOMPARE(wrong.load(), 0);
}

// Runs the tests without an application object; they need neither an event loop nor widgets.
QTEST_APPLESS_MAIN(TestFuzzyMatcher)
#include "TestFuzzyMatcher.moc"
