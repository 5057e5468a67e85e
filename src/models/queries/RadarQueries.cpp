#include "models/queries/RadarQueries.hpp"

#include <cmath>

#include "models/DatabaseManager.hpp"
#include "models/QueryRowColumns.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick::radar_queries {
namespace {

constexpr std::int64_t kEnergyDayMs = 86'400'000;
constexpr double kSlowEnergyMapMs = 120.0;
// Words whose duration is plausible for timing: 50 ms to 5 s.
constexpr const char* kTimedWord = "duration_ms BETWEEN 50 AND 5000";

// Over `word_events`, or over `word_event_hourly_words` (the same passive
// words of each source, with their lengths) once that is filled.
std::string hourlyEnergySql(bool withSource, bool summarized) {
    const std::string timed = kTimedWord;
    const std::string length = summarized ? "word_length" : "LENGTH(final_word)";
    const std::string perChar = "(CAST(duration_ms AS REAL) / " + length + ")";
    const std::string timedWithLength = timed + " AND " + length + " > 0";
    const std::string from =
        summarized ? "word_event_hourly_words"
                   : (withSource ? "word_events INDEXED BY idx_word_events_energy_map_cover" : "word_events");
    const std::string where = summarized ? "input_source_id = ? AND timestamp > ?"
                                         : "timestamp > ?\n  AND " + query_conventions::passiveWordEventPredicate() +
                                               (withSource ? " AND input_source_id = ?" : "");
    return "SELECT CAST(((timestamp / 1000) + ?) / 3600 % 24 AS INTEGER) AS hour,\n"
           "       AVG(CASE WHEN was_corrected = 0 THEN 1.0 ELSE 0.0 END) AS accuracy,\n"
           "       COUNT(*) AS sample_count,\n"
           "       COALESCE((SUM(CASE WHEN " + timed + " THEN " + length + " END) / 5.0)\n"
           "                / NULLIF(SUM(CASE WHEN " + timed + " THEN duration_ms END) / 60000.0, 0), 0.0)\n"
           "         AS avg_wpm,\n"
           "       COUNT(*) AS word_count,\n"
           "       AVG(CASE WHEN " + timedWithLength + " THEN " + perChar + " END) AS avg_ms_per_char,\n"
           "       AVG(CASE WHEN " + timedWithLength + " THEN " + perChar + " * " + perChar + " END)\n"
           "         AS avg_ms_per_char_sq\n"
           "FROM " + from + "\nWHERE " + where +
           "\nGROUP BY hour\nHAVING COUNT(*) >= 5\nORDER BY hour";
}

}  // namespace

std::vector<HourlyEnergyRow> fetchHourlyEnergyMap(
    Connection& reader, std::int64_t days, const std::optional<std::string>& inputSourceId, std::int64_t nowMs,
    std::int64_t utcOffsetSeconds) {
    const double started = MonotonicClock::nowSeconds();
    const bool summarized = inputSourceId && word_event_summaries::ready(reader);
    auto statement = reader.prepare(hourlyEnergySql(inputSourceId.has_value(), summarized));
    if (summarized) {
        statement.bindAll(utcOffsetSeconds, *inputSourceId, nowMs - days * kEnergyDayMs);
    } else {
        statement.bindAll(utcOffsetSeconds, nowMs - days * kEnergyDayMs);
        if (inputSourceId) statement.bind(3, *inputSourceId);
    }
    const QueryRowColumns columns(statement);
    std::vector<HourlyEnergyRow> rows;
    while (statement.step()) {
        HourlyEnergyRow row;
        row.hour = static_cast<int>(columns.integer(statement, "hour"));
        row.accuracy = columns.real(statement, "accuracy");
        row.sampleCount = columns.integer(statement, "sample_count");
        row.wpm = columns.real(statement, "avg_wpm");
        row.wordCount = columns.integer(statement, "word_count");
        const double mean = columns.real(statement, "avg_ms_per_char");
        const double meanSquare = columns.real(statement, "avg_ms_per_char_sq");
        row.rhythmCV = mean > 0 ? std::sqrt(std::max(0.0, meanSquare - mean * mean)) / mean : 0.0;
        rows.push_back(row);
    }
    if (const double totalMs = (MonotonicClock::nowSeconds() - started) * 1000.0; totalMs >= kSlowEnergyMapMs) {
        AppLog::info(AppLog::EventID::databaseQueriesHourlyAccuracyQuerySlowTotalMs,
                     {AppLog::Field::integer(AppLog::FieldKey::totalMilliseconds, std::int64_t(totalMs))});
    }
    return rows;
}

std::vector<HourlyEnergyRow> fetchHourlyEnergyMap(
    Connection& reader, std::int64_t days, const std::optional<std::string>& inputSourceId) {
    const std::int64_t nowMs = currentTimeMs();
    return fetchHourlyEnergyMap(reader, days, inputSourceId, nowMs, peak_wpm_queries::currentUtcOffsetSeconds(nowMs));
}

std::vector<HourlyEnergyRow> fetchHourlyEnergyMap(DatabaseManager& manager, std::int64_t days,
                                                  const std::optional<std::string>& inputSourceId) {
    return manager.scheduledRead(
        "database_manager_radar.fetch_hourly_energy_map",
        [days, inputSourceId](Connection& reader) { return fetchHourlyEnergyMap(reader, days, inputSourceId); });
}

}  // namespace tarnwick::radar_queries
