#include "diagnosis/RadarAxisReadings.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

struct ScoreRule {
    bool increasing;
    double offset;
    double scale;
};

ScoreRule scoreRule(RadarAxisID axis) {
    switch (axis) {
        case RadarAxisID::speed: return {true, 0, 120};
        case RadarAxisID::accuracy: return {true, 0.8, 0.2};
        case RadarAxisID::stamina: return {true, 0.7, 0.3};
        case RadarAxisID::consistency: return {false, 0, 20};
        case RadarAxisID::rhythm: return {false, 0, 1.25};
        case RadarAxisID::fingerBalance: return {false, 0, 0.4};
    }
    return {true, 0, 1};
}

std::optional<double> dialValue(const DialOutcome& dial) {
    if (dial.kind == DialOutcome::Kind::missing) return std::nullopt;
    return dial.observed;
}

std::optional<double> inputValue(RadarAxisID axis, const std::optional<Classification>& classification,
                                  const std::optional<RadarMetrics>& metrics) {
    switch (axis) {
        case RadarAxisID::speed: return classification ? dialValue(classification->dials.averageWPM) : std::nullopt;
        case RadarAxisID::accuracy: return classification ? dialValue(classification->dials.accuracy) : std::nullopt;
        case RadarAxisID::rhythm: return classification ? dialValue(classification->dials.rhythm) : std::nullopt;
        case RadarAxisID::consistency: return metrics ? metrics->consistencyWPMStdDev : std::nullopt;
        case RadarAxisID::stamina: return metrics ? metrics->staminaRatio : std::nullopt;
        case RadarAxisID::fingerBalance: return metrics ? metrics->fingerMasteryCV : std::nullopt;
    }
    return std::nullopt;
}

std::string format(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

long long roundedHalfAway(double value) { return std::isfinite(value) ? std::llround(value) : 0; }

}  // namespace

std::optional<RadarAxisID> radarAxis(int raw) {
    if (raw < 0 || raw >= static_cast<int>(kRadarAxes.size())) return std::nullopt;
    return kRadarAxes[static_cast<std::size_t>(raw)];
}

const RadarAxisInfo& radarAxisInfo(RadarAxisID axis) {
    static const std::array<RadarAxisInfo, 6> infos{{
        {"Speed", -90, "Current", std::nullopt},
        {"Accuracy", -30, "Current", std::nullopt},
        {"Consistency", 30, "Session spread", "Lower is steadier"},
        {"Rhythm", 90, "Timing wobble", "Lower is smoother"},
        {"Stamina", 150, "Pace hold", "Higher holds pace better"},
        {"Finger Balance", 210, "Finger wobble", "Lower is more balanced"},
    }};
    return infos[static_cast<std::size_t>(rawValue(axis))];
}

double radarScore(RadarAxisID axis, double observed) {
    const auto rule = scoreRule(axis);
    if (rule.increasing) {
        const double x = (observed - rule.offset) / rule.scale;
        if (std::isnan(x) || x < 0) return 0;
        return x >= 1 ? 1 : x;
    }
    const double x = observed / rule.scale;
    if (std::isnan(x) || x < 0) return 1;
    return 1 - std::min(x, 1.0);
}

RadarReading radarReading(RadarAxisID axis, const std::optional<Classification>& classification,
                          const std::optional<RadarMetrics>& metrics) {
    const auto value = inputValue(axis, classification, metrics);
    // A value that is not a number has nothing to show yet: it would
    // otherwise score as perfectly steady.
    if (!value || !std::isfinite(*value)) return {};
    const double score = radarScore(axis, *value);
    return {std::max(score, 0.0), score, false, *value};
}

std::string formatRadarValue(RadarAxisID axis, double value) {
    switch (axis) {
        case RadarAxisID::speed:
        case RadarAxisID::consistency: return std::to_string(roundedHalfAway(value)) + " WPM";
        case RadarAxisID::accuracy: return format("%.1f%%", value * 100);
        case RadarAxisID::rhythm:
        case RadarAxisID::fingerBalance: return format("%.2f", value);
        case RadarAxisID::stamina: return format("%.2f", value) + "\u00D7";
    }
    return format("%.2f", value);
}

std::array<double, 2> axisPoint(RadarAxisID axis, double fraction, double cx, double cy, double radius) {
    const double theta = radarAxisInfo(axis).angleDegrees * std::numbers::pi / 180.0;
    return {cx + radius * fraction * std::cos(theta), cy + radius * fraction * std::sin(theta)};
}

long long radarPercent(double score) { return roundedHalfAway(score * 100); }

std::string axisAccessibilityText(RadarAxisID axis, const std::optional<Classification>& classification,
                                  const std::optional<RadarMetrics>& metrics) {
    const auto& info = radarAxisInfo(axis);
    const auto reading = radarReading(axis, classification, metrics);
    if (reading.calibrating) return std::string(info.label) + ": calibrating";
    return std::string(info.label) + ": " + std::to_string(radarPercent(reading.score)) + " out of 100, " +
           text::lowercased(info.metricName) + " " + formatRadarValue(axis, reading.rawObserved.value_or(0));
}

std::string typingCharacterAccessibilitySummary(const std::optional<Classification>& classification,
                                                const std::optional<RadarMetrics>& metrics) {
    if (!classification) return "Typing character card. No data yet. Type naturally to build your profile.";
    std::string summary = "Typing character radar chart. ";
    if (classification->state == ClassificationState::provisional) {
        summary += "Provisional";
    } else {
        summary += "Confirmed at Stage " + std::to_string(classification->stage ? rawValue(*classification->stage) : 0);
    }
    summary += ". ";
    for (std::size_t i = 0; i < kRadarAxes.size(); ++i) {
        if (i > 0) summary += ". ";
        summary += axisAccessibilityText(kRadarAxes[i], classification, metrics);
    }
    return summary + ".";
}

}  // namespace tarnwick
