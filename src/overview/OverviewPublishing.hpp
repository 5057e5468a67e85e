#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>

#include "overview/OverviewData.hpp"
#include "overview/OverviewStore.hpp"

namespace tarnwick {

// Publishing a build into the overview store's `snapshot`: what of the
// published figures a new build keeps, and the start-up figures of the first
// publish.

// `OverviewStore::mergeForPublish`.
OverviewStore::PublishMerge mergeOverviewForPublish(const std::optional<OverviewSnapshot>& published,
                                                    const OverviewSnapshot& incoming,
                                                    OverviewStore::RefreshReason reason,
                                                    const std::optional<std::set<OverviewTimeRange>>& refreshedRanges);

// The snapshot a publish of `incoming` from `source` puts on screen over
// `published`: the merge, with the ranges whose WPM it kept logged and those
// it kept out of scope counted.
OverviewSnapshot prepareOverviewForPublish(const std::optional<OverviewSnapshot>& published,
                                           const OverviewSnapshot& incoming, OverviewStore::RefreshReason reason,
                                           std::string_view source,
                                           const std::optional<std::set<OverviewTimeRange>>& refreshedRanges);

// The start-up figures: how long the first figures took to show from the
// store's first start, how long their read took and how old they were. Sent
// once, for the first publish onto an empty screen.
class OverviewStartupMetrics {
public:
    using Clock = OverviewStore::Clock;

    // Starts the clock at `now` unless it runs already.
    void startClock(Clock::time_point now);
    // Sends the figures of a publish of `published` (what is on screen now)
    // unless they were sent, the clock never started or the screen showed
    // figures before (`hadPublishedSnapshot`). `now` is read only to send them.
    void sendIfFirst(OverviewStore::RefreshReason reason, bool hadPublishedSnapshot, double hydrationMs,
                     const std::optional<OverviewSnapshot>& published, const std::function<Clock::time_point()>& now);

private:
    std::optional<double> firstValueAnchor_;  // absolute seconds of the first start
    bool sent_ = false;
};

}  // namespace tarnwick
