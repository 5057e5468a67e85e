#include "models/queries/PathologyMasteryStoreQueries.hpp"

#include "models/db/Connection.hpp"

namespace tarnwick::pathology_mastery_store_queries {

std::vector<std::string> aggregatedSources(Connection& db) {
    return db.fetchColumn<std::string>(
        "SELECT input_source_id FROM letter_transitions WHERE pathology_class IS NOT NULL "
        "AND input_source_id IS NOT NULL UNION SELECT input_source_id FROM pathology_mastery "
        "ORDER BY input_source_id ASC");
}

void aggregateSource(Connection& db, const std::string& inputSourceId, std::int64_t nowMs,
                     std::int64_t minimumDistinctBigrams) {
    db.run(
        "INSERT INTO pathology_mastery (input_source_id, pathology_class, severity_flags, total_count, "
        "error_count, mastery_score, recent_mastery, avg_flight_ms, distinct_bigrams, last_aggregated_ms) "
        "SELECT input_source_id, pathology_class, 0, SUM(total_count), SUM(error_count), "
        "SUM(COALESCE(mastery_score, 0) * total_count) / SUM(total_count), "
        "SUM(COALESCE(recent_mastery, 0) * total_count) / SUM(total_count), "
        "SUM(COALESCE(sum_flight_ms, 0)) / SUM(total_count), COUNT(*), ? "
        "FROM letter_transitions WHERE input_source_id = ? AND pathology_class IS NOT NULL "
        "AND pathology_class != 'unclassified' GROUP BY pathology_class "
        "HAVING COUNT(*) >= ? AND SUM(total_count) > 0 "
        "ON CONFLICT (input_source_id, pathology_class, severity_flags) DO UPDATE SET "
        "total_count = excluded.total_count, error_count = excluded.error_count, "
        "mastery_score = excluded.mastery_score, recent_mastery = excluded.recent_mastery, "
        "avg_flight_ms = excluded.avg_flight_ms, distinct_bigrams = excluded.distinct_bigrams, "
        "last_aggregated_ms = excluded.last_aggregated_ms",
        nowMs, inputSourceId, minimumDistinctBigrams);
    db.run(
        "DELETE FROM pathology_mastery WHERE input_source_id = ? AND severity_flags = 0 "
        "AND pathology_class NOT IN (SELECT pathology_class FROM letter_transitions "
        "WHERE input_source_id = ? AND pathology_class IS NOT NULL AND pathology_class != 'unclassified' "
        "GROUP BY pathology_class HAVING COUNT(*) >= ? AND SUM(total_count) > 0)",
        inputSourceId, inputSourceId, minimumDistinctBigrams);
}

bool hasAggregateRow(Connection& db, const std::string& inputSourceId, PathologyClass pathology) {
    return db
        .fetchOne<std::int64_t>(
            "SELECT 1 FROM pathology_mastery WHERE input_source_id = ? AND pathology_class = ? "
            "AND severity_flags = 0 LIMIT 1",
            inputSourceId, rawValue(pathology))
        .has_value();
}

std::optional<std::string> keyPathologyClass(Connection& db, const std::string& inputSourceId,
                                             const std::string& keyChar) {
    return db.fetchOne<std::string>(
        "SELECT pathology_class FROM key_stats_v2 WHERE input_source_id = ? AND key_char = ? "
        "AND pathology_class IS NOT NULL AND pathology_class != 'unclassified' "
        "ORDER BY total_presses DESC LIMIT 1",
        inputSourceId, keyChar);
}

std::optional<std::string> pairPathologyClass(Connection& db, const std::string& inputSourceId,
                                              const std::string& fromChar, const std::string& toChar) {
    return db.fetchOne<std::string>(
        "SELECT pathology_class FROM letter_transitions WHERE input_source_id = ? AND from_char = ? "
        "AND to_char = ? AND pathology_class IS NOT NULL AND pathology_class != 'unclassified' "
        "ORDER BY total_count DESC LIMIT 1",
        inputSourceId, fromChar, toChar);
}

std::optional<std::string> trigramPathologyClass(Connection& db, const std::string& inputSourceId,
                                                 const std::string& trigram) {
    return db.fetchOne<std::string>(
        "SELECT pathology_class FROM letter_trigrams WHERE input_source_id = ? AND trigram = ? "
        "AND pathology_class IS NOT NULL AND pathology_class != 'unclassified' "
        "ORDER BY total_count DESC LIMIT 1",
        inputSourceId, trigram);
}

std::optional<double> highestPairErrorRate(Connection& db, const std::string& inputSourceId, PathologyClass pathology) {
    return db
        .fetchOne<std::optional<double>>(
            "SELECT MAX(error_rate) FROM letter_transitions WHERE input_source_id = ? AND pathology_class = ?",
            inputSourceId, rawValue(pathology))
        .value_or(std::nullopt);
}

}  // namespace tarnwick::pathology_mastery_store_queries
