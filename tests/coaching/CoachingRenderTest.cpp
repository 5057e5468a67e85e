#include <gtest/gtest.h>

#include <limits>

#include "coaching/CoachingObservations.hpp"
#include "coaching/CoachingRanking.hpp"
#include "coaching/CoachingRenderer.hpp"
#include "coaching/CoachingToneGuard.hpp"
#include "coaching/TemplateFragments.hpp"

namespace tarnwick {
namespace {

InsightCandidate candidate(InsightFacts facts, double signal = 1, std::optional<AttributionTarget> target = {}) {
    InsightCandidate c;
    c.type = facts.type();
    c.facts = std::move(facts);
    c.signal = signal;
    c.confidence = 0.5;
    c.novelty = 1;
    c.actionability = 0.5;
    c.attributionTarget = std::move(target);
    return c;
}

CoachingReport report(InsightCandidate primary, double mood, std::int64_t ordinal = 3) {
    CoachingReport r;
    r.primary = {std::move(primary), 1.0};
    r.mood = {mood};
    r.sessionContext.sessionNumber = ordinal;
    r.sessionOrdinal = ordinal;
    return r;
}

// The outputs of every fragment of one type, slot and band.
std::vector<std::string> headlinesOf(InsightType type, MoodBand band, const InsightFacts& facts) {
    std::vector<std::string> out;
    for (const auto& f : TemplateFragments::catalogue()) {
        if (f.insightType == type && f.slot == FragmentSlot::headline && f.moodBand == band &&
            f.requiredContext == ContextSlots{})
            out.push_back(f.render(facts).headline);
    }
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

TEST(CoachingRendererTest, VariantOrderRotatesByTheUnsignedSeedHash) {
    // The four celebratory hesitation headlines open the catalogue; seed
    // "0.celebratory.0" picks the second.
    EXPECT_EQ(orderFragmentCandidates({0, 1, 2, 3}, InsightType::hesitation, MoodBand::celebratory, 0, false),
              (std::vector<std::size_t>{1, 2, 3, 0}));
    // One fragment stays; without cascade only the most specific level is kept.
    EXPECT_EQ(orderFragmentCandidates({5}, InsightType::hesitation, MoodBand::good, 9, false),
              (std::vector<std::size_t>{5}));
    const auto& catalogue = TemplateFragments::catalogue();
    std::vector<std::size_t> hesitationInsights;
    for (std::size_t i = 155; i < 160; ++i) {
        ASSERT_EQ(catalogue[i].insightType, InsightType::hesitation);
        if (!catalogue[i].moodBand || catalogue[i].moodBand == MoodBand::rough) hesitationInsights.push_back(i);
    }
    const auto cascaded = orderFragmentCandidates(hesitationInsights, InsightType::hesitation, MoodBand::rough, 7, true);
    ASSERT_EQ(cascaded.size(), 3u);
    EXPECT_EQ(cascaded.front(), 157u);  // the rough one first, then the two band-free ones
    EXPECT_EQ(orderFragmentCandidates(hesitationInsights, InsightType::hesitation, MoodBand::rough, 7, false),
              (std::vector<std::size_t>{157}));
}

TEST(CoachingRendererTest, BandsFollowTheMoodAndAlarmingFactsMakeThemRougher) {
    const HesitationFacts slow{"e", 500, 4, 5};
    const HesitationFacts quick{"e", 499, 4, 5};
    const auto rough = renderCoaching(report(candidate(slow), 0.9));
    EXPECT_TRUE(contains(headlinesOf(InsightType::hesitation, MoodBand::rough, slow), rough.headline)) << rough.headline;
    const auto celebratory = renderCoaching(report(candidate(quick), 0.9));
    EXPECT_TRUE(contains(headlinesOf(InsightType::hesitation, MoodBand::celebratory, quick), celebratory.headline))
        << celebratory.headline;

    // A 12-point gain (read as 0.12) in a rough report stays rough.
    const auto gain = InsightFacts::perKeyMasteryDelta(MasteryDeltaFacts{"e", 0.7, 0.82, 12, 9});
    const auto rendered = renderCoaching(report(candidate(gain), 0.1));
    EXPECT_TRUE(contains(headlinesOf(InsightType::perKeyMasteryDelta, MoodBand::rough, gain), rendered.headline));

    for (const auto& [mood, band] : std::vector<std::pair<double, MoodBand>>{
             {0.85, MoodBand::celebratory}, {0.65, MoodBand::good}, {0.4, MoodBand::steady},
             {0.2, MoodBand::reassuring}, {0.19, MoodBand::rough}}) {
        const auto out = renderCoaching(report(candidate(quick), mood));
        EXPECT_TRUE(contains(headlinesOf(InsightType::hesitation, band, quick), out.headline)) << mood;
    }
}

// A rough line reads the run as one that went wrong: a run without a wrong
// keystroke gets the reassuring lines instead, whatever made the band rough.
TEST(CoachingRendererTest, ARunWithoutASlipIsNeverRough) {
    const HesitationFacts slow{"k", 640, 6, 5};
    struct Case {
        const char* name;
        double mood;
        bool slipped;
        MoodBand band;
    } const cases[] = {
        {"slow key, clean run", 0.5, false, MoodBand::reassuring},
        {"slow key, clean run after a better one", 0.1, false, MoodBand::reassuring},
        {"slow key, slips", 0.5, true, MoodBand::rough},
    };
    for (const auto& c : cases) {
        for (std::int64_t ordinal = 1; ordinal <= 6; ++ordinal) {
            auto r = report(candidate(slow), c.mood, ordinal);
            r.slipped = c.slipped;
            const auto out = renderCoaching(r);
            EXPECT_TRUE(contains(headlinesOf(InsightType::hesitation, c.band, slow), out.headline))
                << c.name << ": " << out.headline;
            if (!c.slipped) {
                const auto final = finalizeRenderedCoaching(r, out, {}, [](const CoachingReport& again) {
                    return renderCoaching(again);
                });
                for (const auto& line : {final.headline, final.subline, final.insight}) {
                    EXPECT_NE(classifyCoachingTone(line), MoodBand::rough) << c.name << ": " << line;
                }
            }
        }
    }
}

TEST(CoachingRendererTest, RendersAreDeterministicAndFallBackWhenNoFragmentFits) {
    const auto r = report(candidate(HesitationFacts{"e", 320, 4, 5}), 0.7, 11);
    EXPECT_EQ(renderCoaching(r), renderCoaching(r));

    const auto cap = renderCoaching(report(candidate(ConcentrationCapFacts{0.4, 7}), 0.7));
    EXPECT_EQ(cap.headline, "Session complete.");
    EXPECT_EQ(cap.subline, "");
    EXPECT_EQ(cap.insight, "Check your stats for details.");
    EXPECT_EQ(cap.secondaryLine, std::nullopt);

    // First-session fragments need the first session.
    auto later = report(candidate(FirstSessionFacts{3}), 0.7);
    EXPECT_EQ(renderCoaching(later).headline, "Session complete.");
    later.firstSession = true;
    EXPECT_EQ(renderCoaching(later).headline, "First drill done.");
}

TEST(CoachingRendererTest, SecondaryLineComesFromTheSecondInsightOnly) {
    auto r = report(candidate(HesitationFacts{"e", 320, 4, 5}), 0.5);
    EXPECT_EQ(renderCoaching(r).secondaryLine, std::nullopt);
    r.secondary = RankedInsight{candidate(FatigueFacts{18, 9, 21}), 0.9};
    EXPECT_EQ(renderCoaching(r).secondaryLine, "18% fatigue drop.");
    // A secondary of a type without secondary fragments gives no line.
    r.secondary = RankedInsight{candidate(ConcentrationCapFacts{0.4, 7}), 0.9};
    EXPECT_EQ(renderCoaching(r).secondaryLine, std::nullopt);
}

TEST(CoachingRendererTest, FocusLineOpensTheHeadlineForAnotherTarget) {
    auto r = report(candidate(InsightFacts::perBigramMasteryDelta(MasteryDeltaFacts{"th", 0.7, 0.8, 0.02, 9}), 1,
                              AttributionTarget{"th", MasteryTarget::EntityType::bigram}),
                    0.5);
    r.sessionContext.drillType = DrillType::bigramFlow;
    r.drillTarget = "t\xE2\x86\x92h";
    r.drillTargetAccuracy = 0.875;
    EXPECT_EQ(drillTargetFocusLine(r), std::nullopt);

    r.primary.candidate.attributionTarget = AttributionTarget{"he", MasteryTarget::EntityType::bigram};
    EXPECT_EQ(drillTargetFocusLine(r), "t\xE2\x86\x92h at 88%.");
    const auto rendered = renderCoaching(r);
    EXPECT_TRUE(rendered.headline.starts_with("t\xE2\x86\x92h at 88%. ")) << rendered.headline;
    r.drillTargetAccuracy.reset();
    EXPECT_EQ(drillTargetFocusLine(r), "t\xE2\x86\x92h in focus.");
    r.drillTarget = "  ";
    EXPECT_EQ(drillTargetFocusLine(r), std::nullopt);

    const std::vector<std::pair<std::string, std::string>> sublines{
        {"That key is yours now.", "Also, that key is yours now."},
        {"Timing steady. Getting steadier.", "Rhythm also steady. Getting steadier."},
        {"Your fingers know the way now.", "Your fingers know the way now too."},
        {"Your rhythm held.", "Your rhythm also held."},
        {"", ""},
        {"  ", "  "}};
    for (const auto& [in, out] : sublines) EXPECT_EQ(alsoPhrasing(in), out) << in;
}

TEST(CoachingRendererTest, InsightAvoidsTheHeadlinesOpeningWords) {
    EXPECT_EQ(openingWordPair("Also, E tripped you up."), "e tripped");
    EXPECT_EQ(openingWordPair("and plus Hi"), std::nullopt);
    EXPECT_EQ(openingWordPair("\xC3\x89t\xC3\xA9 d\xC3\xA9j\xC3\xA0!"), "\xC3\xA9t\xC3\xA9 d\xC3\xA9j\xC3\xA0");

    // Whatever the rotation, the insight passes over the text that opens like the headline.
    const HesitationFacts facts{"e", 320, 4, 5};
    auto r = report(candidate(facts), 0.5);
    const ContextSlots none;
    for (std::int64_t ordinal = 0; ordinal < 6; ++ordinal) {
        r.sessionOrdinal = ordinal;
        EXPECT_EQ(renderCoachingFragment(FragmentSlot::insight, InsightType::hesitation, MoodBand::steady, none, facts,
                                         r, {"", "Meanwhile, E tripped over it."}, true)
                      .text,
                  "e hesitation at 320ms.");
        // Every candidate rejected: the first is used all the same.
        const auto first = renderCoachingFragment(FragmentSlot::insight, InsightType::hesitation, MoodBand::steady,
                                                  none, facts, r, {}, true);
        EXPECT_EQ(renderCoachingFragment(FragmentSlot::insight, InsightType::hesitation, MoodBand::steady, none, facts,
                                         r, {"e tripped", "e hesitation"}, true),
                  first);
    }
}

TEST(CoachingRankingTest, ScoresAndOrdersCandidates) {
    const AttributionTarget e{"e", MasteryTarget::EntityType::key};
    auto onTarget = candidate(HesitationFacts{"e", 320, 4, 5}, 0, e);
    auto elsewhere = candidate(HesitationFacts{"t", 320, 4, 5}, 0, AttributionTarget{"t", e.type});
    auto sameTextOtherKind = candidate(HesitationFacts{"e", 320, 4, 5}, 0, AttributionTarget{"e", MasteryTarget::EntityType::word});
    const auto ranked = rankCoachingInsights({elsewhere, sameTextOtherKind, onTarget}, DrillType::keyFocus, e, 3.0);
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0].candidate.attributionTarget, e);
    EXPECT_DOUBLE_EQ(ranked[0].finalScore, 4 * ranked[1].finalScore);

    // Signal term: nothing at or below zero, at most 0.4 at three scales; a
    // scale at or below 1e-9 counts as 1e-9.
    auto bare = candidate(StreakFacts{}, 0);
    bare.confidence = bare.novelty = bare.actionability = 0;
    const std::vector<std::tuple<double, double, double>> signals{
        {-1, 1, 0}, {1.5, 1, 0.2}, {3, 1, 0.4}, {30, 1, 0.4}, {1e-6, 0, 0.4}, {1e-6, -5, 0.4}};
    for (const auto& [signal, scale, expected] : signals) {
        bare.signal = signal;
        const auto one = rankCoachingInsights({bare}, DrillType::keyFocus, std::nullopt, scale);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_NEAR(one[0].finalScore, expected, 1e-12) << signal << " / " << scale;
    }
    bare.signal = 3;
    bare.drillTypeAffinity = {{DrillType::keyFocus, 0.0}};
    EXPECT_EQ(rankCoachingInsights({bare}, DrillType::keyFocus, std::nullopt, 1)[0].finalScore, 0.0);
    EXPECT_DOUBLE_EQ(rankCoachingInsights({bare}, DrillType::bigramFlow, std::nullopt, 1)[0].finalScore, 0.4);
    EXPECT_TRUE(rankCoachingInsights({}, DrillType::keyFocus, std::nullopt, 1).empty());

    // Equal scores: lower type first, then the FNV-1a hash of the target.
    auto a = candidate(FatigueFacts{}, 0, AttributionTarget{"a", e.type});
    auto b = candidate(FatigueFacts{}, 0, AttributionTarget{"b", e.type});
    auto streak = candidate(StreakFacts{}, 0);
    const bool aFirst = fnv1a64("a") < fnv1a64("b");
    const auto tied = rankCoachingInsights({aFirst ? b : a, streak, aFirst ? a : b}, DrillType::keyFocus, std::nullopt, 1);
    EXPECT_EQ(tied[0].candidate.type, InsightType::streak);
    EXPECT_EQ(tied[1].candidate.attributionTarget->value, aFirst ? "a" : "b");
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
}

TEST(CoachingToneGuardTest, ClassifiesSwapsAndReplaces) {
    const std::vector<std::pair<std::string, MoodBand>> tones{
        {"Push through it.", MoodBand::rough},        {"Zero misses.", MoodBand::celebratory},
        {"Zero misses, then dropping.", MoodBand::rough}, {"Speed went up", MoodBand::steady},
        {"Up 3 points.", MoodBand::good},             {"Check your stats for details.", MoodBand::steady},
        {"That is normal.", MoodBand::reassuring}};
    for (const auto& [sentence, tone] : tones) EXPECT_EQ(classifyCoachingTone(sentence), tone) << sentence;

    const RenderedCoaching loud{"H", "S", "Fastest run yet.", "Holding level."};
    const auto swapped = applyToneGuard(loud, MoodBand::steady);
    EXPECT_EQ(swapped.insight, "Holding level.");
    EXPECT_EQ(swapped.secondaryLine, "Fastest run yet.");
    for (std::optional<std::string> line : {std::optional<std::string>{}, std::optional<std::string>{" "},
                                            std::optional<std::string>{"Crushed it."}}) {
        RenderedCoaching r = loud;
        r.secondaryLine = line;
        const auto out = applyToneGuard(r, MoodBand::steady);
        EXPECT_EQ(out.insight, "Check your stats for the full picture.");
        EXPECT_EQ(out.secondaryLine, line);
    }
    EXPECT_EQ(applyToneGuard(loud, MoodBand::celebratory), loud);
}

TEST(CoachingToneGuardTest, RepeatedHeadlinesAreRenderedAgainAtMostThreeTimes) {
    auto observation = [](std::int64_t session, std::string headline, std::string kind = "primary") {
        InsightObservation o;
        o.sessionId = session;
        o.renderedHeadline = std::move(headline);
        o.primaryOrSecondary = std::move(kind);
        return o;
    };
    const std::vector<InsightObservation> rows{observation(9, " A ", "secondary"), observation(9, "A "),
                                               observation(9, "B"), observation(8, "C"), observation(7, "D")};
    EXPECT_EQ(recentPrimaryHeadlines(rows, 2), (std::vector<std::string>{"A", "C"}));

    const auto r = report(candidate(StreakFacts{}), 0.5, 10);
    std::vector<std::int64_t> ordinals;
    auto render = [&](std::string headline) {
        return [&, headline](const CoachingReport& again) {
            ordinals.push_back(again.sessionOrdinal);
            return RenderedCoaching{headline, "", "Steady work.", std::nullopt};
        };
    };
    const RenderedCoaching first{"A", "", "Steady work.", std::nullopt};
    EXPECT_EQ(finalizeRenderedCoaching(r, first, {}, render("X")).headline, "A");
    EXPECT_TRUE(ordinals.empty());
    EXPECT_EQ(finalizeRenderedCoaching(r, first, rows, render("C")).headline, "C");
    EXPECT_EQ(ordinals, (std::vector<std::int64_t>{11, 12, 13}));
    ordinals.clear();
    EXPECT_EQ(finalizeRenderedCoaching(r, first, rows, render("B")).headline, "B");
    EXPECT_EQ(ordinals, (std::vector<std::int64_t>{11}));
}

TEST(CoachingNoveltyTest, UnchangedRepeatsLoseNovelty) {
    auto observation = [](std::string type, std::optional<std::string> target, double signal) {
        InsightObservation o;
        o.insightType = std::move(type);
        o.attributionTarget = std::move(target);
        o.signal = signal;
        return o;
    };
    const AttributionTarget e{"e", MasteryTarget::EntityType::key};
    struct Row {
        InsightCandidate candidate;
        std::vector<InsightObservation> history;
        double novelty;
    };
    const std::vector<Row> rows{
        {candidate(HesitationFacts{}, 0.81, e), {observation("hesitation", "e", 0.84)}, 0.0},
        {candidate(HesitationFacts{}, 0.95, e), {observation("hesitation", "e", 0.84)}, 1.0},
        {candidate(HesitationFacts{}, 0.81, e),
         {observation("hesitation", "e", 0.84), observation("hesitation", "e", 0.5), observation("hesitation", "e", 0.5)},
         0.3},
        {candidate(HesitationFacts{}, 0.81, AttributionTarget{"e", MasteryTarget::EntityType::word}),
         {observation("hesitation", "e", 0.84)}, 0.0},
        {candidate(InsightFacts::perKeyMasteryDelta({}), 0.12, e), {observation("perKeyMasteryDelta", "e", 0.1)}, 0.0},
        {candidate(InsightFacts::perKeyMasteryDelta({}), 0.14, e), {observation("perKeyMasteryDelta", "e", 0.1)}, 1.0},
        {candidate(TrajectoryFacts{}, 0.0), {observation("trajectory", std::nullopt, -0.2)}, 1.0},
        {candidate(TrajectoryFacts{}, 0.9), {observation("trajectory", std::nullopt, 0.3)}, 0.0},
        {candidate(RhythmConsistencyFacts{}, 0.01), {observation("rhythmConsistency", std::nullopt, 0)}, 1.0},
        {candidate(FatigueFacts{}, 15), {observation("fatigue", "e", 15)}, 1.0},
        {candidate(FatigueFacts{}, 15), {observation("fatigue", std::nullopt, 15.5)}, 0.0},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto out = applyInsightNovelty({rows[i].candidate}, rows[i].history);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_DOUBLE_EQ(out[0].novelty, rows[i].novelty) << "row " << i;
    }
}

TEST(CoachingObservationsTest, RowsCarryBothInsightsAndOneRationale) {
    std::vector<RankedInsight> ranked;
    for (int i = 0; i < 5; ++i) ranked.push_back({candidate(StreakFacts{}, i), 1.0 - i * 0.1});
    EXPECT_EQ(nlohmann::json::parse(makeRankerRationaleJSON(ranked)).size(), 3u);
    EXPECT_EQ(makeRankerRationaleJSON({}), "[]");
    EXPECT_EQ(makeDrillTypeAffinityJSON({}), "{}");
    EXPECT_EQ(makeDrillTypeAffinityJSON({{DrillType::keyFocus, 1.5}}), "{\"keyFocus\":1.5}");
    EXPECT_EQ(makeDrillTypeAffinityJSON({{DrillType::keyFocus, std::numeric_limits<double>::infinity()}}), "[]");

    auto r = report(candidate(HesitationFacts{"e", 320, 4, 5}, 0.32, AttributionTarget{"e", MasteryTarget::EntityType::key}), 0.5);
    r.sessionContext.timestampMs = 1234;
    r.sessionContext.drillType = DrillType::bigramFlow;
    const RenderedCoaching rendered{"H", "S", "I", "Second."};
    auto [primary, secondary] = makeInsightObservations(r, rendered, ranked, 77);
    EXPECT_EQ(secondary, std::nullopt);
    EXPECT_EQ(primary.primaryOrSecondary, "primary");
    EXPECT_EQ(primary.drillType, "bigramFlow");
    EXPECT_EQ(primary.insightType, "hesitation");
    EXPECT_EQ(primary.attributionTarget, "e");
    EXPECT_EQ(primary.renderedSecondary, std::nullopt);
    EXPECT_EQ(primary.detectorWeightAtRender, 1.0);

    r.secondary = RankedInsight{candidate(FatigueFacts{18}, 18), 0.9};
    std::tie(primary, secondary) = makeInsightObservations(r, rendered, ranked, 77);
    ASSERT_TRUE(secondary);
    EXPECT_EQ(secondary->primaryOrSecondary, "secondary");
    EXPECT_EQ(secondary->insightType, "fatigue");
    EXPECT_EQ(secondary->attributionTarget, std::nullopt);
    EXPECT_EQ(secondary->renderedSecondary, "Second.");
    EXPECT_EQ(secondary->renderedHeadline, primary.renderedHeadline);
    EXPECT_EQ(secondary->rankerRationaleJson, primary.rankerRationaleJson);
    EXPECT_EQ(secondary->finalRankScore, 0.9);
    EXPECT_EQ(secondary->timestamp, 1234);
}

}  // namespace
}  // namespace tarnwick
