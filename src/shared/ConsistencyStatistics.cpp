#include "shared/ConsistencyStatistics.hpp"

#include <algorithm>

#include "models/records/WordEvent.hpp"

namespace tarnwick {

namespace {
constexpr std::int64_t kAccuracyDropMinuteMs = 60'000;
constexpr int kAccuracyDropMinimumWords = 3;
constexpr double kAccuracyDropPoints = 5.0;
}  // namespace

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
