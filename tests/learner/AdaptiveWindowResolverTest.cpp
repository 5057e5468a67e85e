#include <gtest/gtest.h>

#include <cmath>

#include "learner/AdaptiveWindowResolver.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace {

using Kind = MasteryTarget::EntityType;
constexpr std::int64_t kWindowHour = 3'600'000;
constexpr std::int64_t kWindowNow = 1'700'000'000'000 / kWindowHour * kWindowHour + 10 * 60'000;  // ten minutes into an hour

TEST(AdaptiveWindowTextTest, DurationsAndRationales) {
    const std::pair<std::int64_t, const char*> durations[] = {
        {7'200'000, "2 hours"},  {5'399'999, "1 hour"},  {5'400'000, "2 hours"},   {86'000'000, "24 hours"},
        {86'400'000, "1 day"},   {129'600'000, "2 days"}, {1'209'600'000, "14 days"},
    };
    for (const auto& [ms, text] : durations) EXPECT_EQ(formatWindowDuration(ms), text) << ms;

    const std::pair<double, const char*> rationales[] = {
        {59.6, "appears 60 times an hour for you \u2014 we'll check after 2 hours"},
        {60.0, "appears about 60 times an hour for you \u2014 we'll check after 2 hours"},
        {0.12, "this is a rare combination for you \u2014 we'll wait 2 hours before checking"},
        {NAN, "this is a rare combination for you \u2014 we'll wait 2 hours before checking"},
    };
    for (const auto& [perHour, text] : rationales) {
        EXPECT_EQ(adaptiveWindowRationale(7'200'000, perHour / kWindowHour), text) << perHour;
    }
}

class AdaptiveWindowResolverTest : public ::testing::Test {
protected:
    void SetUp() override { AdaptiveWindowResolver::clearCache(); }
    void TearDown() override { AdaptiveWindowResolver::clearCache(); }

    AdaptiveWindowResolver::Result resolve(const std::string& target, std::int64_t now = kWindowNow,
                                           Kind type = Kind::word) {
        return db.read([&](Connection& c) { return AdaptiveWindowResolver::resolve(target, type, "us", now, c, this); });
    }
    // One passive word `hoursAgo` before kWindowNow.
    void typed(const std::string& word, std::int64_t hoursAgo) { db.word({kWindowNow - hoursAgo * kWindowHour, word}); }

    test::InsightDatabase db;
};

TEST_F(AdaptiveWindowResolverTest, WindowIsFiftyOccurrencesAndThinHistoryIsCountedAgain) {
    for (int i = 1; i <= 4; ++i) typed("river", i);
    const AdaptiveWindowResolver::Result fallback{86'400'000, AdaptiveWindowResolver::kNewCombinationRationale, 0.0,
                                                  4};
    EXPECT_EQ(resolve("river"), fallback);
    EXPECT_EQ(AdaptiveWindowResolver::cacheSize(), 0u);

    for (int i = 1; i <= 4; ++i) typed("river", i);  // eight in four hours: two an hour
    const auto hourly = resolve("river");
    EXPECT_NEAR(static_cast<double>(hourly.windowMs), 90'000'000.0, 1.0);
    EXPECT_EQ(hourly.rationale, "appears 2 times an hour for you \u2014 we'll check after 1 day");
    EXPECT_EQ(hourly.observedCount, 8);

    // Kept for the hour, whatever is typed meanwhile, and shared by every spelling of the word.
    for (int i = 0; i < 5; ++i) typed("river", 0);
    EXPECT_EQ(resolve("River "), hourly);
    EXPECT_EQ(AdaptiveWindowResolver::cacheSize(), 1u);
    // A new hour counts again and drops the last hour's answers.
    const auto nextHour = resolve("river", kWindowNow - kWindowNow % kWindowHour + kWindowHour);
    EXPECT_EQ(nextHour.observedCount, 13);
    EXPECT_LT(nextHour.windowMs, hourly.windowMs);
    EXPECT_EQ(AdaptiveWindowResolver::cacheSize(), 1u);
}

TEST_F(AdaptiveWindowResolverTest, WindowStaysBetweenTwoHoursAndFourteenDays) {
    for (int i = 0; i < 6; ++i) db.word({kWindowNow - 1000 * i, "fast"});  // six in five seconds
    EXPECT_EQ(resolve("fast").windowMs, 7'200'000);
    for (int i = 0; i < 5; ++i) typed("slow", 300 - i);  // five in 300 hours
    const auto slow = resolve("slow");
    EXPECT_EQ(slow.windowMs, 1'209'600'000);
    EXPECT_EQ(slow.rationale, "this is a rare combination for you \u2014 we'll wait 14 days before checking");
}

}  // namespace
}  // namespace tarnwick
