#include <gtest/gtest.h>

#include <cmath>

#include "stages/Classification.hpp"
#include "stages/RegimeSignalThresholds.hpp"
#include "stages/Stage.hpp"

namespace tarnwick {
namespace {

TEST(StageModelTest, RawValuesAndOrder) {
    EXPECT_EQ(stageFromRawValue(40), Stage::consistent40);
    EXPECT_EQ(stageFromRawValue(65), Stage::consistent65);
    EXPECT_EQ(stageFromRawValue(90), Stage::consistent90);
    for (int raw : {0, -5, 39, 41, 42, 91, 95, 100}) EXPECT_FALSE(stageFromRawValue(raw)) << raw;
    EXPECT_LT(Stage::consistent45, Stage::consistent50);
    EXPECT_EQ(kAllStages.size(), 11u);
    for (std::size_t i = 0; i < kAllStages.size(); ++i) EXPECT_EQ(rawValue(kAllStages[i]), 40 + 5 * int(i));
}

TEST(StageModelTest, HighestStageAndAverageSpeedDial) {
    struct Case {
        double wpm;
        std::optional<Stage> stage;
    };
    for (const auto& c : std::vector<Case>{{39.99, std::nullopt},
                                           {NAN, std::nullopt},
                                           {40.0, Stage::consistent40},
                                           {63.7, Stage::consistent60},
                                           {89.999, Stage::consistent85},
                                           {250.0, Stage::consistent90}}) {
        EXPECT_EQ(stageHighestAtOrBelow(c.wpm), c.stage) << c.wpm;
    }
    EXPECT_EQ(averageWPMDial(12.0), DialOutcome::missing("Flow WPM below floor (40)"));
    EXPECT_EQ(averageWPMDial(44.9), DialOutcome::met(44.9, 40.0));
    EXPECT_EQ(averageWPMDial(90.0), DialOutcome::met(90.0, 90.0));
}

TEST(StageModelTest, RawTextEnumsMatchExactly) {
    EXPECT_EQ(enumFromRawValue<TrainingRegime>("motorPolish"), TrainingRegime::motorPolish);
    EXPECT_FALSE(enumFromRawValue<TrainingRegime>("motorpolish"));
    EXPECT_FALSE(enumFromRawValue<TrainingRegime>(" motorPolish"));
    EXPECT_EQ(enumFromRawValue<ClassificationState>("confirmed"), ClassificationState::confirmed);
}

TEST(StageModelTest, EqualityOfDialsAndClassifications) {
    EXPECT_NE(DialOutcome::met(NAN, 1), DialOutcome::met(NAN, 1));
    EXPECT_NE(DialOutcome::met(1, 1), DialOutcome::inProgress(1, 1, 1));

    DialStatus dials{DialOutcome::met(1, 1), DialOutcome::met(1, 1), DialOutcome::met(1, 1), DialOutcome::met(1, 1),
                     DialOutcome::inProgress(1, 1, 1.0)};
    EXPECT_FALSE(dials.allMet());
    dials.crater = DialOutcome::met(1, 1);
    EXPECT_TRUE(dials.allMet());

    Classification a;
    a.dials = dials;
    Classification b = a;
    EXPECT_EQ(a, b);  // both without stage
    b.computedAt += std::chrono::milliseconds(1);
    EXPECT_NE(a, b);
    b = a;
    b.stage = Stage::consistent40;
    EXPECT_NE(a, b);
}

TEST(StageModelTest, ThresholdsAndWindowGate) {
    const auto current = RegimeSignalThresholds::current();
    EXPECT_EQ(current.version, 4);
    auto other = current;
    other.outerLoopCutoff = 351;
    EXPECT_NE(current, other);

    struct Case {
        int days, sessions;
        DialOutcome expected;
    };
    for (const auto& c : std::vector<Case>{{14, 10, DialOutcome::met(10, 10)},
                                           {20, 6, DialOutcome::inProgress(6, 10, 0.6)},
                                           {7, 30, DialOutcome::inProgress(30, 10, 0.5)},
                                           {0, 0, DialOutcome::inProgress(0, 10, 0.0)}}) {
        EXPECT_EQ(evaluateWindowGate(c.days, c.sessions, current), c.expected) << c.days << "/" << c.sessions;
    }
    auto noMinimum = current;
    noMinimum.windowMinDays = 0;
    EXPECT_EQ(evaluateWindowGate(0, 5, noMinimum), DialOutcome::inProgress(5, 10, 0.5));
}

}  // namespace
}  // namespace tarnwick
