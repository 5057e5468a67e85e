#include "models/ConsistencyStatistics.hpp"

#include <algorithm>
#include <cmath>

#include "models/records/AggregateStatRecords.hpp"
#include "models/records/WordEvent.hpp"

namespace tarnwick {

namespace {
constexpr std::int64_t kAccuracyDropMinuteMs = 60'000;
constexpr int kAccuracyDropMinimumWords = 3;
constexpr double kAccuracyDropPoints = 5.0;
constexpr std::size_t kConsistencyMinimumDays = 3;
constexpr double kStableVariation = 0.15;
constexpr double kMaximumDailyWpm = 250;

double meanOf(const std::vector<double>& values) {
    double sum = 0;
    for (const double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

double squaredDeviations(const std::vector<double>& values, double mean) {
    double squares = 0;
    for (const double v : values) squares += (v - mean) * (v - mean);
    return squares;
}

double medianByUpperMiddle(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

std::optional<ConsistencyResult> computeConsistencyScore(const std::vector<DailyStat>& days,
                                                         const std::map<std::string, double>& wpmByDay) {
    std::size_t activeDays = 0;
    std::vector<double> speeds;
    std::vector<double> accuracies;
    for (const DailyStat& day : days) {
        if (day.totalWords <= 0) continue;
        ++activeDays;
        if (const auto it = wpmByDay.find(day.date); it != wpmByDay.end()) {
            if (it->second > 0 && it->second <= kMaximumDailyWpm) speeds.push_back(it->second);
        }
        if (day.accuracyPct > 0) accuracies.push_back(day.accuracyPct);
    }
    if (activeDays < kConsistencyMinimumDays || speeds.size() < kConsistencyMinimumDays ||
        accuracies.size() < kConsistencyMinimumDays)
        return std::nullopt;
    const double cvW = coefficientOfVariation(speeds);
    const double cvA = coefficientOfVariation(accuracies);
    ConsistencyResult result;
    result.score = (1.0 - std::tanh((cvW + cvA) / 2.0 * 3.0)) * 100.0;
    result.label = consistencyLabel(result.score);
    result.wpmIsStable = cvW < kStableVariation;
    result.accuracyIsStable = cvA < kStableVariation;
    return result;
}

const char* consistencyLabel(double score) {
    if (score >= 85 && score <= 100) return "Rock Solid";
    if (score >= 70 && score < 85) return "Steady";
    if (score >= 50 && score < 70) return "Variable";
    return "Erratic";
}

double coefficientOfVariation(const std::vector<double>& values) {
    if (values.empty()) return 0;
    const double mean = meanOf(values);
    if (!(mean > 0)) return 0;
    return std::sqrt(squaredDeviations(values, mean) / static_cast<double>(values.size())) / mean;
}

double stabilityIndex(const std::vector<double>& values) {
    if (values.size() < 3) return 1.0;
    const double mean = meanOf(values);
    if (!(mean > 0)) return 1.0;
    const double deviation = std::sqrt(squaredDeviations(values, mean) / static_cast<double>(values.size() - 1));
    return 1.0 / (1.0 + deviation / mean);
}

void RunningSpread::add(double value) {
    ++count_;
    const double delta = value - mean_;
    mean_ += delta / static_cast<double>(count_);
    squaredDeviations_ += delta * (value - mean_);
}

void RunningSpread::merge(const RunningSpread& other) {
    if (other.count_ == 0) return;
    if (count_ == 0) {
        *this = other;
        return;
    }
    const double total = static_cast<double>(count_ + other.count_);
    const double delta = other.mean_ - mean_;
    mean_ += delta * static_cast<double>(other.count_) / total;
    squaredDeviations_ += other.squaredDeviations_ +
                          delta * delta * static_cast<double>(count_) * static_cast<double>(other.count_) / total;
    count_ += other.count_;
}

double RunningSpread::stabilityIndex() const {
    if (count_ < 3 || !(mean_ > 0)) return 1.0;
    const double deviation = std::sqrt(std::max(squaredDeviations_, 0.0) / static_cast<double>(count_ - 1));
    return 1.0 / (1.0 + deviation / mean_);
}

std::optional<RunningSpread> RunningSpread::of(std::int64_t count, double mean, double squaredDeviations) {
    if (count < 0 || !std::isfinite(mean) || !std::isfinite(squaredDeviations) || squaredDeviations < 0 ||
        (count == 0 && (mean != 0 || squaredDeviations != 0)))
        return std::nullopt;
    RunningSpread spread;
    spread.count_ = count;
    spread.mean_ = mean;
    spread.squaredDeviations_ = squaredDeviations;
    return spread;
}

std::optional<double> robustIntervalVariation(const std::vector<double>& timestamps) {
    if (timestamps.size() < 5) return std::nullopt;
    std::vector<double> intervals;
    intervals.reserve(timestamps.size() - 1);
    for (std::size_t i = 0; i + 1 < timestamps.size(); ++i) intervals.push_back(timestamps[i + 1] - timestamps[i]);
    const double median = medianByUpperMiddle(intervals);
    if (!(median > 0)) return std::nullopt;
    for (double& interval : intervals) interval = std::abs(interval - median);
    return medianByUpperMiddle(std::move(intervals)) / median;
}

std::optional<double> computeMinutesToAccuracyDrop(std::int64_t startMs, std::int64_t endMs,
                                                   const std::vector<WordEvent>& events) {
    const std::int64_t duration = endMs - startMs;
    const double durationMinutes = static_cast<double>(duration) / static_cast<double>(kAccuracyDropMinuteMs);
    if (duration < 1 || durationMinutes < 5.0) return std::nullopt;
    std::int64_t lastMinute = duration / kAccuracyDropMinuteMs - (duration % kAccuracyDropMinuteMs == 0 ? 1 : 0);
    lastMinute = std::max<std::int64_t>(lastMinute, 0);

    struct Minute {
        int words = 0;
        int clean = 0;
    };
    std::vector<Minute> minutes(static_cast<std::size_t>(lastMinute) + 1);
    for (const WordEvent& event : events) {
        if (event.timestamp < startMs || event.timestamp > endMs) continue;
        const std::int64_t index = std::min(lastMinute, (event.timestamp - startMs) / kAccuracyDropMinuteMs);
        Minute& minute = minutes[static_cast<std::size_t>(index)];
        ++minute.words;
        if (!event.wasCorrected && !event.wasMisspelled) ++minute.clean;
    }
    const auto accuracy = [](const Minute& m) { return static_cast<double>(m.clean) / m.words; };

    double baselineSum = 0;
    int baselineMinutes = 0;
    for (std::int64_t m = 1; m <= std::min<std::int64_t>(4, lastMinute); ++m) {
        const Minute& minute = minutes[static_cast<std::size_t>(m)];
        if (minute.words < kAccuracyDropMinimumWords) continue;
        baselineSum += accuracy(minute);
        ++baselineMinutes;
    }
    if (baselineMinutes == 0) return std::nullopt;
    const double baseline = baselineSum / baselineMinutes * 100.0;

    for (std::int64_t m = 5; m <= lastMinute; ++m) {
        const Minute& minute = minutes[static_cast<std::size_t>(m)];
        if (minute.words < kAccuracyDropMinimumWords) continue;
        // The tolerance lets an exact five-point drop count.
        if (baseline - accuracy(minute) * 100.0 + 1e-9 >= kAccuracyDropPoints) return static_cast<double>(m + 1);
    }
    return durationMinutes;
}

std::optional<double> stagePercentile90(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(0.9 * double(values.size() - 1))];
}

}  // namespace tarnwick
