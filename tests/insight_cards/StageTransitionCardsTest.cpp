#include <gtest/gtest.h>

#include "insight_cards/InsightFeatureSnapshot.hpp"
#include "insight_cards/StageTransitionInsightDefinitions.hpp"
#include "models/records/InsightUnlockRecords.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kStageNowMs = 1718000300000;

InsightFeatureSnapshot stageSnapshot(double eventMs, std::optional<double> from, std::optional<double> to,
                                     const std::string& kind = "demotionFired") {
    InsightFeatureSnapshot s;
    s.inputSourceId = "us";
    s.nowMs = kStageNowMs;
    const std::string prefix = "stage.transition." + kind + ".";
    s.pbMetrics[prefix + "eventMs"] = eventMs;
    if (from) s.pbMetrics[prefix + "fromStage"] = *from;
    if (to) s.pbMetrics[prefix + "toStage"] = *to;
    return s;
}

TEST(StageTransitionCards, UnlockWithinFiveMinutesOfTheirEvent) {
    const auto definitions = makeStageTransitionDefinitions();
    ASSERT_EQ(definitions.size(), 3u);
    const auto& demotion = definitions[1];
    EXPECT_EQ(demotion.id, "insight.stage_transition.demotion_fired");

    const std::pair<double, bool> cases[] = {{kStageNowMs - 300000.0, true},
                                             {kStageNowMs - 300001.0, false},
                                             {kStageNowMs + 5000.0, true}};
    for (const auto& [eventMs, unlocks] : cases) {
        EXPECT_EQ(demotion.evaluate(stageSnapshot(eventMs, 60, 55)).has_value(), unlocks) << eventMs;
    }
    const auto candidate = *demotion.evaluate(stageSnapshot(1718000000000.4, 60, 55));
    EXPECT_EQ(candidate.targetKey, "1718000000000");
    EXPECT_EQ(candidate.unlockedAtMs, 1718000000000);
    EXPECT_EQ(candidate.evidence.at("fromStage"), "60");
    EXPECT_EQ(candidate.evidence.at("toStage"), "55");
    EXPECT_EQ(candidate.evidence.at("template.headline"), "stage.transition.demotionFired.headline");
    EXPECT_EQ(candidate.cooldownPolicy, InsightCooldownPolicy::none());
    EXPECT_DOUBLE_EQ(candidate.impact, 0.5);

    const auto bare = *demotion.evaluate(stageSnapshot(kStageNowMs, std::nullopt, std::nullopt));
    EXPECT_EQ(bare.evidence.at("fromStage"), "");
    EXPECT_EQ(bare.evidence.at("toStage"), "");
    // Only the kind whose markers exist unlocks.
    EXPECT_FALSE(definitions[0].evaluate(stageSnapshot(kStageNowMs, 60, 55)));
    EXPECT_FALSE(definitions[2].evaluate(stageSnapshot(kStageNowMs, 60, 55)));
    EXPECT_EQ(stageTransitionDefinitionProvider().size(), 21u);
}

TEST(StageTransitionCards, StoredKeysReadAsSentencesWhereShown) {
    const auto definitions = makeStageTransitionDefinitions();
    const auto pending = *definitions[0].evaluate(stageSnapshot(kStageNowMs, 70, 65, "pendingDemotion"));
    const auto payload = definitions[0].render(pending, "ignored");
    EXPECT_EQ(payload.headline, "stage.transition.pendingDemotion.headline");
    EXPECT_EQ(payload.subline, "stage.transition.pendingDemotion.subline");
    EXPECT_EQ(payload.message, "stage.transition.pendingDemotion.message");

    InsightCardMaterialized card;
    card.headline = payload.headline;
    card.subline = payload.subline;
    card.message = payload.message;
    card.evidenceJSON = payload.evidenceJSON;
    const auto shown = displayedInsightCard(card);
    EXPECT_EQ(shown.headline, "Stage 70 at risk.");
    EXPECT_EQ(shown.subline, "Recent sessions ran below its pace.");
    EXPECT_EQ(shown.message, "A few steady sessions will hold it.");

    const std::string stages = R"({"fromStage":"60","toStage":"55"})";
    const std::string noStages = R"({"fromStage":"","toStage":""})";
    const std::tuple<const char*, std::string, const char*> cases[] = {
        {"stage.transition.demotionFired.headline", stages, "Now at Stage 55."},
        {"stage.transition.demotionFired.subline", stages, "Stage 60 returns as your pace recovers."},
        {"stage.transition.demotionFired.message", stages, "Consolidate here first."},
        {"stage.transition.rePromotion.headline", stages, "Back to Stage 55."},
        {"stage.transition.rePromotion.subline", stages, "Up again from Stage 60."},
        {"stage.transition.rePromotion.message", stages, "Your pace is holding."},
        {"stage.transition.rePromotion.subline", noStages, "Up again from your stage."},
        {"stage.transition.demotionFired.subline", noStages, "Your stage returns as your pace recovers."},
        {"stage.transition.pendingDemotion.headline", "not json", "Your stage at risk."},
        {"Speed Demon unlocked.", stages, "Speed Demon unlocked."},
    };
    for (const auto& [text, evidence, expected] : cases) {
        EXPECT_EQ(resolveInsightCardText(text, evidence), expected) << text;
    }
}

}  // namespace
}  // namespace tarnwick
