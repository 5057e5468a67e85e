#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "coaching/CoachingRenderer.hpp"
#include "coaching/PathologyGlossary.hpp"
#include "coaching/TemplateFragments.hpp"

namespace tarnwick {
namespace {

// The `position`-th fragment (from 1) of one type and slot, in catalogue order.
const TemplateFragment& fragment(InsightType type, FragmentSlot slot, std::size_t position) {
    std::size_t seen = 0;
    for (const auto& f : TemplateFragments::catalogue()) {
        if (f.insightType == type && f.slot == slot && ++seen == position) return f;
    }
    throw std::out_of_range("no such fragment");
}

FragmentOutput headlineOf(InsightType type, std::size_t position, const InsightFacts& facts) {
    return fragment(type, FragmentSlot::headline, position).render(facts);
}
std::string textOf(InsightType type, FragmentSlot slot, std::size_t position, const InsightFacts& facts) {
    return fragment(type, slot, position).render(facts).text;
}

TEST(CoachingMoodBandTest, BoundariesAreInclusiveFromBelowAndNaNIsRough) {
    const std::vector<std::pair<double, MoodBand>> cases{
        {0.85, MoodBand::celebratory}, {0.8499, MoodBand::good},     {0.65, MoodBand::good},
        {0.4, MoodBand::steady},       {0.2, MoodBand::reassuring}, {0.1999, MoodBand::rough},
        {1.5, MoodBand::celebratory},  {-1, MoodBand::rough},
        {std::numeric_limits<double>::quiet_NaN(), MoodBand::rough}};
    for (const auto& [value, band] : cases) EXPECT_EQ(moodBand(value), band) << value;
    EXPECT_EQ(moodBandFromRawValue("reassuring"), MoodBand::reassuring);
    EXPECT_EQ(moodBandFromRawValue("Rough"), std::nullopt);
}

TEST(TemplateFragmentsTest, StableHashIsUnsignedDjb2OverUtf8) {
    EXPECT_EQ(stableHash(""), 5381u);
    EXPECT_EQ(stableHash("abc"), 193485963u);
    EXPECT_EQ(stableHash("0.celebratory.0"), 9797856532024854461ull);
    // Each byte of a multi-byte character counts on its own.
    EXPECT_EQ(stableHash("\xC3\xA9"), (5381ull * 33 + 0xC3) * 33 + 0xA9);
}

TEST(TemplateFragmentsTest, CatalogueHasItsFamiliesInOrder) {
    const auto& catalogue = TemplateFragments::catalogue();
    ASSERT_EQ(catalogue.size(), 256u);
    std::map<FragmentSlot, int> perSlot;
    for (const auto& f : catalogue) ++perSlot[f.slot];
    EXPECT_EQ(perSlot[FragmentSlot::headline], 171);
    EXPECT_EQ(perSlot[FragmentSlot::insight], 57);
    EXPECT_EQ(perSlot[FragmentSlot::secondary], 28);
    EXPECT_EQ(&catalogue, &TemplateFragments::catalogue());

    const auto& first = catalogue.front();
    EXPECT_EQ(first.insightType, InsightType::hesitation);
    EXPECT_EQ(first.slot, FragmentSlot::headline);
    EXPECT_EQ(first.moodBand, MoodBand::celebratory);
    EXPECT_EQ(first.groundingFields, (std::vector<std::string>{"keyName", "delayMs"}));
    const auto& last = catalogue.back();
    EXPECT_EQ(last.insightType, InsightType::pathologyImpact);
    EXPECT_EQ(last.slot, FragmentSlot::secondary);

    for (const auto& f : catalogue) EXPECT_NE(f.insightType, InsightType::concentrationCap);
    // Group sizes of the headline family, in catalogue order.
    std::vector<std::pair<InsightType, int>> groups;
    for (std::size_t i = 0; i < 155; ++i) {
        if (groups.empty() || groups.back().first != catalogue[i].insightType) groups.push_back({catalogue[i].insightType, 0});
        ++groups.back().second;
    }
    const std::vector<int> sizes{18, 18, 15, 14, 10, 12, 8, 8, 10, 10, 7, 5, 10, 10};
    ASSERT_EQ(groups.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(groups[i].first, kAllInsightTypes[i]);
        EXPECT_EQ(groups[i].second, sizes[i]) << caseName(groups[i].first);
    }
}

TEST(TemplateFragmentsTest, EveryFragmentGivenAnotherCaseRendersNothing) {
    const InsightFacts cap{ConcentrationCapFacts{0.5, 7}};
    for (const auto& f : TemplateFragments::catalogue()) EXPECT_EQ(f.render(cap), FragmentOutput{});
    // And every fragment renders its own case without throwing; a stage-less
    // stage fragment stays empty.
    const InsightFacts hes{HesitationFacts{"e", 320, 4, 5}};
    EXPECT_EQ(fragment(InsightType::hesitation, FragmentSlot::insight, 6).render(hes), FragmentOutput{});
}

TEST(TemplateFragmentsTest, HeadlinesReadAsWritten) {
    HesitationFacts hes{"e", 320, 4, 2};
    hes.pbDelayMs = 320;
    MasteryDeltaFacts pair{"th", 0.7, 0.876, -0.052, 12};
    pair.rankAmongPairs = "weakest";
    TrajectoryFacts trajectory;
    trajectory.metric = "accuracy";
    trajectory.sessionsCount = 4;
    trajectory.startScore = 91.7;
    trajectory.endScore = 95.2;
    PBProximityFacts newBest{"wpm", 85.9, 80.2, 0.0};
    PBProximityFacts withPrevious = newBest;
    withPrevious.previousPBValue = 80.2;
    FatigueFacts fatigue{18, 9, 21};
    FatigueFacts fatigueRounds = fatigue;
    fatigueRounds.peakRound = 2;
    fatigueRounds.totalRounds = 6;
    ZeroErrorFacts clean{40};
    clean.consecutiveCleanRuns = 3;
    PathologyImpactFacts sfs;
    sfs.leaderClass = PathologyClass::sfs;
    sfs.leaderRank = 2;
    sfs.leaderDragFraction = 0.125;

    struct Row {
        InsightType type;
        std::size_t position;
        InsightFacts facts;
        std::string headline;
        std::string subline;
    };
    const std::vector<Row> rows{
        {InsightType::hesitation, 3, hes, "e at 320ms.", "Timing is getting cleaner."},
        {InsightType::hesitation, 4, HesitationFacts{"e", 320, 0}, "Zero hesitations on e.", "That key is yours now."},
        {InsightType::perBigramMasteryDelta, 2, InsightFacts::perBigramMasteryDelta(pair),
         "th just clicked. 5 point jump.", "Was your weakest pair. Not anymore."},
        {InsightType::perKeyMasteryDelta, 16, InsightFacts::perKeyMasteryDelta(pair), "Rough one. th dropped 5 to 87%.",
         "One more round. Fresh eyes. One clean run."},
        {InsightType::trajectory, 1, trajectory, "Accuracy climbing. 4 sessions of gains.", "From 91% to 95%."},
        {InsightType::streak, 6, StreakFacts{StreakFacts::StreakType::dailySessions, 1}, "1 sessions deep.",
         "Sessions stack. Results follow."},
        {InsightType::streak, 1, StreakFacts{StreakFacts::StreakType::dailySessions, 30},
         "Day 30. At this point it is just who you are.", "That streak is harder to build than any skill."},
        {InsightType::pbProximity, 1, newBest, "New wpm personal best. 85.", "New ceiling."},
        {InsightType::pbProximity, 1, withPrevious, "New wpm personal best. 85.",
         "Old record was 80. The old you would be jealous."},
        {InsightType::pbProximity, 1, PBProximityFacts{"wpm", 85, 85, 0}, "wpm nearly matched your best.",
         "85 vs 85 personal best."},
        {InsightType::pbProximity, 2, PBProximityFacts{"wpm", 85, 85, 0}, "wpm at 85. Matched your personal best.",
         "Your best keeps getting better."},
        {InsightType::pbProximity, 3, PBProximityFacts{"wpm", 80, 83, 0.038},
         "wpm personal best in the crosshairs. 3% away.", "One clean run can take it."},
        {InsightType::energyCurve, 1, EnergyCurveFacts{9, 9, 1.0, "peak"}, "Peak performance at 9:00.",
         "Peak zone and it shows."},
        {InsightType::energyCurve, 3, EnergyCurveFacts{0, 9, 1.0, "peak"}, "In your peak zone.", "0:00 suits you."},
        {InsightType::energyCurve, 2, EnergyCurveFacts{9, 9, 1.157, "peak"}, "At 115% of your peak. Peak zone.",
         "This is your hour."},
        {InsightType::energyCurve, 7, EnergyCurveFacts{9, 14, 0.57, "low"}, "At 56% of your peak right now.",
         "Try 14:00 for a better run."},
        {InsightType::fatigue, 8, fatigueRounds, "Fatigue hit hard. Peaked at round 2, faded by round 6.",
         "Your best sessions end earlier."},
        {InsightType::fatigue, 8, fatigue, "Fatigue hit hard. 18% drop.", "Come back fresh."},
        {InsightType::zeroError, 2, clean, "40 words, zero errors. 3 perfect runs in a row.",
         "Keyboard had nothing to complain about."},
        {InsightType::zeroError, 2, ZeroErrorFacts{40}, "40 words, zero errors.", "Flawless."},
        {InsightType::trajectoryReversal, 9,
         TrajectoryReversalFacts{TrajectoryReversalFacts::Direction::improvingToDecline, 5, "accuracy"},
         "Accuracy trend flipped.", "Reversals happen. Give it a few more sessions."},
        {InsightType::adviceLoopClosure, 1, AdviceLoopClosureFacts{"e", InsightType::hesitation, -12.7, 4},
         "e up 12% in 4 days.", "Advice loop closed. That is earned."},
        {InsightType::rhythmConsistency, 9, RhythmConsistencyFacts{0.3, std::nullopt, {}, 0.55},
         "Rhythm unchanged. Was scattered, still even.", "Even rhythm is the platform for speed."},
        {InsightType::pathologyImpact, 1, sfs, "same-finger skips are your #2 motor bottleneck.",
         "13% of this window's bigram drag."},
    };
    for (const auto& row : rows) {
        const auto out = headlineOf(row.type, row.position, row.facts);
        EXPECT_EQ(out.headline, row.headline) << caseName(row.type) << " #" << row.position;
        EXPECT_EQ(out.subline, row.subline) << caseName(row.type) << " #" << row.position;
        EXPECT_EQ(out.text, "");
    }
}

// A trade-off moves speed and accuracy apart; texts written for a rise of
// both, or for a rise of speed, show the direction the facts give instead.
TEST(TemplateFragmentsTest, TradeOffTextsFollowTheDirectionAndShowAccuracyInPoints) {
    const TradeOffFacts accuracyUp{3.9, -4.6, TradeOffFacts::Direction::accuracyUpSpeedDown};
    const TradeOffFacts speedUp{-2.5, 5.2, TradeOffFacts::Direction::speedUpAccuracyDown};
    struct Row {
        std::size_t position;
        TradeOffFacts facts;
        std::string headline;
        std::string subline;
    };
    const std::vector<Row> rows{
        {1, accuracyUp, "Accuracy up 3%, speed down 4 WPM.", "Good tradeoff for now."},
        {2, speedUp, "Speed up 5 WPM, accuracy down 2%.", "Watch that ratio."},
        {3, accuracyUp, "Speed and accuracy both moved.", "3% accuracy, 4 WPM."},
        {8, speedUp, "Accuracy dropped 2% chasing speed.", "Slow down. Accuracy first. One clean run."},
        {8, accuracyUp, "Accuracy up 3%, speed down 4 WPM.", "Good tradeoff for now."},
        {9, speedUp, "Speed pushed 5 WPM.", "Accuracy often dips first. It catches up."},
    };
    for (const auto& row : rows) {
        const auto out = headlineOf(InsightType::tradeOff, row.position, row.facts);
        EXPECT_EQ(out.headline, row.headline) << row.position;
        EXPECT_EQ(out.subline, row.subline) << row.position;
    }
    EXPECT_EQ(textOf(InsightType::tradeOff, FragmentSlot::insight, 1, TradeOffFacts{3, -4, accuracyUp.direction}),
              "Accuracy up 3%, speed down 4 WPM. Good tradeoff for now.");
    EXPECT_EQ(textOf(InsightType::tradeOff, FragmentSlot::insight, 3, accuracyUp),
              "Accuracy up 3%, speed down 4 WPM. Good tradeoff for now.");
    EXPECT_EQ(textOf(InsightType::tradeOff, FragmentSlot::insight, 3, speedUp),
              "Lost 2% accuracy chasing 5 WPM. Slow down next round.");
    EXPECT_EQ(textOf(InsightType::tradeOff, FragmentSlot::secondary, 1, speedUp), "5 WPM vs 2% accuracy shift.");
}

TEST(TemplateFragmentsTest, InsightAndSecondaryTextsReadAsWritten) {
    HesitationFacts hes{"e", 320, 4, 5};
    MasteryDeltaFacts key{"e", 0.5, 0.999, -0.034, 7};
    key.consecutiveGainCount = 1;
    FirstSessionFacts first;
    first.fastestKey = "a";
    first.slowestKey = "q";
    PathologyImpactFacts sfb;
    sfb.leaderClass = PathologyClass::sfb;
    sfb.leaderWPMCost = 2.5;
    sfb.leaderTentative = true;
    PathologyImpactFacts redirect;
    redirect.leaderClass = PathologyClass::redirect;
    redirect.topPathologies = {PathologyImpact{}};
    PathologyImpactFacts two = redirect;
    two.topPathologies.push_back(PathologyImpact{PathologyClass::lsb, 0, "", 0, 0.3, 0, 2});

    struct Row {
        InsightType type;
        FragmentSlot slot;
        std::size_t position;
        InsightFacts facts;
        std::string text;
    };
    const std::vector<Row> rows{
        {InsightType::hesitation, FragmentSlot::insight, 1, hes, "e tripped you up 4 times this session."},
        {InsightType::hesitation, FragmentSlot::insight, 5, HesitationFacts{"e", 320, 0},
         "Zero pauses on e. That reach is automatic now."},
        {InsightType::hesitation, FragmentSlot::insight, 5, HesitationFacts{"e", 320, 1},
         "e down to 1 pauses. Used to be way worse."},
        {InsightType::perKeyMasteryDelta, FragmentSlot::insight, 2, InsightFacts::perKeyMasteryDelta(key),
         "e at 99%. Pattern building."},
        {InsightType::perKeyMasteryDelta, FragmentSlot::secondary, 2, InsightFacts::perKeyMasteryDelta(key),
         "e up 3 from last session."},
        {InsightType::pbProximity, FragmentSlot::insight, 3, PBProximityFacts{"wpm", 80.4, 83, 0.038},
         "wpm at 80. 3% from your personal best. One clean run."},
        {InsightType::pbProximity, FragmentSlot::secondary, 1, PBProximityFacts{"wpm", 80.4, 83, 0.038},
         "3% from wpm personal best."},
        {InsightType::firstSession, FragmentSlot::insight, 3, first,
         "Fastest key: a. Slowest: q. Now we know where to focus."},
        {InsightType::trajectory, FragmentSlot::insight, 4, TrajectoryFacts{{}, 6, 4, 0, 0, "words per MINUTE"},
         "Words Per Minute over 6 days (4 sessions)."},
        {InsightType::rhythmConsistency, FragmentSlot::insight, 1, RhythmConsistencyFacts{0.3, 0.1, {"e", "t"}},
         "Biggest rhythm breakers: e, t."},
        {InsightType::rhythmConsistency, FragmentSlot::insight, 3, RhythmConsistencyFacts{0.3},
         "Biggest breakers: check the heatmap. Focus there next."},
        // Blank keys are named and nothing leaves an empty item in a list.
        {InsightType::rhythmConsistency, FragmentSlot::insight, 1, RhythmConsistencyFacts{0.3, 0.1, {"p", " ", "e", "", "a"}},
         "Biggest rhythm breakers: p, space, e, a."},
        {InsightType::rhythmConsistency, FragmentSlot::insight, 2, RhythmConsistencyFacts{0.3, 0.1, {"\t", "\n"}},
         "Minor breakers: tab, return. Worth a rhythm drill."},
        {InsightType::rhythmConsistency, FragmentSlot::insight, 1, RhythmConsistencyFacts{0.3, 0.1, {""}},
         "Drill rhythm even, real typing locked in."},
        {InsightType::rhythmConsistency, FragmentSlot::insight, 3, RhythmConsistencyFacts{0.3, 0.1, {"", ""}},
         "Biggest breakers: check the heatmap. Focus there next."},
        {InsightType::pathologyImpact, FragmentSlot::insight, 1, sfb,
         "Early estimate: SFBs account for about ~3 WPM of recoverable pace."},
        {InsightType::pathologyImpact, FragmentSlot::secondary, 1, redirect,
         "Only redirects cleared confidence this window. Drill target: redirects."},
        {InsightType::pathologyImpact, FragmentSlot::secondary, 1, two, "Next: lateral stretches, #2, 30% drag."},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(textOf(row.type, row.slot, row.position, row.facts), row.text)
            << caseName(row.type) << " " << rawValue(row.slot) << " #" << row.position;
    }
}

TEST(TemplateFragmentsTest, RhythmWordsAndStageTexts) {
    const std::vector<std::tuple<double, std::string, std::string>> words{
        {0.19, "metronomic", "locked in"},
        {0.2, "steady", "even"},
        {0.35, "a bit uneven", "some gaps"},
        {0.5, "erratic", "scattered"},
        {std::numeric_limits<double>::quiet_NaN(), "erratic", "scattered"}};
    for (const auto& [cv, timing, rhythm] : words) {
        EXPECT_EQ(TemplateFragments::timingWord(cv), timing) << cv;
        EXPECT_EQ(TemplateFragments::rhythmWord(cv), rhythm) << cv;
    }

    HesitationFacts hes{"e", 320, 4, 5};
    hes.stage = Stage::consistent85;
    // Stage headlines follow the 18 hesitation headlines of the headline family.
    EXPECT_EQ(headlineOf(InsightType::hesitation, 20, hes).subline, "That reach matters for Stage 90.");
    hes.stage = Stage::consistent90;
    EXPECT_EQ(headlineOf(InsightType::hesitation, 20, hes).subline, "Keeping Stage 90 locked in.");

    TrajectoryFacts declining;
    declining.direction = TrajectoryFacts::Direction::declining;
    declining.sessionsCount = 5;
    declining.stage = Stage::consistent90;
    EXPECT_EQ(headlineOf(InsightType::trajectory, 11, declining), FragmentOutput{});
    EXPECT_EQ(textOf(InsightType::trajectory, FragmentSlot::insight, 5, declining),
              "Trending down over 5 sessions. Focus on the dials.");
    declining.direction = TrajectoryFacts::Direction::improving;
    EXPECT_EQ(textOf(InsightType::trajectory, FragmentSlot::insight, 5, declining),
              "5 sessions trending up. Stage 90 getting stronger.");
}

TEST(TemplateFragmentsTest, NumberFormattingIsLocaleFreeAndTruncates) {
    EXPECT_EQ(truncatedText(87.6), "87");
    EXPECT_EQ(truncatedText(-7.9), "-7");
    EXPECT_EQ(truncatedText(std::numeric_limits<double>::infinity()), "0");
    EXPECT_EQ(TemplateFragments::formatPercent(0.125), "13%");
    EXPECT_EQ(TemplateFragments::formatApproxWPM(2.5), "~3 WPM");
    EXPECT_EQ(capitalizedWords("wpm"), "Wpm");
    EXPECT_EQ(capitalizedWords("WORDS per-minute"), "Words Per-minute");
    EXPECT_EQ(capitalizedWords("\xC3\xA9t\xC3\x89"), "\xC3\x89t\xC3\xA9");  // étÉ → Été
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

TEST(PathologyGlossaryTest, ChipAndPatternLabels) {
    const std::string dot = " \xC2\xB7 missed ";
    EXPECT_EQ(formatMotorRoleChipLabel(PathologyClass::unclassified, "e\xE2\x86\x92" "d", 3, 10),
              "e\xE2\x86\x92" "d" + dot + "3 of 10");
    EXPECT_EQ(formatMotorRoleChipLabel(PathologyClass::sfb, "ed", -2, 5), "SFB ed" + dot + "0 of 5");
    EXPECT_EQ(formatMotorRoleChipLabel(PathologyClass::shiftChord, "T", 1, 0), "Capital T");

    const std::optional<std::string> none;
    struct Row {
        PathologyClass pathology;
        std::optional<std::string> from, to, trigram;
        std::string label;
    };
    const std::vector<Row> rows{
        {PathologyClass::sfs, none, none, "the", "Same-finger Skips T to H to E"},
        {PathologyClass::sfs, "a", "b", "th", "Same-finger Skips A to B"},
        {PathologyClass::sfb, "e", "d", "thee", "Sfbs E to D"},
        {PathologyClass::geminate, none, "x", none, "Geminates on Q"},
        {PathologyClass::geminate, "l", none, none, "Geminates on L"},
        {PathologyClass::scissor, "c", none, none, "Scissors with Q"},
        {PathologyClass::redirect, "1", ";", none, "Redirects 1 to ;"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(formatPathologyPatternLabel(row.pathology, "q", row.from, row.to, row.trigram), row.label);
    }
    EXPECT_EQ(makePathologyGlossaryCopy(PathologyClass::rollover).title, "Rollovers");
    EXPECT_EQ(makePathologyGlossaryCopy(PathologyClass::unclassified).liveExampleTemplate,
              "{topBigram} drags about {hitsPerMin} a minute and slips {errorRate} of the time.");
    EXPECT_EQ(pathologyChipName(PathologyClass::unclassified), "");
}

TEST(TonePhraseClassifierTest, PhrasesByAccuracy) {
    EXPECT_EQ(TonePhraseClassifier::classify(true, 40), "First pass.");
    const std::vector<std::pair<double, std::string>> cases{
        {95, "Clean session."}, {94.99, "Solid run."}, {85, "Solid run."}, {84.99, "Steady."},
        {70, "Steady."},        {69.99, "Rough patches."}, {std::numeric_limits<double>::quiet_NaN(), "Rough patches."}};
    for (const auto& [accuracy, phrase] : cases) EXPECT_EQ(TonePhraseClassifier::classify(false, accuracy), phrase);
}

}  // namespace
}  // namespace tarnwick
