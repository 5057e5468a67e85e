#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drills/DrillCredits.hpp"
#include "drills/DrillDiagnosis.hpp"
#include "models/records/DrillRecords.hpp"
#include "stages/Classification.hpp"
#include "stages/Stage.hpp"

namespace tarnwick {

// The order in which the diagnosis' drills are offered: mode drills dropped,
// kinds kept that suit the training regime, scored by severity, credits and
// recent practice, the top drill rotated through related kinds, and kinds
// spread over the next places. Pure: the stage store is read by the caller.
namespace drill_scheduler {

enum class TrajectoryCode { rising = 0, falling = 1, flat = 2, notEnoughData = 3 };

struct Inputs {
    std::vector<DrillDiagnosis> diagnoses;
    std::vector<DrillCredit> credits;  // the input source's credits
    std::string inputSourceId;         // the credits' key prefix
    std::int64_t passiveWordCount = 0;
    std::vector<DrillSession> recentSessions;  // newest first, at most 16
    std::int64_t nowMs = 0;
    std::optional<Stage> stage;
    // The current classification's regime when its stage is `stage`, read by the caller.
    std::optional<TrainingRegime> stageRegime;
    TrajectoryCode trajectoryCode = TrajectoryCode::notEnoughData;
    double trajectoryConfidence = 0;
    std::int64_t trajectorySpanDays = 0;
};

std::vector<DrillDiagnosis> scheduleDrills(const Inputs& inputs);

// Trimmed, diacritics folded, lower-cased.
std::string normalizedTarget(std::string_view text);
// The fresh credit of the diagnosis' kind and target: a key of `inputSourceId`
// ":" kind ":" target, counted fewer than 50 passive words ago (or never counted).
std::optional<DrillCredit> matchDrillCredit(const DrillDiagnosis& diagnosis, const std::vector<DrillCredit>& credits,
                                            const std::string& inputSourceId, std::int64_t passiveWordCount);
std::vector<DrillDiagnosis> filterForRegime(const std::vector<DrillDiagnosis>& diagnoses, const Inputs& inputs);
std::optional<TrainingRegime> inferRegime(const std::vector<DrillDiagnosis>& diagnoses);
double recentPracticePenalty(const DrillDiagnosis& diagnosis, const std::vector<DrillSession>& sessions,
                             std::int64_t nowMs);
DrillDiagnosis rotateTopDrill(const DrillDiagnosis& diagnosis, std::int64_t formatIndex,
                              const std::vector<DrillDiagnosis>& candidates);
std::vector<DrillDiagnosis> diversifyDrillKinds(std::vector<DrillDiagnosis> list, int limit);

}  // namespace drill_scheduler
}  // namespace tarnwick
