#include <gtest/gtest.h>

#include "language/BlockedWords.hpp"
#include "language/WordList.hpp"

namespace tarnwick {
namespace {

TEST(BlockedWords, WholeWordsIgnoreCaseAndSubstringsBlockAnywhere) {
    EXPECT_EQ(blockedWordSet().size(), 100u);
    EXPECT_EQ(blockedSubstrings().size(), 3u);
    EXPECT_TRUE(isBlockedWord("hitler"));
    EXPECT_TRUE(isBlockedWord("HITLER"));
    EXPECT_TRUE(isBlockedWord("Hitler"));
    EXPECT_FALSE(isBlockedWord("hitler "));        // nothing is trimmed
    EXPECT_FALSE(isBlockedWord("scrape"));         // a whole word inside a longer one
    EXPECT_TRUE(isBlockedWord("xfaggots"));        // a substring anywhere
    EXPECT_FALSE(isBlockedWord("grape"));
}

TEST(BlockedWords, FilterKeepsOrderAndCase) {
    EXPECT_TRUE(filterBlockedWords({}).empty());
    EXPECT_EQ(filterBlockedWords({"Alpha", "rape", "beta", "SHIT", "Gamma"}),
              (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
}

TEST(WordAcceptability, TableOfCases) {
    struct Case {
        const char* word;
        const char* language;
        bool accepted;
    };
    const Case cases[] = {
        {"the", "en", true},      {"cat", "en", true},       {"sky", "en", true},     {"pfft", "en", true},
        {"tsk", "en", false},     {"hmm", "en", false},      {"naïve", "en", false},  {"naïve", "fr", true},
        {"straße", "de", true},   {"don't", "en", false},    {"e-mail", "de", false}, {"abc1", "fr", false},
        {"two words", "en", false}, {"aaaa", "en", false},   {"zzzzz", "de", false},  {"mississippi", "en", true},
        {"xxxl", "en", false},    {"ies", "en", false},      {"ies", "es", true},     {"uesa", "en", false},
        {"uesa", "es", true},     {"wwii", "fr", false},     {"кот", "ru", true},     {"вкл", "ru", false},
        {"привет", "en", false},  {"привет", "de", false},   {"hello", "ru", false},  {"", "en", false},
        {"john", "de", false},    {"shit", "en", false},     {"ab", "de", false},     {"año", "pt", true},
        {"año", "en-US", true},   {"aaab", "en", true},      {"baaaa", "en", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WordList::isAcceptableWord(c.word, c.language), c.accepted) << c.word << " in " << c.language;
    }
}

TEST(WordAcceptability, ScalarClassTests) {
    EXPECT_FALSE(WordList::containsNonASCII(""));
    EXPECT_TRUE(WordList::containsNonASCII("café"));
    EXPECT_TRUE(WordList::containsNonLatin("a\u00BF"));
    EXPECT_FALSE(WordList::containsNonLatin("a\u00D7"));  // inside the Latin block, though no letter
    EXPECT_TRUE(WordList::containsNonCyrillic("дa"));
    EXPECT_TRUE(WordList::containsNonAlphabetic("ab1"));
    EXPECT_FALSE(WordList::looksLikeJunk("aaa"));
    EXPECT_TRUE(WordList::looksLikeJunk("xxx"));
}

}  // namespace
}  // namespace tarnwick
