#include "models/queries/FocusSessionReadQueries.hpp"

#include <algorithm>
#include <set>

#include "models/QueryRowColumns.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::focus_session_read_queries {

namespace {

// A pair's pathology class as a hand class: none when NULL or empty.
std::optional<std::string> handClassOf(const Statement& row, int column) {
    auto text = row.column<std::optional<std::string>>(column);
    if (text && text->empty()) return std::nullopt;
    return text;
}

}  // namespace

std::vector<RadarFocusSessionQueries::StaminaBurstRow> fetchStaminaBurstRows(std::int64_t fromMs, std::int64_t toMs,
                                                                             Connection& db) {
    auto statement = db.prepare(
        "SELECT fs.id AS sid, fs.start_time AS sts, b.wpm AS wpm, b.start_ts AS bts "
        "FROM focus_sessions fs JOIN typing_bursts b ON b.start_ts >= fs.start_time AND b.start_ts <= fs.end_time "
        "WHERE fs.end_time IS NOT NULL AND fs.start_time >= ? AND fs.start_time <= ? AND b.wpm > 0 "
        "ORDER BY fs.id ASC, b.start_ts ASC");
    statement.bindAll(fromMs, toMs);
    const QueryRowColumns columns(statement);
    std::vector<RadarFocusSessionQueries::StaminaBurstRow> rows;
    while (statement.step()) rows.push_back(RadarFocusSessionQueries::StaminaBurstRow::decode(columns, statement));
    return rows;
}

std::optional<double> fetchBurstP90WPM(std::int64_t fromMs, std::int64_t toMs, Connection& db) {
    const auto speeds = db.fetchColumn<double>(
        "SELECT wpm FROM typing_bursts WHERE char_count >= ? AND wpm > 0 AND end_ts > ? AND start_ts <= ?",
        peak_wpm_queries::kPeakMinimumChars, fromMs, toMs);
    return peak_wpm_queries::percentile(speeds, 0.9);
}

std::vector<WordEvent> fetchPassiveWordEvents(std::int64_t fromMs, std::int64_t toMs, Connection& db) {
    return fetchRecords<WordEvent>(db,
                                   "SELECT * FROM word_events WHERE timestamp >= ? AND timestamp <= ? AND " +
                                       query_conventions::passiveWordEventPredicate() + " ORDER BY timestamp ASC",
                                   fromMs, toMs);
}

std::vector<PeerFlightRow> fetchPeerFlightRows(
    const std::string& inputSourceId, const std::optional<std::string>& pathologyClass, std::int64_t limit,
    Connection& db) {
    const bool byClass = pathologyClass && !pathologyClass->empty();
    auto statement = db.prepare(
        std::string("SELECT from_char, to_char, pathology_class, ema_flight_ms, mastery_score FROM letter_transitions "
                    "WHERE input_source_id = ? AND total_count > 0 AND ema_flight_ms IS NOT NULL "
                    "AND mastery_score IS NOT NULL AND mastery_score > 0") +
        (byClass ? " AND pathology_class = ?" : "") +
        " ORDER BY mastery_score DESC, from_char ASC, to_char ASC LIMIT ?");
    int index = 1;
    statement.bind(index++, inputSourceId);
    if (byClass) statement.bind(index++, *pathologyClass);
    statement.bind(index, std::max<std::int64_t>(limit, 1));
    std::vector<PeerFlightRow> rows;
    while (statement.step()) {
        rows.push_back({statement.column<std::string>(0), statement.column<std::string>(1), handClassOf(statement, 2),
                        query_conventions::lenientDouble(statement, 3),
                        query_conventions::lenientDouble(statement, 4)});
    }
    return rows;
}

std::optional<double> peerFlightReference(const std::vector<PeerFlightRow>& rows,
                                          const std::optional<std::string>& handClass, std::int64_t minimumCount) {
    std::vector<PeerFlightRow> kept;
    for (const auto& row : rows) {
        if (!handClass || row.handClass == handClass) kept.push_back(row);
    }
    std::sort(kept.begin(), kept.end(), [](const PeerFlightRow& a, const PeerFlightRow& b) {
        if (a.masteryScore != b.masteryScore) return a.masteryScore > b.masteryScore;
        if (a.fromChar != b.fromChar) return a.fromChar < b.fromChar;
        if (a.toChar != b.toChar) return a.toChar < b.toChar;
        return a.emaFlightMs < b.emaFlightMs;
    });
    const auto n = static_cast<std::int64_t>(kept.size());
    if (n == 0 || (minimumCount >= 1 && n < minimumCount)) return std::nullopt;
    const std::int64_t k = std::clamp<std::int64_t>((n + 9) / 10, 1, n);  // a tenth, rounded up
    std::vector<double> flights;
    for (std::int64_t i = 0; i < k; ++i) flights.push_back(kept[static_cast<std::size_t>(i)].emaFlightMs);
    return median(std::move(flights));
}

std::vector<LetterTransition> fetchWatchlistCandidateTransitions(const std::string& inputSourceId, Connection& db) {
    return fetchRecords<LetterTransition>(db,
                                          "SELECT * FROM letter_transitions WHERE input_source_id = ? "
                                          "AND total_count >= 30 AND error_rate >= 0.05 "
                                          "ORDER BY error_rate DESC LIMIT 20",
                                          inputSourceId);
}

std::optional<double> median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n % 2 == 1) return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

ProjectedLiftPeerFlightSnapshot fetchProjectedLiftPeerFlightSnapshot(
    const std::string& inputSourceId, Connection& db) {
    auto statement = db.prepare(
        "SELECT from_char, to_char, error_count, total_count, ema_flight_ms, pathology_class, mastery_score "
        "FROM letter_transitions WHERE input_source_id = ? AND total_count > 0");
    statement.bindAll(inputSourceId);
    ProjectedLiftPeerFlightSnapshot snapshot;
    std::vector<PeerFlightRow> peers;
    std::set<std::string> handClasses;
    while (statement.step()) {
        const auto fromChar = statement.column<std::string>(0);
        const auto toChar = statement.column<std::string>(1);
        const auto emaFlightMs =
            statement.isNull(4) ? std::nullopt : std::optional<double>(query_conventions::lenientDouble(statement, 4));
        const auto handClass = handClassOf(statement, 5);
        const auto masteryScore =
            statement.isNull(6) ? std::nullopt : std::optional<double>(query_conventions::lenientDouble(statement, 6));
        if (emaFlightMs && masteryScore && *masteryScore > 0) {
            peers.push_back({fromChar, toChar, handClass, *emaFlightMs, *masteryScore});
            if (handClass) handClasses.insert(*handClass);
        }
        std::string target = text::lowercased(fromChar + toChar);
        if (target.empty()) continue;
        snapshot.transitionsByTarget[target] = {target, std::max<std::int64_t>(statement.column<std::int64_t>(2), 0),
                                                std::max<std::int64_t>(statement.column<std::int64_t>(3), 0),
                                                emaFlightMs, handClass};
    }
    for (const auto& handClass : handClasses) {
        if (auto reference = peerFlightReference(peers, handClass, 5)) snapshot.byHandClass[handClass] = *reference;
    }
    snapshot.global = peerFlightReference(peers, std::nullopt, 1);
    return snapshot;
}

std::optional<double> tenthPercentile(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return values[std::min(n - 1, static_cast<std::size_t>(0.1 * static_cast<double>(n)))];
}

std::optional<PeakWordRate> fetchPeakWordRateWPM(
    Connection& db, const std::string& firstDayKey, const std::string& lastDayKey,
    const std::optional<std::string>& inputSourceId) {
    const std::string sql =
        std::string(
            "WITH scoped_bursts AS (SELECT id, start_ts, end_ts FROM typing_bursts "
            "WHERE date >= ? AND date <= ?") +
        (inputSourceId ? " AND input_source_id = ?" : "") +
        "), burst_word_counts AS (SELECT b.id, b.start_ts, b.end_ts, COUNT(we.id) AS word_count "
        "FROM scoped_bursts b LEFT JOIN word_events we ON " +
        (inputSourceId ? "we.input_source_id = ? AND " : "") +
        "we.timestamp >= b.start_ts AND we.timestamp <= b.end_ts AND " +
        query_conventions::passiveWordEventPredicate("we") +
        " GROUP BY b.id, b.start_ts, b.end_ts) "
        "SELECT COUNT(*) AS burst_count, "
        "MAX(CASE WHEN (end_ts - start_ts) >= 15000 AND word_count > 0 "
        "THEN MIN(CAST(word_count AS REAL) / NULLIF((end_ts - start_ts) / 60000.0, 0), 250.0) END) AS max_wpm "
        "FROM burst_word_counts";
    auto statement = db.prepare(sql);
    if (inputSourceId) {
        statement.bindAll(firstDayKey, lastDayKey, *inputSourceId, *inputSourceId);
    } else {
        statement.bindAll(firstDayKey, lastDayKey);
    }
    if (!statement.step()) return std::nullopt;
    const auto burstCount = statement.column<std::optional<std::int64_t>>(0);
    if (!burstCount || *burstCount <= 0 || statement.isNull(1)) return std::nullopt;
    return PeakWordRate{std::min(query_conventions::lenientDouble(statement, 1), kPeakWordRateCapWpm), *burstCount};
}

}  // namespace tarnwick::focus_session_read_queries
