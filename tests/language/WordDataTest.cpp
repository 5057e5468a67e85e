// The shipped word lists (resources/words, made by scripts/make-wordlists):
// frequency order, real words, and no alphabet or length skew.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_set>

#include "tests/support/WordListFixture.hpp"
#include "capture/FocusSessionWriter.hpp"
#include "language/BlockedWords.hpp"
#include "language/OffensiveWords.hpp"
#include "language/WordFrequencyIndex.hpp"
#include "models/records/WordEvent.hpp"
#include "platform/linux/HunspellSpellChecker.hpp"
#include "shared/ResourceDirectory.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

const std::vector<std::string> kShippedLanguages = {"en", "de", "fr", "es", "ru"};

struct ShippedLists {
    test::TempDir dir;
    Preferences preferences{dir / "preferences.json"};
    WordList list{resourceDirectory(), preferences};
};

ShippedLists& shipped() {
    static ShippedLists lists;
    return lists;
}

// A word's rank: the English frequency index, else its position in the drill
// list of the language (most frequent first); none when the list lacks it.
std::optional<std::int64_t> rankOf(const std::string& language, const std::string& word) {
    if (language == "en") {
        const auto& ranks = WordFrequencyIndex::shared().rankMap;
        const auto found = ranks.find(word);
        return found == ranks.end() ? std::nullopt : std::optional(found->second);
    }
    const auto& words = *shipped().list.bundledWords(language);
    const auto found = std::find(words.begin(), words.end(), word);
    if (found == words.end()) return std::nullopt;
    return found - words.begin() + 1;
}

struct RankBand {
    std::string language;
    std::string word;
    std::int64_t from;  // the rank lies in [from, to]; to 0: beyond `from` or no rank at all
    std::int64_t to;
};

TEST(ShippedWordLists, WellKnownWordsFallInTheirRankBands) {
    const std::vector<RankBand> bands = {
        {"en", "the", 1, 100},      {"en", "and", 1, 100},       {"en", "that", 1, 100},
        {"en", "with", 1, 100},     {"en", "to", 1, 100},        {"en", "through", 101, 1000},
        {"en", "something", 1, 1000}, {"en", "because", 1, 1000}, {"en", "solemn", 5001, 0},
        {"en", "quixotic", 5001, 0},
        {"de", "und", 1, 100},      {"de", "nicht", 1, 100},     {"de", "ich", 1, 100},
        {"de", "zeit", 1, 1000},    {"de", "haus", 1, 1000},     {"de", "frauen", 1, 1000},
        {"de", "dolch", 5001, 0},
        {"fr", "pour", 1, 100},     {"fr", "dans", 1, 100},      {"fr", "avec", 1, 100},
        {"fr", "toujours", 1, 1000}, {"fr", "maison", 1, 1000},  {"fr", "vitamine", 5001, 0},
        {"es", "para", 1, 100},     {"es", "pero", 1, 100},      {"es", "como", 1, 100},
        {"es", "tiempo", 1, 1000},  {"es", "casa", 1, 1000},     {"es", "caramelo", 5001, 0},
        {"ru", "что", 1, 100},      {"ru", "это", 1, 100},       {"ru", "как", 1, 100},
        {"ru", "время", 1, 1000},   {"ru", "всегда", 1, 1000},   {"ru", "синдром", 5001, 0},
    };
    for (const auto& band : bands) {
        const auto rank = rankOf(band.language, band.word);
        if (band.to == 0) {
            EXPECT_TRUE(!rank || *rank >= band.from) << band.language << " " << band.word << " ranks " << rank.value_or(-1);
            // A rare word is still a known word of the language.
            if (band.word != "quixotic") {
                EXPECT_TRUE(shipped().list.knownWord(band.word, band.language)) << band.word;
            }
        } else {
            ASSERT_TRUE(rank) << band.language << " " << band.word << " has no rank";
            EXPECT_GE(*rank, band.from) << band.language << " " << band.word;
            EXPECT_LE(*rank, band.to) << band.language << " " << band.word;
        }
    }
}

TEST(ShippedWordLists, HaveTheirSizes) {
    auto& list = shipped().list;
    // The committed lists hold 10,000 and 75,000 words; "butt", "butts" and the
    // words that shame a body or a mind ("fatty", "moron", ...) stay out of drills.
    EXPECT_EQ(list.bundledWords("en")->size(), 9'991u);
    EXPECT_EQ(list.commonWords("en")->size(), 74'985u);
    for (const auto& language : kShippedLanguages) {
        // The other languages' frequency sources hold 10,000 forms, of which
        // the real drill words are 7,000 to 9,000.
        EXPECT_GE(list.bundledWords(language)->size(), 6'500u) << language;
        EXPECT_LE(list.bundledWords(language)->size(), 10'000u) << language;
        EXPECT_GE(list.commonWords(language)->size(), 60'000u) << language;
        // The common list starts with the drill list: most frequent first.
        const auto& drill = *list.bundledWords(language);
        const auto& common = *list.commonWords(language);
        EXPECT_TRUE(std::equal(drill.begin(), drill.begin() + 1000, common.begin())) << language;
    }
}

// Lists in no alphabetical order, no letter starting more than its share,
// words of every drill length, long words not cut off.
TEST(ShippedWordLists, SpreadOverFirstLettersAndLengths) {
    auto& list = shipped().list;
    for (const auto& language : kShippedLanguages) {
        // п starts about a sixth of Russian vocabulary (по-, при-, про-, пере-, под-).
        const double maxShare = language == "ru" ? 0.20 : 0.15;
        for (const bool common : {false, true}) {
            const auto& words = common ? *list.commonWords(language) : *list.bundledWords(language);
            std::map<std::string, std::size_t> byFirst;
            std::map<std::size_t, std::size_t> byLength;
            for (const auto& word : words) {
                ++byFirst[text::prefixCharacters(word, 1)];
                ++byLength[std::min<std::size_t>(text::characterCount(word), 16)];
            }
            // Words of equal frequency come in no alphabetical order either.
            std::size_t ascending = 0;
            for (std::size_t i = 1; i < words.size(); ++i) ascending += words[i - 1] < words[i] ? 1 : 0;
            const double ascendingShare = static_cast<double>(ascending) / static_cast<double>(words.size());
            const std::string where = language + (common ? " common list" : " drill list");
            EXPECT_GT(ascendingShare, 0.3) << where;
            EXPECT_LT(ascendingShare, 0.7) << where;
            const auto top = std::max_element(byFirst.begin(), byFirst.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
            EXPECT_LE(static_cast<double>(top->second), maxShare * static_cast<double>(words.size()))
                << where << ": " << top->first << " starts " << top->second << " of " << words.size();
            // Drills ask for words of 3 to 12 letters, word replays up to 15.
            for (std::size_t length = 3; length <= 12; ++length) {
                EXPECT_GE(byLength[length], 100u) << where << ", length " << length;
            }
            EXPECT_GE(byLength[13] + byLength[14] + byLength[15], 50u) << where;
            std::size_t longWords = 0;
            for (const auto& [length, count] : byLength) longWords += length >= 7 ? count : 0;
            EXPECT_GE(longWords, words.size() / 4) << where << ": words of 7 letters or more";
        }
    }
}

std::string capitalised(const std::string& word) {
    const auto first = text::prefixCharacters(word, 1);
    return text::uppercased(first) + word.substr(first.size());
}

// Every drill word is spelled as the installed Hunspell dictionaries spell it
// (German nouns capitalised), and none is blocked.
TEST(ShippedWordLists, HoldRealWordsOnly) {
    HunspellSpellChecker hunspell;
    const auto tag = hunspell.uniqueDocumentTag();
    for (const std::string language : {"en", "de", "ru"}) {
        std::vector<std::string> rejected;
        for (const auto& word : *shipped().list.bundledWords(language)) {
            const bool accepted = hunspell.checkWord(word, language, tag).value_or(false) ||
                                  (language == "de" && hunspell.checkWord(capitalised(word), language, tag).value_or(false));
            if (!accepted) rejected.push_back(word);
        }
        EXPECT_TRUE(rejected.empty()) << language << ": " << rejected.size() << " words, first " << rejected.front();
    }
    const std::vector<std::pair<std::string, std::string>> absent = {
        {"en", "usa"},    {"en", "fbi"},      {"en", "didn"},     {"en", "fuck"},    {"en", "shit"},
        {"de", "peter"},  {"de", "thomas"},   {"de", "daniels"},  {"de", "randall"}, {"de", "scheiße"},
        {"de", "verdammt"},
        {"fr", "philippe"}, {"fr", "merde"},  {"fr", "putain"},
        {"es", "john"},   {"es", "mierda"},   {"es", "puta"},     {"es", "tetas"},
        {"ru", "джон"},   {"ru", "москва"},   {"ru", "сука"},     {"ru", "блядь"},
    };
    for (const auto& [language, word] : absent) {
        EXPECT_FALSE(shipped().list.commonWordSet(language)->contains(word)) << language << " " << word;
        EXPECT_FALSE(shipped().list.bundledWordSet(language)->contains(word)) << language << " " << word;
    }
    for (const auto& language : kShippedLanguages) {
        const auto& words = *shipped().list.commonWords(language);
        EXPECT_TRUE(std::none_of(words.begin(), words.end(), [](const auto& w) { return isBlockedWord(w); }));
    }
}

// The committed files as they are, not as the program filters them on reading.
const std::unordered_set<std::string>& committedWords(const std::string& language) {
    static std::map<std::string, std::unordered_set<std::string>> byLanguage;
    if (const auto found = byLanguage.find(language); found != byLanguage.end()) return found->second;
    auto& words = byLanguage[language];
    for (const auto& name : {"wordlist-" + language + ".txt", "common-" + language + "-top75k.txt"}) {
        std::ifstream file(resourceDirectory() / name);
        std::stringstream content;
        content << file.rdbuf();
        for (auto& line : text::splitLines(content.str())) {
            if (!line.empty()) words.insert(std::move(line));
        }
    }
    return words;
}

// No word of a list is a word of the offensive-word list, one of them with a
// plural ending, or (English and German, whose compounds are one word) one of
// at least 4 letters followed by another word of the lists; the allow-list's
// ordinary words stay.
TEST(ShippedWordLists, HoldNoOffensiveWord) {
    const std::map<std::string, std::vector<std::string>> plurals = {
        {"en", {"s", "es"}}, {"de", {"e", "en", "er", "n", "s"}}, {"fr", {"s", "x"}},
        {"es", {"s", "es"}}, {"ru", {"ы", "и", "а", "я"}}};
    for (const auto& language : kShippedLanguages) {
        const auto& table = offensiveWordTables().find(language)->second;
        const auto& words = committedWords(language);
        ASSERT_GT(words.size(), 50'000u) << language;
        const auto& endings = plurals.at(language);
        const bool compounds = language == "en" || language == "de";
        std::size_t found = 0;
        std::string first;
        for (const auto& word : words) {
            if (table.allowed.contains(word)) continue;
            bool offensive = table.listed.contains(word);
            const auto characters = text::characters(word);
            std::string head;
            for (std::size_t n = 1; n < characters.size() && !offensive; ++n) {
                head += characters[n - 1];
                if (!table.listed.contains(head)) continue;
                const std::string rest = word.substr(head.size());
                offensive = std::find(endings.begin(), endings.end(), rest) != endings.end() ||
                            (compounds && n >= 4 && characters.size() - n >= 3 && words.contains(rest));
            }
            if (!offensive) continue;
            if (found++ == 0) first = word;
        }
        EXPECT_EQ(found, 0u) << language << ": " << found << " words, the first " << first;
    }
    const std::vector<std::pair<std::string, std::string>> kept = {
        {"en", "cocktail"}, {"en", "analysis"}, {"en", "button"}, {"de", "nackt"},
        {"de", "butter"},   {"fr", "pédale"},   {"fr", "connecter"}, {"es", "infierno"}};
    for (const auto& [language, word] : kept) EXPECT_TRUE(committedWords(language).contains(word)) << language << " " << word;
}

WordEvent typed(const std::string& word, std::int64_t durationMs, std::int64_t at) {
    WordEvent event;
    event.timestamp = at;
    event.finalWord = word;
    event.durationMs = durationMs;
    return event;
}

// The cognitive-load figure separates common words (rank up to 200) from rare
// ones (beyond 2,000) by the shipped ranks, not by word length: the common
// words here are long and the rare ones short.
TEST(ShippedWordLists, CognitiveLoadSeparatesCommonFromRareWords) {
    const std::vector<std::string> common = {"something", "through", "because", "people", "really",
                                             "little",    "thought", "always",  "before", "nothing"};
    const std::vector<std::string> rare = {"tilt", "grunt", "forks", "pew", "vat", "solemn"};
    const auto& index = WordFrequencyIndex::shared();
    for (const auto& word : common) {
        ASSERT_TRUE(index.rankMap.contains(word)) << word;
        EXPECT_LE(index.rankMap.at(word), 200) << word;
    }
    for (const auto& word : rare) {
        EXPECT_TRUE(!index.rankMap.contains(word) || index.rankMap.at(word) > 2000) << word;
    }
    const auto session = [&](std::int64_t commonMs, std::int64_t rareMs) {
        std::vector<WordEvent> events;
        std::int64_t at = 0;
        for (const auto& word : common) events.push_back(typed(word, commonMs, at += 1000));
        for (const auto& word : rare) events.push_back(typed(word, rareMs, at += 1000));
        return events;
    };
    // Rare words at a quarter of the common words' speed: the high end.
    EXPECT_NEAR(FocusSessionWriter::cognitiveLoadDelta(session(300, 1200), index).value_or(-1), 0.75, 1e-9);
    // Rare words as fast as common ones: the low end.
    EXPECT_EQ(FocusSessionWriter::cognitiveLoadDelta(session(300, 300), index), 0.0);
}

}  // namespace
}  // namespace tarnwick
