#include "platform/text/FuzzyQuery.h"

#include "platform/text/CaseFold.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// Weights of the words by their place, one row per number of words; each row sums to 100.
constexpr int kWeights[FuzzyQuery::MaxWords][FuzzyQuery::MaxWords] = {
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

// No occurrence after the first can start the text, so none can score more than this (exact case, a
// blank before it); once a word has it, the rest of the text cannot raise the word's score.
constexpr int kBestLaterOccurrence = 85;

std::string_view trimTrailingBlanks(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return s.substr(0, n);
}

std::string foldKey(std::string_view word, bool noCase) {
    return noCase ? foldForSearch(word) : std::string(word);
}

std::vector<std::uint32_t> failureTable(std::string_view key) {
    std::vector<std::uint32_t> failure(key.size(), 0);
    std::uint32_t k = 0;
    for (std::size_t i = 1; i < key.size(); ++i) {
        while (k > 0 && key[i] != key[k])
            k = failure[k - 1];
        if (key[i] == key[k])
            ++k;
        failure[i] = k;
    }
    return failure;
}

// Leftmost occurrence of key in haystack at or after from; npos when there is none.
std::size_t findFrom(std::string_view haystack, std::size_t from, std::string_view key) {
    if (from + key.size() > haystack.size())
        return std::string_view::npos;
    const void* hit = memmem(haystack.data() + from, haystack.size() - from, key.data(), key.size());
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data())
               : std::string_view::npos;
}

} // namespace

FuzzyQuery::FuzzyQuery(std::string_view query, FuzzyOptions options) : m_text(query), m_options(options) {
    // Words are runs of non-blanks. The matcher holds at most ten words and has weights for no more, so a
    // longer query is scored by its first ten words; the rest are ignored.
    std::size_t i = 0;
    while (i < query.size() && m_words.size() < MaxWords) {
        while (i < query.size() && query[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < query.size() && query[i] != ' ')
            ++i;
        if (i > start) {
            Word w;
            w.typed = std::string(query.substr(start, i - start));
            w.key = foldKey(w.typed, options.noCase);
            w.failure = failureTable(w.key);
            w.malformed = !casefold::wellFormed(w.typed);
            m_words.push_back(std::move(w));
        }
    }
}

// Whether a run of the text's bytes equal to the word is an occurrence: it must start and end on character
// boundaries (only a malformed word can miss them), and as a whole word it must touch no letter or digit.
bool FuzzyQuery::counts(const Word& word, std::string_view text, std::size_t pos) const {
    const std::size_t len = word.key.size();
    if (word.malformed && !(casefold::charBoundary(text, pos) && casefold::charBoundary(text, pos + len)))
        return false;
    return !m_options.wordOnly ||
           (!casefold::wordCharBefore(text, pos) && !casefold::wordCharAt(text, pos + len));
}

int FuzzyQuery::occurrenceScore(const Word& word, std::string_view text, std::size_t pos) const {
    // Folding keeps every character's length, so the occurrence sits at the same bytes in the original.
    const std::size_t len = word.typed.size();
    const bool exact = !m_options.noCase || std::memcmp(text.data() + pos, word.typed.data(), len) == 0;
    int s = exact ? 100 : 90;
    if (pos == 0 && len == text.size()) // the word is the whole text: L = T
        return s;
    const char after = pos + len < text.size() ? text[pos + len] : ' ';
    switch (after) {
    case ' ':
    case '.':
    case ',':
    case '!':
    case '?':
    case '\'':
    case '"':
        break;
    case '-':
        s -= 2;
        break;
    default:
        s -= 5;
        break;
    }
    if (pos == 0)
        return s - 10;
    switch (text[pos - 1]) {
    case ' ':
    case '\'':
    case '"':
        return s - 15;
    case '-':
        return s - 18;
    default:
        return s - 25;
    }
}

int FuzzyQuery::wordScoreKmp(const Word& word, std::string_view text) const {
    const std::string& key = word.key;
    const std::size_t len = key.size();
    if (len > text.size())
        return 0;
    int best = 0;
    int found = 0;
    std::size_t k = 0; // bytes of key matched so far
    // Feeds one byte of the (folded) text that ends at byte end; false when the word has its twenty.
    auto feed = [&](char b, std::size_t end) {
        while (k > 0 && key[k] != b)
            k = word.failure[k - 1];
        if (key[k] == b)
            ++k;
        if (k < len)
            return true;
        const std::size_t pos = end - len;
        if (!counts(word, text, pos)) {
            k = word.failure[len - 1]; // not an occurrence: the search goes on inside it
            return true;
        }
        best = std::max(best, occurrenceScore(word, text, pos));
        k = 0; // occurrences do not overlap
        return ++found < MaxOccurrences;
    };
    char folded[4];
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (!m_options.noCase || b < 0x80) {
            const char c = m_options.noCase && b >= 'A' && b <= 'Z' ? static_cast<char>(b | 0x20) : text[i];
            if (!feed(c, ++i))
                break;
            continue;
        }
        // The text is folded character by character as it is read, so its bytes meet the folded key.
        const std::size_t n = casefold::foldAt(text, i, folded);
        bool more = true;
        for (std::size_t j = 0; j < n && more; ++j)
            more = feed(folded[j], i + j + 1);
        if (!more)
            break;
        i += n;
    }
    return best;
}

int FuzzyQuery::wordScoreScan(const Word& word, std::string_view text, std::string_view haystack) const {
    const std::string_view key = word.key;
    int best = 0;
    int found = 0;
    std::size_t from = 0;
    while (found < MaxOccurrences && best < kBestLaterOccurrence) {
        const std::size_t pos = findFrom(haystack, from, key);
        if (pos == std::string_view::npos)
            break;
        if (!counts(word, text, pos)) {
            from = pos + 1;
            continue;
        }
        best = std::max(best, occurrenceScore(word, text, pos));
        ++found;
        from = pos + key.size();
    }
    return best;
}

int FuzzyQuery::score(std::string_view text) const {
    text = trimTrailingBlanks(text);
    if (text.empty())
        return 0;
    if (m_words.empty())
        return 100;
    const std::size_t n = m_words.size();
    int sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += kWeights[n - 1][i] * wordScoreKmp(m_words[i], text) / 100;
    return sum;
}

int FuzzyQuery::scoreFolded(std::string_view text, std::string_view folded) const {
    if (folded.size() != text.size()) // not the folded form of this text
        return score(text);
    text = trimTrailingBlanks(text);
    if (text.empty())
        return 0;
    if (m_words.empty())
        return 100;
    const std::string_view haystack = m_options.noCase ? folded.substr(0, text.size()) : text;
    const std::size_t n = m_words.size();
    int sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += kWeights[n - 1][i] * wordScoreScan(m_words[i], text, haystack) / 100;
    return sum;
}

} // namespace platform
