#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drills/DrillResult.hpp"
#include "results/TargetAccuracyMeasures.hpp"

namespace tarnwick {

// What the three cards of a gauntlet's results (stuck on, checkpoint splits,
// key focus) and their hover panels show, worked out from the drill result
// alone. Pure; recomputed whenever the screen paints.
namespace GauntletResultFigures {

// "1 reset", "3 resets".
std::string resetsText(int count);

struct StuckWord {
    std::string word;
    int resets = 0;
    bool operator==(const StuckWord&) const = default;
};
// The words reset at least once other than the hardest one, most resets first.
std::vector<StuckWord> otherStuckWords(const DrillResult& result);
// Every word of the reset map, the hardest one and those never reset included,
// most resets first, at most `limit`.
std::vector<StuckWord> stuckWordsByResets(const DrillResult& result, std::size_t limit);
// The sum of the reset map's counts; 0 without one.
int totalResets(const DrillResult& result);

// The largest split when above 1, else 1: it always divides.
std::int64_t slowestSplit(const std::vector<std::int64_t>& splits);

struct SplitColumn {
    std::string clock;  // "0:05"
    std::string label;  // "C1"
    int resets = 0;
    bool reset = false;  // drawn amber
    double heightShare = 0;  // of the bar's full height: split ÷ slowest, at least 0.08
    bool operator==(const SplitColumn&) const = default;
};
// One per checkpoint split; a missing reset count reads as 0.
std::vector<SplitColumn> splitColumns(const DrillResult& result);

// The first three entries of the key error list, as delivered.
std::vector<KeyErrorEntry> topKeys(const DrillResult& result);
// The key panel lists every key only when the card could not show them all.
bool hasAdditionalKeys(const DrillResult& result);

struct KeyErrorRow {
    std::string key;  // upper-cased
    std::string accuracyText;  // truncated, "90%"
    TargetAccuracyMeasures::AccuracyTone tone = TargetAccuracyMeasures::AccuracyTone::teal;
    std::optional<std::string> slowestText;  // "456ms"
    std::optional<std::string> errorsText;   // "3 err"
    bool operator==(const KeyErrorRow&) const = default;
};
KeyErrorRow keyErrorRow(const DrillResult& result, const KeyErrorEntry& entry);

}  // namespace GauntletResultFigures

}  // namespace tarnwick
