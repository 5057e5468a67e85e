#include <gtest/gtest.h>

#include <cmath>

#include "training/TrainingFocusLayoutMetrics.hpp"

namespace tarnwick {
namespace {

using Density = TrainingFocusLayoutMetrics::Density;

TEST(TrainingFocusLayoutMetrics, DensityStepsAtTheStrictBounds) {
    struct Case {
        double width, height;
        Density density;
    };
    for (const auto& c : {Case{899, 900, Density::compact}, Case{900, 659, Density::compact},
                          Case{900, 660, Density::regular}, Case{1099, 900, Density::regular},
                          Case{1100, 759, Density::regular}, Case{1100, 760, Density::spacious}}) {
        EXPECT_EQ(TrainingFocusLayoutMetrics::make(c.width, c.height).density, c.density) << c.width << "x" << c.height;
    }
    EXPECT_EQ(trainingFocusDensity("compact"), Density::compact);
    EXPECT_EQ(trainingFocusDensity("Compact"), std::nullopt);
    EXPECT_EQ(rawValueOf(Density::spacious), "spacious");
}

TEST(TrainingFocusLayoutMetrics, WidthsFollowTheWorkedSizes) {
    struct Case {
        double width, height;
        double contentWidth, bodyHeight, railWidth, cardWidth, miniCard, action, secondary;
        bool stacked;
        int chips;
    };
    const Case cases[] = {
        {1200, 800, 1144, 762, 300, 822, 200, 210, 190, false, 8},
        {1000, 700, 956, 668, 280, 658, 200, 210, 190, false, 7},
        {800, 700, 768, 668, 245.76, 508.24, 168, 172.8016, 162.6368, true, 5},
        {600, 500, 568, 468, 170, 384, 148, 166, 150, true, 5},
        {-5, std::nan(""), 0, 0, 0, 0, 148, 166, 150, true, 5},
    };
    for (const auto& c : cases) {
        const auto m = TrainingFocusLayoutMetrics::make(c.width, c.height);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_DOUBLE_EQ(m.contentWidth, c.contentWidth);
        EXPECT_DOUBLE_EQ(m.bodyHeight, c.bodyHeight);
        EXPECT_NEAR(m.railWidth, c.railWidth, 1e-9);
        EXPECT_NEAR(m.cardWidth, c.cardWidth, 1e-9);
        EXPECT_NEAR(m.miniCardFrequencyWidth, c.miniCard, 1e-9);
        EXPECT_NEAR(m.actionButtonWidth, c.action, 1e-9);
        EXPECT_NEAR(m.secondaryActionButtonWidth, c.secondary, 1e-9);
        EXPECT_EQ(m.usesStackedActions, c.stacked);
        EXPECT_EQ(m.graduatedChipLimit, c.chips);
        EXPECT_EQ(m.headerHeight, 0);
        EXPECT_EQ(m.headerBodySpacing, 0);
    }
    EXPECT_EQ(TrainingFocusLayoutMetrics::make(-5, -1).size, (TrainingFocusLayoutMetrics::Size{0, 0}));
    EXPECT_EQ(TrainingFocusLayoutMetrics::make(800, 700), TrainingFocusLayoutMetrics::make(800, 700));
    EXPECT_NE(TrainingFocusLayoutMetrics::make(800, 700), TrainingFocusLayoutMetrics::make(810, 700));
    // The compact top padding is larger than the regular one.
    EXPECT_EQ(TrainingFocusLayoutMetrics::make(800, 700).outerTopPadding, 16);
    EXPECT_EQ(TrainingFocusLayoutMetrics::make(1000, 700).outerTopPadding, 14);
}

TEST(TrainingFocusRail, RowBudget) {
    struct Case {
        double width, height;
        int targets, patterns;
        bool cleared;
        TrainingRailRowBudget budget;
    };
    // 1200 x 800: 15 rows; 800 x 400: 8 rows.
    const Case cases[] = {
        {1200, 800, 7, 12, false, {5, 9, 3}},   // five ranked rows at most, no overflow for targets
        {800, 400, 5, 6, false, {5, 2, 4}},
        {800, 400, 5, 3, false, {5, 3, 0}},     // exactly enough room
        {800, 400, 5, 4, false, {5, 2, 2}},     // one row short: two make way for the overflow row
        {800, 400, 0, 0, true, {1, 0, 0}},      // the cleared row's slot
        {800, 400, 0, 9, false, {0, 7, 2}},
        {800, 320, 5, 4, false, {5, 0, 4}},     // room for one row: all hidden
        {300, 100, 5, 4, false, {0, 0, 4}},     // no room at all
    };
    for (const auto& c : cases) {
        const auto metrics = TrainingFocusLayoutMetrics::make(c.width, c.height);
        EXPECT_EQ(railRowBudget(c.targets, c.patterns, c.cleared, metrics), c.budget)
            << c.width << "x" << c.height << " " << c.targets << "/" << c.patterns;
    }
}

TEST(TrainingFlowLayout, WrapsLinesAndMeasuresThem) {
    using Item = TrainingFlowLayout::Item;
    const std::vector<Item> three{{40, 20}, {40, 24}, {40, 18}};
    const auto fitted = TrainingFlowLayout::sizeThatFits(three, 100.0, 6);
    EXPECT_DOUBLE_EQ(fitted.width, 100);
    EXPECT_DOUBLE_EQ(fitted.height, 24 + 6 + 18);
    const auto placed = TrainingFlowLayout::place(three, 100, 6);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_DOUBLE_EQ(placed[1].x, 46);
    EXPECT_DOUBLE_EQ(placed[2].x, 0);
    EXPECT_DOUBLE_EQ(placed[2].y, 30);

    const auto oneLine = TrainingFlowLayout::sizeThatFits(three, std::nullopt, 6);
    EXPECT_DOUBLE_EQ(oneLine.width, 132);
    EXPECT_DOUBLE_EQ(oneLine.height, 24);

    const auto empty = TrainingFlowLayout::sizeThatFits({}, 300.0, 6);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);

    // A child wider than the line has a line to itself.
    const std::vector<Item> wide{{10, 10}, {150, 12}, {10, 10}};
    EXPECT_DOUBLE_EQ(TrainingFlowLayout::sizeThatFits(wide, 100.0, 6).height, 10 + 6 + 12 + 6 + 10);
    const auto widePlaced = TrainingFlowLayout::place(wide, 100, 6);
    EXPECT_DOUBLE_EQ(widePlaced[1].y, 16);
    EXPECT_DOUBLE_EQ(widePlaced[2].y, 34);
}

}  // namespace
}  // namespace tarnwick
