#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/support/WordListFixture.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

using Lines = std::vector<std::string>;

// A small English, French and Russian corpus.
class SelectionFixture : public test::WordListFixture {
public:
    SelectionFixture() {
        write("wordlist-en.txt", {"the", "this", "that", "other", "mother", "path", "bath", "ring", "sing", "string",
                                  "thinking", "asks", "sass", "seesee", "eerie", "tree", "rape", "abab"});
        write("common-en-top75k.txt", {"with", "there", "three", "thinking", "bathing", "smith", "is"});
        write("wordlist-fr.txt", {"été", "café", "élève", "mère", "fête"});
        write("wordlist-ru.txt", {"дом", "кот", "окно"});
        write("code-javascript.txt", {"a();", "b();", "c();", "d();", "e();"});
    }
};

TEST(WordSelection, CoverageUsesBigramsForPairsAndTheSearchOtherwise) {
    SelectionFixture f;
    auto& list = f.list();
    EXPECT_TRUE(list.hasCorpusCoverage("th", 4, "en", 3, 7));
    EXPECT_TRUE(list.hasCorpusCoverage("t\u2192h", 4, "en", 3, 7));   // the display form of a pair
    EXPECT_FALSE(list.hasCorpusCoverage("th", 40, "en", 3, 7));
    EXPECT_TRUE(list.hasCorpusCoverage("the", 4, "en", 3, 7));
    EXPECT_FALSE(list.hasCorpusCoverage("ой", 1, "de", 3, 7));         // not ASCII: no English fallback
    EXPECT_TRUE(list.hasCorpusCoverage("ng", 3, "fr", 3, 7));          // French has none: English answers
    // The drill list holds three words of 3-7 letters with "ng", the common list a fourth.
    EXPECT_TRUE(list.hasCorpusCoverage("ng", 3, "en", 3, 7));
    EXPECT_TRUE(list.hasCorpusCoverage("ng", 4, "en", 3, 7));
    EXPECT_FALSE(list.hasCorpusCoverage("ng", 5, "en", 3, 7));
    EXPECT_TRUE(list.hasCorpusCoverage("wi", 1, "en", 3, 7));          // in the common list alone
}

TEST(WordSelection, CorpusWordsFoldPatternAndWordsAndFallBackToEnglish) {
    SelectionFixture f;
    auto& list = f.list();
    // French has no common list: the English one (the fallback) follows its drill list.
    EXPECT_EQ(list.corpusWords("é", 10, "fr", 3, 12),
              (Lines{"été", "café", "élève", "mère", "fête", "there", "three"}));
    EXPECT_EQ(list.corpusWords("th", 3, "en", 3, 7), (Lines{"the", "this", "that"}));
    EXPECT_EQ(list.corpusWords("TH", 100, "en", 3, 4), (Lines{"the", "this", "that", "path", "bath", "with"}));
    EXPECT_EQ(list.corpusWords("thin", 5, "en", 3, 12), (Lines{"thinking", "bathing"}));  // scanned, each once
    EXPECT_EQ(list.corpusWords("ing", 5, "ru", 3, 12), (Lines{"ring", "sing", "string", "thinking", "bathing"}));
    // The entry exists but nothing lies within the bounds: English answers, "en" has nothing.
    EXPECT_EQ(list.corpusWords("thi", 5, "en", 3, 4), Lines{"this"});
    EXPECT_TRUE(list.corpusWords("thinking", 5, "en", 3, 7).empty());
    EXPECT_TRUE(list.corpusWords("rape", 5, "en", 3, 7).empty());     // blocked words never enter
    EXPECT_TRUE(list.corpusWords("", 5, "en", 3, 7).empty());
    EXPECT_TRUE(list.corpusWords("th", 0, "en", 3, 7).empty());
}

TEST(WordSelection, WordsForKeysNeedEveryKeyLetter) {
    SelectionFixture f;
    auto& list = f.list();
    EXPECT_EQ(list.wordsForKeys({"a", "s"}, 10, "en", 3, 7), (Lines{"asks", "sass"}));
    EXPECT_EQ(list.wordsForKeys({"Á", "s"}, 10, "en", 3, 7), (Lines{"asks", "sass"}));
    EXPECT_EQ(list.wordsForKeys({"sh", "a", "s"}, 10, "en", 3, 7), (Lines{"asks", "sass"}));
    EXPECT_TRUE(list.wordsForKeys({"1", "2"}, 10, "en", 3, 7).empty());
    EXPECT_TRUE(list.wordsForKeys({"ж"}, 10, "ru", 3, 7).empty());
    EXPECT_EQ(list.wordsForKeys({"k", "s"}, 10, "ru", 3, 7), Lines{"asks"});
}

TEST(WordSelection, CommonWordsKeepTheirOrderAndLimit) {
    SelectionFixture f;
    EXPECT_EQ(f.list().commonWordsContaining(" TH ", "en", 3, 2, 12), (Lines{"with", "there", "three"}));
    EXPECT_EQ(f.list().commonWordsContaining("th", "en", 10, 6, 12), (Lines{"thinking", "bathing"}));
}

TEST(WordSelection, CurrentListSearchesShortestFirstWithoutBlockedWords) {
    SelectionFixture f;
    EXPECT_TRUE(f.list().wordsContainingTrigram("ab", 3).empty());
    EXPECT_EQ(f.list().wordsContainingTrigram("ing", 3), (Lines{"ring", "sing", "string"}));
    EXPECT_EQ(f.list().wordsContaining("ap", 5), Lines{});  // "rape" is blocked
    EXPECT_EQ(f.list().wordsContaining("at", 2), (Lines{"that", "path"}));
}

TEST(WordSelection, RepeatingPatternsWeighTowardsRepeats) {
    SelectionFixture f;
    for (int round = 0; round < 20; ++round) {
        const auto words = f.list().wordsRepeatingPattern("e", 10);
        const auto repeats = std::count_if(words.begin(), words.end(), [](const std::string& w) {
            return std::count(w.begin(), w.end(), 'e') >= 2;
        });
        EXPECT_LE(repeats, 4);
        EXPECT_LE(words.size(), 10u);
        for (const auto& word : words) EXPECT_NE(word.find('e'), std::string::npos);
    }
}

TEST(WordSelection, KeyCoverageAndTopUp) {
    SelectionFixture f;
    EXPECT_TRUE(f.list().drillWordsCoveringKeys({"t"}, 5).empty());
    for (const auto& word : f.list().drillWordsCoveringKeys({"T", "h", "s"}, 50)) {
        int keys = 0;
        for (char key : std::string("ths")) keys += word.find(key) != std::string::npos;
        EXPECT_GE(keys, 2) << word;
    }
    const Lines existing = {"alpha", "beta", "gamma"};
    const auto topped = f.list().topUpDrillWords(existing, {}, false, 10);
    EXPECT_EQ(topped.size(), 10u);
    EXPECT_EQ(std::set<std::string>(topped.begin(), topped.end()).size(), 10u);
    for (const auto& word : existing) EXPECT_NE(std::find(topped.begin(), topped.end(), word), topped.end());
    const auto shortOnly = f.list().topUpDrillWords({}, {"th"}, true, 8);
    for (const auto& word : shortOnly) {
        EXPECT_GE(word.size(), 4u);
        EXPECT_LE(word.size(), 6u);
    }
    EXPECT_EQ(f.list().topUpDrillWords({"one", "two", "three", "rape"}, {}, false, 2).size(), 2u);
    EXPECT_EQ(f.list().randomCodeSnippets(4).size(), 4u);
}

}  // namespace
}  // namespace tarnwick
