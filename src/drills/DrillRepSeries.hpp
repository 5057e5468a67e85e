#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "drills/DrillRep.hpp"
#include "drills/DrillResult.hpp"

namespace tarnwick {

// One bar per word of a single-target drill: durations from the word's own
// keystrokes, bar heights normalised against the set's own spread (18..100),
// the median clean line and the set's pace. Pure.
struct DrillRepSeries {
    enum class BuildError { missingSingleTarget, noWords };

    std::vector<DrillRep> reps;  // never empty; reps[i].index == i
    int totalCount = 0;          // word slots: max(totalWordCount, reps)
    std::vector<double> normalizedBarHeightsPercent;
    std::optional<double> medianCleanLineHeightPercent;
    std::optional<double> paceMs;  // median clean duration

    bool operator==(const DrillRepSeries&) const = default;

    static std::variant<DrillRepSeries, BuildError> build(const DrillResult& result);
    // The series, or none on either build error.
    static std::optional<DrillRepSeries> tryBuild(const DrillResult& result);

    static int cleanCount(const std::vector<DrillRep>& reps);
    int cleanCount() const { return cleanCount(reps); }

    // `sorted` ascending; the element at round(p × (n − 1)).
    static double percentile(const std::vector<double>& sorted, double p);
    static std::vector<double> normalizedHeights(const std::vector<DrillRep>& reps);
    static std::optional<double> normalizedHeight(std::optional<double> value, const std::vector<DrillRep>& reps);
    // Gaps between neighbouring keystrokes, each clamped to 0..1500 ms.
    static double repDurationMs(const std::vector<DrillKeystroke>& timeSorted);
    static DrillRep makeRep(int index, const DrillWordResult& word);

    static constexpr double kFloorPercent = 18;
    static constexpr double kMaxGapMs = 1500;
};

}  // namespace tarnwick
