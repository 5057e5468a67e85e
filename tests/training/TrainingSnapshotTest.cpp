#include <gtest/gtest.h>

#include "training/TrainingSnapshot.hpp"

namespace tarnwick {
namespace {

TEST(TrainingSnapshot, ColdStartEmptiesTargetsButKeepsGraduations) {
    TrainingSnapshot snapshot;
    snapshot.targets.push_back({});
    snapshot.diagnoses.push_back({});
    snapshot.mistypePairsByTargetId["1"] = {{"teh", "the"}};
    snapshot.graduated.push_back({"sfb", "pattern", TrainingGraduatedPattern::Status::due});
    snapshot.watchlist.push_back({});
    snapshot.confidence.kind = ConfidenceLevel::Kind::high;
    snapshot.daysCollected = 3;
    snapshot.applyColdStart();
    EXPECT_TRUE(snapshot.targets.empty());
    EXPECT_TRUE(snapshot.watchlist.empty());
    EXPECT_TRUE(snapshot.diagnoses.empty());
    EXPECT_TRUE(snapshot.mistypePairsByTargetId.empty());
    EXPECT_EQ(snapshot.confidence.kind, ConfidenceLevel::Kind::none);
    EXPECT_EQ(snapshot.graduated.size(), 1u);

    TrainingSnapshot complete;
    complete.targets.push_back({});
    complete.applyColdStart();  // no day count: the baseline is complete
    EXPECT_EQ(complete.targets.size(), 1u);
}

TEST(TrainingSnapshot, JargonIsReplacedWhateverItsCase) {
    EXPECT_EQ(replaceTrainingJargon("Your SFB and Rollover costs"), "Your pattern and pattern costs");
    EXPECT_EQ(replaceTrainingJargon("lsb-lsb scissors"), "pattern-pattern patterns");
    EXPECT_EQ(replaceTrainingJargon("shift_chord"), "shift_chord");
}

TEST(TrainingSnapshot, WatchlistPatternDrillsItsPairAndReadsItsVerdict) {
    struct Case {
        double rate;
        double severity;
        double baseline;
        const char* verdict;
    };
    for (const auto& c : {Case{35, 0.35, 65, "Worth watching, not your main limiter today."},
                          Case{5, 0.1, 95, "Worth watching, not your main limiter today."},
                          Case{44.99, 0.4499, 55.01, "Worth watching, not your main limiter today."},
                          Case{45, 0.45, 55, "High miss rate, lower total impact today."},
                          Case{150, 1.0, 0, "High miss rate, lower total impact today."}}) {
        const WatchlistPattern pattern{"q→u", "q→u", 20, c.rate, 2, 0.3, "reason"};
        const auto diagnosis = watchlistDiagnosis(pattern);
        EXPECT_EQ(diagnosis.drillType, DrillType::bigramFlow);
        EXPECT_EQ(diagnosis.exerciseFormat, DrillFormat::classic);
        EXPECT_EQ(diagnosis.target, "q→u");
        EXPECT_EQ(diagnosis.explanation, "reason");
        EXPECT_DOUBLE_EQ(diagnosis.severity, c.severity) << c.rate;
        EXPECT_NEAR(diagnosis.baselineAccuracy, c.baseline, 1e-9) << c.rate;
        EXPECT_FALSE(diagnosis.plannedStepId);
        EXPECT_DOUBLE_EQ(diagnosis.projectedLiftWPM, 0.3);
        EXPECT_EQ(watchlistVerdict(c.rate), c.verdict) << c.rate;
    }
}

TEST(TrainingSnapshot, BaselineProgress) {
    struct Case {
        int days;
        int remaining;
        double progress;
    };
    for (const auto& c : {Case{0, 5, 0.0}, Case{3, 2, 0.6}, Case{7, 0, 1.0}, Case{-1, 6, 0.0}}) {
        const auto p = trainingBaselineProgress(c.days);
        EXPECT_EQ(p.daysRemaining, c.remaining) << c.days;
        EXPECT_DOUBLE_EQ(p.progress, c.progress) << c.days;
    }
}

TEST(TrainingSnapshot, GraduatedChipsPutDueFirstAndCountTheRest) {
    using Status = TrainingGraduatedPattern::Status;
    const auto make = [](int due, int holding, bool holdingFirst) {
        std::vector<TrainingGraduatedPattern> list;
        for (int i = 0; i < holding && holdingFirst; ++i) list.push_back({"h" + std::to_string(i), "h", Status::holding});
        for (int i = 0; i < due; ++i) list.push_back({"d" + std::to_string(i), "d", Status::due});
        for (int i = 0; i < holding && !holdingFirst; ++i) list.push_back({"h" + std::to_string(i), "h", Status::holding});
        return list;
    };
    auto chips = trainingGraduatedChips(make(10, 5, false), 7);
    EXPECT_EQ(chips.shownDue.size(), 7u);
    EXPECT_TRUE(chips.shownHolding.empty());
    EXPECT_EQ(chips.hidden, 8);
    EXPECT_EQ(chips.dueCount, 10);
    EXPECT_EQ(chips.holdingCount, 5);

    chips = trainingGraduatedChips(make(2, 10, true), 5);
    EXPECT_EQ(chips.shownDue.size(), 2u);
    EXPECT_EQ(chips.shownHolding.size(), 3u);
    EXPECT_EQ(chips.hidden, 7);
    ASSERT_TRUE(chips.firstDue.has_value());
    EXPECT_EQ(chips.firstDue->id, "d0");  // the first due one, though holding ones precede it

    chips = trainingGraduatedChips({}, 7);
    EXPECT_EQ(chips.hidden, 0);
    EXPECT_FALSE(chips.firstDue.has_value());
}

TEST(TrainingSnapshot, FocusTargetDiagnosisCarriesTheStepAndClampsSeverity) {
    TrainingFocusTarget target;
    target.plannedStepId = 42;
    target.drillType = DrillType::bigramFlow;
    target.glyph = "t→h";
    target.rate = 12.5;
    target.gain = 0.1;
    const auto diagnosis = focusTargetDiagnosis(target);
    EXPECT_EQ(diagnosis.plannedStepId, 42);
    EXPECT_EQ(diagnosis.target, "t→h");
    EXPECT_DOUBLE_EQ(diagnosis.severity, 0.1);
    EXPECT_DOUBLE_EQ(diagnosis.baselineAccuracy, 87.5);
    EXPECT_FALSE(diagnosis.isFocusTarget);
    target.gain = 5;
    EXPECT_DOUBLE_EQ(focusTargetDiagnosis(target).severity, 1.0);
}

}  // namespace
}  // namespace tarnwick

#include <nlohmann/json.hpp>

namespace tarnwick {
namespace {

TEST(TrainingFocusTargetCoding, DecoderFillsMissingFieldsAndKeepsCountsInRange) {
    const auto stored = [](nlohmann::json overrides) {
        nlohmann::json json{{"id", "7"},  {"rank", 1},     {"kind", "move"}, {"glyph", "t\u2192h"},
                            {"count", 7}, {"rate", 50.0}, {"duration", 4},  {"gain", 1.5},
                            {"diagnosisPlainLanguage", "why"}};
        for (auto& [key, value] : overrides.items()) json[key] = value;
        return trainingFocusTargetFromJson(json);
    };
    const auto move = stored({});
    EXPECT_EQ(move.drillType, DrillType::bigramFlow);
    EXPECT_EQ(move.exerciseFormat, defaultFormat(DrillType::bigramFlow));
    EXPECT_EQ(move.errorCount, 4);  // 3.5 away from zero
    EXPECT_FALSE(move.plannedStepId);
    const auto word = stored({{"kind", "word"}});
    EXPECT_EQ(word.drillType, DrillType::wordReplay);
    EXPECT_EQ(word.exerciseFormat, defaultFormat(DrillType::wordReplay));

    const struct {
        nlohmann::json overrides;
        std::int64_t count, errorCount;
        double rate;
    } ranges[] = {
        {{{"count", -3}}, 0, 0, 50},
        {{{"rate", 250.0}, {"count", 10}}, 10, 10, 100},
        {{{"rate", -1.0}}, 7, 0, 0},
        {{{"errorCount", 12}, {"count", 10}}, 10, 10, 50},
        {{{"errorCount", -2}}, 7, 0, 50},
    };
    for (const auto& c : ranges) {
        const auto target = stored(c.overrides);
        EXPECT_EQ(target.count, c.count) << c.overrides.dump();
        EXPECT_EQ(target.errorCount, c.errorCount) << c.overrides.dump();
        EXPECT_EQ(target.rate, c.rate) << c.overrides.dump();
    }

    auto planned = stored({{"plannedStepId", nullptr}});
    EXPECT_FALSE(trainingFocusTargetJson(planned).contains("plannedStepId"));
    planned.plannedStepId = 42;
    EXPECT_EQ(trainingFocusTargetFromJson(trainingFocusTargetJson(planned)), planned);
    EXPECT_EQ(trainingFocusTargetJson(planned).at("kind"), "move");

    for (const auto& bad : std::vector<nlohmann::json>{{{"kind", "pair"}}, {{"drillType", "noSuchDrill"}},
                                                       {{"glyph", 3}}, {{"rank", nullptr}}}) {
        EXPECT_ANY_THROW(stored(bad)) << bad.dump();
    }
    EXPECT_ANY_THROW(trainingGraduatedPatternFromJson({{"id", "a"}, {"glyph", "a"}, {"status", "done"}}));
}

TEST(TrainingWatchlistCoding, RoundTripsAndRequiresEveryField) {
    const WatchlistPattern pattern{"q\u2192u", "q\u2192u", 12500, 48.6, 2, 0.2, "You stumble here too."};
    const auto json = trainingWatchlistPatternJson(pattern);
    EXPECT_EQ(trainingWatchlistPatternFromJson(json), pattern);
    for (const char* key : {"id", "glyph", "count", "rate", "duration", "projectedGain", "watchlistReason"}) {
        auto partial = json;
        partial.erase(key);
        EXPECT_ANY_THROW(trainingWatchlistPatternFromJson(partial)) << key;
    }
    auto wrongType = json;
    wrongType["count"] = "many";
    EXPECT_ANY_THROW(trainingWatchlistPatternFromJson(wrongType));
}

TEST(TrainingFocusDrillSource, RawValuesAreTheCaseNames) {
    for (const auto source :
         {TrainingFocusDrillSource::rank, TrainingFocusDrillSource::watchlist, TrainingFocusDrillSource::refresh}) {
        EXPECT_EQ(trainingFocusDrillSource(rawValueOf(source)), source);
    }
    EXPECT_EQ(rawValueOf(TrainingFocusDrillSource::refresh), "refresh");
    EXPECT_FALSE(trainingFocusDrillSource("Rank"));
    EXPECT_FALSE(trainingFocusDrillSource(""));
}

TEST(TrainingFocusMistypes, UniquePairsVisibleRowsAndFittingCount) {
    using Pair = TrainingFocusMistypePair;
    EXPECT_EQ(uniqueMistypePairs({{"teh", "the"}, {"teh", "the"}, {"Teh", "the"}, {"x", ""}, {"a", "a"}}),
              (std::vector<Pair>{{"teh", "the"}, {"Teh", "the"}}));
    EXPECT_EQ(Pair({"ab", "ba"}).id(), std::string("ab\0ba", 5));
    EXPECT_NE(Pair({"ab", "ba"}).id(), Pair({"a", "bba"}).id());

    const std::vector<Pair> five{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}};
    const std::vector<Pair> three(five.begin(), five.begin() + 3);
    const struct {
        int limit;
        std::vector<Pair> pairs;
        std::size_t shown, hidden;
    } splits[] = {{0, five, 0, 5}, {3, three, 3, 0}, {3, five, 2, 3}, {-2, {}, 0, 0}};
    for (const auto& c : splits) {
        const auto rows = splitVisibleRows(c.limit, c.pairs);
        EXPECT_EQ(rows.shown.size(), c.shown) << c.limit;
        EXPECT_EQ(rows.hidden, c.hidden) << c.limit;
    }

    const struct {
        double available, height, spacing;
        int rows;
    } fits[] = {{100, 30, 7, 2}, {30, 30, 7, 1}, {29.9, 30, 7, 0}, {0, 30, 7, 0}, {100, 30, -1, 0}, {NAN, 30, 7, 0}};
    for (const auto& c : fits) EXPECT_EQ(fittingRowCount(c.available, c.height, c.spacing), c.rows) << c.available;
}

}  // namespace
}  // namespace tarnwick
