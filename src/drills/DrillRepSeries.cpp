#include "drills/DrillRepSeries.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

std::optional<double> medianOf(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    if (values.size() % 2 == 1) return values[mid];
    return (values[mid - 1] + values[mid]) / 2;
}

std::optional<double> medianCleanDuration(const std::vector<DrillRep>& reps) {
    std::vector<double> clean;
    for (const DrillRep& rep : reps) {
        if (rep.clean) clean.push_back(rep.durationMs);
    }
    return medianOf(std::move(clean));
}

std::vector<double> sortedDurations(const std::vector<DrillRep>& reps) {
    std::vector<double> values;
    values.reserve(reps.size());
    for (const DrillRep& rep : reps) values.push_back(rep.durationMs);
    std::sort(values.begin(), values.end());
    return values;
}

double heightIn(double value, double p10, double spread) {
    if (spread <= 0) return DrillRepSeries::kFloorPercent;
    const double t = (value - p10) / spread;
    if (t <= 0) return DrillRepSeries::kFloorPercent;
    return std::round(std::min(t, 1.0) * (100 - DrillRepSeries::kFloorPercent) + DrillRepSeries::kFloorPercent);
}

}  // namespace

std::variant<DrillRepSeries, DrillRepSeries::BuildError> DrillRepSeries::build(const DrillResult& result) {
    if (result.targets.size() != 1 || result.targets.front().empty()) return BuildError::missingSingleTarget;
    if (result.wordResults.empty()) return BuildError::noWords;
    DrillRepSeries series;
    series.reps.reserve(result.wordResults.size());
    for (std::size_t i = 0; i < result.wordResults.size(); ++i) {
        series.reps.push_back(makeRep(static_cast<int>(i), result.wordResults[i]));
    }
    series.totalCount = std::max(result.totalWordCount, static_cast<int>(series.reps.size()));
    series.normalizedBarHeightsPercent = normalizedHeights(series.reps);
    const auto median = medianCleanDuration(series.reps);
    if (result.completionReason != DrillCompletionReason::manualExit) {
        series.medianCleanLineHeightPercent = normalizedHeight(median, series.reps);
    }
    series.paceMs = median;
    return series;
}

std::optional<DrillRepSeries> DrillRepSeries::tryBuild(const DrillResult& result) {
    auto built = build(result);
    if (auto* series = std::get_if<DrillRepSeries>(&built)) return std::move(*series);
    return std::nullopt;
}

int DrillRepSeries::cleanCount(const std::vector<DrillRep>& reps) {
    return static_cast<int>(std::count_if(reps.begin(), reps.end(), [](const DrillRep& rep) { return rep.clean; }));
}

double DrillRepSeries::percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const auto last = static_cast<long>(sorted.size()) - 1;
    const long index = std::clamp(std::lround(p * static_cast<double>(last)), 0L, last);
    return sorted[static_cast<std::size_t>(index)];
}

std::vector<double> DrillRepSeries::normalizedHeights(const std::vector<DrillRep>& reps) {
    const auto sorted = sortedDurations(reps);
    const double p10 = percentile(sorted, 0.1);
    const double spread = percentile(sorted, 0.9) - p10;
    std::vector<double> heights;
    heights.reserve(reps.size());
    for (const DrillRep& rep : reps) heights.push_back(heightIn(rep.durationMs, p10, spread));
    return heights;
}

std::optional<double> DrillRepSeries::normalizedHeight(std::optional<double> value, const std::vector<DrillRep>& reps) {
    if (!value) return std::nullopt;
    const auto sorted = sortedDurations(reps);
    const double p10 = percentile(sorted, 0.1);
    return heightIn(*value, p10, percentile(sorted, 0.9) - p10);
}

double DrillRepSeries::repDurationMs(const std::vector<DrillKeystroke>& timeSorted) {
    double total = 0;
    for (std::size_t i = 1; i < timeSorted.size(); ++i) {
        const double gap = (timeSorted[i].timestamp - timeSorted[i - 1].timestamp) * 1000;
        total += std::clamp(gap, 0.0, kMaxGapMs);
    }
    return total;
}

DrillRep DrillRepSeries::makeRep(int index, const DrillWordResult& word) {
    DrillRep rep;
    rep.index = index;
    rep.word = word.word;
    rep.keystrokes = word.keystrokes;
    std::stable_sort(rep.keystrokes.begin(), rep.keystrokes.end(),
                     [](const DrillKeystroke& a, const DrillKeystroke& b) { return a.timestamp < b.timestamp; });
    const auto slip = std::find_if(rep.keystrokes.begin(), rep.keystrokes.end(),
                                   [](const DrillKeystroke& k) { return !k.correct; });
    rep.clean = slip == rep.keystrokes.end();
    if (!rep.clean) {
        rep.errorTyped = slip->typedCharacter;
        rep.errorIntended = slip->character;
    }
    rep.durationMs = repDurationMs(rep.keystrokes);
    return rep;
}

}  // namespace tarnwick
