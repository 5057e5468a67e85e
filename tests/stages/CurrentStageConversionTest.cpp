#include <gtest/gtest.h>

#include "models/records/StageRecords.hpp"
#include "stages/CurrentStageStore.hpp"
#include "stages/StageSignals.hpp"

namespace tarnwick {
namespace {

TEST(CurrentStageConversionTest, StoredSnapshotsConvertLenientlyWithFixedThresholds) {
    StageSnapshot s;
    s.stage = 42;
    s.regime = "somethingNew";
    s.state = "Confirmed";
    s.dialRhythmValue = 0.5;
    s.dialAccuracyValue = 0.95;
    s.dialWindowSessions = 5;
    s.dialWindowDays = 99;
    s.dialCraterMinWpm = 18;
    s.dialAvgWpmMet = true;
    s.dialAvgWpmValue = 41;
    const auto c = CurrentStageStore::makeClassification(s);
    EXPECT_FALSE(c.stage);
    EXPECT_EQ(c.regime, TrainingRegime::motorConsolidation);
    EXPECT_EQ(c.state, ClassificationState::provisional);
    EXPECT_EQ(c.dials.averageWPM, DialOutcome::met(41, 40));
    EXPECT_EQ(c.dials.rhythm, DialOutcome::inProgress(0.5, 0.3, 0.3 / 0.5));
    EXPECT_NEAR(c.dials.accuracy.percentComplete, 0.95 / 0.97, 1e-12);
    EXPECT_EQ(c.dials.window, DialOutcome::inProgress(5, 10, 0.5));  // the days take no part
    EXPECT_EQ(c.dials.crater, DialOutcome::inProgress(18, 36, 0.5));

    s.stage = 60;
    s.regime = "sportPolish";
    s.state = "confirmed";
    const auto known = CurrentStageStore::makeClassification(s);
    EXPECT_EQ(known.stage, Stage::consistent60);
    EXPECT_EQ(known.regime, TrainingRegime::sportPolish);
    EXPECT_EQ(known.state, ClassificationState::confirmed);
    EXPECT_DOUBLE_EQ(known.dials.crater.threshold, 54);
}

TEST(CurrentStageConversionTest, TheCraterDialMeasuresAgainstTheReachedStage) {
    RegimeSignalThresholds t;
    t.craterFloorMultiplier = 0.9;
    StageSignals g;
    g.burstWpmP90 = 39.99;
    EXPECT_EQ(CurrentStageStore::evaluateCraterDial(g, t), DialOutcome::missing("Flow WPM below floor (40)"));
    g.burstWpmP90 = 62;
    g.craterMinWpm = 54;
    EXPECT_EQ(CurrentStageStore::evaluateCraterDial(g, t), DialOutcome::met(54, 54));
    g.craterMinWpm = 27;
    EXPECT_EQ(CurrentStageStore::evaluateCraterDial(g, t), DialOutcome::inProgress(27, 54, 0.5));
}

}  // namespace
}  // namespace tarnwick
