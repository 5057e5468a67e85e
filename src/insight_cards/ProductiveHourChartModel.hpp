#pragma once

#include <optional>
#include <string>
#include <vector>

#include "insight_cards/InsightsSnapshot.hpp"

namespace tarnwick {

// What the productive-hour chart draws from an energy map: the hour slots in
// drawing order, the value scale, its ticks and the hour labels shown.

// One bar: an hour and its bucket, none when the hour had no typing.
struct HourSlot {
    int hour = 0;
    std::optional<EnergyMapData::HourBucket> bucket;
    bool operator==(const HourSlot&) const = default;
};

struct ValueDomain {
    double lower = 0;
    double upper = 0;
    bool operator==(const ValueDomain&) const = default;
};

// "12am", "9am", "12pm", "3pm"; the hour is taken modulo 24.
std::string hourLabel(int hour);
// The run of hours from the first to the last active hour of a day that
// starts at `dayStartHour`, with empty slots between them; it may cross
// midnight.
std::vector<HourSlot> hourSlots(const std::vector<EnergyMapData::HourBucket>& buckets, int dayStartHour);
// The speeds' range with a margin of 10 % (at least 2), floored at 0; 0 to 55
// without buckets.
ValueDomain valueDomain(const std::vector<EnergyMapData::HourBucket>& buckets);
// Round ticks inside the domain, 2, 5, 10 or 20 apart by its span.
std::vector<double> valueTicks(const ValueDomain& domain);
// Indexes of the slots whose hour label is shown under the chart.
std::vector<int> hourAxisLabels(int slotCount);
// The slot under x in a chart `width` wide whose leading 30 points hold the
// value labels; none off the bars or over an empty slot.
std::optional<int> slotIndex(const std::vector<HourSlot>& slots, double x, double width);

}  // namespace tarnwick
