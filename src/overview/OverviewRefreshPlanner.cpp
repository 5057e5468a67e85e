#include "overview/OverviewRefreshPlanner.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace tarnwick {

using Reason = OverviewStore::RefreshReason;
using RangeSet = std::set<OverviewTimeRange>;

namespace {

constexpr std::array<Reason, 4> kRefreshReasonsByPriority{Reason::dbChange, Reason::initial, Reason::manual,
                                                          Reason::foreground};

int refreshReasonPriority(Reason reason) {
    for (std::size_t i = 0; i < kRefreshReasonsByPriority.size(); ++i) {
        if (kRefreshReasonsByPriority[i] == reason) return static_cast<int>(i);
    }
    return 0;
}

// The pending reason wins a tie.
Reason higherPriorityRefreshReason(Reason pending, Reason incoming) {
    return refreshReasonPriority(incoming) > refreshReasonPriority(pending) ? incoming : pending;
}

std::optional<RangeSet> mergedRefreshRanges(const std::optional<RangeSet>& a, const std::optional<RangeSet>& b) {
    if (!a || !b) return std::nullopt;
    RangeSet joined = *a;
    joined.insert(b->begin(), b->end());
    if (joined.size() == kAllOverviewTimeRanges.size()) return std::nullopt;
    return joined;
}

}  // namespace

RangeSet rangesOrAll(const std::optional<RangeSet>& ranges) {
    return ranges ? *ranges : RangeSet(kAllOverviewTimeRanges.begin(), kAllOverviewTimeRanges.end());
}

std::optional<RangeSet> normalizedRefreshRanges(Reason reason, const std::optional<RangeSet>& ranges) {
    if (reason == Reason::dbChange) return RangeSet{OverviewTimeRange::today};
    if (!ranges || ranges->empty() || ranges->size() == kAllOverviewTimeRanges.size()) return std::nullopt;
    return ranges;
}

OverviewRefreshIntent mergedRefreshIntent(const OverviewRefreshIntent& pending, const OverviewRefreshIntent& incoming) {
    OverviewRefreshIntent merged;
    merged.generation = incoming.generation;
    merged.reason = higherPriorityRefreshReason(pending.reason, incoming.reason);
    merged.ranges = normalizedRefreshRanges(merged.reason, mergedRefreshRanges(pending.ranges, incoming.ranges));
    merged.enqueuedAt = std::min(pending.enqueuedAt, incoming.enqueuedAt);
    return merged;
}

RefreshEngineConfiguration<OverviewRefreshIntent> overviewRefreshEngineConfiguration(int maxPendingDepth,
                                                                                    RefreshTurns* turns) {
    using Item = RefreshWorkItem<OverviewRefreshIntent>;
    RefreshEngineConfiguration<OverviewRefreshIntent> configuration;
    configuration.maxPendingDepth = maxPendingDepth;
    configuration.turns = turns;
    configuration.takesTurn = [](const Item& item) { return item.request.reason == Reason::dbChange; };
    configuration.shouldCoalesce = [](const Item& pending, const Item& incoming) {
        const auto& a = pending.request;
        const auto& b = incoming.request;
        if (a.reason == Reason::dbChange || b.reason == Reason::dbChange) return true;
        if (!a.ranges || !b.ranges) return true;
        return std::any_of(a.ranges->begin(), a.ranges->end(), [&](auto r) { return b.ranges->contains(r); });
    };
    configuration.mergeWorkItems = [](const Item& pending, const Item& incoming) {
        Item merged;
        merged.generation = incoming.generation;
        merged.request = mergedRefreshIntent(pending.request, incoming.request);
        merged.enqueuedAt = merged.request.enqueuedAt;
        return merged;
    };
    return configuration;
}

// ===== the planner

std::optional<RangeSet> OverviewRefreshPlanner::admit(Reason reason, const std::optional<RangeSet>& ranges,
                                                      const RangeSet& liveRanges) {
    if (reason == Reason::initial) initialRefreshRequested_ = true;
    std::optional<RangeSet> resolved;
    if (ranges) {
        resolved = normalizedRefreshRanges(reason, ranges);
    } else if (reason == Reason::dbChange) {
        resolved = RangeSet{OverviewTimeRange::today};
    } else if (reason == Reason::foreground) {
        resolved = normalizedRefreshRanges(reason, liveRanges);
    }
    if (reason == Reason::dbChange) {
        RangeSet dirty(kAllOverviewTimeRanges.begin(), kAllOverviewTimeRanges.end());
        for (const auto range : rangesOrAll(resolved)) dirty.erase(range);
        dirty.insert(dirtyRanges_.begin(), dirtyRanges_.end());
        dirtyRanges_ = std::move(dirty);
    }
    return resolved;
}

bool OverviewRefreshPlanner::isClean(const std::optional<RangeSet>& resolved) const {
    const auto asked = rangesOrAll(resolved);
    return !asked.empty() &&
           std::none_of(asked.begin(), asked.end(), [&](auto r) { return dirtyRanges_.contains(r); });
}

OverviewRefreshPlanner::Decision OverviewRefreshPlanner::decide(Reason reason, const std::optional<RangeSet>& ranges,
                                                                bool hasSnapshot, bool initialInFlight,
                                                                const std::function<Clock::time_point()>& now,
                                                                double dbInterval) const {
    using Kind = Decision::Kind;
    switch (reason) {
        case Reason::dbChange: {
            if (initialInFlight) {
                return {Kind::defer, OverviewStore::minDbRefreshInterval,
                        "overview_refresh.coalesce.dbchange_deferred_initial_inflight"};
            }
            const double elapsed = secondsSinceRefresh(now);
            if (elapsed < dbInterval) return {Kind::defer, dbInterval - elapsed, nullptr};
            return {};
        }
        case Reason::foreground:
            if (!hasSnapshot && (initialRefreshRequested_ || initialInFlight)) {
                return {Kind::skip, 0, "overview_refresh.coalesce.foreground_skipped_initial_inflight"};
            }
            if (secondsSinceRefreshOf(rangesOrAll(ranges), now) < OverviewStore::minForegroundRefreshInterval) {
                return {Kind::skip, 0, "overview_refresh.coalesce.foreground_skipped_recent"};
            }
            return {};
        case Reason::initial:
        case Reason::manual:
            return {};
    }
    return {};
}

double OverviewRefreshPlanner::secondsSinceRefresh(const std::function<Clock::time_point()>& now) const {
    if (!lastRefreshAt_) return std::numeric_limits<double>::infinity();
    return std::chrono::duration<double>(now() - *lastRefreshAt_).count();
}

double OverviewRefreshPlanner::secondsSinceRefreshOf(const RangeSet& asked,
                                                     const std::function<Clock::time_point()>& now) const {
    double since = 0;
    for (const auto range : asked) {
        const auto it = lastRefreshAtByRange_.find(range);
        if (it == lastRefreshAtByRange_.end()) return std::numeric_limits<double>::infinity();
        since = std::max(since, std::chrono::duration<double>(now() - it->second).count());
    }
    return asked.empty() ? secondsSinceRefresh(now) : since;
}

OverviewRefreshIntent OverviewRefreshPlanner::makeIntent(Reason reason, const std::optional<RangeSet>& ranges,
                                                         double enqueuedAt) {
    const auto normalized = normalizedRefreshRanges(reason, ranges);
    const std::uint64_t generation = ++nextGeneration_;  // unsigned: wraps
    // A change notice asks for a follow-up, not for the run in flight to be
    // thrown away: while other jobs write, notices come faster than a run
    // reads, and the follow-up reads what changed after it anyway.
    if (reason != Reason::dbChange) {
        for (const auto range : rangesOrAll(normalized)) latestRequestedGenerationByRange_[range] = generation;
    }
    return OverviewRefreshIntent{generation, reason, normalized, enqueuedAt};
}

bool OverviewRefreshPlanner::isSuperseded(const OverviewRefreshIntent& intent) const {
    return std::any_of(kAllOverviewTimeRanges.begin(), kAllOverviewTimeRanges.end(), [&](auto range) {
        if (intent.ranges && !intent.ranges->contains(range)) return false;
        const auto it = latestRequestedGenerationByRange_.find(range);
        return it != latestRequestedGenerationByRange_.end() && it->second > intent.generation;
    });
}

void OverviewRefreshPlanner::noteRefreshed(const std::optional<RangeSet>& ranges, Clock::time_point at) {
    lastRefreshAt_ = at;
    for (const auto range : rangesOrAll(ranges)) lastRefreshAtByRange_[range] = at;
}

void OverviewRefreshPlanner::markFresh(const std::optional<RangeSet>& refreshed) {
    if (!refreshed) {
        dirtyRanges_.clear();
    } else {
        for (const auto range : *refreshed) dirtyRanges_.erase(range);
    }
}

}  // namespace tarnwick
