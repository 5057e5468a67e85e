#include <gtest/gtest.h>

#include "models/DatabaseManager.hpp"
#include "models/queries/InsightStateQueries.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

InsightUnlock stateUnlock(std::string insight, std::string target, double score, std::optional<std::int64_t> unlockedAt,
                          InsightUnlockState state = InsightUnlockState::unlocked, std::string source = "X") {
    InsightUnlock unlock;
    unlock.insightId = std::move(insight);
    unlock.targetKey = std::move(target);
    unlock.inputSourceId = std::move(source);
    unlock.state = state;
    unlock.score = score;
    unlock.unlockedAtMs = unlockedAt;
    unlock.evidenceJSON = "{}";
    return unlock;
}

InsightCardMaterialized stateCard(std::string cardId, std::int64_t rank, std::int64_t generatedAt,
                                  std::string source = "X", std::string title = "t") {
    InsightCardMaterialized card;
    card.cardId = std::move(cardId);
    card.inputSourceId = std::move(source);
    card.rank = rank;
    card.generatedAtMs = generatedAt;
    card.title = std::move(title);
    return card;
}

std::vector<std::string> unlockNames(const std::vector<InsightUnlock>& unlocks) {
    std::vector<std::string> names;
    for (const auto& u : unlocks) names.push_back(u.insightId + "/" + u.targetKey);
    return names;
}

std::vector<std::string> cardNames(const std::vector<InsightCardMaterialized>& cards) {
    std::vector<std::string> names;
    for (const auto& c : cards) names.push_back(c.cardId + ":" + c.title);
    return names;
}

class QueryInsightStateTest : public ::testing::Test {
protected:
    Connection& db() { return database_.db(); }
    test::RecordDatabase database_;
};

TEST_F(QueryInsightStateTest, UnlockUpsertKeepsTheRowIdAndReplacesValues) {
    insight_state_queries::upsertInsightUnlock(db(), stateUnlock("a", "t", 1, 10));
    const auto id = db().fetchOne<std::int64_t>("SELECT id FROM insight_unlocks");
    auto changed = stateUnlock("a", "t", 5, std::nullopt, InsightUnlockState::retired);
    changed.timesShown = 3;
    insight_state_queries::upsertInsightUnlock(db(), changed);
    const auto rows = insight_state_queries::fetchInsightUnlocks(db(), "X", std::nullopt, std::nullopt);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows[0].score, 5);
    EXPECT_EQ(rows[0].state, InsightUnlockState::retired);
    EXPECT_EQ(rows[0].unlockedAtMs, std::nullopt);
    EXPECT_EQ(rows[0].timesShown, 3);
}

TEST_F(QueryInsightStateTest, UnlockReadOrdersFiltersAndLimits) {
    using S = InsightUnlockState;
    insight_state_queries::upsertInsightUnlocks(
        db(), {stateUnlock("b", "t", 2, 10, S::cooldown), stateUnlock("a", "t", 2, 10, S::unlocked),
               stateUnlock("a", "s", 2, 10, S::locked), stateUnlock("c", "t", 2, 20, S::unlocked),
               stateUnlock("d", "t", 2, std::nullopt, S::unlocked), stateUnlock("e", "t", 3, 1, S::retired),
               stateUnlock("z", "t", 9, 1, S::unlocked, "Y")});
    struct Case {
        std::optional<std::vector<S>> states;
        std::optional<std::int64_t> limit;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, {"e/t", "c/t", "a/s", "a/t", "b/t", "d/t"}},
        {std::vector<S>{S::unlocked, S::cooldown}, std::nullopt, {"c/t", "a/t", "b/t", "d/t"}},
        {std::vector<S>{}, 0, {"e/t", "c/t", "a/s", "a/t", "b/t", "d/t"}},
        {std::nullopt, 2, {"e/t", "c/t"}},
        {std::vector<S>{S::locked}, -1, {"a/s"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unlockNames(insight_state_queries::fetchInsightUnlocks(db(), "X", c.states, c.limit)), c.expected);
    }
}

TEST_F(QueryInsightStateTest, ShowingCoolsDownOnlyUnlockedRows) {
    using S = InsightUnlockState;
    auto retired = stateUnlock("r", "t", 1, 1, S::retired);
    retired.cooldownUntilMs = 42;
    insight_state_queries::upsertInsightUnlocks(
        db(), {stateUnlock("u", "t", 2, 1, S::unlocked), retired, stateUnlock("n", "t", 0, 1, S::unlocked)});
    const auto byName = [&] {
        std::map<std::string, InsightUnlock> rows;
        for (auto& u : insight_state_queries::fetchInsightUnlocks(db(), "X", std::nullopt, std::nullopt))
            rows[u.insightId] = u;
        return rows;
    };
    auto rows = byName();
    insight_state_queries::markInsightUnlocksShown(db(), {*rows["u"].id, *rows["r"].id}, 100, 500);
    rows = byName();
    EXPECT_EQ(rows["u"].state, S::cooldown);
    EXPECT_EQ(rows["u"].cooldownUntilMs, 600);
    EXPECT_EQ(rows["r"].state, S::retired);
    EXPECT_EQ(rows["r"].cooldownUntilMs, 42);
    for (const char* name : {"u", "r"}) {
        EXPECT_EQ(rows[name].lastShownAtMs, 100);
        EXPECT_EQ(rows[name].timesShown, 1);
    }
    EXPECT_EQ(rows["n"].timesShown, 0);

    insight_state_queries::markInsightUnlocksShown(db(), {*rows["n"].id}, 200, 0);
    rows = byName();
    EXPECT_EQ(rows["n"].state, S::unlocked);
    EXPECT_EQ(rows["n"].cooldownUntilMs, std::nullopt);
    EXPECT_EQ(rows["n"].lastShownAtMs, 200);
    EXPECT_EQ(rows["n"].timesShown, 1);
    insight_state_queries::markInsightUnlocksShown(db(), {}, 300, 10);  // nothing to do
}

TEST_F(QueryInsightStateTest, CardReplacementAndReadByRank) {
    insight_state_queries::replaceMaterializedInsightCards(db(), "Y", {stateCard("other", 1, 5, "Y")});
    insight_state_queries::replaceMaterializedInsightCards(
        db(), "X", {stateCard("b", 2, 50), stateCard("a", 1, 10), stateCard("b", 3, 60, "X", "later")});
    EXPECT_EQ(cardNames(insight_state_queries::fetchMaterializedInsightCards(db(), "X", std::nullopt, 5)),
              (std::vector<std::string>{"a:t", "b:later"}));
    EXPECT_EQ(cardNames(insight_state_queries::fetchMaterializedInsightCards(db(), "X", 20, 5)),
              (std::vector<std::string>{"b:later"}));
    EXPECT_EQ(cardNames(insight_state_queries::fetchMaterializedInsightCards(db(), "X", std::nullopt, 0)),
              (std::vector<std::string>{"a:t"}));

    insight_state_queries::replaceMaterializedInsightCards(db(), "X", {});
    EXPECT_TRUE(insight_state_queries::fetchMaterializedInsightCards(db(), "X", std::nullopt, 5).empty());
    EXPECT_EQ(insight_state_queries::fetchMaterializedInsightCards(db(), "Y", std::nullopt, 5).size(), 1u);
}

TEST_F(QueryInsightStateTest, EvalStateUpsertOverwritesAbsentValuesWithNull) {
    InsightEvalState state;
    state.inputSourceId = "X";
    state.lastEvalMs = 1;
    state.lastSuccessMs = 2;
    state.lastError = "boom";
    insight_state_queries::upsertInsightEvalState(db(), state);
    state.lastEvalMs = 3;
    state.lastSuccessMs.reset();
    state.lastError.reset();
    insight_state_queries::upsertInsightEvalState(db(), state);
    const auto stored = insight_state_queries::fetchInsightEvalState(db(), "X");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->lastEvalMs, 3);
    EXPECT_EQ(stored->lastSuccessMs, std::nullopt);
    EXPECT_EQ(stored->lastError, std::nullopt);
    EXPECT_EQ(insight_state_queries::fetchInsightEvalState(db(), "Y"), std::nullopt);
}

TEST_F(QueryInsightStateTest, ObservationsInsertPrimaryThenSecondaryAndReadNewestFirst) {
    auto primary = test::fullSample<InsightObservation>(1);
    primary.timestamp = 10;
    auto secondary = test::fullSample<InsightObservation>(2);
    secondary.timestamp = 20;
    insight_state_queries::insertInsightObservations(db(), primary, secondary);
    primary.timestamp = 30;
    insight_state_queries::insertInsightObservations(db(), primary, std::nullopt);
    const auto recent = insight_state_queries::fetchRecentInsightObservations(db(), 2);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].timestamp, 30);
    EXPECT_EQ(recent[1].timestamp, 20);
    EXPECT_EQ(insight_state_queries::fetchRecentInsightObservations(db(), 10).size(), 3u);
}

class QueryInsightStateManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto deps = fixture_.dependencies();
        AppMigrations::install(deps, test::smallWordSet());
        manager_ = DatabaseManager::create(deps);
        manager_->openDatabase(true);
    }
    void TearDown() override { manager_->shutdown(); }
    test::ManagerFixture fixture_;
    std::shared_ptr<DatabaseManager> manager_;
};

TEST_F(QueryInsightStateManagerTest, AFailingUnlockRollsBackTheWholeSave) {
    insight_state_queries::saveInsightUnlocks(*manager_, {stateUnlock("a", "t", 1, 1)});
    manager_->requireWriter()->write([](Connection& db) {
        db.execute("CREATE TRIGGER refuse_b BEFORE INSERT ON insight_unlocks WHEN NEW.insight_id = 'b' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    auto changed = stateUnlock("a", "t", 7, 1);
    EXPECT_THROW(insight_state_queries::saveInsightUnlocks(*manager_, {changed, stateUnlock("b", "t", 1, 1)}),
                 DatabaseError);
    const auto rows = manager_->requireReader()->read(
        [](Connection& db) { return insight_state_queries::fetchInsightUnlocks(db, "X", std::nullopt, std::nullopt); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].score, 1);
    EXPECT_EQ(manager_->activeAsyncOperationCount(), 0);
}

TEST_F(QueryInsightStateManagerTest, CardReadFallsBackToStaleCards) {
    EXPECT_TRUE(insight_state_queries::fetchMaterializedInsightCards(*manager_, "X", 3, 100).empty());
    insight_state_queries::replaceMaterializedInsightCards(*manager_, "X", {stateCard("old", 1, 10)});
    EXPECT_EQ(cardNames(insight_state_queries::fetchMaterializedInsightCards(*manager_, "X", 3, 100)),
              (std::vector<std::string>{"old:t"}));
    insight_state_queries::replaceMaterializedInsightCards(*manager_, "X",
                                                           {stateCard("old", 1, 10), stateCard("new", 2, 200)});
    EXPECT_EQ(cardNames(insight_state_queries::fetchMaterializedInsightCards(*manager_, "X", 3, 100)),
              (std::vector<std::string>{"new:t"}));

    InsightEvalState state;
    state.inputSourceId = "X";
    state.lastEvalMs = 9;
    insight_state_queries::saveInsightEvalState(*manager_, state);
    EXPECT_EQ(manager_->requireReader()
                  ->read([](Connection& db) { return insight_state_queries::fetchInsightEvalState(db, "X"); })
                  ->lastEvalMs,
              9);
}

TEST_F(QueryInsightStateManagerTest, EmptyUnlockListNeedsNoDatabase) {
    manager_->shutdown();
    EXPECT_NO_THROW(insight_state_queries::saveInsightUnlocks(*manager_, {}));
    EXPECT_THROW(insight_state_queries::saveInsightUnlocks(*manager_, {stateUnlock("a", "t", 1, 1)}), DatabaseError);
}

}  // namespace
}  // namespace tarnwick
