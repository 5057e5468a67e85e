#include "trends/TrendSeries.hpp"

#include <algorithm>

#include "models/DatabaseManager.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "shared/CancellationError.hpp"
#include "shared/Formatters.hpp"

namespace tarnwick {

namespace {

std::string chartDayLabel(const std::string& dayKey) {
    return dayKey.size() < 5 ? dayKey : dayKey.substr(dayKey.size() - 5);
}

double keystrokeAccuracy(const DailyStat& row) {
    if (!row.totalKeystrokes || !row.correctionKeystrokes || *row.totalKeystrokes < 1) return 0;
    const auto kept = std::max<std::int64_t>(*row.totalKeystrokes - *row.correctionKeystrokes, 0);
    return static_cast<double>(kept) / static_cast<double>(*row.totalKeystrokes) * 100;
}

double correctionRate(const DailyStat& row) {
    if (!row.totalKeystrokes || !row.backspaceCount || *row.totalKeystrokes < 1) return 0;
    return static_cast<double>(*row.backspaceCount) / static_cast<double>(*row.totalKeystrokes) * 100;
}

void throwIfTrendLoadStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

}  // namespace

int dayCount(TimeRange range) {
    switch (range) {
        case TimeRange::sevenDays: return 7;
        case TimeRange::thirtyDays: return 30;
        case TimeRange::ninetyDays: return 90;
        case TimeRange::all: return 3650;
    }
    return 7;
}

TrendRangeSnapshot loadTrendSnapshot(DatabaseManager& db, TimeRange range, const std::string& layoutID,
                                     std::chrono::system_clock::time_point now, std::stop_token stop) {
    throwIfTrendLoadStopped(stop);
    const auto window = trailingDateRange(dayCount(range), now);
    const auto start = window ? window->start : now - std::chrono::hours(24) * dayCount(range);
    const auto rows = diagnosis_history_queries::fetchDailyStats(db, start, now, layoutID);
    throwIfTrendLoadStopped(stop);
    if (rows.empty()) return TrendRangeSnapshot::empty(range);

    const auto speeds = peak_wpm_queries::fetchDailyPeakWPM(db, layoutID, formatDayKey(start), formatDayKey(now),
                                                            kTrendMinimumBurstsPerDay);
    throwIfTrendLoadStopped(stop);

    auto snapshot = TrendRangeSnapshot::empty(range);
    snapshot.accData.reserve(rows.size());
    snapshot.correctionData.reserve(rows.size());
    snapshot.streakData.reserve(rows.size());
    std::int64_t index = 0;
    for (const auto& row : rows) {
        const auto label = chartDayLabel(row.date);
        snapshot.accData.push_back({index, label, keystrokeAccuracy(row)});
        snapshot.correctionData.push_back({index, label, correctionRate(row)});
        snapshot.streakData.push_back({index, label, static_cast<double>(row.longestStreak.value_or(0))});
        ++index;
    }
    index = 0;
    for (const auto& [day, wpm] : speeds) snapshot.wpmData.push_back({index++, chartDayLabel(day), wpm});
    snapshot.hasData = true;
    snapshot.loadedAt = std::chrono::system_clock::now();
    return snapshot;
}

}  // namespace tarnwick
