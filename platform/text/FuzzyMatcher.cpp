#include "platform/text/FuzzyMatcher.h"

namespace platform {
namespace {

std::atomic<std::uint64_t> g_nextStamp{1};

std::uint64_t newStamp() {
    return g_nextStamp.fetch_add(1, std::memory_order_relaxed);
}

// Each thread's last parsed query. Keeping it per thread gives two list windows that search at the same time
// their own parsed queries without a lock, and neither makes the other parse again.
struct CachedQuery {
    std::uint64_t stamp = 0;
    std::shared_ptr<const FuzzyQuery> query;
};
thread_local CachedQuery t_cached;

} // namespace

FuzzyMatcher::FuzzyMatcher() : m_stamp(newStamp()) {}

void FuzzyMatcher::renew() {
    if (t_cached.stamp == m_stamp.load(std::memory_order_acquire))
        t_cached = {};
    m_stamp.store(newStamp(), std::memory_order_release);
}

void FuzzyMatcher::init() {
    m_noCase.store(true, std::memory_order_relaxed);
    m_wordOnly.store(false, std::memory_order_relaxed);
    renew();
}

void FuzzyMatcher::kill() {
    renew();
}

void FuzzyMatcher::setOption(FuzzyOption option, int value) {
    switch (option) {
    case FuzzyOption::NOCASE:
        m_noCase.store(value != 0, std::memory_order_relaxed);
        break;
    case FuzzyOption::WORDONLY:
        m_wordOnly.store(value != 0, std::memory_order_relaxed);
        break;
    }
    renew();
}

int FuzzyMatcher::option(FuzzyOption option) const {
    switch (option) {
    case FuzzyOption::NOCASE:
        return m_noCase.load(std::memory_order_relaxed) ? 1 : 0;
    case FuzzyOption::WORDONLY:
        return m_wordOnly.load(std::memory_order_relaxed) ? 1 : 0;
    }
    return 0;
}

FuzzyOptions FuzzyMatcher::options() const {
    return {m_noCase.load(std::memory_order_relaxed), m_wordOnly.load(std::memory_order_relaxed)};
}

const FuzzyQuery& FuzzyMatcher::cached(std::string_view query) const {
    // The stamp is read before the options: an option changed in between leaves a stamp that is already
    // out of date, so the query parsed here is parsed once more at the next call, never kept stale.
    const std::uint64_t stamp = m_stamp.load(std::memory_order_acquire);
    if (!(t_cached.query && t_cached.stamp == stamp && t_cached.query->text() == query))
        t_cached = {stamp, std::make_shared<const FuzzyQuery>(query, options())};
    return *t_cached.query;
}

std::shared_ptr<const FuzzyQuery> FuzzyMatcher::query(std::string_view query) const {
    cached(query);
    return t_cached.query;
}

// The thread's own cache holds the query: nothing else can replace it while this call scores.
int FuzzyMatcher::match(std::string_view query, std::string_view text) const {
    return cached(query).score(text);
}

} // namespace platform
