#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "models/queries/BottleneckEngineQueries.hpp"
#include "models/records/KeyStat.hpp"
#include "stages/Classification.hpp"
#include "vocabulary/MotorRoleBigramRow.hpp"
#include "vocabulary/PathologyImpact.hpp"

namespace tarnwick {

class DatabaseManager;

// The ranking's verdict on one key or key pair.
struct ImpactResult {
    double wpmCostMs = 0;  // the excess weighted by the target's share of all keystrokes
    double excessMs = 0;
    ImpactTier impactTier = ImpactTier::low;
    std::string impactReason;
    bool operator==(const ImpactResult&) const = default;
};

// Which keys or key pairs cost the user the most time in the current training
// regime, and what each motor pathology class costs. Reads only; the
// database-backed operations block on their reads and never throw.
namespace BottleneckEngine {

struct Candidate {
    std::string target;  // a key pair of two characters, or one key character
    double rankMetric = 0;
    double excessMs = 0;
    std::int64_t totalCount = 0;
};

using PathologyTransitionRow = bottleneck_engine_queries::PathologyTransitionRow;
// The key normalized (`normalizedKey`), or as stored where nothing is left of it.
using PathologyKeyRow = bottleneck_engine_queries::PathologyKeyRow;

// Trimmed, diacritics folded, lower-cased, first character; empty when nothing is left.
std::string normalizedKey(const std::string& text);

std::vector<PathologyImpact> pathologyImpacts(const std::string& inputSourceId,
                                              std::optional<TrainingRegime> regime, DatabaseManager& database,
                                              double averageWPM);
std::map<std::string, ImpactResult> rankBottlenecks(const std::string& inputSourceId,
                                                    std::optional<TrainingRegime> regime,
                                                    DatabaseManager& database);
// The stored average flight of the user; 200 ms when absent or unreadable.
double userAverageFlightMs(DatabaseManager& database);

std::vector<Candidate> consistencyCandidates(const std::string& inputSourceId, DatabaseManager& database);
std::vector<Candidate> weeklyConsistencyCandidates(const std::string& inputSourceId, DatabaseManager& database);
std::vector<Candidate> slowKeyCandidates(const std::vector<KeyStat>& keyStats, double userAverageFlightMs);
std::vector<Candidate> slowTransitionCandidates(const std::string& inputSourceId, DatabaseManager& database,
                                                double userAverageFlightMs);

std::map<std::string, ImpactResult> impactResults(std::vector<Candidate> candidates, TrainingRegime regime,
                                                  std::int64_t totalKeystrokes);
// The coaching line of a regime and tier.
const std::string& impactReason(TrainingRegime regime, ImpactTier tier);

// The classified pairs and triples `key` takes part in. Runs on a connection
// inside the caller's read; throws its errors.
std::vector<MotorRoleBigramRow> motorRoleRows(Connection& db, const std::string& inputSourceId,
                                              const std::string& key);

// Classes of at least 125 counted transitions, costed and ranked.
std::vector<PathologyImpact> rollUpPathologies(const std::map<std::string, ImpactResult>& ranking,
                                               const std::vector<PathologyTransitionRow>& transitions,
                                               const std::vector<PathologyKeyRow>& keys,
                                               const std::string& inputSourceId, double averageWPM);

}  // namespace BottleneckEngine
}  // namespace tarnwick
