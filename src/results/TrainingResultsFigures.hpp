#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillResult.hpp"
#include "drills/DrillTargetMetadata.hpp"
#include "models/records/DrillRecords.hpp"
#include "results/ResultsDisplayConfig.hpp"
#include "vocabulary/SideFinding.hpp"

namespace tarnwick {

// The small judgements of the results screen over a finished drill. Pure.
namespace TrainingResultsFigures {

// The text that stands for the target: lower case for a trigram, upper case otherwise.
std::string pairLabel(const DrillTargetMetadata& metadata);

// Accuracy in percent, 0..100, on the characters of the target's components;
// a word drill's own accuracy.
double computeTargetAccuracy(const DrillResult& result, const std::vector<std::string>& components);

// The numbers card's word accuracy: the share of the drill words' letters typed
// right the first time, as each word's own accuracy counts them; the drill's
// accuracy when it kept no word records.
double wordsAccuracy(const DrillResult& result);

// One speed per typed word of the keystroke log, 5..200 WPM; words of 0.05 s or less are skipped.
std::vector<double> computePerWordWPMs(const std::vector<DrillKeystroke>& log);

// The target's accuracy in a stored drill, from its words' first attempts, on
// the characters of the target's components, as `computeTargetAccuracy`
// counts it: with `slipsRetyped` (corrections on) each slip was one more key
// aimed at its letter. None when the words hold no target character.
std::optional<double> storedTargetAccuracy(const std::vector<DrillWordAttempt>& words,
                                           const std::vector<std::string>& components, bool slipsRetyped);

// The coaching lines of a run whose results are not stored.
ResultsCoachingLines makePreviewSummary(const DrillResult& result, const DrillDiagnosis& diagnosis);

// "m:ss" of whole seconds.
std::string formatClock(std::int64_t ms);
// The clear time of a timed run: its own time, else the drill time (not below 0).
std::int64_t clearTimeMs(const DrillResult& result);

// The last comparable stored session, as far as the results screen reads it.
struct LastSession {
    std::int64_t durationMs = 0;
    double accuracyPct = 0;
    double wpm = 0;
    std::int64_t timestampMs = 0;  // when it was stored: its drill words share the time
    // The drill's target figure in that session, from its stored words; none until read.
    std::optional<double> targetAccuracyPct;

    bool operator==(const LastSession&) const = default;
};

enum class ResultsMood { good, neutral, bad };
enum class SpeedChangeTone { faster, slower, same };

struct SpeedChangeLine {
    std::string text;
    SpeedChangeTone tone = SpeedChangeTone::same;
    bool isFaster() const { return tone == SpeedChangeTone::faster; }

    bool operator==(const SpeedChangeLine&) const = default;
};

// This drill minus the last session on the hero metric; none without one or
// when hidden. A hero that is the target's own figure is compared with the
// last session's figure of the target, none until that is known.
std::optional<double> deltaVsLastSession(const DrillResult& result, const ResultsDisplayConfig& config,
                                         const std::optional<LastSession>& last);
ResultsMood resultsMood(const DrillResult& result, const ResultsDisplayConfig& config,
                        const std::optional<LastSession>& last);
std::optional<SpeedChangeLine> speedChangeLine(const DrillResult& result, const std::optional<LastSession>& last);
// "+3 from last", "-2 from last"; the fraction is dropped.
std::string deltaChipLabel(double change);
// Read aloud: "up 3 from last drill", "down 4 from last drill".
std::string deltaAccessibilityLabel(double change);

std::string nextStepTitle(const std::optional<DrillDiagnosis>& nextDiagnosis, bool hasPlanNext, bool isPlanSession);

// The rhythm word of the speed card: "Too Short" without a measure, then
// "Steady" below 0.3, "Moderate" up to 0.5, "Uneven" above.
std::string rhythmStabilityLabel(const std::optional<double>& consistencyCV);
// "+7" or "-4" against the last session's speed; none without one or when
// the change is under half a word per minute.
struct WPMChange {
    std::string text;
    bool up = true;
    bool operator==(const WPMChange&) const = default;
};
std::optional<WPMChange> wpmChangeText(double wpm, const std::optional<LastSession>& last);
// "Typing rhythm: Moderate, 42 to 61 WPM"; none under three words.
std::optional<std::string> rhythmAccessibilityLabel(const std::vector<double>& perWordWPMs,
                                                    const std::optional<double>& consistencyCV);

// The suggested next drill from a ranked list: the first of another drill
// type and another target, else the first of another target; none when
// every candidate trains the same target (compared without letter case).
std::optional<DrillDiagnosis> chooseNextDiagnosis(const std::vector<DrillDiagnosis>& ranked,
                                                  const DrillDiagnosis& drilled);

// What the curriculum plan holds after a stored standard drill.
struct NextPlannedTarget {
    std::optional<std::string> target;  // the step's target as stored
    std::optional<int> accuracy;        // its everyday accuracy over 14 days, whole percent
    std::vector<SideFinding> sideFindings;  // other pairs missed in the drill, at most 5

    bool operator==(const NextPlannedTarget&) const = default;
};
// The first of the plan's pending step targets that is not the drilled one
// (a pair's arrow and letter case ignored on the drilled side); none when all are.
std::optional<std::size_t> nextPlannedStepIndex(const std::vector<std::string>& stepTargets,
                                                const DrillTargetMetadata& drilled);
// The target's everyday accuracy over the last 14 days in whole percent,
// rounded, from the learner model's window counts; none without occurrences.
std::optional<int> nextAccuracyPercent(std::int64_t occurrences14d, double errorRate14d);
// The footer's left label: "next up: training queue", "next up th" or
// "next up th · weakest pair (88%)".
std::string nextUpLabel(const std::optional<std::string>& target, const std::optional<int>& accuracy);

// A single-target bigram or trigram flow drill (not a gauntlet) whose rep series builds.
bool usesRepSeriesLayout(const DrillResult& result);

}  // namespace TrainingResultsFigures

}  // namespace tarnwick
