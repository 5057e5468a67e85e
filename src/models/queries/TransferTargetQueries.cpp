#include "models/queries/TransferTargetQueries.hpp"

#include <algorithm>

#include "models/queries/QueryConventions.hpp"
#include "models/records/BottleneckFocus.hpp"
#include "models/records/MasteryTargetNormalization.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::transfer_target_queries {

namespace {

double observationRate(std::int64_t count, std::optional<std::int64_t> oldestMs, std::int64_t nowMs) {
    if (!oldestMs) return 0.0;
    return static_cast<double>(count) / static_cast<double>(std::max<std::int64_t>(nowMs - *oldestMs, 1));
}

}  // namespace

std::string likeContainsPattern(std::string_view text) {
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '\\' || c == '%' || c == '_') pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

TargetObservationWindow fetchTargetObservationWindow(
    const std::string& target, MasteryTarget::EntityType kind, const std::string& inputSourceId, std::int64_t nowMs,
    std::int64_t lookbackMs, Connection& db) {
    const std::string normalized = normalizeMasteryTargetValue(target, kind);
    if (normalized.empty()) return {};
    const std::int64_t since = nowMs - lookbackMs;
    if (normalized == target) {
        const bool word = kind == MasteryTarget::EntityType::word;
        // Named parameters take their indexes in order of first appearance.
        auto statement = db.prepare(
            "SELECT COUNT(*) AS observed_count, MIN(timestamp) AS oldest_timestamp_ms FROM word_events "
            "WHERE input_source_id = :inputSourceId AND timestamp >= :lookbackStart AND timestamp <= :now AND " +
            query_conventions::passiveWordEventPredicate() +
            (word ? " AND LOWER(final_word) = LOWER(:target)"
                  : " AND LOWER(final_word) LIKE LOWER(:pattern) ESCAPE '\\'"));
        statement.bindAll(inputSourceId, since, nowMs, word ? normalized : likeContainsPattern(normalized));
        if (statement.step()) {
            const auto count = statement.column<std::int64_t>(0);
            if (count > 0) {
                const auto oldest = statement.column<std::optional<std::int64_t>>(1);
                return {count, oldest, observationRate(count, oldest, nowMs)};
            }
        }
        // LOWER folds only ASCII letters: the scan below also folds diacritics.
    }
    return scanTargetObservations(normalized, kind, inputSourceId, since, nowMs, db);
}

TargetObservationWindow scanTargetObservations(const std::string& target, MasteryTarget::EntityType kind,
                                               const std::string& inputSourceId, std::int64_t sinceMs,
                                               std::int64_t nowMs, Connection& db) {
    auto statement = db.prepare(
        "SELECT final_word, timestamp FROM word_events "
        "WHERE input_source_id = ? AND timestamp >= ? AND timestamp <= ? AND " +
        query_conventions::passiveWordEventPredicate());
    statement.bindAll(inputSourceId, sinceMs, nowMs);
    std::int64_t count = 0;
    std::optional<std::int64_t> oldest;
    while (statement.step()) {
        const std::string folded =
            text::trimmed(text::lowercased(text::foldDiacritics(statement.column<std::string>(0))));
        const bool counted = kind == MasteryTarget::EntityType::word ? folded == target
                                                                     : folded.find(target) != std::string::npos;
        if (!counted) continue;
        ++count;
        const auto timestamp = statement.column<std::int64_t>(1);
        oldest = oldest ? std::min(*oldest, timestamp) : timestamp;
    }
    if (count == 0) return {};
    return {count, oldest, observationRate(count, oldest, nowMs)};
}

TargetObservationStats fetchTargetObservationStats(const std::string& finalWord, std::int64_t afterMs,
                                                   std::int64_t untilMs, Connection& db) {
    auto statement = db.prepare(
        "SELECT COUNT(*) AS observation_count, "
        "SUM(CASE WHEN was_corrected = 1 OR was_misspelled = 1 THEN 1 ELSE 0 END) AS error_count, "
        "MIN(timestamp) AS first_timestamp_ms, MAX(timestamp) AS last_timestamp_ms FROM word_events "
        "WHERE final_word = ? AND timestamp > ? AND timestamp <= ? AND " +
        query_conventions::passiveWordEventPredicate() + " AND app_bundle_id IS NOT NULL AND app_bundle_id != ''");
    statement.bindAll(finalWord, afterMs, untilMs);
    if (!statement.step()) return {};
    return {statement.column<std::int64_t>(0), statement.column<std::int64_t>(1),
            statement.column<std::optional<std::int64_t>>(2), statement.column<std::optional<std::int64_t>>(3)};
}

std::optional<WordMasteryRow> fetchWordMasteryRow(const std::string& word, Connection& db) {
    auto statement = db.prepare(
        "SELECT word, total_observations, total_correct, passive_observation_count, sum_duration_ms, "
        "sum_char_count, ema_char_flight_ms, mastery_score, recent_mastery, frequency_weight_norm, "
        "transfer_gap_value, spacing_interval_index, next_spacing_due_ms, first_observed_ms, last_observation_ms, "
        "last_mastery_compute_ms, graduated_at_ms, drill_attempt_count FROM user_word_mastery WHERE word = ?");
    statement.bindAll(word);
    if (!statement.step()) return std::nullopt;
    WordMasteryRow row;
    row.word = statement.column<std::string>(0);
    row.totalObservations = statement.column<std::int64_t>(1);
    row.totalCorrect = statement.column<std::int64_t>(2);
    row.passiveObservationCount = statement.column<std::int64_t>(3);
    row.sumDurationMs = query_conventions::lenientDouble(statement, 4);
    row.sumCharCount = statement.column<std::int64_t>(5);
    row.emaCharFlightMs = query_conventions::lenientOptionalDouble(statement, 6);
    row.masteryScore = query_conventions::lenientOptionalDouble(statement, 7);
    row.recentMastery = query_conventions::lenientOptionalDouble(statement, 8);
    row.frequencyWeightNorm = query_conventions::lenientOptionalDouble(statement, 9);
    row.transferGapValue = query_conventions::lenientDouble(statement, 10);
    row.spacingIntervalIndex = statement.column<std::int64_t>(11);
    row.nextSpacingDueMs = statement.column<std::optional<std::int64_t>>(12);
    row.firstObservedMs = statement.column<std::int64_t>(13);
    row.lastObservationMs = statement.column<std::int64_t>(14);
    row.lastMasteryComputeMs = statement.column<std::optional<std::int64_t>>(15);
    row.graduatedAtMs = statement.column<std::optional<std::int64_t>>(16);
    row.drillAttemptCount = statement.column<std::int64_t>(17);
    return row;
}

std::optional<double> fetchTargetFlightStats(const std::string& target, MasteryTarget::EntityType kind,
                                             const std::string& inputSourceId, Connection& db) {
    std::optional<Statement> statement;
    switch (kind) {
        case MasteryTarget::EntityType::word:
        case MasteryTarget::EntityType::trigram: return std::nullopt;
        case MasteryTarget::EntityType::key:
            // A real key code wins over the -1 row of error counts.
            statement.emplace(db.prepare("SELECT ema_flight_ms, sum_flight_ms, flight_count FROM key_stats_v2 "
                                         "WHERE key_char = ? AND input_source_id = ? ORDER BY keycode DESC LIMIT 1"));
            statement->bindAll(target, inputSourceId);
            break;
        case MasteryTarget::EntityType::bigram: {
            const auto characters = text::characters(target);
            if (characters.size() < 2) return std::nullopt;
            statement.emplace(db.prepare("SELECT ema_flight_ms, sum_flight_ms, flight_count FROM letter_transitions "
                                         "WHERE from_char = ? AND to_char = ? AND input_source_id = ? LIMIT 1"));
            statement->bindAll(characters[0], characters[1], inputSourceId);
            break;
        }
    }
    if (!statement->step()) return std::nullopt;
    if (!statement->isNull(0)) return query_conventions::lenientDouble(*statement, 0);
    const auto flightCount = statement->column<std::optional<std::int64_t>>(2);
    if (!flightCount || *flightCount < 1) return std::nullopt;
    return query_conventions::lenientDouble(*statement, 1) / static_cast<double>(*flightCount);
}

std::optional<BottleneckFocus> fetchActiveBottleneckFocusAnySource(Connection& db) {
    return fetchRecord<BottleneckFocus>(db, "SELECT * FROM bottleneck_focus WHERE status = ? ORDER BY id DESC LIMIT 1",
                                        "active");
}

std::optional<BottleneckFocus> fetchActiveBottleneckFocus(const std::string& inputSourceId, Connection& db) {
    return fetchRecord<BottleneckFocus>(
        db, "SELECT * FROM bottleneck_focus WHERE status = ? AND input_source_id = ? ORDER BY id DESC LIMIT 1",
        "active", inputSourceId);
}

}  // namespace tarnwick::transfer_target_queries
