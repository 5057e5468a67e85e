#include <gtest/gtest.h>

#include <cmath>

#include "drills/DrillRepSeries.hpp"
#include "results/DrillResultCopy.hpp"
#include "results/ResultsDisplayConfig.hpp"
#include "results/TargetAccuracyMeasures.hpp"
#include "results/TrainingResultsFigures.hpp"

namespace tarnwick {
namespace {

TrainingResultsFigures::LastSession lastSession(std::int64_t durationMs, double accuracyPct, double wpm) {
    TrainingResultsFigures::LastSession last;
    last.durationMs = durationMs;
    last.accuracyPct = accuracyPct;
    last.wpm = wpm;
    return last;
}

DrillKeystroke stroke(const char* ch, double t, bool correct = true, const char* typed = nullptr) {
    DrillKeystroke k;
    k.character = ch;
    k.typedCharacter = typed ? typed : ch;
    k.timestamp = t;
    k.correct = correct;
    return k;
}

DrillWordResult wordLasting(double ms, bool clean = true) {
    DrillWordResult w;
    w.word = "th";
    w.keystrokes = {stroke("t", 0), stroke("h", ms / 1000, clean, clean ? nullptr : "g")};
    return w;
}

DrillResult bigramDrill(std::vector<double> durations, int totalWords = 0) {
    DrillResult r;
    r.drillType = DrillType::bigramFlow;
    r.targets = {"th"};
    r.totalWordCount = totalWords;
    for (double d : durations) r.wordResults.push_back(wordLasting(d));
    return r;
}

TEST(DrillRepSeries, BuildErrorsCheckTargetsBeforeWords) {
    DrillResult r = bigramDrill({100});
    const struct {
        std::vector<std::string> targets;
        bool words;
        DrillRepSeries::BuildError error;
    } cases[] = {
        {{"th", "he"}, true, DrillRepSeries::BuildError::missingSingleTarget},
        {{""}, true, DrillRepSeries::BuildError::missingSingleTarget},
        {{}, false, DrillRepSeries::BuildError::missingSingleTarget},
        {{"th"}, false, DrillRepSeries::BuildError::noWords},
    };
    for (const auto& c : cases) {
        DrillResult copy = r;
        copy.targets = c.targets;
        if (!c.words) copy.wordResults.clear();
        const auto built = DrillRepSeries::build(copy);
        ASSERT_TRUE(std::holds_alternative<DrillRepSeries::BuildError>(built));
        EXPECT_EQ(std::get<DrillRepSeries::BuildError>(built), c.error);
    }
}

TEST(DrillRepSeries, HeightsMedianAndPaceFollowTheSetsSpread) {
    auto series = *DrillRepSeries::tryBuild(bigramDrill({100, 200, 300, 400, 500, 600}, 8));
    EXPECT_EQ(series.normalizedBarHeightsPercent, (std::vector<double>{18, 18, 39, 59, 80, 100}));
    EXPECT_EQ(series.totalCount, 8);
    EXPECT_DOUBLE_EQ(*series.paceMs, 350);
    EXPECT_DOUBLE_EQ(*series.medianCleanLineHeightPercent, 49);  // (350-200)/400*82+18 = 48.75

    DrillResult left = bigramDrill({100, 200});
    left.completionReason = DrillCompletionReason::manualExit;
    const auto partial = *DrillRepSeries::tryBuild(left);
    EXPECT_FALSE(partial.medianCleanLineHeightPercent);
    EXPECT_TRUE(partial.paceMs);
    EXPECT_EQ(partial.totalCount, 2);

    const auto one = *DrillRepSeries::tryBuild(bigramDrill({250}));
    EXPECT_EQ(one.normalizedBarHeightsPercent, std::vector<double>{18});
    EXPECT_EQ(one.medianCleanLineHeightPercent, 18);
}

TEST(DrillRepSeries, RepSortsKeystrokesClampsGapsAndNamesTheFirstSlipInTime) {
    DrillWordResult w;
    w.word = "the";
    w.keystrokes = {stroke("e", 0.3), stroke("t", 0.1), stroke("h", 0.2, false, "g")};
    const DrillRep rep = DrillRepSeries::makeRep(3, w);
    EXPECT_DOUBLE_EQ(rep.durationMs, 200);
    EXPECT_FALSE(rep.clean);
    EXPECT_EQ(rep.errorTyped, "g");
    EXPECT_EQ(rep.errorIntended, "h");
    EXPECT_EQ(rep.index, 3);
    EXPECT_DOUBLE_EQ(DrillRepSeries::repDurationMs({stroke("a", 0.1), stroke("b", 0.25), stroke("c", 2.0)}), 1650);
    EXPECT_DOUBLE_EQ(DrillRepSeries::makeRep(0, DrillWordResult{}).durationMs, 0);
    EXPECT_TRUE(DrillRepSeries::makeRep(0, DrillWordResult{}).clean);
}

TEST(DrillResultCopy, LeastRecentlyShownQualifyingVariantWins) {
    DrillResultCopy::Data data;
    data.pair = "TH";
    DrillResultCopy::InMemoryHistory history;
    EXPECT_EQ(DrillResultCopy::headline(ResultVerdict::mastered, data, history).id, "headline.mastered.sweep");
    data.slipCount = 1;
    EXPECT_EQ(DrillResultCopy::headline(ResultVerdict::mastered, data, history).id, "headline.mastered.nailed");

    data.slipCount = 0;
    history.values = {{"headline.mastered.sweep", 5}};
    EXPECT_EQ(DrillResultCopy::headline(ResultVerdict::mastered, data, history).id, "headline.mastered.nailed");
    history.values = {{"headline.mastered.sweep", 9}, {"headline.mastered.nailed", 3},
                      {"headline.mastered.yours", 3}, {"headline.mastered.baseline", 7}};
    EXPECT_EQ(DrillResultCopy::headline(ResultVerdict::mastered, data, history).id, "headline.mastered.nailed");
    history.values["headline.mastered.yours"] = 0;  // a stored 0 is never shown
    EXPECT_EQ(DrillResultCopy::headline(ResultVerdict::mastered, data, history).id, "headline.mastered.yours");
}

TEST(DrillResultCopy, FallbacksAndFilling) {
    DrillResultCopy::Data data;
    data.pair = "TH";
    data.accuracy = 84;
    data.cleanCount = 7;
    data.totalCount = 10;
    data.completedCount = 4;
    DrillResultCopy::InMemoryHistory history;
    const auto notMastered = DrillResultCopy::subcopy(ResultVerdict::notMastered, data, history);
    EXPECT_EQ(notMastered.id, "fallback");
    EXPECT_EQ(notMastered.source, DrillResultCopy::Source::factualFallback);
    EXPECT_EQ(notMastered.text, "TH accuracy was 84%, with 7/10 clean words.");
    EXPECT_EQ(DrillResultCopy::select({}, "{pair} x", data, history).text, "TH x");

    data.slipCount = 1;
    EXPECT_NE(DrillResultCopy::headline(ResultVerdict::shaky, data, history).id, "headline.shaky.reach");
    const auto left = DrillResultCopy::subcopy(ResultVerdict::escapedEarly, data, history);
    EXPECT_EQ(left.text, "4 of 10 words in. Not enough to read TH either way. Pick it back up whenever.");
    EXPECT_EQ(DrillResultCopy::fill("{baselineAccuracy}|{delta}|{nextTarget}", data), "||");
}

TEST(ResultsDisplayConfig, HeroPerDrillKind) {
    const struct {
        DrillType type;
        DrillFormat format;
        std::string target;
        std::string label;
        std::string unit;
        bool next;
    } cases[] = {
        {DrillType::keyFocus, DrillFormat::classic, "t", "T", "%", false},
        {DrillType::keyFocus, DrillFormat::gauntlet, "t", "ACCURACY", "%", true},
        {DrillType::fingerDrill, DrillFormat::classic, "left index", "ACCURACY", "%", true},
        {DrillType::trigramFlow, DrillFormat::classic, "ING", "ing", "%", false},
        {DrillType::bigramFlow, DrillFormat::classic, "th", "T→H", "%", false},
        {DrillType::speedLadder, DrillFormat::speedLadder, "", "CLEAN-SPEED CEILING", "", true},
        {DrillType::slowBurn, DrillFormat::classic, "", "PACE", "", true},
        // A word drill's figure is the drill's accuracy: one word's, or the set's.
        {DrillType::wordReplay, DrillFormat::flashCards, "thing", "THING", "%", false},
        {DrillType::wordReplay, DrillFormat::flashCards, "thing,the", "2 WEAK WORDS", "%", false},
    };
    for (const auto& c : cases) {
        DrillResult r;
        r.drillType = c.type;
        r.exerciseFormat = c.format;
        r.accuracy = 91;
        r.wpm = 55;
        r.drillText = "the thing";
        DrillDiagnosis d;
        d.drillType = c.type;
        d.exerciseFormat = c.format;
        d.target = c.target;
        const auto config = ResultsDisplayConfig::make(r, d, std::nullopt);
        SCOPED_TRACE(c.label);
        EXPECT_EQ(config.heroLabel, c.label);
        EXPECT_EQ(config.heroUnit, c.unit);
        EXPECT_EQ(config.showNextDrill, c.next);
        EXPECT_EQ(config.showGauntletLayout, c.format == DrillFormat::gauntlet);
        EXPECT_EQ(config.headline, "Analyzing your results...");
        const bool overall = c.label == "ACCURACY" || c.type == DrillType::wordReplay;
        EXPECT_DOUBLE_EQ(config.heroValue, c.unit.empty() ? 55 : (overall ? 91 : 100));
        // The change under the hero is the hero's: a key's or pair's own figure
        // against the same figure of the last session, none until it is read.
        auto last = lastSession(0, 80, 40);
        const auto change = TrainingResultsFigures::deltaVsLastSession(r, config, last);
        EXPECT_EQ(change.has_value(), overall || c.unit.empty());
        if (overall || c.unit.empty()) continue;
        last.targetAccuracyPct = 96;
        EXPECT_EQ(TrainingResultsFigures::deltaVsLastSession(r, config, last), config.heroValue - 96);
    }
}

// A stored drill's target figure from its words' first attempts, counted as the
// hero counts keys: with corrections on, a slip was one more key at its letter.
TEST(TrainingResultsFigures, StoredTargetAccuracyFromTheSessionsWords) {
    using TrainingResultsFigures::storedTargetAccuracy;
    const std::vector<DrillWordAttempt> words{{"sxe", "see"}, {"tea", "tea"}, {"Ear", "Ear"}};
    EXPECT_DOUBLE_EQ(*storedTargetAccuracy(words, {"e"}, true), 100.0 * 4 / 5);   // 4 Es, one slipped
    EXPECT_DOUBLE_EQ(*storedTargetAccuracy(words, {"e"}, false), 100.0 * 3 / 4);
    EXPECT_DOUBLE_EQ(*storedTargetAccuracy(words, {"t", "h"}, true), 100.0);
    EXPECT_EQ(storedTargetAccuracy(words, {"q"}, true), std::nullopt) << "no q in the words: nothing measured";
    EXPECT_EQ(storedTargetAccuracy({}, {"e"}, true), std::nullopt);
    EXPECT_DOUBLE_EQ(*storedTargetAccuracy({{"se", "see"}}, {"e"}, true), 100.0 * 2 / 3) << "a short attempt misses the rest";
}

TEST(ResultsDisplayConfig, ALeftDrillReportsHowFarItGot) {
    const struct {
        int completed;
        const char* headline;
        bool partialFigures;
    } cases[] = {
        {4, "Didn't feel right? No worries -- that one doesn't count.", false},
        {7, "Didn't feel right? No worries -- that one doesn't count.", true},
        {8, "Bailed halfway. Here's what we caught before you left.", true},
        {28, "So close! Here's how you were doing.", true},
    };
    for (const auto& c : cases) {
        DrillResult r;
        r.completionReason = DrillCompletionReason::manualExit;
        r.totalWordCount = 40;
        r.wordsCompleted = c.completed;
        r.timeSeconds = 200;
        const auto config = ResultsDisplayConfig::make(r, DrillDiagnosis{}, ResultsCoachingLines{"a", "b", "c"});
        EXPECT_EQ(config.headline, c.headline);
        EXPECT_EQ(config.heroUnit, "/ 40");
        EXPECT_EQ(config.heroValue, c.completed);
        EXPECT_EQ(config.showPartialAccuracy, c.partialFigures);
        EXPECT_EQ(config.insight, "3m 20s spent");
        EXPECT_TRUE(config.skipAsyncLoading);
    }
}

TEST(TrainingResultsFigures, TargetAccuracyCountsOnlyTargetKeys) {
    DrillResult r;
    r.drillText = "the then that";
    EXPECT_EQ(TrainingResultsFigures::computeTargetAccuracy(r, {"th"}), 100);
    r.keyErrors = {{"x", 3, 3}};
    EXPECT_EQ(TrainingResultsFigures::computeTargetAccuracy(r, {"th"}), 100);
    r.keyErrors = {{"T", 2, 5}, {"h", 1, 5}};
    EXPECT_DOUBLE_EQ(TrainingResultsFigures::computeTargetAccuracy(r, {"th"}), 70);
    // Without a keystroke log the clean h's count from the text: 40 of 43 keystrokes slipped.
    r.keyErrors = {{"t", 40, 40}};
    EXPECT_DOUBLE_EQ(TrainingResultsFigures::computeTargetAccuracy(r, {"th"}), (1 - 40.0 / 43) * 100);
    r.keyErrors = {{"t", 40, 40}, {"h", 3, 3}};
    EXPECT_EQ(TrainingResultsFigures::computeTargetAccuracy(r, {"th"}), 0);
}

// A key drill's hero number and its KEY FOCUS card measure the key the same way.
TEST(TrainingResultsFigures, KeyHeroMatchesTheCard) {
    const auto keystrokes = [](const std::string& expected, const std::string& marks) {
        std::vector<DrillKeystroke> log;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const bool wrong = marks[i] == 'x';
            log.push_back(stroke(std::string(1, expected[i]).c_str(), 0.2 * static_cast<double>(i), !wrong,
                                 wrong ? "?" : nullptr));
        }
        return log;
    };
    struct Case {
        const char* name;
        std::string text;
        std::string typed;  // expected keys, retries included
        std::string marks;  // 'x': that keystroke was wrong
        double accuracy;
    } const cases[] = {
        // Four of the five k's slipped once each and were typed again: 21 keystrokes aimed at k.
        {"retried slips", "kkkkk kkkkk kkkkk kkkkk", "kkkkkkkkkkkkkkkkkkkkkkkk", "xxxx", 100.0 * 20 / 24},
        {"one slip", "kick kick kick", "kkkkkkk", "x", 100.0 * 6 / 7},
        {"upper case clean", "Kk Kk", "kkKKkk", "x", 100.0 * 5 / 6},
        {"no slip", "kick", "kk", "", 100},
    };
    for (const auto& c : cases) {
        DrillResult r;
        r.drillType = DrillType::keyFocus;
        r.accuracy = 91;
        r.drillText = c.text;
        r.targets = {"k"};
        r.keystrokeLog = keystrokes(c.typed, c.marks + std::string(c.typed.size(), '.'));
        std::map<std::string, std::pair<int, int>> counts;
        for (const auto& k : r.keystrokeLog) {
            counts[k.character].second += 1;
            if (!k.correct) counts[k.character].first += 1;
        }
        for (const auto& [key, count] : counts) {
            if (count.first > 0) r.keyErrors.push_back({key, count.first, count.second});
        }
        DrillDiagnosis diagnosis;
        diagnosis.drillType = DrillType::keyFocus;
        diagnosis.target = "k";
        const auto config = ResultsDisplayConfig::make(r, diagnosis, ResultsCoachingLines{"a", "b", "c"});
        const auto card = TargetAccuracyMeasures::singleKeyRow(r);
        EXPECT_DOUBLE_EQ(config.heroValue, card.accuracy) << c.name;
        EXPECT_DOUBLE_EQ(card.accuracy, c.accuracy) << c.name;
    }
}

TEST(TrainingResultsFigures, PerWordSpeeds) {
    using TrainingResultsFigures::computePerWordWPMs;
    EXPECT_TRUE(computePerWordWPMs({stroke("a", 0)}).empty());
    const auto one = computePerWordWPMs({stroke("a", 0), stroke("b", 0.5), stroke(" ", 1.2)});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0], 20, 1e-9);
    // A 0.04 s word is skipped; the next word starts after it; two spaces make an empty word.
    const auto skipped = computePerWordWPMs(
        {stroke("a", 0), stroke(" ", 0.04), stroke(" ", 0.5), stroke("b", 1), stroke("c", 60), stroke("d", 600)});
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0], 5);
}

TEST(TrainingResultsFigures, ClockSpeedLineAndDeltaTexts) {
    using namespace TrainingResultsFigures;
    DrillResult r;
    r.gauntletTimeMs = 83456;
    EXPECT_EQ(formatClock(clearTimeMs(r)), "1:23");
    r.gauntletTimeMs.reset();
    r.timeSeconds = 65.9;
    EXPECT_EQ(formatClock(clearTimeMs(r)), "1:05");
    r.timeSeconds = -3;
    EXPECT_EQ(formatClock(clearTimeMs(r)), "0:00");

    const struct {
        std::int64_t now;
        const char* text;
        SpeedChangeTone tone;
    } lines[] = {{41250, "2s faster than last session", SpeedChangeTone::faster},
                 {44850, "Same as last session", SpeedChangeTone::same},
                 {45000, "1s slower than last session", SpeedChangeTone::slower}};
    for (const auto& c : lines) {
        r.gauntletTimeMs = c.now;
        const auto line = speedChangeLine(r, lastSession(43900, 0, 0));
        EXPECT_EQ(line, (SpeedChangeLine{c.text, c.tone}));
    }
    EXPECT_FALSE(speedChangeLine(r, std::nullopt));
    EXPECT_EQ(deltaChipLabel(3.8), "+3 from last");
    EXPECT_EQ(deltaChipLabel(-2.5), "-2 from last");
    EXPECT_EQ(deltaChipLabel(-0.4), "0 from last");
    EXPECT_EQ(deltaAccessibilityLabel(-4.6), "down 4 from last drill");
    EXPECT_EQ(deltaAccessibilityLabel(0), "up 0 from last drill");
}

TEST(TrainingResultsFigures, MoodAndNextTitle) {
    using namespace TrainingResultsFigures;
    DrillResult r;
    r.drillType = DrillType::keyFocus;
    DrillDiagnosis d;
    d.target = "t";
    const auto config = ResultsDisplayConfig::make(r, d, std::nullopt);
    const struct {
        double accuracy;
        ResultsMood mood;
    } moods[] = {{91, ResultsMood::good}, {90, ResultsMood::neutral}, {85, ResultsMood::bad}};
    for (const auto& c : moods) {
        r.accuracy = c.accuracy;
        EXPECT_EQ(resultsMood(r, config, lastSession(0, 88, 0)), c.mood);
    }
    EXPECT_EQ(resultsMood(r, config, std::nullopt), ResultsMood::neutral);

    EXPECT_EQ(nextStepTitle(std::nullopt, false, true), "Back to Dashboard");
    EXPECT_EQ(nextStepTitle(std::nullopt, false, false), "Explore more drills");
    DrillDiagnosis next;
    next.drillType = DrillType::bigramFlow;
    next.target = "th, he";
    EXPECT_EQ(nextStepTitle(next, false, false), "Try th bigrams");
    next.drillType = DrillType::keyFocus;
    next.target = "Q";
    EXPECT_EQ(nextStepTitle(next, false, false), "Drill q next");
    EXPECT_EQ(nextStepTitle(next, true, false), "Next: " + next.targetLabel());
}

TEST(TrainingResultsFigures, RepSeriesLayoutOnlyForSingleTargetFlowDrills) {
    using TrainingResultsFigures::usesRepSeriesLayout;
    DrillResult r = bigramDrill({100, 200});
    EXPECT_TRUE(usesRepSeriesLayout(r));
    r.exerciseFormat = DrillFormat::gauntlet;
    EXPECT_FALSE(usesRepSeriesLayout(r));
    r.exerciseFormat = DrillFormat::classic;
    r.targets = {"th", "he"};
    EXPECT_FALSE(usesRepSeriesLayout(r));
    r.targets = {"t"};
    r.drillType = DrillType::keyFocus;
    EXPECT_FALSE(usesRepSeriesLayout(r));
}

}  // namespace
}  // namespace tarnwick

#include "results/ResultsHistory.hpp"

namespace tarnwick {
namespace {

DrillSession row(const char* targets, double accuracy, double wpm, std::int64_t durationMs = 0,
                 std::optional<std::string> format = std::nullopt) {
    DrillSession s;
    s.targets = targets;
    s.accuracyPct = accuracy;
    s.wpm = wpm;
    s.durationMs = durationMs;
    s.drillFormat = std::move(format);
    return s;
}

TEST(TrainingResultsFigures, SpeedCardRhythmAndChange) {
    const struct {
        std::optional<double> cv;
        const char* label;
    } rhythms[] = {{std::nullopt, "Too Short"}, {0.29, "Steady"}, {0.3, "Moderate"}, {0.5, "Moderate"}, {0.51, "Uneven"}};
    for (const auto& c : rhythms) EXPECT_EQ(TrainingResultsFigures::rhythmStabilityLabel(c.cv), c.label);
    EXPECT_EQ(TrainingResultsFigures::rhythmAccessibilityLabel({42.9, 61.5, 55.0}, 0.4),
              "Typing rhythm: Moderate, 42 to 61 WPM");
    EXPECT_EQ(TrainingResultsFigures::rhythmAccessibilityLabel({42.9, 61.5}, 0.4), std::nullopt);

    const auto last = lastSession(0, 90, 50.0);
    using Change = TrainingResultsFigures::WPMChange;
    EXPECT_EQ(TrainingResultsFigures::wpmChangeText(57.9, last), (Change{"+7", true}));
    EXPECT_EQ(TrainingResultsFigures::wpmChangeText(45.5, last), (Change{"-4", false}));
    EXPECT_EQ(TrainingResultsFigures::wpmChangeText(50.3, last), std::nullopt);
    EXPECT_EQ(TrainingResultsFigures::wpmChangeText(57.9, std::nullopt), std::nullopt);
}

TEST(TrainingResultsFigures, NextDrillPrefersAnotherTypeAndTarget) {
    const auto d = [](DrillType type, const char* target) {
        DrillDiagnosis diagnosis;
        diagnosis.drillType = type;
        diagnosis.target = target;
        return diagnosis;
    };
    const DrillDiagnosis drilled = d(DrillType::bigramFlow, "th");
    const struct {
        const char* name;
        std::vector<DrillDiagnosis> ranked;
        std::optional<std::string> chosen;
    } cases[] = {
        {"another type and target wins over a higher same-type one",
         {d(DrillType::bigramFlow, "he"), d(DrillType::keyFocus, "q")}, "q"},
        {"same type, other target, when nothing else", {d(DrillType::bigramFlow, "TH"), d(DrillType::bigramFlow, "he")},
         "he"},
        {"every candidate on the same target", {d(DrillType::bigramFlow, "th"), d(DrillType::trigramFlow, "TH")},
         std::nullopt},
        {"nothing ranked", {}, std::nullopt},
        // A word drill is keyed on its first word.
        {"word drill keyed on its first word", {d(DrillType::wordReplay, "th, the")}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto next = TrainingResultsFigures::chooseNextDiagnosis(c.ranked, drilled);
        EXPECT_EQ(next ? std::optional<std::string>(next->target) : std::nullopt, c.chosen);
    }
}

TEST(TrainingResultsFigures, NextPlannedTargetAndFooterLabel) {
    const DrillTargetMetadata pair{DrillTargetKind::bigram, "t→h", {"t", "h"}};
    EXPECT_EQ(TrainingResultsFigures::nextPlannedStepIndex({"th", "q"}, pair), 1u);
    EXPECT_EQ(TrainingResultsFigures::nextPlannedStepIndex({"TH", "Th"}, pair), std::nullopt);
    EXPECT_EQ(TrainingResultsFigures::nextPlannedStepIndex({}, pair), std::nullopt);
    // Only the drilled side loses its arrow.
    EXPECT_EQ(TrainingResultsFigures::nextPlannedStepIndex({"t→h"}, pair), 0u);

    // The everyday 14-day accuracy, rounded; nothing claimed without occurrences.
    EXPECT_EQ(TrainingResultsFigures::nextAccuracyPercent(40, 0.125), 88);
    EXPECT_EQ(TrainingResultsFigures::nextAccuracyPercent(40, 0.0), 100);
    EXPECT_EQ(TrainingResultsFigures::nextAccuracyPercent(0, 0.0), std::nullopt);
    EXPECT_EQ(TrainingResultsFigures::nextAccuracyPercent(40, std::nan("")), std::nullopt);
    EXPECT_EQ(TrainingResultsFigures::nextUpLabel(std::nullopt, 88), "next up: training queue");
    EXPECT_EQ(TrainingResultsFigures::nextUpLabel("q", std::nullopt), "next up q");
    EXPECT_EQ(TrainingResultsFigures::nextUpLabel("q", 88), "next up q · weakest pair (88%)");
}

TEST(ResultsHistory, ARunIsNeverComparedWithItself) {
    DrillResult r;
    r.accuracy = 92;
    r.wpm = 40;
    DrillDiagnosis d;
    d.target = "e";
    // First run: only its own row, so no last session and no personal best.
    EXPECT_FALSE(ResultsHistory::selectLastSession({row("e", 92, 40)}, r, d));
    EXPECT_FALSE(ResultsHistory::computeIsPB({row("e", 92, 40)}, r, d, true));
    // The newest differing row of the same target wins; another target's drill is never "last".
    const std::vector<DrillSession> rows{row("e", 92, 40), row("t", 80, 35), row("e", 88, 45), row("e", 92, 41)};
    EXPECT_EQ(ResultsHistory::selectLastSession(rows, r, d)->wpm, 45);
    EXPECT_FALSE(ResultsHistory::selectLastSession({row("e", 92, 40), row("n", 80, 35)}, r, d));
    EXPECT_FALSE(ResultsHistory::computeIsPB(rows, r, d, true)) << "a tie is no personal best";
    r.accuracy = 92.5;
    EXPECT_TRUE(ResultsHistory::computeIsPB(rows, r, d, true));
    EXPECT_FALSE(ResultsHistory::computeIsPB(rows, r, d, false));

    r.exerciseFormat = DrillFormat::gauntlet;
    r.accuracy = 92;
    r.gauntletTimeMs = 41250;
    const std::vector<DrillSession> runs{row("e", 92, 0, 41255, "gauntlet"), row("t", 80, 0, 1000, "gauntlet"),
                                         row("e", 90, 0, 43900, "gauntlet")};
    EXPECT_EQ(ResultsHistory::selectLastSession(runs, r, d)->durationMs, 43900);
    EXPECT_FALSE(ResultsHistory::selectLastSession({runs[0]}, r, d));
}

// A gauntlet is compared with gauntlets only, a classic drill with classic ones
// (a row stored without a format is classic), for the change line and the best.
TEST(ResultsHistory, AGauntletAndAClassicDrillAreNeverCompared) {
    DrillDiagnosis d;
    d.target = "e";
    DrillResult classic;
    classic.accuracy = 95;
    classic.wpm = 40;
    classic.timeSeconds = 30;
    DrillResult gauntlet = classic;
    gauntlet.exerciseFormat = DrillFormat::gauntlet;
    gauntlet.gauntletTimeMs = 30000;
    const std::vector<DrillSession> rows{row("e", 95, 40, 30000, "gauntlet"), row("e", 80, 30, 13000, "classic"),
                                         row("e", 70, 20, 12000), row("e", 90, 35, 31000, "gauntlet")};
    EXPECT_EQ(ResultsHistory::selectLastSession(rows, gauntlet, d)->durationMs, 31000);
    EXPECT_EQ(ResultsHistory::selectLastSession(rows, classic, d)->durationMs, 13000);
    EXPECT_FALSE(ResultsHistory::selectLastSession({rows[0], rows[1]}, gauntlet, d));
    EXPECT_FALSE(TrainingResultsFigures::speedChangeLine(gauntlet, std::nullopt));
    // The classic run beats both classic rows, not the gauntlet's 95.
    EXPECT_TRUE(ResultsHistory::computeIsPB({row("e", 95, 40, 0, "classic"), rows[0], rows[1], rows[2]}, classic, d,
                                            true));
}

}  // namespace
}  // namespace tarnwick

#include "app/DrillCopyHistory.hpp"

namespace tarnwick {
namespace {

TEST(DrillCopyHistory, MirrorsStoredStampsAndWritesNewOnesThrough) {
    DrillCopyHistory history;
    std::vector<std::pair<std::string, std::int64_t>> written;
    history.setStore([&](const std::string& key, std::int64_t stamp) { written.emplace_back(key, stamp); });
    history.markShown("headline.mastered.sweep", 200);
    history.load({{"drillcopy.headline.mastered.sweep", 100}, {"drillcopy.sub.mastered.clean", 0},
                  {"drillcopy.headline.mastered.nailed", 50}, {"other.key", 7}});
    EXPECT_EQ(history.lastShown("headline.mastered.sweep"), 200) << "a stamp of this run beats the stored one";
    EXPECT_EQ(history.lastShown("headline.mastered.nailed"), 50);
    EXPECT_FALSE(history.lastShown("sub.mastered.clean")) << "a stored 0 is never shown";
    EXPECT_FALSE(history.lastShown("key"));
    EXPECT_EQ(written, (std::vector<std::pair<std::string, std::int64_t>>{{"drillcopy.headline.mastered.sweep", 200}}));
}

TEST(ResultsHistory, TargetProgressReadsKeysAndWordsAndTakesLongerTargetsFromTheRows) {
    DrillResult r;
    r.drillType = DrillType::keyFocus;
    DrillDiagnosis d;
    d.drillType = DrillType::keyFocus;
    d.target = "E, th, R";
    auto request = ResultsHistory::targetProgressRequest(r, d);
    EXPECT_EQ(request.keys, (std::vector<std::string>{"e", "r"}));
    EXPECT_TRUE(request.words.empty());
    // Oldest against newest matching row, letter case ignored; one row gives nothing.
    const std::vector<DrillSession> rows{row("TH", 91, 40), row("e", 50, 30), row("th", 85, 38), row("th", 70, 35)};
    EXPECT_EQ(ResultsHistory::multiCharacterProgress(rows, d),
              (ResultsHistory::ProgressMap{{"th", ResultsHistory::Progress{70, 91}}}));
    EXPECT_TRUE(ResultsHistory::multiCharacterProgress({row("th", 70, 35)}, d).empty());

    r.drillType = DrillType::wordReplay;
    r.wordAccuracies = std::map<std::string, double>{{"Their", 80}, {"the", 100}};
    d.drillType = DrillType::wordReplay;
    d.target = "Their, the";
    request = ResultsHistory::targetProgressRequest(r, d);
    EXPECT_TRUE(request.keys.empty());
    EXPECT_EQ(request.words, (std::vector<std::string>{"Their", "the"})) << "words as stored";
    for (auto type : {DrillType::slowBurn, DrillType::rhythmBuilder, DrillType::onboarding}) {
        r.drillType = type;
        request = ResultsHistory::targetProgressRequest(r, d);
        EXPECT_TRUE(request.keys.empty() && request.words.empty());
    }
}

}  // namespace
}  // namespace tarnwick
