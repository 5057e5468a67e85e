#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

// Rows of one input source in the three tables the insight cards are built from.
struct InsightRowCounts {
    std::int64_t wordEvents = 0;
    std::int64_t typingBursts = 0;
    std::int64_t dailyStats = 0;
    bool operator==(const InsightRowCounts&) const = default;
};

// The database reads of the insight feature snapshot builder that go through
// this interface, so that the builder can run against a stand-in. Each call
// blocks on one read and throws the database's errors.
class InsightSnapshotQuerying {
public:
    virtual ~InsightSnapshotQuerying() = default;

    virtual InsightRowCounts fetchInsightRowCounts(const std::string& inputSourceId) = 0;
    // (day key, 90th-percentile WPM of the day's long bursts), ascending by
    // day; only days with at least `minSamples` bursts.
    virtual std::vector<std::pair<std::string, double>> fetchDailyPeakWPM(
        const std::optional<std::string>& inputSourceId, const std::optional<std::string>& fromDay,
        const std::optional<std::string>& toDay, std::int64_t minSamples) = 0;
    // metric key -> value of the stored personal bests of the source.
    virtual std::map<std::string, double> fetchInsightPBMetrics(const std::string& inputSourceId) = 0;
};

}  // namespace tarnwick
