#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vocabulary/LocalDayWindow.hpp"

namespace tarnwick {

class DatabaseManager;

// Keeps the insight tables of one input source current: words per day and
// application, per day and word-length bucket, and the four personal bests.
// Holds no state between runs; runs for different sources may overlap.
class InsightAggregateEngine {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using NowProvider = std::function<TimePoint()>;

    struct RunResult {
        std::vector<std::string> dayKeys;  // recomputed, ascending
        std::int64_t appRowsWritten = 0;
        std::int64_t wordLengthRowsWritten = 0;
        std::int64_t personalBestsWritten = 0;
        bool operator==(const RunResult&) const = default;
    };

    // `db` must outlive the engine.
    explicit InsightAggregateEngine(DatabaseManager& db, NowProvider nowProvider = &std::chrono::system_clock::now)
        : db_(&db), nowProvider_(std::move(nowProvider)) {}

    // Recomputes the days typing since `sinceMs` touched, plus the watermark's
    // day and today (every day with typing when `sinceMs` is absent), then the
    // personal bests. Throws the first database error: days already written
    // stay, later days and the personal bests are untouched. An empty source
    // id reads and writes nothing.
    RunResult run(const std::string& inputSourceId, std::optional<std::int64_t> sinceMs) const;

    // The local day of a "yyyy-MM-dd" key, to the next local midnight; the
    // overview's day rows use the same window.
    static std::optional<LocalDayWindow> localDayWindow(std::string_view dayKey) {
        return tarnwick::localDayWindow(dayKey);
    }
    // (start, end) of the key's day in milliseconds; (0, 0) when it does not parse.
    static std::pair<std::int64_t, std::int64_t> dayBoundsMs(std::string_view dayKey);

private:
    std::vector<std::string> candidateDays(const std::string& inputSourceId, std::optional<std::int64_t> sinceMs,
                                           std::int64_t nowMs) const;
    // Replaces the day's application and bucket rows; returns how many of each were written.
    std::pair<std::int64_t, std::int64_t> recomputeDay(const std::string& inputSourceId,
                                                       const std::string& dayKey) const;
    std::int64_t recomputePersonalBests(const std::string& inputSourceId, std::int64_t nowMs) const;

    DatabaseManager* db_;      // reads and writes
    NowProvider nowProvider_;  // the clock
};

}  // namespace tarnwick
