#include <gtest/gtest.h>

#include "language/BlockedWords.hpp"

#include <algorithm>
#include <filesystem>
#include <latch>
#include <stop_token>
#include <thread>
#include <vector>

#include "tests/support/WordListFixture.hpp"
#include "diagnostics/AppLog.hpp"
#include "language/BlockedWords.hpp"
#include "language/WordFrequencyIndex.hpp"
#include "shared/ResourceDirectory.hpp"
#include "tests/support/LogRingMark.hpp"

namespace tarnwick {
namespace {

using test::WordListFixture;
using Lines = std::vector<std::string>;

// Lines holding `needle` logged since `mark`.
int countLogLines(const test::LogRingMark& mark, const std::string& needle) {
    const auto lines = mark.linesSince();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const auto& line) { return line.find(needle) != std::string::npos; }));
}

// Distinct acceptable words: "b" + vowel + letters, enough of them.
Lines manyWords(std::size_t count) {
    Lines words;
    const std::string letters = "bcdfghjklmnprstvwz";
    for (char a : letters) {
        for (char b : std::string("aeiou")) {
            for (char c : letters) {
                for (char d : std::string("aeiou")) {
                    for (char e : letters) {
                        if (words.size() == count) return words;
                        std::string word{a, b, c, d, e};
                        if (!isBlockedWord(word, "en")) words.push_back(std::move(word));
                    }
                }
            }
        }
    }
    return words;
}

TEST(WordList, NormalisesLinesAndCapsTheDrillList) {
    WordListFixture f;
    Lines lines = {"  Hello  ", "", "don't", "hello", "tsk", "rank\t17", "world\r"};
    auto extra = manyWords(12'000);
    lines.insert(lines.end(), extra.begin(), extra.end());
    f.write("wordlist-en.txt", lines);
    const auto words = f.list().bundledWords("en");
    ASSERT_EQ(words->size(), 10'000u);
    EXPECT_EQ((*words)[0], "hello");
    EXPECT_EQ((*words)[1], "rank");   // the word before the tab
    EXPECT_EQ((*words)[2], "world");  // CR LF leaves an empty line behind
    EXPECT_EQ((*words)[3], extra[0]);
    EXPECT_EQ(words->back(), extra[10'000 - 4]);
}

TEST(WordList, ALanguageWithoutListsFallsBackToEnglishUnderItsOwnName) {
    WordListFixture f;
    f.write("wordlist-en.txt", {"naïve", "apple", "house"});
    f.write("wordlist-ru.txt", {"кошка", "собака"});
    const auto de = f.list().bundledWords("de");
    EXPECT_EQ(*de, (Lines{"apple", "house"}));  // English rules: naïve dropped
    EXPECT_TRUE(f.list().isBundledWord(" Apple ", "de"));
    EXPECT_FALSE(f.list().isBundledWord("  ", "de"));
}

// The lists filtered under a language's own rules are taken as they are; a
// fallback's lists are filtered again for the language asked for.
TEST(WordList, CorpusMapsFilterAFallbackListUnderTheirOwnLanguage) {
    for (const bool russianList : {false, true}) {
        WordListFixture f;
        f.write("wordlist-en.txt", {"apple", "house"});
        f.write("common-en-top75k.txt", {"table", "apple"});
        if (russianList) f.write("wordlist-ru.txt", {"кошка"});
        const std::size_t russian = russianList ? 1 : 0;  // never the English words
        for (const auto& [language, words] : std::vector<std::pair<std::string, std::size_t>>{
                 {"en", 3}, {"de", 3}, {"ru", russian}}) {
            EXPECT_EQ(f.list().drillCorpusPatternWords(language)->size(), words) << language << russianList;
            std::int64_t pairs = 0;
            for (const auto& [pair, count] : *f.list().drillCorpusBigramCoverage(language, 3, 7)) pairs += count;
            EXPECT_EQ(pairs > 0, words > 0) << language << russianList;
        }
    }
}

TEST(WordList, MissingCommonListsFallBackToTheRequestedLanguagesOwnList) {
    WordListFixture f;
    f.write("wordlist-en.txt", {"apple", "house"});
    f.write("wordlist-de.txt", {"apfel", "haus"});
    f.write("wordlist-ru.txt", {"кошка", "собака"});
    f.list().setDrillLanguage("ru");
    const test::LogRingMark mark;
    // Not the Russian drill list that drills currently use.
    EXPECT_EQ(*f.list().commonWords("de"), (Lines{"apfel", "haus"}));
    EXPECT_EQ(*f.list().commonWords("fr"), (Lines{"apple", "house"}));
    EXPECT_EQ(*f.list().commonWords("de"), (Lines{"apfel", "haus"}));
    EXPECT_EQ(countLogLines(mark, "word_list_common_load_failed"), 2);
}

TEST(WordList, DrillLanguageSettingsNameOnlyFilesInsideTheResourceFolder) {
    WordListFixture f;
    f.write("wordlist-en.txt", {"apple"});
    f.write("code-javascript.txt", {"let x = 1;", "", "  const y = 2;"});
    WordListFixture::writeTo(f.resources().parent_path() / "wordlist-evil.txt", {"secret"});
    std::filesystem::create_symlink(f.resources().parent_path() / "wordlist-evil.txt",
                                    f.resources() / "wordlist-link.txt");
    WordListFixture::writeTo(f.resources() / "code-Upper.txt", {"nope"});
    for (const char* language : {"../wordlist-evil", "link", "../evil", "EN", "", "a/b",
                                 "abcdefghijklmnopqrstuvwxyz0123456789"}) {
        EXPECT_EQ(*f.list().bundledWords(language), Lines{"apple"}) << language;
    }
    f.preferences().set("drillCodeLanguage", "Upper");
    EXPECT_EQ(*f.list().codeSnippets(), (Lines{"let x = 1;", "  const y = 2;"}));
    f.preferences().set("drillCodeLanguage", "rust");
    EXPECT_EQ(f.list().randomCodeSnippets(5).size(), 2u);
}

TEST(WordList, SystemWordSetKeepsLowerCaseEntries) {
    WordListFixture f;
    WordListFixture::writeTo(f.systemWords(), {"Paris", "paris", "1st", "éclair", "Éclair", "apple"});
    EXPECT_TRUE(f.list().isDictionaryWord("paris"));
    EXPECT_FALSE(f.list().isDictionaryWord("Paris"));
    EXPECT_FALSE(f.list().isDictionaryWord("1st"));
    EXPECT_TRUE(f.list().isDictionaryWord("éclair"));
    EXPECT_EQ(f.list().dictionarySet()->size(), 3u);
}

TEST(WordList, UnreadableSystemWordListUsesTheDrillWordsOnce) {
    WordListFixture f;
    f.write("wordlist-en.txt", {"apple", "house"});
    const test::LogRingMark mark;
    EXPECT_TRUE(f.list().isDictionaryWord("apple"));
    WordListFixture::writeTo(f.systemWords(), {"zebra"});
    EXPECT_FALSE(f.list().isDictionaryWord("zebra"));  // not tried again
    EXPECT_EQ(countLogLines(mark, "word_list_system_dictionary_load_failed"), 1);
}

// The English list is read by name, never through the `words` link, which the
// distribution points at whichever list it likes (here German).
TEST(WordList, SystemWordSetIsEnglishWhateverTheWordsLinkNames) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Lines>> wordLists;
        bool hunspell;
        std::string source;  // logged; empty: none readable
        Lines known;
        Lines unknown;
    };
    const std::vector<Case> cases = {
        {"american first", {{"american-english", {"house", "color"}}, {"british-english", {"colour"}}}, true,
         "american_english", {"house", "color"}, {"colour", "haus"}},
        {"then british", {{"british-english", {"house", "colour"}}}, true, "british_english",
         {"house", "colour"}, {"haus", "houses"}},
        {"then Hunspell's", {}, true, "hunspell_en_us", {"house", "houses", "rehouse"}, {"haus", "und"}},
        {"none: the drill words", {}, false, "", {"apple"}, {"haus", "house"}},
    };
    for (const auto& c : cases) {
        WordListFixture f;
        f.write("wordlist-en.txt", {"apple"});
        WordListFixture::writeTo(f.wordLists() / "ngerman", {"haus", "und", "Straße"});
        std::filesystem::create_symlink("ngerman", f.wordLists() / "words");
        for (const auto& [file, words] : c.wordLists) WordListFixture::writeTo(f.wordLists() / file, words);
        if (c.hunspell) {
            WordListFixture::writeTo(f.hunspell() / "en_US.aff", {"SET UTF-8", "PFX A Y 1", "PFX A 0 re .",
                                                                  "SFX S Y 1", "SFX S 0 s ."});
            WordListFixture::writeTo(f.hunspell() / "en_US.dic", {"1", "house/AS"});
        }
        const test::LogRingMark mark;
        for (const auto& word : c.known) EXPECT_TRUE(f.list().isDictionaryWord(word)) << c.name << ": " << word;
        for (const auto& word : c.unknown) EXPECT_FALSE(f.list().isDictionaryWord(word)) << c.name << ": " << word;
        if (c.source.empty()) {
            EXPECT_EQ(countLogLines(mark, "word_list_system_dictionary_load_failed"), 1) << c.name;
        } else {
            EXPECT_EQ(countLogLines(mark, "word_list_system_dictionary_read_source source=" + c.source), 1) << c.name;
        }
    }
}

TEST(WordList, DrillLanguageFollowsTypedWords) {
    WordListFixture f;
    auto& list = f.list();
    list.observeTypedWord("привет");
    EXPECT_EQ(list.drillLanguage(), "ru");
    list.observeTypedWord("hello");
    list.observeTypedWord("мир");
    list.observeTypedWord("world");
    list.observeTypedWord("again");
    list.observeTypedWord("abc1");
    list.observeTypedWord("café");
    list.observeTypedWord("x");
    EXPECT_EQ(list.drillLanguage(), "ru");
    list.observeTypedWord("third");
    EXPECT_EQ(list.drillLanguage(), "en");
    list.setDrillLanguage("de");
    list.observeTypedWord("кот");
    EXPECT_EQ(list.drillLanguage(), "ru");
    for (const char* word : {"one", "two", "three"}) list.observeTypedWord(word);
    EXPECT_EQ(list.drillLanguage(), "en");
}

TEST(WordList, CurrentWordsFollowTheDrillLanguageAndFeedTheMigration) {
    WordListFixture f;
    EXPECT_FALSE(f.list().currentWordSetForMigration().has_value());
    WordListFixture g;
    g.write("wordlist-en.txt", {"apple", "house"});
    g.write("wordlist-de.txt", {"apfel"});
    EXPECT_EQ(*g.list().currentWords(), (Lines{"apple", "house"}));
    g.preferences().set("drillLanguage", "de");
    EXPECT_EQ(*g.list().currentWords(), Lines{"apfel"});
    const auto set = g.list().currentWordSetForMigration();
    ASSERT_TRUE(set.has_value());
    EXPECT_TRUE(set->contains("apfel"));
    EXPECT_EQ(g.list().knownWord(" Apfel ").value_or(""), "apfel");
    EXPECT_FALSE(g.list().knownWord("zebra").has_value());
}

TEST(WordList, BigramCoverageCountsDistinctWordsWithinBounds) {
    WordListFixture f;
    f.write("wordlist-en.txt", {"abab", "cabin", "abstract", "about"});
    f.write("common-en-top75k.txt", {"about", "tab"});
    const auto coverage = f.list().drillCorpusBigramCoverage("en", 3, 7);
    EXPECT_EQ(coverage->at("ab"), 4);  // abab once, cabin, about, tab; not abstract (8)
    EXPECT_EQ(coverage->count("ct"), 0u);
}

// A quit stops the start-up warm-up: what it read before stays, nothing
// after the stop is read, and a corpus map cut short is never kept.
TEST(WordList, AStoppedWarmUpKeepsOnlyWhatItFinished) {
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "finished");
        WordListFixture f;
        f.write("wordlist-en.txt", {"abab", "cabin", "about"});
        f.write("common-en-top75k.txt", {"about", "tab"});
        std::stop_source stop;
        if (stopped) stop.request_stop();
        f.list().prewarm(std::string("en"), stop.get_token());
        std::filesystem::remove_all(f.resources());  // from now on only what was kept answers
        EXPECT_EQ(f.list().bundledWords("en")->size(), stopped ? 0u : 3u);
        EXPECT_EQ(f.list().drillCorpusBigramCoverage("en", 3, 7)->count("ab"), stopped ? 0u : 1u);
    }
}

TEST(WordList, ACorpusMapCutShortIsNotKept) {
    WordListFixture f;
    f.write("wordlist-en.txt", {"abab", "cabin", "about"});
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(f.list().drillCorpusPatternWords("en", stop.get_token()), nullptr);
    EXPECT_EQ(f.list().drillCorpusBigramCoverage("en", 3, 7, stop.get_token()), nullptr);
    EXPECT_TRUE(f.list().drillCorpusPatternWords("en")->find("ab").has_value());
    EXPECT_EQ(f.list().drillCorpusBigramCoverage("en", 3, 7)->at("ab"), 3);
}

// The map keeps each pattern's words as gaps of one to three bytes: what it
// lists must be exactly the corpus words holding the pattern, in order.
TEST(WordList, PatternMapListsEveryWordHoldingThePatternInOrder) {
    WordListFixture f;
    // "xqx" is in the first and the last word only: a gap of three bytes.
    f.write("wordlist-en.txt", {"xqxa", "quiet", "babab"});
    auto common = manyWords(19'999);  // from "babab", already a drill word
    common.push_back("xqxb");
    f.write("common-en-top75k.txt", common);
    const auto map = f.list().drillCorpusPatternWords("en");
    ASSERT_GT(map->size(), 20'000u);
    ASSERT_EQ(map->word(0), "xqxa");
    ASSERT_EQ(map->word(static_cast<std::uint32_t>(map->size() - 1)), "xqxb");
    for (const std::string pattern : {"a", "ba", "bab", "zuz", "xqx", "q", "uie"}) {
        std::vector<std::uint32_t> expected;
        for (std::uint32_t i = 0; i < map->size(); ++i) {
            if (map->word(i).find(pattern) != std::string_view::npos) expected.push_back(i);
        }
        const auto found = map->find(pattern);
        ASSERT_TRUE(found.has_value()) << pattern;
        EXPECT_EQ(std::vector<std::uint32_t>(found->begin(), found->end()), expected) << pattern;
        EXPECT_EQ(found->size(), expected.size()) << pattern;
    }
    EXPECT_FALSE(map->find("qq").has_value());
}

// Patterns of several bytes a character: two-byte ones are looked up packed
// in a number, runs of over seven bytes by their text; neither may merge with
// a pattern of the same bytes split otherwise.
TEST(WordList, PatternMapKeysPatternsOfWideCharacters) {
    WordList::PatternWords::Builder builder;
    builder.add("кот", {"к", "о", "т"});
    builder.add("日本語", {"日", "本", "語"});
    builder.add("kot", {"k", "o", "t"});
    builder.add("котик", {"к", "о", "т", "и", "к"});
    const auto map = std::move(builder).build();
    const auto words = [&](const std::string& pattern) {
        const auto found = map.find(pattern);
        return found ? std::vector<std::uint32_t>(found->begin(), found->end()) : std::vector<std::uint32_t>{};
    };
    EXPECT_EQ(words("к"), (std::vector<std::uint32_t>{0, 3}));  // twice in "котик", listed once
    EXPECT_EQ(words("кот"), (std::vector<std::uint32_t>{0, 3}));
    EXPECT_EQ(words("тик"), (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(words("日本語"), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(words("本語"), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(words("kot"), (std::vector<std::uint32_t>{2}));
    EXPECT_TRUE(words("котик").empty());  // longer than three characters
    EXPECT_TRUE(words("ко т").empty());
    EXPECT_EQ(map.word(1), "日本語");
}

// The drill texts and the start-up warm-up ask for the same map at once: one
// build, shared, rather than a copy each.
TEST(WordList, CallersAskingAtOnceShareOneCorpusMap) {
    WordListFixture f;
    f.write("wordlist-en.txt", manyWords(10'000));
    WordList& list = f.list();
    constexpr int kCallers = 4;
    std::latch start(kCallers);
    std::vector<std::shared_ptr<const WordList::PatternWords>> patterns(kCallers);
    std::vector<std::shared_ptr<const WordList::BigramCoverage>> coverages(kCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            start.arrive_and_wait();
            patterns[i] = list.drillCorpusPatternWords("en");
            coverages[i] = list.drillCorpusBigramCoverage("en", 3, 7);
        });
    }
    for (auto& caller : callers) caller.join();
    for (int i = 0; i < kCallers; ++i) {
        ASSERT_NE(patterns[i], nullptr);
        EXPECT_EQ(patterns[i].get(), patterns[0].get());
        EXPECT_EQ(coverages[i].get(), coverages[0].get());
    }
    EXPECT_EQ(patterns[0]->size(), 10'000u);
}

TEST(WordList, SortedWordsFindExactlyTheWordsOfTheirList) {
    const WordList::SortedWords words(std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"the", "of", "zebra", "a", "of", "für"}));
    for (const std::string_view word : {"the", "of", "zebra", "a", "für"}) EXPECT_TRUE(words.contains(word)) << word;
    for (const std::string_view word : {"", "th", "then", "b", "zz", "fur", "The"}) {
        EXPECT_FALSE(words.contains(word)) << word;
    }
    EXPECT_EQ(words.size(), 6u);
    EXPECT_FALSE(WordList::SortedWords(std::make_shared<const std::vector<std::string>>()).contains("a"));
}

TEST(WordList, ReadsTheShippedResources) {
    test::TempDir dir;
    Preferences preferences(dir / "preferences.json");
    WordList list(resourceDirectory(), preferences);
    EXPECT_TRUE(list.bundledWordSet("ru")->contains("кошка"));
    EXPECT_TRUE(list.commonWordSet("de")->contains("haus"));
    EXPECT_GE(list.codeSnippets()->size(), 20u);
    EXPECT_TRUE(list.isDictionaryWord("house"));
}

TEST(WordFrequencyIndex, RanksByLineUnlessATabGivesTheRank) {
    test::TempDir dir;
    test::WordListFixture::writeTo(dir / "ranks.txt",
                                   {"the", "", "  Of\t", "to", "Apple\t17", "pear\tx", "to", "\t plum \t"});
    const WordFrequencyIndex index(dir / "ranks.txt");
    const std::unordered_map<std::string, std::int64_t> expected = {
        {"the", 1}, {"of", 2}, {"to", 6}, {"apple", 17}, {"pear", 5}, {"plum", 7}};
    EXPECT_EQ(index.rankMap, expected);
    EXPECT_TRUE(WordFrequencyIndex(dir / "missing.txt").rankMap.empty());
    EXPECT_TRUE(WordFrequencyIndex::shared().rankMap.contains("the"));
}

}  // namespace
}  // namespace tarnwick
