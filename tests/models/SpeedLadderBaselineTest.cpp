#include <gtest/gtest.h>

#include "tests/support/FeatureQueryFixture.hpp"
#include "drills/SpeedLadderBaseline.hpp"
#include "models/records/TypingBurst.hpp"
#include "tests/support/LogRingMark.hpp"

namespace tarnwick {
namespace {

constexpr const char* kBaselineUnavailable =
    "event=dashboard.training.speed_ladder_baseline_resolver.speed_ladder_baseline_wpm_unavailable";

int baselineFailureLines(const test::LogRingMark& mark) {
    int count = 0;
    for (const auto& line : mark.linesSince()) count += line.find(kBaselineUnavailable) != std::string::npos;
    return count;
}

void addBaselineBurst(Connection& db, std::int64_t startTs, double wpm, std::int64_t chars, const std::string& source) {
    TypingBurst burst;
    burst.date = "2025-01-01";
    burst.startTs = startTs;
    burst.endTs = startTs + 60'000;
    burst.wpm = wpm;
    burst.charCount = chars;
    burst.inputSourceId = source;
    insertRecord(db, burst);
}

TEST(SpeedLadderBaseline, CharacterWeightedSpeedOfTheSourceElseTheFallbackWithoutALog) {
    test::FeatureQueryManager database;
    database.write([](Connection& db) {
        addBaselineBurst(db, 1'000, 40, 100, "us");
        addBaselineBurst(db, 2'000, 80, 300, "us");
        addBaselineBurst(db, 3'000, 200, 500, "de");  // another source
        addBaselineBurst(db, 4'000, 90, 0, "fr");     // no characters
        addBaselineBurst(db, 5'000, -10, 100, "neg");
    });
    const test::LogRingMark mark;
    struct Case {
        const char* source;
        double expected;
    };
    for (const Case c : {Case{"us", 70}, Case{"de", 200}, Case{"fr", 60}, Case{"neg", 60}, Case{"ru", 60}}) {
        EXPECT_DOUBLE_EQ(resolveSpeedLadderBaselineWpm(*database.manager, c.source, 60), c.expected) << c.source;
    }
    EXPECT_EQ(baselineFailureLines(mark), 0);
}

TEST(SpeedLadderBaseline, ADatabaseThatIsNotOpenGivesTheFallbackAndOneLogEvent) {
    test::TempHome home;
    test::ManagerFixture fixture;
    auto closed = fixture.makeManager();
    const test::LogRingMark mark;
    EXPECT_DOUBLE_EQ(resolveSpeedLadderBaselineWpm(*closed, "us", 60), 60);
    EXPECT_EQ(baselineFailureLines(mark), 1);
}

}  // namespace
}  // namespace tarnwick
