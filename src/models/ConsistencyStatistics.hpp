#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

struct DailyStat;
struct WordEvent;

// How steady the daily speed and accuracy were.
struct ConsistencyResult {
    double score = 0;     // in (0, 100]; higher is steadier
    std::string label;    // "Rock Solid", "Steady", "Variable" or "Erratic"
    bool wpmIsStable = false;       // the daily speeds' variation is below 0.15
    bool accuracyIsStable = false;  // the daily accuracies' variation is below 0.15

    bool operator==(const ConsistencyResult&) const = default;
};

// The consistency of the days with words: none with fewer than 3 such days, or
// fewer than 3 usable speeds (from `wpmByDay`, above 0 and at most 250) or
// accuracies (above 0).
std::optional<ConsistencyResult> computeConsistencyScore(const std::vector<DailyStat>& days,
                                                         const std::map<std::string, double>& wpmByDay);
// The label of a consistency score's band.
const char* consistencyLabel(double score);
// Population standard deviation over the mean; 0 for an empty list or a mean
// not above 0.
double coefficientOfVariation(const std::vector<double>& values);
// 1 / (1 + sample deviation / mean), in (0, 1]; 1.0 for fewer than 3 values or
// a mean not above 0.
double stabilityIndex(const std::vector<double>& values);

// The spread of values taken one at a time or joined from parts (Welford's
// running mean and squared deviations, combined as Chan's): its stability
// index is that of the whole list, up to rounding, without keeping the list.
class RunningSpread {
public:
    void add(double value);
    void merge(const RunningSpread& other);
    // As `stabilityIndex` of every value taken.
    double stabilityIndex() const;

    std::int64_t count() const { return count_; }
    double mean() const { return mean_; }
    double squaredDeviations() const { return squaredDeviations_; }
    // None for figures no list of values gives.
    static std::optional<RunningSpread> of(std::int64_t count, double mean, double squaredDeviations);

private:
    std::int64_t count_ = 0;
    double mean_ = 0;
    double squaredDeviations_ = 0;
};
// The median absolute deviation of the intervals between neighbouring time
// stamps over their median (upper middle for an even count); none for fewer
// than 5 stamps or a median interval not above 0.
std::optional<double> robustIntervalVariation(const std::vector<double>& timestamps);

// The minute of a focus session at which accuracy first fell at least five
// points below the accuracy of its minutes 1 to 4; the session's length in
// minutes when it never did. None for sessions shorter than five minutes or
// without a baseline minute of 3 words. `events` need not be sorted.
std::optional<double> computeMinutesToAccuracyDrop(std::int64_t startMs, std::int64_t endMs,
                                                   const std::vector<WordEvent>& events);

// The 0.9 percentile as the classifier takes it: sorted ascending, the
// element at trunc(0.9 × (n − 1)). None for an empty list.
std::optional<double> stagePercentile90(std::vector<double> values);

}  // namespace tarnwick
