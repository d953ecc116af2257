#pragma once
// A parsed fuzzy-search query (its words, their folded forms and search tables) and the match score of a
// text against it. Immutable once built, so any number of threads may score texts against one query.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FuzzyOptions {
    bool noCase = true;    // letters are compared without regard to case
    bool wordOnly = false; // an occurrence counts only when no letter or digit touches it on either side
};

// The score runs from 0 (no word occurs) to 100. For each query word the best of its first twenty
// non-overlapping occurrences counts: 100 for the exact case, 90 otherwise, then lowered by what stands next
// to it (after it: 0 for a blank, the end or . , ! ? ' ", 2 for "-", 5 for anything else; then 10 when it
// starts the text, else 15 for a blank or a quote before it, 18 for "-", 25 for anything else; an
// occurrence that is the whole text keeps its 100 or 90). The word scores are weighted by their place in
// the query and summed word by word.
//
// The running sum drops the fraction after each word (integer division). Dropping keeps every sum at or
// below the exact weighted sum, so the list's threshold of 20 only lets through items whose weighted score
// truly reaches 20, and several words that each score 85 never add up to more than 85; rounding would lift
// both (three words at 85 give 84 here, 86 when rounded).
//
// Texts are UTF-8; trailing blanks are not part of a text or of the query. Positions and lengths count
// characters; a malformed byte counts as a character of its own.
class FuzzyQuery {
public:
    static constexpr std::size_t MaxWords = 10;
    static constexpr int MaxOccurrences = 20;

    explicit FuzzyQuery(std::string_view query = {}, FuzzyOptions options = {});

    const std::string& text() const { return m_text; }
    FuzzyOptions options() const { return m_options; }
    bool blank() const { return m_words.empty(); }
    std::size_t wordCount() const { return m_words.size(); }
    const std::string& word(std::size_t i) const { return m_words[i].typed; }

    // The score of text, searched word by word with the words' failure tables.
    int score(std::string_view text) const;

    // The same score for a text whose folded form (foldForSearch(text)) was made once in advance: the
    // search skips through the folded form to candidate positions and reads the original only to tell
    // exact-case occurrences. For scoring many texts against one query.
    int scoreFolded(std::string_view text, std::string_view folded) const;

private:
    struct Word {
        std::string typed;                  // as typed in the query
        std::string key;                    // what is searched for: folded when noCase
        std::vector<std::uint32_t> failure; // failure[k]: longest proper border of key[0..k]
        bool malformed = false;             // not well-formed UTF-8: may meet the text inside a character
    };

    int wordScoreKmp(const Word& word, std::string_view text) const;
    int wordScoreScan(const Word& word, std::string_view text, std::string_view haystack) const;
    int occurrenceScore(const Word& word, std::string_view text, std::size_t pos) const;
    bool counts(const Word& word, std::string_view text, std::size_t pos) const;

    std::string m_text;
    FuzzyOptions m_options;
    std::vector<Word> m_words;
};

} // namespace platform
