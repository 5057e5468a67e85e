#include "overview/OverviewPeakBounds.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tarnwick {

namespace {

std::optional<double> numberIn(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string wholeText(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

// A text figure raised to at least `floor`; "--" stays.
void raiseText(std::string& text, double floor) {
    if (const auto value = numberIn(text); value && *value < floor) text = wholeText(floor);
}

void raisePeak(OverviewData& data, double floor) {
    if (data.burstCount < 1 || !std::isfinite(floor) || data.peakWpm >= floor) return;
    if (auto& change = data.peakWpmComparison) {
        change->delta += floor - data.peakWpm;
        change->isPositive = change->delta >= 0;
    }
    data.peakWpm = floor;
}

}  // namespace

void boundPeaksBySpeeds(OverviewSnapshot& snapshot) {
    double held = 0;  // the largest peak of the ranges held so far
    for (const auto range : kAllOverviewTimeRanges) {
        const auto found = snapshot.byRange.find(range);
        if (found == snapshot.byRange.end() || found->second.burstCount < 1) continue;
        auto& data = found->second;
        if (data.flowWpm) raisePeak(data, *data.flowWpm);
        raisePeak(data, held);
        held = std::max(held, data.peakWpm);
    }
    const auto peakOf = [&](OverviewTimeRange range) -> std::optional<double> {
        const auto found = snapshot.byRange.find(range);
        if (found == snapshot.byRange.end() || found->second.burstCount < 1) return std::nullopt;
        return found->second.peakWpm;
    };
    const auto week = peakOf(OverviewTimeRange::week);
    const auto all = peakOf(OverviewTimeRange::allTime);
    for (auto& [range, data] : snapshot.byRange) {
        if (week) raiseText(data.peakWpmAvg, *week);
        if (all) raiseText(data.peakWpmBest, *all);
        if (data.burstCount < 1) continue;
        // The Week holds Today, all time holds every range.
        if (range == OverviewTimeRange::today || range == OverviewTimeRange::week) raiseText(data.peakWpmAvg, data.peakWpm);
        raiseText(data.peakWpmBest, data.peakWpm);
    }
    // All Time's own peak reads as its Best.
    if (auto found = snapshot.byRange.find(OverviewTimeRange::allTime); found != snapshot.byRange.end()) {
        if (const auto best = numberIn(found->second.peakWpmBest)) raisePeak(found->second, *best);
    }
}

}  // namespace tarnwick
