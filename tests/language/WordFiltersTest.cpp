#include <gtest/gtest.h>

#include "language/BlockedWords.hpp"
#include "language/OffensiveWords.hpp"
#include "language/WordList.hpp"

namespace tarnwick {
namespace {

TEST(BlockedWords, WholeWordsIgnoreCaseAndSubstringsBlockAnywhere) {
    EXPECT_EQ(blockedWordSet().size(), 117u);
    EXPECT_EQ(blockedSubstrings().size(), 3u);
    EXPECT_TRUE(isBlockedWord("hitler"));
    EXPECT_TRUE(isBlockedWord("HITLER"));
    EXPECT_TRUE(isBlockedWord("Hitler"));
    EXPECT_FALSE(isBlockedWord("hitler "));        // nothing is trimmed
    EXPECT_FALSE(isBlockedWord("scrape"));         // a whole word inside a longer one
    EXPECT_TRUE(isBlockedWord("xfaggots"));        // a substring anywhere
    EXPECT_FALSE(isBlockedWord("grape"));
    // The offensive list allows "butt" as an ordinary word; as an anatomical term it stays out of drills.
    EXPECT_TRUE(isBlockedWord("butt", "en"));
    EXPECT_TRUE(isBlockedWord("Butts", "en"));
    EXPECT_FALSE(isBlockedWord("button", "en"));
    EXPECT_FALSE(isBlockedWord("butter", "de"));
}

// Words that shame a body or a mind stay out; the ordinary words they sit beside do not.
TEST(BlockedWords, ShamingWordsAreBlockedAndTheirNeighboursAreNot) {
    struct Case {
        const char* word;
        bool blocked;
    };
    const Case cases[] = {
        {"fatty", true},  {"Fatties", true}, {"fatso", true},   {"midget", true},  {"moron", true},
        {"imbeciles", true}, {"fat", false}, {"fatal", false},  {"fathom", false}, {"patty", false},
        {"morning", false}, {"middle", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isBlockedWord(c.word, "en"), c.blocked) << c.word;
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

// The rules of an offensive-word table, on stand-in words.
TEST(OffensiveWords, RulesOfATable) {
    const auto tables = parseOffensiveWords(
        "# comment\n"
        "xx\tprefix\t6\n"
        "xx\tending\ts\nxx\tending\ter\n"
        "xx\tlisted\tgrob\nxx\tlisted\tplumpen\nxx\tlisted\tgrobber\n"
        "xx\tstem\tflinsch\nxx\tform\tgrobhaus\nxx\tallowed\tgrobs\n"
        "xx\tunknown\tzzz\nmalformed line\n"
        "yy\tlisted\tgrob\n");
    struct Case {
        const char* word;
        const char* language;
        bool offensive;
    };
    const Case cases[] = {
        {"grob", "xx", true},         // listed
        {"grober", "xx", true},       // listed + ending
        {"grobs", "xx", false},       // allowed, though listed + ending
        {"grobxy", "xx", false},      // no ending, and too short a head to begin a compound
        {"grobhaus", "xx", true},     // a found form
        {"flinscher", "xx", true},    // stem + ending
        {"flinsch", "xx", false},     // a stem alone
        {"plumpenkopf", "xx", true},  // begins with a listed word of 6 letters or more
        {"plumpe", "xx", false},
        {"grobberei", "xx", true},
        {"grober", "yy", false},      // yy has no endings and no prefix rule
        {"grob", "yy", true},
        {"grob", "zz", false},        // no table
        {"zzz", "xx", false},
        {"", "xx", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isOffensiveWord(c.word, c.language, tables), c.offensive) << c.word << " in " << c.language;
    }
}

// The shipped list, by drill language: inflections and compounds of listed
// words are blocked, ordinary words it over-reaches on are not, and a word is
// judged in its own language only.
TEST(BlockedWords, ByDrillLanguage) {
    for (const char* language : {"en", "de", "fr", "es", "ru"}) {
        ASSERT_TRUE(offensiveWordTables().contains(language)) << language;
        EXPECT_GT(offensiveWordTables().find(language)->second.listed.size(), 30u) << language;
    }
    struct Case {
        const char* word;
        const char* language;
        bool blocked;
    };
    const Case cases[] = {
        {"Fuckers", "en", true},     {"motherfucking", "en", true}, {"cocksucker", "en", true},
        {"fuckhead", "en", true},    {"cocktail", "en", false},     {"butter", "en", false},
        {"analysis", "en", false},   {"scatter", "en", false},      {"button", "en", false},
        {"arschlochs", "de", true},  {"hurensohn", "de", true},     {"nackt", "de", false},
        {"bitte", "de", false},      {"bitte", "fr", true},         {"connecter", "fr", false},
        {"pédale", "fr", false},     {"putains", "fr", true},       {"con", "es", false},
        {"infierno", "es", false},   {"pendejos", "es", true},      {"trio", "es", false},
        {"дерьма", "ru", true},       {"голый", "ru", false},        {"привет", "ru", false},
        {"hitler", "de", true},      // the built-in set holds in every language
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isBlockedWord(c.word, c.language), c.blocked) << c.word << " in " << c.language;
    }
    EXPECT_EQ(filterBlockedWords({"Alpha", "fuckers", "cocktail"}, "en"), (std::vector<std::string>{"Alpha", "cocktail"}));
}

TEST(BlockedWords, DrillTextsLoseTheirBlockedWordsOnly) {
    EXPECT_EQ(withoutBlockedWords("the \"Fuckers,\" ran  home", "en"), "the ran  home");
    EXPECT_EQ(withoutBlockedWords("if (x) { return; } cocktail", "en"), "if (x) { return; } cocktail");
    EXPECT_EQ(withoutBlockedWords("fuckers", "en"), "");
    EXPECT_EQ(withoutBlockedWords("", "en"), "");
}

}  // namespace
}  // namespace tarnwick
