#include "models/queries/StageSignalsQueries.hpp"

#include "models/db/Connection.hpp"
#include "models/queries/QueryConventions.hpp"

namespace tarnwick::stage_signals_queries {

namespace {

std::vector<FlightSums> readFlightSums(Statement& statement) {
    std::vector<FlightSums> rows;
    while (statement.step()) {
        rows.push_back({statement.column<std::optional<double>>(0), statement.column<std::optional<double>>(1),
                        statement.column<std::optional<double>>(2)});
    }
    return rows;
}

}  // namespace

void forEachClosedSessionInWindow(Connection& db, std::int64_t windowStartMs, std::int64_t asOfMs,
                                  std::int64_t minimumWords, const std::function<void(FocusSession&&)>& visit) {
    auto statement = db.prepare(
        "SELECT * FROM focus_sessions\n"
        "WHERE end_time IS NOT NULL AND end_time <= ? AND start_time >= ? AND total_words >= ?\n"
        "ORDER BY end_time DESC");
    statement.bindAll(asOfMs, windowStartMs, minimumWords);
    const auto indexes = RecordMapping<FocusSession>::columnIndexes(statement);
    while (statement.step()) visit(RecordMapping<FocusSession>::decode(statement, indexes));
}

std::optional<WordCounts> passiveWordCounts(Connection& db, std::int64_t fromMs, std::int64_t toMs) {
    auto statement = db.prepare(
        "SELECT COUNT(*) as total, SUM(CASE WHEN was_corrected = 0 THEN 1 ELSE 0 END) as correct\n"
        "FROM word_events\nWHERE timestamp >= ? AND timestamp <= ?\nAND " +
        query_conventions::passiveWordEventPredicate());
    statement.bindAll(fromMs, toMs);
    if (!statement.step() || statement.isNull(0) || statement.isNull(1)) return std::nullopt;
    return WordCounts{statement.columnInt64(0), statement.columnInt64(1)};
}

std::vector<FlightSums> dailyPairFlightSums(Connection& db, const std::string& firstDay, const std::string& lastDay) {
    auto daily = db.prepare(
        "SELECT SUM(sum_flight_ms), SUM(sum_squared_flight_ms), SUM(flight_count)\n"
        "FROM letter_transitions_daily\nWHERE date >= ? AND date <= ?\n"
        "GROUP BY from_char, to_char, input_source_id\nHAVING SUM(flight_count) >= 5");
    daily.bindAll(firstDay, lastDay);
    return readFlightSums(daily);
}

std::vector<FlightSums> pairFlightSums(Connection& db, std::int64_t minimumFlights) {
    auto allTime = db.prepare(
        "SELECT sum_flight_ms, sum_squared_flight_ms, flight_count FROM letter_transitions\nWHERE flight_count >= ?");
    allTime.bindAll(minimumFlights);
    return readFlightSums(allTime);
}

void forEachPairFlight(Connection& db, std::int64_t minimumFlights,
                       const std::function<void(const PairFlight&)>& visit) {
    auto statement = db.prepare("SELECT sum_flight_ms, flight_count FROM letter_transitions\nWHERE flight_count >= ?");
    statement.bindAll(minimumFlights);
    while (statement.step())
        visit({statement.column<std::optional<double>>(0), statement.column<std::optional<double>>(1)});
}

std::vector<BurstSpeed> burstsOverlapping(Connection& db, std::int64_t spanStartMs, std::int64_t spanEndMs,
                                          std::int64_t minimumChars) {
    auto statement = db.prepare(
        "SELECT start_ts, end_ts, wpm FROM typing_bursts\n"
        "WHERE end_ts >= ? AND start_ts <= ? AND char_count >= ? AND wpm > 0\nORDER BY start_ts");
    statement.bindAll(spanStartMs, spanEndMs, minimumChars);
    std::vector<BurstSpeed> bursts;
    while (statement.step()) {
        bursts.push_back({statement.columnInt64(0), statement.columnInt64(1), statement.columnDouble(2)});
    }
    return bursts;
}

std::vector<std::int64_t> passiveWordTimes(Connection& db, std::int64_t fromMs, std::int64_t toMs, int limit) {
    auto statement = db.prepare("SELECT timestamp FROM word_events\nWHERE timestamp >= ? AND timestamp <= ?\nAND " +
                                query_conventions::passiveWordEventPredicate() + "\nORDER BY timestamp ASC\nLIMIT ?");
    statement.bindAll(fromMs, toMs, limit);
    std::vector<std::int64_t> stamps;
    while (statement.step()) stamps.push_back(statement.columnInt64(0));
    return stamps;
}

}  // namespace tarnwick::stage_signals_queries
