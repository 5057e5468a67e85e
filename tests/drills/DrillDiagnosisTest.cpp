#include <gtest/gtest.h>

#include <algorithm>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillTargetText.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

using Strings = std::vector<std::string>;

DrillDiagnosis diagnosisOf(DrillType type, std::string target, std::optional<DrillFormat> format = std::nullopt) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = type;
    diagnosis.target = std::move(target);
    diagnosis.exerciseFormat = format.value_or(defaultFormat(type));
    return diagnosis;
}

TEST(DrillVocabularyTest, ParsingIsExactAndTheTablesHoldTheirOrder) {
    EXPECT_EQ(enumFromRawValue<DrillType>("keyFocus"), DrillType::keyFocus);
    for (const auto* bad : {"KeyFocus", "keyfocus", ""}) EXPECT_FALSE(enumFromRawValue<DrillType>(bad)) << bad;
    EXPECT_EQ(enumFromRawValue<DrillFormat>("flashCards"), DrillFormat::flashCards);
    EXPECT_FALSE(enumFromRawValue<DrillFormat>("FlashCards"));

    EXPECT_EQ(allDrillTypes().size(), 13u);
    EXPECT_EQ(allDrillTypes().back(), DrillType::onboarding);
    const auto& targeted = targetedDrillTypes();
    EXPECT_EQ(targeted.size(), 10u);
    for (auto mode : {DrillType::slowBurn, DrillType::rhythmBuilder, DrillType::codeDrill}) {
        EXPECT_TRUE(isModeDrill(mode));
        EXPECT_EQ(std::ranges::count(targeted, mode), 0);
    }
    EXPECT_FALSE(isModeDrill(DrillType::onboarding));
    EXPECT_EQ(std::ranges::count(targeted, DrillType::onboarding), 1);

    EXPECT_TRUE(ImpactTier::low < ImpactTier::high);
    std::vector<ImpactTier> tiers{ImpactTier::high, ImpactTier::low, ImpactTier::moderate};
    std::ranges::sort(tiers);
    EXPECT_EQ(tiers, (std::vector<ImpactTier>{ImpactTier::low, ImpactTier::moderate, ImpactTier::high}));
}

TEST(DrillDiagnosisTest, TitlesAndLabels) {
    struct Case {
        DrillDiagnosis diagnosis;
        std::string title;
        std::string label;
    };
    const std::vector<Case> cases{
        {diagnosisOf(DrillType::wordReplay, " their , there"), "Weak Words", "2 weak words"},
        {diagnosisOf(DrillType::wordReplay, " their ,"), "Weak Words", "\"their\""},
        {diagnosisOf(DrillType::wordReplay, "x", DrillFormat::classic), "Weak Words · Classic", "\"x\""},
        {diagnosisOf(DrillType::speedLadder, "k"), "Speed Ladder", "k key"},
        {diagnosisOf(DrillType::fingerDrill, "a"), "Finger Drill", "a key"},
        {diagnosisOf(DrillType::keyFocus, "e", DrillFormat::flashCards), "Key Focus · Flash Cards", "e key"},
        {diagnosisOf(DrillType::keyFocus, "e, r"), "Key Focus", "e, r key"},
        {diagnosisOf(DrillType::contrast, "t→h/h→t"), "Contrast", "t→h/h→t pair"},
        {diagnosisOf(DrillType::bigramFlow, "t->h"), "Bigram Flow", "t->h"},
        {diagnosisOf(DrillType::onboarding, "onboarding"), "First Impression", "first typing test"},
        {diagnosisOf(DrillType::wordReplay, ""), "Weak Words", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.diagnosis.displayTitle(), c.title) << c.diagnosis.target;
        EXPECT_EQ(c.diagnosis.targetLabel(), c.label) << c.diagnosis.target;
    }
}

TEST(DrillDiagnosisTest, TargetItems) {
    const std::vector<std::pair<std::string, Strings>> cases{
        {"", {}},
        {",,", {}},
        {"a:2,b", {"a", "b"}},
        {":x", {""}},
        {"a, ,b", {"a", "", "b"}},
        {"th :2", {"th "}},
        {"\tword\n, other ", {"word\n", "other"}},
    };
    for (const auto& [target, items] : cases) {
        EXPECT_EQ(diagnosisOf(DrillType::keyFocus, target).targets(), items) << target;
    }
    EXPECT_EQ(diagnosisOf(DrillType::wordReplay, ",,").primaryTarget(), ",,");
    EXPECT_EQ(diagnosisOf(DrillType::keyFocus, "e, r").primaryTarget(), "e, r");
}

TEST(DrillTargetTextTest, LettersBigramsAndTrigrams) {
    using Letter = std::optional<std::string>;
    EXPECT_EQ(firstFoldedLetter("Élan"), Letter("e"));
    EXPECT_EQ(firstFoldedLetter("  9x"), Letter("x"));
    EXPECT_EQ(firstFoldedLetter("123"), std::nullopt);
    EXPECT_EQ(firstFoldedLetter(""), std::nullopt);

    using Pair = std::optional<LetterPair>;
    const std::vector<std::pair<std::string, Pair>> bigrams{
        {"T->H", LetterPair{"t", "h"}}, {"t→h", LetterPair{"t", "h"}}, {"t → h", LetterPair{"t", "h"}},
        {"é ñ", LetterPair{"e", "n"}},  {"th", LetterPair{"t", "h"}},  {"t-h", LetterPair{"t", "h"}},
        {"x", std::nullopt},            {"", std::nullopt},            {"  ", std::nullopt},
    };
    for (const auto& [input, expected] : bigrams) EXPECT_EQ(parseBigramLetters(input), expected) << input;

    EXPECT_EQ(parseBigramPairs("th/he/"), (std::vector<LetterPair>{{"t", "h"}, {"h", "e"}}));
    EXPECT_EQ(parseBigramPairs("//"), std::vector<LetterPair>{});
    EXPECT_EQ(parseBigramPairs("t→h"), (std::vector<LetterPair>{{"t", "h"}}));
    EXPECT_EQ(parseBigramPairs("x/?!/ab"), (std::vector<LetterPair>{{"a", "b"}}));

    EXPECT_EQ(parseTrigramLetters("The!"), "the");
    EXPECT_EQ(parseTrigramLetters("a1b"), "ab");
    EXPECT_EQ(parseTrigramLetters("thes"), "the");
}

TEST(DrillTargetTextTest, WeightedTargetsAndTheirCounts) {
    const std::vector<std::pair<std::string, std::vector<WeightedTarget>>> parses{
        {"th:3", {{"th", 3}}},
        {"th:0.2", {{"th", 1}}},
        {"th:x", {{"th:x", 1}}},
        {"th:", {{"th:", 1}}},
        {":4", {{":4", 1}}},
        {"a:2, b ,, ", {{"a", 2}, {"b", 1}, {"", 1}}},
        {"e:inf", {{"e:inf", 1}}},  // only finite weights count
        {"e:2:3", {{"e:2:3", 1}}},
    };
    for (const auto& [target, items] : parses) EXPECT_EQ(parseWeightedTargets(target), items) << target;

    struct Case {
        std::vector<WeightedTarget> items;
        int total;
        std::vector<int> counts;
    };
    const std::vector<Case> allocations{
        {{{"a", 3}, {"b", 1}}, 10, {7, 3}},  // 7.5 and 2.5 round up to 11; the largest gives one back
        {{{"a", 0}, {"b", 0}}, 5, {2, 2}},
        {{{"a", 3}, {"b", 1}}, 0, {1, 1}},
        {{{"a", 1}, {"b", 1}, {"c", 1}}, 10, {4, 3, 3}},  // a tie: the earliest takes the remainder
        {{{"a", 1}}, 4, {4}},
        {{}, 10, {}},
    };
    for (const auto& c : allocations) {
        std::vector<int> counts;
        for (const auto& item : allocateTargetCounts(c.items, c.total)) counts.push_back(item.count);
        EXPECT_EQ(counts, c.counts) << "total " << c.total;
    }
}

Strings repeated(const std::string& word, std::size_t count) { return Strings(count, word); }

TEST(DrillTargetTextTest, WordListHelpers) {
    // Eight-character words take 9 each: five fit on a line (45 < 47), the sixth opens a new one.
    const Strings eights = repeated("abcdefgh", 12);
    const std::vector<std::pair<std::size_t, std::size_t>> fits{
        {9, 9},    // ends on a 4-word line
        {10, 10},  // two full lines
        {7, 5},    // 7 and 6 end short, 5 fits one line
        {6, 5},    // the sixth word would open a line
        {11, 10},
        {2, 3},    // counts below 3 are skipped
    };
    for (const auto& [wanted, count] : fits) EXPECT_EQ(fitWordCountToLines(eights, wanted).size(), count) << wanted;
    EXPECT_EQ(fitWordCountToLines(Strings{"a", "b"}, 9), (Strings{"a", "b"}));
    EXPECT_EQ(fitWordCountToLines(Strings{"a", "b", "c"}, 20), (Strings{"a", "b", "c"}));
    const Strings longWords = repeated(std::string(30, 'w'), 4);  // one word a line: no count is accepted
    EXPECT_EQ(fitWordCountToLines(longWords, 9).size(), 4u);
    EXPECT_EQ(fitWordCountToLines(longWords, 3).size(), 3u);

    EXPECT_EQ(dedupeCaseInsensitive({"The", "the", "THE", "then"}), (Strings{"The", "then"}));
    EXPECT_EQ(dedupeCaseInsensitive({"Éa", "éa"}), (Strings{"Éa"}));

    const std::vector<std::pair<std::string, std::string>> trims{
        {"'don't!", "don't"}, {"—", ""}, {"«mot»", "mot"}, {"", ""}, {"42abc7", "abc"}};
    for (const auto& [word, expected] : trims) EXPECT_EQ(text::trimNonLetterEdges(word), expected) << word;
}

}  // namespace
}  // namespace tarnwick
