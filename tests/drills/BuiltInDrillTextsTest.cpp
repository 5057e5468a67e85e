#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "drills/BuiltInDrillTexts.hpp"
#include "drills/DrillTextSource.hpp"

namespace tarnwick {
namespace {

std::vector<std::string> lowerWordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            words.push_back(std::exchange(word, {}));
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

TEST(BuiltInDrillTextsTest, PassagesKeepTheirLengthShapeAndPattern) {
    struct Case {
        const char* name;
        std::string_view text;
        std::size_t characters, words, shortest, longest;
        const char* pattern;
        std::size_t wordsWithPattern;
    };
    const Case cases[] = {
        {"letter l", letterLPassage, 217, 34, 3, 10, "l", 29},
        {"bigram th", bigramThPassage, 195, 30, 3, 9, "th", 30},
        {"everyday prose", everydayProsePassage, 220, 41, 1, 9, "", 41},
        {"four-letter rhythm", fourLetterRhythmPassage, 140, 28, 4, 4, "", 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text.size(), c.characters);
        const auto words = lowerWordsOf(c.text);
        EXPECT_EQ(words.size(), c.words);
        for (const auto& word : words) {
            EXPECT_GE(word.size(), c.shortest) << word;
            EXPECT_LE(word.size(), c.longest) << word;
        }
        EXPECT_EQ(std::count_if(words.begin(), words.end(),
                                [&](const std::string& w) { return w.find(c.pattern) != std::string::npos; }),
                  static_cast<long>(c.wordsWithPattern));
    }
    EXPECT_EQ(std::count(letterLPassage.begin(), letterLPassage.end(), 'l') +
                  std::count(letterLPassage.begin(), letterLPassage.end(), 'L'),
              48);
    const auto th = lowerWordsOf(bigramThPassage);
    EXPECT_EQ(std::count_if(th.begin(), th.end(), [](const std::string& w) { return w.find("thr") != std::string::npos; }),
              6);
    EXPECT_EQ(fallbackCodeLine.size(), 131u);
    EXPECT_EQ(fourLetterRhythmPassage.back(), '.');
}

TEST(BuiltInDrillTextsTest, StopWordsAndInstantTextsByType) {
    EXPECT_TRUE(isDrillTextStopWord("Weak Words"));
    EXPECT_FALSE(isDrillTextStopWord("weakly"));

    const auto instant = [](DrillType type, std::string target) {
        DrillDiagnosis diagnosis;
        diagnosis.drillType = type;
        diagnosis.target = std::move(target);
        return InstantDrillTextSource::instantText(diagnosis, "en");
    };
    EXPECT_EQ(instant(DrillType::wordReplay, "practice, Weak Words"), everydayProsePassage);
    EXPECT_EQ(instant(DrillType::wordReplay, "their, there"), "their there");
    EXPECT_EQ(instant(DrillType::slowBurn, "Slow Burn"), everydayProsePassage);
    EXPECT_EQ(instant(DrillType::onboarding, ""), everydayProsePassage);
    EXPECT_EQ(instant(DrillType::rhythmBuilder, "Rhythm"), fourLetterRhythmPassage);
    EXPECT_EQ(instant(DrillType::codeDrill, "Code"), fallbackCodeLine);
}

}  // namespace
}  // namespace tarnwick
