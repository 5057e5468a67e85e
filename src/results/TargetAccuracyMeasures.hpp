#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillResult.hpp"
#include "drills/DrillTargetText.hpp"
#include "results/ResultsHistory.hpp"

namespace tarnwick {

// How a finished drill went on its own targets (keys, letter pairs, words),
// and the accuracy card of the results screen built from that. Pure; every
// percentage is on a 0..100 scale.
namespace TargetAccuracyMeasures {

struct KeyAccuracy {
    double accuracy = 0;
    int errors = 0;
    bool operator==(const KeyAccuracy&) const = default;
};
// The key's entry in the key error list (letter case ignored); without one, its
// word accuracy (exact match), else the drill's overall accuracy, with 0 errors.
KeyAccuracy keyDrillAccuracy(const DrillResult& result, std::string_view key);

// Keystrokes aimed at the key, letter case ignored.
int keyAttempts(const DrillResult& result, std::string_view key);

// The key's slowest arrival in whole ms: the largest gap before a keystroke aimed
// at it, counted only between 0.1 s and 2 s, and reported only above 0.15 s.
std::optional<int> slowestArrivalMs(const DrillResult& result, std::string_view key);

struct PairCount {
    int clean = 0;
    int total = 0;
    bool operator==(const PairCount&) const = default;
};
// Adjacent keystrokes aimed at `first` then `second`; clean when both were right.
PairCount pairCounts(const DrillResult& result, std::string_view first, std::string_view second);

// The two pairs of a trigram target's first three letters; none with fewer letters.
std::vector<LetterPair> trigramPairs(const DrillDiagnosis& diagnosis);
// The letter pairs the drill trains, by its kind; none for drills not about pairs.
std::vector<LetterPair> targetPairs(const DrillResult& result, const DrillDiagnosis& diagnosis);
// Clean share of the target pairs' keystrokes; none when they never occurred.
std::optional<double> pairDrillAccuracy(const DrillResult& result, const DrillDiagnosis& diagnosis);

// Whether `characters` (a drill text, or what a drill had typed) hold the
// drill's target, letter case and diacritics ignored: one of its letter pairs
// side by side for the pair drills, both letters of a finger reach, one of
// its keys or words otherwise. Drills about speed alone always do.
bool showsTarget(std::string_view characters, const DrillDiagnosis& diagnosis);
// The part of the drill text the drill went through: all of it, or for a
// drill left early the text up to its furthest key.
std::string typedCharacters(const DrillResult& result);
// Whether the drill typed its target at all: a drill that did not has not
// measured it, and its results claim nothing about it.
bool targetTyped(const DrillResult& result, const DrillDiagnosis& diagnosis);

// ---- The accuracy card

enum class AccuracyTone { teal, amber, orange };
// Teal from 95, amber from 80, orange below.
AccuracyTone accuracyTone(double accuracy);

// "87%": truncated toward zero.
std::string percentText(double accuracy);

struct KeyRow {
    std::string key;
    double accuracy = 0;
    int errors = 0;
    std::optional<int> slowestMs;
    int attempts = 0;  // 0: the key was not measured
    bool operator==(const KeyRow&) const = default;
};
struct PairRow {
    std::string label;  // "T→H"
    double accuracy = 0;
    int attempts = 0;  // 0: the pair was not measured (accuracy 0)
    bool operator==(const PairRow&) const = default;
};
struct WordRow {
    std::string word;
    double accuracy = 0;
    bool operator==(const WordRow&) const = default;
};

// The first target alone, or up to four targets sorted by accuracy (lowest
// first, ties in target order).
KeyRow singleKeyRow(const DrillResult& result);
std::vector<KeyRow> multiKeyRows(const DrillResult& result);
// The first two target pairs; a pair that never occurred is not measured.
std::vector<PairRow> pairRows(const DrillResult& result, const DrillDiagnosis& diagnosis);
// The words by accuracy, lowest first (ties by word); the three lowest once there are four or more.
std::vector<WordRow> wordRows(const DrillResult& result);

// The speed-cap line of a slow-burn drill.
struct SpeedCapLine {
    bool under = true;
    std::string text;
    bool operator==(const SpeedCapLine&) const = default;
};
SpeedCapLine speedCapLine(double wpm);
// The speed ladder's gauge range: 0.6 × wpm up to the larger of 1.5 × wpm and wpm + 20.
struct GaugeRange {
    double minWpm = 0;
    double maxWpm = 0;
    bool operator==(const GaugeRange&) const = default;
};
GaugeRange speedLadderGaugeRange(double wpm);
// "12/40 words"; no completed count reads as 0.
std::string speedLadderWordsText(const DrillResult& result);

enum class AccuracySection {
    singleKey, keyList, pairs, words, speedCap, speedLadder, rhythmAverage, startingSpeed,
    partial,       // the approximate accuracy of a run left early
    notEnoughData  // "Not enough data to measure."
};
// Which section the card shows, from the display configuration's two flags.
AccuracySection accuracySection(const DrillResult& result, bool showKeyBreakdown, bool showPartialAccuracy);
// "KEY FOCUS" over a breakdown, else "ACCURACY".
std::string accuracyCardTitle(bool showKeyBreakdown);

// The diagnosis' baseline when it is the target's accuracy in everyday typing;
// none when it is another measure (a mastery), which is never shown as "real".
std::optional<double> realAccuracy(const DrillDiagnosis& diagnosis);
// "e key: 72% real → 91% drill"; none for the speed kinds, without a real
// accuracy above 0, or when the drill did not type its target. A drill of
// several words compares their mean real accuracy with their mean accuracy in
// the drill.
std::optional<std::string> transferLine(const DrillResult& result, const DrillDiagnosis& diagnosis);
struct WeeklyDelta {
    double before = 0;
    double after = 0;
    bool operator==(const WeeklyDelta&) const = default;
};
// "e key: 80% → 88% this week"; none without a change loaded. The change is
// the first target's (the one `primaryTarget` names), and so is the name.
std::optional<std::string> weeklyDeltaLine(const DrillDiagnosis& diagnosis, const std::optional<WeeklyDelta>& delta);

// ---- The progress panel a key or word row opens on hover

enum class ProgressDeltaTone { firstDrill, gained, unchanged, lost };  // teal, teal, amber, orange
struct ProgressPanel {
    std::string target;  // lower-cased
    std::string deltaText;  // "First drill!", "+8 pts", "0 pts", "-3 pts"
    ProgressDeltaTone deltaTone = ProgressDeltaTone::firstDrill;
    std::optional<std::string> progressLine;  // "real 80% → 87%", in everyday typing
    double drillShare = 0;                    // of the bar's width, 0...1
    std::optional<double> realShare;
    AccuracyTone drillTone = AccuracyTone::orange;  // teal from 95, amber from 85
    std::string drillLegend;                        // "drill 84%"
    std::optional<std::string> realLegend;          // "real 72%"
    bool operator==(const ProgressPanel&) const = default;
};
// `real` is the accuracy in everyday typing; `progress` the target's first and current everyday accuracy.
ProgressPanel progressPanel(std::string_view target, double accuracy, std::optional<double> real,
                            const std::optional<ResultsHistory::Progress>& progress);
// A key row's panel: real typing is the drill's real accuracy (none: no real
// bar); progress under the lower-cased key.
ProgressPanel keyProgressPanel(std::string_view key, double accuracy, std::optional<double> realAccuracy,
                               const std::optional<ResultsHistory::ProgressMap>& keyProgress);
// A word row's panel: progress under the word as stored, whose current accuracy is also the real one.
ProgressPanel wordProgressPanel(const std::string& word, double accuracy,
                                const std::optional<ResultsHistory::ProgressMap>& wordProgress);
// The hover anchors' owner ids: "baseline.hover." and the key lower-cased, "word.hover." and the word.
std::string keyHoverId(std::string_view key);
std::string wordHoverId(std::string_view word);

}  // namespace TargetAccuracyMeasures

}  // namespace tarnwick
