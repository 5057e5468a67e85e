#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "vocabulary/TimeRange.hpp"

namespace tarnwick {

class DatabaseManager;

// A day's speed is read from this many long bursts (40 characters and more).
inline constexpr std::int64_t kTrendMinimumBurstsPerDay = 5;
// What the speed chart says until a day of the range has them.
inline constexpr const char* kTrendWpmWaitingText = "A day's speed shows from 5 long bursts";

// 7, 30, 90 or 3650 ("All" reads the last ten years only).
int dayCount(TimeRange range);

struct ChartPoint {
    std::int64_t id = 0;  // position in its series, from 0
    std::string date;     // "MM-dd"
    double val = 0;
    bool operator==(const ChartPoint&) const = default;
};

// The four series of one range for one keyboard layout. An empty snapshot
// has no points, `hasData` false and `loadedAt` the distant past.
struct TrendRangeSnapshot {
    TimeRange range = TimeRange::sevenDays;
    std::vector<ChartPoint> accData;         // keystroke accuracy, %
    std::vector<ChartPoint> wpmData;         // the day's 90th-percentile burst speed
    std::vector<ChartPoint> correctionData;  // backspaces per 100 keystrokes
    std::vector<ChartPoint> streakData;      // the day's longest error-free streak, words
    bool hasData = false;
    std::chrono::system_clock::time_point loadedAt = std::chrono::system_clock::time_point::min();

    static TrendRangeSnapshot empty(TimeRange range) {
        TrendRangeSnapshot snapshot;
        snapshot.range = range;
        return snapshot;
    }
};

// Reads the daily statistics and the daily burst speed of `layoutID` over the
// range ending `now` (day keys in the local zone, both ends included) and
// builds the snapshot; one point per recorded day, no gap filling. Blocks on
// the database's read queue; its read errors are thrown unchanged. A stop
// request seen before, between or after the two reads throws
// `CancellationError`.
TrendRangeSnapshot loadTrendSnapshot(DatabaseManager& db, TimeRange range, const std::string& layoutID,
                                     std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
                                     std::stop_token stop = {});

}  // namespace tarnwick
