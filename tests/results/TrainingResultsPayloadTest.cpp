#include <gtest/gtest.h>

#include "drills/BuiltInDrillTexts.hpp"
#include "drills/DrillEngine.hpp"
#include "results/ResultsDisplayConfig.hpp"
#include "results/TargetAccuracyMeasures.hpp"
#include "results/TrainingResultsFigures.hpp"
#include "results/TrainingResultsPayload.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

DrillKeystroke payloadStroke(const char* ch, double t, bool correct = true, const char* typed = nullptr) {
    DrillKeystroke k;
    k.character = ch;
    k.typedCharacter = typed ? typed : ch;
    k.timestamp = t;
    k.correct = correct;
    return k;
}

// A th bigram drill of `words` words, `slipped` of them with t typed as r.
DrillResult thDrill(int words, int slipped, int total = 0) {
    DrillResult r;
    r.drillType = DrillType::bigramFlow;
    r.targets = {"th"};
    r.totalWordCount = total ? total : words;
    for (int i = 0; i < words; ++i) {
        DrillWordResult w;
        w.word = "the";
        const bool slip = i < slipped;
        w.keystrokes = {payloadStroke("t", i, !slip, slip ? "r" : nullptr), payloadStroke("h", i + 0.2), payloadStroke("e", i + 0.3)};
        r.wordResults.push_back(w);
        r.drillText += "the ";
    }
    if (slipped) r.keyErrors = {{"t", slipped, words}};
    return r;
}

DrillDiagnosis thDiagnosis() {
    DrillDiagnosis d;
    d.drillType = DrillType::bigramFlow;
    d.target = "th";
    return d;
}

PreDrillSnapshot snapshotOf(std::optional<double> mastery, const char* campaign = nullptr, int occurrences = 40) {
    PreDrillSnapshot s;
    if (mastery) s.masteryScore = {static_cast<int>(*mastery), false, false};
    const std::string state = campaign ? campaign : "";
    s.campaignState = state == "graduated" ? CampaignState::graduated(3, 2) : CampaignState::suppressed();
    s.targetOccurrences14d = occurrences;
    return s;
}

TEST(TrainingResultsPayload, VerdictRules) {
    const SlipClassifier::Result oneSlip{SlipClassifier::Pattern::single, 1, {0}, std::nullopt, std::nullopt};
    const SlipClassifier::Result twoSlips{SlipClassifier::Pattern::mixed, 2, {0, 1}, std::nullopt, std::nullopt};
    DrillResult finished;
    DrillResult left;
    left.completionReason = DrillCompletionReason::manualExit;
    DrillResult timedOut;
    timedOut.completionReason = DrillCompletionReason::timerElapsed;
    const auto fewer = DrillRepSeries::tryBuild(thDrill(3, 0, 10));
    const struct {
        const char* name;
        const DrillResult& result;
        std::optional<DrillRepSeries> series;
        PreDrillSnapshot snapshot;
        int accuracy;
        std::optional<SlipClassifier::Result> slip;
        ResultVerdict verdict;
    } cases[] = {
        {"manual exit", left, std::nullopt, snapshotOf(95, "graduated"), 100, std::nullopt,
         ResultVerdict::escapedEarly},
        {"fewer reps, timed out", timedOut, fewer, snapshotOf(95, "graduated"), 100, std::nullopt,
         ResultVerdict::escapedEarly},
        {"fewer reps, text ran out", finished, fewer, snapshotOf(95, "graduated"), 100, std::nullopt,
         ResultVerdict::mastered},
        {"sparse", finished, std::nullopt, snapshotOf(std::nullopt, "graduated"), 100, std::nullopt,
         ResultVerdict::firstLook},
        {"90, one slip", finished, std::nullopt, snapshotOf(80, "graduated"), 90, oneSlip, ResultVerdict::mastered},
        {"90, two slips", finished, std::nullopt, snapshotOf(80, "graduated"), 90, twoSlips,
         ResultVerdict::notMastered},
        {"90, not graduated", finished, std::nullopt, snapshotOf(80, "active"), 90, std::nullopt,
         ResultVerdict::notMastered},
        {"89", finished, std::nullopt, snapshotOf(80, "graduated"), 89, std::nullopt, ResultVerdict::shaky},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrainingResultsPayload::verdictOf(c.result, c.series, c.snapshot, c.accuracy, c.slip), c.verdict);
    }
}

// The chip and the copy compare the drill's accuracy on the pair with an
// accuracy: the one its header showed, else the everyday 14-day one; never
// with the mastery score.
TEST(TrainingResultsPayload, DeltaChipComparesAccuracyWithAccuracy) {
    DrillResult r = thDrill(10, 1);  // target accuracy (1 - 1/20) = 95
    r.completionReason = DrillCompletionReason::textExhausted;
    DrillResultCopy::InMemoryHistory history;
    const auto everyday = [](int mastery, int occurrences, std::optional<double> accuracy) {
        auto snapshot = snapshotOf(mastery, nullptr, occurrences);
        snapshot.everydayAccuracy14d = accuracy;
        return snapshot;
    };
    const struct {
        const char* name;
        PreDrillSnapshot snapshot;
        BaselineMeasure measure;
        double headerFigure;
        std::optional<DrillDeltaChip> chip;
    } cases[] = {
        {"sparse", snapshotOf(std::nullopt), BaselineMeasure::accuracy, 80, DrillDeltaChip{DrillDeltaChip::Kind::evidenceTag, "first read"}},
        {"too few everyday pairs", everyday(60, 29, 80.0), BaselineMeasure::accuracy, 80,
         DrillDeltaChip{DrillDeltaChip::Kind::evidenceTag, "not enough everyday T→H yet"}},
        {"the header's accuracy", everyday(60, 30, 70.0), BaselineMeasure::accuracy, 89.6,
         DrillDeltaChip{DrillDeltaChip::Kind::delta, "▲ +6"}},
        {"a mastery header: the everyday accuracy", everyday(60, 30, 83.4), BaselineMeasure::mastery, 60,
         DrillDeltaChip{DrillDeltaChip::Kind::delta, "▲ +12"}},
        {"no gain", everyday(60, 30, 70.0), BaselineMeasure::accuracy, 95, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto diagnosis = thDiagnosis();
        diagnosis.baselineMeasure = c.measure;
        diagnosis.baselineAccuracy = c.headerFigure;
        const auto payload = TrainingResultsPayload::make(r, diagnosis, c.snapshot, history);
        EXPECT_EQ(payload.deltaChip, c.chip);
        if (c.chip && c.chip->kind == DrillDeltaChip::Kind::delta) {
            // The copy names the same gain, or the baseline it came from.
            const std::string gain = c.chip->text.substr(c.chip->text.find('+') + 1);
            const std::string baseline = std::to_string(95 - std::stoi(gain));
            const std::string& copy = payload.subcopy.text;
            EXPECT_TRUE(copy.find(" " + gain + " points") != std::string::npos ||
                        copy.find("from " + baseline + "%") != std::string::npos)
                << copy;
        }
    }
}

TEST(TrainingResultsPayload, FirstRunOfATwoSlipBigramDrill) {
    DrillResultCopy::InMemoryHistory history;
    const auto payload = TrainingResultsPayload::make(thDrill(10, 2), thDiagnosis(), PreDrillSnapshot{}, history);
    EXPECT_EQ(payload.verdict, ResultVerdict::firstLook);
    ASSERT_TRUE(payload.series && payload.slip && payload.rhythm);
    EXPECT_EQ(payload.slip->pattern, SlipClassifier::Pattern::clusteredSameSignature);
    EXPECT_EQ(SlipClassifier::summary(*payload.slip), "2 slips repeated t to r");
    EXPECT_EQ(payload.rhythm->kind, RhythmClassifier::Kind::factualFallback);
    EXPECT_EQ(payload.rhythm->cleanCount, 8);
    EXPECT_EQ(payload.headline.text, "First look at T→H.");
    EXPECT_EQ(payload.subcopy.id, "sub.firstLook.history");

    // A two-target drill has no series, slip or rhythm.
    DrillResult two = thDrill(10, 0);
    two.targets = {"th", "he"};
    const auto none = TrainingResultsPayload::make(two, thDiagnosis(), snapshotOf(80, "graduated"), history);
    EXPECT_FALSE(none.series || none.slip || none.rhythm);
    EXPECT_EQ(none.verdict, ResultVerdict::mastered);
}

// `text` typed without a mistake, through the drill engine, to its end.
DrillResult typedCleanly(const DrillDiagnosis& diagnosis, std::string_view text) {
    double clock = 0;
    DrillEngine engine(diagnosis, true, [&clock] { return clock; });
    engine.loadFullText(text);
    engine.start();
    for (const auto& character : text::characters(text)) {
        clock += 0.15;
        engine.handleDrillKeyEvent({0, character});
    }
    return engine.finish(DrillCompletionReason::textExhausted, std::string(text));
}

// The numbers card's word accuracy counts the words' letters, as the clean-word
// count beside it counts the words: a letter missed twice is one slip, not two keys.
TEST(TrainingResultsFigures, WordAccuracyAgreesWithTheCleanWords) {
    double clock = 0;
    DrillEngine engine(thDiagnosis(), true, [&clock] { return clock; });
    engine.loadFullText("the the the the");
    engine.start();
    for (const char* key : {"t", "h", "e", " ", "t", "x", "z", "h", "e", " ", "t", "h", "e", " ", "t", "h", "e"}) {
        clock += 0.15;
        engine.handleDrillKeyEvent({0, key});
    }
    const auto result = engine.finish(DrillCompletionReason::textExhausted, "the the the the");
    EXPECT_NEAR(result.accuracy, 100.0 * 15 / 17, 1e-9);
    EXPECT_NEAR(TrainingResultsFigures::wordsAccuracy(result), 100.0 * 11 / 12, 1e-9);
    const auto series = DrillRepSeries::tryBuild(result);
    ASSERT_TRUE(series);
    EXPECT_EQ(series->cleanCount(), 3);

    DrillResult noWords;
    noWords.accuracy = 87;
    EXPECT_EQ(TrainingResultsFigures::wordsAccuracy(noWords), 87) << "without word records, the drill's own";
}

// The K→Q drill that got the built-in th passage because few words hold k→q:
// it never showed the pair, so its results claim no change and no progress on it.
TEST(TrainingResultsPayload, APairTheTextNeverHeldIsNotMeasured) {
    DrillDiagnosis kq;
    kq.drillType = DrillType::bigramFlow;
    kq.target = "k→q";
    kq.baselineAccuracy = 65;
    const auto snapshot = snapshotOf(65, nullptr, 40);
    DrillResultCopy::InMemoryHistory history;

    const DrillResult passage = typedCleanly(kq, bigramThPassage);
    ASSERT_EQ(passage.accuracy, 100);
    const auto payload = TrainingResultsPayload::make(passage, kq, snapshot, history);
    EXPECT_EQ(payload.verdict, ResultVerdict::notMeasured);
    EXPECT_EQ(payload.deltaChip, (DrillDeltaChip{DrillDeltaChip::Kind::evidenceTag, "not measured"}));
    for (const auto* copy : {&payload.headline, &payload.subcopy}) {
        EXPECT_EQ(copy->text.find("Up"), std::string::npos) << copy->text;
        EXPECT_EQ(copy->text.find_first_of("0123456789"), std::string::npos) << copy->text;
        EXPECT_NE(copy->text.find("K→Q"), std::string::npos) << copy->text;
    }
    const auto rows = TargetAccuracyMeasures::pairRows(passage, kq);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].attempts, 0);
    EXPECT_EQ(TargetAccuracyMeasures::transferLine(passage, kq), std::nullopt);
    const auto config = ResultsDisplayConfig::make(passage, kq, std::nullopt);
    EXPECT_EQ(config.heroLabel, "ACCURACY");  // the drill's own, not the pair's
    EXPECT_EQ(config.heroValue, 100);

    // The same drill over words that hold the pair does measure it.
    const DrillResult words = typedCleanly(kq, "kqa akqa kqb kqa akqa kqb");
    const auto measured = TrainingResultsPayload::make(words, kq, snapshot, history);
    EXPECT_EQ(measured.verdict, ResultVerdict::notMastered);
    EXPECT_EQ(measured.deltaChip, (DrillDeltaChip{DrillDeltaChip::Kind::delta, "▲ +35"}));
    EXPECT_EQ(TargetAccuracyMeasures::pairRows(words, kq)[0].attempts, 6);
}

TEST(SlipClassifier, Patterns) {
    auto rep = [](int index, std::optional<std::string> intended, std::optional<std::string> typed) {
        DrillRep r;
        r.index = index;
        r.clean = !intended && !typed;
        r.errorIntended = intended;
        r.errorTyped = typed;
        return r;
    };
    const struct {
        std::vector<DrillRep> reps;
        const char* summary;
    } cases[] = {
        {{rep(0, std::nullopt, std::nullopt)}, "No slips in this set"},
        {{rep(0, std::nullopt, "r")}, "No slips in this set"},
        {{rep(0, "e", "r")}, "One slip: e became r"},
        {{rep(0, "e", "r"), rep(1, "e", "r"), rep(2, "e", "r")}, "3 slips repeated e to r"},
        {{rep(0, "e", "r"), rep(4, "E", "r")}, "2 slips across mixed keys"},
    };
    for (const auto& c : cases) EXPECT_EQ(SlipClassifier::summary(SlipClassifier::classify(c.reps, {})), c.summary);
    EXPECT_EQ(SlipClassifier::classify({rep(0, "e", "r"), rep(4, "E", "r")}, {}).repIndexes, (std::vector<int>{0, 4}));

    // The mechanism of one repeated slip, on a small keyboard: e r t in a row, d under e and r.
    PositionMap positions;
    for (const auto& [key, row, column] : std::vector<std::tuple<std::string, int, int>>{
             {"e", 1, 2}, {"r", 1, 3}, {"t", 1, 4}, {"d", 2, 2}, {"f", 2, 3}}) {
        positions[key] = KeyPosition{key, FingerID::leftIndex, row, column, false};
    }
    using M = SlipClassifier::Mechanism;
    const struct {
        std::vector<DrillRep> reps;
        std::vector<KeyErrorEntry> keyErrors;
        bool withMap;
        std::optional<M> mechanism;
    } mechanisms[] = {
        {{rep(0, "e", "r")}, {}, true, M::neighborKeyReach},
        {{rep(0, "e", "f"), rep(1, "e", "f")}, {}, true, M::neighborKeyReach},  // diagonal
        {{rep(0, "e", "t")}, {}, true, std::nullopt},                            // two columns apart
        {{rep(0, "e", "E")}, {}, true, std::nullopt},                            // one position
        {{rep(0, "e", "x")}, {}, true, std::nullopt},                            // not on the map
        {{rep(0, "e", "t")}, {{"R->E", 1, 2}, {"T->E", 1, 2}}, true, M::wrongOrder},
        {{rep(0, "e", "r")}, {{"r->e", 1, 2}}, false, std::nullopt},
        {{rep(0, "e", "r"), rep(1, "E", "r")}, {{"r->e", 1, 2}}, true, std::nullopt},
    };
    for (const auto& c : mechanisms) {
        const auto result =
            SlipClassifier::classify(c.reps, c.keyErrors, c.withMap ? std::optional(positions) : std::nullopt);
        EXPECT_EQ(result.mechanism, c.mechanism) << c.reps.front().errorTyped.value_or("");
    }
}

}  // namespace
}  // namespace tarnwick
