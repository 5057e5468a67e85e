#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "overview/OverviewData.hpp"
#include "overview/OverviewStore.hpp"
#include "shared/RefreshEngine.hpp"
#include "shared/RefreshTurns.hpp"

namespace tarnwick {

// One refresh as the overview's refresh queue holds it.
struct OverviewRefreshIntent {
    std::uint64_t generation = 0;
    OverviewStore::RefreshReason reason = OverviewStore::RefreshReason::initial;
    std::optional<std::set<OverviewTimeRange>> ranges;  // none: all four
    double enqueuedAt = 0;                               // absolute seconds
};

// `ranges`, or all four when none are named.
std::set<OverviewTimeRange> rangesOrAll(const std::optional<std::set<OverviewTimeRange>>& ranges);
// A `dbChange` refreshes today only; no range or all four ranges read as none (all).
std::optional<std::set<OverviewTimeRange>> normalizedRefreshRanges(
    OverviewStore::RefreshReason reason, const std::optional<std::set<OverviewTimeRange>>& ranges);
// Two requests as one: the reason of higher priority (the pending one on a
// tie), the ranges of both, the incoming generation and the earlier request time.
OverviewRefreshIntent mergedRefreshIntent(const OverviewRefreshIntent& pending, const OverviewRefreshIntent& incoming);
// The refresh queue's rules: a database change takes a refresh turn; two
// requests coalesce when either is a database change or covers every range,
// or when they share a range, and merge as `mergedRefreshIntent`.
RefreshEngineConfiguration<OverviewRefreshIntent> overviewRefreshEngineConfiguration(int maxPendingDepth,
                                                                                    RefreshTurns* turns);

// The refresh planning of the overview store: which requests run and when,
// and which finished runs are stale. A database change refreshes Today and
// marks the other ranges stale; it waits behind the first (initial) refresh
// and keeps `minDbRefreshInterval` from the last refresh. A foreground request
// is spaced from its own ranges' refreshes, so database changes refreshing
// Today never hold a stale Week off, and asks nothing of ranges still fresh.
// Main thread only, like the store.
class OverviewRefreshPlanner {
public:
    using Reason = OverviewStore::RefreshReason;
    using RangeSet = std::set<OverviewTimeRange>;
    using Clock = OverviewStore::Clock;

    // What a request does now.
    struct Decision {
        enum class Kind { run, defer, skip };
        Kind kind = Kind::run;
        double delaySeconds = 0;             // `defer`: how long it waits
        const char* skipCounter = nullptr;   // the telemetry counter of a skip or a deferral, if any
    };

    // The ranges a request refreshes (none: all), given the ranges the tab
    // shows; it notes an initial request and marks the ranges a database
    // change leaves stale.
    std::optional<RangeSet> admit(Reason reason, const std::optional<RangeSet>& ranges, const RangeSet& liveRanges);
    // Whether every range of `resolved` is fresh (a foreground request of them asks nothing).
    bool isClean(const std::optional<RangeSet>& resolved) const;
    // Run, wait as a database change, or drop `ranges` for `reason`. `now` is
    // read only when the spacing needs it; database changes are spaced
    // `dbInterval` seconds apart.
    Decision decide(Reason reason, const std::optional<RangeSet>& ranges, bool hasSnapshot, bool initialInFlight,
                    const std::function<Clock::time_point()>& now,
                    double dbInterval = OverviewStore::minDbRefreshInterval) const;
    // A new intent; unless it is a change notice, it supersedes the runs of
    // its ranges asked for before.
    OverviewRefreshIntent makeIntent(Reason reason, const std::optional<RangeSet>& ranges, double enqueuedAt);
    // Whether a newer request asked for one of `intent`'s ranges.
    bool isSuperseded(const OverviewRefreshIntent& intent) const;

    // A publish of `ranges` (none: all) at `at`.
    void noteRefreshed(const std::optional<RangeSet>& ranges, Clock::time_point at);
    // `refreshed` (none: all) are fresh again.
    void markFresh(const std::optional<RangeSet>& refreshed);
    void noteInitialFinished() { initialRefreshRequested_ = false; }

    const std::optional<Clock::time_point>& lastRefreshAt() const { return lastRefreshAt_; }
    const RangeSet& dirtyRanges() const { return dirtyRanges_; }

private:
    double secondsSinceRefresh(const std::function<Clock::time_point()>& now) const;
    // Seconds since the least recently refreshed of `asked` was refreshed.
    double secondsSinceRefreshOf(const RangeSet& asked, const std::function<Clock::time_point()>& now) const;

    std::uint64_t nextGeneration_ = 0;
    std::map<OverviewTimeRange, std::uint64_t> latestRequestedGenerationByRange_;
    bool initialRefreshRequested_ = false;
    std::optional<Clock::time_point> lastRefreshAt_;
    // When each range was last published fresh.
    std::map<OverviewTimeRange, Clock::time_point> lastRefreshAtByRange_;
    RangeSet dirtyRanges_;
};

}  // namespace tarnwick
