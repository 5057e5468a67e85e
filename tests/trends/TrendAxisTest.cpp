#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "trends/TrendAxis.hpp"

namespace tarnwick {
namespace {

constexpr double kNoCeiling = std::numeric_limits<double>::infinity();

// The axis holds the values with a unit of room, in four equal steps of 0.5,
// or 1, 2 or 5 times a power of ten, starting on a whole step.
TEST(TrendAxis, FourEvenStepsAroundTheValuesWithinTheMeasure) {
    struct Case {
        const char* name;
        double low, high, ceiling;
        double min, max;
    };
    const Case cases[] = {
        {"accuracy of a good week", 93.4, 99.8, 100, 92, 100},
        {"accuracy at 100 % stays at most 100", 100, 100, 100, 98, 100},
        {"accuracy of a hard week", 71.2, 96.5, 100, 60, 100},
        {"speeds", 55, 83, kNoCeiling, 50, 90},
        {"one speed", 62, 62, kNoCeiling, 61, 63},
        {"fast speeds", 140, 310, kNoCeiling, 100, 500},
        {"small rates never below 0", 0.4, 1.2, kNoCeiling, 0, 4},
        {"nothing at all", 0, 0, kNoCeiling, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto axis = trendAxis(c.low, c.high, 0, c.ceiling);
        EXPECT_DOUBLE_EQ(axis.min, c.min);
        EXPECT_DOUBLE_EQ(axis.max, c.max);
        EXPECT_LE(axis.min, c.low);
        EXPECT_GE(axis.max, c.high);
        const double steps = axis.min / axis.step();
        EXPECT_NEAR(steps, std::round(steps), 1e-9);
    }
}

}  // namespace
}  // namespace tarnwick
