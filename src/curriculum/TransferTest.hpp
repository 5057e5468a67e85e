#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diagnosis/BottleneckEngine.hpp"
#include "drills/DrillDiagnosis.hpp"
#include "models/queries/TransferTestQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "stages/Classification.hpp"
#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

class DatabaseManager;
class Connection;

// Transfer tests: whether a drilled target improved in ordinary typing. Every
// operation runs inside a write transaction the caller holds and throws its
// database errors. `managerIdentity` only keys the adaptive window cache.
namespace TransferTest {

using TestRow = word_event_insert_queries::ScheduledWordTransferTest;

inline constexpr std::array<std::int64_t, 5> spacingIntervalsMs{43'200'000, 86'400'000, 259'200'000, 604'800'000,
                                                                1'814'400'000};
inline constexpr const char* kLastTickKey = "transfer_resolver_last_tick_ms_v1";
inline constexpr const char* kBackfillCompleteKey = "transfer_backfill_v1_complete";
inline constexpr std::int64_t kTickIntervalMs = 21'600'000;
inline constexpr std::int64_t kEvidenceSpanMs = 86'400'000;
inline constexpr std::int64_t kEvidenceCount = 30;
inline constexpr std::int64_t kBackfillDefaultWindowMs = 1'209'600'000;

// --- lifecycle

// Resolves the scheduled tests unless a tick completed less than 6 hours ago;
// stores the tick time only after a successful run.
void startupTick(std::int64_t nowMs, Connection& db, const std::optional<std::string>& inputSourceId,
                 const void* managerIdentity);
// Each test in its own savepoint: a failing one is rolled back, logged and skipped.
void resolveScheduled(std::int64_t nowMs, Connection& db, const std::optional<std::string>& inputSourceId,
                      const void* managerIdentity);
void resolveOne(const TestRow& row, std::int64_t nowMs, const std::optional<std::string>& inputSourceId,
                const void* managerIdentity, Connection& db);
// Key, bigram and trigram tests, against the active focus they belong to.
void applyResolution(std::int64_t testId, const std::string& target, MasteryTarget::EntityType type,
                     bool windowElapsed, std::int64_t nowMs, const void* managerIdentity, Connection& db);
void promoteNextFocus(const std::string& resolvedTarget, MasteryTarget::EntityType type,
                      const std::string& inputSourceId, const std::string& regimeText, std::int64_t nowMs,
                      const void* managerIdentity, Connection& db);

// --- ranking of the next focus

struct FocusCandidate {
    std::string target;
    MasteryTarget::EntityType type = MasteryTarget::EntityType::key;
    ImpactTier impactTier = ImpactTier::low;
    double wpmCostMs = 0;
    std::optional<double> baselineEmaFlightMs;
    bool operator==(const FocusCandidate&) const = default;
};

struct ImpactScore {
    ImpactTier tier = ImpactTier::low;
    double wpmCostMs = 0;
    bool operator==(const ImpactScore&) const = default;
};

using ImpactCandidate = BottleneckEngine::Candidate;

// A regime text naming none of the regimes ranks as motor consolidation.
std::vector<FocusCandidate> rankFocusCandidates(const std::string& inputSourceId, const std::string& regimeText,
                                                Connection& db);
std::map<std::string, ImpactScore> impactScores(const std::string& inputSourceId, TrainingRegime regime,
                                                Connection& db);
std::vector<FocusCandidate> fallbackFocusCandidates(const std::string& inputSourceId, Connection& db);
double userAverageFlightMs(Connection& db);
std::vector<ImpactCandidate> consolidationCandidates(const std::string& inputSourceId, Connection& db);
std::vector<ImpactCandidate> polishCandidates(const std::string& inputSourceId, Connection& db);
std::vector<ImpactCandidate> bigramExcessCandidates(double averageFlightMs, const std::string& inputSourceId,
                                                    Connection& db);
std::vector<ImpactCandidate> keyExcessCandidates(double averageFlightMs, const std::vector<KeyStat>& keyRows);
std::map<std::string, ImpactScore> scoreCandidates(std::vector<ImpactCandidate> candidates,
                                                   std::int64_t totalPresses);

// --- one-time backfill of expired word tests

using DailyMasteryRow = transfer_test_queries::DailyMasteryRow;

void runBackfillIfNeeded(std::int64_t nowMs, Connection& db);
double masteryFromDailyRows(const std::vector<DailyMasteryRow>& rows);

// The start-up job: backfill, then tick, in one counted write. Throws its failure.
void runStartupJob(DatabaseManager& database, const std::optional<std::string>& inputSourceId, std::int64_t nowMs);

}  // namespace TransferTest
}  // namespace tarnwick
