#include "insight_cards/ProductiveHourChartModel.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace tarnwick {

namespace {

constexpr double kValueAxisWidth = 30;

int positionInDay(int hour, int dayStartHour) { return ((hour - dayStartHour) % 24 + 24) % 24; }

}  // namespace

std::string hourLabel(int hour) {
    const int h = ((hour % 24) + 24) % 24;
    if (h == 0) return "12am";
    if (h < 12) return std::to_string(h) + "am";
    if (h == 12) return "12pm";
    return std::to_string(h - 12) + "pm";
}

std::vector<HourSlot> hourSlots(const std::vector<EnergyMapData::HourBucket>& buckets, int dayStartHour) {
    if (buckets.empty()) return {};
    std::map<int, EnergyMapData::HourBucket> byHour;
    for (const auto& bucket : buckets) byHour.emplace(bucket.hour, bucket);
    std::vector<int> hours;
    for (const auto& [hour, bucket] : byHour) hours.push_back(hour);
    std::stable_sort(hours.begin(), hours.end(), [dayStartHour](int a, int b) {
        return positionInDay(a, dayStartHour) < positionInDay(b, dayStartHour);
    });
    std::vector<HourSlot> slots;
    const int last = hours.back();
    for (int hour = hours.front();; hour = (hour + 1) % 24) {
        const auto found = byHour.find(hour);
        slots.push_back({hour, found == byHour.end() ? std::nullopt : std::optional(found->second)});
        if (hour == last) break;
    }
    return slots;
}

ValueDomain valueDomain(const std::vector<EnergyMapData::HourBucket>& buckets) {
    double lo = 0;
    double hi = 50;
    if (!buckets.empty()) {
        const auto [min, max] = std::minmax_element(buckets.begin(), buckets.end(),
                                                    [](const auto& a, const auto& b) { return a.wpm < b.wpm; });
        lo = min->wpm;
        hi = max->wpm;
    }
    const double margin = std::max(0.1 * (hi - lo), 2.0);
    return {std::max(lo - margin, 0.0), hi + margin};
}

std::vector<double> valueTicks(const ValueDomain& domain) {
    const double span = domain.upper - domain.lower;
    const double step = span <= 10 ? 2 : span <= 30 ? 5 : span <= 60 ? 10 : 20;
    std::vector<double> ticks;
    for (double tick = step * std::ceil(domain.lower / step); tick <= domain.upper; tick += step) {
        ticks.push_back(tick);
    }
    return ticks;
}

std::vector<int> hourAxisLabels(int slotCount) {
    std::vector<int> shown;
    if (slotCount < 7) {
        for (int i = 0; i < slotCount; ++i) shown.push_back(i);
        return shown;
    }
    const int stride = slotCount < 13 ? 3 : 4;
    for (int i = 0; i < slotCount; i += stride) shown.push_back(i);
    const int last = slotCount - 1;
    if (shown.back() != last && last - shown.back() >= stride - 1) shown.push_back(last);
    return shown;
}

std::optional<int> slotIndex(const std::vector<HourSlot>& slots, double x, double width) {
    if (slots.empty() || width <= 0) return std::nullopt;
    const double w = width - kValueAxisWidth;
    const double px = x - kValueAxisWidth;
    if (w <= 0 || px < 0) return std::nullopt;
    const int count = static_cast<int>(slots.size());
    const int index = std::clamp(static_cast<int>(std::floor(px / w * count)), 0, count - 1);
    if (!slots[index].bucket) return std::nullopt;
    return index;
}

}  // namespace tarnwick
