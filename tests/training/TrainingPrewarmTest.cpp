#include <gtest/gtest.h>

#include <cmath>

#include "training/TrainingPrewarm.hpp"

namespace tarnwick {
namespace {

using namespace training_drills;

DrillDiagnosis diagnosis(DrillType type, std::string target, std::optional<std::int64_t> step = std::nullopt) {
    DrillDiagnosis d;
    d.drillType = type;
    d.target = std::move(target);
    d.plannedStepId = step;
    return d;
}

TrainingFocusTarget focus(std::int64_t step, std::string glyph) {
    TrainingFocusTarget target;
    target.id = std::to_string(step);
    target.plannedStepId = step;
    target.glyph = std::move(glyph);
    target.drillType = DrillType::bigramFlow;
    return target;
}

std::vector<std::string> targetsOf(const std::vector<DrillDiagnosis>& list) {
    std::vector<std::string> targets;
    for (const auto& d : list) targets.push_back(d.target);
    return targets;
}

TEST(TrainingPrewarmTest, FocusTargetsFirstThenFiveLaunchableDiagnosesWithoutRepeats) {
    const std::vector<DrillDiagnosis> diagnoses{
        diagnosis(DrillType::slowBurn, "slow"),  // never prewarmed from the tab
        diagnosis(DrillType::keyFocus, "planned", 7),
        diagnosis(DrillType::keyFocus, "a"),
        diagnosis(DrillType::keyFocus, "a"),  // a repeat
        diagnosis(DrillType::contrast, "b"),
        diagnosis(DrillType::fingerDrill, "c"),
        diagnosis(DrillType::speedLadder, "d"),
        diagnosis(DrillType::bigramFlow, "e"),
    };
    TrainingSnapshot snapshot;
    snapshot.targets = {focus(7, "t→h"), focus(9, "o→n")};
    // Step 7 takes the diagnosis planned for it; step 9 makes its own drill.
    EXPECT_EQ(targetsOf(collectPrewarmDiagnoses(diagnoses, snapshot)),
              (std::vector<std::string>{"planned", "o→n", "a", "b", "c"}));
    EXPECT_EQ(targetsOf(collectPrewarmDiagnoses(diagnoses, std::nullopt)),
              (std::vector<std::string>{"planned", "a", "b", "c"}));
    EXPECT_TRUE(collectPrewarmDiagnoses({diagnosis(DrillType::codeDrill, "x")}, std::nullopt).empty());
}

TEST(TrainingPrewarmTest, APlanStartsAtTheChosenTargetAndKeepsTheRanksAfterIt) {
    auto planned = diagnosis(DrillType::keyFocus, "planned", 3);
    planned.explanation = "kept as the store made it";
    const std::vector<TrainingFocusTarget> targets{focus(1, "a→b"), focus(2, "c→d"), focus(3, "e→f"), focus(4, "g→h")};
    const auto plan = makePlan(targets, "2", {planned});
    EXPECT_EQ(targetsOf(plan), (std::vector<std::string>{"c→d", "planned", "g→h"}));
    EXPECT_EQ(plan[1].explanation, "kept as the store made it");
    EXPECT_EQ(plan[0].plannedStepId, 2);
    EXPECT_EQ(targetsOf(makePlan(targets, "4", {})), (std::vector<std::string>{"g→h"}));
    EXPECT_TRUE(makePlan(targets, "9", {planned}).empty());
    EXPECT_TRUE(makePlan({}, "1", {}).empty());
}

TEST(TrainingPrewarmTest, WatchlistDrillsArePreparedAfterTheTargetsAndClampWhatIsNotANumber) {
    TrainingSnapshot snapshot;
    snapshot.targets = {focus(7, "t→h")};
    snapshot.watchlist = {{"q→u", "q→u", 40, 35, 2, 0.2, "rare"}};
    EXPECT_EQ(targetsOf(collectPrewarmDiagnoses({diagnosis(DrillType::keyFocus, "a")}, snapshot)),
              (std::vector<std::string>{"t→h", "q→u", "a"}));

    const struct {
        double rate, severity, baseline;
    } cases[] = {{35, 0.35, 65}, {5, 0.1, 95}, {150, 1.0, 0}, {std::nan(""), 1.0, 100}};
    for (const auto& c : cases) {
        const auto d = makeDiagnosis(WatchlistPattern{"p", "p", 1, c.rate, 2, 0.3, "why"});
        EXPECT_EQ(d.drillType, DrillType::bigramFlow);
        EXPECT_EQ(d.exerciseFormat, DrillFormat::classic);
        EXPECT_DOUBLE_EQ(d.severity, c.severity) << c.rate;
        EXPECT_DOUBLE_EQ(d.baselineAccuracy, c.baseline) << c.rate;
    }
    auto target = focus(5, "x");
    target.plannedStepId.reset();
    for (const auto& [gain, severity] : {std::pair{0.1, 0.1}, {5.0, 1.0}, {std::nan(""), 1.0}}) {
        target.gain = gain;
        EXPECT_DOUBLE_EQ(makeDiagnosis(target, {diagnosis(DrillType::keyFocus, "other", 5)}).severity, severity);
    }
}

TEST(TrainingPrewarmTest, DedupeKeysOnKindTargetsAndPlannedStep) {
    auto replay = diagnosis(DrillType::wordReplay, "their,there");
    auto sameLead = diagnosis(DrillType::wordReplay, "their,other");
    const auto kept = dedupeDiagnoses({replay, replay, sameLead, diagnosis(DrillType::keyFocus, "their,there"),
                                       diagnosis(DrillType::wordReplay, "their,there", 3)});
    EXPECT_EQ(kept.size(), 4u);
}

}  // namespace
}  // namespace tarnwick
