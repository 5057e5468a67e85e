#include <gtest/gtest.h>

#include <algorithm>

#include "insight_cards/ProductiveHourChartModel.hpp"

namespace tarnwick {
namespace {

std::vector<EnergyMapData::HourBucket> bucketsAt(std::vector<int> hours, double wpm = 50) {
    std::vector<EnergyMapData::HourBucket> buckets;
    for (int hour : hours) buckets.push_back({hour, 0.9, 10, EnergyZone::normal, wpm + hour, 10, 0.2});
    return buckets;
}

std::vector<int> slotHours(const std::vector<HourSlot>& slots) {
    std::vector<int> hours;
    for (const auto& slot : slots) hours.push_back(slot.hour);
    return hours;
}

TEST(ProductiveHourChart, SlotsRunFromTheFirstToTheLastActiveHourOfTheDay) {
    EXPECT_TRUE(hourSlots({}, 5).empty());
    EXPECT_EQ(slotHours(hourSlots(bucketsAt({22, 23, 0, 1}), 5)), (std::vector<int>{22, 23, 0, 1}));

    const auto wrapped = hourSlots(bucketsAt({4, 6}), 5);  // 4 o'clock ends the day that starts at 5
    ASSERT_EQ(wrapped.size(), 23u);
    EXPECT_EQ(wrapped.front().hour, 6);
    EXPECT_EQ(wrapped.back().hour, 4);

    const auto gaps = hourSlots(bucketsAt({1, 9, 14, 23}), 5);
    ASSERT_EQ(gaps.size(), 17u);
    EXPECT_EQ(gaps.front().hour, 9);
    EXPECT_EQ(gaps.back().hour, 1);
    EXPECT_EQ(std::count_if(gaps.begin(), gaps.end(), [](const HourSlot& s) { return !s.bucket; }), 13);
}

TEST(ProductiveHourChart, ValueScaleAndTicks) {
    struct Case {
        std::vector<double> speeds;
        ValueDomain domain;
        std::vector<double> ticks;
    };
    for (const auto& c : std::vector<Case>{
             {{}, {0, 55}, {0, 10, 20, 30, 40, 50}},
             {{40, 80}, {36, 84}, {40, 50, 60, 70, 80}},
             {{1}, {0, 3}, {0, 2}},
             {{60}, {58, 62}, {58, 60, 62}},
         }) {
        std::vector<EnergyMapData::HourBucket> buckets;
        for (double wpm : c.speeds) buckets.push_back({0, 1, 1, EnergyZone::normal, wpm, 1, 0});
        const auto domain = valueDomain(buckets);
        EXPECT_DOUBLE_EQ(domain.lower, c.domain.lower);
        EXPECT_DOUBLE_EQ(domain.upper, c.domain.upper);
        EXPECT_EQ(valueTicks(domain), c.ticks);
    }
}

TEST(ProductiveHourChart, HourLabelsAndTheirStride) {
    EXPECT_EQ(hourLabel(0), "12am");
    EXPECT_EQ(hourLabel(9), "9am");
    EXPECT_EQ(hourLabel(12), "12pm");
    EXPECT_EQ(hourLabel(13), "1pm");
    EXPECT_EQ(hourLabel(24), "12am");
    struct Case {
        int slots;
        std::vector<int> shown;
    };
    for (const auto& c : std::vector<Case>{{3, {0, 1, 2}},
                                           {7, {0, 3, 6}},
                                           {8, {0, 3, 6}},
                                           {12, {0, 3, 6, 9, 11}},
                                           {13, {0, 4, 8, 12}},
                                           {16, {0, 4, 8, 12, 15}},
                                           {24, {0, 4, 8, 12, 16, 20, 23}}}) {
        EXPECT_EQ(hourAxisLabels(c.slots), c.shown) << c.slots;
    }
}

TEST(ProductiveHourChart, PointerFindsOnlyBarsWithData) {
    const auto slots = hourSlots(bucketsAt({9, 11}), 5);  // 9, (10), 11
    EXPECT_EQ(slotIndex(slots, 29, 330), std::nullopt);    // over the value labels
    EXPECT_EQ(slotIndex(slots, 30, 330), 0);
    EXPECT_EQ(slotIndex(slots, 150, 330), std::nullopt);   // the empty 10 o'clock slot
    EXPECT_EQ(slotIndex(slots, 329, 330), 2);
    EXPECT_EQ(slotIndex(slots, 400, 330), 2);              // clamped to the last slot
    EXPECT_EQ(slotIndex(slots, 100, 30), std::nullopt);
    EXPECT_EQ(slotIndex({}, 100, 330), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
