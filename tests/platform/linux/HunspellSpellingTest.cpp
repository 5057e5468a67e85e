// The spelling engine over the distribution's Hunspell dictionaries (en_US,
// de_DE, ru_RU, fr and es_ES from scripts/bootstrap).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/capture/SpellingFixture.hpp"
#include "capture/LanguageDetectionEngine.hpp"
#include "platform/linux/HunspellSpellChecker.hpp"
#include "shared/ResourceDirectory.hpp"

namespace tarnwick {
namespace {

using test::code;
using test::codes;

HunspellSpellChecker& hunspell() {
    static HunspellSpellChecker checker;
    return checker;
}

// A spell-check engine over Hunspell, the generated word lists and the
// system word list.
struct RealEngine {
    test::TempDir dir;
    Preferences preferences{dir / "preferences.json"};
    WordList words{resourceDirectory(), preferences};
    InMemoryTypingLanguages languages;
    InMemoryLearnedWordStore learned;
    SpellCheckEngine engine{hunspell(), words, languages, learned};

    void setTypingLanguages(std::vector<LanguageCode> list) { engine.invalidateCache(languages.set(std::move(list))); }
};

TEST(Hunspell, ListsTheInstalledDictionaries) {
    const auto languages = hunspell().availableLanguages();
    for (const char* id : {"en_US", "de_DE", "ru_RU"}) {
        EXPECT_NE(std::find(languages.begin(), languages.end(), id), languages.end()) << id;
    }
    EXPECT_NE(hunspell().uniqueDocumentTag(), hunspell().uniqueDocumentTag());
}

TEST(Hunspell, ScansAFolderAndPrefersTheHomeRegion) {
    test::TempDir dir;
    auto dictionary = [&](const std::string& id, const std::vector<std::string>& words, bool withAff = true) {
        if (withAff) test::WordListFixture::writeTo(dir / (id + ".aff"), {"SET UTF-8"});
        std::vector<std::string> lines = {std::to_string(words.size())};
        lines.insert(lines.end(), words.begin(), words.end());
        test::WordListFixture::writeTo(dir / (id + ".dic"), lines);
    };
    ::setenv("LC_ALL", "C", 1);  // no regional preference of the user's own
    dictionary("de_BE", {"belgisch"});
    dictionary("de_DE", {"deutsch"});
    dictionary("hyph_de_DE", {"x"});
    dictionary("fr_FR", {"maison"}, false);  // no affix file: not a dictionary
    HunspellSpellChecker checker({dir.path()});
    EXPECT_EQ(checker.availableLanguages(), (std::vector<std::string>{"de_BE", "de_DE"}));
    const auto tag = checker.uniqueDocumentTag();
    EXPECT_EQ(checker.checkWord("deutsch", std::string("de"), tag), true);
    EXPECT_EQ(checker.checkWord("belgisch", std::string("de_BE"), tag), true);
    EXPECT_EQ(checker.checkWord("maison", std::string("fr"), tag), std::nullopt);
    for (const auto& [language, has] : std::vector<std::pair<std::string, bool>>{
             {"de", true}, {"de_BE", true}, {"de_AT", true}, {"fr", false}, {"fr_FR", false}, {"xx", false}}) {
        EXPECT_EQ(checker.hasDictionary(language), has) << language;
    }
    dictionary("fr_FR", {"maison"});
    EXPECT_EQ(checker.availableLanguages().size(), 3u);
    EXPECT_EQ(checker.checkWord("maison", std::string("fr"), tag), true);
    EXPECT_EQ(checker.hasDictionary("fr"), true);
}

TEST(Hunspell, TableOfWords) {
    struct Case {
        const char* word;
        const char* language;
        std::optional<bool> correct;
    };
    const Case cases[] = {
        {"house", "en_US", true},   {"hosue", "en_US", false},     {"house", "en", true},
        {"Haus", "de_DE", true},    {"Haus", "en_US", false},      {"Straße", "de", true},
        {"Mädchen", "de", true},    {"Madchen", "de", false},      {"don't", "en", true},
        {"don\u2019t", "en", true}, {"dont", "en", false},         {"well-known", "en", true},
        {"userName", "en", false},  {"file_name", "en", false},    {"дом", "ru", true},
        {"house", "zz", std::nullopt}, {"house", "", std::nullopt},
    };
    const auto tag = hunspell().uniqueDocumentTag();
    for (const auto& c : cases) {
        EXPECT_EQ(hunspell().checkWord(c.word, std::string(c.language), tag), c.correct) << c.word << " in " << c.language;
    }
    const auto guesses = hunspell().guesses("recieve", std::string("en"), tag);
    ASSERT_FALSE(guesses.empty());
    EXPECT_EQ(guesses.front(), "receive");
    EXPECT_TRUE(hunspell().guesses("house", std::string("zz"), tag).empty());
}

TEST(Hunspell, EngineVerdictsCloseGuessesAndIdentifiers) {
    RealEngine r;
    r.setTypingLanguages(codes({"en"}));
    using Verdict = SpellCheckEngine::Verdict;
    EXPECT_EQ(r.engine.checkWord("house", false), (Verdict{true, code("en")}));
    EXPECT_EQ(r.engine.checkWord("don't", false), (Verdict{true, code("en")}));
    EXPECT_EQ(r.engine.checkWord("recieve", false), (Verdict{false, std::nullopt}));
    EXPECT_TRUE(r.engine.hasCloseGuess("recieve"));
    EXPECT_TRUE(r.engine.hasCloseGuess("teh"));
    EXPECT_FALSE(r.engine.hasCloseGuess("xqzvbnmw"));
    EXPECT_EQ(r.engine.isSpelledCorrectly("hosue"), false);
    EXPECT_EQ(r.engine.isSpelledCorrectly("house"), true);
    // Contractions typed without their apostrophe are not English words, and
    // identifiers never reach the checker.
    EXPECT_TRUE(SpellCheckEngine::apostropheFreeContractions().contains("dont"));
    EXPECT_FALSE(r.engine.firstAcceptingLanguage("dont", codes({"en"})).has_value());
    for (const char* word : {"userName", "file_name", "example.com", "src/main"}) {
        EXPECT_TRUE(SpellCheckEngine::looksLikeIdentifier(word)) << word;
    }
}

// Correct words of the five drill languages are no misspellings with their
// dictionaries installed, whichever typing language picks the dictionary;
// real misspellings still are.
TEST(Hunspell, MisspellingVerdictsInTheDrillLanguages) {
    RealEngine r;
    struct Case {
        const char* word;
        std::vector<const char*> typing;
        bool misspelled;
    };
    const Case cases[] = {
        {"привет", {"en"}, false},   {"приветт", {"en"}, true},
        {"hello", {"en"}, false},    {"recieve", {"en"}, true},
        {"Straße", {"de"}, false},   {"Straße", {"en", "de"}, false}, {"Strße", {"de"}, true},
        {"café", {"fr"}, false},     {"caffé", {"fr"}, true},
        {"mañana", {"es"}, false},   {"mañana", {"en", "es"}, false}, {"mañanna", {"es"}, true},
    };
    for (const auto& c : cases) {
        std::vector<LanguageCode> typing;
        for (const char* language : c.typing) typing.push_back(code(language));
        r.setTypingLanguages(typing);
        EXPECT_EQ(r.engine.hasCloseGuess(c.word), c.misspelled) << c.word << " typing " << c.typing.front();
        EXPECT_EQ(r.engine.isSpelledCorrectly(c.word), !c.misspelled) << c.word << " typing " << c.typing.front();
    }
}

TEST(Hunspell, TheVerdictCacheFollowsTheTypingLanguages) {
    RealEngine r;
    using Verdict = SpellCheckEngine::Verdict;
    r.setTypingLanguages(codes({"de", "en"}));
    EXPECT_EQ(r.engine.checkWord("Hand", false), (Verdict{true, code("de")}));
    EXPECT_EQ(r.engine.checkWord("hand", false), (Verdict{true, code("de")}));  // from the cache, by lower case
    EXPECT_EQ(r.engine.checkWord("Mädchen", false), (Verdict{true, code("de")}));
    r.setTypingLanguages(codes({"en", "de"}));
    EXPECT_EQ(r.engine.cachedWordCount(), 0u);
    EXPECT_EQ(r.engine.checkWord("Hand", false), (Verdict{true, code("en")}));
    r.setTypingLanguages(codes({"en"}));
    EXPECT_EQ(r.engine.checkWord("Mädchen", false), (Verdict{false, std::nullopt}));
    EXPECT_EQ(r.engine.checkWord("zymurgy", false), (Verdict{true, code("en")}));
}

TEST(Hunspell, TypingTwentyGermanWordsSuggestsGerman) {
    test::TempDir dir;
    Preferences preferences(dir / "preferences.json");
    InMemoryTypingLanguages languages(codes({"en"}));
    std::vector<LanguageCode> suggested;
    std::unique_ptr<LanguageDetectionEngine> engine;
    engine = std::make_unique<LanguageDetectionEngine>(
        hunspell(), languages, preferences,
        LanguageDetectionEngine::Hooks{[&](const LanguageCode& language) {
                                           suggested.push_back(language);
                                           engine->resetWindow();
                                       },
                                       {}});
    EXPECT_TRUE(engine->candidateLanguages().contains(code("de")));
    EXPECT_FALSE(engine->candidateLanguages().contains(code("en")));
    const std::vector<std::string> german = {
        "wirklich", "nicht", "Mädchen", "Entschuldigung", "heute", "morgen", "Straße", "schön", "gestern", "vielleicht",
        "zusammen", "immer", "Freund", "Arbeit", "Wohnung", "Frühstück", "leider", "natürlich", "spät", "Zeitung"};
    for (const auto& word : german) engine->observeUnmatchedWord(word, std::string("org.example.Mail"));
    engine->waitUntilIdle();
    ASSERT_FALSE(suggested.empty());
    EXPECT_TRUE(std::all_of(suggested.begin(), suggested.end(), [](const auto& l) { return l == code("de"); }));
}

}  // namespace
}  // namespace tarnwick
