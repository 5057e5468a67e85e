#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "insight_cards/InsightFacts.hpp"

namespace tarnwick {
namespace {

std::map<std::string, std::string> factsEntries(const InsightFacts& facts) {
    const auto parsed = nlohmann::json::parse(makeFactsJSON(facts));
    std::map<std::string, std::string> entries;
    for (const auto& [key, value] : parsed.items()) entries[key] = value.get<std::string>();
    return entries;
}

TEST(FactsJson, HesitationWorkedExample) {
    HesitationFacts facts{"e", 840, 2, 3, 910, std::nullopt, 610, 1240, 820, Stage::consistent55};
    const std::map<std::string, std::string> expected{
        {"keyName", "e"},
        {"delayMs", "840"},
        {"eventCount", "2"},
        {"observationCount", "3"},
        {"previousDelayMs", "Optional(910)"},
        {"previousEventCount", "nil"},
        {"pbDelayMs", "Optional(610)"},
        {"worstHistoricalDelayMs", "Optional(1240)"},
        {"weeklyAvgDelayMs", "Optional(820)"},
        {"stage", "Optional(Tarnwick.Stage.consistent55)"}};
    EXPECT_EQ(factsEntries(facts), expected);
    const std::string json = makeFactsJSON(facts);
    EXPECT_EQ(json.find(' '), std::string::npos) << json;  // compact
}

TEST(FactsJson, DoubleTexts) {
    const std::pair<double, const char*> cases[] = {
        {0.00001, "1e-05"}, {12.0, "12.0"},  {0.1, "0.1"},       {-3.25, "-3.25"},     {0.0001, "0.0001"},
        {0.0, "0.0"},       {1e16, "1e+16"}, {1234567.5, "1234567.5"}, {1.0 / 0.0, "inf"}, {-1.0 / 0.0, "-inf"},
        {2.5e-7, "2.5e-07"}};
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(factsEntries(ConcentrationCapFacts{value, 7})["cap"], text);
    }
    EXPECT_EQ(factsEntries(ConcentrationCapFacts{std::nan(""), 7})["cap"], "nan");
    EXPECT_EQ(factsEntries(PBProximityFacts{"wpm", 80, 82, 0.0243902, 12.0})["previousPBValue"], "Optional(12.0)");
}

TEST(FactsJson, OptionalsArraysAndEnumerations) {
    EXPECT_EQ(factsEntries(StreakFacts{StreakFacts::StreakType::dailySessions, 5, std::nullopt})["metric"], "nil");
    EXPECT_EQ(factsEntries(StreakFacts{StreakFacts::StreakType::dailySessions, 5, "wpm"})["metric"],
              "Optional(\"wpm\")");
    EXPECT_EQ(factsEntries(StreakFacts{StreakFacts::StreakType::cleanRuns, 5, {}})["streakType"], "cleanRuns");

    RhythmConsistencyFacts rhythm;
    EXPECT_EQ(factsEntries(rhythm)["breakerKeys"], "[]");
    rhythm.breakerKeys = {"a", "b"};
    EXPECT_EQ(factsEntries(rhythm)["breakerKeys"], R"(["a", "b"])");
    EXPECT_NE(makeFactsJSON(rhythm).find(R"(\"a\", \"b\")"), std::string::npos);

    EXPECT_EQ(factsEntries(AdviceLoopClosureFacts{"k", InsightType::hesitation, 12.5, 3})["originalInsightType"],
              "hesitation");
    EXPECT_EQ(factsEntries(ZeroErrorFacts{20, DrillType::keyFocus, 2})["drillType"], "keyFocus");
    EXPECT_EQ(factsEntries(TradeOffFacts{3, -4, TradeOffFacts::Direction::accuracyUpSpeedDown})["direction"],
              "accuracyUpSpeedDown");
    TrajectoryFacts trajectory;
    trajectory.isNewSteepest = true;
    EXPECT_EQ(factsEntries(trajectory)["isNewSteepest"], "true");
}

TEST(FactsJson, PathologyLeaderIsTheCaseNameAndListedImpactsTheDebugForm) {
    PathologyImpact impact{PathologyClass::shiftChord, 2, "us", 3.5, 0.25, 1.0, 1, 0.8, false};
    PathologyImpactFacts facts{PathologyClass::shiftChord, 1, 0.25, 3.5, 0.8, false, {impact}};
    const auto entries = factsEntries(facts);
    EXPECT_EQ(entries.at("leaderClass"), "shiftChord");
    EXPECT_EQ(entries.at("topPathologies"),
              "[Tarnwick.PathologyImpact(pathologyClass: Tarnwick.PathologyClass.shiftChord, severity: 2, "
              "inputSourceId: \"us\", wpmCost: 3.5, dragFraction: 0.25, accuracyDragPct: 1.0, rank: 1, "
              "confidence: 0.8, tentative: false)]");
    EXPECT_EQ(entries.size(), 7u);
}

TEST(FactsJson, MasteryDeltasShareKeysAndTheTypeIsNotWritten) {
    MasteryDeltaFacts facts{"th", 0.4, 0.5, 0.1, 12, std::nullopt, 0.6, 2, std::nullopt, "top 3"};
    const auto perKey = factsEntries(InsightFacts::perKeyMasteryDelta(facts));
    EXPECT_EQ(perKey, factsEntries(InsightFacts::perBigramMasteryDelta(facts)));
    EXPECT_EQ(perKey.size(), 10u);
    EXPECT_EQ(perKey.count("type"), 0u);
    EXPECT_EQ(perKey.at("rankAmongPairs"), "Optional(\"top 3\")");
}

TEST(FactsJson, StringEscapesAndUnwritableText) {
    FirstSessionFacts facts{1, std::string("a\"b'c\\d\ne/f"), std::nullopt, std::nullopt};
    EXPECT_EQ(factsEntries(facts)["topHesitationKey"], "Optional(\"a\\\"b\\'c\\\\d\\ne/f\")");
    EXPECT_NE(makeFactsJSON(facts).find("e\\/f"), std::string::npos);  // "/" written as "\/"

    HesitationFacts broken;
    broken.keyName = "\xff";
    EXPECT_EQ(makeFactsJSON(broken), "{}");
}

}  // namespace
}  // namespace tarnwick
