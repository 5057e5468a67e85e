#include <gtest/gtest.h>

#include "dashboard/TrainingSnapshot.hpp"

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
        const TrainingWatchlistPattern pattern{"q→u", "q→u", 20, c.rate, 2, 0.3, "reason"};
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

#include "dashboard/TrainingStartupCache.hpp"

namespace tarnwick {
namespace {

TEST(TrainingStartupCache, RoundTripsAndRejectsOldOrBrokenEntries) {
    TrainingSnapshot snapshot;
    snapshot.layoutID = "de";
    snapshot.loadedAtMs = 7;
    TrainingFocusTarget target;
    target.id = "12";
    target.plannedStepId = 12;
    target.rank = 1;
    target.kind = TrainingFocusTarget::Kind::move;
    target.drillType = DrillType::fingerDrill;
    target.exerciseFormat = DrillFormat::gauntlet;
    target.glyph = "ö→ß";
    target.count = 40;
    target.errorCount = 6;
    target.rate = 15;
    target.gain = 0.9;
    target.diagnosisPlainLanguage = "why";
    snapshot.targets.push_back(target);
    snapshot.graduated.push_back({"sfb", "pattern", TrainingGraduatedPattern::Status::due});
    snapshot.watchlist.push_back({"q→u", "q→u", 14, 35.7, 2, 0.2, "reason"});

    const std::int64_t saved = 1'000'000'000'000;
    const auto text = TrainingStartupCache::encode(snapshot, saved);
    const auto back = TrainingStartupCache::decode(text, saved + TrainingStartupCache::kMaxAgeMs);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->layoutID, "de");
    EXPECT_EQ(back->targets, snapshot.targets);
    EXPECT_EQ(back->graduated, snapshot.graduated);
    EXPECT_EQ(back->watchlist, snapshot.watchlist);
    EXPECT_EQ(back->diagnoses.size(), 1u);

    EXPECT_FALSE(TrainingStartupCache::decode(text, saved + TrainingStartupCache::kMaxAgeMs + 1));
    EXPECT_FALSE(TrainingStartupCache::decode("{\"schema\": 1, \"savedAt", saved));
    auto otherSchema = text;
    otherSchema.replace(otherSchema.find("\"schema\":1"), 10, "\"schema\":2");
    EXPECT_FALSE(TrainingStartupCache::decode(otherSchema, saved));
    EXPECT_EQ(TrainingStartupCache::key("de"), "training_focus_startup_cache_v1_de");
}

}  // namespace
}  // namespace tarnwick
