#include "models/queries/PeakWpmQueries.hpp"

#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "diagnostics/CaughtError.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/DatabaseManager.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/QueryRowColumns.hpp"
#include "models/db/KeptReads.hpp"
#include "models/queries/KeptDailyPeaks.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick::peak_wpm_queries {
namespace {

constexpr std::int64_t kPeakDayMs = 86'400'000;
constexpr double kPeakPercentile = 0.9;
constexpr double kBurstWordRateCap = 250.0;
// The daily peaks' read, before its source and day bounds.
constexpr const char* kDailyPeakSelect = "SELECT date, wpm FROM typing_bursts WHERE char_count >= ? AND wpm > 0";

// Appends the optional source and day-key bounds and returns their values in
// the order of their placeholders.
std::vector<std::string> appendPeakFilters(std::string& sql, const std::optional<std::string>& inputSourceId,
                                           const std::optional<std::string>& fromDay,
                                           const std::optional<std::string>& toDay) {
    std::vector<std::string> arguments;
    if (inputSourceId) {
        sql += " AND input_source_id = ?";
        arguments.push_back(*inputSourceId);
    }
    if (fromDay) {
        sql += " AND date >= ?";
        arguments.push_back(*fromDay);
    }
    if (toDay) {
        sql += " AND date <= ?";
        arguments.push_back(*toDay);
    }
    return arguments;
}

Statement preparePeakRead(Connection& reader, std::string sql, const std::optional<std::string>& inputSourceId,
                          const std::optional<std::string>& fromDay, const std::optional<std::string>& toDay,
                          std::string_view order = {}) {
    const auto arguments = appendPeakFilters(sql, inputSourceId, fromDay, toDay);
    sql += order;
    auto statement = reader.prepare(sql);
    int index = 0;
    statement.bind(++index, kPeakMinimumChars);
    for (const auto& argument : arguments) statement.bind(++index, argument);
    return statement;
}

std::optional<std::string> peakDayKeyOf(std::optional<std::chrono::system_clock::time_point> time) {
    if (!time) return std::nullopt;
    return formatDayKey(*time);
}

}  // namespace

std::optional<double> percentile(std::vector<double> values, double p) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const double position = std::trunc(p * static_cast<double>(values.size() - 1));
    const auto last = static_cast<double>(values.size() - 1);
    const auto index = static_cast<std::size_t>(std::clamp(position, 0.0, last));
    return values[index];
}

PeakWPMSample fetchPeakWPMWithSampleCount(
    Connection& reader, const std::optional<std::string>& inputSourceId, const std::optional<std::string>& fromDay,
    const std::optional<std::string>& toDay) {
    auto statement = preparePeakRead(reader, "SELECT wpm FROM typing_bursts WHERE char_count >= ? AND wpm > 0",
                                     inputSourceId, fromDay, toDay);
    std::vector<double> speeds;
    while (statement.step()) speeds.push_back(query_conventions::lenientDouble(statement, 0));
    return {percentile(speeds, kPeakPercentile), static_cast<std::int64_t>(speeds.size())};
}

PeakWPMSample fetchPeakWPMWithSampleCount(DatabaseManager& manager, const std::optional<std::string>& inputSourceId,
                                          std::optional<std::chrono::system_clock::time_point> from,
                                          std::optional<std::chrono::system_clock::time_point> to) {
    const auto fromDay = peakDayKeyOf(from), toDay = peakDayKeyOf(to);
    return manager.scheduledRead("database_manager_peak_wpm.fetch_peak_wpm_with_sample_count",
                                 [inputSourceId, fromDay, toDay](Connection& reader) {
                                     return fetchPeakWPMWithSampleCount(reader, inputSourceId, fromDay, toDay);
                                 });
}

std::optional<double> fetchPeakWPM(DatabaseManager& manager, const std::optional<std::string>& inputSourceId,
                                   std::optional<std::chrono::system_clock::time_point> from,
                                   std::optional<std::chrono::system_clock::time_point> to) {
    return fetchPeakWPMWithSampleCount(manager, inputSourceId, from, to).peak;
}

std::vector<std::pair<std::string, double>> fetchDailyPeakWPM(
    Connection& reader, const std::optional<std::string>& inputSourceId, const std::optional<std::string>& fromDay,
    const std::optional<std::string>& toDay, std::int64_t minSamples) {
    // Day by day in day-key order, so only one day's speeds are held however
    // long the history.
    auto statement = preparePeakRead(reader, kDailyPeakSelect, inputSourceId, fromDay, toDay, " ORDER BY date");
    const QueryRowColumns columns(statement);
    std::vector<std::pair<std::string, double>> peaks;
    std::optional<std::string> day;
    std::vector<double> speeds;
    const auto closeDay = [&] {
        if (day && static_cast<std::int64_t>(speeds.size()) >= std::max<std::int64_t>(minSamples, 1))
            peaks.emplace_back(*day, *percentile(std::move(speeds), kPeakPercentile));
        speeds.clear();
    };
    while (statement.step()) {
        auto date = columns.optionalText(statement, "date");
        const auto wpm = columns.optionalReal(statement, "wpm");
        if (!date || !wpm) continue;
        if (date != day) {
            closeDay();
            day = std::move(date);
        }
        speeds.push_back(*wpm);
    }
    closeDay();
    return peaks;
}

namespace {

using Peaks = std::vector<std::pair<std::string, double>>;

// A record to store for the next launch, and the revision it holds at.
struct Keep {
    std::string text;
    std::string revision;
};

// A record's settings key on the database of the pool with `poolSerial`.
using StoredKey = std::pair<std::uint64_t, std::string>;

// The revision at which this process last found or stored each record
// current. A rewrite in place (the one-time fills') raises the revision but
// leaves the bursts the copy in memory follows: the next read stores the
// record again, where otherwise the next launch would read every burst.
class StoredRevisions {
public:
    static StoredRevisions& shared() {
        static auto& revisions = *new StoredRevisions;
        return revisions;
    }
    bool holds(const StoredKey& key, const std::string& revision) {
        std::lock_guard lock(mutex_);
        const auto found = byKey_.find(key);
        return found != byKey_.end() && found->second == revision;
    }
    void note(const StoredKey& key, std::string revision) {
        std::lock_guard lock(mutex_);
        byKey_.insert_or_assign(key, std::move(revision));
    }

private:
    std::mutex mutex_;
    std::map<StoredKey, std::string> byKey_;
};

// The whole history's days: from the record kept in the settings while it
// holds, with only the days of the bursts stored since read again; otherwise
// every burst. `keep` receives the record to keep when the kept one is
// missing or stale, or when more than the newest day was read again: while
// the user types, only today's days are read, and the record is not
// rewritten for each burst.
Peaks readWholeHistory(Connection& db, const std::optional<std::string>& inputSourceId, std::int64_t minSamples,
                       std::optional<Keep>* keep) {
    const auto marks = kept_daily_peaks::marksOf(db);
    const auto key = kept_daily_peaks::key(inputSourceId, minSamples);
    const auto text = fetchSettingValue(db, key);
    if (const auto record = text ? kept_daily_peaks::decode(*text) : std::nullopt) {
        std::optional<std::string> firstDayRead;
        const auto readFrom = [&](const std::string& day) {
            return fetchDailyPeakWPM(db, inputSourceId, day, std::nullopt, minSamples);
        };
        if (auto peaks = kept_daily_peaks::grown(db, *record, marks, inputSourceId, readFrom, firstDayRead)) {
            PerformanceTelemetry::increment("daily_peaks.kept_history");
            if (const auto* pool = DatabaseManager::currentOperationPool())
                StoredRevisions::shared().note({pool->serial(), key}, marks.revision);
            const bool olderDaysRead = firstDayRead && !peaks->empty() && *firstDayRead < peaks->back().first;
            if (keep && olderDaysRead) *keep = Keep{kept_daily_peaks::encode({marks, *peaks}), marks.revision};
            return std::move(*peaks);
        }
    }
    auto peaks = fetchDailyPeakWPM(db, inputSourceId, std::nullopt, std::nullopt, minSamples);
    if (keep) *keep = Keep{kept_daily_peaks::encode({marks, peaks}), marks.revision};
    return peaks;
}

// Whether a span from `fromDay` on reaches back to the source's first burst.
bool reachesFirstDay(Connection& db, const std::optional<std::string>& inputSourceId,
                     const std::optional<std::string>& fromDay) {
    if (!fromDay) return true;
    const auto first = inputSourceId ? db.fetchOne<std::optional<std::string>>(
                                           "SELECT MIN(date) FROM typing_bursts WHERE input_source_id = ?",
                                           *inputSourceId)
                                     : db.fetchOne<std::optional<std::string>>("SELECT MIN(date) FROM typing_bursts");
    return !first || !*first || *fromDay <= **first;
}

Peaks fetchKeptDailyPeakWPM(Connection& reader, const std::optional<std::string>& inputSourceId,
                            const std::optional<std::string>& fromDay, const std::optional<std::string>& toDay,
                            std::int64_t minSamples, std::optional<Keep>* keep) {
    // Source, minimum bursts, first and last day: the whole history's days have no bounds.
    using Key = std::tuple<std::optional<std::string>, std::int64_t, std::optional<std::string>,
                           std::optional<std::string>>;
    static auto& kept = *new KeptReads<Key, Peaks>({std::string(kDailyPeakSelect) + " AND input_source_id = ?"},
                                                  {"typing_bursts"}, 8);
    auto* pool = DatabaseManager::currentOperationPool();
    // Outside a scheduled read: only the span's own days.
    if (!pool) return fetchDailyPeakWPM(reader, inputSourceId, fromDay, toDay, minSamples);
    const auto cut = [&](Peaks peaks) {
        // A day's peak is of its own bursts alone: a span of days reads as the history's days within it.
        std::erase_if(peaks, [&](const auto& day) {
            return (fromDay && day.first < *fromDay) || (toDay && day.first > *toDay);
        });
        return peaks;
    };
    // Taken before the reader reads anything: what it reads next follows them.
    const auto before = kept.countsIn(*pool, reader);
    const Key whole{inputSourceId, minSamples, std::nullopt, std::nullopt};
    if (auto peaks = before ? kept.kept(*pool, whole) : std::nullopt) {
        // The stored record gone stale behind the copy in memory: read again, to store it.
        const StoredKey stored{pool->serial(), kept_daily_peaks::key(inputSourceId, minSamples)};
        if (!keep || StoredRevisions::shared().holds(stored, overview_projection_revision::fetchWithBuild(reader))) {
            return cut(std::move(*peaks));
        }
        return cut(readWholeHistory(reader, inputSourceId, minSamples, keep));
    }
    if (reachesFirstDay(reader, inputSourceId, fromDay)) {
        return cut(kept.readAt(before, *pool, reader, whole, [&](Connection& db) {
            return readWholeHistory(db, inputSourceId, minSamples, keep);
        }));
    }
    // A shorter span asked for before the whole history reads its own days: the trends' week at launch
    // need not read five years of bursts.
    return kept.readAt(before, *pool, reader, Key{inputSourceId, minSamples, fromDay, toDay}, [&](Connection& db) {
        return fetchDailyPeakWPM(db, inputSourceId, fromDay, toDay, minSamples);
    });
}

}  // namespace

std::vector<std::pair<std::string, double>> fetchKeptDailyPeakWPM(
    Connection& reader, const std::optional<std::string>& inputSourceId, const std::optional<std::string>& fromDay,
    const std::optional<std::string>& toDay, std::int64_t minSamples) {
    return fetchKeptDailyPeakWPM(reader, inputSourceId, fromDay, toDay, minSamples, nullptr);
}

std::vector<std::pair<std::string, double>> fetchDailyPeakWPM(DatabaseManager& manager,
                                                              const std::optional<std::string>& inputSourceId,
                                                              const std::optional<std::string>& fromDay,
                                                              const std::optional<std::string>& toDay,
                                                              std::int64_t minSamples) {
    std::optional<Keep> keep;
    std::uint64_t poolSerial = 0;
    auto peaks = manager.scheduledRead("database_manager_peak_wpm.fetch_daily_peak_wpm", [&](Connection& reader) {
        keep.reset();
        if (const auto* pool = DatabaseManager::currentOperationPool()) poolSerial = pool->serial();
        return fetchKeptDailyPeakWPM(reader, inputSourceId, fromDay, toDay, minSamples, &keep);
    });
    if (keep) {
        // Kept for the next launch unless the writer is busy (the history's
        // fills may hold it for seconds): this read never waits for it.
        try {
            const auto key = kept_daily_peaks::key(inputSourceId, minSamples);
            if (manager.requireWriter()->writeIfFree([&](Connection& db) { saveSettingValue(db, key, keep->text); }))
                StoredRevisions::shared().note({poolSerial, key}, keep->revision);
        } catch (const std::exception& error) {
            logCaughtError("peak_wpm_queries.keep_daily_peaks", error);
        }
    }
    return peaks;
}

BurstPeakSummaries fetchBurstPeakSummaries(DatabaseManager& manager, AppLogName label, const BurstPeakRequest& request,
                                           DatabaseQueryIntent intent) {
    const auto& query = manager.burstPeakSummaryQuery();
    return manager.scheduledRead(
        label,
        [&](Connection& reader) {
            const auto summary = [&](const std::string& start, const std::string& end) {
                if (!query) return std::optional<BurstPeakSummary>();
                try {
                    return query(reader, start, end, request.inputSourceID);
                } catch (const std::exception& error) {
                    logCaughtError("database_manager.burst_peak_summary", error);
                    return std::optional<BurstPeakSummary>();  // one period's failure never fails the read
                }
            };
            BurstPeakSummaries summaries;
            summaries.today = summary(request.todayStartDayKey, request.todayEndDayKey);
            if (request.includeYesterday) {
                summaries.yesterday = summary(request.yesterdayStartDayKey, request.yesterdayEndDayKey);
            }
            if (request.includeWeek) summaries.week = summary(request.weekStartDayKey, request.todayEndDayKey);
            if (request.includeMonth) summaries.month = summary(request.monthStartDayKey, request.todayEndDayKey);
            if (request.includeAllTime) {
                summaries.allTime = summary(request.allTimeStartDayKey, request.todayEndDayKey);
            }
            return summaries;
        },
        intent);
}

std::int64_t currentUtcOffsetSeconds(std::int64_t nowMs) {
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t rawOffset = 0, dstOffset = 0;
    zone->getOffset(static_cast<UDate>(nowMs), false, rawOffset, dstOffset, status);
    if (U_FAILURE(status)) return 0;
    return (static_cast<std::int64_t>(rawOffset) + dstOffset) / 1000;
}

std::map<int, double> fetchHourlyPeakWPM(Connection& reader,
                                         const std::optional<std::string>& inputSourceId,
                                         std::int64_t days, std::int64_t minSamples,
                                         std::int64_t nowMs, std::int64_t utcOffsetSeconds) {
    std::string sql =
        "SELECT CAST(((start_ts / 1000) + ?) / 3600 % 24 AS INTEGER) AS hour, wpm FROM typing_bursts "
        "WHERE char_count >= ? AND wpm > 0 AND start_ts > ?";
    if (inputSourceId) sql += " AND input_source_id = ?";
    auto statement = reader.prepare(sql);
    statement.bindAll(utcOffsetSeconds, kPeakMinimumChars, nowMs - days * kPeakDayMs);
    if (inputSourceId) statement.bind(4, *inputSourceId);
    const QueryRowColumns columns(statement);
    std::map<int, std::vector<double>> speedsByHour;
    while (statement.step()) {
        const auto hour = columns.optionalInteger(statement, "hour");
        const auto wpm = columns.optionalReal(statement, "wpm");
        if (hour && wpm) speedsByHour[static_cast<int>(*hour)].push_back(*wpm);
    }
    std::map<int, double> peaks;
    for (auto& [hour, speeds] : speedsByHour) {
        if (static_cast<std::int64_t>(speeds.size()) < minSamples) continue;
        peaks[hour] = *percentile(std::move(speeds), kPeakPercentile);
    }
    return peaks;
}

std::map<int, double> fetchHourlyPeakWPM(DatabaseManager& manager, const std::optional<std::string>& inputSourceId,
                                         std::int64_t days, std::int64_t minSamples) {
    const std::int64_t nowMs = currentTimeMs();
    const std::int64_t offset = currentUtcOffsetSeconds(nowMs);
    return manager.scheduledRead("database_manager_peak_wpm.fetch_hourly_peak_wpm",
                                 [inputSourceId, days, minSamples, nowMs, offset](Connection& reader) {
                                     return fetchHourlyPeakWPM(reader, inputSourceId, days, minSamples, nowMs, offset);
                                 });
}

std::optional<BurstPeakSummary> fetchBurstPeakSummary(
    Connection& reader, const std::string& startDayKey, const std::string& endDayKey,
    const std::optional<std::string>& inputSourceId) {
    std::string sql =
        "SELECT COUNT(*) AS count,\n"
        "       MAX(CASE WHEN duration_ms >= 15000 AND words > 0\n"
        "                THEN MIN(words / (duration_ms / 60000.0), ?) END) AS max_wpm\n"
        "FROM (\n"
        "  SELECT tb.end_ts - tb.start_ts AS duration_ms,\n"
        "         (SELECT COUNT(*) FROM word_events we\n"
        "          WHERE we.input_source_id = tb.input_source_id\n"
        "            AND we.timestamp >= tb.start_ts AND we.timestamp <= tb.end_ts\n"
        "            AND " +
        query_conventions::passiveWordEventPredicate("we") +
        ") AS words\n"
        "  FROM typing_bursts tb\n"
        "  WHERE tb.date >= ? AND tb.date <= ?";
    if (inputSourceId) sql += " AND tb.input_source_id = ?";
    sql += "\n)";
    auto statement = reader.prepare(sql);
    statement.bindAll(kBurstWordRateCap, startDayKey, endDayKey);
    if (inputSourceId) statement.bind(4, *inputSourceId);
    if (!statement.step()) return std::nullopt;
    const QueryRowColumns columns(statement);
    const auto count = columns.optionalInteger(statement, "count");
    const auto maxWpm = columns.optionalReal(statement, "max_wpm");
    if (!count || *count <= 0 || !maxWpm) return std::nullopt;
    return BurstPeakSummary{std::min(*maxWpm, kBurstWordRateCap), *count};
}

}  // namespace tarnwick::peak_wpm_queries
