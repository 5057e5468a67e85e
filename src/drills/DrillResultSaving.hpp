#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillResult.hpp"
#include "models/records/DrillRecords.hpp"

namespace tarnwick {

class Connection;
class DatabaseManager;

// Whether a drill counts as practice: enough of its words, accurate enough, long enough.
struct DrillQualityVerdict {
    enum class Reason { repsBelow50pct, accuracyBelow70pct, sessionTooShort };
    std::optional<Reason> belowFloor;  // none: passed

    // `accuracy` on the 0-to-1 scale.
    static DrillQualityVerdict evaluate(int completed, int total, std::int64_t durationMs, double accuracy);
    bool passed() const { return !belowFloor; }
    // The stored texts: "passed" or "below_floor", and the reason's name.
    std::string storedVerdict() const;
    std::optional<std::string> storedReason() const;
    bool operator==(const DrillQualityVerdict&) const = default;
};

// The verdict a save stores: the words banked out of the text's words, or,
// for the speed ladder (which banks none), the words it completed out of those it spawned.
DrillQualityVerdict drillQualityVerdictOf(const DrillResult& result, const std::vector<DrillWordResult>& wordResults);

// A drilled target for the review schedule: its normalised text and "key", "bigram" or "trigram".
using MasteryTargetPair = std::pair<std::string, std::string>;
std::vector<MasteryTargetPair> masteryTargetPairs(const DrillDiagnosis& diagnosis);

// In-drill mastery (0 to 100) of each replayed word: the drill's pace against
// the user's usual time per character (`storedFlightMs`, the settings text)
// and the word's accuracy in the drill.
struct WordMasteryOutcome {
    std::string word;
    double inDrillMastery = 0;
};
std::vector<WordMasteryOutcome> wordReplayOutcomes(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                                   const std::optional<std::string>& storedFlightMs);

// The session row of a finished drill, taken at `nowMs`.
DrillSession makeDrillSessionRecord(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                    const std::vector<DrillWordResult>& wordResults,
                                    const DrillQualityVerdict& verdict, std::int64_t nowMs);

// What a save hands on once its rows are written; each may be absent.
struct DrillSaveFollowUps {
    // The word-replay outcome, into the learner model; throws on failure.
    std::function<void(const std::vector<WordMasteryOutcome>&, std::int64_t sessionId, std::int64_t timestampMs,
                       const DrillQualityVerdict&)>
        recordDrillOutcome;
    // One review step of a drilled target, inside the hook's write; throws on failure.
    std::function<void(Connection& writer, const MasteryTargetPair&, const std::string& inputSourceId,
                       const DrillQualityVerdict&, std::int64_t sessionId, std::int64_t timestampMs)>
        advanceReview;
};

// Writes one drill's synthetic word events (under the drill bundle id) in one
// write; logs success or failure; never throws.
void writeSyntheticDrillWordEvents(const std::vector<DrillWordResult>& wordResults, DrillType drillType,
                                   const std::string& inputSourceId, DatabaseManager& database, std::int64_t nowMs);

// What one save did, for its caller and tests.
struct DrillSaveOutcome {
    DrillQualityVerdict verdict;
    std::optional<std::int64_t> sessionId;  // none: the session was not written
    bool hookRan = false;
};

// Saves a finished drill: the verdict, the session row with its baselines,
// the synthetic word events (written even when the session write failed),
// then the word-replay outcome or the review hook of key, bigram and trigram
// drills. Every failure is logged and the remaining steps go on where they
// can; never throws. Blocks on the database: run it off the main thread.
DrillSaveOutcome saveDrillResult(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                 const std::vector<DrillWordResult>& wordResults, const std::string& inputSourceId,
                                 DatabaseManager& database, const DrillSaveFollowUps& followUps = {},
                                 std::optional<std::int64_t> nowMs = std::nullopt);

}  // namespace tarnwick
