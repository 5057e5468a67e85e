#include "stages/RadarMetrics.hpp"

#include <cmath>
#include <map>

#include "models/RadarFocusSessionQueries.hpp"
#include "models/queries/FocusSessionReadQueries.hpp"
#include "models/queries/RadarMetricsQueries.hpp"
#include "vocabulary/KeyboardGeometry.hpp"

namespace tarnwick {

namespace {

constexpr std::int64_t kWindowMs = 1'209'600'000;  // 14 days
constexpr double kDayMs = 86'400'000.0;
constexpr double kHalfLifeDays = 14.0;
constexpr std::int64_t kConsistencyMinWords = 10;
constexpr std::size_t kConsistencyMinSessions = 5;
constexpr std::size_t kStaminaMinBursts = 4;
constexpr std::size_t kStaminaMinSessions = 3;
constexpr std::int64_t kFingerMinPresses = 60;
constexpr std::size_t kFingerCount = 8;

}  // namespace

double RadarMetrics::recencyWeight(std::int64_t timeMs, std::int64_t endMs) {
    const double age = std::max(double(endMs - timeMs) / kDayMs, 0.0);
    return std::pow(2.0, -age / kHalfLifeDays);
}

std::optional<double> RadarMetrics::weightedStandardDeviation(const std::vector<WeightedSample>& samples) {
    if (samples.size() < 2) return std::nullopt;
    double weights = 0, sum = 0;
    for (const auto& [value, weight] : samples) {
        weights += weight;
        sum += weight * value;
    }
    if (weights <= 0) return std::nullopt;
    const double mean = sum / weights;
    double variance = 0;
    for (const auto& [value, weight] : samples) variance += weight * (value - mean) * (value - mean);
    return std::sqrt(std::max(variance / weights, 0.0));
}

std::optional<double> RadarMetrics::weightedMean(const std::vector<WeightedSample>& samples) {
    double weights = 0, sum = 0;
    for (const auto& [value, weight] : samples) {
        weights += weight;
        sum += weight * value;
    }
    if (samples.empty() || weights <= 0) return std::nullopt;
    return sum / weights;
}

std::optional<double> RadarMetrics::coefficientOfVariation(const std::vector<double>& values) {
    if (values.size() < 2) return std::nullopt;
    double sum = 0;
    for (double v : values) sum += v;
    const double mean = sum / double(values.size());
    if (mean <= 0) return std::nullopt;
    double variance = 0;
    for (double v : values) variance += (v - mean) * (v - mean);
    return std::sqrt(std::max(variance / double(values.size()), 0.0)) / mean;
}

std::optional<double> RadarMetrics::loadConsistencyWPMStdDev(Connection& db, std::int64_t fromMs, std::int64_t toMs) {
    const auto rows = radar_metrics_queries::consistencySessions(db, fromMs, toMs, kConsistencyMinWords);
    if (rows.size() < kConsistencyMinSessions) return std::nullopt;
    std::vector<WeightedSample> samples;
    for (const auto& row : rows) {
        if (row.wpm > 0) samples.emplace_back(row.wpm, recencyWeight(row.timestampMs, toMs));
    }
    if (samples.size() < kConsistencyMinSessions) return std::nullopt;
    return weightedStandardDeviation(samples);
}

std::optional<double> RadarMetrics::loadStaminaRatio(Connection& db, std::int64_t fromMs, std::int64_t toMs) {
    struct Session {
        std::int64_t startMs = 0;
        std::vector<double> speeds;
    };
    std::vector<std::int64_t> order;
    std::map<std::int64_t, Session> sessions;
    for (const auto& row : focus_session_read_queries::fetchStaminaBurstRows(fromMs, toMs, db)) {
        if (row.wpm <= 0) continue;
        auto [it, added] = sessions.try_emplace(row.sessionId, Session{row.sessionStartMs, {}});
        if (added) order.push_back(row.sessionId);
        it->second.speeds.push_back(row.wpm);
    }
    std::vector<WeightedSample> samples;
    for (const auto id : order) {
        const auto& session = sessions[id];
        const std::size_t n = session.speeds.size();
        if (n < kStaminaMinBursts) continue;
        const std::size_t half = n / 2;  // an odd burst goes to the second half
        double first = 0, second = 0;
        for (std::size_t i = 0; i < half; ++i) first += session.speeds[i];
        for (std::size_t i = half; i < n; ++i) second += session.speeds[i];
        first /= double(half);
        second /= double(n - half);
        if (first <= 0) continue;
        samples.emplace_back(second / first, recencyWeight(session.startMs, toMs));
    }
    if (samples.size() < kStaminaMinSessions) return std::nullopt;
    return weightedMean(samples);
}

std::optional<double> RadarMetrics::loadFingerMasteryCV(Connection& db) {
    const auto& fingers = KeyboardGeometry::qwerty().fingerForKeycode;
    std::map<FingerID, std::pair<double, std::int64_t>> perFinger;  // weighted mastery, presses
    radar_metrics_queries::forEachKeyMastery(db, [&](const radar_metrics_queries::KeyMastery& key) {
        const auto& [keycode, mastery, presses] = key;
        if (!keycode || !mastery || !presses) return;
        const auto finger = fingers.find(static_cast<std::uint16_t>(*keycode));
        if (finger == fingers.end()) return;
        auto& [weighted, total] = perFinger[finger->second];
        weighted += *mastery * double(*presses);
        total += *presses;
    });
    std::vector<double> means;
    for (const auto& [finger, sums] : perFinger) {
        if (sums.second >= kFingerMinPresses) means.push_back(sums.first / double(sums.second));
    }
    if (means.size() < kFingerCount) return std::nullopt;
    return coefficientOfVariation(means);
}

RadarMetrics RadarMetrics::load(Connection& db, std::int64_t nowMs) {
    const std::int64_t fromMs = nowMs - kWindowMs;
    RadarMetrics metrics;
    metrics.consistencyWPMStdDev = loadConsistencyWPMStdDev(db, fromMs, nowMs);
    metrics.staminaRatio = loadStaminaRatio(db, fromMs, nowMs);
    metrics.fingerMasteryCV = loadFingerMasteryCV(db);
    return metrics;
}

}  // namespace tarnwick
