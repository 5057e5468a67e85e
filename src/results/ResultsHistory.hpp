#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillResult.hpp"
#include "models/records/DrillRecords.hpp"

namespace tarnwick {

// The results screen's reading of the drill type's recent stored sessions
// (newest first; the drill's own row is normally the newest). Pure.
namespace ResultsHistory {

// The session this run is compared with: the newest row of the same target
// and format that differs from the run. A run is never compared with itself,
// with another target or with another format: without such a row there is none.
std::optional<DrillSession> selectLastSession(const std::vector<DrillSession>& rows, const DrillResult& result,
                                              const DrillDiagnosis& diagnosis);

// Above every earlier session of the same target and format on the hero metric; a tie is not.
bool computeIsPB(const std::vector<DrillSession>& rows, const DrillResult& result, const DrillDiagnosis& diagnosis,
                 bool heroIsAccuracy);

// A target's accuracy when first drilled and now, percent.
struct Progress {
    double first = 0;
    double current = 0;
    bool operator==(const Progress&) const = default;
};
using ProgressMap = std::map<std::string, Progress>;
// Key progress by lower-cased target, word progress by the word as stored;
// none where nothing was loaded.
struct TargetProgress {
    std::optional<ProgressMap> keys;
    std::optional<ProgressMap> words;
    bool operator==(const TargetProgress&) const = default;
};

// The speed kinds have no targets to follow.
bool tracksTargetProgress(DrillType type);
// What to read for a drill: its single-character targets, lower-cased, and
// for a word replay with per-word accuracies, its words.
struct ProgressRequest {
    std::vector<std::string> keys;
    std::vector<std::string> words;
};
ProgressRequest targetProgressRequest(const DrillResult& result, const DrillDiagnosis& diagnosis);
// Longer targets from the stored sessions: oldest against newest of the rows
// on that target (letter case ignored), once there are two.
ProgressMap multiCharacterProgress(const std::vector<DrillSession>& rows, const DrillDiagnosis& diagnosis);

}  // namespace ResultsHistory

}  // namespace tarnwick
