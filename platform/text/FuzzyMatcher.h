#pragma once
// The program's fuzzy text matcher: options, and the match score of a text against a query, keeping each
// thread's last parsed query so that scoring many texts against one query parses it only once.

#include "platform/text/FuzzyQuery.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

enum class FuzzyOption { NOCASE = 1, WORDONLY = 2 };

// Safe to use from several threads at once: the options are atomic, each thread keeps its own parsed query
// (nothing of one evaluation is shared with another), and scoring works on the stack. Changing an option or
// killing the matcher makes every thread parse its query anew at its next call.
class FuzzyMatcher {
public:
    FuzzyMatcher();
    FuzzyMatcher(const FuzzyMatcher&) = delete;
    FuzzyMatcher& operator=(const FuzzyMatcher&) = delete;

    // Back to the start options (NOCASE on, WORDONLY off); parsed queries are dropped.
    void init();
    // Drops the parsed queries. The matcher stays usable: the next match parses its query again.
    void kill();

    // value 0 turns the option off, anything else on.
    void setOption(FuzzyOption option, int value);
    int option(FuzzyOption option) const;
    FuzzyOptions options() const;

    // 0 to 100: how well text matches query (see FuzzyQuery). The query is parsed again only when its text,
    // or an option, changed since this thread's previous call.
    int match(std::string_view query, std::string_view text) const;

    // The parsed query, from the same per-thread cache, for scoring many texts with FuzzyQuery::score or
    // FuzzyQuery::scoreFolded (on any number of threads).
    std::shared_ptr<const FuzzyQuery> query(std::string_view query) const;

private:
    void renew();
    const FuzzyQuery& cached(std::string_view query) const;

    std::atomic<bool> m_noCase{true};
    std::atomic<bool> m_wordOnly{false};
    // Unique across all matchers and all their states: a thread's cached query is valid only while the
    // stamp it was parsed under is current.
    std::atomic<std::uint64_t> m_stamp;
};

} // namespace platform
