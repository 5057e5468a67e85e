#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/queries/DrillCelebrationQueries.hpp"
#include "vocabulary/PathologyClass.hpp"

namespace tarnwick {

class DatabaseManager;

// One aggregate row per input source and motor pathology class in
// pathology_mastery, rebuilt from the classified key pairs, and the lookups of
// pathology training targets. Graduation columns belong to the transfer tests.
class PathologyMasteryStore {
public:
    // A class needs this many classified key pairs (with a positive count sum)
    // to have a row.
    static constexpr std::int64_t kMinimumDistinctBigrams = 5;

    static PathologyMasteryStore& shared();

    // One write per input source (with classified pairs or existing rows),
    // each refreshing the aggregates and deleting rows whose class no longer
    // qualifies. Throws the first database error; sources already rebuilt stay.
    void recompute(DatabaseManager& database, std::optional<std::int64_t> nowMs = std::nullopt) const;

    // The lookups run on the caller's connection inside its own read or write.
    std::vector<drill_celebration_queries::GraduatedPattern> graduatedPatterns(const std::string& inputSourceId,
                                                                               Connection& db) const;
    bool hasAggregateRow(PathologyClass pathology, const std::string& inputSourceId, Connection& db) const;
    // The class a drill target trains: the target or kind naming a class, else
    // the stored class of the key, key pair or trigram; only a class with an
    // aggregate row counts.
    std::optional<PathologyClass> pathologyClass(const std::string& target, const std::string& kind,
                                                 const std::string& inputSourceId, Connection& db) const;
    // The highest error rate among the class's key pairs.
    std::optional<double> currentErrorRate(PathologyClass pathology, const std::string& inputSourceId,
                                           Connection& db) const;
};

}  // namespace tarnwick
