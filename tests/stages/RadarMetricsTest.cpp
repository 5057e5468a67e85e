#include <gtest/gtest.h>

#include <cmath>

#include "models/records/FocusSession.hpp"
#include "models/records/TypingBurst.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "stages/CurrentStageStore.hpp"
#include "stages/RadarMetrics.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace {

using test::InsightDatabase;
constexpr std::int64_t kRadarNowMs = 1'772'895'600'000;  // 2026-03-07 15:00 UTC
constexpr std::int64_t kRadarDay = test::kInsightDay;

void radarSession(InsightDatabase& db, std::int64_t startMs, double wpm, std::int64_t words,
             const std::vector<double>& bursts = {}) {
    db.write([&](Connection& c) {
        FocusSession s;
        s.startTime = startMs;
        s.endTime = startMs + 30 * 60'000;
        s.totalWords = words;
        s.avgWpm = wpm;
        insertRecord(c, s);
        for (std::size_t i = 0; i < bursts.size(); ++i) {
            TypingBurst b;
            b.date = "2026-03-07";
            b.startTs = startMs + std::int64_t(i + 1) * 60'000;
            b.endTs = b.startTs + 20'000;
            b.charCount = 60;
            b.wpm = bursts[i];
            b.inputSourceId = "us";
            insertRecord(c, b);
        }
    });
}

TEST(RadarMetrics, ConsistencyNeedsFiveSessionsOfTenWords) {
    InsightDatabase db;
    const auto load = [&] {
        return db.read([](Connection& c) { return RadarMetrics::load(c, kRadarNowMs); });
    };
    for (int i = 0; i < 4; ++i) radarSession(db, kRadarNowMs - (i + 1) * 3'600'000, 50 + 10 * (i % 2), 20);
    radarSession(db, kRadarNowMs - 5 * 3'600'000, 55, 9);  // too few words
    radarSession(db, kRadarNowMs - 15 * kRadarDay, 80, 20);     // before the window
    EXPECT_FALSE(load().consistencyWPMStdDev);
    radarSession(db, kRadarNowMs - 6 * 3'600'000, 55, 10);
    const auto spread = load().consistencyWPMStdDev;
    ASSERT_TRUE(spread);
    EXPECT_NEAR(*spread, std::sqrt(20.0), 0.02);  // 50, 60, 50, 60, 55 at nearly equal weights
}

TEST(RadarMetrics, StaminaComparesTheHalvesOfSessionsWithFourBursts) {
    InsightDatabase db;
    const auto stamina = [&] {
        return db.read([](Connection& c) { return RadarMetrics::loadStaminaRatio(c, kRadarNowMs - 14 * kRadarDay, kRadarNowMs); });
    };
    radarSession(db, kRadarNowMs - 4 * 3'600'000, 50, 30, {40, 40, 50, 50, 50});  // 50 / 40
    radarSession(db, kRadarNowMs - 3 * 3'600'000, 50, 30, {50, 50, 50});          // three bursts: ignored
    radarSession(db, kRadarNowMs - 2 * 3'600'000, 50, 30, {60, 60, 60, 60});
    EXPECT_FALSE(stamina());  // two qualifying sessions
    radarSession(db, kRadarNowMs - 1 * 3'600'000, 50, 30, {60, 60, 60, 60});
    ASSERT_TRUE(stamina());
    EXPECT_NEAR(*stamina(), (1.25 + 1 + 1) / 3, 0.001);
}

TEST(RadarMetrics, StatisticsAndWeights) {
    EXPECT_NEAR(RadarMetrics::recencyWeight(0, 14 * kRadarDay), 0.5, 1e-12);
    EXPECT_NEAR(RadarMetrics::recencyWeight(0, 7 * kRadarDay), std::sqrt(0.5), 1e-12);
    EXPECT_EQ(RadarMetrics::recencyWeight(kRadarDay, 0), 1.0);  // from the future: full weight
    EXPECT_FALSE(RadarMetrics::weightedStandardDeviation({{5, 1}}));
    EXPECT_FALSE(RadarMetrics::weightedStandardDeviation({{5, 0}, {6, 0}}));
    EXPECT_NEAR(*RadarMetrics::weightedStandardDeviation({{40, 1}, {60, 1}}), 10, 1e-12);
    EXPECT_FALSE(RadarMetrics::weightedMean({}));
    EXPECT_NEAR(*RadarMetrics::weightedMean({{1, 3}, {2, 1}}), 1.25, 1e-12);
    EXPECT_NEAR(*RadarMetrics::coefficientOfVariation({0.7, 0.7, 0.7}), 0.0, 1e-12);
    EXPECT_FALSE(RadarMetrics::coefficientOfVariation({0.7}));
    EXPECT_FALSE(RadarMetrics::coefficientOfVariation({0, 0}));
    EXPECT_EQ(RadarMetrics{}, RadarMetrics{});
    EXPECT_NE((RadarMetrics{5.0, {}, {}}), RadarMetrics{});
}

TEST(RadarMetrics, FingerBalanceNeedsAllEightLetterFingers) {
    InsightDatabase db;
    // One letter key per finger: a s d f (left), j k l and p (right); m is a right index key.
    const std::vector<std::pair<int, double>> keys{{0, 0.8}, {1, 0.8}, {2, 0.8}, {3, 0.8},
                                                   {38, 0.8}, {40, 0.8}, {37, 0.8}};
    auto put = [&](int keycode, double mastery, int presses, const std::string& source = "us") {
        db.write([&](Connection& c) {
            c.run("INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, total_presses, mastery_score) "
                  "VALUES (?, ?, ?, ?, ?)",
                  keycode, source, "k" + std::to_string(keycode), presses, mastery);
        });
    };
    for (const auto& [code, mastery] : keys) put(code, mastery, 100);
    put(35, 0.8, 59);  // p: the right pinky below 60 presses
    const auto cv = [&] { return db.read([](Connection& c) { return RadarMetrics::loadFingerMasteryCV(c); }); };
    EXPECT_FALSE(cv());
    put(35, 0.8, 1, "de");  // another source's presses count too
    ASSERT_TRUE(cv());
    EXPECT_NEAR(*cv(), 0.0, 1e-12);
}

TEST(RadarMetrics, TheStageStorePublishesOnlyChangesAndKeepsItsValueOnFailure) {
    InsightDatabase db;
    ManualMainThreadExecutor main;
    CurrentStageStore store(main);
    int changes = 0;
    auto connection = store.radarMetricsChanged().connect([&] { ++changes; });
    store.refreshRadarMetrics(*db.manager);
    main.drain();
    ASSERT_TRUE(store.radarMetrics());
    EXPECT_EQ(*store.radarMetrics(), RadarMetrics{});
    EXPECT_EQ(changes, 1);
    store.refreshRadarMetrics(*db.manager);
    main.drain();
    EXPECT_EQ(changes, 1);

    store.setRadarMetrics(RadarMetrics{3.0, std::nullopt, std::nullopt});
    db.write([](Connection& c) { c.execute("DROP TABLE focus_sessions"); });
    store.refreshRadarMetrics(*db.manager);
    main.drain();
    EXPECT_EQ(store.radarMetrics(), (RadarMetrics{3.0, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace tarnwick
