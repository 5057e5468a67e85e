#include <gtest/gtest.h>

#include "tests/support/StageTestSupport.hpp"
#include "coaching/RhythmConsistencyDetector.hpp"
#include "models/records/InsightObservation.hpp"

namespace tarnwick {
namespace {

SessionFindings findings(double cv, std::vector<std::string> breakers = {}, double meanMs = 120, int keystrokes = 25) {
    SessionFindings f;
    f.rhythmShape.cv = cv;
    f.rhythmShape.meanIntervalMs = meanMs;
    f.rhythmShape.breakerKeys = std::move(breakers);
    f.result.keystrokeLog.resize(keystrokes);
    return f;
}

const RhythmConsistencyFacts& factsOf(const InsightCandidate& candidate) {
    return *candidate.facts.get<InsightFacts::RhythmConsistency>();
}

class RhythmConsistencyDetectorTest : public ::testing::Test {
protected:
    void observe(double signal, std::int64_t ageMs, std::string target = "") {
        InsightObservation o;
        o.timestamp = currentTimeMs() - ageMs;  // the history's window ends at the real clock, read by the model
        o.drillType = "speedLadder";
        o.insightType = "rhythmConsistency";
        o.attributionTarget = std::move(target);
        o.factsJson = o.drillTypeAffinityJson = o.rankerRationaleJson = "{}";
        o.signal = signal;
        o.primaryOrSecondary = "primary";
        db.write([&](Connection& c) { insertRecord(c, o); });
    }
    std::optional<InsightCandidate> detect(const SessionFindings& f, std::optional<Stage> stage = std::nullopt) {
        return detectRhythmConsistency(model, f, stage, db.manager.get());
    }

    test::StageDatabase db;
    UserTypingModel model;
};

TEST_F(RhythmConsistencyDetectorTest, GateOnVariabilityBreakersAndInterval) {
    EXPECT_FALSE(detect(findings(0.3)));
    EXPECT_FALSE(detect(findings(0.9, {"j"}, 0)));
    const auto uneven = detect(findings(0.31));
    ASSERT_TRUE(uneven);
    EXPECT_FALSE(uneven->attributionTarget);

    const auto broken = detect(findings(0.1, {"J", "k"}), Stage::consistent55);
    ASSERT_TRUE(broken);
    EXPECT_EQ(factsOf(*broken).breakerKeys, (std::vector<std::string>{"J", "k"}));
    EXPECT_EQ(broken->attributionTarget, (AttributionTarget{"j", MasteryTarget::EntityType::key}));
    EXPECT_EQ(factsOf(*broken).stage, Stage::consistent55);
    EXPECT_EQ(broken->type, InsightType::rhythmConsistency);
    EXPECT_DOUBLE_EQ(broken->signal, 0.1);
    EXPECT_EQ(broken->novelty, 1.0);
    EXPECT_EQ(broken->actionability, 0.5);
    EXPECT_EQ(broken->drillTypeAffinity,
              (std::map<DrillType, double>{{DrillType::speedLadder, 1.5}, {DrillType::bigramFlow, 1.2}}));
    EXPECT_FALSE(factsOf(*broken).baselineCV);
}

TEST_F(RhythmConsistencyDetectorTest, ConfidenceFromTheKeystrokeLog) {
    for (auto [keystrokes, confidence] : std::vector<std::pair<int, double>>{{25, 0.5}, {50, 1.0}, {80, 1.0}, {0, 0.0}}) {
        EXPECT_DOUBLE_EQ(detect(findings(0.5, {}, 120, keystrokes))->confidence, confidence) << keystrokes;
    }
}

TEST_F(RhythmConsistencyDetectorTest, PreviousAndWeeklyAverageFromRecordedObservations) {
    auto facts = factsOf(*detect(findings(0.5)));
    EXPECT_FALSE(facts.previousCV);
    EXPECT_FALSE(facts.weeklyAvgCV);

    observe(0.9, 8 * 86'400'000);
    facts = factsOf(*detect(findings(0.5)));
    EXPECT_EQ(facts.previousCV, 0.9);
    EXPECT_FALSE(facts.weeklyAvgCV);

    observe(0.2, 3000);
    observe(0.3, 2000);
    observe(0.4, 1000);
    observe(0.8, 500, "j");  // about a key: not the drill-level history
    facts = factsOf(*detect(findings(0.5, {"J"})));
    EXPECT_EQ(facts.previousCV, 0.4);
    ASSERT_TRUE(facts.weeklyAvgCV);
    EXPECT_NEAR(*facts.weeklyAvgCV, 0.3, 1e-12);
}

TEST_F(RhythmConsistencyDetectorTest, NoDatabaseMeansNoHistory) {
    const auto candidate = detectRhythmConsistency(model, findings(0.5), std::nullopt, nullptr);
    ASSERT_TRUE(candidate);
    EXPECT_FALSE(factsOf(*candidate).previousCV);
}

}  // namespace
}  // namespace tarnwick
