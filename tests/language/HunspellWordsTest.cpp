#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "language/HunspellWords.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/WordListFixture.hpp"

namespace tarnwick {
namespace {

using Lines = std::vector<std::string>;

std::set<std::string> wordsOf(const Lines& aff, const Lines& dic) {
    test::TempDir dir;
    test::WordListFixture::writeTo(dir / "xx.aff", aff);
    test::WordListFixture::writeTo(dir / "xx.dic", dic);
    const auto words = hunspellDictionaryWords(dir / "xx.dic");
    EXPECT_TRUE(words);
    return words ? std::set<std::string>(words->begin(), words->end()) : std::set<std::string>{};
}

TEST(HunspellWords, StemsAndTheFormsTheirRulesMake) {
    const Lines aff = {
        "SET UTF-8",     "FORBIDDENWORD !", "NEEDAFFIX ?",
        "PFX U Y 1",     "PFX U 0 un .",
        "PFX R N 1",     "PFX R 0 re .",
        "SFX S Y 3",     "SFX S y ies [^aeiou]y", "SFX S 0 s [aeiou]y", "SFX S 0 s [^y]",
        "SFX D N 2",     "SFX D 0 d e",     "SFX D 0 ed [^e]",
    };
    const Lines dic = {"6", "city/SU", "day/S", "bake/DR", "walk/D", "irregardless/!", "pseudo/?S", "naïve\tpo:adj"};
    const std::set<std::string> expected = {"city",  "cities", "uncity", "uncities", "day",  "days",   "bake",
                                            "baked", "rebake", "walk",   "walked",   "pseudos", "naïve"};
    EXPECT_EQ(wordsOf(aff, dic), expected);
}

TEST(HunspellWords, LongAndNumberFlags) {
    EXPECT_EQ(wordsOf({"FLAG long", "SFX Aa Y 1", "SFX Aa 0 s .", "SFX Bb Y 1", "SFX Bb 0 ing ."},
                      {"1", "walk/AaBb"}),
              (std::set<std::string>{"walk", "walks", "walking"}));
    EXPECT_EQ(wordsOf({"FLAG num", "SFX 12 Y 1", "SFX 12 0 s .", "SFX 3 Y 1", "SFX 3 0 er ."}, {"1", "walk/12,3"}),
              (std::set<std::string>{"walk", "walks", "walker"}));
}

TEST(HunspellWords, WithoutItsAffixFileTheStemsAloneAndWithoutTheDictionaryNone) {
    test::TempDir dir;
    test::WordListFixture::writeTo(dir / "xx.dic", {"2", "house/S", "tree"});
    EXPECT_EQ(hunspellDictionaryWords(dir / "xx.dic"), (Lines{"house", "tree"}));
    EXPECT_FALSE(hunspellDictionaryWords(dir / "missing.dic"));
}

TEST(HunspellWords, ReadsTheInstalledEnglishDictionary) {
    const auto words = hunspellDictionaryWords("/usr/share/hunspell/en_US.dic");
    ASSERT_TRUE(words);
    for (const char* word : {"house", "houses", "walked", "cities", "doing", "unhappiest"}) {
        EXPECT_NE(std::find(words->begin(), words->end(), word), words->end()) << word;
    }
}

}  // namespace
}  // namespace tarnwick
