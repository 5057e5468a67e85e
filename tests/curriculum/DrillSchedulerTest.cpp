#include <gtest/gtest.h>

#include "curriculum/DrillScheduler.hpp"

namespace tarnwick {
namespace {

using namespace drill_scheduler;
using D = DrillType;
constexpr std::int64_t kSchedulerNow = 1'750'000'000'000;

DrillDiagnosis drill(D kind, std::string target, double severity = 0.5) {
    DrillDiagnosis d;
    d.drillType = kind;
    d.target = std::move(target);
    d.severity = severity;
    return d;
}

DrillSession session(D kind, std::string targets, std::int64_t agoMs) {
    DrillSession s;
    s.drillType = std::string(rawValueOf(kind));
    s.targets = std::move(targets);
    s.timestamp = kSchedulerNow - agoMs;
    return s;
}

std::vector<std::string> labels(const std::vector<DrillDiagnosis>& list) {
    std::vector<std::string> out;
    for (const auto& d : list) out.push_back(std::string(rawValueOf(d.drillType)) + ":" + d.target);
    return out;
}

Inputs motorInputs(std::vector<DrillDiagnosis> diagnoses) {
    Inputs inputs;
    inputs.diagnoses = std::move(diagnoses);
    inputs.inputSourceId = "xkb:fr";
    inputs.nowMs = kSchedulerNow;
    inputs.stage = Stage::consistent50;
    inputs.stageRegime = TrainingRegime::motorConsolidation;
    return inputs;
}

DrillCredit credit(std::string key, CreditType type, int formatIndex = 1, std::int64_t words = 0) {
    return DrillCredit{std::move(key), 0, words, type, formatIndex};
}

TEST(DrillSchedulerTest, ModeDrillsGoAndWithoutHistoryTheFilteredOrderStays) {
    EXPECT_TRUE(scheduleDrills(motorInputs({})).empty());
    EXPECT_TRUE(scheduleDrills(motorInputs({drill(D::slowBurn, "x"), drill(D::codeDrill, "y")})).empty());
    const auto out = scheduleDrills(motorInputs(
        {drill(D::keyFocus, "a", 0.1), drill(D::wordReplay, "the", 0.9), drill(D::keyFocus, "b", 0.8)}));
    EXPECT_EQ(labels(out), (std::vector<std::string>{"keyFocus:a", "keyFocus:b"}));
    // A regime matching nothing leaves the list as it was.
    auto inputs = motorInputs({drill(D::wordReplay, "the"), drill(D::contrast, "th/ht")});
    EXPECT_EQ(scheduleDrills(inputs).size(), 2u);
}

TEST(DrillSchedulerTest, CreditsBoostDemoteAndExpireAfterFiftyWords) {
    auto inputs = motorInputs({drill(D::keyFocus, "a", 0.9), drill(D::bigramFlow, "qz", 0.8),
                               drill(D::trigramFlow, "ing", 0.95)});
    inputs.passiveWordCount = 149;
    inputs.credits = {credit("xkb:fr:bigramFlow:QZ", CreditType::escalated, 3, 100),  // 49 words ago: fresh
                      credit("xkb:fr:trigramFlow:ing", CreditType::earned, 1, 0)};
    // escalated 0.8 -> 1.0 leads; the earned drill goes last whatever its score.
    EXPECT_EQ(labels(scheduleDrills(inputs)),
              (std::vector<std::string>{"bigramFlow:qz", "keyFocus:a", "trigramFlow:ing"}));
    inputs.passiveWordCount = 150;  // 50 words later the escalation no longer applies
    EXPECT_EQ(labels(scheduleDrills(inputs)).front(), "keyFocus:a");
    EXPECT_FALSE(matchDrillCredit(drill(D::bigramFlow, "qz"), inputs.credits, "xkb", 0))
        << "the whole id is the prefix";
}

TEST(DrillSchedulerTest, RecentPracticeOfKindAndTargetIsPenalised) {
    const auto d = drill(D::keyFocus, "E");
    std::vector<DrillSession> sessions{session(D::keyFocus, "x", 10 * 60'000), session(D::keyFocus, "e", 3'600'000),
                                       session(D::keyFocus, "e", 5'000'000), session(D::keyFocus, "é", 6'000'000),
                                       session(D::keyFocus, "z", 7'000'000), session(D::wordReplay, "e", 7'100'000),
                                       session(D::wordReplay, "e", 7'200'000), session(D::wordReplay, "e", 7'300'000)};
    EXPECT_NEAR(recentPracticePenalty(d, sessions, kSchedulerNow), 0.68, 1e-12);
    EXPECT_DOUBLE_EQ(recentPracticePenalty(drill(D::trigramFlow, "ing"), sessions, kSchedulerNow), 0);
    EXPECT_DOUBLE_EQ(recentPracticePenalty(d, {}, kSchedulerNow), 0);
}

TEST(DrillSchedulerTest, TheTopDrillRotatesToARelatedKind) {
    const std::vector<DrillDiagnosis> candidates{drill(D::keyFocus, "e", 0.9), drill(D::bigramFlow, "th", 0.5),
                                                 drill(D::bigramFlow, "e→r", 0.4)};
    auto inputs = motorInputs(candidates);
    inputs.credits = {credit("xkb:fr:keyFocus:e", CreditType::escalated, 1)};
    const auto rotated = scheduleDrills(inputs);
    EXPECT_EQ(labels(rotated), (std::vector<std::string>{"bigramFlow:e→r", "bigramFlow:th", "bigramFlow:e→r"}));
    inputs.credits = {credit("xkb:fr:keyFocus:e", CreditType::escalated, 4)};  // wraps to keyFocus
    EXPECT_EQ(labels(scheduleDrills(inputs)).front(), "keyFocus:e");
    // Nothing related: the drill stays.
    EXPECT_EQ(rotateTopDrill(drill(D::keyFocus, "q"), 1, candidates).target, "q");
}

TEST(DrillSchedulerTest, KindsAreSpreadOverTheNextFourPlaces) {
    const auto out = diversifyDrillKinds({drill(D::keyFocus, "A1"), drill(D::keyFocus, "A2"), drill(D::keyFocus, "A3"),
                                          drill(D::bigramFlow, "B1"), drill(D::bigramFlow, "B2"),
                                          drill(D::trigramFlow, "C1")},
                                         4);
    std::vector<std::string> targets;
    for (const auto& d : out) targets.push_back(d.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"A1", "B1", "A2", "B2", "A3", "C1"}));
}

}  // namespace
}  // namespace tarnwick
