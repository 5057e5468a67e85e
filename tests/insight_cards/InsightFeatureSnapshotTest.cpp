#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include "insight_cards/InsightCalendar.hpp"
#include "insight_cards/InsightFeatureSnapshot.hpp"
#include "shared/Formatters.hpp"

namespace tarnwick {
namespace {

using insight_calendar::timeOfMilliseconds;

// A time zone for ICU, the C library and SQLite's 'localtime' at once.
class ScopedLocalZone {
public:
    explicit ScopedLocalZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
    }
    ~ScopedLocalZone() {
        setenv("TZ", "UTC", 1);
        tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    }
};

TEST(InsightFeatureSnapshot, DaySeedHasNoLeadingZeros) {
    ScopedLocalZone zone("UTC");
    const std::pair<std::int64_t, const char*> cases[] = {
        {1735689600000, "2025-1-1"},     // 2025-01-01T00:00Z
        {1767225599999, "2025-12-31"},   // 2025-12-31T23:59:59.999Z
        {1709769600000, "2024-3-7"},
    };
    for (const auto& [ms, seed] : cases) EXPECT_EQ(InsightFeatureSnapshot::makeDaySeed(timeOfMilliseconds(ms)), seed);
}

TEST(InsightFeatureSnapshot, DaySeedFollowsTheLocalZone) {
    ScopedLocalZone zone("Pacific/Auckland");
    EXPECT_EQ(InsightFeatureSnapshot::makeDaySeed(timeOfMilliseconds(1767225599999)), "2026-1-1");
}

TEST(InsightFeatureSnapshot, RestampedMovesOnlyTheInstant) {
    ScopedLocalZone zone("UTC");
    InsightFeatureSnapshot snapshot;
    snapshot.inputSourceId = "us";
    snapshot.now = timeOfMilliseconds(1735732800000);  // 2025-01-01T12:00Z
    snapshot.nowMs = 1735732800000;
    snapshot.daySeed = "2025-1-1";
    snapshot.todayWpm = 71.5;
    snapshot.pbMetrics = {{"best_daily_wpm", 80}};

    const auto later = snapshot.restamped(timeOfMilliseconds(1735740000500));
    EXPECT_EQ(later.nowMs, 1735740000500);
    EXPECT_EQ(later.daySeed, "2025-1-1");
    auto expected = later;
    expected.now = snapshot.now;
    expected.nowMs = snapshot.nowMs;
    EXPECT_EQ(expected, snapshot);

    const auto nextDay = snapshot.restamped(timeOfMilliseconds(1735819200000));
    EXPECT_EQ(nextDay.daySeed, "2025-1-2");
    EXPECT_EQ(nextDay.todayWpm, 71.5);
    EXPECT_EQ(nextDay.pbMetrics, snapshot.pbMetrics);

    // Sub-millisecond instants truncate toward zero.
    const auto fractional = snapshot.restamped(timeOfMilliseconds(1735740000500) + std::chrono::microseconds(900));
    EXPECT_EQ(fractional.nowMs, 1735740000500);
}

TEST(InsightFeatureSnapshot, EqualityCoversEveryField) {
    InsightFeatureSnapshot a;
    a.pbMetrics = {{"best_daily_wpm", 80}};
    auto b = a;
    EXPECT_EQ(a, b);
    b.pbMetrics["best_daily_wpm"] = 81;
    EXPECT_NE(a, b);
    b = a;
    b.now += std::chrono::milliseconds(1);
    EXPECT_NE(a, b);
    b = a;
    b.dailyStreakDays = 0;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tarnwick
