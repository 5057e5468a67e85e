#include "diagnosis/PathologyMasteryStore.hpp"

#include <chrono>

#include "models/DatabaseManager.hpp"
#include "models/queries/DrillCelebrationQueries.hpp"
#include "models/queries/MasteryQueries.hpp"
#include "models/queries/PathologyMasteryStoreQueries.hpp"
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
    const auto sources = database.requireReader()->read(
        [](Connection& db) { return pathology_mastery_store_queries::aggregatedSources(db); });
    for (const auto& source : sources) {
        const std::int64_t now = nowMs.value_or(pathologyStoreNowMs());
        database.requireWriter()->write([&](Connection& db) {
            pathology_mastery_store_queries::aggregateSource(db, source, now, kMinimumDistinctBigrams);
        });
    }
}

std::vector<drill_celebration_queries::GraduatedPattern> PathologyMasteryStore::graduatedPatterns(
    const std::string& inputSourceId, Connection& db) const {
    return mastery_queries::fetchGraduatedPathologyPatterns(inputSourceId, db);
}

bool PathologyMasteryStore::hasAggregateRow(PathologyClass pathology, const std::string& inputSourceId,
                                            Connection& db) const {
    return pathology_mastery_store_queries::hasAggregateRow(db, inputSourceId, pathology);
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
        stored = pathology_mastery_store_queries::keyPathologyClass(db, inputSourceId, key);
        break;
    }
    case MasteryTarget::EntityType::bigram: {
        std::string withoutArrows = target;
        for (std::size_t at; (at = withoutArrows.find("\u2192")) != std::string::npos;) withoutArrows.erase(at, 3);
        const auto characters = text::characters(normalizeMasteryTargetValue(withoutArrows, *type));
        if (characters.size() != 2) return std::nullopt;
        stored = pathology_mastery_store_queries::pairPathologyClass(db, inputSourceId, characters[0], characters[1]);
        break;
    }
    case MasteryTarget::EntityType::trigram: {
        const std::string trigram = normalizeMasteryTargetValue(target, *type);
        if (text::characterCount(trigram) != 3) return std::nullopt;
        stored = pathology_mastery_store_queries::trigramPathologyClass(db, inputSourceId, trigram);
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
    return pathology_mastery_store_queries::highestPairErrorRate(db, inputSourceId, pathology);
}

}  // namespace tarnwick
