#include <gtest/gtest.h>

#include "drills/DrillTargetMetadata.hpp"

namespace tarnwick {
namespace {

using Strings = std::vector<std::string>;
using K = DrillTargetKind;

DrillDiagnosis drill(DrillType type, std::string target) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = type;
    diagnosis.target = std::move(target);
    diagnosis.exerciseFormat = defaultFormat(type);
    return diagnosis;
}

std::vector<DrillWordResult> wordsOf(const Strings& words) {
    std::vector<DrillWordResult> results;
    for (const auto& word : words) {
        DrillWordResult result;
        result.word = word;
        results.push_back(std::move(result));
    }
    return results;
}

DrillTargetMetadata savedMode(DrillType type, std::string text, const Strings& words, std::string target = "label") {
    DrillResult result;
    result.drillText = std::move(text);
    return encodeDrillTargetMetadata(drill(type, std::move(target)), result, wordsOf(words));
}

TEST(DrillTargetMetadataTest, TargetsReadByDrillType) {
    struct Case {
        DrillType type;
        std::string target;
        DrillTargetMetadata expected;
    };
    const std::vector<Case> cases{
        {DrillType::keyFocus, "e, r, t", {K::keySet, "e", {"e", "r", "t"}}},
        {DrillType::keyFocus, "E", {K::key, "e", {"e"}}},
        {DrillType::keyFocus, "9", {K::raw, "9", {"9"}}},
        {DrillType::symbolDrill, ";", {K::raw, ";", {";"}}},
        {DrillType::speedLadder, "É", {K::key, "e", {"e"}}},
        {DrillType::fingerDrill, "a, A, s", {K::keySet, "a", {"a", "a", "s"}}},
        {DrillType::bigramFlow, "th", {K::bigram, "t→h", {"t", "h"}}},
        {DrillType::bigramFlow, "t->h", {K::bigram, "t→h", {"t", "h"}}},
        {DrillType::fingerReach, "x", {K::raw, "x", {"x"}}},
        {DrillType::trigramFlow, "The", {K::trigram, "the", {"the"}}},
        {DrillType::trigramFlow, "th", {K::raw, "th", {"th"}}},
        {DrillType::trigramFlow, "thes", {K::trigram, "the", {"the"}}},
        {DrillType::wordReplay, "their, there", {K::wordSet, "their", {"their", "there"}}},
        {DrillType::wordReplay, "their", {K::word, "their", {"their"}}},
        {DrillType::wordReplay, "", {K::raw, "", {""}}},
        {DrillType::wordReplay, " , \n", {K::raw, " , \n", {" , \n"}}},
        {DrillType::contrast, "t→h/h→t", {K::bigramSet, "th", {"th", "ht"}}},
        {DrillType::contrast, "t->h", {K::bigram, "th", {"th"}}},
        {DrillType::contrast, "??", {K::raw, "??", {"??"}}},
        {DrillType::onboarding, "first drill", {K::mode, "first drill", {"first drill"}}},
        {DrillType::slowBurn, "steady", {K::mode, "steady", {"steady"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(drill(c.type, c.target).targetMetadata(), c.expected) << c.target;
    }
}

TEST(DrillTargetMetadataTest, ModeDrillsDescribeWhatWasTyped) {
    EXPECT_EQ(savedMode(DrillType::slowBurn, "ignored", {"so", " so ", ""}).components, (Strings{"so", "so"}));
    EXPECT_EQ(savedMode(DrillType::rhythmBuilder, " one\ttwo\n three ", {}).components,
              (Strings{"one", "two", "three"}));
    EXPECT_EQ(savedMode(DrillType::codeDrill, "let x = 1", {}).components, (Strings{"let", "x", "=", "1"}));
    EXPECT_EQ(savedMode(DrillType::codeDrill, "  let x = 1\n\n return x; \n", {}).components,
              (Strings{"let x = 1", "return x;"}));
    const auto empty = savedMode(DrillType::slowBurn, "", {}, "Slow");
    EXPECT_EQ(empty, (DrillTargetMetadata{K::mode, "Slow", {"Slow"}}));
    // Onboarding is stored from its target, not from what was typed.
    EXPECT_EQ(savedMode(DrillType::onboarding, "typed words", {"typed"}, "intro"),
              (DrillTargetMetadata{K::mode, "intro", {"intro"}}));
    EXPECT_EQ(savedMode(DrillType::keyFocus, "e e e", {"e"}, "e"), (DrillTargetMetadata{K::key, "e", {"e"}}));
}

TEST(DrillTargetMetadataTest, ModePayloadsStayWithinTheLimits) {
    const auto ones = savedMode(DrillType::slowBurn, "", Strings(300, "a"));
    EXPECT_EQ(ones.components.size(), 200u);

    const auto longWords = savedMode(DrillType::slowBurn, "", Strings(300, std::string(60, 'w')));
    const std::string payload = encodeTargetPayloadJSON(longWords);
    EXPECT_LE(payload.size(), kTargetPayloadByteLimit);
    EXPECT_LT(longWords.components.size(), 200u);
    auto oneMore = longWords;
    oneMore.components.push_back(std::string(60, 'w'));
    EXPECT_GT(encodeTargetPayloadJSON(oneMore).size(), kTargetPayloadByteLimit) << "keeps as many as fit";

    // Slashes count twice in the stored text.
    const auto slashes = savedMode(DrillType::codeDrill, std::string(20000, '/'), {});
    ASSERT_EQ(slashes.components.size(), 1u);
    EXPECT_LE(encodeTargetPayloadJSON(slashes).size(), kTargetPayloadByteLimit);
    EXPECT_GT(slashes.components.front().size(), 4900u);
    EXPECT_LT(slashes.components.front().size(), 5000u);

    const auto wide = savedMode(DrillType::codeDrill, std::string(20000, 'x'), {});
    EXPECT_LE(encodeTargetPayloadJSON(wide).size(), kTargetPayloadByteLimit);
    EXPECT_LE(wide.components.front().size(), kModeComponentCharacterLimit);

    EXPECT_EQ(fitComponentToBudget("", "p", 100), "");
    EXPECT_EQ(fitComponentToBudget("abc", "p", 100), "abc");
    // The search keeps the longest prefix that fits, trimmed.
    const std::string prefixBase = R"({"kind":"mode","primary":"p","components":[""]})";
    EXPECT_EQ(fitComponentToBudget("ab cd", "p", prefixBase.size() + 3), "ab");
}

TEST(DrillTargetMetadataTest, PayloadTextRoundTripsAndRefusesBadInput) {
    const DrillTargetMetadata metadata{K::bigram, "t→h", {"t", "h/"}};
    const std::string json = encodeTargetPayloadJSON(metadata);
    EXPECT_EQ(json, R"({"kind":"bigram","primary":"t→h","components":["t","h\/"]})");
    EXPECT_EQ(decodeTargetPayloadJSON(json), metadata);
    EXPECT_EQ(decodeTargetPayloadJSON(R"({"kind":"key","primary":"e"})"), std::nullopt);
    EXPECT_EQ(decodeTargetPayloadJSON("[]"), std::nullopt);
    EXPECT_EQ(targetPayloadColumnText({K::raw, std::string("\xff\xfe"), {"x"}}), "[]");
}

}  // namespace
}  // namespace tarnwick
