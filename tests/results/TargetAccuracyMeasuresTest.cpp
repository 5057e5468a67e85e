#include <gtest/gtest.h>

#include "drills/BuiltInDrillTexts.hpp"
#include "results/TargetAccuracyMeasures.hpp"

using namespace tarnwick;
namespace M = tarnwick::TargetAccuracyMeasures;

namespace {

// One keystroke per character of `expected`; an 'x' in `marks` makes that one wrong.
std::vector<DrillKeystroke> typed(const std::string& expected, const std::string& marks = {}, double step = 0.2) {
    std::vector<DrillKeystroke> log;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const bool wrong = i < marks.size() && marks[i] == 'x';
        log.push_back({std::string(1, expected[i]), wrong ? "?" : std::string(1, expected[i]), static_cast<int>(i),
                       step * static_cast<double>(i), !wrong, std::nullopt});
    }
    return log;
}

DrillDiagnosis diagnosisOf(DrillType type, std::string target, double baseline = 0) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = type;
    diagnosis.target = std::move(target);
    diagnosis.baselineAccuracy = baseline;
    return diagnosis;
}

}  // namespace

TEST(TargetAccuracyMeasures, KeyAccuracyFromErrorsThenWordsThenOverall) {
    DrillResult result;
    result.accuracy = 91;
    result.keyErrors = {{"a", 1, 4}, {"z", 2, 0}, {"A", 1, 6}, {"k", 1, 4}};
    result.keystrokeLog = typed("mKK");
    result.wordAccuracies = std::map<std::string, double>{{"Q", 70}};
    struct Case {
        std::string key;
        M::KeyAccuracy expected;
    } const cases[] = {
        {"A", {80, 2}},   // both cases' entries
        {"z", {100, 2}},  // no total: full accuracy, errors kept
        {"K", {100.0 * 5 / 6, 1}},  // the clean upper-case keystrokes of the log join the entry
        {"m", {100, 0}},  // typed and never wrong
        {"Q", {70, 0}},   // not typed: word accuracy, exact case
        {"q", {91, 0}},   // no case folding for words: overall
        {"p", {91, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(M::keyDrillAccuracy(result, c.key), c.expected) << c.key;
    result.wordAccuracies = std::map<std::string, double>{};
    EXPECT_EQ(M::keyDrillAccuracy(result, "Q"), (M::KeyAccuracy{91, 0}));
}

TEST(TargetAccuracyMeasures, PairCountsAttemptsAndSlowestArrival) {
    DrillResult result;
    result.keystrokeLog = typed("thaTHth", "xx.....");
    EXPECT_EQ(M::pairCounts(result, "t", "h"), (M::PairCount{2, 3}));
    EXPECT_EQ(M::pairCounts(result, "H", "T"), (M::PairCount{1, 1}));
    EXPECT_EQ(M::keyAttempts(result, "T"), 3);

    DrillResult one;
    one.keystrokeLog = typed("t");
    EXPECT_EQ(M::pairCounts(one, "t", "t"), (M::PairCount{}));
    EXPECT_EQ(M::slowestArrivalMs(one, "t"), std::nullopt);

    // Gaps before "e": 0.3 (kept), 2.5 (too long), 0.05 (too short); "E" counts as "e".
    DrillResult timed;
    timed.keystrokeLog = typed("aebeceE");
    const double times[] = {0, 0.3, 0.4, 2.9, 3.0, 3.05, 3.16};
    for (std::size_t i = 0; i < timed.keystrokeLog.size(); ++i) timed.keystrokeLog[i].timestamp = times[i];
    EXPECT_EQ(M::slowestArrivalMs(timed, "e"), 300);
    timed.keystrokeLog[1].timestamp = 0.15;  // nothing above 0.15 s left
    EXPECT_EQ(M::slowestArrivalMs(timed, "e"), std::nullopt);
}

TEST(TargetAccuracyMeasures, TargetPairsByDrillKind) {
    struct Case {
        DrillType type;
        std::string target;
        std::vector<LetterPair> expected;
    } const cases[] = {
        {DrillType::bigramFlow, "th", {{"t", "h"}}},
        {DrillType::bigramFlow, "t", {}},
        {DrillType::trigramFlow, "th", {}},
        {DrillType::trigramFlow, "the", {{"t", "h"}, {"h", "e"}}},
        {DrillType::trigramFlow, "thing", {{"t", "h"}, {"h", "i"}}},
        {DrillType::fingerReach, "k→o", {{"k", "o"}}},
        {DrillType::fingerReach, "7y", {{"j", "y"}}},  // home key of y's finger to y
        {DrillType::fingerReach, "7", {}},
        {DrillType::contrast, "th/ht/ei", {{"t", "h"}, {"h", "t"}, {"e", "i"}}},
        {DrillType::keyFocus, "th", {}},
    };
    for (const auto& c : cases) {
        DrillResult result;
        result.drillType = c.type;
        EXPECT_EQ(M::targetPairs(result, diagnosisOf(c.type, c.target)), c.expected) << c.target;
    }
}

TEST(TargetAccuracyMeasures, PairDrillAccuracySumsThePairs) {
    DrillResult result;
    result.drillType = DrillType::trigramFlow;
    result.keystrokeLog = typed("the the", "..x....");
    // t→h: 2 clean of 2; h→e: 1 clean of 2.
    EXPECT_DOUBLE_EQ(*M::pairDrillAccuracy(result, diagnosisOf(DrillType::trigramFlow, "the")), 75);
    EXPECT_EQ(M::pairDrillAccuracy(result, diagnosisOf(DrillType::trigramFlow, "qzx")), std::nullopt);
    result.drillType = DrillType::fingerReach;
    EXPECT_EQ(M::pairDrillAccuracy(result, diagnosisOf(DrillType::fingerReach, "7")), std::nullopt);
    result.drillType = DrillType::keyFocus;
    EXPECT_EQ(M::pairDrillAccuracy(result, diagnosisOf(DrillType::keyFocus, "th")), std::nullopt);
}

// Whether a text holds what the drill trains: the K→Q drill given the
// built-in th passage does not.
TEST(TargetAccuracyMeasures, WhetherATextHoldsTheTarget) {
    struct Case {
        DrillType type;
        const char* target;
        std::string_view text;
        bool shows;
    };
    const Case cases[] = {
        {DrillType::bigramFlow, "k→q", bigramThPassage, false},
        {DrillType::bigramFlow, "k→q", "Iraqi? no: KQ and kq", true},
        {DrillType::bigramFlow, "k→q", "k q", false},          // not side by side
        {DrillType::trigramFlow, "the", "this", true},              // one of its pairs
        {DrillType::trigramFlow, "qzx", "the", false},
        {DrillType::contrast, "ie/ei", "their", true},
        {DrillType::contrast, "ie/ei", "abc", false},
        {DrillType::fingerReach, "a→q", "quad", true},         // both letters of the reach
        {DrillType::fingerReach, "a→q", "road", false},
        {DrillType::keyFocus, "k", letterLPassage, false},
        {DrillType::keyFocus, "é", "cafe", true},                   // diacritics ignored
        {DrillType::wordReplay, "their, there", "their", true},
        {DrillType::wordReplay, "their", everydayProsePassage, false},
        {DrillType::wordReplay, "practice", everydayProsePassage, true},  // a label, not a word to find
        {DrillType::slowBurn, "k", "abc", true},
        {DrillType::speedLadder, "k", "abc", true},
        {DrillType::codeDrill, "js", "abc", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(M::showsTarget(c.text, diagnosisOf(c.type, c.target)), c.shows) << c.target << " in " << c.text;
    }
    // A drill left early went through the text up to its furthest key only.
    DrillResult left;
    left.drillType = DrillType::bigramFlow;
    left.completionReason = DrillCompletionReason::manualExit;
    left.drillText = "the kq";
    left.keystrokeLog = typed("the");
    EXPECT_EQ(M::typedCharacters(left), "the");
    EXPECT_FALSE(M::targetTyped(left, diagnosisOf(DrillType::bigramFlow, "k→q")));
    left.completionReason = DrillCompletionReason::textExhausted;
    EXPECT_TRUE(M::targetTyped(left, diagnosisOf(DrillType::bigramFlow, "k→q")));
}

TEST(TargetAccuracyMeasures, BreakdownRows) {
    DrillResult keys;
    keys.accuracy = 90;
    keys.targets = {"a", "b", "c", "d", "e", "f"};
    keys.keyErrors = {{"a", 1, 10}, {"b", 1, 10}, {"c", 3, 10}, {"e", 9, 10}, {"f", 9, 10}};
    std::vector<std::string> order;
    for (const auto& row : M::multiKeyRows(keys)) order.push_back(row.key);
    // Only the first four; c lowest; a, b and d tie at 90 and keep target order; e and f never count.
    EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b", "d"}));
    keys.targets = {"b", "a"};
    EXPECT_EQ(M::multiKeyRows(keys).size(), 2u);
    EXPECT_EQ(M::multiKeyRows(keys)[0].key, "b");

    DrillResult contrast;
    contrast.drillType = DrillType::contrast;
    contrast.accuracy = 88;
    contrast.keystrokeLog = typed("th th", ".x...");
    const auto pairs = M::pairRows(contrast, diagnosisOf(DrillType::contrast, "th/ei/ou"));
    // A pair that never occurred is not measured, whatever the drill's own accuracy.
    EXPECT_EQ(pairs, (std::vector<M::PairRow>{{"T→H", 50, 2}, {"E→I", 0, 0}}));

    DrillResult words;
    words.wordAccuracies = std::map<std::string, double>{{"e", 99}, {"d", 60}, {"c", 80}, {"b", 80}, {"a", 95}};
    EXPECT_EQ(M::wordRows(words), (std::vector<M::WordRow>{{"d", 60}, {"b", 80}, {"c", 80}}));
    words.wordAccuracies.reset();
    EXPECT_TRUE(M::wordRows(words).empty());

    EXPECT_EQ(M::accuracyTone(95), M::AccuracyTone::teal);
    EXPECT_EQ(M::accuracyTone(94.99), M::AccuracyTone::amber);
    EXPECT_EQ(M::accuracyTone(80), M::AccuracyTone::amber);
    EXPECT_EQ(M::accuracyTone(79.9), M::AccuracyTone::orange);
    EXPECT_EQ(M::percentText(87.9), "87%");
}

TEST(TargetAccuracyMeasures, SpeedSections) {
    EXPECT_EQ(M::speedCapLine(90.0), (M::SpeedCapLine{true, "Stayed under 90 WPM"}));
    EXPECT_EQ(M::speedCapLine(90.4), (M::SpeedCapLine{false, "Went over 90 WPM (peak: 90)"}));
    EXPECT_EQ(M::speedLadderGaugeRange(10), (M::GaugeRange{6, 30}));
    EXPECT_EQ(M::speedLadderGaugeRange(60), (M::GaugeRange{36, 90}));
    EXPECT_EQ(M::speedLadderGaugeRange(40), (M::GaugeRange{24, 60}));
    DrillResult ladder;
    ladder.totalWordCount = 40;
    EXPECT_EQ(M::speedLadderWordsText(ladder), "0/40 words");
    ladder.wordsCompleted = 12;
    EXPECT_EQ(M::speedLadderWordsText(ladder), "12/40 words");
}

TEST(TargetAccuracyMeasures, CardSectionAndTitle) {
    DrillResult result;
    using S = M::AccuracySection;
    struct Case {
        DrillType type;
        std::size_t targets;
        S expected;
    } const cases[] = {
        {DrillType::keyFocus, 1, S::singleKey},     {DrillType::codeDrill, 2, S::keyList},
        {DrillType::fingerDrill, 0, S::singleKey},  {DrillType::contrast, 1, S::pairs},
        {DrillType::wordReplay, 3, S::words},       {DrillType::slowBurn, 1, S::speedCap},
        {DrillType::rhythmBuilder, 1, S::rhythmAverage}, {DrillType::speedLadder, 1, S::speedLadder},
        {DrillType::onboarding, 0, S::startingSpeed},
    };
    for (const auto& c : cases) {
        result.drillType = c.type;
        result.targets.assign(c.targets, "k");
        EXPECT_EQ(M::accuracySection(result, true, true), c.expected) << static_cast<int>(c.type);
    }
    EXPECT_EQ(M::accuracySection(result, false, true), S::partial);
    EXPECT_EQ(M::accuracySection(result, false, false), S::notEnoughData);
    EXPECT_EQ(M::accuracyCardTitle(true), "KEY FOCUS");
    EXPECT_EQ(M::accuracyCardTitle(false), "ACCURACY");
}

TEST(TargetAccuracyMeasures, TransferAndWeeklyLines) {
    DrillResult result;
    result.accuracy = 87.9;

    result.drillType = DrillType::speedLadder;
    result.keyErrors = {{"e", 1, 4}};
    EXPECT_EQ(M::transferLine(result, diagnosisOf(DrillType::speedLadder, "e", 72.5)), "e key: 72% real → 75% drill");
    EXPECT_EQ(M::transferLine(result, diagnosisOf(DrillType::speedLadder, "e", 0)), std::nullopt);
    for (DrillType type : {DrillType::slowBurn, DrillType::rhythmBuilder, DrillType::onboarding}) {
        result.drillType = type;
        EXPECT_EQ(M::transferLine(result, diagnosisOf(type, "e", 80)), std::nullopt);
    }

    result.drillType = DrillType::wordReplay;
    result.drillText = "their there their";
    const auto word = diagnosisOf(DrillType::wordReplay, "their", 60);
    EXPECT_EQ(M::transferLine(result, word), "\"their\": 60% real → 87% drill");
    result.wordAccuracies = std::map<std::string, double>{{"their", 93.2}};
    EXPECT_EQ(M::transferLine(result, word), "\"their\": 60% real → 93% drill");
    // Several words carry their mean real accuracy: the drill figure is their mean as well, not the first word's.
    result.wordAccuracies = std::map<std::string, double>{{"their", 100}, {"there", 80}, {"other", 10}};
    EXPECT_EQ(M::transferLine(result, diagnosisOf(DrillType::wordReplay, "their,there", 50)),
              "2 weak words: 50% real → 90% drill");
    result.wordAccuracies = std::map<std::string, double>{{"their", 93.2}};

    result.drillType = DrillType::bigramFlow;
    result.drillText = "abc";
    result.keystrokeLog = typed("abc");
    // The pair never occurred: the drill says nothing about it.
    const auto pair = diagnosisOf(DrillType::bigramFlow, "th", 70);
    EXPECT_EQ(M::transferLine(result, pair), std::nullopt);
    result.drillText = "the";
    result.keystrokeLog = typed("the");
    EXPECT_EQ(M::transferLine(result, pair), pair.targetLabel() + ": 70% real → 100% drill");

    // A planned step's baseline is the learner's mastery of the key, not its accuracy: no "real" figure.
    result.drillType = DrillType::keyFocus;
    result.drillText = "nine";
    result.keyErrors = {{"n", 0, 2}};
    auto planned = diagnosisOf(DrillType::keyFocus, "n", 45);
    EXPECT_EQ(M::transferLine(result, planned), "n key: 45% real → 100% drill");
    planned.baselineMeasure = BaselineMeasure::mastery;
    EXPECT_EQ(M::realAccuracy(planned), std::nullopt);
    EXPECT_EQ(M::transferLine(result, planned), std::nullopt);
    auto panel = M::keyProgressPanel("n", 100, M::realAccuracy(planned), std::nullopt);
    EXPECT_EQ(panel.realLegend, std::nullopt);
    EXPECT_EQ(panel.realShare, std::nullopt);
    planned.baselineMeasure = BaselineMeasure::none;
    EXPECT_EQ(M::transferLine(result, planned), std::nullopt);

    EXPECT_EQ(M::weeklyDeltaLine(word, std::nullopt), std::nullopt);
    EXPECT_EQ(M::weeklyDeltaLine(word, M::WeeklyDelta{80.6, 87.9}), "\"their\": 80% → 87% this week");
    // A set's history is read for its first word: the line names that word, never the set.
    const auto set = diagnosisOf(DrillType::wordReplay, "their, because, which", 60);
    EXPECT_EQ(M::weeklyDeltaLine(set, M::WeeklyDelta{100, 50}), "\"their\": 100% → 50% this week");
    EXPECT_EQ(M::weeklyDeltaLine(diagnosisOf(DrillType::keyFocus, "e"), M::WeeklyDelta{80, 88}),
              "e key: 80% → 88% this week");
}

TEST(TargetAccuracyMeasures, ProgressPanels) {
    using Tone = M::ProgressDeltaTone;
    using P = ResultsHistory::Progress;
    // A key without progress: first drill, real typing from the baseline.
    auto panel = M::keyProgressPanel("A", 84.9, 72.4, ResultsHistory::ProgressMap{});
    EXPECT_EQ(panel.target, "a");
    EXPECT_EQ(panel.deltaText, "First drill!");
    EXPECT_EQ(panel.deltaTone, Tone::firstDrill);
    EXPECT_FALSE(panel.progressLine);
    EXPECT_EQ(panel.drillTone, M::AccuracyTone::orange) << "the panel's steps are 95 and 85";
    EXPECT_EQ(panel.drillLegend, "drill 84%");
    EXPECT_EQ(panel.realLegend, "real 72%");
    EXPECT_EQ(M::keyHoverId("A"), "baseline.hover.a");
    EXPECT_EQ(M::wordHoverId("Their"), "word.hover.Their");

    const struct {
        P progress;
        const char* delta;
        Tone tone;
        const char* line;
    } changes[] = {{{80.0, 87.5}, "+8 pts", Tone::gained, "real 80% → 87%"},
                   {{90.4, 90.0}, "0 pts", Tone::unchanged, "real 90% → 90%"},
                   {{90.0, 87.5}, "-3 pts", Tone::lost, "real 90% → 87%"}};
    for (const auto& c : changes) {
        panel = M::keyProgressPanel("e", 95, 60, ResultsHistory::ProgressMap{{"e", c.progress}});
        EXPECT_EQ(panel.deltaText, c.delta);
        EXPECT_EQ(panel.deltaTone, c.tone);
        EXPECT_EQ(panel.progressLine, c.line);
        EXPECT_EQ(panel.drillTone, M::AccuracyTone::teal);
    }

    // Out-of-range values are held to 0...100.
    panel = M::keyProgressPanel("e", 85, 130, std::nullopt);
    EXPECT_EQ(panel.realShare, 1.0);
    EXPECT_EQ(panel.realLegend, "real 100%");
    EXPECT_EQ(panel.drillTone, M::AccuracyTone::amber);
    panel = M::keyProgressPanel("e", -5, -3, std::nullopt);
    EXPECT_EQ(panel.realShare, 0.0);
    EXPECT_EQ(panel.drillShare, 0.0);

    // A word: progress under the word exactly; real typing is its current accuracy, else absent.
    panel = M::wordProgressPanel("Their", 90, ResultsHistory::ProgressMap{{"their", P{50, 60}}});
    EXPECT_EQ(panel.deltaText, "First drill!");
    EXPECT_FALSE(panel.realShare);
    EXPECT_FALSE(panel.realLegend);
    panel = M::wordProgressPanel("Their", 90, ResultsHistory::ProgressMap{{"Their", P{50, 60}}});
    EXPECT_EQ(panel.realLegend, "real 60%");
    EXPECT_EQ(panel.deltaText, "+10 pts");
}
