#include <gtest/gtest.h>

#include "insight_cards/InsightUnlockEngine.hpp"
#include "tests/support/InsightCardsTestSupport.hpp"

namespace tarnwick {
namespace {

using test::insightTimeAtMs;
constexpr std::int64_t kEngineNow = 1718000000000;
constexpr std::int64_t kHourMs = 3600000;

InsightDefinition plainDefinition() {
    InsightDefinition d;
    d.id = "insight.x";
    d.version = 1;
    return d;
}

InsightUnlockCandidate plainCandidate(double novelty = 1.0) {
    InsightUnlockCandidate c;
    c.insightId = "insight.x";
    c.targetKey = "t";
    c.score = 0.7;
    c.confidence = 0.6;
    c.novelty = novelty;
    c.unlockedAtMs = kEngineNow - 10;
    c.evidence = {{"k", "v"}};
    return c;
}

InsightUnlock storedRow(InsightUnlockState state, std::int64_t timesShown = 0) {
    InsightUnlock row;
    row.id = 7;
    row.insightId = "insight.x";
    row.targetKey = "t";
    row.state = state;
    row.novelty = 0.8;
    row.unlockedAtMs = 1000;
    row.lastShownAtMs = 2000;
    row.timesShown = timesShown;
    row.copyVariantSeed = "seed";
    row.evidenceJSON = R"({"old":"1"})";
    return row;
}

TEST(InsightUnlockEngine, NextRowOfEachCase) {
    const auto definition = plainDefinition();
    const std::int64_t until = kEngineNow;
    auto cooling = storedRow(InsightUnlockState::cooldown);
    cooling.cooldownUntilMs = until;

    // Cooldown still running with a candidate: stays, refreshed.
    auto row = InsightUnlockEngine::makeInsightUnlock(cooling, plainCandidate(), definition, until - 1, "us");
    EXPECT_EQ(row.state, InsightUnlockState::cooldown);
    EXPECT_EQ(row.cooldownUntilMs, until);
    EXPECT_EQ(row.unlockedAtMs, 1000);
    EXPECT_EQ(row.score, 0.7);
    EXPECT_EQ(row.evidenceJSON, R"({"k":"v"})");
    EXPECT_EQ(row.id, 7);
    // Reached: unlocked again, its unlock time kept.
    row = InsightUnlockEngine::makeInsightUnlock(cooling, plainCandidate(), definition, until, "us");
    EXPECT_EQ(row.state, InsightUnlockState::unlocked);
    EXPECT_EQ(row.unlockedAtMs, 1000);
    EXPECT_FALSE(row.cooldownUntilMs);
    EXPECT_EQ(row.lastShownAtMs, 2000);
    EXPECT_EQ(row.copyVariantSeed, "seed");
    // The candidate gone mid-cooldown: locked, cooldown cleared, old evidence kept.
    row = InsightUnlockEngine::makeInsightUnlock(cooling, std::nullopt, definition, until - 1, "us");
    EXPECT_EQ(row.state, InsightUnlockState::locked);
    EXPECT_FALSE(row.cooldownUntilMs);
    EXPECT_EQ(row.score, 0);
    EXPECT_EQ(row.evidenceJSON, R"({"old":"1"})");
    EXPECT_EQ(row.unlockedAtMs, 1000);
    // A locked row earned again starts a new unlock.
    row = InsightUnlockEngine::makeInsightUnlock(storedRow(InsightUnlockState::locked), plainCandidate(), definition,
                                                 kEngineNow, "us");
    EXPECT_EQ(row.state, InsightUnlockState::unlocked);
    EXPECT_EQ(row.unlockedAtMs, kEngineNow - 10);
    // Neither a row nor a candidate.
    row = InsightUnlockEngine::makeInsightUnlock(std::nullopt, std::nullopt, definition, kEngineNow, "us");
    EXPECT_EQ(row.state, InsightUnlockState::locked);
    EXPECT_EQ(row.targetKey, "");
    EXPECT_EQ(row.novelty, 1.0);
    EXPECT_EQ(row.evidenceJSON, "{}");
    EXPECT_EQ(row.lastEvaluatedMs, kEngineNow);
    EXPECT_FALSE(row.id);
}

TEST(InsightUnlockEngine, NoveltyDecaysWithShowingsAndRecencyWithTime) {
    const auto definition = plainDefinition();
    const std::pair<std::int64_t, double> novelty[] = {{0, 1.0}, {5, 0.7}, {11, 0.35}, {30, 0.35}};
    for (const auto& [shown, expected] : novelty) {
        const auto row = InsightUnlockEngine::makeInsightUnlock(storedRow(InsightUnlockState::unlocked, shown),
                                                                plainCandidate(1.0), definition, kEngineNow, "us");
        EXPECT_NEAR(row.novelty, expected, 1e-12) << shown;
        EXPECT_EQ(row.timesShown, shown);
    }
    auto shownAt = [](std::optional<std::int64_t> at) {
        auto row = storedRow(InsightUnlockState::unlocked);
        row.lastShownAtMs = at;
        return std::optional<InsightUnlock>(row);
    };
    EXPECT_DOUBLE_EQ(InsightUnlockEngine::recencyOf(shownAt(kEngineNow - 24 * kHourMs), kEngineNow), 0.5);
    EXPECT_DOUBLE_EQ(InsightUnlockEngine::recencyOf(shownAt(std::nullopt), kEngineNow), 1.0);
    EXPECT_DOUBLE_EQ(InsightUnlockEngine::recencyOf(std::nullopt, kEngineNow), 1.0);
    EXPECT_DOUBLE_EQ(InsightUnlockEngine::recencyOf(shownAt(kEngineNow - 60 * kHourMs), kEngineNow), 1.0);
    EXPECT_DOUBLE_EQ(InsightUnlockEngine::recencyOf(shownAt(kEngineNow + 1000), kEngineNow), 0.0);
}

class InsightUnlockEngineDatabaseTest : public ::testing::Test {
protected:
    InsightUnlockEngine makeEngine() {
        return InsightUnlockEngine(db.manager, builder, [this] {
            std::vector<InsightDefinition> list;
            for (const auto& d : catalogue) list.push_back(d.definition());
            return list;
        });
    }

    test::InsightCardsDatabase db;
    test::CountingSnapshotBuilder builder;
    std::vector<test::ScriptedDefinition> catalogue{{"insight.a"}, {"insight.b"}, {"insight.c"}};
};

TEST_F(InsightUnlockEngineDatabaseTest, FirstEvaluationWritesARowPerDefinitionAndDryRunWritesNothing) {
    *catalogue[1].unlocked = false;
    catalogue[2].impact = 0.9;
    auto engine = makeEngine();

    const auto dry = engine.evaluate("us", insightTimeAtMs(kEngineNow), 3, true);
    EXPECT_TRUE(db.unlocks().empty());
    const auto real = engine.evaluate("us", insightTimeAtMs(kEngineNow), 3, false);
    EXPECT_EQ(dry.ranked, real.ranked);
    ASSERT_EQ(real.unlocks.size(), 3u);
    ASSERT_EQ(real.ranked.size(), 2u);
    EXPECT_EQ(real.ranked[0].candidate.insightId, "insight.c");

    const auto stored = db.unlocks();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(db.unlock("insight.b")->state, InsightUnlockState::locked);
    const auto a = *db.unlock("insight.a");
    EXPECT_EQ(a.state, InsightUnlockState::unlocked);
    EXPECT_EQ(a.unlockedAtMs, kEngineNow);
    EXPECT_EQ(a.evidenceJSON, R"({"value":"1\/2"})");
    // Unlocked rows carry their penalised final score, not the candidate's.
    EXPECT_NEAR(a.score, real.ranked[1].finalScore, 1e-12);
    EXPECT_LT(a.score, insightBaseScore(real.ranked[1].candidate));
    // The snapshot was built once for both evaluations.
    EXPECT_EQ(*builder.builds, 1);
}

TEST_F(InsightUnlockEngineDatabaseTest, RemovedCardsRetireAndOtherTargetsAreLeftAlone) {
    *catalogue[0].target = "teh";
    auto engine = makeEngine();
    engine.evaluate("us", insightTimeAtMs(kEngineNow), 3, false);

    // The next day: "a" has nothing to say, "c" left the catalogue.
    *catalogue[0].unlocked = false;
    catalogue.pop_back();
    auto later = makeEngine();
    const auto next = insightTimeAtMs(kEngineNow + 24 * kHourMs);
    const auto result = later.evaluate("us", next, 0, false);
    EXPECT_TRUE(result.ranked.empty());

    EXPECT_EQ(db.unlock("insight.a", "teh")->state, InsightUnlockState::unlocked);  // untouched
    EXPECT_EQ(db.unlock("insight.a", "teh")->lastEvaluatedMs, kEngineNow);
    EXPECT_EQ(db.unlock("insight.a", "")->state, InsightUnlockState::locked);
    const auto retired = *db.unlock("insight.c");
    EXPECT_EQ(retired.state, InsightUnlockState::retired);
    EXPECT_EQ(retired.lastEvaluatedMs, kEngineNow + 24 * kHourMs);
    EXPECT_EQ(retired.unlockedAtMs, kEngineNow);
    // topN 0 still gives unlocked rows their final score: 0.1 priority + 0.175 impact
    // + 0.1 confidence + 0.15 novelty + 0.15 recency, not the candidate's 0.5.
    EXPECT_NEAR(db.unlock("insight.b")->score, 0.675, 1e-12);

    // The card comes back: unlocked anew with a new unlock time.
    catalogue.push_back({"insight.c"});
    auto again = makeEngine();
    again.evaluate("us", next + std::chrono::hours(1), 3, false);
    EXPECT_EQ(db.unlock("insight.c")->state, InsightUnlockState::unlocked);
    EXPECT_EQ(db.unlock("insight.c")->unlockedAtMs, kEngineNow + 25 * kHourMs);
}

TEST_F(InsightUnlockEngineDatabaseTest, SnapshotIsRebuiltOnNewRowsOrANewDayOnly) {
    auto engine = makeEngine();
    const auto now = insightTimeAtMs(kEngineNow);
    const auto first = engine.snapshot("us", now);
    const auto sameDay = engine.snapshot("us", now + std::chrono::minutes(30));
    EXPECT_EQ(*builder.builds, 1);
    EXPECT_EQ(sameDay.nowMs, kEngineNow + 30 * 60000);
    EXPECT_EQ(sameDay.pbMetrics, first.pbMetrics);
    db.addWords(1, kEngineNow);
    engine.snapshot("us", now + std::chrono::minutes(31));
    EXPECT_EQ(*builder.builds, 2);
    engine.snapshot("us", now + std::chrono::hours(24));
    EXPECT_EQ(*builder.builds, 3);
    engine.snapshot("de", now + std::chrono::hours(24));
    engine.snapshot("us", now + std::chrono::hours(24));
    EXPECT_EQ(*builder.builds, 5);  // one entry for all sources
}

}  // namespace
}  // namespace tarnwick
