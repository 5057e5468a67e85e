#include <gtest/gtest.h>

#include "app/DrillSpeedReads.hpp"
#include "models/records/TypingBurst.hpp"
#include "tests/support/FeatureQueryFixture.hpp"

namespace tarnwick {
namespace {

void addBurst(Connection& db, std::int64_t startTs, double wpm, std::int64_t chars, const std::string& source) {
    TypingBurst burst;
    burst.date = "2025-01-01";
    burst.startTs = startTs;
    burst.endTs = startTs + 60'000;
    burst.wpm = wpm;
    burst.charCount = chars;
    burst.inputSourceId = source;
    insertRecord(db, burst);
}

TEST(DrillSpeedReadsTest, AnswersOnTheMainThreadWithTheSourcesAverageOrNoneAndTheLadderFallsBack) {
    test::FeatureQueryManager database;
    database.write([](Connection& db) {
        addBurst(db, 1'000, 40, 100, "us");
        addBurst(db, 2'000, 80, 300, "us");
    });
    auto& mainThread = database.fixture.mainThread;
    DrillSpeedReads reads(database.manager, mainThread);

    std::map<std::string, std::optional<double>> averages;
    std::map<std::string, double> baselines;
    for (const std::string source : {"us", "ru"}) {
        reads.loadAverageWpm(source, [&averages, source](std::optional<double> wpm) { averages[source] = wpm; });
        reads.loadSpeedLadderBaseline(source, 60, [&baselines, source](double wpm) { baselines[source] = wpm; });
    }
    ASSERT_TRUE(mainThread.drainUntil([&] { return averages.size() == 2 && baselines.size() == 2; }));
    EXPECT_EQ(averages["us"], 70.0);
    EXPECT_EQ(averages["ru"], std::nullopt);
    EXPECT_DOUBLE_EQ(baselines["us"], 70);
    EXPECT_DOUBLE_EQ(baselines["ru"], 60);
}

}  // namespace
}  // namespace tarnwick
