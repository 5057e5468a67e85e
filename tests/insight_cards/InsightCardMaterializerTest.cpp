#include <gtest/gtest.h>

#include "diagnostics/PerformanceTelemetry.hpp"
#include "insight_cards/InsightCardMaterializer.hpp"
#include "insight_cards/InsightUnlockEngine.hpp"
#include "tests/support/InsightCardsTestSupport.hpp"

namespace tarnwick {
namespace {

using test::insightTimeAtMs;
constexpr std::int64_t kMaterializeNow = 1700000000123;

class InsightCardMaterializerTest : public ::testing::Test {
protected:
    InsightDefinitionProvider provider(std::vector<std::string> skipped = {}) {
        return [this, skipped] {
            std::vector<InsightDefinition> list;
            for (const auto& d : catalogue) {
                if (std::find(skipped.begin(), skipped.end(), d.id) == skipped.end()) list.push_back(d.definition());
            }
            return list;
        };
    }
    // Evaluates the whole catalogue so every card has its unlock row.
    std::vector<RankedInsightUnlock> rankedUnlocks(const std::string& source = "us") {
        InsightUnlockEngine engine(db.manager, test::CountingSnapshotBuilder{}, provider());
        return engine.evaluate(source, insightTimeAtMs(kMaterializeNow), 10, false).ranked;
    }

    test::InsightCardsDatabase db;
    std::vector<test::ScriptedDefinition> catalogue{
        {"insight.a", "g1", InsightCooldownPolicy::fixed(4 * 3600000), nullptr, nullptr, 0.9},
        {"insight.b", "g2", InsightCooldownPolicy::fixed(6 * 3600000), nullptr, nullptr, 0.8},
        {"insight.c", "g3", InsightCooldownPolicy::none(), nullptr, nullptr, 0.7},
        {"insight.d", "g4", InsightCooldownPolicy::fixed(3600000), nullptr, nullptr, 0.6},
    };
    void SetUp() override {
        for (auto& d : catalogue) {
            d.unlocked = std::make_shared<std::atomic<bool>>(true);
            d.target = std::make_shared<std::string>();
        }
    }
};

TEST_F(InsightCardMaterializerTest, TopCardsAreStoredAndTheirUnlocksCoolDownByGroup) {
    const auto ranked = rankedUnlocks();
    ASSERT_EQ(ranked.size(), 4u);
    // 1700000000123.9 ms: milliseconds are truncated.
    const auto now = insightTimeAtMs(kMaterializeNow) + std::chrono::microseconds(900);
    InsightCardMaterializer materializer(db.manager, provider({"insight.b"}));
    const auto written = materializer.materialize("us", ranked, "2023-11-14", now, 3, 21600000);

    const auto cards = db.cards();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(written.size(), 2u);
    EXPECT_EQ(cards[0].cardId, "insight.a");
    EXPECT_EQ(cards[0].rank, 1);
    EXPECT_EQ(cards[1].cardId, "insight.c");
    EXPECT_EQ(cards[1].rank, 3);  // b's place stays empty
    EXPECT_EQ(cards[0].generatedAtMs, 1700000000123);
    EXPECT_EQ(cards[0].validUntilMs, 1700021600123);
    EXPECT_EQ(cards[0].headline, "headline 2023-11-14|insight.a|");
    EXPECT_EQ(cards[0].insightUnlockId, db.unlock("insight.a")->id);

    const auto a = *db.unlock("insight.a");
    EXPECT_EQ(a.state, InsightUnlockState::cooldown);
    EXPECT_EQ(a.cooldownUntilMs, kMaterializeNow + 4 * 3600000);
    EXPECT_EQ(a.timesShown, 1);
    EXPECT_EQ(a.lastShownAtMs, kMaterializeNow);
    const auto c = *db.unlock("insight.c");  // no cooldown: only the showing counts
    EXPECT_EQ(c.state, InsightUnlockState::unlocked);
    EXPECT_EQ(c.timesShown, 1);
    EXPECT_FALSE(c.cooldownUntilMs);
    EXPECT_EQ(db.unlock("insight.b")->timesShown, 0);  // skipped, not shown
    EXPECT_EQ(db.unlock("insight.d")->timesShown, 0);  // beyond the limit
}

TEST_F(InsightCardMaterializerTest, TwoCooldownLengthsAndNoUnlockRow) {
    auto ranked = rankedUnlocks();
    InsightUnlockCandidate orphan = ranked.back().candidate;
    orphan.targetKey = "no-row";
    ranked.insert(ranked.begin() + 2, RankedInsightUnlock{orphan, 0.1});
    InsightCardMaterializer materializer(db.manager, provider());
    materializer.materialize("us", ranked, "seed", insightTimeAtMs(kMaterializeNow), 3, -5);

    EXPECT_EQ(db.unlock("insight.a")->cooldownUntilMs, kMaterializeNow + 4 * 3600000);
    EXPECT_EQ(db.unlock("insight.b")->cooldownUntilMs, kMaterializeNow + 6 * 3600000);
    const auto cards = db.cards();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_FALSE(cards[2].insightUnlockId);
    EXPECT_EQ(cards[2].validUntilMs, kMaterializeNow);  // a negative validity counts 0
    EXPECT_EQ(db.unlock("insight.d")->timesShown, 0);
}

TEST_F(InsightCardMaterializerTest, EmptyListClearsOnlyThisSource) {
    InsightCardMaterializer materializer(db.manager, provider());
    materializer.materialize("us", rankedUnlocks("us"), "s", insightTimeAtMs(kMaterializeNow), 3, 1);
    materializer.materialize("de", rankedUnlocks("de"), "s", insightTimeAtMs(kMaterializeNow), 3, 1);
    materializer.materialize("us", rankedUnlocks("us"), "s", insightTimeAtMs(kMaterializeNow), 0, 1);
    EXPECT_TRUE(db.cards("us").empty());
    EXPECT_EQ(db.cards("de").size(), 3u);
    EXPECT_EQ(PerformanceTelemetry::snapshot().gauges.at("insight_materialize.count"), 0.0);
}

}  // namespace
}  // namespace tarnwick
