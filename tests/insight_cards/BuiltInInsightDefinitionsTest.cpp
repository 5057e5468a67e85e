#include <gtest/gtest.h>

#include <functional>

#include "insight_cards/BuiltInInsightDefinitions.hpp"
#include "insight_cards/InsightFeatureSnapshot.hpp"

namespace tarnwick {
namespace {

InsightFeatureSnapshot cardSnapshot() {
    InsightFeatureSnapshot s;
    s.inputSourceId = "com.apple.keylayout.US";
    s.nowMs = 1718000000000;
    s.daySeed = "2024-6-10";
    return s;
}

const InsightDefinition& definitionOf(const std::vector<InsightDefinition>& all, const std::string& id) {
    for (const auto& d : all) {
        if (d.id == id) return d;
    }
    throw std::runtime_error("no definition " + id);
}

struct CardCase {
    const char* name;
    const char* card;
    std::function<void(InsightFeatureSnapshot&)> setup;
    bool unlocks;
    double impact = -1;      // checked when >= 0
    double confidence = -1;  // checked when >= 0
    InsightEvidence evidence = {};  // these entries must be present
    std::string targetKey = "";
};

TEST(BuiltInInsightDefinitions, ThresholdEdgesOfEachCard) {
    using S = InsightFeatureSnapshot;
    const CardCase cases[] = {
        {"pb equal", "insight.personal_best.daily",
         [](S& s) { s.todayWpm = 80.0, s.bestDailyWpm = 80.0, s.totalDailyStats = 2; }, true, 8.0 / 12, 0.2,
         {{"bestDailyWpm", "80"}, {"gapWpm", "0"}, {"todayWpm", "80"}}},
        {"pb on the first day", "insight.personal_best.daily",
         [](S& s) { s.todayWpm = 80.0, s.bestDailyWpm = 80.0, s.totalDailyStats = 1; }, false},
        {"pb shortfall 0.1", "insight.personal_best.daily", [](S& s) { s.todayWpm = 79.9, s.bestDailyWpm = 80.0; }, false},
        {"pb without today", "insight.personal_best.daily", [](S& s) { s.bestDailyWpm = 80.0; }, false},
        {"proximity 0.1", "insight.pb_proximity_story", [](S& s) { s.todayWpm = 79.9, s.bestDailyWpm = 80.0; }, false},
        {"proximity 5", "insight.pb_proximity_story", [](S& s) { s.todayWpm = 75.0, s.bestDailyWpm = 80.0; }, true,
         0.375, -1, {{"gapWpm", "5.0"}}},
        {"proximity 8", "insight.pb_proximity_story", [](S& s) { s.todayWpm = 72.0, s.bestDailyWpm = 80.0; }, true, 0},
        {"proximity 8.5", "insight.pb_proximity_story", [](S& s) { s.todayWpm = 71.5, s.bestDailyWpm = 80.0; }, false},
        {"momentum small", "insight.momentum.weekly", [](S& s) { s.weekWpm = 50.0, s.previousWeekWpm = 50.4; }, false},
        {"momentum previous 0", "insight.momentum.weekly", [](S& s) { s.weekWpm = 50.0, s.previousWeekWpm = 0.0; }, false},
        {"momentum falling", "insight.momentum.weekly", [](S& s) { s.weekWpm = 45.0, s.previousWeekWpm = 50.0; }, true,
         0.6, -1, {{"deltaPct", "-10.0%"}, {"weekWpm", "45"}}},
        {"consistency without score", "insight.consistency.weekly", [](S& s) { s.weekAccuracy = 96.54; }, true, 0, 0.2,
         {{"weekAccuracy", "96.5%"}, {"accuracyDelta", "0.0%"}, {"consistencyScore", "0"}}},
        {"consistency none", "insight.consistency.weekly", [](S&) {}, false},
        {"speed 7 bursts", "insight.speed_demon", [](S& s) { s.totalTypingBursts = 7, s.flowBurstWpmP90 = 90.0; }, false},
        {"speed 8 at 72", "insight.speed_demon", [](S& s) { s.totalTypingBursts = 8, s.flowBurstWpmP90 = 72.0; }, true,
         7.0 / 30, 0.3, {{"p90Wpm", "72"}, {"typingBursts", "8"}}},
        {"speed 71.9", "insight.speed_demon", [](S& s) { s.totalTypingBursts = 40, s.flowBurstWpmP90 = 71.9; }, false},
        {"error twin", "insight.error_twin",
         [](S& s) { s.topErrorWord = "Teh", s.topErrorWordCount = 2, s.recentCorrectionRate = 0.03; }, true, 0.2, 0.25,
         {{"word", "Teh"}, {"errorCount", "2"}, {"recentCorrectionPct", "3.0%"}}, "teh"},
        {"error twin once", "insight.error_twin",
         [](S& s) { s.topErrorWord = "teh", s.topErrorWordCount = 1, s.recentCorrectionRate = 0.2; }, false},
        {"error twin clean", "insight.error_twin",
         [](S& s) { s.topErrorWord = "teh", s.topErrorWordCount = 5, s.recentCorrectionRate = 0.029; }, false},
        {"flow 45 / 0.45", "insight.flow_state", [](S& s) { s.longestBurstSeconds = 45.0, s.flowBurstCv = 0.45; }, true,
         45.0 / 240, 0.55, {{"flowBurstCv", "0.45"}, {"longestBurstSeconds", "45"}}},
        {"flow 44.9", "insight.flow_state", [](S& s) { s.longestBurstSeconds = 44.9, s.flowBurstCv = 0.1; }, false},
        {"flow cv 0.46", "insight.flow_state", [](S& s) { s.longestBurstSeconds = 60.0, s.flowBurstCv = 0.46; }, false},
        {"night 119 words", "insight.night_owl", [](S& s) { s.totalWordEvents = 119, s.nightWordShare = 0.5; }, false},
        {"night 0.25", "insight.night_owl", [](S& s) { s.totalWordEvents = 120, s.nightWordShare = 0.25; }, true, 0, 0.2,
         {{"nightSharePct", "25.0%"}}},
        {"comeback 1.0", "insight.comeback", [](S& s) { s.comebackDeltaAccuracy = 1.0; }, true, 0.2, -1,
         {{"comebackDelta", "1.0"}, {"weekAccuracy", "--"}}},
        {"comeback 0.9", "insight.comeback", [](S& s) { s.comebackDeltaAccuracy = 0.9; }, false},
        {"app 0.4", "insight.app_personality", [](S& s) { s.topAppBundleId = "org.gnu.emacs", s.topAppShare = 0.4; }, true,
         0.2, -1, {{"appSharePct", "40.0%"}}, "org.gnu.emacs"},
        {"app 40", "insight.app_personality", [](S& s) { s.topAppBundleId = "a", s.topAppShare = 40.0; }, true, 0.2, -1, {}, "a"},
        {"app 1.0", "insight.app_personality", [](S& s) { s.topAppBundleId = "a", s.topAppShare = 1.0; }, true, 1.0, -1,
         {{"appSharePct", "100.0%"}}, "a"},
        {"app 24.9", "insight.app_personality", [](S& s) { s.topAppBundleId = "a", s.topAppShare = 24.9; }, false},
        {"app empty id", "insight.app_personality", [](S& s) { s.topAppBundleId = "", s.topAppShare = 0.9; }, false},
        {"work = play", "insight.work_vs_play", [](S& s) { s.workWordShare = 0.3, s.playWordShare = 0.3; }, false},
        {"work tiny", "insight.work_vs_play", [](S& s) { s.workWordShare = 0.005, s.playWordShare = 0.004; }, false},
        {"all play", "insight.work_vs_play", [](S& s) { s.workWordShare = 0.0, s.playWordShare = 100.0; }, false},
        {"play ahead", "insight.work_vs_play", [](S& s) { s.workWordShare = 30.0, s.playWordShare = 70.0; }, true,
         40.0 / 70, -1, {{"playSharePct", "70.0%"}, {"workSharePct", "30.0%"}}, "play"},
        {"silent fixer", "insight.silent_fixer", [](S& s) { s.recentCorrectionRate = 0.02, s.previousCorrectionRate = 0.06; },
         true, 0.5, -1, {{"improvementPct", "4.0%"}, {"recentCorrectionPct", "2.0%"}}},
        {"silent fixer flat", "insight.silent_fixer",
         [](S& s) { s.recentCorrectionRate = 0.05, s.previousCorrectionRate = 0.055; }, false},
        {"long words 85", "insight.long_word_mastery", [](S& s) { s.longWordAccuracy = 85.0; }, true, 0, -1,
         {{"longWordAccuracy", "85.0%"}}, "9+"},
        {"long words 84.9", "insight.long_word_mastery", [](S& s) { s.longWordAccuracy = 84.9; }, false},
        {"vocabulary", "insight.vocabulary", [](S& s) { s.uniqueVocabularyCount = 80, s.totalWordEvents = 180; }, true, 0,
         -1, {{"uniqueVocabulary", "80"}}},
        {"vocabulary few words", "insight.vocabulary", [](S& s) { s.uniqueVocabularyCount = 300, s.totalWordEvents = 179; },
         false},
        {"nemesis", "insight.nemesis_conquered", [](S& s) { s.nemesisWord = "Becuase", s.nemesisImprovement = 0.05; },
         true, 0.2, -1, {{"improvementPct", "5.0%"}, {"word", "Becuase"}}, "becuase"},
        {"nemesis small", "insight.nemesis_conquered", [](S& s) { s.nemesisWord = "x", s.nemesisImprovement = 0.049; },
         false},
        {"streak 3", "insight.streak_daily", [](S& s) { s.dailyStreakDays = 3; }, true, 3.0 / 14, 0.3,
         {{"streakDays", "3"}}},
        {"streak 2", "insight.streak_daily", [](S& s) { s.dailyStreakDays = 2; }, false},
        {"improvement 3", "insight.improvement_streak", [](S& s) { s.improvementStreakDays = 3; }, true, 0.3},
        {"improvement 2", "insight.improvement_streak", [](S& s) { s.improvementStreakDays = 2; }, false},
        {"perfect 1", "insight.perfect_day", [](S& s) { s.perfectDaysInLast7 = 1; }, true, 1.0 / 3, -1,
         {{"perfectDays7d", "1"}}},
        {"perfect 0", "insight.perfect_day", [](S& s) { s.perfectDaysInLast7 = 0; }, false},
    };
    const auto all = makeBuiltInInsightDefinitions();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto snapshot = cardSnapshot();
        c.setup(snapshot);
        const auto& definition = definitionOf(all, c.card);
        const auto candidate = definition.evaluate(snapshot);
        ASSERT_EQ(candidate.has_value(), c.unlocks);
        if (!candidate) continue;
        EXPECT_EQ(candidate->insightId, c.card);
        EXPECT_EQ(candidate->inputSourceId, snapshot.inputSourceId);
        EXPECT_EQ(candidate->unlockedAtMs, snapshot.nowMs);
        EXPECT_EQ(candidate->title, definition.title);
        EXPECT_EQ(candidate->cooldownPolicy, definition.cooldownPolicy);
        EXPECT_EQ(candidate->targetKey, c.targetKey);
        if (c.impact >= 0) {
            EXPECT_NEAR(candidate->impact, c.impact, 1e-9);
        }
        if (c.confidence >= 0) {
            EXPECT_NEAR(candidate->confidence, c.confidence, 1e-9);
        }
        for (const auto& [key, value] : c.evidence) EXPECT_EQ(candidate->evidence.at(key), value) << key;
    }
}

TEST(BuiltInInsightDefinitions, CatalogueOrderAndAttributes) {
    const auto all = builtInInsightDefinitionProvider();
    ASSERT_EQ(all.size(), 18u);
    EXPECT_EQ(all.front().id, "insight.app_personality");
    EXPECT_EQ(all.back().id, "insight.work_vs_play");
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].id, all[i].id);
    const auto& pb = definitionOf(all, "insight.personal_best.daily");
    EXPECT_EQ(pb.icon, "trophy.fill");
    EXPECT_EQ(pb.cooldownPolicy, InsightCooldownPolicy::fixed(21600000));
    EXPECT_EQ(pb.diversityGroup, "speed");
    // A snapshot with nothing measured unlocks nothing.
    for (const auto& d : all) EXPECT_FALSE(d.evaluate(cardSnapshot())) << d.id;
}

TEST(BuiltInInsightDefinitions, RenderedTexts) {
    const auto all = makeBuiltInInsightDefinitions();
    auto snapshot = cardSnapshot();
    snapshot.weekWpm = 45.0;
    snapshot.previousWeekWpm = 50.0;
    snapshot.topErrorWord = "Teh";
    snapshot.topErrorWordCount = 4;
    snapshot.recentCorrectionRate = 0.1;
    snapshot.weekAccuracy = 97.0;

    const auto& momentum = definitionOf(all, "insight.momentum.weekly");
    const auto falling = momentum.render(*momentum.evaluate(snapshot), "2024-6-10|insight.momentum.weekly|");
    EXPECT_EQ(falling.subline, "Week-over-week change: -10.0%.");
    EXPECT_EQ(falling.message, "Reset and ship one clean session today.");
    EXPECT_TRUE(falling.headline == "Small headwind this week." || falling.headline == "Momentum dipped, not broken." ||
                falling.headline == "Pace pulled back a little.");

    const auto& consistency = definitionOf(all, "insight.consistency.weekly");
    const auto steadiness = consistency.render(*consistency.evaluate(snapshot), "seed");
    EXPECT_EQ(steadiness.headline, pickCopyVariant("seed-c-h", {"Rhythm has a little wobble.",
                                                                "Consistency is still forming.",
                                                                "Some variance this week."}));
    EXPECT_EQ(steadiness.subline, "Accuracy at 97.0%.");
    EXPECT_EQ(steadiness.message, "Current consistency score: 0.");

    const auto& twin = definitionOf(all, "insight.error_twin");
    auto candidate = *twin.evaluate(snapshot);
    const auto rendered = twin.render(candidate, "seed");
    EXPECT_EQ(rendered.subline, "Top corrected word: Teh.");
    EXPECT_EQ(rendered.headline, pickCopyVariant("seed-h", {"Your error twin surfaced.", "Nemesis word spotted.",
                                                            "A recurring typo has a name."}));
    EXPECT_EQ(rendered.cardId, "insight.error_twin");
    EXPECT_EQ(rendered.evidenceJSON, R"({"errorCount":"4","recentCorrectionPct":"10.0%","word":"Teh"})");
    candidate.evidence.clear();
    EXPECT_EQ(twin.render(candidate, "seed").subline, "Top corrected word: that one word.");

    // Every card renders complete texts from empty evidence.
    for (const auto& d : all) {
        InsightUnlockCandidate bare;
        bare.insightId = d.id;
        const auto payload = d.render(bare, "seed");
        EXPECT_FALSE(payload.headline.empty()) << d.id;
        EXPECT_FALSE(payload.subline.empty()) << d.id;
        EXPECT_FALSE(payload.message.empty()) << d.id;
        EXPECT_EQ(payload.evidenceJSON, "{}");
    }
    InsightUnlockCandidate bare;
    bare.insightId = "insight.work_vs_play";
    EXPECT_EQ(definitionOf(all, "insight.work_vs_play").render(bare, "s").subline, "Work -- vs play --.");
    bare.insightId = "insight.nemesis_conquered";
    EXPECT_EQ(definitionOf(all, "insight.nemesis_conquered").render(bare, "s").subline, "Target improved --.");
    bare.insightId = "insight.personal_best.daily";
    EXPECT_EQ(definitionOf(all, "insight.personal_best.daily").render(bare, "s").subline, "Today reached -- WPM.");
}

}  // namespace
}  // namespace tarnwick
