#include "diagnosis/PathologyMasteryStore.hpp"

#include <chrono>

#include "models/queries/DrillCelebrationQueries.hpp"
#include "models/queries/MasteryQueries.hpp"
#include "models/records/MasteryTargetNormalization.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {
namespace {

std::int64_t pathologyStoreNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A class named by a text, `unclassified` excluded.
std::optional<PathologyClass> trainableClass(const std::string& text) {
    const auto found = pathologyClassFromRawValue(text);
    if (!found || *found == PathologyClass::unclassified) return std::nullopt;
    return found;
}

}  // namespace

PathologyMasteryStore& PathologyMasteryStore::shared() {
    static PathologyMasteryStore store;
    return store;
}

void PathologyMasteryStore::recompute(DatabaseManager& database, std::optional<std::int64_t> nowMs) const {
    const auto sources = database.requireReader()->read([](Connection& db) {
        return db.fetchColumn<std::string>(
            "SELECT input_source_id FROM letter_transitions WHERE pathology_class IS NOT NULL "
            "AND input_source_id IS NOT NULL UNION SELECT input_source_id FROM pathology_mastery "
            "ORDER BY input_source_id ASC");
    });
    for (const auto& source : sources) {
        const std::int64_t now = nowMs.value_or(pathologyStoreNowMs());
        database.requireWriter()->write([&](Connection& db) {
            db.run("INSERT INTO pathology_mastery (input_source_id, pathology_class, severity_flags, total_count, "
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
                   now, source, kMinimumDistinctBigrams);
            db.run("DELETE FROM pathology_mastery WHERE input_source_id = ? AND severity_flags = 0 "
                   "AND pathology_class NOT IN (SELECT pathology_class FROM letter_transitions "
                   "WHERE input_source_id = ? AND pathology_class IS NOT NULL AND pathology_class != 'unclassified' "
                   "GROUP BY pathology_class HAVING COUNT(*) >= ? AND SUM(total_count) > 0)",
                   source, source, kMinimumDistinctBigrams);
        });
    }
}

std::vector<drill_celebration_queries::GraduatedPattern> PathologyMasteryStore::graduatedPatterns(
    const std::string& inputSourceId, Connection& db) const {
    return mastery_queries::fetchGraduatedPathologyPatterns(inputSourceId, db);
}

bool PathologyMasteryStore::hasAggregateRow(PathologyClass pathology, const std::string& inputSourceId,
                                            Connection& db) const {
    return db
        .fetchOne<std::int64_t>("SELECT 1 FROM pathology_mastery WHERE input_source_id = ? AND pathology_class = ? "
                                "AND severity_flags = 0 LIMIT 1",
                                inputSourceId, std::string(rawValue(pathology)))
        .has_value();
}

std::optional<PathologyClass> PathologyMasteryStore::pathologyClass(const std::string& target, const std::string& kind,
                                                                    const std::string& inputSourceId,
                                                                    Connection& db) const {
    for (const auto* named : {&target, &kind}) {
        if (const auto pathology = trainableClass(*named); pathology && hasAggregateRow(*pathology, inputSourceId, db))
            return pathology;
    }
    const auto type = masteryTargetEntityTypeFromRawValue(kind);
    if (!type) return std::nullopt;
    std::optional<std::string> stored;
    switch (*type) {
    case MasteryTarget::EntityType::word: return std::nullopt;
    case MasteryTarget::EntityType::key: {
        const std::string key = normalizeMasteryTargetValue(target, *type);
        if (key.empty()) return std::nullopt;
        stored = db.fetchOne<std::string>(
            "SELECT pathology_class FROM key_stats_v2 WHERE input_source_id = ? AND key_char = ? "
            "AND pathology_class IS NOT NULL AND pathology_class != 'unclassified' "
            "ORDER BY total_presses DESC LIMIT 1",
            inputSourceId, key);
        break;
    }
    case MasteryTarget::EntityType::bigram: {
        std::string withoutArrows = target;
        for (std::size_t at; (at = withoutArrows.find("\u2192")) != std::string::npos;) withoutArrows.erase(at, 3);
        const auto characters = text::characters(normalizeMasteryTargetValue(withoutArrows, *type));
        if (characters.size() != 2) return std::nullopt;
        stored = db.fetchOne<std::string>(
            "SELECT pathology_class FROM letter_transitions WHERE input_source_id = ? AND from_char = ? "
            "AND to_char = ? AND pathology_class IS NOT NULL AND pathology_class != 'unclassified' "
            "ORDER BY total_count DESC LIMIT 1",
            inputSourceId, characters[0], characters[1]);
        break;
    }
    case MasteryTarget::EntityType::trigram: {
        const std::string trigram = normalizeMasteryTargetValue(target, *type);
        if (text::characterCount(trigram) != 3) return std::nullopt;
        stored = db.fetchOne<std::string>(
            "SELECT pathology_class FROM letter_trigrams WHERE input_source_id = ? AND trigram = ? "
            "AND pathology_class IS NOT NULL AND pathology_class != 'unclassified' "
            "ORDER BY total_count DESC LIMIT 1",
            inputSourceId, trigram);
        break;
    }
    }
    if (!stored) return std::nullopt;
    const auto pathology = trainableClass(*stored);
    if (!pathology || !hasAggregateRow(*pathology, inputSourceId, db)) return std::nullopt;
    return pathology;
}

std::optional<double> PathologyMasteryStore::currentErrorRate(PathologyClass pathology,
                                                              const std::string& inputSourceId, Connection& db) const {
    return db
        .fetchOne<std::optional<double>>(
            "SELECT MAX(error_rate) FROM letter_transitions WHERE input_source_id = ? AND pathology_class = ?",
            inputSourceId, std::string(rawValue(pathology)))
        .value_or(std::nullopt);
}

}  // namespace tarnwick
