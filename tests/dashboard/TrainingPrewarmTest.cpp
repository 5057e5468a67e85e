#include <gtest/gtest.h>

#include "dashboard/TrainingPrewarm.hpp"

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

TEST(TrainingPrewarmTest, DedupeKeysOnKindTargetsAndPlannedStep) {
    auto replay = diagnosis(DrillType::wordReplay, "their,there");
    auto sameLead = diagnosis(DrillType::wordReplay, "their,other");
    const auto kept = dedupeDiagnoses({replay, replay, sameLead, diagnosis(DrillType::keyFocus, "their,there"),
                                       diagnosis(DrillType::wordReplay, "their,there", 3)});
    EXPECT_EQ(kept.size(), 4u);
}

}  // namespace
}  // namespace tarnwick
