#include "curriculum/WeaknessDiagnosisEntry.hpp"

#include <algorithm>
#include <chrono>

#include "coaching/pipeline/SessionDetectors.hpp"
#include "curriculum/DrillScheduler.hpp"
#include "diagnostics/CaughtError.hpp"
#include "drills/DrillCredits.hpp"
#include "learner/UserTypingModel.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/DrillAttributionQueries.hpp"
#include "models/queries/DrillSessionReadQueries.hpp"
#include "stages/CurrentStageStore.hpp"

namespace tarnwick::DiagnosisEngine {

namespace {

// Each read below stands alone: its failure leaves its neutral value.
template <typename T, typename F>
T readOr(DatabaseManager& db, T fallback, F read) {
    try {
        return db.scheduledRead("weakness_diagnosis_entry.read_or", read);
    } catch (const std::exception& error) {
        logCaughtError("weakness_diagnosis_entry.read", error);
        return fallback;
    }
}

drill_scheduler::TrajectoryCode codeOf(const std::optional<TrajectoryFacts::Direction>& direction) {
    using Code = drill_scheduler::TrajectoryCode;
    if (!direction) return Code::notEnoughData;
    switch (*direction) {
        case TrajectoryFacts::Direction::improving: return Code::rising;
        case TrajectoryFacts::Direction::declining: return Code::falling;
        case TrajectoryFacts::Direction::plateau: return Code::flat;
    }
    return Code::notEnoughData;
}

}  // namespace

WeaknessRanking diagnose(const std::string& inputSourceId, DatabaseManager& db) {
    return diagnose(inputSourceId, db, CurrentStageStore::shared().classification());
}

WeaknessRanking diagnose(const std::string& inputSourceId, DatabaseManager& db,
                         const std::optional<Classification>& classification) {
    auto ranking = rankWeaknesses(inputSourceId, db);
    if (ranking.confidence.kind != ConfidenceLevel::Kind::none) {
        auto attributions = readOr(db, std::vector<DrillAttribution>{}, [&](Connection& reader) {
            return drill_attribution_queries::fetchLatestDrillAttributions(reader, inputSourceId);
        });
        ranking.diagnoses = dropImprovedPatterns(std::move(ranking.diagnoses), attributions);
    }

    drill_scheduler::Inputs inputs;
    inputs.inputSourceId = inputSourceId;
    inputs.credits = readOr(db, std::vector<DrillCredit>{},
                            [&](Connection& reader) { return drillCreditsWithKeyPrefix(reader, inputSourceId); });
    // The count reads every word of the source (seconds over a year), and only
    // a credit that holds a count of its own is compared with it.
    const bool creditsHoldCounts = std::any_of(inputs.credits.begin(), inputs.credits.end(),
                                               [](const DrillCredit& credit) { return credit.totalWordCountAtCredit != 0; });
    if (creditsHoldCounts) {
        inputs.passiveWordCount = readOr(db, std::int64_t{0}, [&](Connection& reader) {
            return diagnosis_history_queries::countPassiveWordEvents(reader, inputSourceId);
        });
    }
    inputs.recentSessions = readOr(db, std::vector<DrillSession>{}, [](Connection& reader) {
        return drill_session_read_queries::fetchLatestDrillSessions(reader);
    });
    std::vector<DrillSessionRow> rows;
    for (const auto& session : inputs.recentSessions) {
        DrillSessionRow row;
        row.timestamp = session.timestamp;
        row.accuracyPct = session.accuracyPct;
        rows.push_back(row);
    }
    const auto trajectory = fitTrajectory(rows);
    inputs.trajectoryCode = codeOf(trajectory.direction);
    inputs.trajectoryConfidence = trajectory.confidence;
    inputs.trajectorySpanDays = trajectory.daysSpan;
    if (classification && classification->stage) {
        inputs.stage = classification->stage;
        inputs.stageRegime = classification->regime;
    }
    inputs.nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    inputs.diagnoses = std::move(ranking.diagnoses);
    ranking.diagnoses = drill_scheduler::scheduleDrills(inputs);
    return ranking;
}

}  // namespace tarnwick::DiagnosisEngine
