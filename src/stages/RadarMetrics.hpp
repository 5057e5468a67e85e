#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwick {

class Connection;

// The typing-character figures the stage classification does not carry; each
// is absent until there is enough data.
struct RadarMetrics {
    std::optional<double> consistencyWPMStdDev;  // spread of focus-session speeds, WPM
    std::optional<double> staminaRatio;          // late over early pace within sessions
    std::optional<double> fingerMasteryCV;       // variation of mastery across fingers

    // Two present values compare as numbers, so a NaN never matches itself.
    bool operator==(const RadarMetrics&) const = default;

    using WeightedSample = std::pair<double, double>;  // value, weight

    // All three over the 14 days before `nowMs`, in one read of the caller's
    // connection; throws the first failing query's error.
    static RadarMetrics load(Connection& db, std::int64_t nowMs);
    // Recency-weighted spread of the average speed of closed focus sessions
    // of 10 words or more; none below 5 sessions.
    static std::optional<double> loadConsistencyWPMStdDev(Connection& db, std::int64_t fromMs, std::int64_t toMs);
    // Recency-weighted mean of second-half over first-half burst speed of
    // sessions with 4 bursts or more; none below 3 such sessions.
    static std::optional<double> loadStaminaRatio(Connection& db, std::int64_t fromMs, std::int64_t toMs);
    // Variation of the press-weighted mastery of the eight letter fingers
    // (all input sources); none unless every one has 60 presses or more.
    static std::optional<double> loadFingerMasteryCV(Connection& db);

    // Half the weight every 14 days before `endMs`.
    static double recencyWeight(std::int64_t timeMs, std::int64_t endMs);
    static std::optional<double> weightedStandardDeviation(const std::vector<WeightedSample>& samples);
    static std::optional<double> weightedMean(const std::vector<WeightedSample>& samples);
    // Population deviation over the mean; none for fewer than 2 values or a
    // mean not above 0.
    static std::optional<double> coefficientOfVariation(const std::vector<double>& values);
};

}  // namespace tarnwick
