#include <gtest/gtest.h>

#include "dashboard/BasicDrillTyping.hpp"

namespace tarnwick {
namespace {

std::vector<std::string> wordsOf(const DrillResult& result) {
    std::vector<std::string> words;
    for (const auto& word : result.wordResults) words.push_back(word.word);
    return words;
}

TEST(BasicDrillTypingTest, ScoresEachCharacterAndCountsOnlyWordsTheCaretPassed) {
    BasicDrillTyping typing("né là");
    EXPECT_FALSE(typing.hasTyped());
    const std::string keys[] = {"n", "e", " "};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(typing.type(keys[i], 45, 0.1 * static_cast<double>(i)));

    const auto left = typing.result(DrillCompletionReason::manualExit);
    EXPECT_EQ(left.errors, 1);
    EXPECT_NEAR(left.accuracy, 66.67, 0.01);
    EXPECT_EQ(left.wordsCompleted, 1);
    EXPECT_EQ(wordsOf(left), (std::vector<std::string>{"né"}));
    ASSERT_EQ(left.keystrokeLog.size(), 3u);
    EXPECT_EQ(left.keystrokeLog[1].character, "é");
    EXPECT_EQ(left.keystrokeLog[1].typedCharacter, "e");
    EXPECT_FALSE(left.keystrokeLog[1].correct);

    EXPECT_FALSE(typing.type("l", std::nullopt, 0.4));
    EXPECT_TRUE(typing.type("à", std::nullopt, 0.5));  // one character, two bytes
    EXPECT_TRUE(typing.type("x", std::nullopt, 0.6)) << "keys after the end are not scored";
    const auto done = typing.result(DrillCompletionReason::textExhausted);
    EXPECT_EQ(done.keystrokeLog.size(), 5u);
    EXPECT_EQ(done.wordsCompleted, 2);
    EXPECT_EQ(wordsOf(done), (std::vector<std::string>{"né", "là"}));
    EXPECT_EQ(done.drillText, "né là");
}

}  // namespace
}  // namespace tarnwick
