#pragma once

#include <optional>
#include <vector>

#include "dashboard/DrillDiagnosis.hpp"
#include "dashboard/DrillResult.hpp"
#include "models/records/DrillRecords.hpp"

namespace tarnwick {

// The results screen's reading of the drill type's recent stored sessions
// (newest first; the drill's own row is normally the newest). Pure.
namespace ResultsHistory {

// The session this run is compared with: the newest row that differs from
// the run (a gauntlet: of the same target). A run is never compared with
// itself: without a differing row there is none.
std::optional<DrillSession> selectLastSession(const std::vector<DrillSession>& rows, const DrillResult& result,
                                              const DrillDiagnosis& diagnosis);

// Above every earlier same-target session on the hero metric; a tie is not.
bool computeIsPB(const std::vector<DrillSession>& rows, const DrillResult& result, const DrillDiagnosis& diagnosis,
                 bool heroIsAccuracy);

}  // namespace ResultsHistory

}  // namespace tarnwick
